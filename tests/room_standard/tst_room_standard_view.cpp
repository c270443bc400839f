// The standard room layout in a window with the backend double: several clients on seats,
// speakers reported by the voice layer, the header's controls, the leave confirmation on a
// refused back, the room tools sheet, and refreshes that update widgets without rebuilding them.

#include "room/room_entry_points.h"
#include "room/room_widgets.h"
#include "room/standard/chat_panel.h"
#include "room/standard/music_strip.h"
#include "room/standard/people_list.h"
#include "room/standard/request_panel.h"
#include "room/standard/room_dock.h"
#include "room/standard/room_header.h"
#include "room/standard/room_line_list.h"
#include "room/standard/seat_grid.h"
#include "shell/marquee_text.h"
#include "shell/tilmo.h"
#include "tests/room_standard/room_window.h"
#include "tests/support/paint_counter.h"
#include "tests/support/screenshot_check.h"
#include "vip/speaking_aura.h"

// The pixmap cache's own measure of what it holds.
#define Q_TEST_QPIXMAPCACHE
#include <QPixmapCache>

#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>

using namespace tilmo;
using namespace tilmo::test;

// Drives the room layout from outside, with clicks, back presses, server answers and speaker
// reports, and checks what the widgets then show. A test of the whole room opens a RoomWindow with
// a signed-in session; other people join as separate RoomClient objects, and their actions travel
// through the shared backend double into the window's state and on to its widgets. The QTRY checks
// wait for that round trip. Data the backend does not hold is written into the state through the
// test seam. The backend is reset before a test function's run, and a slot ending in _data feeds
// rows to its namesake.
class TstRoomStandardView : public QObject
{
    Q_OBJECT
    BackendDouble backend;

    // An empty username picks the visitor sign-in by nickname; with a username the account sign-in
    // is used and the nickname is ignored.
    struct Guest
    {
        QString username;
        QString password;
        QString nickname; // visitors
    };

    // Others in room 1 beside the window: they sit (the room is free for the moment) and some
    // raise a hand.
    std::vector<std::unique_ptr<RoomClient>> fillRoom(RoomWindow &w, const QList<Guest> &guests,
                                                      int hands)
    {
        // The microphones go free first, so the seat requests below are granted without anyone
        // deciding on them.
        VoiceRoomState &s = *w.state();
        await(s.action("/voice/settings", MicModeRequest::make(MicMode::Free).json()));
        std::vector<std::unique_ptr<RoomClient>> clients;
        for (const Guest &g : guests) {
            const SessionInfo session = g.username.isEmpty()
                                            ? signIn(backend, g.nickname)
                                            : signIn(backend, {}, g.username, g.password);
            auto client = std::make_unique<RoomClient>(session, roomOne(backend));
            client->state->initState();
            // The seat request waits until this client has loaded the request list once. A failure
            // only warns here, because the QTest macros return without a value and this method has
            // to return the clients.
            if (!waitUntil([&] { return client->state->seats().requestsLoadedOnce(); }))
                qWarning("a guest did not come up");
            await(client->state->action("/voice/request"));
            // Clients keep the order of the guest list, so callers can pick a person by index.
            clients.push_back(std::move(client));
        }
        // Hands go up one after another from the front of the list, which fixes the queue: with
        // hands = 3 the first three guests hold places 1 to 3. More hands than guests is harmless,
        // the loop stops at the shorter count.
        for (int i = 0; i < hands && i < int(clients.size()); ++i)
            await(clients[std::size_t(i)]->state->toggleHandRaise());
        // The window's own user sits down after the guests and before the mode changes; in request
        // mode this call would leave a pending request instead of a seat.
        await(s.action("/voice/request"));
        await(s.action("/voice/settings", MicModeRequest::make(MicMode::Request).json()));
        // Five guests plus the window's own user make six. Both the presence list and the occupied
        // seats must reach that number, since a person can show up in one before the other.
        const int everyone = int(guests.size()) + 1;
        if (!waitUntil([&] {
                return s.presence().users().size() == everyone &&
                       std::count_if(s.seats().seats().begin(), s.seats().seats().end(),
                                     [](const SeatEntry &e) { return e.occupied(); }) == everyone;
            }))
            qWarning("not everyone sat down");
        // The vector owns the clients, so a caller keeps it for as long as the guests should
        // exist.
        return clients;
    }

    // The order is part of the contract: roomWithSeveralClients takes index 1 as the VIP speaker,
    // 0 and 2 as the other speaking guests and 3 as the one who stays quiet.
    static QList<Guest> guests()
    {
        return {{"khaled_mm", "male-master-pass", {}},
                {"sara_admin", "admin-pass", {}},
                {{}, {}, QStringLiteral("بسمة")},
                {"yousef_super", "super-pass", {}},
                {{}, {}, QStringLiteral("كريم")}};
    }

private Q_SLOTS:
    // Runs once before the tests. The scripted voice layer is installed and the backend started
    // before a room is opened.
    void initTestCase()
    {
        initAppEnvironment();
        installScriptedVoice();
        QVERIFY(backend.start());
        // The reference is written in place, so the settings hold for the rooms opened later. The
        // poll interval comes after the whole assignment, which would otherwise overwrite it.
        VoiceRoomConfig &config = defaultVoiceRoomConfig();
        config = fastConfig();
        config.pollInterval = 300ms;
    }

    // QTest calls this before a test function runs, and again for a further data row, so requests,
    // notices and overrides of one run do not leak into the next.
    void init() { backend.reset(); }

