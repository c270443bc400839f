// Several clients in one room of the backend double: they see each other come and go, ask for
// seats that staff accept or reject, follow the microphone mode, raise and clear hands, change
// their status, and one is sent out by the server.

#include "platform/base/bidi_text.h"
#include "room/state/voice_room_state.h"
#include "tests/support/room_fixture.h"

#include <QTest>

using namespace tilmo;
using namespace tilmo::test;

namespace {

const PresenceUser *findUser(const VoiceRoomState &state, const QString &id)
{
    for (const PresenceUser &u : state.presence().users())
        if (u.id() == id)
            return &u;
    return nullptr;
}

QStringList lineBodies(const VoiceRoomState &state)
{
    QStringList bodies;
    for (const SystemChatLine &l : state.chat().systemLines())
        bodies << l.body();
    return bodies;
}

} // namespace

class TstRoomPresenceSeats : public QObject
{
    Q_OBJECT
    BackendDouble backend;

    std::unique_ptr<RoomClient> enter(const SessionInfo &session, const RoomInfo &room = {})
    {
        VoiceRoomConfig config = fastConfig();
        config.pollInterval = 250ms;
        // The notice and error lines run out by themselves; the tests read them after an
        // action ends, which on a busy machine may be later than a short timer.
        config.noticeTime = 10min;
        config.errorBannerTime = 10min;
        auto client = std::make_unique<RoomClient>(
            session, room.json().isEmpty() ? roomOne(backend) : room, std::move(config));
        client->state->initState();
        // The voice attempt's failure (no voice server behind the double) lands in the banner
        // a moment after start-up: wait for it and clear it, so it cannot overwrite the error
        // an action under test reports.
        if (!waitUntil([&] {
                return client->state->presence().ready() &&
                       client->state->seats().requestsLoadedOnce() && client->seam().voiceSettled();
            }))
            qWarning("room did not come up: %s", qPrintable(client->state->banners().errorText()));
        client->seam().clearBanner();
        return client;
    }

    SessionInfo staffSession(const QJsonValue &roomId = 1)
    {
        return signIn(backend, {}, "master_ali", "master-pass", roomId);
    }

private Q_SLOTS:
    void initTestCase()
    {
        initAppEnvironment();
        QVERIFY(backend.start());
    }

    void init() { backend.reset(); }

    void clientsSeeEachOtherComeAndGo()
    {
        const SessionInfo nour = signIn(backend, QStringLiteral("نور"));
        const SessionInfo basma = signIn(backend, QStringLiteral("بسمة"));
        auto aHolder = enter(nour);
        RoomClient &a = *aHolder;
        QCOMPARE(a->presence().users().size(), 1);
        QVERIFY(a->chat().systemLines().isEmpty());

        auto bHolder = enter(basma);
        RoomClient &b = *bHolder;
        QCOMPARE(b->presence().users().size(), 2);
        QVERIFY(b->chat().systemLines().isEmpty()); // already there when B came: no line
        QTRY_VERIFY(findUser(*a.state, basma.id()));
        QTRY_COMPARE(lineBodies(*a.state), (QStringList{"بسمة انضم إلى الغرفة"}));
        QCOMPARE(a->presence().myRole(), RoomRole::Visitor);
        QVERIFY(a->presence().myPermissions().isEmpty());

        await(b->leave());
        QTRY_VERIFY(!findUser(*a.state, basma.id()));
        QTRY_COMPARE(lineBodies(*a.state),
                     (QStringList{"بسمة انضم إلى الغرفة", "بسمة غادر الغرفة"}));
        QTRY_VERIFY(b.screen.closed());
    }

