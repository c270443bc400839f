// The chat lists on screen: two clients chatting through the backend double, rows that show
// user text as typed, the list keeping its place while rows come and go, animated emoji that
// run only in view, and the desktop message list on its own with its menus.

#include "platform/base/bidi_text.h"
#include "platform/ui/animation_controller.h"
#include "platform/ui/fonts.h"
#include "platform/ui/overlay.h"
#include "room/chat/chat_list_view.h"
#include "room/chat/chat_row_model.h"
#include "room/chat/chat_style_dialog.h"
#include "room/chat/desktop_message_list.h"
#include "room/chat/reply_composer_bar.h"
#include "room/desktop/desktop_bars.h"
#include "room/desktop/desktop_room.h"
#include "room/room_entry_points.h"
#include "room/room_view_state.h"
#include "room/room_widgets.h"
#include "room/standard/chat_area.h"
#include "room/standard/chat_panel.h"
#include "room/standard/room_dock.h"
#include "room/standard/room_warning_dialog.h"
#include "tests/chat/chat_fixture.h"
#include "tests/room_standard/room_window.h"
#include "tests/support/colour_checks.h"
#include "tests/support/screenshot_check.h"
#include "tests/support/test_env.h"
#include "vip/animated_emoji.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

using namespace tilmo;
using namespace tilmo::test;
using namespace std::chrono_literals;

namespace {
QList<RoomChatMessage> textRows(int count, int from = 0)
{
    QList<RoomChatMessage> out;
    for (int i = from; i < from + count; ++i)
        out << RoomChatMessage(
            chatMessage(QString::number(i), "s1",
                        QStringLiteral("2026-01-01T10:%1").arg(i, 5, 10, QChar('0'))));
    return out;
}

bool hasBody(const ChatRowModel &rows, const QString &body, bool exact = false)
{
    for (int i = 0; i < rows.size(); ++i) {
        const QString b = rows.row(i).message.body();
        if (exact ? b == body : b.contains(body))
            return true;
    }
    return false;
}

std::optional<RoomChatMessage> messageWith(const VoiceRoomState &s, const QString &body)
{
    for (const RoomChatMessage &m : s.chat().messages())
        if (m.body().contains(body))
            return m;
    return std::nullopt;
}

QMenu *openMenu()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *menu = qobject_cast<QMenu *>(w); menu && menu->isVisible())
            return menu;
    return nullptr;
}

QStringList labelsOf(QMenu *menu)
{
    QStringList labels;
    for (QAction *a : menu->actions())
        labels << a->text();
    return labels;
}
} // namespace

class TestChatView : public QObject
{
    Q_OBJECT
    BackendDouble backend;

private Q_SLOTS:
    void initTestCase()
    {
        initAppEnvironment();
        installScriptedVoice();
        AnimatedEmojiFrames::instance().setOffline(true);
        QVERIFY(backend.start());
        defaultVoiceRoomConfig() = fastConfig();
    }
    void init() { backend.reset(); }

