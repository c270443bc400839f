// The desktop room layout: its size rules, the frame at the widths around 900 with the
// backend double's users, the switch between the layouts keeping what the user had, the tab
// rules with private mode, the seat taps, and the entrance queue.

#include "platform/base/bidi_text.h"
#include "platform/ui/animation_controller.h"
#include "platform/ui/busy_ring.h"
#include "platform/ui/paint.h"
#include "room/chat/chat_list_view.h"
#include "room/chat/desktop_message_list.h"
#include "room/desktop/desktop_bars.h"
#include "room/desktop/desktop_private_panel.h"
#include "room/desktop/desktop_room.h"
#include "room/desktop/desktop_room_rules.h"
#include "room/desktop/desktop_stage.h"
#include "room/desktop/desktop_users_sidebar.h"
#include "room/desktop/music_card.h"
#include "room/room_widgets.h"
#include "room/standard/contest_banner.h"
#include "room/standard/reaction_tray.h"
#include "room/standard/request_panel.h"
#include "room/standard/room_dock.h"
#include "room/standard/room_header.h"
#include "room/standard/room_moments.h"
#include "shell/marquee_text.h"
#include "tests/room_standard/room_window.h"
#include "tests/support/paint_counter.h"
#include "tests/support/screenshot_check.h"
#include "tests/support/virtual_clock.h"
#include "vip/owner_entrance.h"
#include "vip/speaking_aura.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QWidgetAction>

#include <tuple>

using namespace tilmo;
using namespace tilmo::test;
namespace dr = tilmo::desktoproom;

Q_DECLARE_METATYPE(QList<int>)

// Effects running, on the test's clock, for as long as it lives.
struct RunningClock : VirtualAnimationClock
{
    RunningClock() { ui::AnimationController::setMode(ui::AnimationController::Mode::Normal); }
    ~RunningClock() override
    {
        ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
    }
};

namespace {
// The room's presence: the user and one guest, "x1".
void withAGuest(RoomTestSeam &seam)
{
    seam.presence([](PresenceData &d) {
        d.ready = true;
        d.users = {presenceUser("me", "أنا"), presenceUser("x1", "ضيف")};
    });
}

// Sends `count` chat lines ("`prefix` 0", "`prefix` 1"...) through the room and waits until
// the room holds the last of them with no refresh still out. The sends start refreshes of
// their own, and a refresh asked for while one runs returns at once: awaiting it alone can
// leave lines still to come, which then move the list under the test.
bool sendLines(VoiceRoomState &s, int count, const QString &prefix)
{
    for (int i = 0; i < count; ++i)
        await(s.event("chat:send", QJsonObject{{"body", prefix + QStringLiteral(" %1").arg(i)},
                                               {"kind", "text"}}));
    const QString last = prefix + QStringLiteral(" %1").arg(count - 1);
    detach(s.refresh());
    const RoomTestSeam seam(s);
    const bool in = waitUntil([&] {
        const QList<RoomChatMessage> &shown = s.chat().messages();
        return !shown.isEmpty() && shown.last().body() == last && !seam.refreshing();
    });
    RoomWindow::settle();
    return in;
}
} // namespace

class TstRoomDesktop : public QObject
{
    Q_OBJECT
    BackendDouble backend;

    // Others in room 1 take seats, so the stage shows them.
    std::vector<std::unique_ptr<RoomClient>> seatGuests(RoomWindow &w)
    {
        VoiceRoomState &s = *w.state();
        await(s.action("/voice/settings", MicModeRequest::make(MicMode::Free).json()));
        std::vector<std::unique_ptr<RoomClient>> clients;
        const QList<std::pair<QString, QString>> members = {{"khaled_mm", "male-master-pass"},
                                                            {"sara_admin", "admin-pass"},
                                                            {"yousef_super", "super-pass"}};
        for (const auto &[user, pass] : members) {
            auto client =
                std::make_unique<RoomClient>(signIn(backend, {}, user, pass), roomOne(backend));
            client->state->initState();
            waitUntil([&] { return client->state->seats().requestsLoadedOnce(); });
            await(client->state->action("/voice/request"));
            clients.push_back(std::move(client));
        }
        auto visitor =
            std::make_unique<RoomClient>(signIn(backend, QStringLiteral("بسمة")), roomOne(backend));
        visitor->state->initState();
        waitUntil([&] { return visitor->state->seats().requestsLoadedOnce(); });
        await(visitor->state->action("/voice/request"));
        clients.push_back(std::move(visitor));
        await(s.action("/voice/request"));
        waitUntil([&] {
            return std::count_if(s.seats().seats().begin(), s.seats().seats().end(),
                                 [](const SeatEntry &e) { return e.occupied(); }) >= 5;
        });
        return clients;
    }

    // Two of the seated speak, as the voice layer reports them.
    void speak(RoomWindow &w, int count)
    {
        QStringList ids;
        for (const SeatEntry &seat : w.state()->seats().seats())
            if (seat.occupied() && ids.size() < count)
                ids << seat.sessionId();
        w.seam().voice(
            [&](VoiceData &d) { d.activeSpeakers = QSet<QString>(ids.begin(), ids.end()); });
        RoomWindow::settle();
    }

private Q_SLOTS:
    void initTestCase()
    {
        initAppEnvironment();
        installScriptedVoice();
        QVERIFY(backend.start());
        VoiceRoomConfig &config = defaultVoiceRoomConfig();
        config = fastConfig();
        config.pollInterval = 300ms;
    }

    void init() { backend.reset(); }

    // ---- rules ----

    void stageRows_data()
    {
        QTest::addColumn<int>("seats");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("height");
        QTest::newRow("none") << 0 << QList<int>{} << 74 << 134;
        QTest::newRow("4") << 4 << QList<int>{4} << 74 << 134;
        QTest::newRow("8") << 8 << QList<int>{8} << 74 << 134;
        QTest::newRow("9") << 9 << QList<int>{6, 3} << 58 << 210;
        QTest::newRow("12") << 12 << QList<int>{6, 6} << 58 << 210;
        // Past twelve every seat still shows, the rows sharing them evenly.
        QTest::newRow("14") << 14 << QList<int>{7, 7} << 58 << 210;
        QTest::newRow("15") << 15 << QList<int>{8, 7} << 58 << 210;
    }

    void stageRows()
    {
        QFETCH(int, seats);
        QFETCH(QList<int>, rows);
        QFETCH(int, size);
        QFETCH(int, height);
        const dr::StageMetrics m = dr::stageMetrics(seats);
        QCOMPARE(m.rowCounts, rows);
        QCOMPARE(m.shown(), seats);
        QCOMPARE(m.seatSize, size);
        QCOMPARE(m.stageHeight, height);
    }

    void breakpointAndColumns()
    {
        QVERIFY(!dr::usesDesktopLayout(899));
        QVERIFY(!dr::usesDesktopLayout(899.9));
        QVERIFY(dr::usesDesktopLayout(900));
        QCOMPARE(dr::mainColumnWidth(1280, false), 1256);
        QCOMPARE(dr::mainColumnWidth(1280, true), 1256 - 276);
    }