    void staffAcceptAndRejectSeatRequests()
    {
        auto staffHolder = enter(staffSession());
        RoomClient &staff = *staffHolder;
        const SessionInfo guestSession = signIn(backend, QStringLiteral("ضيف"));
        auto guestHolder = enter(guestSession);
        RoomClient &guest = *guestHolder;
        QCOMPARE(staff->presence().myRole(), RoomRole::Master);
        QVERIFY(staff->seats().canManageRequests());
        QVERIFY(staff->seats().canChangeMode());
        QCOMPARE(staff->seats().micAccess(), MicAccess::Direct);
        QVERIFY(!guest->seats().canManageRequests());
        QCOMPARE(guest->seats().micAccess(), MicAccess::Request);

        await(guest->action("/voice/request"));
        QCOMPARE(guest->banners().micNotice(), QStringLiteral("تم إرسال طلب المايك للإدارة"));
        // A poll already under way when the request went out lands first, without it; the
        // reload the request asked for follows.
        QTRY_VERIFY(guest->seats().ownPending());
        QTRY_COMPARE(staff->seats().micRequests().size(), 1);
        QCOMPARE(staff->seats().micRequests()[0].nickname(), QStringLiteral("ضيف"));
        QTRY_COMPARE(staff.screen.snackBars.size(), 1);
        QCOMPARE(bidi::withoutControls(staff.screen.snackBars[0]), "طلبات مايك جديدة: 1");

        // A visitor cannot decide: the room sends nothing, the server refuses a direct call.
        const int decisions = requestCount(backend, "POST", "/voice/decide");
        await(guest->decideRequest(staff->seats().micRequests()[0].idValue(), true));
        QCOMPARE(requestCount(backend, "POST", "/voice/decide"), decisions);
        QCOMPARE(failureOf(guest->call(
                     "/voice/decide",
                     QJsonObject{{"requestId", staff->seats().micRequests()[0].idValue()},
                                 {"accept", true}})),
                 QStringLiteral("Exception: permission denied"));

        await(staff->decideRequest(staff->seats().micRequests()[0].idValue(), true));
        QVERIFY(!staff->seats().deciding());
        QVERIFY(staff->seats().micRequests().isEmpty());
        QTRY_VERIFY(guest->allowed());
        QVERIFY(!guest->seats().ownPending());
        QTRY_COMPARE(guest->banners().micNotice(),
                     QStringLiteral("تم قبول طلب المايك، يمكنك التحدث الآن."));
        QTRY_VERIFY(findUser(*staff.state, guestSession.id()) &&
                    findUser(*staff.state, guestSession.id())->seated());

        await(guest->action("/voice/leave"));
        // A poll under way when the leave ends skips its reload; the next one brings it.
        QTRY_VERIFY(!guest->allowed());
        await(guest->action("/voice/request"));
        QTRY_COMPARE(staff->seats().micRequests().size(), 1);
        await(staff->decideRequest(staff->seats().micRequests()[0].idValue(), false));
        QTRY_COMPARE(guest->banners().micNotice(),
                     QStringLiteral("تم رفض طلب المايك بواسطة الإدارة."));
        QVERIFY(!guest->allowed());
        QVERIFY(!guest->seats().ownPending());
    }

    void microphoneModeDecidesWhoMaySit()
    {
        auto staffHolder = enter(staffSession());
        RoomClient &staff = *staffHolder;
        auto guestHolder = enter(signIn(backend, QStringLiteral("ضيف")));
        RoomClient &guest = *guestHolder;

        await(guest->action("/voice/settings", MicModeRequest::make(MicMode::Free).json()));
        QCOMPARE(guest->banners().errorText(), QStringLiteral("ليس لديك صلاحية"));

        // (A load already under way when the action ends skips the reload; the poll brings it.)
        await(staff->action("/voice/settings", MicModeRequest::make(MicMode::Closed).json()));
        QTRY_COMPARE(staff->seats().micMode(), MicMode::Closed);
        QTRY_COMPARE(guest->seats().micAccess(), MicAccess::Closed);
        QCOMPARE(guest->seats().micMode(), MicMode::Closed);
        await(guest->action("/voice/request"));
        QCOMPARE(guest->banners().errorText(), QStringLiteral("المايكات مغلقة بواسطة الإدارة"));
        QVERIFY(!guest->seats().ownPending());

        await(staff->action("/voice/settings", MicModeRequest::make(MicMode::Free).json()));
        QTRY_COMPARE(guest->seats().micAccess(), MicAccess::Direct);
        guest.seam().clearNotice();
        await(guest->action("/voice/request", SeatRequest::forSeat(5).json()));
        QTRY_VERIFY(guest->allowed());
        QVERIFY(guest->banners().micNotice().isEmpty()); // seated at once: nothing was queued
        QCOMPARE(guest->seats().seats()[4].sessionId(), guest->session().id());
        await(guest->action("/voice/request"));
        QCOMPARE(guest->banners().errorText(), QStringLiteral("أنت بالفعل على المايك"));

        await(staff->action("/voice/settings", QJsonObject{{"mode", "loud"}}));
        QCOMPARE(staff->banners().errorText(), QStringLiteral("وضع المايكات غير صالح"));
    }