    // A master in the room window and a visitor beside it: mention, answer, delete and clear,
    // each seen on the other side.
    void twoClientsChat()
    {
        RoomWindow w(QSize(890, 700));
        const SessionInfo ali = signIn(backend, {}, "master_ali", "master-pass");
        w.open(ali, roomOne(backend));
        VoiceRoomState &a = *w.state();
        RoomClient noor(signIn(backend, QStringLiteral("<b>نور</b>")), roomOne(backend));
        noor.state->initState();
        QVERIFY(waitUntil([&] { return noor.state->presence().ready(); }));
        QTRY_VERIFY(a.presence().user(noor.state->session().id()).has_value());
        ChatRowModel *rows = w.view()->chatPanel()->chatArea()->rows();
        TestComposer composer;

        // A mention: the master gets the notice, with the sender's name as typed.
        noor.state->mentionUser(QJsonValue(ali.id()), QJsonValue(ali.nickname()), composer);
        composer.text += QStringLiteral("مرحبا <i>يا</i> جماعة");
        await(noor.state->send(composer));
        QTRY_VERIFY(hasBody(*rows, QStringLiteral("مرحبا <i>يا</i> جماعة")));
        QTRY_VERIFY(a.banners().micNotice().contains(QStringLiteral("<b>نور</b>")));
        auto *notice = w.view()->findChild<QLabel *>(QStringLiteral("noticeLine"));
        QVERIFY(notice);
        QTRY_VERIFY(notice->text().contains(QStringLiteral("<b>نور</b>")));
        QCOMPARE(notice->textFormat(), Qt::PlainText);

        // An answer from the window's composer.
        const std::optional<RoomChatMessage> hello = messageWith(a, QStringLiteral("جماعة"));
        QVERIFY(hello);
        a.setReplyTo(*hello);
        w.viewState()->setComposerText(QStringLiteral("أهلاً بك"));
        await(roomentry::send(a, *w.viewState()));
        QTRY_VERIFY(messageWith(*noor.state, QStringLiteral("أهلاً بك")).has_value());
        QCOMPARE(jsonText(messageWith(*noor.state, QStringLiteral("أهلاً بك"))->replyId()),
                 hello->id());
        QVERIFY(w.viewState()->composerText().isEmpty());
        QVERIFY(!a.chat().replyTo());

        // Staff delete one message and clear the public chat; the visitor's list follows.
        await(a.deleteMessage(*messageWith(a, QStringLiteral("جماعة"))));
        QTRY_VERIFY(!messageWith(*noor.state, QStringLiteral("جماعة")).has_value());
        QVERIFY(messageWith(*noor.state, QStringLiteral("أهلاً بك")).has_value());
        await(a.clearPublicChat());
        QTRY_VERIFY(!messageWith(*noor.state, QStringLiteral("أهلاً بك")).has_value());
        QTRY_VERIFY(!hasBody(*rows, QStringLiteral("أهلاً بك")));
        QVERIFY(checkScreenshot(w.frame.get(), QStringLiteral("chat_two_clients")).isEmpty());
    }