    // The compact column is an expectation, not an input: the view has to derive it from the
    // window's size, and 420 wide is compact while 700 and 890 are not.
    void roomWithSeveralClients_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("compact");
        QTest::newRow("420x800") << QSize(420, 800) << true;
        QTest::newRow("700x900") << QSize(700, 900) << false;
        QTest::newRow("890x700") << QSize(890, 700) << false;
    }

    // Fills the room, lets four of six people speak, then checks badges, counts and the parts that
    // differ between the compact and the wide layout before comparing pictures.
    void roomWithSeveralClients()
    {
        QFETCH(QSize, size);
        QFETCH(bool, compact);
        RoomWindow w(size);
        const SessionInfo ali = signIn(backend, {}, "master_ali", "master-pass");
        w.open(ali, roomOne(backend));
        // Neither notice carries a read time, so the two of them make the bell's badge of 2
        // checked below.
        backend.post("/__test/room/notice",
                     QJsonObject{{"sessionId", ali.id()}, {"kind", "info"}, {"body", "مرحباً"}});
        backend.post("/__test/room/notice",
                     QJsonObject{{"sessionId", ali.id()}, {"kind", "info"}, {"body", "تنبيه"}});
        auto clients = fillRoom(w, guests(), 3);
        VoiceRoomState &s = *w.state();
        // Hands and notices reach the window through the backend, so both checks wait for them to
        // arrive.
        QTRY_COMPARE(s.raisedHandQueue().size(), 3);
        QTRY_COMPARE(s.chat().notices().size(), 2);

        // Speakers as the voice layer reports them: a VIP, a crowned master, a visitor.
        const QString sara = clients[1]->state->session().id();
        const QString khaled = clients[0]->state->session().id();
        const QString basma = clients[2]->state->session().id();
        QVERIFY(w.voice);
        // The window's user and three guests speak. The guest at index 3 is left out on purpose
        // and serves as the quiet counterexample below.
        w.voice->raiseSpeakers({ali.id(), sara, khaled, basma});
        QTRY_COMPARE(s.voice().activeSpeakers().size(), 4);
        w.settle();

        StandardRoomView *view = w.view();
        QCOMPARE(view->compact(), compact);
        QCOMPARE(view->header()->bellButton()->badge(), 2);
        // Six is the five guests plus the window's own user.
        QCOMPARE(view->header()->peopleChip()->countText(), QString::number(6));
        SeatGrid *grid = view->seatGrid();
        QCOMPARE(grid->seatCount(), 8);
        for (const QString &id : {sara, khaled, basma})
            QVERIFY(grid->rippleOf(id) && grid->rippleOf(id)->isVisible());
        QVERIFY(grid->ringsOf(sara)->showsRings("queen"));
        // A quiet occupant still has a ripple object; it is merely hidden. The call would
        // dereference null if ripples existed for speakers alone.
        QVERIFY(!grid->rippleOf(clients[3]->state->session().id())->isVisible());
        // The two layouts swap places here: compact shows the tools button and hides the people
        // card, wide does the opposite.
        QVERIFY(view->header()->toolsButton()->isVisible() == compact);
        QCOMPARE(view->chatPanel()->peopleCard()->isVisible(), !compact);
        const QString name =
            QStringLiteral("standard_room_%1x%2").arg(size.width()).arg(size.height());
        // These widgets are the parts handed to the picture check. The people card joins them in
        // the wide layout alone, because it is hidden in the compact one.
        QList<QWidget *> parts{view->header(), grid, view->dock()};
        if (!compact)
            parts << view->chatPanel()->peopleCard();
        // The check answers with a message that is empty on success, so QVERIFY2 can print it as
        // the reason for a failure.
        const QString shown = checkScreenshot(w.frame.get(), name, parts);
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
    }

    // Compares the animation values of one speaker's rings and ripple at two moments, then checks
    // that silence stops both.
    void speakingRingsMoveOnTheFrameClock()
    {
        RoomWindow w(QSize(700, 900));
        const SessionInfo ali = signIn(backend, {}, "master_ali", "master-pass");
        w.open(ali, roomOne(backend));
        auto clients = fillRoom(w, {{"sara_admin", "admin-pass", {}}}, 0);
        const QString sara = clients[0]->state->session().id();
        // The values can move only while animations run, so the mode changes before the speaker is
        // reported. The end of the test switches it off again for the tests that follow.
        ui::AnimationController::setMode(ui::AnimationController::Mode::Normal);
        w.voice->raiseSpeakers({sara});
        QTRY_VERIFY(w.state()->voice().activeSpeakers().contains(sara));
        w.settle();
        SeatGrid *grid = w.view()->seatGrid();
        TilmoVipMicAuraState *rings = grid->ringsOf(sara);
        VeloraSpeakingAuraState *ripple = grid->rippleOf(sara);
        QVERIFY(rings && ripple);
        const double r0 = rings->value();
        const double p0 = ripple->value();
        // The check asks whether the values moved, not how far, so a slow machine does not change
        // the result.
        QTest::qWait(120);
        QVERIFY(rings->value() != r0);
        QVERIFY(ripple->value() != p0);
        // Quiet again: both clocks stop and return to their first frame.
        w.voice->raiseSpeakers({});
        QTRY_VERIFY(w.state()->voice().activeSpeakers().isEmpty());
        w.settle();
        // Exactly 0.0 is expected, not a small number: stopping puts the rings back on their first
        // frame instead of freezing them where they were.
        QCOMPARE(rings->value(), 0.0);
        QVERIFY(!rings->controller().isAnimating());
        QVERIFY(!ripple->controller().isAnimating());
        ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
    }

    // Two rooms with opposite roles show which source decides. A visitor is later called a master
    // by presence, a master is later called a visitor, and the panel button follows the sign-in in
    // both cases.
    void headerFollowsSignInAndPresence()
    {
        RoomWindow w(QSize(700, 900));
        // The room is built by hand and not yet pushed, so its header can be read before presence
        // has loaded.
        auto *room = new VoiceRoom(signIn(backend, QStringLiteral("نور")), roomOne(backend));
        // Before the first presence load the count is not known.
        QCOMPARE(room->view()->header()->peopleChip()->countText(), QStringLiteral("…"));
        w.push(room);
        RoomHeader *header = w.view()->header();
        // The visitor alone makes one. This check does not wait, so push has to come back with the
        // first presence already in the header.
        QCOMPARE(header->peopleChip()->countText(), QStringLiteral("1"));
        QVERIFY(!header->panelButton()->isVisible()); // a visitor's sign-in
        QVERIFY(!header->vipButton()->isVisible());
        QVERIFY(!header->bellButton()->badge());
        QVERIFY(!header->toolsButton()->isVisible()); // not compact
        QVERIFY(header->title()->brand()->isVisible());
        QCOMPARE(header->title()->nameText()->text(), QStringLiteral("Velora Lounge"));
        // The name is plain ASCII, which is what selects this font; roomNameFont tests that rule
        // by itself.
        QCOMPARE(header->title()->nameText()->marqueeStyle().font.families().first(),
                 QStringLiteral("Orbitron"));
        // Presence later saying staff changes nothing for the panel button.
        w.holdStill();
        // This role contradicts what the backend holds, so holdStill comes first: a fresh presence
        // load would bring the real role back.
        w.seam().presence([](PresenceData &d) { d.myRole = RoomRole::Master; });
        w.settle();
        QVERIFY(!header->panelButton()->isVisible());

        // The other half of the proof, in the compact size, where the tools button shows and the
        // brand gives up its place.
        RoomWindow staff(QSize(420, 800));
        staff.open(signIn(backend, {}, "master_ali", "master-pass"), roomOne(backend));
        RoomHeader *h = staff.view()->header();
        QVERIFY(h->panelButton()->isVisible());
        // The number is read as alpha, red, green, blue: opaque, red 255, green 152, blue 0.
        QCOMPARE(h->panelButton()->color(), QColor::fromRgba(0xFFFF9800));
        QVERIFY(h->vipButton()->isVisible()); // a king with an account
        QVERIFY(h->toolsButton()->isVisible());
        QVERIFY(!h->title()->brand()->isVisible());
        staff.holdStill();
        staff.seam().presence([](PresenceData &d) { d.myRole = RoomRole::Visitor; });
        staff.settle();
        QVERIFY(h->panelButton()->isVisible()); // the sign-in role decides
    }

    void roomNameFont_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("orbitron");
        QTest::newRow("ascii") << "Velora Lounge 7" << true;
        QTest::newRow("arabic") << "سهرة الخليج" << false;
        // Latin letters are not enough: the last letter lies outside ASCII, so the whole name
        // falls back.
        QTest::newRow("accented latin") << "Café" << false;
        // An empty name has no foreign character in it, yet it must not count as ASCII text.
        QTest::newRow("empty") << "" << false;
    }

    // Calls the rule directly, without a window, so a failure points at the rule and not at the
    // header that uses it.
    void roomNameFont()
    {
        QFETCH(QString, name);
        QFETCH(bool, orbitron);
        QCOMPARE(roomNameUsesOrbitron(name), orbitron);
    }

    // Posts five notices of which two are unread, and checks that the dialog lists the five while
    // its button reports just those two as read.
    void notificationsDialogOpensPrivateAndReads()
    {
        RoomWindow w(QSize(700, 900));
        const SessionInfo ali = signIn(backend, {}, "master_ali", "master-pass");
        w.open(ali, roomOne(backend));
        const QStringList bodies{"أهلاً", "تحذير قديم", "جديد ١", "مقروء", "جديد ٢"};
        for (qsizetype i = 0; i < bodies.size(); ++i) {
            QJsonObject notice{{"sessionId", ali.id()}, {"kind", "info"}, {"body", bodies[i]}};
            // Indexes 2 and 4 get no read time and stay unread, which gives a badge of 2 for five
            // notices.
            if (i != 2 && i != 4)
                notice.insert("read_at", "2024-05-01T10:00:00Z");
            backend.post("/__test/room/notice", notice);
        }
        QTRY_COMPARE(w.state()->chat().notices().size(), 5);
        w.settle();
        RoomIconButton *bell = w.view()->header()->bellButton();
        QCOMPARE(bell->badge(), 2);
        bell->click();
        QWidget *dialog = w.overlay()->topEntry();
        QVERIFY(dialog);
        QCOMPARE(dialog->objectName(), QStringLiteral("notificationsDialog"));
        auto *lines = dialog->findChild<RoomLineList *>("noticeLines");
        QCOMPARE(lines->lines().size(), 5); // read and unread alike
        // Index 2 holds the third body posted, so the dialog keeps the order of posting.
        QCOMPARE(lines->lines()[2].text, QStringLiteral("جديد ١"));
        QTest::qWait(20);
        const QString shown =
            checkScreenshot(w.frame.get(), QStringLiteral("standard_room_notifications"), {lines});
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
        // One click does two things, checked separately below: the dialog closes and the unread
        // notices are marked as read.
        dialog->findChild<QPushButton *>("openPrivateAndRead")->click();
        QTRY_VERIFY(!w.overlay()->hasEntries());
        QTRY_COMPARE(w.state()->chat().unreadNoticeCount(), 0);
        w.settle();
        QCOMPARE(bell->badge(), 0);
        // The backend counts one event per unread notice. The three that already had a read time
        // send nothing, or this would be 5.
        QCOMPARE(roomEvents(backend, ali.id()).count("notifications:read"), 2);
    }

    // What counts as read is what the dialog listed when it opened, not what the state holds when
    // its button is pressed.
    void aNoticeArrivingWhileTheDialogIsOpenStaysUnread()
    {
        RoomWindow w(QSize(700, 900));
        const SessionInfo ali = signIn(backend, {}, "master_ali", "master-pass");
        w.open(ali, roomOne(backend));
        backend.post("/__test/room/notice",
                     QJsonObject{{"sessionId", ali.id()}, {"kind", "info"}, {"body", "قبل"}});
        QTRY_COMPARE(w.state()->chat().unreadNoticeCount(), 1);
        w.settle();
        w.view()->header()->bellButton()->click();
        QWidget *dialog = w.overlay()->topEntry();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<RoomLineList *>("noticeLines")->lines().size(), 1);
        // Arrives behind the open dialog: the user never saw it.
        backend.post("/__test/room/notice",
                     QJsonObject{{"sessionId", ali.id()}, {"kind", "private"}, {"body", "بعد"}});
        // Waits until the state knows both notices before the click. Otherwise the late one could
        // be missing from the state and the test would pass without having tested anything.
        QTRY_COMPARE(w.state()->chat().unreadNoticeCount(), 2);
        dialog->findChild<QPushButton *>("openPrivateAndRead")->click();
        QTRY_COMPARE(roomEvents(backend, ali.id()).count("notifications:read"), 1);
        QTRY_COMPARE(w.state()->chat().notices().size(), 2);
        w.settle();
        // The first check is satisfied as soon as one event is there. Waiting and counting again
        // catches a second event that arrives a moment later.
        QTest::qWait(50);
        QCOMPARE(roomEvents(backend, ali.id()).count("notifications:read"), 1);
        QCOMPARE(w.state()->chat().unreadNoticeCount(), 1);
        // The late notice is looked up by its body at either end of the list of two, so the test
        // does not rely on the order in which the state keeps them.
        const RoomNotice &late = w.state()->chat().notices().constFirst().body() == "بعد"
                                     ? w.state()->chat().notices().constFirst()
                                     : w.state()->chat().notices().constLast();
        QCOMPARE(late.body(), QStringLiteral("بعد"));
        QVERIFY(late.unread());
        QCOMPARE(w.view()->header()->bellButton()->badge(), 1);
    }

    // The answer is the object name of the button to press; an empty one stands for closing the
    // question with the back action.
    void leaveConfirmation_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("stay") << "stayButton" << false;
        QTest::newRow("dismissed") << "" << false;
        QTest::newRow("leave") << "leaveButton" << true;
    }

    // Asks the question through a refused back, answers it in one of three ways, and uses the
    // logout count to tell a real leave from a closed dialog.
    void leaveConfirmation()
    {
        QFETCH(QString, answer);
        QFETCH(bool, leaves);
        RoomWindow w(QSize(420, 800));
        w.open(signIn(backend, QStringLiteral("نور")), roomOne(backend));
        // The system back is refused and asks first.
        QVERIFY(!w.frame->navigator()->maybePop());
        QTRY_VERIFY(w.overlay()->hasEntries());
        QWidget *dialog = w.overlay()->topEntry();
        QCOMPARE(dialog->objectName(), QStringLiteral("leaveConfirmation"));
        // Asking must not start the leave: nothing has gone to the server yet.
        QCOMPARE(requestCount(backend, "POST", "/logout"), 0);
        // A second back while it asks closes the question, it does not ask twice.
        if (answer.isEmpty()) {
            // The picture is taken before the back, which closes the dialog it shows.
            const QString shown = checkScreenshot(
                w.frame.get(), QStringLiteral("standard_room_leave_confirmation"), {dialog});
            QVERIFY2(shown.isEmpty(), qPrintable(shown));
            // True means the back was used up, here by the open question, so it does not reach the
            // room's page again.
            QVERIFY(w.frame->back());
        } else {
            dialog->findChild<QPushButton *>(answer)->click();
        }
        QTRY_VERIFY(!w.overlay()->hasEntries());
        if (leaves) {
            // The room's page has ended with a result, one logout was sent, and a depth of 1 shows
            // that just the page beneath it is left.
            QTRY_VERIFY(w.result->has_value());
            QCOMPARE(requestCount(backend, "POST", "/logout"), 1);
            QCOMPARE(w.frame->navigator()->depth(), 1);
        } else {
            // Nothing is expected to happen here, so there is no event to wait for; the pause
            // gives a mistaken logout time to show up.
            QTest::qWait(100);
            QVERIFY(!w.result->has_value());
            QVERIFY(!w.state()->leaving());
            QCOMPARE(requestCount(backend, "POST", "/logout"), 0);
        }
    }

    // The header's exit button skips the question. The test looks at the room while the leave is
    // still running and then at its end.
    void exitButtonLeavesWithoutAsking()
    {
        RoomWindow w(QSize(700, 900));
        w.open(signIn(backend, QStringLiteral("نور")), roomOne(backend));
        // The delayed answer keeps the leave open for 300 ms, long enough to check the disabled
        // button and the refused back in between.
        backend.override(QJsonObject{{"path", "/logout"}, {"delayMs", 300}});
        RoomIconButton *exit = w.view()->header()->exitButton();
        exit->click();
        w.settle();
        QVERIFY(!w.overlay()->hasEntries());
        QVERIFY(w.state()->leaving());
        QVERIFY(!exit->isEnabled()); // disabled while leaving
        // A refused back while the leave runs asks nothing.
        w.room->onPopRefused();
        w.settle();
        QVERIFY(!w.overlay()->hasEntries());
        QTRY_VERIFY(w.result->has_value());
        // Still one logout, although a back arrived after the click.
        QCOMPARE(requestCount(backend, "POST", "/logout"), 1);
    }

    // The first row is a usable answer; the other three must leave the room as it was, so they
    // expect the name it started with.
    void controlPanelRereadsTheRoom_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("name");
        // Another room comes first in the list, so taking the first entry would fail: the right
        // one has to be found by its id.
        QTest::newRow("changed")
            << 200
            << R"([{"id":2,"name":"x"},{"id":1,"name":"سهرة الليل","theme":"emerald_gold","background_url":"","welcome_enabled":false,"welcome_message":"مرحبا"}])"
            << "سهرة الليل";
        QTest::newRow("room missing") << 200 << R"([{"id":2,"name":"x"}])"
                                      << "Velora Lounge";
        // The object carries the right id, but it is not inside a list, so its name must not be
        // taken over.
        QTest::newRow("not a list") << 200 << R"({"id":1,"name":"y"})"
                                    << "Velora Lounge";
        QTest::newRow("error") << 500 << R"({"error":"boom"})"
                               << "Velora Lounge";
    }

    void controlPanelRereadsTheRoom()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, name);
        RoomWindow w(QSize(700, 900));
        w.open(signIn(backend, {}, "master_ali", "master-pass"), roomOne(backend));
        // Set after the room is open, so the prepared body answers the read that follows the panel
        // and not the opening.
        backend.override(QJsonObject{{"path", "/rooms"}, {"status", status}, {"body", body}});
        const int before = requestCount(backend, "GET", "/rooms");
        w.view()->header()->panelButton()->click();
        // The room reads the list again once the panel has closed, not before.
        QTRY_VERIFY(w.overlay()->topEntry() &&
                    w.overlay()->topEntry()->objectName() == QStringLiteral("adminPanel"));
        // The panel stays open for 50 ms to show that opening it causes no read.
        QTest::qWait(50);
        QCOMPARE(requestCount(backend, "GET", "/rooms"), before);
        QVERIFY(w.overlay()->back());
        QTRY_COMPARE(requestCount(backend, "GET", "/rooms"), before + 1);
        // The request being counted does not mean that its answer has been applied, and in three
        // rows nothing changes that could be waited for, hence the fixed pause.
        QTest::qWait(100);
        w.settle();
        QCOMPARE(w.state()->room().name(), name);
        QCOMPARE(w.view()->header()->title()->nameText()->text(), name);
        // The expected name also tells the rows apart: a different one means that the answer was
        // usable and its other fields must have arrived too.
        if (name != "Velora Lounge") {
            QCOMPARE(jsonText(w.state()->room().theme()), QStringLiteral("emerald_gold"));
            QVERIFY(!w.state()->room().welcomeEnabled());
            QCOMPARE(
                w.view()->header()->title()->nameText()->marqueeStyle().font.families().first(),
                QStringLiteral("Cairo"));
        } else {
            // After an unusable answer the theme and welcome text are the old ones as well, so
            // nothing was taken over in part.
            QCOMPARE(jsonText(w.state()->room().theme()), QStringLiteral("velora_purple"));
            QCOMPARE(w.state()->room().welcomeMessage(), QStringLiteral("أهلاً بكم في Velora"));
        }
    }

    // The title's pill is drawn once per look, yet the connection dot and a new width show:
    // the dot sits at the start side (the right, right to left), green once connected.
    void titlePillFollowsConnectionAndWidth()
    {
        // The title stands alone as its own window, without a room, so nothing but the setters
        // below changes its look.
        RoomTitle title;
        title.setLayoutDirection(Qt::RightToLeft);
        title.setCompact(true);
        title.setName(QStringLiteral("Velora Lounge"));
        title.resize(300, 32);
        title.show();
        QVERIFY(QTest::qWaitForWindowExposed(&title));
        QWidget *pill = title.nameText()->parentWidget();
        // Samples the dot 16 pixels in from the pill's right end at half height: x = 284 for a
        // width of 300, x = 384 for 400. The point is mapped into the title because the picture is
        // of the title, not of the pill.
        auto dotAt = [&](const QImage &img) {
            const QPoint p = pill->mapTo(&title, QPoint(pill->width() - 16, pill->height() / 2));
            return img.pixelColor(p);
        };
        const QImage off = title.grab().toImage();
        // Red has to lead green by more than 40 steps, which tells the two states apart without
        // fixing the exact shade.
        QVERIFY(dotAt(off).red() > dotAt(off).green() + 40);
        title.setConnected(true);
        const QImage on = title.grab().toImage();
        QVERIFY(dotAt(on).green() > dotAt(on).red() + 40);
        title.setConnected(false);
        // Going back must give the very first picture, pixel for pixel. Anything left of the green
        // dot would show here.
        QCOMPARE(title.grab().toImage(), off);
        title.resize(400, 32);
        // Lets the layout pass the new width on to the pill before it is read.
        QCoreApplication::processEvents();
        QCOMPARE(pill->width(), 400);
        const QImage wide = title.grab().toImage();
        QVERIFY(dotAt(wide).red() > dotAt(wide).green() + 40);
        // Column 399 is the last of the new width. A picture kept from the 300 pixel pill would
        // leave it transparent.
        QVERIFY(wide.pixelColor(pill->mapTo(&title, QPoint(399, pill->height() / 2))).alpha() > 0);
    }

    // Over the bar's opaque fill the title's pill and the word mark come from pictures of that
    // fill: they show what drawing them on the window shows, and follow the dot and the fill.
    void titleOnTheBarShowsWhatIsDrawn_data()
    {
        // This is the state the test begins with; it flips it later, so a row covers both. The
        // third row thereby also reaches connecting, left to right.
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("rtl");
        QTest::newRow("connecting, right to left") << false << true;
        QTest::newRow("connected, right to left") << true << true;
        QTest::newRow("connected, left to right") << true << false;
    }

    void titleOnTheBarShowsWhatIsDrawn()
    {
        QFETCH(bool, connected);
        QFETCH(bool, rtl);
        // A plain opaque bar stands in for the header. The test changes its fill later, and the
        // temporary painter ends with its statement, so painting is closed before the children
        // draw.
        struct Bar : QWidget
        {
            QColor fill = QColor(0x2A, 0x10, 0x4A);
            void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), fill); }
        } bar;
        bar.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        bar.resize(420, 76);
        auto *title = new RoomTitle(&bar);
        title->setName(QStringLiteral("Velora Lounge"));
        title->setCompact(false);
        title->setGeometry(bar.rect());
        title->setConnected(connected);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // The same title, drawn on the window (no fill known) and from its pictures.
        auto both = [&] {
            // An invalid colour means that no fill is known, which makes the title draw straight
            // onto the window; this is the reference picture.
            title->setBackdrop(QColor());
            const QImage drawn = bar.grab().toImage();
            title->setBackdrop(bar.fill);
            // A look's first paint is drawn as it is; its pictures are made right after.
            bar.grab();
            QCoreApplication::processEvents();
            return std::pair{drawn, bar.grab().toImage()};
        };
        const auto [drawn, kept] = both();
        QCOMPARE(kept, drawn);
        title->setConnected(!connected);
        const auto [otherDrawn, otherKept] = both();
        QCOMPARE(otherKept, otherDrawn);
        // Guards the equality above: if flipping the connection changed nothing, matching pictures
        // would say nothing about following the dot.
        QVERIFY(otherKept != kept);
        // The bar paints the new fill and the same value goes to setBackdrop inside the helper. A
        // picture still holding the old fill would differ from the direct drawing.
        bar.fill = QColor(0x10, 0x30, 0x20);
        const auto [refilledDrawn, refilledKept] = both();
        QCOMPARE(refilledKept, refilledDrawn);
        QVERIFY(refilledKept != otherKept);
    }

    // Pictures kept for one width or one state of the title and the chip go when they change:
    // a header resized many times (a window dragged wider) holds the pictures of its last size,
    // not of every size it went through. The cache tells what it holds in whole megabytes.
    void headerPicturesKeepTheLastSizeOnly()
    {
        const QColor fill(0x2A, 0x10, 0x4A);
        struct Bar : QWidget
        {
            QColor fill;
            void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), fill); }
        } bar;
        bar.fill = fill;
        bar.resize(900, 76);
        auto *title = new RoomTitle(&bar);
        title->setName(QStringLiteral("Velora Lounge"));
        title->setCompact(false);
        title->setBackdrop(fill);
        auto *chip = new PeopleChip(&bar);
        chip->setCount(QStringLiteral("12"));
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // Emptied first, so the figure read later covers what the loop below puts in.
        QPixmapCache::clear();
        // Goes through 41 widths. One 32-bit picture of the full bar kept for each would add up to
        // about 8 MB, far over the limit of 1 checked below.
        for (int width = 500; width <= 900; width += 10) {
            title->setGeometry(0, 0, width, 76);
            // The chip goes from 62 to 112 pixels by whole-number division, so its pictures change
            // size along with the title's.
            chip->setGeometry(0, 0, width / 8, 34);
            // The state alternates from step to step: 500 is connected, 510 is not, and the last
            // width, 900, is connected again. Size and state thus change together.
            title->setConnected(width % 20 == 0);
            bar.grab();
            QCoreApplication::processEvents(); // the word mark's picture is made after a paint
        }
        const QImage kept = bar.grab().toImage();
        QVERIFY2(QPixmapCache::totalUsed() <= 1,
                 qPrintable(QStringLiteral("%1 MB").arg(QPixmapCache::totalUsed())));
        // What the last size shows is still drawn from its pictures.
        QPixmapCache::clear();
        bar.grab();
        QCoreApplication::processEvents();
        QCOMPARE(bar.grab().toImage(), kept);
    }

    // The same chip has two jobs: in the wide layout it toggles the card beside the chat, in the
    // compact one it opens a sheet.
    void peopleChipBySize()
    {
        RoomWindow w(QSize(700, 900));
        w.open(signIn(backend, QStringLiteral("نور")), roomOne(backend));
        PeopleCard *card = w.view()->chatPanel()->peopleCard();
        QVERIFY(w.viewState()->showPeoplePanel() && card->isVisible());
        w.view()->header()->peopleChip()->click();
        w.settle();
        QVERIFY(!w.viewState()->showPeoplePanel());
        QVERIFY(!card->isVisible());
        w.view()->header()->peopleChip()->click();
        w.settle();
        QVERIFY(card->isVisible());

        // Compact: the chip opens the people sheet, which follows presence every second.
        w.resize(QSize(420, 800));
        QVERIFY(w.view()->compact());
        // The people panel is still switched on in the view state; the compact layout hides the
        // card regardless.
        QVERIFY(!card->isVisible());
        w.view()->header()->peopleChip()->click();
        QTRY_VERIFY(w.overlay()->hasEntries());
        QWidget *sheet = w.overlay()->topEntry();
        QCOMPARE(sheet->objectName(), QStringLiteral("peopleSheet"));
        // 0.58 has no exact binary form, so the product lands just under 464 and int() makes it
        // 463. A sheet that rounded to the nearest pixel would fail here.
        QCOMPARE(sheet->height(), int(800 * 0.58));
        auto *sheetCard = sheet->findChild<PeopleCard *>();
        // Just the window's own visitor so far; the guest below makes the second row while the
        // sheet stays open.
        QCOMPARE(sheetCard->model()->rowCount(), 1);
        RoomClient guest(signIn(backend, QStringLiteral("بسمة")), roomOne(backend));
        guest->initState();
        // Three seconds leave room for a refresh that comes once a second.
        QTRY_COMPARE_WITH_TIMEOUT(sheetCard->model()->rowCount(), 2, 3000);
        QTest::qWait(20);
        const QString shown = checkScreenshot(
            w.frame.get(), QStringLiteral("standard_room_people_sheet"), {sheetCard});
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
        // Takes a widget inside the sheet and closes the entry that contains it.
        ui::Overlay::closeEntryOf(sheetCard);
        QTRY_VERIFY(!w.overlay()->hasEntries());

        // A raised hand puts its wrapping banner in the sheet: the height holds all the same.
        await(guest->toggleHandRaise());
        // Loads presence at once instead of waiting for a later refresh, so the raised hand is
        // known before the sheet opens.
        await(w.state()->loadPresence());
        QTRY_VERIFY(!w.state()->raisedHandQueue().isEmpty());
        w.view()->header()->peopleChip()->click();
        QTRY_VERIFY(w.overlay()->hasEntries());
        // The earlier sheet was closed, so the old pointer must not be used; this is the new one,
        // and it has the same 463 pixels in spite of the banner.
        sheet = w.overlay()->topEntry();
        w.settle();
        QCOMPARE(sheet->height(), int(800 * 0.58));
    }

    // Follows a microphone request through the compact layout: badge, tools sheet, requests sheet,
    // accept, and back to the person who asked.
    void toolsButtonAndRequestsSheet()
    {
        RoomWindow w(QSize(420, 800));
        w.open(signIn(backend, {}, "master_ali", "master-pass"), roomOne(backend));
        RoomClient asker(signIn(backend, QStringLiteral("كريم")), roomOne(backend));
        asker->initState();
        // The asking client has to be up before it sends its request, as in fillRoom.
        QTRY_VERIFY(asker->seats().requestsLoadedOnce());
        await(asker->action("/voice/request"));
        QTRY_COMPARE(w.state()->seats().micRequests().size(), 1);
        w.settle();
        RoomIconButton *tools = w.view()->header()->toolsButton();
        QCOMPARE(tools->badge(), 1);
        // The request panel stays out of the compact stage.
        w.viewState()->setShowRequestPanel(true);
        w.settle();
        QVERIFY(!w.view()->requestPanel()->isVisible());

        tools->click();
        QTRY_VERIFY(w.overlay()->hasEntries());
        auto *row = w.overlay()->topEntry()->findChild<SheetRow *>("toolRow11");
        QVERIFY(row);
        QCOMPARE(row->title(), QStringLiteral("طلبات المايك (1)"));
        row->click();
        // Having an entry is not enough, since the tools sheet is one too; the name shows that the
        // requests sheet has taken its place on top.
        QTRY_VERIFY(w.overlay()->hasEntries() &&
                    w.overlay()->topEntry()->objectName() == "requestsSheet");
        auto *panel = w.overlay()->topEntry()->findChild<RequestPanel *>();
        QCOMPARE(panel->list()->rowCount(), 1);
        QTest::qWait(20);
        const QString shown =
            checkScreenshot(w.frame.get(), QStringLiteral("standard_room_requests_sheet"), {panel});
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
        // The accept control is an area inside the list, not a button of its own, so the click
        // goes to the middle of its rectangle.
        clickAt(panel->list(), panel->list()->acceptRect(0).center());
        // Decided: the row goes while the sheet stays open.
        QTRY_COMPARE(panel->list()->rowCount(), 0);
        QVERIFY(panel->emptyLineShown());
        // Seen from the asker's own client, so the decision went through the backend and not just
        // out of the list.
        QTRY_VERIFY(asker->allowed());
    }

    // The wide counterpart of the sheet: the panel sits in the stage above the seats, and here the
    // request is rejected.
    void requestPanelInTheWideStage()
    {
        RoomWindow w(QSize(700, 900));
        w.open(signIn(backend, {}, "master_ali", "master-pass"), roomOne(backend));
        RoomClient asker(signIn(backend, QStringLiteral("كريم")), roomOne(backend));
        asker->initState();
        QTRY_VERIFY(asker->seats().requestsLoadedOnce());
        await(asker->action("/voice/request"));
        QTRY_COMPARE(w.state()->seats().micRequests().size(), 1);
        w.viewState()->setShowRequestPanel(true); // the desktop dock's switch
        w.settle();
        RequestPanel *panel = w.view()->requestPanel();
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->titleText(), QStringLiteral("طلبات المايك (1)"));
        // The wide stage grows to hold the panel and every line of seats.
        QVERIFY(w.view()->stage()->height() >= panel->height() + w.view()->seatGrid()->height());
        const QString shown =
            checkScreenshot(w.frame.get(), QStringLiteral("standard_room_request_panel"),
                            {panel, w.view()->seatGrid()});
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
        clickAt(panel->list(), panel->list()->rejectRect(0).center());
        QTRY_COMPARE(panel->list()->rowCount(), 0);
        panel->closeButton()->click();
        w.settle();
        // The close button clears the switch in the view state as well. Hiding the widget alone
        // would let a later refresh bring it back.
        QVERIFY(!w.viewState()->showRequestPanel());
        QVERIFY(!panel->isVisible());
    }

    void staffAnswerRequestsAtEveryWidth_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("650") << QSize(650, 700);
        QTest::newRow("790") << QSize(790, 700);
        QTest::newRow("890") << QSize(890, 700);
    }

    // Opens the panel, accepts a request and closes it again with the same header button, at three
    // widths above the compact layout.
    void staffAnswerRequestsAtEveryWidth()
    {
        // Wider than compact there is no tools sheet: the header's own button opens the panel.
        QFETCH(QSize, size);
        RoomWindow w(size);
        w.open(signIn(backend, {}, "master_ali", "master-pass"), roomOne(backend));
        RoomIconButton *requests = w.view()->header()->requestsButton();
        QVERIFY(requests->isVisible());
        // The button is there for staff even with nothing waiting; the badge alone tells whether
        // someone asks.
        QCOMPARE(requests->badge(), 0);
        RoomClient asker(signIn(backend, QStringLiteral("كريم")), roomOne(backend));
        asker->initState();
        QTRY_VERIFY(asker->seats().requestsLoadedOnce());
        await(asker->action("/voice/request"));
        QTRY_COMPARE(w.state()->seats().micRequests().size(), 1);
        w.settle();
        QCOMPARE(requests->badge(), 1);
        requests->click();
        w.settle();
        RequestPanel *panel = w.view()->requestPanel();
        QVERIFY(panel->isVisible());
        clickAt(panel->list(), panel->list()->acceptRect(0).center());
        QTRY_VERIFY(asker->allowed());
        // A second click closes the panel, so the button works as a switch.
        requests->click();
        w.settle();
        QVERIFY(!panel->isVisible());
    }

    // Uses 790, a width at which staff are shown the button above, so its absence here comes from
    // the role and not from the layout.
    void visitorsHaveNoRequestsButton()
    {
        RoomWindow w(QSize(790, 700));
        w.open(signIn(backend, QStringLiteral("نور")), roomOne(backend));
        QVERIFY(!w.view()->header()->requestsButton()->isVisible());
    }

    void announcementsAndLogLeadBackToTheChat_data()
    {
        QTest::addColumn<int>("tab");
        QTest::newRow("announcements") << int(ChatTab::Announcements);
        QTest::newRow("log") << int(ChatTab::Log);
    }

    // Checks the way back from the two tabs, including where the link's words are really painted,
    // which the widget's geometry alone does not show.
    void announcementsAndLogLeadBackToTheChat()
    {
        QFETCH(int, tab);
        RoomWindow w(QSize(420, 800));
        w.open(signIn(backend, QStringLiteral("نور")), roomOne(backend));
        auto *back = w.view()->findChild<QPushButton *>("backToChat");
        QVERIFY(back);
        QVERIFY(!back->isVisible());
        w.viewState()->setActiveTab(ChatTab(tab));
        w.settle();
        QVERIFY(back->isVisible());
        // Its words start at the right edge of the chat column, where Arabic starts.
        const QImage shot = w.frame->grab().toImage();
        saveScreenshot(shot, QStringLiteral("standard_back_to_chat_%1").arg(tab));
        // The button's place in the frame's own coordinates, since the picture is of the whole
        // frame.
        const QRect box(back->mapTo(w.frame.get(), QPoint()), back->size());
        const QColor ink = ui::argb(palette::kAccentText);
        // Start values that a first hit replaces: if no pixel matches, inkRight stays at -1 and
        // the check below reports that nothing was drawn.
        int inkLeft = shot.width(), inkRight = -1;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Adds up the differences of the three channels, which lets in slightly blended
                // edges of letters: 10 off in each gives 30 and counts as ink, 15 off in each
                // gives 45 and does not.
                if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                        std::abs(c.blue() - ink.blue()) <
                    40) {
                    inkLeft = std::min(inkLeft, x);
                    inkRight = std::max(inkRight, x);
                }
            }
        QWidget *column = w.view()->findChild<QWidget *>("chatColumn");
        const int columnRight = column->mapTo(w.frame.get(), QPoint(column->width(), 0)).x();
        QVERIFY2(inkRight >= 0, "the link's words are not drawn");
        // The words must end within 24 pixels of the column's right edge. The second condition
        // keeps the ink inside the last 300 pixels, so stray ink further left fails too.
        QVERIFY2(inkRight >= columnRight - 24 && inkLeft > columnRight - 300,
                 qPrintable(QStringLiteral("%1 … %2, column ends at %3")
                                .arg(inkLeft)
                                .arg(inkRight)
                                .arg(columnRight)));
        back->click();
        w.settle();
        QCOMPARE(w.viewState()->activeTab(), ChatTab::Public);
        QVERIFY(!back->isVisible());
        // Back on the public tab the composer has to be usable again.
        auto *field = w.view()->findChild<QLineEdit *>("composerField");
        QVERIFY(field && field->isVisible());
    }

    // Records where seats and chat stand without any message, shows an error and a notice
    // together, and expects both to be in the same place.
    void noticesAndErrorsMoveNothingUnderThePointer()
    {
        RoomWindow w(QSize(420, 800));
        w.open(signIn(backend, QStringLiteral("نور")), roomOne(backend));
        w.holdStill();
        // Lines left over from opening the room would already be part of the first measurement, so
        // both are cleared before it.
        w.seam().clearBanner();
        w.seam().clearNotice();
        w.settle();
        QWidget *grid = w.view()->seatGrid();
        QWidget *chat = w.view()->findChild<QWidget *>("chatPanel");
        const QPoint gridAt = grid->mapTo(w.frame.get(), QPoint());
        const QPoint chatAt = chat->mapTo(w.frame.get(), QPoint());
        w.state()->report(QStringLiteral("Exception: something failed"));
        w.state()->showMicNotice(QStringLiteral("تم إرسال طلب المايك للإدارة"));
        w.settle();
        auto *error = w.view()->findChild<QLabel *>("errorLine");
        auto *notice = w.view()->findChild<QLabel *>("noticeLine");
        QVERIFY(error->isVisible() && notice->isVisible());
        // Both lines are up at once and must not cover each other.
        QVERIFY(!error->geometry().intersects(notice->geometry()));
        QCOMPARE(grid->mapTo(w.frame.get(), QPoint()), gridAt);
        QCOMPARE(chat->mapTo(w.frame.get(), QPoint()), chatAt);
        // A press on a line reaches the seats under it.
        QVERIFY(error->testAttribute(Qt::WA_TransparentForMouseEvents));
        QTest::qWait(20);
        const QString shown = checkScreenshot(
            w.frame.get(), QStringLiteral("standard_room_lines_float"), {error, notice, grid});
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
    }

    // The floating lines carry their own panel: inside their rounded ends they show the same
    // pixels whatever the room paints beneath, mostly the panel's colour.
    void linesHideWhatLiesBeneath()
    {
        RoomWindow w(QSize(890, 700));
        w.open(signIn(backend, QStringLiteral("نور")), roomOne(backend));
        w.holdStill();
        w.state()->report(QStringLiteral("Exception: تعذّر الاتصال بخادم الصوت"));
        w.state()->showMicNotice(QStringLiteral("تم إرسال طلب المايك للإدارة"));
        w.settle();
        QList<QRect> boxes;
        for (QLabel *line : {w.view()->errorLine(), w.view()->noticeLine()}) {
            QVERIFY(line->isVisible());
            // Cuts 12 pixels from the left and right and 2 from the top and bottom, because the
            // room shows past the rounded ends and may differ there.
            boxes << regionOf(line, w.frame.get()).adjusted(12, 2, -12, -2);
        }
        const QImage before = w.frame->grab().toImage();
        // Changes what the room paints behind the lines and leaves their texts alone.
        w.view()->body()->setLook(QJsonValue(), QJsonValue(QStringLiteral("velora_white")));
        w.settle();
        const QImage after = w.frame->grab().toImage();
        for (const QRect &box : boxes) {
            // A line that let even a little of the room through would differ after the change of
            // look.
            QVERIFY(after.copy(box) == before.copy(box));
            QHash<QRgb, int> counts;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    ++counts[after.pixel(x, y)];
            // Text and its soft edges make up the rarer colours, so the most frequent one is the
            // panel itself, and it must be the exact fill with nothing blended in.
            const QRgb most = std::max_element(counts.begin(), counts.end()).key();
            QCOMPARE(QColor(most), ui::argb(palette::kPanelFill));
        }
    }

    // With the request panel open above the seats, the floating lines leave its title, close
    // button and decisions in sight.
    void linesLeaveTheRequestPanelInSight()
    {
        RoomWindow w(QSize(790, 700));
        w.open(signIn(backend, {}, "master_ali", "master-pass"), roomOne(backend));
        RoomClient asker(signIn(backend, QStringLiteral("كريم")), roomOne(backend));
        asker->initState();
        QTRY_VERIFY(asker->seats().requestsLoadedOnce());
        await(asker->action("/voice/request"));
        QTRY_COMPARE(w.state()->seats().micRequests().size(), 1);
        w.viewState()->setShowRequestPanel(true);
        w.holdStill();
        RequestPanel *panel = w.view()->requestPanel();
        QVERIFY(panel->isVisible());
        // Taken before the lines appear, to show that they neither move nor resize the panel.
        const QRect panelAt(panel->mapTo(w.frame.get(), QPoint()), panel->size());
        w.state()->report(QStringLiteral("Exception: something failed"));
        w.state()->showMicNotice(QStringLiteral("تم إرسال طلب المايك للإدارة"));
        w.settle();
        QCOMPARE(QRect(panel->mapTo(w.frame.get(), QPoint()), panel->size()), panelAt);
        for (QLabel *line : {w.view()->errorLine(), w.view()->noticeLine()}) {
            QVERIFY(line->isVisible());
            const QRect lineAt(line->mapTo(w.frame.get(), QPoint()), line->size());
            // The object name in the message tells which of the two lines got in the way.
            QVERIFY2(!lineAt.intersects(panelAt), qPrintable(line->objectName()));
        }
        const QString shown =
            checkScreenshot(w.frame.get(), QStringLiteral("standard_room_lines_request_panel"),
                            {panel, w.view()->errorLine(), w.view()->noticeLine()});
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
    }

    // Looks at the dialog with no notices first, then opens it with one long notice at several
    // narrow widths.
    void notificationsDialogFitsNarrowWindowsAndSaysWhenEmpty()
    {
        RoomWindow w(QSize(420, 800));
        const SessionInfo ali = signIn(backend, {}, "master_ali", "master-pass");
        w.open(ali, roomOne(backend));
        w.view()->header()->bellButton()->click();
        QWidget *dialog = w.overlay()->topEntry();
        QVERIFY(dialog);
        // An empty list is replaced by a sentence of its own, so the user does not face a blank
        // box.
        auto *none = dialog->findChild<QLabel *>("noNotices");
        QVERIFY(none && none->isVisible());
        QCOMPARE(none->text(), QStringLiteral("لا توجد إشعارات حالياً"));
        ui::Overlay::closeEntryOf(none);
        QTRY_VERIFY(!w.overlay()->hasEntries());

        backend.post(
            "/__test/room/notice",
            QJsonObject{
                {"sessionId", ali.id()},
                {"kind", "info"},
                {"body",
                 QStringLiteral("تنبيه طويل يملأ السطر كله ليظهر أوله وآخره في النافذة الضيقة")}});
        QTRY_COMPARE(w.state()->chat().notices().size(), 1);
        // The window is resized while the dialog is closed, and the dialog is opened anew for each
        // width.
        for (const int width : {360, 420, 458}) {
            w.resize(QSize(width, 800));
            w.view()->header()->bellButton()->click();
            dialog = w.overlay()->topEntry();
            QVERIFY(dialog);
            w.settle();
            auto *lines = dialog->findChild<RoomLineList *>("noticeLines");
            QVERIFY(lines);
            // Every line starts and ends inside the dialog's box.
            const QRect inDialog(lines->mapTo(dialog, QPoint()), lines->size());
            QVERIFY2(dialog->rect().contains(inDialog),
                     qPrintable(QStringLiteral("%1: %2,%3 %4 in %5")
                                    .arg(width)
                                    .arg(inDialog.x())
                                    .arg(inDialog.width())
                                    .arg(inDialog.right())
                                    .arg(dialog->width())));
            ui::Overlay::closeEntryOf(lines);
            // The next round reads the top entry right after its click, so the old dialog has to
            // be gone by then.
            QTRY_VERIFY(!w.overlay()->hasEntries());
        }
    }

    // One visitor goes through the whole course: a taken seat, a free seat, waiting, being seated,
    // leaving, raising a hand and closed microphones.
    void seatsAndDockDoTheirActions()
    {
        RoomWindow w(QSize(700, 900));
        const SessionInfo nour = signIn(backend, QStringLiteral("نور"));
        w.open(nour, roomOne(backend));
        RoomClient staff(signIn(backend, {}, "master_ali", "master-pass"), roomOne(backend));
        staff->initState();
        QTRY_VERIFY(staff->seats().requestsLoadedOnce());
        // The staff member takes seat 1 from another client, which gives the window an occupied
        // seat to click.
        await(staff->action("/voice/request", SeatRequest::forSeat(1).json()));
        QTRY_VERIFY(w.state()->seats().seats().first().occupied());
        w.settle();
        SeatGrid *grid = w.view()->seatGrid();
        // An occupied seat opens the member sheet on its occupant: nothing goes to the server.
        const int before = requestCount(backend, "POST", "/voice/request");
        clickAt(grid, grid->cellRect(0).center());
        QTest::qWait(50);
        QCOMPARE(requestCount(backend, "POST", "/voice/request"), before);
        QVERIFY(w.overlay()->topEntry());
        QCOMPARE(w.overlay()->topEntry()->objectName(), QStringLiteral("memberSheet"));
        QVERIFY(w.overlay()->back());
        QTRY_VERIFY(!w.overlay()->hasEntries());
        // A free seat asks for that very seat.
        clickAt(grid, grid->cellRect(2).center());
        QTRY_COMPARE(requestCount(backend, "POST", "/voice/request"), before + 1);
        QJsonObject body;
        // Later matches overwrite earlier ones, so the body left at the end belongs to the last
        // seat request in the list, not to the staff member's first one.
        for (const QJsonValue &r : backend.requests())
            if (r.toObject().value("method") == "POST" &&
                r.toObject().value("path") == "/voice/request")
                body = QJsonDocument::fromJson(r.toObject().value("body").toString().toUtf8())
                           .object();
        QCOMPARE(body, (QJsonObject{{"seatNo", 3}, {"seat_no", 3}}));
        QTRY_VERIFY(w.state()->seats().ownPending());
        w.settle();
        StandardDock *dock = w.view()->dock();
        // While the request waits the orb shows an hourglass and is disabled, so the visitor
        // cannot send a second one from it.
        QCOMPARE(dock->micOrb()->spec().icon, QStringLiteral("hourglass_top"));
        QVERIFY(!dock->micOrb()->isEnabled());

        // Accepted: seated, the control switches the microphone; a long press leaves.
        QTRY_COMPARE(staff->seats().micRequests().size(), 1);
        await(staff->decideRequest(staff->seats().micRequests().first().idValue(), true));
        QTRY_VERIFY(isSeated(*w.state()));
        w.settle();
        QCOMPARE(dock->micOrb()->spec().tip, QStringLiteral("فتح المايك (اضغط مطولاً للنزول)"));
        longPressAt(dock->micOrb(), QPointF(20, 20));
        QTRY_VERIFY(!isSeated(*w.state()));
        QCOMPARE(requestCount(backend, "POST", "/voice/leave"), 1);

        // The hand control raises my hand and shows my place.
        dock->handOrb()->click();
        // The notice comes with the acknowledgement and runs out by itself: read while it shows.
        QTRY_COMPARE(w.state()->banners().micNotice(),
                     QStringLiteral("✋ تم رفع يدك — ترتيبك مسجل في قائمة الدور"));
        w.settle();
        QVERIFY(w.view()->noticeLine()->isVisible());
        QTRY_VERIFY(w.state()->seats().myHandRaised());
        QTRY_COMPARE(w.state()->handOrderOf(nour.id()), std::optional<int>(1));
        w.settle();
        // The badge repeats the place in the queue: 1, as nobody else has a hand up.
        QCOMPARE(dock->handOrb()->spec().badgeCount, 1);

        // Closed microphones: a free seat sends nothing.
        await(staff->action("/voice/settings", MicModeRequest::make(MicMode::Closed).json()));
        QTRY_COMPARE(w.state()->seats().micAccess(), MicAccess::Closed);
        w.settle();
        const int closedBefore = requestCount(backend, "POST", "/voice/request");
        // Index 4 is seat 5, which nobody holds, so the closed mode is what keeps the request
        // back, not an occupant.
        clickAt(grid, grid->cellRect(4).center());
        QTest::qWait(50);
        QCOMPARE(requestCount(backend, "POST", "/voice/request"), closedBefore);
        QCOMPARE(dock->micOrb()->spec().icon, QStringLiteral("lock"));
    }

    // Remembers the room's widgets and expects the same pointers in the same order after forty
    // refreshes. Rebuilding would lose focus and scroll position, and cost time on every poll.
    void refreshesUpdateWithoutRebuilding()
    {
        RoomWindow w(QSize(700, 900));
        const SessionInfo ali = signIn(backend, {}, "master_ali", "master-pass");
        w.open(ali, roomOne(backend));
        auto clients = fillRoom(w, guests(), 2);
        w.settle();
        const QList<QWidget *> before = w.room->findChildren<QWidget *>();
        for (int i = 0; i < 40; ++i) {
            // The speaker alternates, silent on even rounds and speaking on odd ones, and the
            // notice gets a new text, so no round repeats the state before it.
            w.voice->raiseSpeakers(i % 2 ? QStringList{ali.id()} : QStringList{});
            w.seam().banners([&](BannersData &d) { d.notice = QString::number(i); });
            w.settle();
        }
        QCOMPARE(w.room->findChildren<QWidget *>(), before);
    }

    // Fixes the threshold from both sides: an inset of 81 hides the compact stage, 80 leaves it.
    void keyboardInsetHidesTheStage()
    {
        RoomWindow w(QSize(420, 800));
        w.open(signIn(backend, QStringLiteral("نور")), roomOne(backend));
        w.state()->report(QStringLiteral("Exception: no free microphone"));
        w.settle();
        StandardRoomView *view = w.view();
        QVERIFY(view->stage()->isVisible() && view->errorLine()->isVisible());
        view->setBottomInset(81);
        w.settle();
        QVERIFY(!view->stage()->isVisible());
        view->setBottomInset(80);
        w.settle();
        QVERIFY(view->stage()->isVisible());
        w.resize(QSize(700, 900));
        // Far above the threshold, to show that the size of the inset plays no part in the wide
        // layout.
        view->setBottomInset(300);
        w.settle();
        QVERIFY(view->stage()->isVisible()); // only the compact layout gives way
    }

    // A chat line concerns the chat list only: the bars around it keep their pictures.
    void aNewChatLineRepaintsNeitherHeaderNorComposer()
    {
        RoomWindow w(QSize(890, 700));
        w.open(signIn(backend, QStringLiteral("نور")), roomOne(backend));
        w.holdStill();
        w.settle();
        // Counting starts after the room has settled, so the paints of opening it are not
        // included.
        test::PaintCounter header(w.view()->header());
        test::PaintCounter composer(w.view()->dock()->composer());
        for (int i = 0; i < 3; ++i) {
            w.seam().chat([i](ChatData &d) {
                d.messages.append(RoomChatMessage(QJsonObject{{"id", QStringLiteral("n%1").arg(i)},
                                                              {"kind", "text"},
                                                              {"body", "سطر جديد"},
                                                              {"sender_id", "x1"},
                                                              {"nickname", "ضيف"}}));
            });
            w.settle();
        }
        // Shows that the lines did arrive; otherwise the zeros below would also hold if nothing
        // had happened.
        QCOMPARE(w.state()->chat().messages().size() >= 3, true);
        QCOMPARE(header.count, 0);
        QCOMPARE(composer.count, 0);
    }

    // Tries the stage with many seats, with few and in the wide layout: capped, small, and as tall
    // as its content.
    void stageHeightCappedWhenCompact()
    {
        RoomWindow w(QSize(420, 800));
        w.open(signIn(backend, QStringLiteral("نور")), roomOne(backend));
        w.holdStill();
        VoiceRoomState &s = *w.state();
        RoomTestSeam(s).seats([](SeatsData &d) {
            d.seats.clear();
            // Three lines of six: taller than the cap.
            for (int i = 1; i <= 18; ++i)
                d.seats.append(seatEntry(i));
        });
        w.settle();
        QScrollArea *stage = w.view()->stage();
        // As with the people sheet, the product lands just under the whole number: 800 * 0.29
        // falls below 232, and int() gives 231.
        QCOMPARE(stage->height(), int(800 * 0.29));
        QVERIFY(stage->widget()->height() > stage->height()); // it scrolls
        // Keeps the first four seats, one short line, so the stage must shrink and not stay at its
        // cap.
        RoomTestSeam(s).seats([](SeatsData &d) { d.seats.resize(4); });
        w.settle();
        QVERIFY(stage->height() <= 160);
        w.resize(QSize(700, 900));
        QCOMPARE(stage->height(), stage->widget()->height()); // not capped
    }

    // Builds a fixed room of twelve through the seam, for a picture that covers tiers and roles,
    // and then measures whether a ripple reaches over the header.
    void twelveSeatsFourSpeaking()
    {
        RoomWindow w(QSize(890, 700));
        w.open(signIn(backend, {}, "master_ali", "master-pass"), roomOne(backend));
        w.holdStill();
        VoiceRoomState &s = *w.state();
        const char *tiers[] = {"owner", "king", "queen", "none"};
        const char *roles[] = {"owner",   "master",        "admin",
                               "visitor", "female_master", "super_admin"};
        QList<PresenceUser> users;
        QList<SeatEntry> seats;
        // The tier repeats after four people and the role after six. Person 1 gets "king" and
        // "master", person 7 gets "none" and "master", so the pairs vary.
        for (int i = 1; i <= 12; ++i) {
            const QString id = QStringLiteral("s%1").arg(i);
            const QString role = QString::fromLatin1(roles[i % 6]);
            users.append(presenceUser(id, QStringLiteral("ضيف %1").arg(i), role,
                                      {{"vip_tier", tiers[i % 4]}, {"avatar", i + 2}}));
            seats.append(seatEntry(i, id));
        }
        RoomTestSeam seam(s);
        seam.presence([&](PresenceData &d) { d.users = users; });
        seam.seats([&](SeatsData &d) { d.seats = seats; });
        // One speaker per tier: 1 % 4 is "king", 4 % 4 "owner", 7 % 4 "none" and 10 % 4 "queen".
        // Two of them sit on the first line and two on the second.
        seam.voice([](VoiceData &d) { d.activeSpeakers = {"s1", "s4", "s7", "s10"}; });
        w.settle();
        SeatGrid *grid = w.view()->seatGrid();
        QCOMPARE(grid->metrics().perLine, 6);
        QCOMPARE(grid->lines(), 2);
        const QString shown = checkScreenshot(
            w.frame.get(), QStringLiteral("standard_room_890x700_12_seats"), {grid});
        QVERIFY2(shown.isEmpty(), qPrintable(shown));

        // The first line's ripples reach up over the header instead of stopping flat at its
        // edge: just above the header's bottom, over the first seat, speaking shows.
        QWidget *header = w.view()->findChild<RoomHeader *>();
        QVERIFY(header);
        // A single pixel in frame coordinates: across, the middle of the first seat, where s1
        // speaks; down, three pixels above the header's lower edge.
        const QPoint above(grid->mapTo(w.frame.get(), grid->cellRect(0).center().toPoint()).x(),
                           header->mapTo(w.frame.get(), QPoint(0, header->height() - 3)).y());
        const QColor speaking = w.frame->grab().toImage().pixelColor(above);
        // Silencing the speakers is the one change between the two pictures, so a difference at
        // this pixel comes from the speaking effects.
        seam.voice([](VoiceData &d) { d.activeSpeakers.clear(); });
        w.settle();
        const QColor quiet = w.frame->grab().toImage().pixelColor(above);
        const int change = std::abs(speaking.red() - quiet.red()) +
                           std::abs(speaking.green() - quiet.green()) +
                           std::abs(speaking.blue() - quiet.blue());
        // The sum over three channels has to exceed 24: 9 steps in each make 27 and pass, 8 in
        // each make 24 and do not.
        QVERIFY2(
            change > 24,
            qPrintable(QStringLiteral("%1 speaking, %2 quiet").arg(speaking.name(), quiet.name())));
    }
};

// Supplies main() with the application object the widgets need. The class is declared in a source
// file, so its moc output is included right after this.
QTEST_MAIN(TstRoomStandardView)
#include "tst_room_standard_view.moc"