    void noFreeMicrophoneWhenAllSeatsAreTaken()
    {
        // The four-seat room: four sit, the fifth is told there is no seat.
        const QJsonValue small = 6; // an open room with four seats
        RoomInfo room;
        for (const QJsonValue &r : backend.get("/rooms").toArray())
            if (r.toObject()["id"] == small)
                room = RoomInfo(r.toObject());
        RoomClient staff(staffSession(small), room);
        await(staff->call("/voice/settings", MicModeRequest::make(MicMode::Free).json()));
        std::vector<std::unique_ptr<RoomClient>> sitting;
        for (int i = 0; i < 4; ++i) {
            sitting.push_back(std::make_unique<RoomClient>(
                signIn(backend, QStringLiteral("g%1").arg(i), {}, {}, small), room));
            await((*sitting.back())->call("/voice/request", QJsonObject()));
        }
        auto lastHolder = enter(signIn(backend, QStringLiteral("متأخر"), {}, {}, small), room);
        RoomClient &last = *lastHolder;
        QCOMPARE(last->seats().seats().size(), 4);
        await(last->action("/voice/request"));
        QCOMPARE(last->banners().errorText(), QStringLiteral("لا يوجد مايك متاح"));
    }

    void handsAreRaisedInOrderAndClearedByStaff()
    {
        auto staffHolder = enter(staffSession());
        RoomClient &staff = *staffHolder;
        const SessionInfo bs = signIn(backend, QStringLiteral("بسمة"));
        const SessionInfo cs = signIn(backend, QStringLiteral("كريم"));
        auto bHolder = enter(bs);
        auto cHolder = enter(cs);
        RoomClient &b = *bHolder;
        RoomClient &c = *cHolder;

        await(b->toggleHandRaise());
        QVERIFY(b->seats().myHandRaised());
        QCOMPARE(b->banners().micNotice(),
                 QStringLiteral("✋ تم رفع يدك — ترتيبك مسجل في قائمة الدور"));
        QTest::qWait(5); // a later time stamp
        await(c->toggleHandRaise());
        QTRY_COMPARE(staff->raisedHandQueue().size(), 2);
        QCOMPARE(staff->raisedHandQueue()[0].id(), bs.id());
        QCOMPARE(staff->handOrderOf(cs.id()).value_or(0), 2);

        await(c->clearAllHands());
        QCOMPARE(c->banners().errorText(), QStringLiteral("ليس لديك صلاحية"));
        QVERIFY(c->seats().myHandRaised());

        await(staff->clearAllHands());
        QCOMPARE(staff->banners().micNotice(),
                 QStringLiteral("تم تنزيل جميع الأيادي وتصفير الدور"));
        QTRY_VERIFY(!b->seats().myHandRaised() && !c->seats().myHandRaised());
        QTRY_VERIFY(staff->raisedHandQueue().isEmpty());

        await(b->toggleHandRaise());
        await(b->toggleHandRaise());
        QVERIFY(!b->seats().myHandRaised());
        QCOMPARE(b->banners().micNotice(), QStringLiteral("تم إنزال يدك"));
    }