    // The seat control and the composer's hint and box, by state.
    void dockRules()
    {
        OfflineRoom room;
        RoomTestSeam seam = room.seam();
        seam.presence([](PresenceData &d) { d.ready = true; });
        auto control = [&] {
            return dr::seatControl(*room.state);
        };
        seam.seats([](SeatsData &d) { d.micAccess = MicAccess::Closed; });
        QCOMPARE(control().icon, QStringLiteral("lock"));
        QCOMPARE(control().action, dr::SeatControl::Action::None);
        seam.seats([](SeatsData &d) {
            d.micAccess = MicAccess::Direct;
            d.ownPending = true;
        });
        QCOMPARE(control().icon, QStringLiteral("hourglass_top"));
        QCOMPARE(control().tip, QStringLiteral("صعود على المايك"));
        QCOMPARE(control().action, dr::SeatControl::Action::Request);
        seam.seats([](SeatsData &d) { d.micAccess = MicAccess::Request; });
        QCOMPARE(control().tip, QStringLiteral("في انتظار الموافقة"));
        QCOMPARE(control().action, dr::SeatControl::Action::None);
        seam.seats([](SeatsData &d) { d.seats = {seatEntry(1, QStringLiteral("me"))}; });
        QCOMPARE(control().action, dr::SeatControl::Action::Leave);
        // Hanging up works while the room is leaving and while a seat action is in flight.
        seam.setLeaving(true);
        QCOMPARE(control().action, dr::SeatControl::Action::Leave);
        seam.setLeaving(false);
        seam.seats([](SeatsData &d) { d.actionBusy = true; });
        QCOMPARE(control().action, dr::SeatControl::Action::Leave);
        seam.seats([](SeatsData &d) { d.actionBusy = false; });

        // The hint says where the text goes: private mode sends to the partner on any tab.
        QCOMPARE(dr::composeTarget(*room.state).hint,
                 QStringLiteral("اكتب رسالة في المحادثة العامة..."));
        seam.privateChat([](PrivateChatData &d) { d.privateMode = true; });
        QCOMPARE(dr::composeTarget(*room.state).hint, QStringLiteral("اختر شخصاً من الخاص أولاً..."));
        QVERIFY(!dr::composeTarget(*room.state).pictureRecipient);
        seam.privateChat([](PrivateChatData &d) {
            d.peerId = QStringLiteral("p1");
            d.peerNickname = QStringLiteral("سارة");
        });
        QCOMPARE(bidi::withoutControls(dr::composeTarget(*room.state).hint),
                 QStringLiteral("رسالة خاصة إلى سارة..."));
        QCOMPARE(dr::composeTarget(*room.state).pictureRecipient, std::optional<QString>("p1"));

        // The box contrasts with the text colour, on a light theme too.
        seam.privateChat([](PrivateChatData &d) { d.privateMode = false; });
        room.state->applyRoomTheme(QStringLiteral("velora_white"));
        room.state->setChatColor(QColor(0xEE, 0xF0, 0xFF));
        QVERIFY(dr::composerLook(*room.state).fill.lightnessF() < 0.5);
        room.state->setChatColor(QColor(0x10, 0x10, 0x40));
        QVERIFY(dr::composerLook(*room.state).fill.lightnessF() > 0.5);
    }

    void topBarRules()
    {
        OfflineRoom room(
            QStringLiteral("me"), QStringLiteral("admin"),
            QJsonObject{{"id", 1}, {"name", "Velora"}, {"welcome_message", "  مرحبا  "}});
        RoomTestSeam seam = room.seam();
        QCOMPARE(dr::announcementLine(*room.state), QStringLiteral("مرحبا"));
        seam.chat([](ChatData &d) {
            d.announcements = {RoomAnnouncement(QJsonObject{{"body", "  "}})};
        });
        QCOMPARE(dr::announcementLine(*room.state), QStringLiteral("أهلاً بك في TILMO – rid oduv"));
        // The sign-in role decides, whatever presence reports later.
        QVERIFY(dr::showsPanelButton(*room.state));
        seam.presence([](PresenceData &d) {
            d.ready = true;
            d.myRole = RoomRole::Visitor;
        });
        QVERIFY(dr::showsPanelButton(*room.state));
        OfflineRoom visitor(QStringLiteral("v"), QStringLiteral("visitor"));
        visitor.seam().presence([](PresenceData &d) {
            d.ready = true;
            d.myRole = RoomRole::Master;
        });
        QVERIFY(!dr::showsPanelButton(*visitor.state));
        seam.chat([](ChatData &d) {
            d.notices = {RoomNotice(QJsonObject{{"kind", "private"}, {"read_at", QJsonValue()}}),
                         RoomNotice(QJsonObject{{"kind", "private"}}),
                         RoomNotice(QJsonObject{{"kind", "private"}, {"read_at", "2026-01-01"}}),
                         RoomNotice(QJsonObject{{"kind", "info"}})};
        });
        QCOMPARE(dr::unreadPrivateNotices(*room.state), 2);
    }

    void privatePeople()
    {
        OfflineRoom room;
        RoomTestSeam seam = room.seam();
        seam.presence([](PresenceData &d) {
            d.ready = true;
            d.myRole = RoomRole::Admin;
            d.users = {presenceUser("me", "أنا", "admin"), presenceUser("a", "علي"),
                       presenceUser("b", "بدر", "master")};
        });
        auto pm = [](const char *id, const char *from, const char *to, const char *nick) {
            return RoomChatMessage(QJsonObject{
                {"id", id}, {"sender_id", from}, {"recipient_id", to}, {"nickname", nick}});
        };
        seam.chat([&](ChatData &d) {
            d.messages = {pm("1", "b", "me", "بدر"), pm("2", "gone", "me", "راحل"),
                          pm("3", "me", "gone", "أنا"), pm("4", "hid", "me", "مخفي")};
            d.hiddenMessageIds = {QStringLiteral("4")};
        });
        QStringList ids, names;
        for (const PresenceUser &u : dr::privatePanelPeople(*room.state)) {
            ids << u.id();
            names << u.nickname();
        }
        // Partners first by their first message, a hidden message makes none, then the others.
        QCOMPARE(ids, (QStringList{"b", "gone", "a"}));
        // The last message of the exchange is mine: the departed partner has no name of theirs.
        QCOMPARE(names[1], QStringLiteral("مستخدم"));
    }

    // ---- the frame in a window ----

