// The room as a route in the window's navigator: it opens, draws its layout, refuses a back
// until it has left (asking first), and closes its own route (not whatever is on top) with its
// result.

#include "platform/base/bidi_text.h"
#include "platform/ui/app_frame.h"
#include "platform/ui/navigator.h"
#include "platform/ui/overlay.h"
#include "room/standard/chat_panel.h"
#include "room/standard/people_list.h"
#include "room/standard/request_panel.h"
#include "room/standard/room_header.h"
#include "room/standard/seat_grid.h"
#include "room/standard/standard_room_view.h"
#include "room/state/voice_room_state.h"
#include "room/voice_room.h"
#include "tests/support/room_fixture.h"
#include "tests/support/screenshot_check.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace tilmo;
using namespace tilmo::test;

// Runs real rooms in a real window against the backend double and checks how they draw and close.
// init() puts a lobby page at the bottom of a new frame's navigator, and open() pushes a VoiceRoom
// over it, waits until it is up and records what its route returns. The exit tests then end the
// room by a back, a leave or a server order, with pages and dialogs above it in some, and expect a
// navigator depth of 1: the lobby alone. The recorded result tells the cases apart: empty while
// the route is open, an invalid QVariant after a plain leave, a text after a forced exit.
class TstRoomScreen : public QObject
{
    Q_OBJECT
    BackendDouble backend;
    std::unique_ptr<ui::AppFrame> frame;
    // Each opened room writes its route's result here (a fresh holder per room).
    std::shared_ptr<std::optional<QVariant>> result = std::make_shared<std::optional<QVariant>>();

    ui::Navigator *navigator() const { return frame->navigator(); }

    VoiceRoom *open(const SessionInfo &session)
    {
        auto *room = new VoiceRoom(session, roomOne(backend));
        result = std::make_shared<std::optional<QVariant>>();
        // The values are passed as parameters and not captured, because the lambda object is a
        // temporary that is gone once this statement ends, while the coroutine lives on until the
        // route closes. Parameters are kept in the coroutine's own frame; captures would dangle.
        detach([](ui::Navigator *nav, VoiceRoom *r,
                  std::shared_ptr<std::optional<QVariant>> out) -> QCoro::Task<> {
            *out = co_await nav->push(r, ui::Transition::none());
        }(navigator(), room, result));
        // Both conditions are needed: presence and the seat state arrive separately. A time-out
        // only warns, and the test goes on with the room as it is.
        if (!waitUntil([&] {
                return room->roomState()->presence().ready() &&
                       room->roomState()->seats().requestsLoadedOnce();
            }))
            qWarning("the room did not come up");
        return room;
    }

    // Dialogs in the overlay and routes pushed over the room, as menus and sheets would be; one
    // of each is awaited, as the screens that open them do.
    void openThingsAbove()
    {
        detach(frame->overlay()->show(new QLabel(QStringLiteral("حوار"))));
        frame->overlay()->open(new QLabel(QStringLiteral("حوار ثان")));
        detach(navigator()->push(new QLabel(QStringLiteral("صفحة فوق الغرفة")),
                                 ui::Transition::none()));
        navigator()->pushRoute(new QLabel(QStringLiteral("صفحة أخرى")), ui::Transition::none());
        // Lobby, room and the two pages make four; the two dialogs are counted by the overlay, not
        // by the navigator.
        QCOMPARE(navigator()->depth(), 4);
        QCOMPARE(frame->overlay()->entryCount(), 2);
    }

private Q_SLOTS:
    void initTestCase()
    {
        initAppEnvironment();
        QVERIFY(backend.start());
        // A reference to the shared default: open() passes no config to VoiceRoom, so the fast
        // times have to be set here before the first room is made.
        VoiceRoomConfig &config = defaultVoiceRoomConfig();
        config = fastConfig();
        config.pollInterval = 300ms;
    }

    void init()
    {
        backend.reset();
        frame = std::make_unique<ui::AppFrame>();
        frame->resize(890, 720); // the standard layout: from 900 the desktop one draws
        frame->show();
        navigator()->pushRoute(new QLabel(QStringLiteral("lobby")), ui::Transition::none());
    }

    void cleanup()
    {
        // Uses pop() where a back would use maybePop(), which a room that has not left refuses;
        // the loop would then never end.
        while (navigator()->depth() > 0)
            navigator()->pop();
        // Deferred deletions wait for an event loop, so they are carried out by hand while the
        // frame still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frame.reset();
    }