    // The emoji sheet and the text-style dialog open over the room window and act on the
    // composer and the chat style.
    void replyBarAboveTheComposer_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("standard 420x800") << QSize(420, 800);
        QTest::newRow("standard 890x700") << QSize(890, 700);
        QTest::newRow("desktop 1280x720") << QSize(1280, 720);
    }

    // Choosing a message to answer shows, right above the composer, whom it answers and what
    // they said; its close button drops the answer.
    void replyBarAboveTheComposer()
    {
        QFETCH(QSize, size);
        RoomWindow w(size);
        w.open(signIn(backend, {}, "master_ali", "master-pass"), roomOne(backend));
        VoiceRoomState &a = *w.state();
        RoomClient noor(signIn(backend, QStringLiteral("Noor")), roomOne(backend));
        noor.state->initState();
        QVERIFY(waitUntil([&] { return noor.state->presence().ready(); }));
        await(noor.state->event(
            "chat:send",
            QJsonObject{{"body", QStringLiteral("سؤال أول\nوسطر ثانٍ")}, {"kind", "text"}}));
        QTRY_VERIFY(messageWith(a, QStringLiteral("سؤال أول")).has_value());
        const bool desktop = w.room->desktopShown();
        QCOMPARE(desktop, size.width() >= 900);
        ReplyComposerBar *bar = desktop ? w.room->desktopView()->replyBar() : w.view()->replyBar();
        QWidget *composer = desktop
                                ? static_cast<QWidget *>(w.room->desktopView()->dock()->composer())
                                : static_cast<QWidget *>(w.view()->dock()->composer());
        QVERIFY(bar && composer);
        QVERIFY(!bar->isVisible());

        a.setReplyTo(*messageWith(a, QStringLiteral("سؤال أول")));
        w.settle();
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->titleText(), QStringLiteral("الرد على Noor"));
        QCOMPARE(bar->bodyText(), QStringLiteral("سؤال أول"));
        const QRect barBox(bar->mapTo(w.frame.get(), QPoint()), bar->size());
        const QRect composerBox(composer->mapTo(w.frame.get(), QPoint()), composer->size());
        // Right above the composer's box: at most the dock's own padding between them.
        QVERIFY2(barBox.bottom() < composerBox.top() && composerBox.top() - barBox.bottom() <= 12,
                 qPrintable(QStringLiteral("%1 %2").arg(barBox.bottom()).arg(composerBox.top())));
        QVERIFY(barBox.height() >= 36);
        QWidget *dock = desktop ? static_cast<QWidget *>(w.room->desktopView()->dock())
                                : static_cast<QWidget *>(w.view()->dock());
        const QRect dockBox(dock->mapTo(w.frame.get(), QPoint()), dock->size());
        QVERIFY(barBox.left() >= dockBox.left() - 1 && barBox.right() <= dockBox.right() + 1);
        const QString shown = checkScreenshot(
            w.frame.get(), QStringLiteral("reply_bar_%1").arg(desktop ? "desktop" : "standard"),
            {bar});
        QVERIFY2(shown.isEmpty(), qPrintable(shown));

        if (!desktop) {
            // Off the chat tabs nothing is composed there, unless private mode keeps the composer.
            w.viewState()->setActiveTab(ChatTab::Announcements);
            w.settle();
            QVERIFY(!bar->isVisible());
            w.viewState()->setActiveTab(ChatTab::Public);
            w.settle();
            QVERIFY(bar->isVisible());
        }

        bar->closeButton()->click();
        w.settle();
        QVERIFY(!a.chat().replyTo().has_value());
        QVERIFY(!bar->isVisible());
    }

    void emojiSheetAndStyleDialog()
    {
        RoomWindow w(QSize(890, 700));
        w.open(signIn(backend, QStringLiteral("نور")), roomOne(backend));
        VoiceRoomState &s = *w.state();
        w.viewState()->setComposerText(QStringLiteral("هلا"));
        roomentry::openEmojiSheet(s, *w.viewState(), w.room);
        w.settle();
        auto *sheet = w.frame->findChild<QWidget *>(QStringLiteral("emojiSheet"));
        QVERIFY(sheet && sheet->isVisible());
        auto *grid = sheet->findChild<QWidget *>(QStringLiteral("emojiGrid"));
        QVERIFY(grid);
        // The first cell of the most-used tab sits at the grid's right edge.
        clickAt(grid, QPointF(grid->width() - 10, 10));
        QCOMPARE(w.viewState()->composerText(), QStringLiteral("هلا\u2764\uFE0F"));
        QVERIFY(checkScreenshot(w.frame.get(), QStringLiteral("chat_emoji_sheet"),
                                {{regionOf(grid, w.frame.get())}})
                    .isEmpty());
        w.overlay()->back();
        w.settle();

        roomentry::openChatStyle(s, w.room);
        w.settle();
        auto *dialog = w.frame->findChild<QWidget *>(QStringLiteral("chatStyleDialog"));
        QVERIFY(dialog && dialog->isVisible());
        auto *swatch = dialog->findChild<QAbstractButton *>(QStringLiteral("chatSwatch8"));
        QVERIFY(swatch);
        swatch->click();
        QCOMPARE(s.chat().chatColor().rgba(), 0xFF35D9FFu);
        // The colour sliders follow a click on their track and a key as much as a drag.
        auto *hue = dialog->findChild<QSlider *>(QStringLiteral("chatHue"));
        auto *saturation = dialog->findChild<QSlider *>(QStringLiteral("chatSaturation"));
        auto *value = dialog->findChild<QSlider *>(QStringLiteral("chatValue"));
        QVERIFY(hue && saturation && value);
        const QColor cyan = s.chat().chatColor();
        const int hueBefore = hue->value();
        QTest::mouseClick(hue, Qt::LeftButton, {}, QPoint(hue->width() / 10, hue->height() / 2));
        QVERIFY(hue->value() != hueBefore);
        QCOMPARE(s.chat().chatColor(), chatColorWithHue(cyan, hue->value()));
        const QColor clicked = s.chat().chatColor();
        saturation->setFocus();
        QTest::keyClick(saturation, Qt::Key_PageDown);
        QTRY_VERIFY(s.chat().chatColor() != clicked);
        QVERIFY(std::abs(s.chat().chatColor().hsvSaturationF() - saturation->value() / 1000.0) <
                0.01);
        const QColor saturated = s.chat().chatColor();
        value->setFocus();
        QTest::keyClick(value, Qt::Key_PageDown);
        QTRY_VERIFY(s.chat().chatColor() != saturated);
        QVERIFY(std::abs(s.chat().chatColor().valueF() - value->value() / 1000.0) < 0.01);
        swatch->click();
        QCOMPARE(s.chat().chatColor().rgba(), 0xFF35D9FFu);
        auto *bold = dialog->findChild<QAbstractButton *>(QStringLiteral("chatWeightNormal"));
        bold->click();
        QVERIFY(!chatBold);
        QTRY_COMPARE(dialog->findChild<QLabel *>(QStringLiteral("chatColorLabel"))->text(),
                     QStringLiteral("#35D9FF"));
        QVERIFY(checkScreenshot(w.frame.get(), QStringLiteral("chat_style_dialog"),
                                {{regionOf(dialog, w.frame.get())}})
                    .isEmpty());
        dialog->findChild<QAbstractButton *>(QStringLiteral("chatStyleRestore"))->click();
        QCOMPARE(s.chat().chatColor().rgba(), 0xFFEEF0FFu);
        QVERIFY(chatBold);
    }

    // The emoji sheet hides the room under it: its grid shows the same pixels whatever the room
    // paints beneath, mostly the sheet's own shade.
    // The text-style dialog's look: a palette icon in a gold circle by the title, the size in
    // a cyan pill, the chosen weight a dark pill with a gold rim and glow, and only the save
    // button filled with gold.
    void styleDialogLook()
    {
        RoomWindow w(QSize(890, 760));
        w.open(signIn(backend, QStringLiteral("نور")), roomOne(backend));
        roomentry::openChatStyle(*w.state(), w.room);
        w.settle();
        auto *dialog = w.frame->findChild<QWidget *>(QStringLiteral("chatStyleDialog"));
        QVERIFY(dialog && dialog->isVisible());
        // Each part painted alone, on nothing.
        auto alone = [](QWidget *part) {
            QImage image(part->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            part->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        auto gold = [](const QColor &c) {
            return c.alpha() > 200 && c.red() > 200 && c.green() > 120 && c.blue() < 90;
        };

        auto *icon = dialog->findChild<QLabel *>(QStringLiteral("chatStyleIcon"));
        QVERIFY(icon && icon->isVisible());
        const QImage iconImage = icon->pixmap().toImage();
        const QColor circle =
            iconImage.pixelColor(int(iconImage.width() * 0.2), iconImage.height() / 2);
        QVERIFY2(circle.alpha() > 200 && circle.red() > 200 && circle.green() > 150 &&
                     circle.blue() < circle.green() - 40,
                 qPrintable(circle.name(QColor::HexArgb)));

        auto *size = dialog->findChild<QLabel *>(QStringLiteral("chatSizeLabel"));
        QVERIFY(size);
        const QColor rim = alone(size).pixelColor(size->width() / 2, 0);
        QVERIFY2(rim.alpha() > 150 && rim.blue() > 180 && rim.green() > 150 && rim.red() < 140,
                 qPrintable(rim.name(QColor::HexArgb)));

        auto *normal = dialog->findChild<GoldPill *>(QStringLiteral("chatWeightNormal"));
        auto *bold = dialog->findChild<GoldPill *>(QStringLiteral("chatWeightBold"));
        auto *save = dialog->findChild<GoldPill *>(QStringLiteral("chatStyleSave"));
        QVERIFY(normal && bold && save);
        GoldPill *chosen = normal->active() ? normal : bold;
        GoldPill *other = chosen == normal ? bold : normal;
        QVERIFY(chosen->active() && !other->active());
        auto inside = [&](GoldPill *pill) {
            const QRectF r = pill->pillRect();
            return alone(pill).pixelColor(int(r.left() + 8), int(r.center().y()));
        };
        auto glowBeside = [&](GoldPill *pill) {
            const QRectF r = pill->pillRect();
            return alone(pill).pixelColor(int(r.left() - 3), int(r.center().y())).alpha();
        };
        const QColor chosenFill = inside(chosen);
        QVERIFY2(!gold(chosenFill) &&
                     std::max({chosenFill.red(), chosenFill.green(), chosenFill.blue()}) < 130,
                 qPrintable(chosenFill.name(QColor::HexArgb)));
        QVERIFY(gold(inside(save)));
        QVERIFY(!gold(inside(other)));
        QVERIFY(glowBeside(chosen) > 0);
        QVERIFY(glowBeside(other) > 0);
        // The chosen pill's gold glow is the stronger one.
        QVERIFY(glowBeside(chosen) > glowBeside(other));
        QVERIFY(checkScreenshot(w.frame.get(), QStringLiteral("chat_style_dialog_look")).isEmpty());
    }

    void emojiSheetHidesTheRoomBeneath()
    {
        RoomWindow w(QSize(890, 700));
        w.open(signIn(backend, QStringLiteral("نور")), roomOne(backend));
        w.holdStill();
        roomentry::openEmojiSheet(*w.state(), *w.viewState(), w.room);
        w.settle();
        auto *grid = w.frame->findChild<QWidget *>(QStringLiteral("emojiGrid"));
        QVERIFY(grid && grid->isVisible());
        const QRect box = regionOf(grid->parentWidget(), w.frame.get());
        const QImage before = w.frame->grab().toImage().copy(box);
        w.view()->body()->setLook(QJsonValue(), QJsonValue(QStringLiteral("velora_white")));
        w.settle();
        const QImage after = w.frame->grab().toImage().copy(box);
        QVERIFY(after == before);

        QHash<QRgb, int> counts;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x)
                ++counts[after.pixel(x, y)];
        const QRgb most = std::max_element(counts.begin(), counts.end()).key();
        const QColor shade = over(QColor::fromRgba(0x33000000), ui::argb(palette::kPanelFill));
        QVERIFY2(std::abs(qRed(most) - shade.red()) <= 2 &&
                     std::abs(qGreen(most) - shade.green()) <= 2 &&
                     std::abs(qBlue(most) - shade.blue()) <= 2,
                 qPrintable(QColor(most).name()));
    }

    void warningAndSnackBarShowMarkupAsTyped()
    {
        QWidget frame;
        frame.resize(500, 500);
        auto *overlay = new ui::Overlay(&frame);
        overlay->resize(frame.size());
        frame.show();
        showWarningDialog(overlay, IncomingWarning(QJsonObject{{"fromNickname", "<b>Boss</b>"},
                                                               {"fromRole", "admin"},
                                                               {"message", "<a href='x'>go</a>"}}));
        QCoreApplication::processEvents();
        auto *sender = frame.findChild<QLabel *>(QStringLiteral("warningSender"));
        auto *message = frame.findChild<QLabel *>(QStringLiteral("warningMessage"));
        QVERIFY(sender && message);
        QCOMPARE(bidi::withoutControls(sender->text()), QStringLiteral("المرسل: <b>Boss</b>"));
        QCOMPARE(message->text(), QStringLiteral("<a href='x'>go</a>"));
        QCOMPARE(sender->textFormat(), Qt::PlainText);
        QCOMPARE(message->textFormat(), Qt::PlainText);
        // The title opens with the warning sign, at the reading start.
        auto *title = frame.findChild<QLabel *>(QStringLiteral("warningTitle"));
        auto *icon = frame.findChild<QLabel *>(QStringLiteral("warningIcon"));
        QVERIFY(title && icon);
        QTRY_VERIFY(icon->isVisible());
        QCOMPARE(icon->size(), QSize(30, 30));
        QVERIFY(!icon->pixmap().isNull());
        QVERIFY(icon->geometry().left() > title->geometry().right());
        QVERIFY(std::abs(icon->geometry().center().y() - title->geometry().center().y()) <= 8);
        overlay->showSnackBar(QStringLiteral("<i>hello</i>"));
        auto *bar = frame.findChild<QLabel *>(QStringLiteral("snackBar"));
        QVERIFY(bar);
        QCOMPARE(bar->text(), QStringLiteral("<i>hello</i>"));
        QCOMPARE(bar->textFormat(), Qt::PlainText);
    }

    // Rows coming in below or going away above the view leave what the reader sees in place;
    // at the end the list follows the room's request to jump.
    void theListKeepsItsPlace()
    {
        ChatRoom room;
        RoomViewState view;
        RoomChatArea area(room.client->state.get(), &view);
        area.resize(420, 500);
        area.show();
        room.seam().chat([&](ChatData &d) { d.messages = textRows(200); });
        area.refresh();
        area.scrollToEnd();
        QCOMPARE(*area.distanceFromEnd(), 0.0);
        QScrollBar *bar = area.list()->verticalScrollBar();
        bar->setValue(bar->value() - 600);
        const int firstShown = area.list()->rowAt(QPoint(10, 0));
        const int offset = area.list()->rowRect(firstShown).top();

        room.seam().chat([&](ChatData &d) { d.messages = textRows(203); });
        area.refresh();
        QCOMPARE(area.list()->rowAt(QPoint(10, 0)), firstShown);
        QVERIFY(*area.distanceFromEnd() > 600);

        // The oldest ten go: the same message stays at the top of the view.
        const QString key = area.rows()->row(firstShown).key;
        room.seam().chat([&](ChatData &d) { d.messages = textRows(193, 10); });
        area.refresh();
        const int now = area.list()->rowAt(QPoint(10, 0));
        QCOMPARE(area.rows()->row(now).key, key);
        QCOMPARE(area.list()->rowRect(now).top(), offset);

        area.scrollToEnd();
        QCOMPARE(*area.distanceFromEnd(), 0.0);
        // Hidden, the list is not the one the room scrolls.
        area.hide();
        QVERIFY(!area.distanceFromEnd());
    }

    void layoutsStayOnlyForRowsNearTheView()
    {
        // Once the list is still, only the rows in and near the view keep their layouts; scrolling
        // away lets the others go and brings theirs back.
        ChatRoom room;
        RoomViewState view;
        RoomChatArea area(room.client->state.get(), &view);
        area.resize(420, 500);
        area.show();
        room.seam().chat([&](ChatData &d) { d.messages = textRows(300); });
        area.refresh();
        area.scrollToEnd();
        const ChatRowDelegate *rows = area.list()->delegate();
        QTRY_VERIFY(rows->cachedTextCount() < 100);
        QVERIFY(rows->cachedTextCount() > 0);
        const QString newest = area.rows()->row(area.rows()->size() - 1).key;

        area.list()->verticalScrollBar()->setValue(0);
        QTRY_VERIFY(rows->cachedTextCount() < 100);
        area.list()->grab(); // the rows now in view are laid out again to be painted
        QVERIFY(rows->cachedTextCount() > 0);
        QCOMPARE(area.list()->rowAt(QPoint(10, 0)), 0);

        // A flood passes: far more rows than the cache holds, the view at its end.
        for (int from = 300; from < 2000; from += 100) {
            room.seam().chat([&](ChatData &d) { d.messages = textRows(300, from - 200); });
            area.refresh();
            area.scrollToEnd();
        }
        QTRY_VERIFY(rows->cachedTextCount() < 100);
        QVERIFY(area.rows()->row(area.rows()->size() - 1).key != newest);
    }

    // A long chat lays out only the rows shown: the others keep a height guessed from their
    // length until they come into view, and the rows on screen stay where they are while
    // those above them get their real heights.
    void onlyRowsInViewAreLaidOut()
    {
        ChatRoom room;
        RoomViewState view;
        RoomChatArea area(room.client->state.get(), &view);
        area.resize(420, 500);
        area.show();
        const QString longBody =
            QStringLiteral("كلام طويل يلتف على أكثر من سطر في عرض الشات ").repeated(4);
        QList<RoomChatMessage> list;
        for (int i = 0; i < 2000; ++i)
            list << RoomChatMessage(
                chatMessage(QString::number(i), "s1",
                            QStringLiteral("2026-01-01T10:%1").arg(i, 5, 10, QChar('0')),
                            {{"body", i % 3 == 0 ? longBody : QStringLiteral("رسالة %1").arg(i)}}));
        room.seam().chat([&](ChatData &d) { d.messages = list; });
        area.refresh();
        area.scrollToEnd();
        ChatListView *rows = area.list();
        const ChatRowDelegate &delegate = *rows->delegate();
        const int width = rows->viewport()->width();
        // Every row in view has its real height, and they are few.
        auto shownAreExact = [&] {
            const int w = rows->viewport()->width();
            for (int r = rows->rowAt(QPoint(10, 0)); r >= 0 && r < area.rows()->size(); ++r) {
                const QRect rect = rows->rowRect(r);
                if (rect.top() >= rows->viewport()->height())
                    break;
                if (rect.height() != delegate.heightFor(area.rows()->row(r), w))
                    return false;
            }
            return true;
        };
        QVERIFY(shownAreExact());
        QVERIFY(rows->guessedRows() > 1900);
        QCOMPARE(*area.distanceFromEnd(), 0.0);
        const int lastRow = area.rows()->size() - 1;
        QCOMPARE(rows->rowRect(lastRow).bottom(), rows->viewport()->height() - 1);

        // Up a step at a time: what was on screen moves by the step, not by the guesses.
        QScrollBar *bar = rows->verticalScrollBar();
        for (int step = 0; step < 20; ++step) {
            const int seen = rows->rowAt(QPoint(10, rows->viewport()->height() / 2));
            const int top = rows->rowRect(seen).top();
            bar->setValue(bar->value() - 150);
            QCOMPARE(rows->rowRect(seen).top(), top + 150);
            QVERIFY(shownAreExact());
        }

        // A new width guesses again and lays out only what is shown at it.
        area.resize(600, 500);
        QVERIFY(rows->viewport()->width() != width);
        QVERIFY(rows->guessedRows() > 1900);
        QVERIFY(shownAreExact());
    }

    void emojiRunOnlyInView()
    {
        ui::AnimationController::setMode(ui::AnimationController::Mode::Normal);
        ChatRoom room;
        RoomViewState view;
        RoomChatArea area(room.client->state.get(), &view);
        area.resize(420, 400);
        area.show();
        QList<RoomChatMessage> list{RoomChatMessage(
            chatMessage("e", "s1", "2026-01-01T09:00", {{"body", QStringLiteral("😂🔥")}}))};
        list << textRows(80);
        room.seam().chat([&](ChatData &d) { d.messages = list; });
        area.refresh();
        area.list()->verticalScrollBar()->setValue(0);
        QTRY_VERIFY(area.list()->animating());
        QCOMPARE(area.rows()->row(0).emojis.size(), 2);
        {
            // The emoji are drawn in their boxes (the glyphs when no animation is loaded).
            const QImage shot = area.list()->viewport()->grab().toImage();
            const qreal dpr = shot.devicePixelRatio();
            const QList<QRectF> boxes =
                area.list()->delegate()->emojiBoxes(area.rows()->row(0), area.list()->rowRect(0),
                                                    area.layoutDirection() == Qt::RightToLeft);
            QCOMPARE(boxes.size(), 2);
            for (const QRectF &box : boxes) {
                int warm = 0; // the faces' yellow and the flame's orange, not the violet glow
                const QRect px = QRectF(box.topLeft() * dpr, box.size() * dpr).toRect();
                for (int y = px.top(); y <= px.bottom(); ++y)
                    for (int x = px.left(); x <= px.right(); ++x) {
                        const QColor c = shot.pixelColor(x, y);
                        warm += c.red() > 180 && c.blue() < 110;
                    }
                QVERIFY2(warm > 20, qPrintable(QString::number(warm)));
            }
        }
        area.scrollToEnd();
        QTRY_VERIFY(!area.list()->animating());
        area.list()->verticalScrollBar()->setValue(0);
        QTRY_VERIFY(area.list()->animating());
        area.hide();
        QTRY_VERIFY(!area.list()->animating());
        ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
    }

    // The desktop list on its own, as the desktop frame will place it.
    void desktopListWithItsMenus()
    {
        ChatRoom room;
        RoomViewState view;
        QWidget frame;
        frame.setLayoutDirection(Qt::RightToLeft);
        frame.resize(760, 520);
        auto *list = new DesktopMessageList(room.client->state.get(), &view, &frame);
        list->resize(frame.size());
        new ui::Overlay(&frame);
        QList<RoomChatMessage> messages = textRows(3);
        messages << RoomChatMessage(chatMessage("9", "s2", "2026-01-01T11:00",
                                                {{"body", QStringLiteral("@Ali تعال المايك")},
                                                 {"vip_tier", "king"},
                                                 {"role", "master"}}));
        messages << RoomChatMessage(
            chatMessage("10", "s3", "2026-01-01T11:01", {{"body", QStringLiteral("👑")}}));
        room.seam().chat([&](ChatData &d) { d.messages = messages; });
        frame.show();
        list->refresh();
        QCOMPARE(list->rows()->size(), 5);
        QVERIFY(list->rows()->row(0).kind == ChatRowKind::Text);

        // A right click on the background: the chat-area menu.
        ChatListView *rows = list->list();
        const QPoint empty(rows->viewport()->width() / 2, rows->viewport()->height() - 5);
        QVERIFY(rows->rowAt(empty) < 0);
        QContextMenuEvent background(QContextMenuEvent::Mouse, empty,
                                     rows->viewport()->mapToGlobal(empty));
        QCoreApplication::sendEvent(rows->viewport(), &background);
        QTRY_VERIFY(openMenu());
        QCOMPARE(labelsOf(openMenu()),
                 (QStringList{"لصق في الكتابة", "إيقاف النص مؤقتاً (لنفسي)", "مسح النص لنفسي"}));
        openMenu()->close();
        QTRY_VERIFY(!openMenu());

        // On a message: the message menu; pausing from it freezes the list.
        const QPoint onRow = rows->rowRect(1).center();
        QContextMenuEvent onMessage(QContextMenuEvent::Mouse, onRow,
                                    rows->viewport()->mapToGlobal(onRow));
        QCoreApplication::sendEvent(rows->viewport(), &onMessage);
        QTRY_VERIFY(openMenu());
        QMenu *menu = openMenu();
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("رد على الرسالة"));
        for (QAction *a : menu->actions())
            QVERIFY2(!a->icon().isNull() && a->isIconVisibleInMenu(), qPrintable(a->text()));
        // Outside the rounded panel the menu is see-through; inside it is the panel's fill.
        const QImage shot = menu->grab().toImage();
        QCOMPARE(qAlpha(shot.pixel(0, 0)), 0);
        QCOMPARE(QColor(shot.pixel(shot.width() / 2, 3)).alpha(), 255);
        menu->close();
        QTRY_VERIFY(!openMenu());
        QVERIFY(checkScreenshot(&frame, QStringLiteral("chat_desktop_list"),
                                {{regionOf(rows->viewport(), &frame)}})
                    .isEmpty());
    }
};

QTEST_MAIN(TestChatView)
#include "tst_chat_view.moc"
