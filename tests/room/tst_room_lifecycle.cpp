// The room's life against the backend double over a real room channel: the start-up order and
// the poll, the normal leave and its failures, the forced exit, and coming back after the
// server restarted.

#include "room/state/voice_room_state.h"
#include "tests/support/room_fixture.h"
#include "tests/support/scripted_voice_client.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace tilmo;
using namespace tilmo::test;

class TstRoomLifecycle : public QObject
{
    Q_OBJECT
    QTemporaryDir sessionDir;
    BackendDouble backend;
    int port = 0;
    ScriptedVoiceClient *voice = nullptr;

    std::unique_ptr<RoomClient> enter(const SessionInfo &session,
                                      VoiceRoomConfig config = fastConfig())
    {
        auto client = std::make_unique<RoomClient>(session, roomOne(backend), std::move(config));
        client->state->initState();
        // The voice attempt too, so its log lines cannot land in the middle of a test.
        if (!waitUntil([&] {
                const VoiceRoomState &s = *client->state;
                return s.presence().ready() && s.seats().requestsLoadedOnce() &&
                       (s.voice().connected() || !s.banners().errorText().isEmpty());
            }))
            qWarning("room did not come up: %s", qPrintable(client->state->banners().errorText()));
        return client;
    }

    // The voice client is scripted and connected by hand, so the microphone can be "on".
    void withLiveMicrophone(RoomClient &client)
    {
        await(client->liveRoom()->connectToRoom("ws://voice", "token"));
        client.seam().voice([](VoiceData &d) { d.micOn = true; });
        voice->log.clear();
    }

    QString sessionToken(const SessionInfo &s) const { return s.token(); }

private Q_SLOTS:
    void initTestCase()
    {
        initAppEnvironment();
        QVERIFY(sessionDir.isValid());
        qputenv("TILMO_DOUBLE_SESSION_FILE", sessionDir.filePath("sessions.json").toUtf8());
        QVERIFY(backend.start());
        port = backend.port();
        voice::setVoiceRoomClientFactory([this](QObject *parent) {
            auto v = std::make_unique<ScriptedVoiceClient>(parent);
            voice = v.get();
            return std::unique_ptr<voice::VoiceRoomClient>(std::move(v));
        });
    }

    void cleanupTestCase() { voice::setVoiceRoomClientFactory({}); }

    void init()
    {
        if (!backend.get("/health").toObject().value("ok").toBool())
            QVERIFY(backend.start(port));
        backend.reset();
    }

    void startUpOrderAndThePoll()
    {
        const SessionInfo me = signIn(backend, QStringLiteral("نور"));
        // A poll long enough that a loaded machine still finishes start-up before the first tick.
        VoiceRoomConfig config = fastConfig();
        config.pollInterval = 1500ms;
        RoomClient client(me, roomOne(backend), std::move(config));
        QElapsedTimer clock;
        clock.start();
        client->initState();
        // The seat state is loaded once at start-up, presence only once the channel is up.
        QTRY_COMPARE(requestCount(backend, "GET", "/voice/state"), 1);
        QTRY_VERIFY(client->presence().ready());
        // The server shows a new user's microphone live: the room corrects it, and the
        // server's refresh after that is the one more presence load.
        QTRY_VERIFY(roomEvents(backend, me.id()).contains("presence:audio_state"));
        QTRY_COMPARE(roomEvents(backend, me.id()).count("presence:list"), 2);
        const QStringList events = roomEvents(backend, me.id());
        QCOMPARE(events.mid(0, 2), (QStringList{"chat:history", "presence:list"}));
        QVERIFY(events.indexOf("music:current") > 1);
        QVERIFY(events.indexOf("presence:audio_state") < events.lastIndexOf("presence:list"));
        QCOMPARE(requestCount(backend, "GET", "/voice/state"), 1);

        // The first tick after the (shortened) 4 seconds: seats and presence again, chat not.
        QTRY_COMPARE_WITH_TIMEOUT(requestCount(backend, "GET", "/voice/state"), 2, 5000);
        QVERIFY(clock.elapsed() >= 1400); // a coarse timer may fire up to 5 % early
        QTRY_COMPARE(roomEvents(backend, me.id()).count("presence:list"), 3);
        QCOMPARE(roomEvents(backend, me.id()).count("chat:history"), 1);
        QVERIFY(client.seam().channel()->isConnected());
        QCOMPARE(client->presence().myStatus(), QStringLiteral("online"));
        QCOMPARE(client->seats().micMode(), MicMode::Request);
        QCOMPARE(client->seats().seats().size(), 8);
    }