    void handWithoutAnAnsweredValueTakesWhatWasAsked()
    {
        // The raise reaches the server and its presence push lands before the acknowledgement,
        // which carries no "raised": the hand stays as asked, not flipped back.
        auto bHolder = enter(signIn(backend, QStringLiteral("بسمة")));
        RoomClient &b = *bHolder;
        backend.post("/__test/room/ack",
                     QJsonObject{{"event", "presence:hand"},
                                 {"reply", QJsonObject{{"ok", true}, {"data", QJsonObject()}}}});
        backend.post("/__test/socket",
                     QJsonObject{{"ackDelayMs", QJsonObject{{"presence:hand", 400}}}});
        detach(b->toggleHandRaise());
        QTRY_VERIFY(b->seats().myHandRaised()); // from the presence load the server's push started
        QTRY_COMPARE(b->banners().micNotice(),
                     QStringLiteral("✋ تم رفع يدك — ترتيبك مسجل في قائمة الدور"));
        QVERIFY(b->seats().myHandRaised());
    }

    void statusReachesTheOthers()
    {
        const SessionInfo bs = signIn(backend, QStringLiteral("بسمة"));
        auto aHolder = enter(signIn(backend, QStringLiteral("نور")));
        auto bHolder = enter(bs);
        RoomClient &a = *aHolder;
        RoomClient &b = *bHolder;
        await(b->setMyStatus("busy"));
        QCOMPARE(b->banners().micNotice(), QStringLiteral("تم تغيير حالتك إلى: مشغول"));
        // A presence load sent before the server took the status may land after the choice
        // (and show the old one); the load that the server's push starts brings it back.
        QTRY_COMPARE(b->presence().myStatus(), QStringLiteral("busy"));
        QTRY_VERIFY(findUser(*a.state, bs.id()) &&
                    findUser(*a.state, bs.id())->userStatus() == "busy");

        // A refused status shows the banner; the next load brings back the server's.
        // (The choice shows at once; a presence load may already land while the emit waits.)
        b.seam().clearNotice();
        auto refused = b->setMyStatus("flying");
        QCOMPARE(b->presence().myStatus(), QStringLiteral("flying"));
        await(std::move(refused));
        QCOMPARE(b->banners().errorText(), QStringLiteral("الحالة غير صالحة"));
        QVERIFY(b->banners().micNotice().isEmpty());
        QTRY_COMPARE(b->presence().myStatus(), QStringLiteral("busy"));
    }

    void audioStateReachesTheOthers()
    {
        const SessionInfo bs = signIn(backend, QStringLiteral("بسمة"));
        auto aHolder = enter(signIn(backend, QStringLiteral("نور")));
        auto bHolder = enter(bs);
        RoomClient &a = *aHolder;
        RoomClient &b = *bHolder;
        b->syncAudioPresence(true, std::nullopt);
        QTRY_VERIFY(findUser(*a.state, bs.id()) && findUser(*a.state, bs.id())->micMuted());
        QVERIFY(!findUser(*a.state, bs.id())->soundMuted());
        // As the sound switch would: b's own flag first, or b's next load corrects the server.
        b.seam().voice([](VoiceData &d) { d.soundOn = false; });
        b->syncAudioPresence(std::nullopt, true);
        QTRY_VERIFY(findUser(*a.state, bs.id())->soundMuted());
        QVERIFY(findUser(*a.state, bs.id())->micMuted());
    }

    void serverSendsOneClientOut()
    {
        const SessionInfo bs = signIn(backend, QStringLiteral("بسمة"));
        auto aHolder = enter(signIn(backend, QStringLiteral("نور")));
        auto bHolder = enter(bs);
        RoomClient &a = *aHolder;
        RoomClient &b = *bHolder;
        QTRY_COMPARE(a->presence().users().size(), 2);
        backend.post("/__test/room/end-session",
                     QJsonObject{{"sessionId", bs.id()}, {"reason", "طرد بسبب الإزعاج"}});
        QTRY_VERIFY(b.screen.closed());
        QCOMPARE(b.screen.closedWith->toString(), QStringLiteral("طرد بسبب الإزعاج"));
        QTRY_COMPARE(a->presence().users().size(), 1);
        QTRY_VERIFY(lineBodies(*a.state).contains("بسمة غادر الغرفة"));
        QVERIFY(!a.screen.closed());
    }
};

QTEST_MAIN(TstRoomPresenceSeats)
#include "tst_room_presence_seats.moc"
