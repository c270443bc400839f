// The voice connection and the two switches against the backend double: the connection's
// order, leaving while it runs, its failures, the microphone on a seat staff muted, and what
// the room channel is told of the user's audio.

#include "platform/base/bidi_text.h"
#include "platform/ui/app_frame.h"
#include "platform/ui/navigator.h"
#include "room/state/voice_room_state.h"
#include "room/voice_room.h"
#include "tests/support/room_fixture.h"
#include "tests/support/screenshot_check.h"
#include "tests/support/scripted_voice_client.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLabel>
#include <QMetaEnum>
#include <QTest>

using namespace tilmo;
using namespace tilmo::test;

namespace {
// The banner text the microphone switch leaves when it refuses. The tests below expect the same
// text for a user without voice and for a seat that staff muted.
const QString kAskForSeat = QStringLiteral("اطلب المايك أولاً وتأكد من اتصال الصوت");
// Follows the failure's own text in the banner while another attempt is due. The tests strip the
// bidi controls from the banner before they compare, so neither part spells them out here.
const QString kVoiceRetrying = QStringLiteral(" — جارٍ إعادة محاولة الاتصال بالصوت…");
// What the app's own voice client says in a room on the double, which runs no voice server.
#ifdef TILMO_HAVE_LIVEKIT
const QString kNoVoice =
    QStringLiteral("تعذّر الاتصال بخادم الصوت: لا يوجد خادم صوت خلف هذا الخادم");
#else
// The banner shows the text without its first 11 characters. The row "connect fails" below loses
// its "Exception: " in the same way, which is 11 characters long.
const QString kNoVoice = QString::fromUtf8(tilmo::voice::kVoiceUnavailableText).mid(11);
#endif

// The double's override rules take the reply body as text, so a JSON body is written out before it
// goes into a rule.
QString json(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The "presence:audio_state" payloads the double received from one session, in order.
QList<QJsonObject> audioStates(BackendDouble &backend, const QString &sessionId)
{
    QList<QJsonObject> payloads;
    // The double keeps one list for all sessions and events, so both the event name and the
    // session id have to match. Each call asks the double afresh, which lets callers poll it
    // inside waitUntil or QTRY_COMPARE.
    for (const QJsonValue &e : backend.get(QStringLiteral("/__test/room/events")).toArray()) {
        const QJsonObject event = e.toObject();
        if (event.value("event") == "presence:audio_state" &&
            event.value("sessionId").toString() == sessionId)
            payloads << event.value("payload").toObject();
    }
    return payloads;
}

// Position of the first request to this path, whatever its method, or -1 when there was none.
// Since -1 is smaller than any real position, an order check by "<" needs a separate check that
// the earlier request was made at all.
int pathIndex(BackendDouble &backend, const QString &path)
{
    const QJsonArray requests = backend.requests();
    for (qsizetype i = 0; i < requests.size(); ++i)
        if (requests[i].toObject().value("path").toString() == path)
            return int(i);
    return -1;
}
} // namespace

class TstRoomVoice : public QObject
{
    Q_OBJECT
    BackendDouble backend;
    // Not owned: the room client holds the object, and this points at the newest one the factory
    // made. It stays null in tests that run the app's own client, and it dangles once the room's
    // client is destroyed.
    ScriptedVoiceClient *voice = nullptr;
    // Applied to each new scripted client before the room starts connecting.
    std::function<void(ScriptedVoiceClient &)> prepare;

    // The factory reads prepare when the room asks for a client, not when it is installed. A test
    // therefore sets prepare first and calls enter() afterwards.
    void useScriptedClient()
    {
        voice::setVoiceRoomClientFactory([this](QObject *parent) {
            auto v = std::make_unique<ScriptedVoiceClient>(parent);
            voice = v.get();
            if (prepare)
                prepare(*v);
            return std::unique_ptr<voice::VoiceRoomClient>(std::move(v));
        });
    }