    void frameAtWidths_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("desktop");
        QTest::newRow("899") << 899 << false;
        QTest::newRow("900") << 900 << true;
        QTest::newRow("1280") << 1280 << true;
        QTest::newRow("1920") << 1920 << true;
    }

    void frameAtWidths()
    {
        QFETCH(int, width);
        QFETCH(bool, desktop);
        RoomWindow w(QSize(width, 720));
        w.open(signIn(backend, {}, "master_ali", "master-pass"), roomOne(backend));
        QCOMPARE(w.room->desktopShown(), desktop);
        QCOMPARE(w.view()->isVisible(), !desktop);
        if (!desktop) {
            QVERIFY(!w.room->desktopView());
            return;
        }
        TilmoVeloraDesktopRoom *d = w.room->desktopView();
        QVERIFY(d->isVisible());
        QCOMPARE(d->sidebar()->width(), DesktopUsersSidebar::kWidth);
        QCOMPARE(d->mainColumn()->width(), dr::mainColumnWidth(width, true));
        QCOMPARE(d->mainColumn()->x(), 12 + 262 + 14);
        QVERIFY(!d->musicCard()->isVisible());
        QCOMPARE(d->topBar()->height(), dr::kTopBarHeight);
        QCOMPARE(d->dock()->height(), dr::kDockHeight);
        QCOMPARE(d->stage()->height(),
                 dr::stageMetrics(int(w.state()->seats().seats().size())).stageHeight);

        w.viewState()->setShowPeoplePanel(false);
        w.viewState()->setShowMusicPanel(true);
        RoomWindow::settle();
        QVERIFY(!d->sidebar()->isVisible());
        QCOMPARE(d->mainColumn()->width(), dr::mainColumnWidth(width, false));
        QVERIFY(d->musicCard()->isVisible());
        QCOMPARE(d->musicCard()->width(), MusicCard::kWidth);
        QCOMPARE(d->chatPanel()->width(), d->mainColumn()->width() - MusicCard::kWidth - 10);
        // A staff member sees all six dock controls.
        QCOMPARE(d->dock()->visibleOrbs(), 6);
    }

    void switchKeepsWhatTheUserHad()
    {
        RoomWindow w(QSize(1280, 720));
        const SessionInfo ali = signIn(backend, {}, "master_ali", "master-pass");
        w.open(ali, roomOne(backend));
        VoiceRoomState &s = *w.state();
        QVERIFY(sendLines(s, 40, QStringLiteral("سطر")));
        TilmoVeloraDesktopRoom *d = w.room->desktopView();
        QLineEdit *field = d->dock()->composer()->field();
        QTest::keyClicks(field, QStringLiteral("draft not sent"));
        w.viewState()->setShowMusicPanel(true);
        RoomWindow::settle();
        QScrollBar *bar = d->chatPanel()->messages()->list()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 300);
        bar->setValue(bar->maximum() - 200);
        const double distance = *w.room->chatDistanceFromEnd();

        // Across 900 and back: the text typed, the reading place and the open panels stay.
        w.resize(QSize(800, 720));
        QVERIFY(!w.room->desktopShown());
        QCOMPARE(w.view()->dock()->composer()->field()->text(), QStringLiteral("draft not sent"));
        QTRY_VERIFY(w.room->chatDistanceFromEnd().has_value());
        // The same distance above the newest message, not a jump to the end.
        QTRY_VERIFY2(std::abs(*w.room->chatDistanceFromEnd() - distance) < 2,
                     qPrintable(QString::number(*w.room->chatDistanceFromEnd())));
        w.resize(QSize(1280, 720));
        QVERIFY(w.room->desktopShown());
        QCOMPARE(w.room->desktopView(), d);
        QCOMPARE(field->text(), QStringLiteral("draft not sent"));
        QVERIFY(d->musicCard()->isVisible());
        QTRY_VERIFY2(std::abs(*w.room->chatDistanceFromEnd() - distance) < 2,
                     qPrintable(QString::number(*w.room->chatDistanceFromEnd())));

        // The private tab with its partner survives both ways.
        d->tabBar()->chooseTab(ChatTab::Private);
        w.seam().privateChat([](PrivateChatData &p) {
            p.privateMode = true;
            p.peerId = QStringLiteral("partner");
            p.peerNickname = QStringLiteral("سارة");
        });
        w.resize(QSize(800, 720));
        QCOMPARE(w.viewState()->activeTab(), ChatTab::Private);
        QCOMPARE(s.privateChat().peerId(), std::optional<QString>("partner"));
        w.resize(QSize(1280, 720));
        QCOMPARE(w.viewState()->activeTab(), ChatTab::Private);
        QCOMPARE(d->chatPanel()->tabBody()->currentWidget(), d->chatPanel()->privatePanel());
        QCOMPARE(bidi::withoutControls(d->chatPanel()->privatePanel()->titleText()),
                 QStringLiteral("محادثة خاصة مع: سارة"));
    }

    // Once the user moves the list after a switch, the reading place is theirs: the new
    // layout's range changes no longer put the old one back.
    void aMoveAfterASwitchIsKept()
    {
        RoomWindow w(QSize(1280, 720));
        w.open(signIn(backend, {}, "master_ali", "master-pass"), roomOne(backend));
        VoiceRoomState &s = *w.state();
        QVERIFY(sendLines(s, 40, QStringLiteral("سطر")));
        TilmoVeloraDesktopRoom *d = w.room->desktopView();
        QScrollBar *bar = d->chatPanel()->messages()->list()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 300);
        bar->setValue(bar->maximum() - 200);

        w.resize(QSize(800, 720));
        w.resize(QSize(1280, 720));
        QApplication::processEvents();
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        QCOMPARE(bar->value(), 0);
        QVERIFY(sendLines(s, 5, QStringLiteral("جديد")));
        QCOMPARE(bar->value(), 0);
    }

    // In the private tab the conversation shown is the one that follows its newest message and
    // keeps the reader's place, not the public list behind it.
    void privateConversationFollowsItsNewest()
    {
        RoomWindow w(QSize(1280, 720));
        const SessionInfo ali = signIn(backend, {}, "master_ali", "master-pass");
        w.open(ali, roomOne(backend));
        VoiceRoomState &s = *w.state();
        RoomClient noor(signIn(backend, QStringLiteral("نور")), roomOne(backend));
        noor.state->initState();
        QVERIFY(waitUntil([&] { return noor.state->presence().ready(); }));
        QTRY_VERIFY(s.presence().user(noor.state->session().id()).has_value());
        TilmoVeloraDesktopRoom *d = w.room->desktopView();
        d->tabBar()->chooseTab(ChatTab::Private);
        s.choosePrivatePeer(noor.state->session().id(), QStringLiteral("نور"));
        RoomWindow::settle();
        QCOMPARE(d->chatPanel()->tabBody()->currentWidget(), d->chatPanel()->privatePanel());
        QScrollBar *bar = d->chatPanel()->privatePanel()->messages()->list()->verticalScrollBar();

        auto seed = [&](int count, const QString &body) {
            backend.post("/__test/room/seed-chat",
                         QJsonObject{{"roomId", 1},
                                     {"count", count},
                                     {"senders", QJsonArray{noor.state->session().id()}},
                                     {"recipientId", ali.id()},
                                     {"body", body}});
        };
        const qsizetype before = s.chat().messages().size();
        seed(30, QStringLiteral("خاص"));
        QTRY_COMPARE(s.chat().messages().size(), before + 30);
        QTRY_VERIFY(bar->maximum() > 300);
        // At the end with the newest message in sight.
        QTRY_COMPARE(bar->value(), bar->maximum());
        QTRY_COMPARE(w.room->chatDistanceFromEnd().value_or(-1), 0.0);

        // Read back up: more messages leave the place alone.
        bar->setValue(bar->maximum() - 250);
        RoomWindow::settle();
        const int place = bar->value();
        QTRY_VERIFY(std::abs(w.room->chatDistanceFromEnd().value_or(-1) - 250) < 2);
        seed(3, QStringLiteral("جديد"));
        QTRY_COMPARE(s.chat().messages().size(), before + 33);
        RoomWindow::settle();
        QTest::qWait(100);
        QCOMPARE(bar->value(), place);

        // Back to the end, one's own message is followed too.
        bar->setValue(bar->maximum());
        RoomWindow::settle();
        await(s.event("chat:send", QJsonObject{{"body", QStringLiteral("ردي الأخير")},
                                               {"kind", "text"},
                                               {"recipientId", noor.state->session().id()}}));
        await(s.refresh());
        QTRY_COMPARE(s.chat().messages().size(), before + 34);
        QTRY_COMPARE(bar->value(), bar->maximum());
    }

    // A refused back in the desktop layout leaves at once, with no question.
    // Leaving takes a moment (the microphone off, then the sign-out): the exit of either
    // layout turns busy meanwhile, and is itself again when the leave fails.
    void theExitIsBusyWhileLeaving_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("busyTip");
        for (const auto &[size, name, tip] :
             {std::tuple{QSize(1280, 720), "desktop", "جارٍ الخروج من الغرفة..."},
              std::tuple{QSize(420, 800), "standard", "جارٍ الخروج..."}}) {
            QTest::addRow("%s, leaves", name) << size << false << QString::fromUtf8(tip);
            QTest::addRow("%s, the sign-out fails", name) << size << true << QString::fromUtf8(tip);
        }
    }

    void theExitIsBusyWhileLeaving()
    {
        QFETCH(QSize, size);
        QFETCH(bool, refused);
        QFETCH(QString, busyTip);
        RoomWindow w(size);
        w.open(signIn(backend, QStringLiteral("sara_x")), roomOne(backend));
        QWidget *exit = w.room->desktopView()
                            ? static_cast<QWidget *>(w.room->desktopView()->topBar()->exitButton())
                            : static_cast<QWidget *>(w.view()->header()->exitButton());
        QVERIFY(exit->isVisible());
        const QString idleTip = exit->toolTip();
        const QImage idle = exit->grab().toImage();
        QVERIFY(!ui::hasBusyRing(exit));
        QJsonObject rule{{"path", "/logout"}, {"delayMs", 800}, {"times", 1}};
        if (refused) {
            rule["status"] = 503;
            rule["body"] = R"({"error":"server busy"})";
        }
        backend.override(rule);
        QTest::mouseClick(exit, Qt::LeftButton);
        QTRY_VERIFY(w.state()->leaving());
        RoomWindow::settle();
        QVERIFY(ui::hasBusyRing(exit));
        QVERIFY(!exit->isEnabled());
        QCOMPARE(exit->toolTip(), busyTip);
        const QImage busy = exit->grab().toImage();
        QVERIFY(busy != idle);
        saveScreenshot(busy, QStringLiteral("exit_busy_%1").arg(size.width()));
        if (!refused) {
            QTRY_VERIFY(w.result->has_value());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!w.state()->leaving(), 4000);
        RoomWindow::settle();
        QVERIFY(!ui::hasBusyRing(exit));
        QVERIFY(exit->isEnabled());
        QCOMPARE(exit->toolTip(), idleTip);
    }

    void refusedBackLeavesAtOnce()
    {
        RoomWindow w(QSize(1280, 720));
        w.open(signIn(backend, {}, "master_ali", "master-pass"), roomOne(backend));
        QVERIFY(!w.room->allowPop());
        w.room->onPopRefused();
        QVERIFY(!w.overlay()->hasEntries());
        QTRY_VERIFY(w.result->has_value());
    }

    // ---- tabs, seats and entrances on a room that never starts ----

    void tabRulesWithPrivateMode()
    {
        OfflineRoom room;
        RoomTestSeam seam = room.seam();
        seam.presence([](PresenceData &d) {
            d.ready = true;
            d.myRole = RoomRole::Admin;
            d.users = {presenceUser("p1", "سارة")};
        });
        auto pm = RoomChatMessage(QJsonObject{
            {"id", "1"}, {"sender_id", "p1"}, {"recipient_id", "me"}, {"nickname", "سارة"}});
        seam.chat([&](ChatData &d) { d.messages = {pm}; });
        DesktopTabBar bar(room.state.get(), &room.view);
        DesktopComposer composer(room.state.get(), &room.view);
        auto hint = [&] {
            composer.refresh();
            return bidi::withoutControls(composer.field()->placeholderText());
        };
        bar.chooseTab(ChatTab::Private);
        // The only partner is chosen again.
        QVERIFY(room->privateChat().privateMode());
        QCOMPARE(room->privateChat().peerId(), std::optional<QString>("p1"));
        QCOMPARE(hint(), QStringLiteral("رسالة خاصة إلى سارة..."));
        // The log and the announcements keep private mode and the partner, and the hint says so.
        for (ChatTab tab : {ChatTab::Log, ChatTab::Announcements}) {
            bar.chooseTab(tab);
            QCOMPARE(room.view.activeTab(), tab);
            QVERIFY(room->privateChat().privateMode());
            QCOMPARE(hint(), QStringLiteral("رسالة خاصة إلى سارة..."));
        }
        bar.chooseTab(ChatTab::Public);
        QVERIFY(!room->privateChat().privateMode());
        QVERIFY(!room->privateChat().peerId());
        QCOMPARE(hint(), QStringLiteral("اكتب رسالة في المحادثة العامة..."));

        // The private tab's badge counts unread private notices only.
        seam.chat([](ChatData &d) {
            d.notices.clear();
            for (int i = 0; i < 12; ++i)
                d.notices << RoomNotice(QJsonObject{{"kind", "private"}});
        });
        bar.refresh();
        QCOMPARE(bar.privateBadge(), 12);
        // Pausing lights the pause button with the resume tip.
        room->toggleChatPaused();
        bar.refresh();
        QVERIFY(bar.pauseButton()->active());
        QCOMPARE(bar.pauseButton()->toolTip(), QStringLiteral("استئناف حركة الشات"));
    }

    // The bars follow only what they draw of the chat, and all of it: the notices' counts, the
    // first announcement, the pause and the text weight reach them with no refresh asked.
    void desktopBarsFollowWhatTheyDrawOfTheChat()
    {
        OfflineRoom room;
        RoomTestSeam seam = room.seam();
        DesktopTopBar top(room.state.get(), &room.view);
        DesktopTabBar tabs(room.state.get(), &room.view);
        DesktopComposer composer(room.state.get(), &room.view);
        for (QWidget *w : std::initializer_list<QWidget *>{&top, &tabs, &composer})
            w->show();
        seam.chat([](ChatData &d) {
            d.notices = {RoomNotice(QJsonObject{{"kind", "private"}}),
                         RoomNotice(QJsonObject{{"kind", "system"}})};
            d.announcements = {RoomAnnouncement(QJsonObject{{"body", "مسابقة الليلة"}})};
        });
        QTRY_COMPARE(top.bellButton()->badge(), 2);
        QTRY_COMPARE(tabs.privateBadge(), 1);
        QTRY_COMPARE(top.line()->text(), QStringLiteral("مسابقة الليلة"));
        room->toggleChatPaused();
        QTRY_VERIFY(tabs.pauseButton()->active());
        const bool bold = chatBold;
        room->setChatBold(!bold);
        QTRY_VERIFY(composer.field()->styleSheet().contains(
            QStringLiteral("font-weight: %1;").arg(bold ? 500 : 800)));
        room->setChatBold(bold);
    }

    void seatTaps_data()
    {
        QTest::addColumn<QString>("access");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("leaving");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("sent");
        QTest::newRow("free seat") << "request" << false << false << false << true;
        QTest::newRow("locked seat still asked") << "request" << false << false << true << true;
        QTest::newRow("access closed") << "closed" << false << false << false << false;
        QTest::newRow("action in flight") << "request" << true << false << false << false;
        QTest::newRow("leaving") << "request" << false << true << false << false;
    }

    void seatTaps()
    {
        QFETCH(QString, access);
        QFETCH(bool, busy);
        QFETCH(bool, leaving);
        QFETCH(bool, locked);
        QFETCH(bool, sent);
        OfflineRoom room;
        RoomTestSeam seam = room.seam();
        seam.seats([&](SeatsData &d) {
            d.seats = {seatEntry(1, QStringLiteral("x")),
                       seatEntry(2, std::nullopt, {{"locked", locked}})};
            d.micAccess = access == "closed" ? MicAccess::Closed : MicAccess::Request;
            d.actionBusy = busy;
        });
        seam.setLeaving(leaving);
        DesktopSeatStage stage(room.state.get());
        stage.resize(800, 134);
        stage.refresh();
        QCOMPARE(stage.seatCount(), 2);
        // Seat one at the right end.
        QVERIFY(stage.seatRect(0).center().x() > stage.seatRect(1).center().x());
        int tapped = -1;
        connect(&stage, &DesktopSeatStage::seatTapped, this, [&](int i) { tapped = i; });
        seam.seats([](SeatsData &d) { d.actionBusy = false; });
        if (busy)
            seam.seats([](SeatsData &d) { d.actionBusy = true; });
        clickAt(&stage, stage.seatRect(1).center());
        QCOMPARE(tapped, 1);
        // The request marks the seat action in flight at once.
        QCOMPARE(room->seats().actionBusy(), sent || busy);
    }

    void stageLooksBySpeaker()
    {
        OfflineRoom room;
        RoomTestSeam seam = room.seam();
        seam.presence([](PresenceData &d) {
            d.ready = true;
            d.users = {presenceUser("a", "علي", "male_master"), presenceUser("b", "بدر", "member"),
                       presenceUser("me", "أنا", "admin")};
        });
        seam.seats([](SeatsData &d) {
            d.seats = {seatEntry(1, QStringLiteral("a")),
                       seatEntry(2, QStringLiteral("b"), {{"muted", true}}),
                       seatEntry(3, QStringLiteral("me"))};
        });
        seam.voice([](VoiceData &d) {
            d.micOn = false;
            d.activeSpeakers = {"a", "b", "me"};
        });
        DesktopSeatStage stage(room.state.get());
        stage.resize(800, 134);
        stage.refresh();
        QVERIFY(stage.look(0).speaking);
        QVERIFY(stage.look(0).tile.crown);
        // Muted by staff: no ring whatever the speakers say; my seat with my microphone off too.
        QVERIFY(!stage.look(1).speaking);
        QVERIFY(stage.look(1).tile.shownMuted);
        QCOMPARE(stage.look(1).tile.roleColor, QColor(Qt::white));
        QVERIFY(!stage.look(2).speaking);
        QVERIFY(stage.look(2).tile.shownMuted);
        QCOMPARE(stage.look(0).size, 74);
    }

    // A VIP's rings move in phase steps, as on the standard grid: a tick within a step
    // repaints nothing, the next step repaints.
    void stageRingsRepaintOnlyOnANewStep()
    {
        OfflineRoom room;
        RoomTestSeam seam = room.seam();
        seam.presence([](PresenceData &d) {
            d.ready = true;
            d.users = {presenceUser("q", "نجم", "admin", {{"vip_tier", "queen"}})};
        });
        seam.seats([](SeatsData &d) { d.seats = {seatEntry(1, QStringLiteral("q"))}; });
        seam.voice([](VoiceData &d) { d.activeSpeakers = {"q"}; });
        DesktopSeatStage stage(room.state.get());
        stage.resize(800, 134);
        stage.refresh();
        stage.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stage));
        QVERIFY(stage.ringsOf("q") && stage.ringsOf("q")->showsRings(QStringLiteral("queen")));
        stage.rippleOf("q")->controller().setValue(0.1);
        int paints = 0;
        struct Counter : QObject
        {
            int *count;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint)
                    ++*count;
                return false;
            }
        } counter;
        counter.count = &paints;
        stage.installEventFilter(&counter);
        const double step = 1.0 / SpeakingRipplePainter::kFrames;
        auto paintsAfter = [&](double t) {
            QCoreApplication::processEvents();
            paints = 0;
            stage.ringsOf("q")->controller().setValue(t);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
            QCoreApplication::processEvents();
            return paints;
        };
        QVERIFY(paintsAfter(0.5 + 0.1 * step) > 0);
        QCOMPARE(paintsAfter(0.5 + 0.6 * step), 0);
        QVERIFY(paintsAfter(0.5 + 1.1 * step) > 0);
    }

    // The chat panel's children end at its rounded edge: a banner across the top shows in the
    // middle but not in the corner outside the curve, where the frame's background stays.
    void chatPanelClipsItsChildren()
    {
        OfflineRoom room;
        RoomTestSeam seam = room.seam();
        TilmoVeloraDesktopRoom frame(room.state.get(), &room.view);
        frame.resize(1280, 720);
        frame.show();
        RoomWindow::settle();
        const QPoint panel = frame.chatPanel()->mapTo(&frame, QPoint(0, 0));
        auto reddish = [&](const QImage &img, QPoint at) {
            const QColor c = img.pixelColor(panel + at);
            return c.red() > c.blue() + 30;
        };
        const QImage before = frame.grab().toImage();
        QVERIFY(!reddish(before, QPoint(2, 3)));
        seam.banners([](BannersData &d) { d.errorText = QStringLiteral("تعذّر الاتصال بالخادم"); });
        RoomWindow::settle();
        QVERIFY(frame.chatPanel()->errorBanner()->isVisible());
        const QImage img = frame.grab().toImage();
        QVERIFY(reddish(img, QPoint(frame.chatPanel()->width() / 4, 6)));
        QVERIFY(!reddish(img, QPoint(2, 3)));
        QVERIFY(!reddish(img, QPoint(frame.chatPanel()->width() - 3, 3)));
        QCOMPARE(img.pixelColor(panel + QPoint(2, 3)), before.pixelColor(panel + QPoint(2, 3)));
    }

    // A chat line concerns the chat list: the dock under the composer keeps its picture (its
    // paint blurs a shadow), and repaints when its own look changes.
    void aNewChatLineLeavesTheDockUnpainted()
    {
        OfflineRoom room;
        RoomTestSeam seam = room.seam();
        withAGuest(seam);
        TilmoVeloraDesktopRoom frame(room.state.get(), &room.view);
        frame.resize(1280, 720);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        RoomWindow::settle();
        auto line = [&seam](int i) {
            seam.chat([i](ChatData &d) {
                d.messages.append(RoomChatMessage(QJsonObject{{"id", QStringLiteral("n%1").arg(i)},
                                                              {"kind", "text"},
                                                              {"body", "سطر جديد"},
                                                              {"sender_id", "x1"},
                                                              {"nickname", "ضيف"}}));
            });
        };
        // The first refresh after the window shows may still set the field's colours.
        line(-1);
        RoomWindow::settle();
        test::PaintCounter dock(frame.dock());
        test::PaintCounter list(frame.chatPanel()->messages()->list()->viewport());
        for (int i = 0; i < 3; ++i) {
            line(i);
            RoomWindow::settle();
            frame.scrollChatToEnd();
            RoomWindow::settle();
        }
        QVERIFY(list.count > 0);
        QCOMPARE(dock.count, 0);
        seam.voice([](VoiceData &d) { d.soundOn = false; });
        RoomWindow::settle();
        QVERIFY(dock.count > 0);
    }

    // A chat panel whose backdrop comes out opaque tells the toolkit it covers what lies under
    // it, and the room's backdrop is then not painted there: the room shows what it shows with
    // the room painted under the panel too (its rounded corners keep the room's glow), in the
    // lounge, a dark theme and a light one; and after chat lines followed at the end, the
    // screen is what a whole repaint shows with a chat list that kept nothing it painted.
    void anOpaqueChatPanelShowsTheSame_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("lounge") << "velora_purple";
        QTest::newRow("dark") << "midnight_black";
        QTest::newRow("light") << "velora_white";
    }

    void anOpaqueChatPanelShowsTheSame()
    {
        QFETCH(QString, theme);
        OfflineRoom room(QStringLiteral("me"), QStringLiteral("visitor"),
                         QJsonObject{{"id", 1}, {"name", "Velora Lounge"}, {"theme", theme}});
        RoomTestSeam seam = room.seam();
        withAGuest(seam);
        TilmoVeloraDesktopRoom frame(room.state.get(), &room.view);
        frame.resize(1280, 720);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // The search field's caret would blink between the shots.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        RoomWindow::settle();
        DesktopChatPanel *panel = frame.chatPanel();
        QVERIFY(panel->testAttribute(Qt::WA_OpaquePaintEvent));
        const QImage opaque = frame.grab().toImage();
        panel->setAttribute(Qt::WA_OpaquePaintEvent, false);
        const QImage under = frame.grab().toImage();
        panel->setAttribute(Qt::WA_OpaquePaintEvent, true);
        QCOMPARE(worstChannel(opaque, under), 0);

        ChatListView *list = panel->messages()->list();
        for (int i = 0; i < 12; ++i) {
            seam.chat([i](ChatData &d) {
                d.messages.append(RoomChatMessage(
                    QJsonObject{{"id", QStringLiteral("n%1").arg(i)},
                                {"kind", "text"},
                                {"body", QStringLiteral("سطر جديد ").repeated(1 + i % 4 * 6)},
                                {"sender_id", "x1"},
                                {"nickname", "ضيف"}}));
            });
            RoomWindow::settle();
            frame.scrollChatToEnd();
            RoomWindow::settle();
        }
        auto onScreen = [&frame] {
            RoomWindow::settle();
            return frame.screen()->grabWindow(frame.winId()).toImage();
        };
        const QImage shown = onScreen();
        list->dropPaintedRows();
        frame.repaint();
        QCOMPARE(worstChannel(shown, onScreen()), 0);
    }

    // The dock's shadow is blurred once per size and laid from its kept parts: it paints what
    // a fresh blur under the box paints (run at scale factors 2 and 1.5 too).
    void dockShadowKeptAsPainted_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1000;
        QTest::newRow("odd") << 1001;
    }

    void dockShadowKeptAsPainted()
    {
        QFETCH(int, width);
        struct FreshDock : QWidget
        {
            void paintEvent(QPaintEvent *) override
            {
                QPainter p(this);
                p.setRenderHint(QPainter::Antialiasing);
                const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
                ui::drawBoxShadow(p, box, 18, ui::argb(palette::kShade), 10);
                p.setPen(QPen(ui::argb(palette::kGlassRing), 1));
                p.setBrush(QColor::fromRgba(0xD918142E));
                p.drawRoundedRect(box, 18, 18);
            }
        };
        OfflineRoom room;
        DesktopDock dock(room.state.get(), &room.view);
        dock.resize(width, dock.height());
        const qreal dpr = dock.devicePixelRatioF();
        // Well inside the picture, as the dock stands in the window.
        auto shown = [dpr](QWidget &w) {
            QImage img((QSizeF(w.size() + QSize(80, 80)) * dpr).toSize(),
                       QImage::Format_ARGB32_Premultiplied);
            img.setDevicePixelRatio(dpr);
            img.fill(QColor(0xFF2A1B4E));
            w.render(&img, QPoint(40, 40), QRegion(), QWidget::RenderFlags());
            return img;
        };
        shown(dock); // blurs and keeps the parts
        FreshDock fresh;
        fresh.resize(dock.size());
        QCOMPARE(worstChannel(shown(dock), shown(fresh)), 0);
    }

    // The error and notice strips come and go over the top of the messages: the request panel
    // with its buttons, the contest line and the messages stay where the pointer found them,
    // the request buttons stay in sight, and a press on a strip reaches what lies under it.
    void bannersStackAboveTheContest_data()
    {
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("notice");
        QTest::newRow("error") << true << false;
        QTest::newRow("notice") << false << true;
        QTest::newRow("both") << true << true;
    }

    // The chat panel's column: error, notice, seat requests, entrance, contest, pause, tab body,
    // one under the other, so no banner covers the contest's button or a message; then the
    // reaction tray in its own row right above the reply bar and the dock.
    void bannersStackAboveTheContest()
    {
        QFETCH(bool, error);
        QFETCH(bool, notice);
        OfflineRoom room(QStringLiteral("me"), QStringLiteral("owner"));
        RoomTestSeam seam = room.seam();
        seam.presence([](PresenceData &d) {
            d.ready = true;
            d.myRole = RoomRole::Owner;
        });
        seam.seats([](SeatsData &d) {
            d.canManageRequests = true;
            d.micRequests = {MicRequest(QJsonObject{{"id", 7}, {"nickname", "حمزة"}})};
        });
        seam.effects([](EffectsData &d) {
            d.contest = ContestInfo(QJsonObject{{"active", true}, {"title", "من غنى الأغنية؟"}});
        });
        seam.chat([](ChatData &d) { d.paused = true; });
        room.view.setShowRequestPanel(true);
        room.view.setShowReactionTray(true);
        TilmoVeloraDesktopRoom frame(room.state.get(), &room.view);
        frame.resize(1280, 720);
        frame.show();
        seam.banners([&](BannersData &d) {
            if (error)
                d.errorText = QStringLiteral("تعذّر الاتصال بخادم الصوت");
            if (notice)
                d.notice = QStringLiteral("تم إرسال طلب المايك للإدارة");
        });
        RoomWindow::settle();
        DesktopChatPanel *panel = frame.chatPanel();
        auto where = [&](const QWidget *w) {
            return QRect(w->mapTo(&frame, QPoint()), w->size());
        };
        QList<QWidget *> column;
        if (error)
            column << panel->errorBanner();
        if (notice)
            column << panel->noticeBanner();
        column << panel->requestPanel() << panel->contestBanner() << panel->pauseBanner()
               << panel->tabBody();
        for (qsizetype i = 0; i < column.size(); ++i) {
            QVERIFY2(column[i]->isVisible(), qPrintable(column[i]->objectName()));
            QVERIFY(where(column[i]).height() > 0);
            if (i > 0)
                QVERIFY2(where(column[i]).top() >= where(column[i - 1]).bottom(),
                         qPrintable(column[i]->objectName()));
        }
        // The contest's button takes a click where it is drawn.
        QPushButton *manage = panel->contestBanner()->button();
        QVERIFY(manage && manage->isVisible());
        QCOMPARE(frame.childAt(manage->mapTo(&frame, manage->rect().center())), manage);

        // The tray's row stands between the chat area and the dock, over nothing.
        QWidget *tray = frame.trayRow();
        QVERIFY(tray->isVisible() && tray->height() > 0);
        QVERIFY(where(tray).top() >= where(frame.chatArea()).bottom());
        QVERIFY(where(tray).bottom() < where(frame.dock()).top());
        QVERIFY(!where(tray).intersects(where(panel)));
        QVERIFY(!frame.moments()->tray()->geometry().isEmpty());
        QCOMPARE(checkScreenshot(&frame, QStringLiteral("desktop_banners_stacked")), QString());
    }

    // The tools menu marks the current status with a green check at its end, and only it.
    void statusMenuChecksTheCurrentStatus()
    {
        OfflineRoom room;
        room.seam().presence([](PresenceData &d) {
            d.ready = true;
            d.myStatus = QStringLiteral("busy");
        });
        DesktopTopBar bar(room.state.get(), &room.view);
        bar.resize(900, dr::kTopBarHeight);
        bar.show();
        bar.toolsButton()->click();
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = bar.findChild<QMenu *>()) && menu->isVisible());
        int checks = 0;
        for (QAction *a : menu->actions()) {
            auto *row = qobject_cast<QWidgetAction *>(a);
            if (!row)
                continue;
            auto *check = row->defaultWidget()->findChild<QLabel *>(QStringLiteral("toolCheck"));
            if (!check)
                continue;
            ++checks;
            QCOMPARE(a->objectName(), QStringLiteral("tool:st:busy"));
            // The mark is drawn in the success green.
            const QImage mark = check->pixmap().toImage();
            QColor strongest(0, 0, 0, 0);
            for (int y = 0; y < mark.height(); ++y)
                for (int x = 0; x < mark.width(); ++x)
                    if (mark.pixelColor(x, y).alpha() > strongest.alpha())
                        strongest = mark.pixelColor(x, y);
            QCOMPARE(QColor(strongest.rgb()), QColor::fromRgb(0x32FF7E));
        }
        QCOMPARE(checks, 1);
        menu->close();
    }

    // The dock's orbs: a 42-pixel disc with the room for its glow, blurred 14 lit and 8 not;
    // a press in the glow's room between two orbs runs neither.
    void dockOrbsAreFullSizeWithTheirGlows()
    {
        OfflineRoom room;
        room.seam().presence([](PresenceData &d) { d.ready = true; });
        DesktopDock dock(room.state.get(), &room.view);
        dock.resize(900, dr::kDockHeight);
        dock.show();
        RoomWindow::settle();
        DeskButton *sound = dock.soundOrb();
        DeskButton *hand = dock.handOrb();
        QCOMPARE(sound->discRect().size(), QSizeF(42, 42));
        QCOMPARE(hand->discRect().size(), QSizeF(42, 42));
        const QRectF soundDisc = sound->discRect().translated(sound->mapTo(&dock, QPoint()));
        const QRectF handDisc = hand->discRect().translated(hand->mapTo(&dock, QPoint()));
        QVERIFY(handDisc.left() - soundDisc.right() >= 6);
        QVERIFY(std::abs(soundDisc.center().y() - dock.height() / 2.0) <= 1);
        sound->setLook(QStringLiteral("volume_up"), QString(), QColor(0xFF94A3B8), false);
        QCOMPARE(sound->shownOrbLook().glowBlur, 8.0);
        hand->setLook(QStringLiteral("back_hand"), QString(), QColor(0xFFFFD56B), true);
        QTRY_COMPARE(hand->shownOrbLook().glowBlur, 14.0);

        bool clicked = false;
        QObject::connect(sound, &QAbstractButton::clicked, [&] { clicked = true; });
        QObject::connect(hand, &QAbstractButton::clicked, [&] { clicked = true; });
        const QPoint gap((soundDisc.right() + handDisc.left()) / 2, soundDisc.center().y());
        QWidget *under = dock.childAt(gap);
        QVERIFY(under);
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(&dock, gap));
        QVERIFY(!clicked);
        QTest::mouseClick(hand, Qt::LeftButton, {}, hand->discRect().center().toPoint());
        QVERIFY(clicked);
    }

    // The composer's hint is drawn smaller than the text typed in the field.
    void composerHintIsSmallerThanTheText()
    {
        OfflineRoom room;
        DesktopComposer composer(room.state.get(), &room.view);
        composer.resize(600, 42);
        composer.show();
        RoomWindow::settle();
        QLineEdit *field = composer.field();
        const QString hint = field->placeholderText();
        QVERIFY(!hint.isEmpty());
        // No caret in either shot: only the glyphs count.
        field->clearFocus();
        // The same words in both shots, so the inked run's length follows the size drawn (the
        // font engine rounds both sizes to whole pixels).
        auto inkWidth = [&] {
            const QImage shot = field->grab().toImage();
            const QRgb ground = shot.pixel(1, 1);
            int left = shot.width();
            int right = -1;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (shot.pixel(x, y) != ground) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            return right - left + 1;
        };
        const int hinted = inkWidth();
        field->setText(hint);
        field->setCursorPosition(0);
        field->clearFocus();
        const int typed = inkWidth();
        QVERIFY2(hinted > 20 && hinted < typed * 0.97,
                 qPrintable(QStringLiteral("%1 against %2").arg(hinted).arg(typed)));
    }

    // ---- look changes fade on the animation clock ----

    // A dock orb's disc moves from its old look to its new one over 180 ms: as it was at the
    // change, half way at 90 ms, the new look at 180 ms.
    void orbLookFades_data()
    {
        QTest::addColumn<bool>("fromActive");
        QTest::addColumn<bool>("fromActionable");
        QTest::addColumn<bool>("toActive");
        QTest::addColumn<bool>("toActionable");
        QTest::addColumn<QList<int>>("middleAlpha"); // at 0, 90 and 180 ms
        QTest::addColumn<QList<qreal>>("borderWidth");
        QTest::addColumn<QList<int>>("glowAlpha");
        QTest::newRow("lit") << false << true << true << true << QList<int>{65, 103, 140}
                             << QList<qreal>{1.4, 1.7, 2} << QList<int>{85, 128, 170};
        QTest::newRow("unlit") << true << true << false << true << QList<int>{140, 103, 65}
                               << QList<qreal>{2, 1.7, 1.4} << QList<int>{170, 128, 85};
        // Greyed: a faint white middle, no glow.
        QTest::newRow("greyed") << false << true << false << false << QList<int>{65, 50, 34}
                                << QList<qreal>{1.4, 1.4, 1.4} << QList<int>{85, 43, 0};
        QTest::newRow("action back") << false << false << true << true << QList<int>{34, 87, 140}
                                     << QList<qreal>{1.4, 1.7, 2} << QList<int>{0, 85, 170};
    }

    void orbLookFades()
    {
        QFETCH(bool, fromActive);
        QFETCH(bool, fromActionable);
        QFETCH(bool, toActive);
        QFETCH(bool, toActionable);
        QFETCH(QList<int>, middleAlpha);
        QFETCH(QList<qreal>, borderWidth);
        QFETCH(QList<int>, glowAlpha);
        RunningClock clock;
        DeskButton orb(DeskButton::Shape::Orb);
        orb.show();
        const QColor cyan(0xFF35D9FF);
        orb.setLook(QStringLiteral("mic"), QStringLiteral("tip"), cyan, fromActive);
        orb.setActionable(fromActionable);
        clock.advance(300ms);
        orb.setLook(QStringLiteral("mic"), QStringLiteral("tip"), cyan, toActive);
        orb.setActionable(toActionable);
        for (int step = 0; step < 3; ++step) {
            if (step > 0)
                clock.advance(90ms, 10ms);
            const DeskButton::OrbLook look = orb.shownOrbLook();
            const QByteArray at = QByteArray::number(step * 90) + " ms";
            QVERIFY2(std::abs(look.middle.alpha() - middleAlpha[step]) <= 2, at);
            QVERIFY2(std::abs(look.borderWidth - borderWidth[step]) < 0.02, at);
            QVERIFY2(std::abs(look.glow.alpha() - glowAlpha[step]) <= 2, at);
        }
        QCOMPARE(orb.shownOrbLook().border, toActive && toActionable ? QColor(Qt::white)
                                            : toActionable           ? cyan
                                                           : QColor::fromRgba(0x3DFFFFFF));
    }

    // The stage's speaking ripple is in the seat's role colour; a role the room does not know
    // rings in the visitor's colour.
    void stageRippleInTheRoleColour_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("colourOf");
        QTest::newRow("admin") << "admin" << int(RoomRole::Admin);
        QTest::newRow("master") << "master" << int(RoomRole::Master);
        QTest::newRow("visitor") << "visitor" << int(RoomRole::Visitor);
        QTest::newRow("unknown role") << "dj_guest" << int(RoomRole::Visitor);
        QTest::newRow("no role") << QString() << int(RoomRole::Visitor);
    }
    void stageRippleInTheRoleColour()
    {
        QFETCH(QString, role);
        QFETCH(int, colourOf);
        OfflineRoom room;
        QJsonObject seat{{"seat_no", 1}, {"session_id", "u1"}, {"nickname", "ضيف"}};
        if (!role.isEmpty())
            seat.insert("role", role);
        const StageSeatLook look = stageSeatLook(*room.state, SeatEntry(seat), 74);
        QCOMPARE(look.tile.auraColor, roomRoleColors.value(RoomRole(colourOf)).value());
    }

    // The private panel's title starts after the lock at its start end, never under it.
    void privatePanelTitleClearsTheLock_data()
    {
        QTest::addColumn<QString>("partner"); // empty: none chosen
        QTest::newRow("no partner") << QString();
        QTest::newRow("arabic") << QStringLiteral("سارة");
        QTest::newRow("long latin") << QStringLiteral("A very long latin nickname for the title");
    }
    void privatePanelTitleClearsTheLock()
    {
        QFETCH(QString, partner);
        OfflineRoom room;
        room.seam().presence([](PresenceData &d) { d.ready = true; });
        if (!partner.isEmpty())
            room.seam().privateChat([&](PrivateChatData &p) {
                p.privateMode = true;
                p.peerId = QStringLiteral("p1");
                p.peerNickname = partner;
            });
        DesktopPrivatePanel panel(room.state.get(), &room.view);
        panel.resize(640, 420);
        panel.show();
        panel.refresh();
        RoomWindow::settle();
        QWidget *header = panel.header();
        auto *title = header->findChild<QWidget *>(QStringLiteral("privateTitle"));
        QVERIFY(title && title->isVisible());
        const QRectF lock = DesktopPrivatePanel::lockRect(header->width(), header->height());
        QVERIFY2(
            title->geometry().right() < lock.left(),
            qPrintable(QStringLiteral("%1 %2").arg(title->geometry().right()).arg(lock.left())));
        QVERIFY(title->geometry().left() >= 0);
    }

    // A seat's plain circle fades over 200 ms: the ring and glow of a speaker coming up, the
    // fill of an empty seat taken; a seat that did not change holds still meanwhile.
    void seatCircleFades()
    {
        RunningClock clock;
        OfflineRoom room;
        RoomTestSeam seam = room.seam();
        seam.presence([](PresenceData &d) {
            d.ready = true;
            d.users = {presenceUser("a", "علي", "master"), presenceUser("b", "بدر", "admin")};
        });
        seam.seats([](SeatsData &d) {
            d.seats = {seatEntry(1, QStringLiteral("a")), seatEntry(2), seatEntry(3)};
        });
        DesktopSeatStage stage(room.state.get());
        stage.resize(800, 134);
        stage.show();
        stage.refresh();
        const StageCircleLook quiet = *stage.shownCircle(0);
        const StageCircleLook empty = *stage.shownCircle(1);
        QCOMPARE(quiet.ringWidth, 2.4);
        QCOMPARE(quiet.glow.alpha(), 120);
        QCOMPARE(empty.fill, QColor::fromRgba(0x28FFFFFF));

        seam.voice([](VoiceData &d) { d.activeSpeakers = {"a"}; });
        seam.seats([](SeatsData &d) {
            d.seats = {seatEntry(1, QStringLiteral("a")), seatEntry(2, QStringLiteral("b")),
                       seatEntry(3)};
        });
        stage.refresh();
        QVERIFY(stage.look(0).speaking);
        QCOMPARE(*stage.shownCircle(0), quiet);
        QCOMPARE(*stage.shownCircle(1), empty);

        clock.advance(100ms, 10ms);
        const StageCircleLook half = *stage.shownCircle(0);
        QVERIFY2(std::abs(half.ringWidth - 2.8) < 0.05,
                 qPrintable(QString::number(half.ringWidth)));
        QVERIFY(std::abs(half.glow.alpha() - 165) <= 3);
        QVERIFY(std::abs(half.glowBlur - 14.5) < 0.3);
        QVERIFY(std::abs(stage.shownCircle(1)->fill.alpha() - 148) <= 3);
        QCOMPARE(*stage.shownCircle(2), empty);

        clock.advance(100ms, 10ms);
        QCOMPARE(stage.shownCircle(0)->ringWidth, 3.2);
        QCOMPARE(stage.shownCircle(0)->glow.alpha(), 210);
        QCOMPARE(stage.shownCircle(1)->fill, QColor::fromRgba(0xFF120829));
        // The settled picture is the one the fade ended on.
        QCOMPARE(*stage.shownCircle(0), stageCircleLook(stage.look(0), false));
    }

    void entranceRestartsOnRepeatedId()
    {
        RunningClock clock;
        OfflineRoom room;
        RoomTestSeam seam = room.seam();
        auto entry = [](const char *nick) {
            return EntryAnnouncement(QJsonObject{{"id", "same"},
                                                 {"nickname", nick},
                                                 {"role", "master"},
                                                 {"vipTier", "none"},
                                                 {"avatar", 1}});
        };
        TilmoVeloraDesktopRoom frame(room.state.get(), &room.view);
        frame.resize(1280, 720);
        frame.show();
        seam.effects([&](EffectsData &d) { d.entryQueue = {entry("أول"), entry("ثان")}; });
        RoomWindow::settle();
        QPointer<OwnerEntrance> first = frame.moments()->entrance();
        QVERIFY2(first, qPrintable(QString::number(room->effects().entryQueue().size())));
        clock.advance(first->runTime() + 1000ms);
        RoomWindow::settle();
        QCOMPARE(room->effects().entryQueue().size(), 1);
        // The second head has the first's id and still starts afresh.
        QPointer<OwnerEntrance> second = frame.moments()->entrance();
        QVERIFY(second);
        QVERIFY(first.isNull());
        clock.advance(second->runTime() + 1000ms);
        RoomWindow::settle();
        QVERIFY(room->effects().entryQueue().isEmpty());
        QVERIFY(!frame.moments()->entrance());
    }

    // ---- screenshots with the double's users seated and speaking ----

    void screenshots_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("900x700") << QSize(900, 700);
        QTest::newRow("1280x720") << QSize(1280, 720);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }

    void screenshots()
    {
        QFETCH(QSize, size);
        RoomWindow w(size);
        w.open(signIn(backend, {}, "master_ali", "master-pass"), roomOne(backend));
        auto guests = seatGuests(w);
        await(
            w.state()->event("chat:send", QJsonObject{{"body", "أهلاً بالجميع"}, {"kind", "text"}}));
        await(w.state()->refresh());
        w.holdStill();
        speak(w, 3);
        QTest::qWait(300);
        TilmoVeloraDesktopRoom *d = w.room->desktopView();
        QVERIFY(d);
        QVERIFY(d->stage()->seatCount() >= 5);
        const QString fault = checkScreenshot(
            w.frame.get(),
            QStringLiteral("room_desktop_%1x%2").arg(size.width()).arg(size.height()),
            {d->topBar(), d->stage(), d->tabBar(), d->chatPanel(), d->dock()});
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

QTEST_MAIN(TstRoomDesktop)
#include "tst_room_desktop.moc"
