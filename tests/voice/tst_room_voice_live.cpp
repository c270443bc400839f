// The room on our LiveKit client with real audio: the backend double hands out tokens for the
// LiveKit test server, other participants are plain clients of it, and what the room's user
// hears is read back from the user's speaker sink.

#include "platform/voice/livekit/livekit_room_client.h"
#include "room/desktop/desktop_stage.h"
#include "tests/support/room_fixture.h"
#include "tests/voice/voice_rig.h"

#include <QTest>

using namespace tilmo;
using namespace tilmo::test;
using tilmo::voice::AudioDevices;

namespace {

// The double names voice rooms by the room id.
const QString kVoiceRoom = QStringLiteral("1");

} // namespace

class TstRoomVoiceLive : public QObject
{
    Q_OBJECT
    std::unique_ptr<VoiceRig> rig;
    BackendDouble backend;
    std::unique_ptr<SinkRecorder> ear;

    // Another participant in the voice room, with a tone in its microphone.
    std::unique_ptr<voice::VoiceRoomClient> peer(const QString &name, double freq)
    {
        rig->addSink(name + QStringLiteral("_mic"));
        rig->addSink(name + QStringLiteral("_ear"));
        auto p = voice::createLiveKitRoomClient(
            nullptr, AudioDevices{name + QStringLiteral("_mic.monitor"), name + "_ear"});
        await(p->connectToRoom(rig->url(), rig->token(name, kVoiceRoom)));
        rig->playTone(name + QStringLiteral("_mic"), freq);
        await(p->localParticipant()->setMicrophoneEnabled(true, kPlainCapture));
        return p;
    }

    bool hears(double freq) { return ear->hears(freq); }
    bool silent(int ms = 300) { return ear->silent(ms); }

    // The room of a seated staff member, voice joined.
    std::unique_ptr<RoomClient> seatedRoom()
    {
        VoiceRoomConfig config = fastConfig();
        config.pollInterval = 60s;
        auto client = std::make_unique<RoomClient>(signIn(backend, {}, "master_ali", "master-pass"),
                                                   roomOne(backend), config);
        client->state->initState();
        if (!waitFor([&] { return client->state->voice().connected(); }))
            qWarning("voice did not come up: %s", qPrintable(client->state->banners().errorText()));
        await(client->state->action("/voice/request"));
        // The seat shows once the seat state has loaded again.
        if (!waitFor([&] { return client->state->allowed(); }, 5000))
            qWarning("not seated: %s", qPrintable(client->state->banners().errorText()));
        return client;
    }

    const SeatEntry *mySeat(const VoiceRoomState &state)
    {
        for (const SeatEntry &s : state.seats().seats())
            if (s.sessionId() == state.session().id())
                return &s;
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        if (!voice::liveKitAvailable(&why))
            QSKIP(qPrintable(why));
        // The sound server first: its socket lives under a path named after the app.
        rig = std::make_unique<VoiceRig>();
        QVERIFY2(rig->start(&why), qPrintable(why));
        initAppEnvironment();
        rig->addSink(QStringLiteral("me_mic"));
        rig->addSink(QStringLiteral("me_ear"));
        // The double's tokens point at the test server and are signed with its secret.
        qputenv("TILMO_VOICE_URL", rig->url().toUtf8());
        QVERIFY(backend.start());
        voice::setVoiceRoomClientFactory([](QObject *parent) {
            return voice::createLiveKitRoomClient(
                parent, AudioDevices{QStringLiteral("me_mic.monitor"), QStringLiteral("me_ear")});
        });
        ear = std::make_unique<SinkRecorder>(QStringLiteral("me_ear"));
        QVERIFY(ear->start());
    }

    void cleanupTestCase()
    {
        voice::setVoiceRoomClientFactory({});
        ear.reset();
        rig.reset();
    }

    void init() { backend.reset(); }

    void soundOffIsSilenceAlsoForAudioPublishedLater()
    {
        auto room = seatedRoom();
        RoomClient &client = *room;
        QVERIFY(client->voice().connected());
        auto a = peer(QStringLiteral("live_a"), 440);
        QVERIFY2(waitFor([&] { return hears(440); }, 15000),
                 "the room never heard the first speaker");

        await(client->toggleSound());
        QVERIFY(!client->voice().soundOn());
        QVERIFY(waitFor([&] { return silent(); }));

        // Someone starts speaking after the switch: still nothing plays.
        auto c = peer(QStringLiteral("live_c"), 660);
        QVERIFY(waitFor([&] {
            for (voice::RemoteParticipant *p : client->liveRoom()->remoteParticipants())
                if (p->identity() == QStringLiteral("live_c"))
                    return !p->audioTrackPublications().isEmpty();
            return false;
        }));
        QTest::qWait(1500);
        QVERIFY2(silent(1200), "audio published after sound off was heard");

        // Sound on: both are heard again.
        await(client->toggleSound());
        QVERIFY(client->voice().soundOn());
        QVERIFY(waitFor([&] { return hears(440) || hears(660); }, 15000));
        rig->stopTone(QStringLiteral("live_a_mic"));
        rig->stopTone(QStringLiteral("live_c_mic"));
        await(a->disconnectFromRoom());
        await(c->disconnectFromRoom());
    }

    void mySeatRingsWhileMyMicrophoneCarriesSpeech()
    {
        auto room = seatedRoom();
        RoomClient &client = *room;
        QVERIFY(client->allowed());
        // Music capture: no processing that would take the test tone away.
        client.seam().voice([](VoiceData &d) { d.stereoMusicMode = true; });
        auto ringing = [&] {
            const SeatEntry *seat = mySeat(*client.state);
            return seat && stageSeatLook(*client.state, *seat, 80).speaking;
        };
        await(client->toggleMic());
        QVERIFY(client->voice().micOn());
        QTest::qWait(600);
        QVERIFY(!client->voice().localSpeaking());
        QVERIFY(!ringing());

        rig->playTone(QStringLiteral("me_mic"), 440);
        QVERIFY(waitFor([&] { return client->voice().localSpeaking(); }));
        QVERIFY(ringing());

        // Microphone off: the flag and the ring go with it, whatever the server says later.
        await(client->toggleMic());
        QVERIFY(!client->voice().micOn());
        QVERIFY(!client->voice().localSpeaking());
        QVERIFY(!ringing());
        rig->stopTone(QStringLiteral("me_mic"));
    }
};

QTEST_MAIN(TstRoomVoiceLive)
#include "tst_room_voice_live.moc"