    // Returns a room whose presence and seat requests have loaded. On a timeout it only warns and
    // still returns the room, so the test then fails at its own checks with the banner text in the
    // log. Voice may still be connecting or have failed at this point.
    std::unique_ptr<RoomClient> enter(const SessionInfo &session,
                                      VoiceRoomConfig config = fastConfig())
    {
        auto client = std::make_unique<RoomClient>(session, roomOne(backend), std::move(config));
        client->state->initState();
        if (!waitUntil([&] {
                return client->state->presence().ready() &&
                       client->state->seats().requestsLoadedOnce();
            }))
            qWarning("room did not come up: %s", qPrintable(client->state->banners().errorText()));
        return client;
    }

    // The double shows a new user's microphone live; the room corrects that once it has
    // loaded presence. What it sent by then.
    QList<QJsonObject> startUpCorrection(const QString &me)
    {
        // Every later comparison of audio states counts from this first payload. Without the wait
        // it could arrive in the middle of a test and look like something a switch had sent.
        if (!waitUntil([&] { return !audioStates(backend, me).isEmpty(); }))
            qWarning("the room never corrected its microphone state");
        return audioStates(backend, me);
    }

    // Staff sit at once; voice is up when this returns.
    std::unique_ptr<RoomClient> seatedStaff(VoiceRoomConfig config = fastConfig())
    {
        // The order matters: voice has to be up before the seat is asked for, because voice->log
        // is cleared at the end and must not receive entries from the connection afterwards.
        auto client = enter(signIn(backend, {}, "master_ali", "master-pass"), std::move(config));
        if (!waitUntil([&] { return client->state->voice().connected(); }))
            qWarning("voice did not come up: %s", qPrintable(client->state->banners().errorText()));
        // For this staff account the request seats the user directly, so allowed() can be checked
        // as soon as the call is done. A failure only warns, as in enter().
        await(client->state->action("/voice/request"));
        if (!client->state->allowed())
            qWarning("not seated: %s", qPrintable(client->state->banners().errorText()));
        // The loads the seat and the start-up's microphone correction set off, done.
        startUpCorrection(client->state->session().id());
        // The pause gives the loads time to begin. Without it the wait below could find both flags
        // false before a load had started and return too early.
        QTest::qWait(100);
        waitUntil(
            [&] { return !client->seam().stateLoading() && !client->seam().presenceLoading(); });
        // From here on the log holds just what the test itself causes, so tests can compare it
        // whole.
        voice->log.clear();
        return client;
    }

    // The seat number of this session, or -1 when it sits nowhere. A test has to be seated before
    // it calls muteSeat, which passes the number on as it is.
    int mySeat(const VoiceRoomState &state)
    {
        for (const SeatEntry &s : state.seats().seats())
            if (s.sessionId() == state.session().id())
                return s.json().value("seat_no").toInt();
        return -1;
    }

    // Changes the seat on the double, as staff elsewhere would. The client's own state is not
    // touched here, so the tests follow up with a state load and wait for allowed() to change.
    void muteSeat(VoiceRoomState &state, bool muted)
    {
        backend.post("/__test/room/seat",
                     QJsonObject{{"roomId", 1}, {"seatNo", mySeat(state)}, {"muted", muted}});
    }

private Q_SLOTS:
    void initTestCase()
    {
        initAppEnvironment();
        QVERIFY(backend.start());
    }

    // The installed factory captures this test object, so it is taken out before the object goes.
    void cleanupTestCase() { voice::setVoiceRoomClientFactory({}); }

    // Prepares each test and each data row. prepare is cleared because an earlier test's function
    // may refer to that test's local variables, and the factory is installed again because some
    // tests remove it to run the app's own client.
    void init()
    {
        backend.reset();
        prepare = {};
        voice = nullptr;
        useScriptedClient();
    }

    // Both rows expect the same result: a speaker output that cannot be selected must not stop the
    // user from joining or put up a banner.
    void connectsWithTheTokenThenAnnouncesReady_data()
    {
        QTest::addColumn<bool>("speakerRefused");
        QTest::newRow("speaker output") << false;
        QTest::newRow("speaker refused, ignored") << true;
    }

