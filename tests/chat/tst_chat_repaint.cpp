// The chat list repaints only what a change touches: what is on screen after a new list is
// applied (rows coming in, going, hidden, an answer losing the message it quotes) must be
// what a whole repaint of the same list shows, wherever the reader stands.

#include "room/chat/chat_list_view.h"
#include "room/chat/chat_row_model.h"
#include "room/room_view_state.h"
#include "room/standard/chat_area.h"
#include "tests/chat/chat_fixture.h"
#include "tests/support/test_env.h"

#include <QScreen>
#include <QScrollBar>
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

// What the window shows: its backing store as last painted, not a fresh rendering.
QImage onScreen(QWidget *window)
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return window->screen()->grabWindow(window->winId()).toImage();
}

enum class Place { End, Above };
using Change = std::function<QList<RoomChatMessage>()>;
// The room's chat filling a small window on a plain ground, shown.
RoomChatArea *showing(QWidget &window, ChatRoom &room, RoomViewState &view)
{
    window.resize(420, 520);
    window.setStyleSheet(QStringLiteral("background: #202030;"));
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *area = new RoomChatArea(room.client->state.get(), &view, &window);
    column->addWidget(area);
    window.show();
    return area;
}

} // namespace

Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Place)

class TestChatRepaint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initAppEnvironment(); }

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
            window.resize(360, 470);
            onScreen(&window);
        }
        const QImage before = onScreen(&window);

        room.seam().chat([&](ChatData &d) { d.messages = after(); });
        area->refresh();
        if (follow)
            area->scrollToEnd();
        const QImage shown = onScreen(&window);
        QCOMPARE(area->rows()->size(), int(after().size()));

        window.repaint();
        const QImage whole = onScreen(&window);
        QCOMPARE(shown, whole);
        if (place == Place::End)
            QVERIFY(shown != before); // the change was in view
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
        const QImage before = onScreen(&window);

        QList<RoomChatMessage> edited = rows(80);
        QJsonObject longer = edited[78].json();
        longer.insert("body", QStringLiteral("نص أطول بكثير من الأول حتى يلتف على سطرين أو "
                                             "ثلاثة في عرض الشات ويغير ارتفاع الصف"));
        edited[78] = RoomChatMessage(longer);
        room.seam().chat([&](ChatData &d) { d.messages = edited; });
        area->refresh();
        area->scrollToEnd();
        const QImage shown = onScreen(&window);
        QVERIFY(shown != before);

        QWidget fresh;
        fresh.move(window.pos() + QPoint(window.width() + 20, 0));
        RoomChatArea *freshArea = showing(fresh, room, view);
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        freshArea->refresh();
        freshArea->scrollToEnd();
        const QImage freshShown = onScreen(&fresh);
        // The edited row and those below it, which it moved.
        int row = 0;
        while (row < area->rows()->size() && area->rows()->row(row).key != QLatin1String("78"))
            ++row;
        QCOMPARE(freshArea->list()->rowRect(row), area->list()->rowRect(row));
        QWidget *rowsShown = area->list()->viewport();
        const QRect rect = area->list()->rowRect(row);
        const QRect place(rowsShown->mapTo(&window, rect.topLeft()),
                          QSize(rect.width(), rowsShown->height() - rect.top()));
        QCOMPARE(freshShown.copy(place), shown.copy(place));
    }
};

QTEST_MAIN(TestChatRepaint)
#include "tst_chat_repaint.moc"
