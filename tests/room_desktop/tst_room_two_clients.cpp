// Two users in room 1 on the backend double, each in a room window, one at 1280×720 and the
// other at 420×800: a reply, a private message opened with private chat off, a master pausing
// another DJ's track for both, the contest banner and the newest message in sight with the
// reaction tray open, and both back in the room after the server drops their channels. Each
// step saves both windows for a person to look at.

#include "platform/base/bidi_text.h"
#include "room/chat/chat_list_view.h"
#include "room/chat/chat_row_model.h"
#include "room/chat/desktop_message_list.h"
#include "room/chat/reply_composer_bar.h"
#include "room/desktop/desktop_bars.h"
#include "room/desktop/desktop_private_panel.h"
#include "room/desktop/desktop_room.h"
#include "room/music_actions.h"
#include "room/room_entry_points.h"
#include "room/room_widgets.h"
#include "room/standard/chat_area.h"
#include "room/standard/chat_panel.h"
#include "room/standard/contest_banner.h"
#include "room/standard/floating_private_sheet.h"
#include "room/standard/private_bubbles.h"
#include "room/standard/reaction_tray.h"
#include "room/standard/room_moments.h"
#include "tests/music/music_fixture.h"
#include "tests/room_standard/room_window.h"
#include "tests/support/screenshot_check.h"

#include <QJsonArray>
#include <QPushButton>

using namespace tilmo;
using namespace tilmo::test;
using namespace std::chrono_literals;

namespace {
// Returns a copy of the first message, in list order, whose body contains the given text, so the
// result stays usable after the list changes. No match gives nullopt, which lets callers poll it
// inside QTRY_VERIFY until the server's echo has arrived.
std::optional<RoomChatMessage> messageWith(const VoiceRoomState &s, const QString &body)
{
    for (const RoomChatMessage &m : s.chat().messages())
        if (m.body().contains(body))
            return m;
    return std::nullopt;
}

// The test branches on the layout the room really shows, not on the window size it asked for.
bool desktopShown(RoomWindow &w)
{
    return w.room->desktopShown();
}

// The chat list the window shows now.
ChatListView *shownList(RoomWindow &w)
{
    // The two layouts keep separate lists, so take the pointer afresh for each check instead of
    // holding it across a layout change.
    if (desktopShown(w))
        return w.room->desktopView()->shownMessageList()->list();
    return w.view()->chatPanel()->chatArea()->list();
}

// Gives a widget's rectangle in frame coordinates, so parts with different parents can be
// compared. The part must be a descendant of the frame. A 40×30 part at (10, 20) in a panel at
// (100, 50) gives a 40×30 rectangle at (110, 70).
QRect inWindow(RoomWindow &w, const QWidget *part)
{
    return QRect(part->mapTo(w.frame.get(), QPoint()), part->size());
}
} // namespace

// Both data rows run the same scenario with the window sizes swapped, so the master and the
// visitor each go through both sizes. The voice factory and room config are set once, before the
// first window exists.
class TstRoomTwoClients : public QObject
{
    Q_OBJECT
    PulseNullSink sink;
    // One backend serves both rows, and every session in a row signs in to it.
    BackendDouble backend;