    void connectsWithTheTokenThenAnnouncesReady()
    {
        QFETCH(bool, speakerRefused);
        // Holding the connection opens a gap between the token and the ready call, so the test can
        // look at the state in between. The captured flag is a local, which is fine because the
        // client is made inside enter().
        prepare = [&](ScriptedVoiceClient &v) {
            v.holdConnect = true;
            v.failSpeaker = speakerRefused;
        };
        const SessionInfo me = signIn(backend, QStringLiteral("نور"));
        auto holder = enter(me);
        RoomClient &client = *holder;
        // While the voice room connects, "/voice/ready" waits.
        QTRY_COMPARE(voice->log.size(), 1);
        // The token has been fetched and the connect has begun, yet the server has not been told
        // that the user is ready and the state does not claim a connection.
        QCOMPARE(requestCount(backend, "POST", "/voice/token"), 1);
        QCOMPARE(requestCount(backend, "POST", "/voice/ready"), 0);
        QVERIFY(!client->voice().connected());

        // Lets the held connect return, after which the room goes on to the speaker output and
        // "/voice/ready".
        voice->holdConnect = false;
        QTRY_VERIFY(client->voice().connected());
        QCOMPARE(requestCount(backend, "POST", "/voice/ready"), 1);
        // The counts above show that both paths were requested, so neither index is -1 here.
        QVERIFY(pathIndex(backend, "/voice/token") < pathIndex(backend, "/voice/ready"));
        // The address and the token as the double handed them out (the token names the session).
        const QStringList connect = voice->log.at(0).split(' ');
        // The scripted client logs "connect", the address and the token separated by spaces.
        // Neither value contains a space, so the split gives exactly three parts.
        QCOMPARE(connect.size(), 3);
        QCOMPARE(connect[0], QStringLiteral("connect"));
        QCOMPARE(connect[1], QStringLiteral("ws://127.0.0.1:%1/rtc").arg(backend.port()));
        // A JWT is header.payload.signature, and section 1 is the payload. It is base64url without
        // padding, hence the two decoding options.
        const QByteArray claims =
            QByteArray::fromBase64(connect[2].section('.', 1, 1).toLatin1(),
                                   QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        // A LiveKit access token: its subject is the participant's identity.
        QCOMPARE(QJsonDocument::fromJson(claims).object().value("sub").toString(), me.id());
        // The speaker is logged even in the row where it is refused. Nothing else may follow the
        // connect, above all no "mic on".
        QCOMPARE(voice->log.mid(1), QStringList{"speaker"});
        QVERIFY(client->banners().errorText().isEmpty());
        // The microphone is published only by the switch.
        QVERIFY(!client->voice().micOn());
        QVERIFY(!voice->localParticipant()->microphoneEnabled());
    }

    // Two ways for the room to end: leave() runs the whole exit and closes the screen, while the
    // second row just marks the screen as no longer mounted. The pending connect has to notice
    // either one when it returns.
    void leavingWhileConnectingDisconnectsWithoutReady_data()
    {
        QTest::addColumn<bool>("viaLeave");
        QTest::newRow("normal leave") << true;
        QTest::newRow("screen gone") << false;
    }

    void leavingWhileConnectingDisconnectsWithoutReady()
    {
        QFETCH(bool, viaLeave);
        prepare = [](ScriptedVoiceClient &v) {
            v.holdConnect = true;
        };
        auto holder = enter(signIn(backend, QStringLiteral("نور")));
        RoomClient &client = *holder;
        QTRY_COMPARE(voice->log.size(), 1); // connecting
        if (viaLeave) {
            await(client->leave());
            QTRY_VERIFY(client.screen.closed());
        } else {
            client.screen.isMounted = false;
        }
        // leave() may have added entries of its own, so the rest is measured against the log as it
        // stands now.
        const QStringList before = voice->log;
        voice->holdConnect = false;
        // As soon as the connection completes, the room is left again.
        QTRY_COMPARE(voice->log.size(), before.size() + 1);
        QCOMPARE(voice->log.last(), QStringLiteral("disconnect"));
        QCOMPARE(voice->state(), voice::VoiceRoomClient::State::Disconnected);
        QVERIFY(!voice->localParticipant());
        // The ready call would come after the connect returned, so the test gives it 150 ms to
        // show up before counting none.
        QTest::qWait(150);
        QCOMPARE(requestCount(backend, "POST", "/voice/ready"), 0);
        QVERIFY(!voice->log.contains("speaker"));
        QVERIFY(!client->voice().connected());
    }

    // Each row breaks one step of the connection: token, token reply, connect, ready, or the whole
    // client. The rules carry the reply the double gives, banner is the expected text without the
    // retry suffix, and connectTried tells whether the scripted client was reached.
    void failuresAreReportedAndLeaveTheRoomWithoutVoice_data()
    {
        QTest::addColumn<QJsonObject>("tokenRule");
        QTest::addColumn<QJsonObject>("readyRule");
        QTest::addColumn<QString>("connectFailure");
        QTest::addColumn<bool>("defaultClient");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<bool>("connectTried");

        // The token reply comes late, so the channel's first connect has already cleared the
        // banner when the failure lands.
        const QJsonObject late{{"path", "/voice/token"}, {"delayMs", 300}};
        // Copies the late rule and adds a reply to it, so every refused or malformed token reply
        // keeps the path and the 300 ms delay.
        auto lateWith = [&](int status, const QJsonObject &body) {
            QJsonObject rule = late;
            rule.insert("status", status);
            rule.insert("body", json(body));
            return rule;
        };
        const QString noUrl = QStringLiteral("/voice/token reply has no text url and token");
        QTest::newRow("token refused") << lateWith(500, {{"error", "voice down"}}) << QJsonObject()
                                       << QString() << false << "voice down" << false;
        QTest::newRow("reply without url") << lateWith(200, {{"token", "t"}}) << QJsonObject()
                                           << QString() << false << noUrl << false;
        // A token of the wrong type is handled like a missing one: the number 7 is not turned into
        // text, and the connect is not tried.
        QTest::newRow("token not a text") << lateWith(200, {{"url", "ws://v"}, {"token", 7}})
                                          << QJsonObject() << QString() << false << noUrl << false;
        // The client's error arrives with an "Exception: " prefix, and the banner shows the rest.
        QTest::newRow("connect fails") << late << QJsonObject() << "Exception: room is full"
                                       << false << "room is full" << true;
        QTest::newRow("ready refused") << late
                                       << QJsonObject{{"path", "/voice/ready"},
                                                      {"status", 500},
                                                      {"body", json({{"error", "not ready"}})}}
                                       << QString() << false << "not ready" << true;
        // connectTried is not looked at in this row, since no scripted client exists to ask.
        QTest::newRow("the app's own client, no voice server")
            << late << QJsonObject() << QString() << true << kNoVoice << false;
    }

    void failuresAreReportedAndLeaveTheRoomWithoutVoice()
    {
        QFETCH(QJsonObject, tokenRule);
        QFETCH(QJsonObject, readyRule);
        QFETCH(QString, connectFailure);
        QFETCH(bool, defaultClient);
        QFETCH(QString, banner);
        QFETCH(bool, connectTried);
        backend.override(tokenRule);
        if (!readyRule.isEmpty())
            backend.override(readyRule);
        prepare = [&](ScriptedVoiceClient &v) {
            v.failConnectText = connectFailure;
        };
        // An empty factory brings back the app's own client. voice then stays null, which is why
        // the log checks below are skipped.
        if (defaultClient)
            voice::setVoiceRoomClientFactory({});

        // The retry waits long enough for the first attempt to be looked at alone.
        VoiceRoomConfig config = fastConfig();
        // The counts of one token request below hold only while the first retry is still waiting.
        // With a shorter delay a second attempt could slip in before they are checked.
        config.voiceRetryDelay = 1500ms;
        auto holder = enter(signIn(backend, QStringLiteral("نور")), config);
        RoomClient &client = *holder;
        // The failure text and the retry notice together show both that the error was reported and
        // that another attempt is due.
        QTRY_COMPARE(bidi::withoutControls(client->banners().errorText()), banner + kVoiceRetrying);
        QVERIFY(!client->voice().connected());
        if (!defaultClient) {
            // The speaker is selected only after a successful connect. Among these rows that
            // happens just where "/voice/ready" is the step that fails.
            QCOMPARE(voice->log.contains("speaker"), !readyRule.isEmpty());
            QCOMPARE(!voice->log.isEmpty(), connectTried);
        }
        QCOMPARE(requestCount(backend, "POST", "/voice/token"), 1);
        // The ready call is made once in the row that refuses it and not at all where an earlier
        // step failed.
        QCOMPARE(requestCount(backend, "POST", "/voice/ready"), readyRule.isEmpty() ? 0 : 1);
        // The user stays in the room; the microphone switch says why it cannot talk.
        QVERIFY(!client.screen.closed());
        // The user has no seat and no voice, so the switch refuses, and its text takes the place
        // of the connection failure in the banner.
        await(client->toggleMic());
        QCOMPARE(client->banners().errorText(), kAskForSeat);
        QVERIFY(!client->voice().micOn());
    }

    void aFailedVoiceConnectionIsTriedAgainUntilItJoins()
    {
        // Two refusals of the token, then it comes: the gaps grow, and success clears the banner.
        backend.override(QJsonObject{{"path", "/voice/token"},
                                     {"status", 503},
                                     {"body", json({{"error", "voice down"}})},
                                     {"times", 2}});
        // The first gap is 150 ms and later ones are capped at 400 ms, so three attempts fit
        // easily into the 5 s allowed below.
        VoiceRoomConfig config = fastConfig();
        config.voiceRetryDelay = 150ms;
        config.voiceRetryDelayMax = 400ms;
        auto holder = enter(signIn(backend, QStringLiteral("نور")), config);
        RoomClient &client = *holder;
        QTRY_COMPARE(bidi::withoutControls(client->banners().errorText()),
                     "voice down" + kVoiceRetrying);
        QTRY_VERIFY_WITH_TIMEOUT(client->voice().connected(), 5000);
        // Two refused requests and the one that succeeded. The ready call belongs to the joined
        // attempt alone, so it is counted once.
        QCOMPARE(requestCount(backend, "POST", "/voice/token"), 3);
        QCOMPARE(requestCount(backend, "POST", "/voice/ready"), 1);
        QVERIFY(client->banners().errorText().isEmpty());
        // Longer than the largest gap of 400 ms, so a retry timer left running after the join
        // would have fired by now.
        QTest::qWait(500);
        QCOMPARE(requestCount(backend, "POST", "/voice/token"), 3); // joined: no more tries
    }

    void noRetryOnceTheRoomIsLeft()
    {
        backend.override(QJsonObject{
            {"path", "/voice/token"}, {"status", 503}, {"body", json({{"error", "voice down"}})}});
        VoiceRoomConfig config = fastConfig();
        config.voiceRetryDelay = 150ms;
        auto holder = enter(signIn(backend, QStringLiteral("نور")), config);
        RoomClient &client = *holder;
        // At least one, not exactly one: with a gap of 150 ms a retry may already have gone out
        // before the test looks.
        QTRY_VERIFY(requestCount(backend, "POST", "/voice/token") >= 1);
        await(client->leave());
        QTRY_VERIFY(client.screen.closed());
        // Counted after the screen has closed, so attempts made during the leave are part of the
        // baseline. The 600 ms that follow are four times the first gap, time enough for a
        // surviving retry to show.
        const int tries = requestCount(backend, "POST", "/voice/token");
        QTest::qWait(600);
        QCOMPARE(requestCount(backend, "POST", "/voice/token"), tries);
    }

    void aConnectOutlivingTheRoomEndsOnItsOwnClient()
    {
        // The room is released while its voice connect still runs: the client lives until the
        // connect returns, then disconnects and goes, and nothing else touches it.
        prepare = [](ScriptedVoiceClient &v) {
            v.holdConnect = true;
        };
        auto holder = enter(signIn(backend, QStringLiteral("نور")));
        QTRY_COMPARE(voice->log.size(), 1); // connecting
        QStringList seen;
        // The client is its own context object, so this connection ends with it. The names are
        // collected in seen, which outlives the client.
        QObject::connect(
            voice, &voice::VoiceRoomClient::stateChanged, voice,
            [&seen](voice::VoiceRoomClient::State state, const QString &) {
                seen << QString::fromLatin1(
                    QMetaEnum::fromType<voice::VoiceRoomClient::State>().valueToKey(int(state)));
            });
        bool gone = false;
        // Records the destruction without touching the client, since voice must not be used once
        // gone is true.
        QObject::connect(voice, &QObject::destroyed, [&gone] { gone = true; });
        // Releases the room in the middle of the connect. The check that follows proves the client
        // is still alive, which is what makes the next use of voice valid.
        holder.reset();
        QVERIFY(!gone);
        voice->holdConnect = false;
        QTRY_VERIFY_WITH_TIMEOUT(gone, 3000);
        // The connect is allowed to finish before the client disconnects; it is not cut off
        // halfway. With the room gone, no ready call may follow.
        QCOMPARE(seen, (QStringList{"Connected", "Disconnected"}));
        QCOMPARE(requestCount(backend, "POST", "/voice/ready"), 0);
    }

    void theRoomScreenShowsTheMissingVoice()
    {
        voice::setVoiceRoomClientFactory({});
        // The screen is built without a config argument, so the short timings go in through the
        // default before the room exists.
        defaultVoiceRoomConfig() = fastConfig();
        ui::AppFrame frame;
        frame.resize(800, 720);
        frame.show();
        // A route below the room, so that the room is pushed on top of something, as when it is
        // opened from a list.
        frame.navigator()->pushRoute(new QLabel(QStringLiteral("lobby")), ui::Transition::none());
        auto *room = new VoiceRoom(signIn(backend, QStringLiteral("نور")), roomOne(backend));
        frame.navigator()->pushRoute(room, ui::Transition::none());
        const QString why = kNoVoice;
        // The line is found by its object name. It exists from the start, while its text and
        // visibility follow later, so only those are polled.
        auto *line = room->findChild<QLabel *>("errorLine");
        QVERIFY(line);
        QTRY_VERIFY(line->isVisible() &&
                    bidi::withoutControls(line->text()) == why + kVoiceRetrying);
        // checkScreenshot returns an empty text when it has nothing to report; otherwise the text
        // becomes the failure message.
        const QString shown =
            checkScreenshot(&frame, QStringLiteral("voice_room_without_voice"), {line});
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
        while (frame.navigator()->depth() > 0)
            frame.navigator()->pop();
        // A widget released with deleteLater() goes only when its DeferredDelete event is handled.
        // Sending those events now finishes the clean-up while the frame still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void mutedSeatRefusesTheMicrophone()
    {
        VoiceRoomConfig config = fastConfig();
        // With a poll a minute away, the changes seen here come from the mute and the loads the
        // test asks for, not from a periodic refresh.
        config.pollInterval = 60s;
        auto holder = seatedStaff(config);
        RoomClient &client = *holder;
        const QString me = client->session().id();
        QVERIFY(client->allowed());

        // What the channel had been told before the mute. Comparing against it later shows that a
        // refused switch sends nothing.
        const QList<QJsonObject> told = startUpCorrection(me);
        muteSeat(*client.state, true);
        await(client->state());
        // The refresh after the mute may have started the load first; it lands soon after.
        QTRY_VERIFY(!client->allowed());
        await(client->toggleMic());
        QCOMPARE(client->banners().errorText(), kAskForSeat);
        QVERIFY(!client->voice().micOn());
        QVERIFY(voice->log.isEmpty()); // nothing published
        QCOMPARE(audioStates(backend, me), told);

        // Staff lift the mute: the microphone goes on with the current capture options.
        muteSeat(*client.state, false);
        await(client->state());
        QTRY_VERIFY(client->allowed());
        // Stereo music mode is set before the microphone goes on because the options are taken at
        // publishing time. The mode turns echo cancellation off, which the last check uses to tell
        // these options from the ordinary ones.
        client.seam().voice([&](VoiceData &d) { d.stereoMusicMode = true; });
        await(client->toggleMic());
        QVERIFY(client->voice().micOn());
        QVERIFY(client->banners().errorText().isEmpty());
        QCOMPARE(voice->log, QStringList{"mic on"});
        QVERIFY(voice->lastCaptureOptions == client->currentCaptureOptions());
        QVERIFY(!voice->lastCaptureOptions.echoCancellation);
    }

    void aLiveMicrophoneCanAlwaysBeSwitchedOff()
    {
        VoiceRoomConfig config = fastConfig();
        config.pollInterval = 60s;
        auto holder = seatedStaff(config);
        RoomClient &client = *holder;
        await(client->toggleMic());
        QVERIFY(client->voice().micOn());

        // Muted while talking, and the seat-state load fails to stop the microphone.
        muteSeat(*client.state, true);
        // Set before the load, because the load that finds the seat muted is also what tries to
        // stop the live microphone.
        voice->failMic = true;
        await(client->state());
        QTRY_VERIFY(!client->allowed());
        QTRY_COMPARE(client->banners().errorText(), QStringLiteral("microphone unavailable"));
        // After the failed stop the flag still says on, which matches the participant. Were it
        // cleared, the user would look muted while still being heard, and the switch would try to
        // turn on instead of off.
        QVERIFY(client->voice().micOn());
        QVERIFY(voice->localParticipant()->microphoneEnabled());

        // The switch still turns it off; it will not turn it on again.
        voice->failMic = false;
        // Switching off does not depend on allowed(), which is false here; only switching on does.
        // The second toggle below meets that check and is refused.
        await(client->toggleMic());
        QVERIFY(!client->voice().micOn());
        QVERIFY(!voice->localParticipant()->microphoneEnabled());
        QVERIFY(client->banners().errorText().isEmpty());
        await(client->toggleMic());
        QVERIFY(!client->voice().micOn());
        QCOMPARE(client->banners().errorText(), kAskForSeat);
        // The single entry is from the first toggle, so the refused one did not reach the client.
        QCOMPARE(voice->log.count("mic on"), 1);
    }

    void switchFailuresAreReportedAndKeepTheFlags()
    {
        VoiceRoomConfig config = fastConfig();
        config.pollInterval = 60s;
        auto holder = seatedStaff(config);
        RoomClient &client = *holder;
        const QList<QJsonObject> told = startUpCorrection(client->session().id());
        // A remote participant gives the sound switch a track to work on. Without one, failTracks
        // would have nothing to fail.
        voice->addRemote("peer");
        voice->failMic = true;
        voice->failTracks = true;
        await(client->toggleMic());
        QVERIFY(!client->voice().micOn());
        QCOMPARE(client->banners().errorText(), QStringLiteral("microphone unavailable"));
        await(client->toggleSound());
        // Sound stays on because the track could not be changed. Each failure replaces the banner
        // text of the one before.
        QVERIFY(client->voice().soundOn());
        QCOMPARE(client->banners().errorText(), QStringLiteral("track unavailable"));
        // The channel is told of a change after it has worked, so two failed switches leave its
        // list as it was.
        QCOMPARE(audioStates(backend, client->session().id()), told);
    }

    void audioStateCarriesOnlyTheChangedKey()
    {
        VoiceRoomConfig config = fastConfig();
        config.pollInterval = 60s;
        auto holder = seatedStaff(config);
        RoomClient &client = *holder;
        const QString me = client->session().id();

        startUpCorrection(me);
        await(client->toggleMic());
        await(client->toggleSound());
        await(client->toggleMic());
        await(client->toggleSound());
        // The keys are the reverse of the switches: microphone on is sent as micMuted false, sound
        // off as soundMuted true. A payload holding both keys would fail the comparison.
        const QList<QJsonObject> expected{{{"micMuted", true}}, // the start-up's correction
                                          {{"micMuted", false}},
                                          {{"soundMuted", true}},
                                          {{"micMuted", true}},
                                          {{"soundMuted", false}}};
        QTRY_COMPARE(audioStates(backend, me), expected);

        // With the channel down the switches still work, and nothing is sent.
        backend.post("/__test/kick", QJsonObject{{"sessionId", me}, {"holdOff", true}});
        QTRY_VERIFY(!client.seam().channel()->isConnected());
        // Counts all of this session's events, not just audio states, so anything sent during the
        // toggles would show.
        const int emitted = int(roomEvents(backend, me).size());
        await(client->toggleSound());
        await(client->toggleMic());
        QVERIFY(!client->voice().soundOn());
        QVERIFY(client->voice().micOn());
        QTest::qWait(150);
        QCOMPARE(roomEvents(backend, me).size(), emitted);
    }
};

// The class has Q_OBJECT inside a .cpp file, so its .moc has to be included after the class
// definition.
QTEST_MAIN(TstRoomVoice)
#include "tst_room_voice.moc"