    void leaveLogsOutAndClosesWithoutResult()
    {
        const SessionInfo me = signIn(backend, QStringLiteral("نور"));
        auto holder = enter(me);
        RoomClient &client = *holder;
        withLiveMicrophone(client);
        await(client->leave());
        QVERIFY(client->leaving());
        QVERIFY(client->allowPop());
        QTRY_VERIFY(client.screen.closed());
        QVERIFY(!client.screen.closedWith->isValid()); // no result after a normal leave
        QCOMPARE(client.screen.closeAboveCalls, 1);    // whatever was open above goes too
        QCOMPARE(voice->log, (QStringList{"mic off", "disconnect"}));
        QCOMPARE(requestCount(backend, "POST", "/logout"), 1);
        for (const QJsonValue &r : backend.requests())
            if (r.toObject()["path"] == "/logout")
                QCOMPARE(r.toObject()["body"].toString(), QStringLiteral("{}"));
        // The token is spent.
        QCOMPARE(failureOf(client->call("/voice/state")),
                 QStringLiteral("Exception: invalid session"));
    }

    void secondLeaveWhileOneRunsDoesNothing()
    {
        auto holder = enter(signIn(backend, QStringLiteral("نور")));
        RoomClient &client = *holder;
        backend.override(QJsonObject{{"path", "/logout"}, {"delayMs", 300}});
        detach(client->leave());
        await(client->leave());
        QTRY_VERIFY(client.screen.closed());
        QCOMPARE(requestCount(backend, "POST", "/logout"), 1);
    }

    void leaveWithInvalidSessionIsAForcedExit()
    {
        auto holder = enter(signIn(backend, QStringLiteral("نور")));
        RoomClient &client = *holder;
        backend.override(QJsonObject{
            {"path", "/logout"}, {"status", 401}, {"body", R"({"error":"invalid session"})"}});
        await(client->leave());
        QTRY_VERIFY(client.screen.closed());
        QCOMPARE(client.screen.closedWith->toString(),
                 QStringLiteral("انتهت جلستك في الغرفة، يمكنك تسجيل الدخول مرة أخرى"));
        QVERIFY(roomEvents(backend).contains("session:reason"));
        QVERIFY(client->banners().errorText().isEmpty());
    }

    void failedLeaveKeepsTheUserInAUsableRoom()
    {
        const SessionInfo me = signIn(backend, QStringLiteral("نور"));
        auto holder = enter(me);
        RoomClient &client = *holder;
        withLiveMicrophone(client);
        // A seat request comes back while the leave waits for a "/logout" that then fails.
        backend.override(QJsonObject{{"path", "/voice/request"}, {"delayMs", 200}, {"times", 1}});
        backend.override(QJsonObject{{"path", "/logout"},
                                     {"delayMs", 600},
                                     {"status", 503},
                                     {"body", R"({"error":"server busy"})"},
                                     {"times", 1}});
        detach(client->action("/voice/request", SeatRequest::forSeat(3).json()));
        detach(client->leave());
        QVERIFY(client->leaving());
        QTRY_VERIFY_WITH_TIMEOUT(!client->leaving(), 3000);

        QVERIFY(!client.screen.closed());
        QCOMPARE(client->banners().errorText(), QStringLiteral("server busy"));
        QVERIFY(!client->seats().actionBusy());         // the seat request is not locked out
        QVERIFY(!client->voice().micOn());              // shown as it is: switched off by the leave
        QCOMPARE(voice->log, (QStringList{"mic off"})); // and the voice room stays
        const int loads = requestCount(backend, "GET", "/voice/state");
        QTRY_VERIFY(requestCount(backend, "GET", "/voice/state") > loads); // the poll runs again

        // The user can ask for a seat and leave again.
        await(client->action("/voice/leave"));
        await(client->action("/voice/request"));
        QCOMPARE(requestCount(backend, "POST", "/voice/request"), 2);
        await(client->leave());
        QTRY_VERIFY(client.screen.closed());
        QVERIFY(!client.screen.closedWith->isValid());
    }

    void failedLeaveShowsTheMicrophoneAsTheVoiceClientHasIt_data()
    {
        QTest::addColumn<bool>("switchOffFails");
        QTest::newRow("switched off") << false;
        QTest::newRow("switch-off failed: still live") << true;
    }

    void failedLeaveShowsTheMicrophoneAsTheVoiceClientHasIt()
    {
        QFETCH(bool, switchOffFails);
        auto holder = enter(signIn(backend, QStringLiteral("نور")));
        RoomClient &client = *holder;
        withLiveMicrophone(client);
        await(client->liveRoom()->localParticipant()->setMicrophoneEnabled(true));
        voice->failMic = switchOffFails;
        backend.override(QJsonObject{{"path", "/logout"},
                                     {"status", 503},
                                     {"body", R"({"error":"server busy"})"},
                                     {"times", 1}});
        await(client->leave());
        QVERIFY(!client->leaving());
        QCOMPARE(client->liveRoom()->localParticipant()->microphoneEnabled(), switchOffFails);
        QCOMPARE(client->voice().micOn(), switchOffFails);
        voice->failMic = false;
    }