    // Both windows, named by the row and the step.
    static void shoot(RoomWindow &a, RoomWindow &b, const QString &step)
    {
        RoomWindow::settle();
        QTest::qWait(60);
        // The row tag becomes part of the picture's name, with spaces turned to underscores: step
        // "1_reply" of the first row gives "road_A_1280x720,_B_420x800_1_reply_A" for window A.
        const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
        for (auto [w, who] : {std::pair{&a, "A"}, std::pair{&b, "B"}}) {
            const QString shown = checkScreenshot(
                w->frame.get(), QStringLiteral("road_%1_%2_%3").arg(row, step, who));
            // A failed check returns from this helper alone: the row is marked failed, the other
            // window may go unsaved, and the caller carries on.
            QVERIFY2(shown.isEmpty(), qPrintable(shown));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        startMusicLab(sink);
        // Must come before the first room, because RoomWindow takes its voice client from the list
        // this factory fills.
        installScriptedVoice();
        QVERIFY(backend.start());
        VoiceRoomConfig &config = defaultVoiceRoomConfig();
        // config is a reference, so this changes the default itself. The poll interval is set
        // afterwards, as the assignment would overwrite it.
        config = fastConfig();
        config.pollInterval = 300ms;
    }
    // Qt Test calls this before each data row, so the second row does not build on the chat,
    // contest and switches the first one staged.
    void init() { backend.reset(); }

    void theRoad_data()
    {
        QTest::addColumn<QSize>("sizeA");
        QTest::addColumn<QSize>("sizeB");
        QTest::newRow("A 1280x720, B 420x800") << QSize(1280, 720) << QSize(420, 800);
        QTest::newRow("A 420x800, B 1280x720") << QSize(420, 800) << QSize(1280, 720);
    }

    // One long scenario whose steps lean on each other: each waits until its effect has reached
    // the other window before the next begins. A failed check in this body ends the row.
    void theRoad()
    {
        QFETCH(QSize, sizeA);
        QFETCH(QSize, sizeB);
        RoomWindow a(sizeA);
        const SessionInfo ali = signIn(backend, {}, "master_ali", "master-pass");
        a.open(ali, roomOne(backend));
        RoomWindow b(sizeB);
        const SessionInfo noor = signIn(backend, QStringLiteral("Noor"));
        b.open(noor, roomOne(backend));
        VoiceRoomState &sa = *a.state();
        VoiceRoomState &sb = *b.state();
        sa.setMusicVolumeExactly(0);
        sb.setMusicVolumeExactly(0);
        // open() waits for a window's own loads, and A's were done before Noor signed in, so each
        // side must still be seen to list the other.
        QTRY_VERIFY(sa.presence().user(noor.id()).has_value());
        QTRY_VERIFY(sb.presence().user(ali.id()).has_value());

        // The reply bar: the master answers the visitor.
        await(sb.event("chat:send",
                       QJsonObject{{"body", QStringLiteral("سؤال من نور")}, {"kind", "text"}}));
        QTRY_VERIFY(messageWith(sa, QStringLiteral("سؤال من نور")).has_value());
        // The optional can be dereferenced here because the wait above ends the row if the message
        // never came.
        sa.setReplyTo(*messageWith(sa, QStringLiteral("سؤال من نور")));
        a.settle();
        // The bar is kept in a pointer because the same one must be seen to hide once the answer
        // is sent.
        ReplyComposerBar *bar =
            desktopShown(a) ? a.room->desktopView()->replyBar() : a.view()->replyBar();
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->titleText(), QStringLiteral("الرد على Noor"));
        shoot(a, b, QStringLiteral("1_reply"));
        a.viewState()->setComposerText(QStringLiteral("أهلاً بك يا نور"));
        await(roomentry::send(sa, *a.viewState()));
        QTRY_VERIFY(!bar->isVisible());
        QTRY_VERIFY(messageWith(sb, QStringLiteral("أهلاً بك يا نور")).has_value());

        // Private chat off: the master's private message still opens for the visitor.
        backend.post("/__test/room/patch", QJsonObject{{"roomId", 1}, {"private_enabled", false}});
        // The switch must have reached the visitor before the message goes out; otherwise the
        // message could arrive while private chat was still on there.
        QTRY_VERIFY(sb.presence().ready() && !sb.presence().privateEnabled());
        await(sa.event("chat:send", QJsonObject{{"body", QStringLiteral("رسالة خاصة من المشرف")},
                                                {"kind", "text"},
                                                {"recipientId", noor.id()}}));
        QTRY_VERIFY(messageWith(sb, QStringLiteral("رسالة خاصة من المشرف")).has_value());
        b.settle();
        if (!desktopShown(b)) {
            PrivateBubbles *bubbles = b.view()->chatPanel()->privateBubbles();
            // Exactly one bubble is required, so index 0 below can only be this conversation.
            QTRY_VERIFY(bubbles->isVisible() && bubbles->bubbles().size() == 1);
            clickAt(bubbles, bubbles->bubbleRect(0).center());
            FloatingPrivateSheet *sheet = nullptr;
            // The lookup repeats on each try because the sheet may appear some time after the
            // click; a null result stops before isVisible() is called.
            QTRY_VERIFY((sheet = b.frame->findChild<FloatingPrivateSheet *>()) &&
                        sheet->isVisible());
            QTRY_COMPARE(sheet->conversation()->bubbleCount(), 1);
            QVERIFY(!sheet->conversation()->mine(0));
            shoot(a, b, QStringLiteral("2_private"));
            sheet->closeButton()->click();
            // Checks the state as well as the widget: closing must also clear the peer the sheet
            // was open for.
            QTRY_VERIFY(!sb.privateChat().floatingPeerId());
        } else {
            // The private tab's people list opens the conversation with the sender.
            b.room->desktopView()->tabBar()->chooseTab(ChatTab::Private);
            b.settle();
            PrivatePeopleList *people =
                b.room->desktopView()->chatPanel()->privatePanel()->people();
            int row = -1;
            // The whole search runs again on each try, since the list may still be filling. It
            // matches by id, so with the master second in the list, row becomes 1 and that row is
            // clicked.
            QTRY_VERIFY([&] {
                for (int i = 0; i < people->people().size(); ++i)
                    if (people->people().at(i).id() == ali.id())
                        row = i;
                return row >= 0 && people->isVisible();
            }());
            clickAt(people, people->rowRect(row).center());
            b.settle();
            QTRY_COMPARE(b.viewState()->activeTab(), ChatTab::Private);
            DesktopPrivatePanel *panel = b.room->desktopView()->chatPanel()->privatePanel();
            // The title can carry invisible direction marks, which are stripped so that only the
            // readable text is compared.
            QTRY_COMPARE(bidi::withoutControls(panel->titleText()),
                         QStringLiteral("محادثة خاصة مع: ") + ali.nickname());
            QTRY_VERIFY(panel->conversationText().isEmpty());
            shoot(a, b, QStringLiteral("2_private"));
            b.room->desktopView()->tabBar()->chooseTab(ChatTab::Public);
        }

        // Another DJ plays for the room; the master pauses it for everyone.
        auto dj = enterMusicRoom(backend, signIn(backend, {}, "khaled_mm", "male-master-pass"));
        (*dj)->setMusicVolumeExactly(0);
        await((*dj)->playMusicAt(0));
        // Both must be seen playing first, or the pause checks below could pass in a room where
        // nothing had started.
        QTRY_VERIFY(sa.music().playing() && sb.music().playing());
        for (RoomWindow *w : {&a, &b})
            if (desktopShown(*w))
                w->viewState()->setShowMusicPanel(true);
        shoot(a, b, QStringLiteral("3_dj_plays"));
        await(playOrPauseMusic(&sa));
        // The pause is issued from A alone, so the players of B and the DJ show that it travelled
        // through the server. The room state of all three is checked after that.
        QTRY_COMPARE(b.seam().musicPlayer()->state(), audio::AudioPlayer::State::Paused);
        QTRY_COMPARE(dj->seam().musicPlayer()->state(), audio::AudioPlayer::State::Paused);
        QTRY_VERIFY(!sa.music().playing() && !sb.music().playing() && !(*dj)->music().playing());
        shoot(a, b, QStringLiteral("4_master_paused"));
        for (RoomWindow *w : {&a, &b}) {
            await(w->seam().musicPlayer()->stop());
            w->viewState()->setShowMusicPanel(false);
        }
        await(dj->seam().musicPlayer()->stop());
        // The third user has to go before the end, where the return to the room is judged by
        // exactly two users being present.
        dj.reset();

        // A contest, the reaction tray and a busy chat: the banner's controls and the newest
        // message stay in sight.
        backend.post("/__test/room/contest",
                     QJsonObject{{"roomId", 1},
                                 {"contest", QJsonObject{{"active", true},
                                                         {"title", QStringLiteral("من غنى؟")}}}});
        backend.post("/__test/room/seed-chat", QJsonObject{{"roomId", 1}, {"count", 30}});
        for (RoomWindow *w : {&a, &b})
            w->viewState()->setShowReactionTray(true);
        for (RoomWindow *w : {&a, &b}) {
            QTRY_VERIFY(w->state()->effects().contest() &&
                        w->state()->effects().contest()->active());
            // At least 30, not exactly, because messages from the earlier steps may be counted
            // too.
            QTRY_VERIFY(w->state()->chat().messages().size() >= 30);
            w->settle();
            ContestBanner *contest = desktopShown(*w)
                                         ? w->room->desktopView()->chatPanel()->contestBanner()
                                         : w->view()->contestBanner();
            QTRY_VERIFY(contest->isVisible());
            ChatListView *list = shownList(*w);
            // An unknown distance becomes -1, so it cannot pass for a list resting at its end.
            QTRY_COMPARE(list->distanceFromEnd().value_or(-1), 0.0);
            ReactionTray *tray = desktopShown(*w) ? w->room->desktopView()->moments()->tray()
                                                  : w->view()->moments()->tray();
            QVERIFY(tray && tray->isVisible());
            // rowRect is relative to the viewport, so it is moved into frame coordinates to match
            // the tray's. The last row is the newest message.
            const QRect newest = list->rowRect(list->model()->size() - 1)
                                     .translated(list->viewport()->mapTo(w->frame.get(), QPoint()));
            // QRect::bottom() is top + height - 1, so a row that just touches the tray passes: top
            // 480 and height 40 give 519, which is below a tray top of 520.
            QVERIFY2(
                newest.bottom() < inWindow(*w, tray).top(),
                qPrintable(
                    QStringLiteral("%1 %2").arg(newest.bottom()).arg(inWindow(*w, tray).top())));
            // The button may be absent or hidden, and is then skipped. Where it shows, childAt
            // must find it at its own centre, which proves that no other widget covers it.
            if (QPushButton *manage = contest->button(); manage && manage->isVisible())
                QCOMPARE(w->frame->childAt(inWindow(*w, manage).center()), manage);
        }
        shoot(a, b, QStringLiteral("5_contest_tray"));
        for (RoomWindow *w : {&a, &b})
            w->viewState()->setShowReactionTray(false);

        // The server drops both channels and holds them off a while: both come back.
        backend.post(QStringLiteral("/__test/kick"), QJsonObject{{"holdOff", true}});
        const QString retrying = QStringLiteral("تعذر الاتصال بالشات، جارٍ إعادة المحاولة…");
        // Both windows must show the retry banner before the hold is released, or a quick
        // reconnect could hide that the drop was noticed.
        QTRY_VERIFY(sa.banners().errorText() == retrying && sb.banners().errorText() == retrying);
        shoot(a, b, QStringLiteral("6_dropped"));
        backend.post(QStringLiteral("/__test/kick/release"));
        // A connected channel is not enough: each side must also list both users again.
        QVERIFY(waitUntil([&] {
            return a.seam().channel()->isConnected() && b.seam().channel()->isConnected() &&
                   sa.presence().users().size() == 2 && sb.presence().users().size() == 2;
        }));
        QTRY_VERIFY(sa.banners().errorText().isEmpty() && sb.banners().errorText().isEmpty());
        // result is filled when the room's route finishes, so an empty one shows that neither
        // window left the room during the drop.
        QVERIFY(!a.result->has_value() && !b.result->has_value());
        shoot(a, b, QStringLiteral("7_back"));
    }
};

QTEST_MAIN(TstRoomTwoClients)
#include "tst_room_two_clients.moc"