    void drawsTheRoomForTwoClients()
    {
        // Staff in the window, a guest beside it who sits and raises a hand; a third asks.
        RoomClient guest(signIn(backend, QStringLiteral("بسمة")), roomOne(backend));
        guest->initState();
        QTRY_VERIFY(guest->presence().ready());
        RoomClient asker(signIn(backend, QStringLiteral("كريم")), roomOne(backend));
        asker->initState();
        QTRY_VERIFY(asker->seats().requestsLoadedOnce());

        VoiceRoom *room = open(signIn(backend, {}, "master_ali", "master-pass"));
        VoiceRoomState &s = *room->roomState();
        // The order of the modes matters. Free lets the guest take seat 2 without approval; the
        // switch back to Request then makes the third client's request wait in the queue.
        await(s.action("/voice/settings", MicModeRequest::make(MicMode::Free).json()));
        await(guest->action("/voice/request", SeatRequest::forSeat(2).json()));
        await(guest->toggleHandRaise());
        await(s.action("/voice/settings", MicModeRequest::make(MicMode::Request).json()));
        await(asker->action("/voice/request"));
        await(s.action("/voice/request", SeatRequest::forSeat(1).json()));
        // One request is the asker's alone, since staff took seat 1 directly; one raised hand is
        // the guest's. These changes come from other clients and reach this room by way of the
        // server, hence the retries.
        QTRY_COMPARE(s.seats().micRequests().size(), 1);
        QTRY_COMPARE(s.raisedHandQueue().size(), 1);
        QTRY_COMPARE(s.presence().users().size(), 3);
        s.report(QStringLiteral("Exception: no free microphone"));
        room->viewState()->setShowRequestPanel(true); // the desktop dock's switch, carried over
        QTest::qWait(50);

        PeopleCard *people = room->view()->chatPanel()->peopleCard();
        QVERIFY(people->isVisible());
        QTRY_COMPARE(people->model()->rowCount(), 3);
        RequestPanel *requests = room->view()->requestPanel();
        QVERIFY(requests->isVisible());
        QCOMPARE(requests->list()->request(0).nickname(), QStringLiteral("كريم"));
        auto *banner = room->findChild<QLabel *>("errorLine");
        QVERIFY(banner && banner->isVisible());
        QCOMPARE(banner->text(), QStringLiteral("لا يوجد مايك متاح"));
        // Returns an empty text on success, otherwise the reason, which becomes the failure
        // message below.
        const QString shown =
            checkScreenshot(frame.get(), QStringLiteral("voice_room_staff"),
                            QList<QWidget *>{room->view()->header(), room->view()->seatGrid(),
                                             requests, people, banner});
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
    }

    void refusedBackAsksThenLeaves()
    {
        VoiceRoom *room = open(signIn(backend, QStringLiteral("نور")));
        QVERIFY(!room->allowPop());
        // The refusal has two effects to check: the route stays, and a dialog appears a little
        // later. No logout may be sent until the user confirms.
        QVERIFY(!navigator()->maybePop()); // refused, and the refusal asks first
        QTRY_VERIFY(frame->overlay()->hasEntries());
        QCOMPARE(requestCount(backend, "POST", "/logout"), 0);
        auto *leave = frame->overlay()->topEntry()->findChild<QPushButton *>("leaveButton");
        QVERIFY(leave);
        leave->click();
        QTRY_VERIFY(result->has_value());
        // A value is present, so the route has closed, but it is invalid: a chosen leave carries
        // no reason.
        QVERIFY(!(*result)->isValid());
        QCOMPARE(navigator()->depth(), 1);
        QCOMPARE(requestCount(backend, "POST", "/logout"), 1);
    }

    void leaveClosesTheRoomNotWhatIsOnTop()
    {
        VoiceRoom *room = open(signIn(backend, QStringLiteral("نور")));
        // The 200 ms keep the leave waiting on the server long enough for the pages and dialogs to
        // open above the room.
        backend.override(QJsonObject{{"path", "/logout"}, {"delayMs", 200}});
        detach(room->roomState()->leave());
        openThingsAbove(); // opened while the leave waits for the server
        QTRY_VERIFY(result->has_value());
        QVERIFY(!(*result)->isValid());
        // Popping just the top route would bring the depth from 4 to 3 and leave the room in
        // place.
        QCOMPARE(navigator()->depth(), 1);
        QVERIFY(!frame->overlay()->hasEntries());
    }

    void forcedExitClosesEverythingAboveWithTheReason()
    {
        const SessionInfo me = signIn(backend, QStringLiteral("نور"));
        open(me);
        openThingsAbove();
        backend.post("/__test/room/end-session",
                     QJsonObject{{"sessionId", me.id()}, {"reason", "تم طردك"}});
        // Unlike the fake channel in the request tests, the server gives a reason here, and it has
        // to come out unchanged as the route's result.
        QTRY_VERIFY(result->has_value());
        QCOMPARE((*result)->toString(), QStringLiteral("تم طردك"));
        QCOMPARE(navigator()->depth(), 1);
        QVERIFY(!frame->overlay()->hasEntries());
    }

    void warningDialogNeedsItsButton()
    {
        const SessionInfo me = signIn(backend, QStringLiteral("نور"));
        open(me);
        backend.push("user:warning", QJsonObject{{"targetId", me.id()},
                                                 {"fromNickname", "سارة"},
                                                 {"fromRole", "admin"},
                                                 {"message", "التزم بالقوانين"}});
        QTRY_VERIFY(frame->overlay()->hasEntries());
        QWidget *dialog = frame->overlay()->topEntry();
        QVERIFY(dialog->findChildren<QLabel *>().size() >= 3);
        bool titled = false;
        // The label carries invisible direction marks around its mixed Arabic and Latin text, so
        // they are stripped before comparing. The role "admin" is shown as "Moderator".
        for (auto *label : dialog->findChildren<QLabel *>())
            titled = titled || bidi::withoutControls(label->text()) ==
                                   QStringLiteral("تحذير إداري من Moderator");
        QVERIFY(titled);
        const QString shown =
            checkScreenshot(frame.get(), QStringLiteral("voice_room_warning"), {dialog});
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
        // True means the overlay took the back for itself, so it does not go on to the room below,
        // yet the dialog stays until its button is clicked.
        QVERIFY(frame->overlay()->back());       // swallowed
        QVERIFY(frame->overlay()->hasEntries()); // a tap outside or Escape does not close it
        auto *button = dialog->findChild<QPushButton *>();
        QVERIFY(button);
        button->click();
        QTRY_VERIFY(!frame->overlay()->hasEntries());
    }
};

QTEST_MAIN(TstRoomScreen)
#include "tst_room_screen.moc"