    void failedLeaveLeavesNoDecisionLocked()
    {
        auto staffHolder =
            enter(signIn(backend, QStringLiteral("علي"), "master_ali", "master-pass"));
        RoomClient &staff = *staffHolder;
        auto guestHolder = enter(signIn(backend, QStringLiteral("ضيف")));
        RoomClient &guest = *guestHolder;
        await(guest->action("/voice/request"));
        QVERIFY(loadStateAfresh(*staff.state));
        QCOMPARE(staff->seats().micRequests().size(), 1);

        backend.override(QJsonObject{{"path", "/voice/decide"},
                                     {"delayMs", 200},
                                     {"status", 500},
                                     {"body", R"({"error":"try later"})"},
                                     {"times", 1}});
        // The leave's "/logout" is answered only once the decision has failed: the decision
        // fails while the leave runs, in whatever order the two requests reach the server.
        backend.override(QJsonObject{{"path", "/logout"},
                                     {"hold", "logout"},
                                     {"status", 503},
                                     {"body", R"({"error":"server busy"})"},
                                     {"times", 1}});
        detach(staff->decideRequest(staff->seats().micRequests()[0].idValue(), true));
        detach(staff->leave());
        QTRY_VERIFY(!staff->seats().deciding());
        QVERIFY(staff->leaving());
        backend.post("/__test/release", QJsonObject{{"hold", "logout"}});
        QTRY_VERIFY(!staff->leaving());
        QVERIFY(!staff->seats().deciding());
        QVERIFY(loadStateAfresh(*staff.state));
        await(staff->decideRequest(staff->seats().micRequests()[0].idValue(), true));
        QTRY_VERIFY(guest->allowed());
    }

    void serverEndsTheSession_data()
    {
        QTest::addColumn<QJsonValue>("reason");
        QTest::addColumn<QString>("result");
        QTest::newRow("with a reason")
            << QJsonValue("تم طردك من الغرفة بواسطة الإدارة") << "تم طردك من الغرفة بواسطة الإدارة";
        QTest::newRow("without a reason") << QJsonValue(QJsonValue::Undefined)
                                          << "انتهت جلستك في الغرفة، يمكنك تسجيل الدخول مرة أخرى";
    }

    void serverEndsTheSession()
    {
        QFETCH(QJsonValue, reason);
        QFETCH(QString, result);
        const SessionInfo me = signIn(backend, QStringLiteral("نور"));
        auto holder = enter(me);
        RoomClient &client = *holder;
        withLiveMicrophone(client);
        QJsonObject body{{"sessionId", me.id()}};
        if (!reason.isUndefined())
            body.insert("reason", reason);
        backend.post("/__test/room/end-session", body);
        QTRY_VERIFY(client.screen.closed());
        QCOMPARE(client.screen.closedWith->toString(), result);
        QVERIFY(!client->voice().micOn());
        QVERIFY(!client->voice().connected());
        QVERIFY(voice->log.contains("disconnect"));
        QVERIFY(!client.seam().channel()->isConnected());
        QVERIFY(!client.seam().pollTimer()->isActive());
        QVERIFY(client->banners()
                    .errorText()
                    .isEmpty()); // the dropped channel shows no banner over the exit
    }

    void comesBackAfterAServerRestart()
    {
        const SessionInfo me = signIn(backend, QStringLiteral("نور"));
        auto holder = enter(me);
        RoomClient &client = *holder;
        QVERIFY(client->presence().ready());

        QVERIFY(backend.restart());
        // The channel drops and the room shows it...
        QTRY_VERIFY(!client->presence().ready());
        QVERIFY(!client->banners().errorText().isEmpty());
        // ...then the room is rejoined by itself.
        QTRY_VERIFY_WITH_TIMEOUT(client->presence().ready(), 10000);
        const QStringList events = roomEvents(backend, me.id());
        QVERIFY(events.contains("chat:history"));
        QVERIFY(events.contains("presence:list"));
        QVERIFY(events.contains("music:current"));
        QCOMPARE(client->presence().users().size(), 1);
        QCOMPARE(client->presence().users()[0].id(), me.id());
        // The seat state comes back with the poll, not with the connection.
        QTRY_VERIFY(requestCount(backend, "GET", "/voice/state") >= 1);
        QTRY_VERIFY(client->banners().errorText().isEmpty());
        QVERIFY(!client.screen.closed());
    }
};

QTEST_MAIN(TstRoomLifecycle)
#include "tst_room_lifecycle.moc"
