// The chat list repaints only what a change touches and keeps the rows it painted, moving them
// on a scroll: what is on screen after a new list is applied (rows coming in, going, hidden,
// an answer losing the message it quotes), after a scroll, a resize or a new look must be what
// a whole repaint of a list that kept nothing shows, wherever the reader stands.

#include "platform/base/config.h"
#include "platform/io/network_image.h"
#include "platform/ui/animation_controller.h"
#include "room/chat/chat_list_view.h"
#include "room/chat/chat_row_model.h"
#include "room/room_view_state.h"
#include "room/standard/chat_area.h"
#include "tests/chat/chat_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/virtual_clock.h"
#include "vip/animated_emoji.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

using namespace tilmo;
using namespace tilmo::test;

namespace {
QList<RoomChatMessage> rows(int count, int from = 0, const QSet<int> &skip = {})
{
    QList<RoomChatMessage> out;
    for (int i = from; i < from + count; ++i) {
        if (skip.contains(i))
            continue;
        QJsonObject extra;
        // Every other one answers the first message of the chat.
        if (i % 2 == 1)
            extra.insert("reply_id", "0");
        out << RoomChatMessage(
            chatMessage(QString::number(i), QStringLiteral("s%1").arg(i % 3),
                        QStringLiteral("2026-01-01T10:%1").arg(i, 5, 10, QChar('0')), extra));
    }
    return out;
}

// The chat of `rows(80)` and one message after it too long for the view to show whole.
QList<RoomChatMessage> withTallRow()
{
    QList<RoomChatMessage> out = rows(80);
    const QString body = QStringLiteral("كلام طويل جداً يلتف على أسطر كثيرة ").repeated(40);
    out << RoomChatMessage(
        chatMessage("80", "s1", "2026-01-01T10:00080", QJsonObject{{"body", body}}));
    return out;
}

// What `part` shows in its window: the window's backing store as last painted, not a fresh
// rendering. On a screen the toolkit scales, a window is grabbed as its logical size in device
// pixels, its top left part only: the windows here are made that much larger than what they
// show there (windowFor).
QImage onScreen(QWidget *part)
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QWidget *window = part->window();
    const qreal dpr = window->devicePixelRatioF();
    const QImage grabbed = window->screen()->grabWindow(window->winId()).toImage();
    return grabbed.copy(QRect((QPointF(part->mapTo(window, QPoint(0, 0))) * dpr).toPoint(),
                              (QSizeF(part->size()) * dpr).toSize()));
}

QSize windowFor(QSize content)
{
    return (QSizeF(content) * qApp->devicePixelRatio()).toSize();
}

// What `part` shows once its window is repainted whole, with a list that kept nothing of the
// rows it painted.
QImage wholeRepaint(QWidget *part, ChatListView *list)
{
    list->dropPaintedRows();
    part->window()->repaint();
    return onScreen(part);
}

enum class Place { End, Above };
using Change = std::function<QList<RoomChatMessage>()>;
// The room's chat at the top left of a window with a plain ground, shown.
RoomChatArea *showing(QWidget &window, ChatRoom &room, RoomViewState &view)
{
    window.resize(windowFor(QSize(420, 520)));
    window.setStyleSheet(QStringLiteral("background: #202030;"));
    auto *area = new RoomChatArea(room.client->state.get(), &view, &window);
    area->setGeometry(0, 0, 420, 520);
    window.show();
    return area;
}

// Where two shots differ: how many pixels and the first of them, empty when they agree.
QString difference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes differ");
    int count = 0;
    QPoint first;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && count++ == 0)
                first = QPoint(x, y);
    return count == 0 ? QString()
                      : QStringLiteral("%1 pixels differ, the first at %2,%3")
                            .arg(count)
                            .arg(first.x())
                            .arg(first.y());
}

// Pictures for the chat, each held back until the test lets it go.
class HeldPictures : public QObject
{
public:
    HeldPictures()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (socket->readAll().contains("\r\n\r\n"))
                        waiting_ << socket;
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    bool asked() const { return !waiting_.isEmpty(); }
    // Answers every request with a picture of `size`.
    void release(QSize size)
    {
        QImage picture(size, QImage::Format_RGB32);
        QPainter p(&picture);
        QLinearGradient g(0, 0, size.width(), size.height());
        g.setColorAt(0, QColor(0x2E7D32));
        g.setColorAt(1, QColor(0xF9A825));
        p.fillRect(picture.rect(), g);
        p.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        for (QTcpSocket *socket : std::exchange(waiting_, {})) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                          QByteArray::number(png.size()) + "\r\nConnection: close\r\n\r\n" + png);
            socket->disconnectFromHost();
        }
    }

private:
    QTcpServer server_;
    QList<QTcpSocket *> waiting_;
};

// A chat list of its own, right to left, over a ground on which a row out of place shows.
struct ListWindow : QWidget
{
    ChatRowModel model;
    ChatRowDelegate delegate;
    ChatListView *list;
    QList<RoomChatMessage> messages;

    explicit ListWindow(const ChatRowStyle &style)
        : delegate(style)
    {
        resize(windowFor(QSize(460, 520)));
        setLayoutDirection(Qt::RightToLeft);
        list = new ChatListView(&model, &delegate, this);
        list->setGeometry(0, 0, 420, 520);
        list->setSwipeToReply(true);
        setContext(QStringLiteral("velora_purple"), false);
    }
    ~ListWindow() override { delete list; } // it paints with the delegate

    void setContext(const QString &theme, bool light)
    {
        ChatRowContext c;
        c.theme = theme;
        c.lightBubbles = light;
        c.presence.insert(
            "v", PresenceUser(QJsonObject{{"id", "v"}, {"nickname", "ملك"}, {"vip_tier", "king"}}));
        c.findMessage = [this](const QString &id) -> std::optional<RoomChatMessage> {
            for (const RoomChatMessage &m : messages)
                if (m.id() == id)
                    return m;
            return std::nullopt;
        };
        list->setRowContext(c);
    }
    void setChat(QList<RoomChatMessage> now)
    {
        messages = std::move(now);
        model.apply(messages, QStringLiteral("أهلاً بكم في الغرفة"));
    }
    void follow(QList<RoomChatMessage> now)
    {
        setChat(std::move(now));
        list->scrollToEnd();
    }
    // What the window shows, and what a whole repaint of a list that kept nothing shows.
    QString againstWhole()
    {
        const QImage shown = onScreen(list);
        return difference(shown, wholeRepaint(list, list));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // From a picture: a gradient filled under a clip of another shape steps otherwise.
        const qreal dpr = devicePixelRatioF();
        if (ground_.size() != size() * dpr) {
            ground_ = QImage(size() * dpr, QImage::Format_RGB32);
            ground_.setDevicePixelRatio(dpr);
            QPainter g(&ground_);
            QLinearGradient shade(0, 0, width(), height());
            shade.setColorAt(0, QColor(0x1B1035));
            shade.setColorAt(0.5, QColor(0x3A1C5E));
            shade.setColorAt(1, QColor(0x0B2A3A));
            g.fillRect(rect(), shade);
        }
        QPainter p(this);
        p.drawImage(0, 0, ground_);
    }

private:
    QImage ground_;
};

// Messages of every kind a chat holds, from the `index`th on: short and long texts (rows of
// one to several lines), bold text, a mention, emoji only, an answer, a join line, a VIP
// sender's and a picture.
RoomChatMessage anyMessage(int index)
{
    const QString id = QString::number(index);
    const QString at = QStringLiteral("2026-01-01T10:%1").arg(index, 5, 10, QChar('0'));
    switch (index % 9) {
    case 0:
        return RoomChatMessage(chatMessage(id, "a", at, {{"body", "مرحبا"}}));
    case 1:
        return RoomChatMessage(chatMessage(
            id, "b", at,
            {{"body", QStringLiteral("كلام يلتف على أسطر عدة في عرض الشات ").repeated(5)}}));
    case 2:
        return RoomChatMessage(chatMessage(id, "a", at, {{"body", "😂🔥"}}));
    case 3:
        return RoomChatMessage(
            chatMessage(id, "b", at, {{"reply_id", QString::number(index - 2)}}));
    case 4:
        return RoomChatMessage(chatMessage(
            id, "c", at, {{"kind", "system"}, {"sysType", "join"}, {"body", "دخل ضيف"}}));
    case 5:
        return RoomChatMessage(
            chatMessage(id, "v", at, {{"body", "@ضيف_3 تعال المايك"}, {"text_bold", true}}));
    case 6:
        return RoomChatMessage(chatMessage(id, "v", at,
                                           {{"body", "سطرين من ملك في الغرفة "
                                                     "وكلام آخر بعده حتى يلتف"}}));
    case 7:
        return RoomChatMessage(chatMessage(id, "a", at, {{"body", "🌹"}}));
    default:
        return RoomChatMessage(chatMessage(id, "c", at, {{"body", "Good evening everyone"}}));
    }
}

QList<RoomChatMessage> anyMessages(int count)
{
    QList<RoomChatMessage> out;
    for (int i = 0; i < count; ++i)
        out << anyMessage(i);
    return out;
}

} // namespace

Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Place)

class TestChatRepaint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        initAppEnvironment();
        AnimatedEmojiFrames::instance().setOffline(true);
    }

    void theScreenMatchesAWholeRepaint_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<bool>("follow"); // the room asks the list to show the newest row
        QTest::addColumn<Change>("after");
        QTest::addColumn<bool>("resize"); // the window is resized before the change
        QTest::newRow("new at the end, followed")
            << Place::End << true << Change([] { return rows(81); }) << false;
        QTest::newRow("a row taller than the view, followed")
            << Place::End << true << Change(withTallRow) << false;
        QTest::newRow("new come and oldest go, followed")
            << Place::End << true << Change([] { return rows(80, 3); }) << false;
        QTest::newRow("new at the end after a resize, followed")
            << Place::End << true << Change([] { return rows(82); }) << true;
        QTest::newRow("a tall row after a resize, followed")
            << Place::End << true << Change(withTallRow) << true;
        QTest::newRow("new at the end, reading above")
            << Place::Above << false << Change([] { return rows(81); }) << false;
        QTest::newRow("oldest go, reading above")
            << Place::Above << false << Change([] { return rows(78, 2); }) << false;
        QTest::newRow("the quoted message goes")
            << Place::End << false << Change([] { return rows(79, 1); }) << false;
        QTest::newRow("deleted in view")
            << Place::End << false << Change([] { return rows(80, 0, {76}); }) << false;
        QTest::newRow("deleted above the view")
            << Place::Above << false << Change([] { return rows(80, 0, {5}); }) << false;
    }
    void theScreenMatchesAWholeRepaint()
    {
        QFETCH(Place, place);
        QFETCH(bool, follow);
        QFETCH(Change, after);
        QFETCH(bool, resize);
        ChatRoom room;
        RoomViewState view;
        QWidget window;
        RoomChatArea *area = showing(window, room, view);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        room.seam().chat([&](ChatData &d) { d.messages = rows(80); });
        area->refresh();
        area->scrollToEnd();
        if (place == Place::Above) {
            QScrollBar *bar = area->list()->verticalScrollBar();
            bar->setValue(bar->value() - 700);
        }
        if (resize) {
            area->resize(360, 470);
            onScreen(area);
        }
        const QImage before = onScreen(area);

        room.seam().chat([&](ChatData &d) { d.messages = after(); });
        area->refresh();
        if (follow)
            area->scrollToEnd();
        const QImage shown = onScreen(area);
        QCOMPARE(area->rows()->size(), int(after().size()));

        const QImage whole = wholeRepaint(area, area->list());
        QCOMPARE(difference(shown, whole), QString());
        if (place == Place::End)
            QVERIFY(shown != before); // the change was in view
    }

    // The list keeps the rows it painted and moves them as it follows the newest: after each
    // message of every kind (rows of one to many lines, emoji, answers, a join line), and a
    // picture that lands later and makes its row taller, the screen is what a whole repaint
    // shows, for the standard rows and the desktop's.
    void followingKeepsTheScreenExact_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::newRow("standard") << false;
        QTest::newRow("desktop") << true;
    }
    void followingKeepsTheScreenExact()
    {
        QFETCH(bool, desktop);
        HeldPictures pictures;
        setBackendBaseUrl(pictures.url());
        NetworkImages::instance().clear();
        ListWindow w(desktop ? kDesktopChatRows : kStandardChatRows);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QList<RoomChatMessage> chat = anyMessages(30);
        w.follow(chat);
        QCOMPARE(w.againstWhole(), QString());
        for (int i = 30; i < 48; ++i) {
            chat << anyMessage(i);
            w.follow(chat);
            const QString diff = w.againstWhole();
            QVERIFY2(diff.isEmpty(),
                     qPrintable(QStringLiteral("after message %1: %2").arg(i).arg(diff)));
        }
        // A picture on its way: its row turns a spinner over the rows kept around it.
        const QImage before = onScreen(w.list);
        chat << RoomChatMessage(chatMessage("p", "a", "2026-01-01T11:00:00",
                                            {{"kind", "image"}, {"body", "/media/late.png"}}));
        w.follow(chat);
        QTRY_VERIFY(pictures.asked());
        QSignalSpy landed(&NetworkImages::instance(), &NetworkImages::settled);
        pictures.release(QSize(400, 300));
        QTRY_COMPARE(landed.size(), 1);
        w.list->scrollToEnd();
        QCOMPARE(w.againstWhole(), QString());
        QVERIFY(onScreen(w.list) != before);
        chat << anyMessage(48);
        w.follow(chat);
        QCOMPARE(w.againstWhole(), QString());
    }

    // Scrolls of any length, up and back down, move the kept rows and draw what comes into
    // view: the screen is what a whole repaint shows after each.
    void scrollingKeepsTheScreenExact_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::newRow("standard") << false;
        QTest::newRow("desktop") << true;
    }
    void scrollingKeepsTheScreenExact()
    {
        QFETCH(bool, desktop);
        ListWindow w(desktop ? kDesktopChatRows : kStandardChatRows);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.follow(anyMessages(80));
        onScreen(w.list);
        QScrollBar *bar = w.list->verticalScrollBar();
        const int page = w.list->viewport()->height();
        for (int step : {-1, -37, -120, -(page - 10), -3 * page, 55, 1, page / 2, -page}) {
            bar->setValue(bar->value() + step);
            const QString diff = w.againstWhole();
            QVERIFY2(diff.isEmpty(),
                     qPrintable(QStringLiteral("after %1: %2").arg(step).arg(diff)));
        }
        w.list->scrollToEnd();
        QCOMPARE(w.againstWhole(), QString());
    }

    // What changes the rows in view, or all of them, leaves nothing of the old rows on screen:
    // a resize, a new look, a row edited or deleted in view, a row swiped and let go.
    void changesInViewLeaveNothingStale()
    {
        ListWindow w(kStandardChatRows);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QList<RoomChatMessage> chat = anyMessages(60);
        w.follow(chat);
        onScreen(w.list);
        QScrollBar *bar = w.list->verticalScrollBar();
        bar->setValue(bar->value() - 90);
        onScreen(w.list);

        const QPoint swipeFrom = w.list->rowRect(w.list->rowAt(QPoint(10, 200))).center();
        const QPoint swipeTo = swipeFrom - QPoint(40, 0); // towards the end, right to left
        const QList<std::pair<QString, std::function<void()>>> changes = {
            {"narrower and shorter",
             [&] {
                 w.list->resize(360, 470);
             }},
            {"wider",
             [&] {
                 w.list->resize(460, 470);
             }},
            {"another theme",
             [&] {
                 w.setContext(QStringLiteral("ocean_cyan"), false);
             }},
            {"light bubbles",
             [&] {
                 w.setContext(QStringLiteral("velora_white"), true);
             }},
            {"edited in view",
             [&] {
                 QJsonObject edited = chat[56].json();
                 edited.insert("body", QStringLiteral("نص جديد أطول بكثير حتى يلتف على سطرين "
                                                      "أو ثلاثة في عرض الشات"));
                 chat[56] = RoomChatMessage(edited);
                 w.setChat(chat);
             }},
            {"deleted in view",
             [&] {
                 chat.removeAt(55);
                 w.setChat(chat);
             }},
            {"two edited apart in view",
             [&] {
                 for (const int i : {50, 57}) {
                     QJsonObject edited = chat[i].json();
                     edited.insert("body", QStringLiteral("تعديل %1").arg(i));
                     chat[i] = RoomChatMessage(edited);
                 }
                 w.setChat(chat);
             }},
            {"swiped",
             [&] {
                 QWidget *v = w.list->viewport();
                 QTest::mousePress(v, Qt::LeftButton, {}, swipeFrom);
                 QMouseEvent move(QEvent::MouseMove, swipeTo, v->mapToGlobal(swipeTo), Qt::NoButton,
                                  Qt::LeftButton, Qt::NoModifier);
                 QCoreApplication::sendEvent(v, &move);
             }},
            {"let go",
             [&] {
                 QTest::mouseRelease(w.list->viewport(), Qt::LeftButton, {}, swipeTo);
             }},
            {"scrolled after the swipe",
             [&] {
                 bar->setValue(bar->value() - 25);
             }},
            {"followed", [&] {
                 chat << anyMessage(60);
                 w.follow(chat);
             }}};
        for (const auto &[name, change] : changes) {
            const QImage before = onScreen(w.list);
            change();
            const QImage shown = onScreen(w.list);
            QVERIFY2(shown != before, qPrintable(name));
            const QString diff = difference(shown, wholeRepaint(w.list, w.list));
            QVERIFY2(diff.isEmpty(), qPrintable(name + QStringLiteral(": ") + diff));
        }
    }

    // A message edited in view shows as it would in a list that had it so from the start: its
    // row is measured and drawn anew, nothing kept from before.
    void anEditedMessageShowsAsNew()
    {
        ChatRoom room;
        RoomViewState view;
        QWidget window;
        RoomChatArea *area = showing(window, room, view);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        room.seam().chat([&](ChatData &d) { d.messages = rows(80); });
        area->refresh();
        area->scrollToEnd();
        const QImage before = onScreen(area);

        QList<RoomChatMessage> edited = rows(80);
        QJsonObject longer = edited[78].json();
        longer.insert("body", QStringLiteral("نص أطول بكثير من الأول حتى يلتف على سطرين أو "
                                             "ثلاثة في عرض الشات ويغير ارتفاع الصف"));
        edited[78] = RoomChatMessage(longer);
        room.seam().chat([&](ChatData &d) { d.messages = edited; });
        area->refresh();
        area->scrollToEnd();
        const QImage shown = onScreen(area);
        QVERIFY(shown != before);

        QWidget fresh;
        fresh.move(window.pos() + QPoint(window.width() + 20, 0));
        RoomChatArea *freshArea = showing(fresh, room, view);
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        freshArea->refresh();
        freshArea->scrollToEnd();
        const QImage freshShown = onScreen(freshArea);
        // The edited row and those below it, which it moved.
        int row = 0;
        while (row < area->rows()->size() && area->rows()->row(row).key != QLatin1String("78"))
            ++row;
        QCOMPARE(freshArea->list()->rowRect(row), area->list()->rowRect(row));
        QWidget *rowsShown = area->list()->viewport();
        const QRect rect = area->list()->rowRect(row);
        const qreal dpr = window.devicePixelRatioF();
        const QRect place((QPointF(rowsShown->mapTo(area, rect.topLeft())) * dpr).toPoint(),
                          (QSizeF(rect.width(), rowsShown->height() - rect.top()) * dpr).toSize());
        QCOMPARE(freshShown.copy(place), shown.copy(place));
    }
    // The big emoji bob, tilt and breathe while the rows stand still: each step of their clock
    // repaints all they cover, glow included, so the screen is what a whole repaint shows at
    // that moment, in both looks of the list.
    void movingEmojiLeaveNothingStale_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::newRow("standard") << false;
        QTest::newRow("desktop") << true;
    }
    void movingEmojiLeaveNothingStale()
    {
        QFETCH(bool, desktop);
        using Mode = ui::AnimationController::Mode;
        ui::AnimationController::setMode(Mode::Normal);
        auto restore = qScopeGuard([] { ui::AnimationController::setMode(Mode::Off); });
        test::VirtualAnimationClock clock;
        ListWindow w(desktop ? kDesktopChatRows : kStandardChatRows);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QList<RoomChatMessage> chat = anyMessages(30);
        // Emoji rows next to each other and to rows of text, where a glow reaches its
        // neighbours.
        for (int i = 30; i < 34; ++i)
            chat << RoomChatMessage(chatMessage(QString::number(i), "a",
                                                QStringLiteral("2026-01-01T11:%1").arg(i),
                                                {{"body", i % 2 ? "🔥" : "😂🔥"}}));
        chat << anyMessage(34) << anyMessage(36);
        w.follow(chat);
        QTRY_VERIFY(w.list->animating());
        onScreen(w.list);
        QImage before = onScreen(w.list);
        for (int step = 0; step < 6; ++step) {
            clock.advance(std::chrono::milliseconds(step % 2 ? 130 : 270));
            const QImage shown = onScreen(w.list);
            QVERIFY2(shown != before, qPrintable(QStringLiteral("step %1").arg(step)));
            before = shown;
            const QString diff = difference(shown, wholeRepaint(w.list, w.list));
            QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("step %1: %2").arg(step).arg(diff)));
        }
    }
};

QTEST_MAIN(TestChatRepaint)
#include "tst_chat_repaint.moc"
