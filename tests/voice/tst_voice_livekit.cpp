// Our LiveKit client against the LiveKit-speaking test server, with real capture and playback
// on a private sound server: a tone into one client's microphone, the other's speaker read back.

#include "platform/base/failure.h"
#include "platform/voice/livekit/gst_peer.h"
#include "platform/voice/livekit/livekit_room_client.h"
#include "tests/support/await.h"
#include "tests/voice/voice_rig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace tilmo;
using namespace tilmo::voice;
using tilmo::test::kPlainCapture;
using tilmo::test::SinkRecorder;
using tilmo::test::VoiceRig;
using tilmo::test::waitFor;

namespace {

struct Client
{
    QString name;
    // Before the room: the room's last signals still write here while it goes.
    QStringList speakers;
    std::unique_ptr<SinkRecorder> ear;
    std::unique_ptr<VoiceRoomClient> room;
};

} // namespace

class TestVoiceLiveKit : public QObject
{
    Q_OBJECT

    std::unique_ptr<VoiceRig> rig;
    int rooms = 0;

    std::unique_ptr<Client> client(const QString &name)
    {
        auto c = std::make_unique<Client>();
        c->name = name;
        rig->addSink(name + QStringLiteral("_mic"));
        rig->addSink(name + QStringLiteral("_ear"));
        c->room =
            createLiveKitRoomClient(nullptr, AudioDevices{name + QStringLiteral("_mic.monitor"),
                                                          name + QStringLiteral("_ear")});
        c->ear = std::make_unique<SinkRecorder>(name + QStringLiteral("_ear"));
        c->ear->start();
        Client *raw = c.get();
        connect(c->room.get(), &VoiceRoomClient::activeSpeakersChanged, this,
                [raw](const QStringList &ids) { raw->speakers = ids; });
        return c;
    }

    QString roomName() { return QStringLiteral("room%1").arg(++rooms); }

    void join(Client &c, const QString &room)
    {
        test::await(c.room->connectToRoom(rig->url(), rig->token(c.name, room)));
    }

    static bool hears(Client &c, double freq) { return c.ear->hears(freq); }
    static bool silent(Client &c, int ms = 300) { return c.ear->silent(ms); }

    RemoteParticipant *remote(Client &c, const QString &identity)
    {
        for (RemoteParticipant *p : c.room->remoteParticipants())
            if (p->identity() == identity)
                return p;
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        if (!liveKitAvailable(&why))
            QSKIP(qPrintable(why));
        rig = std::make_unique<VoiceRig>();
        QVERIFY2(rig->start(&why), qPrintable(why));
    }

    void cleanupTestCase() { rig.reset(); }

    void iceServerUrlsBecomeWebrtcUris_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("credential");
        QTest::addColumn<QStringList>("uris");
        QTest::newRow("stun with a port")
            << QStringList{QStringLiteral("stun:stun.example.com:19302")} << QString() << QString()
            << QStringList{QStringLiteral("stun://stun.example.com:19302")};
        QTest::newRow("default ports")
            << QStringList{QStringLiteral("stun:a.example"), QStringLiteral("turn:b.example"),
                           QStringLiteral("turns:c.example")}
            << QStringLiteral("u") << QStringLiteral("p")
            << QStringList{QStringLiteral("stun://a.example:3478"),
                           QStringLiteral("turn://u:p@b.example:3478"),
                           QStringLiteral("turns://u:p@c.example:5349")};
        // LiveKit's credentials are base64 and carry ':', '/', '+' and '='.
        QTest::newRow("credentials escaped, transport kept")
            << QStringList{QStringLiteral("turn:turn.example.com:3478?transport=udp")}
            << QStringLiteral("1700000000:PA_x/y") << QStringLiteral("ab+c/d==")
            << QStringList{QStringLiteral(
                   "turn://1700000000%3APA_x%2Fy:ab%2Bc%2Fd%3D%3D@turn.example.com:3478"
                   "?transport=udp")};
        QTest::newRow("IPv6 host") << QStringList{QStringLiteral("stun:[2001:db8::1]:3478"),
                                                  QStringLiteral("stun:[2001:db8::2]")}
                                   << QString() << QString()
                                   << QStringList{QStringLiteral("stun://[2001:db8::1]:3478"),
                                                  QStringLiteral("stun://[2001:db8::2]:3478")};
        QTest::newRow("kinds webrtcbin lacks are left out")
            << QStringList{QStringLiteral("stuns:a.example:5349"),
                           QStringLiteral("https://a.example"), QStringLiteral("turn:"),
                           QStringLiteral("nonsense")}
            << QString() << QString() << QStringList{};
    }
    void iceServerUrlsBecomeWebrtcUris()
    {
        QFETCH(QStringList, urls);
        QFETCH(QString, username);
        QFETCH(QString, credential);
        QFETCH(QStringList, uris);
        QCOMPARE(livekit::webrtcIceUris(livekit::IceServer{urls, username, credential}), uris);
    }

    void iceServersOfTheJoinReachBothPeerConnections()
    {
        QVERIFY(rig->iceServers(true).value(QStringLiteral("on")).toBool());
        const QString room = roomName();
        auto a = client(QStringLiteral("ice_a"));
        auto b = client(QStringLiteral("ice_b"));
        join(*a, room);
        join(*b, room);
        rig->playTone(QStringLiteral("ice_a_mic"), 440);
        test::await(a->room->localParticipant()->setMicrophoneEnabled(true, kPlainCapture));
        QVERIFY(waitFor([&] { return hears(*b, 440); }, 15000));

        // A's publisher and B's subscriber both asked the STUN server for their address and
        // came back to the TURN server with its user name, intact through the escaping.
        QJsonObject seen;
        QSet<int> ports;
        const bool both = waitFor([&] {
            seen = rig->iceServers();
            ports.clear();
            for (const QJsonValue &v : seen.value(QStringLiteral("allocations")).toArray())
                if (v[QStringLiteral("username")] == seen.value(QStringLiteral("username")))
                    ports.insert(v[QStringLiteral("port")].toInt());
            return seen.value(QStringLiteral("bindings")).toInt() >= 2 && ports.size() >= 2;
        });
        rig->iceServers(false);
        rig->stopTone(QStringLiteral("ice_a_mic"));
        QVERIFY2(both, QJsonDocument(seen).toJson(QJsonDocument::Compact).constData());
    }

    void signallingJoinSeesOthersAndLeave()
    {
        const QString room = roomName();
        auto a = client(QStringLiteral("sig_a"));
        auto b = client(QStringLiteral("sig_b"));
        join(*a, room);
        QCOMPARE(a->room->state(), VoiceRoomClient::State::Connected);
        QVERIFY(a->room->localParticipant());
        QCOMPARE(a->room->localParticipant()->identity(), QStringLiteral("sig_a"));
        QVERIFY(a->room->remoteParticipants().isEmpty());

        join(*b, room);
        // B learns of A at join, A of B from the participant update.
        QVERIFY(remote(*b, QStringLiteral("sig_a")));
        QVERIFY(waitFor([&] { return remote(*a, QStringLiteral("sig_b")) != nullptr; }));

        test::await(b->room->disconnectFromRoom());
        QCOMPARE(b->room->state(), VoiceRoomClient::State::Disconnected);
        QVERIFY(!b->room->localParticipant());
        QVERIFY(waitFor([&] { return a->room->remoteParticipants().isEmpty(); }));
    }

    void badTokenFailsClearly_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wrong secret")
            << QStringLiteral("not-the-secret") << QStringLiteral("رفض خادم الصوت رمز الدخول");
    }
    void badTokenFailsClearly()
    {
        QFETCH(QString, secret);
        QFETCH(QString, expected);
        auto a = client(QStringLiteral("bad_a"));
        QString failure;
        try {
            test::await(a->room->connectToRoom(
                rig->url(), rig->token(QStringLiteral("bad_a"), roomName(), secret)));
        } catch (const Failure &f) {
            failure = f.text();
        }
        QVERIFY2(failure.contains(expected), qPrintable(failure));
        QCOMPARE(a->room->state(), VoiceRoomClient::State::Disconnected);
        QVERIFY(!a->room->localParticipant());
    }

    void unreachableServerFails()
    {
        auto a = client(QStringLiteral("far_a"));
        QString failure;
        try {
            test::await(
                a->room->connectToRoom(QStringLiteral("ws://127.0.0.1:1"), QStringLiteral("x")));
        } catch (const Failure &f) {
            failure = f.text();
        }
        QVERIFY2(failure.contains(QStringLiteral("تعذّر الاتصال بخادم الصوت")), qPrintable(failure));
    }

    void toneReachesTheOtherSideAndSpeakersFollow()
    {
        const QString room = roomName();
        auto a = client(QStringLiteral("tone_a"));
        auto b = client(QStringLiteral("tone_b"));
        join(*a, room);
        join(*b, room);
        rig->playTone(QStringLiteral("tone_a_mic"), 440);
        test::await(a->room->localParticipant()->setMicrophoneEnabled(true, kPlainCapture));
        QVERIFY(a->room->localParticipant()->microphoneEnabled());

        QVERIFY2(waitFor([&] { return hears(*b, 440); }, 15000), "B never heard A's 440 Hz tone");
        QVERIFY(!hears(*b, 660));
        QVERIFY(waitFor([&] { return b->speakers.contains(QStringLiteral("tone_a")); }));
        QVERIFY(a->speakers.contains(QStringLiteral("tone_a")) ||
                waitFor([&] { return a->speakers.contains(QStringLiteral("tone_a")); }));

        // Microphone off: silence on B's side within 500 ms of the switch, measured on B's
        // recorded stream, and A leaves the speakers.
        const qint64 mutedAt = VoiceRig::now();
        test::await(a->room->localParticipant()->setMicrophoneEnabled(false, kPlainCapture));
        QVERIFY(!a->room->localParticipant()->microphoneEnabled());
        QVERIFY(waitFor([&] { return b->ear->position() > b->ear->positionAt(mutedAt + 1500); }));
        const qint64 from = b->ear->positionAt(mutedAt);
        const qint64 last = b->ear->lastLoud(from, b->ear->positionAt(mutedAt + 1500));
        const qint64 soundAfterOff = last < 0 ? 0 : b->ear->msAt(last) - mutedAt;
        QVERIFY(waitFor([&] { return !b->speakers.contains(QStringLiteral("tone_a")); }));

        // On again: heard again.
        test::await(a->room->localParticipant()->setMicrophoneEnabled(true, kPlainCapture));
        QVERIFY(waitFor([&] { return hears(*b, 440); }));

        // The time sound takes from A's microphone to B's speaker on this machine right now:
        // the tone stopped and started again, its onset on both sides.
        SinkRecorder mouth(QStringLiteral("tone_a_mic"));
        QVERIFY(mouth.start());
        rig->stopTone(QStringLiteral("tone_a_mic"));
        QVERIFY(waitFor([&] { return silent(*b, 400) && mouth.silent(400); }));
        const qint64 mouthFrom = mouth.position();
        const qint64 earFrom = b->ear->position();
        rig->playTone(QStringLiteral("tone_a_mic"), 440);
        qint64 said = -1;
        qint64 heard = -1;
        QVERIFY(waitFor([&] {
            said = mouth.firstLoud(mouthFrom);
            heard = b->ear->firstLoud(earFrom);
            return said >= 0 && heard >= 0;
        }));
        const qint64 path = b->ear->msAt(heard) - mouth.msAt(said);
        rig->stopTone(QStringLiteral("tone_a_mic"));
        // The 500 ms hold where the path takes what it should (150 ms); a loaded machine that
        // slows the path gets that much more, so the rule weighs the switch, not the machine.
        // A switch that leaves sound flowing fails either way.
        const qint64 allowed = 500 + std::max<qint64>(0, path - 150);
        QVERIFY2(soundAfterOff <= allowed,
                 qPrintable(QStringLiteral("sound went on %1 ms after the switch (sound takes "
                                           "%2 ms to arrive now; %3 ms allowed)")
                                .arg(soundAfterOff)
                                .arg(path)
                                .arg(allowed)));
    }

    void ownSpeakingFlagFollowsMyMicrophone()
    {
        auto a = client(QStringLiteral("own_a"));
        join(*a, roomName());
        QSignalSpy flags(a->room.get(), &VoiceRoomClient::localSpeakingChanged);
        LocalParticipant *me = a->room->localParticipant();
        // A live microphone with nothing in it: not speaking.
        test::await(me->setMicrophoneEnabled(true, kPlainCapture));
        QTest::qWait(800);
        QVERIFY(!me->isSpeaking());
        QVERIFY(flags.isEmpty());

        // Sound in the microphone: my flag comes from what I capture, with or without the
        // server; a pause ends it once the hangover has passed.
        rig->playTone(QStringLiteral("own_a_mic"), 440);
        QVERIFY(waitFor([&] { return me->isSpeaking(); }));
        QCOMPARE(flags.count(), 1);
        QCOMPARE(flags.last().first().toBool(), true);
        rig->stopTone(QStringLiteral("own_a_mic"));
        QVERIFY(waitFor([&] { return !me->isSpeaking(); }));
        QCOMPARE(flags.last().first().toBool(), false);

        // Speaking, then the microphone goes off: the flag drops with the switch, and sound
        // into a switched-off microphone raises nothing.
        rig->playTone(QStringLiteral("own_a_mic"), 440);
        QVERIFY(waitFor([&] { return me->isSpeaking(); }));
        test::await(me->setMicrophoneEnabled(false, kPlainCapture));
        QVERIFY(!me->isSpeaking());
        const int seen = int(flags.count());
        QTest::qWait(600);
        QCOMPARE(flags.count(), seen);
        QVERIFY(!me->isSpeaking());
        rig->stopTone(QStringLiteral("own_a_mic"));
    }

    void soundOffSilencesAlsoLaterTracks()
    {
        const QString room = roomName();
        auto a = client(QStringLiteral("snd_a"));
        auto b = client(QStringLiteral("snd_b"));
        auto c = client(QStringLiteral("snd_c"));
        join(*a, room);
        join(*b, room);
        rig->playTone(QStringLiteral("snd_a_mic"), 440);
        rig->playTone(QStringLiteral("snd_c_mic"), 660);
        test::await(a->room->localParticipant()->setMicrophoneEnabled(true, kPlainCapture));
        QVERIFY(waitFor([&] { return hears(*b, 440); }, 15000));

        // B's sound off: what plays now stops, and C, who publishes afterwards, stays unheard.
        b->room->setAutoSubscribe(false);
        for (RemoteParticipant *p : b->room->remoteParticipants())
            for (RemoteTrackPublication *t : p->audioTrackPublications())
                test::await(t->unsubscribe());
        QVERIFY(waitFor([&] { return silent(*b); }));
        join(*c, room);
        test::await(c->room->localParticipant()->setMicrophoneEnabled(true, kPlainCapture));
        QVERIFY(waitFor([&] {
            RemoteParticipant *pc = remote(*b, QStringLiteral("snd_c"));
            return pc && !pc->audioTrackPublications().isEmpty();
        }));
        QVERIFY(
            !remote(*b, QStringLiteral("snd_c"))->audioTrackPublications().first()->subscribed());
        QTest::qWait(1500);
        QVERIFY(silent(*b, 1200));

        // Sound on again: both are heard.
        b->room->setAutoSubscribe(true);
        for (RemoteParticipant *p : b->room->remoteParticipants())
            for (RemoteTrackPublication *t : p->audioTrackPublications())
                test::await(t->subscribe());
        QVERIFY(waitFor([&] { return hears(*b, 660) || hears(*b, 440); }, 15000));
        rig->stopTone(QStringLiteral("snd_a_mic"));
        rig->stopTone(QStringLiteral("snd_c_mic"));
    }

    void officialClientHearsUsAndWeHearIt()
    {
        const QString room = roomName();
        auto a = client(QStringLiteral("judged_a"));
        join(*a, room);
        rig->playTone(QStringLiteral("judged_a_mic"), 440);
        test::await(a->room->localParticipant()->setMicrophoneEnabled(true, kPlainCapture));

        // The official LiveKit client: it publishes 660 Hz and tells what it hears.
        QProcess judge;
        judge.setWorkingDirectory(QStringLiteral(TILMO_VOICE_SERVER_DIR));
        judge.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        judge.start(QStringLiteral(TILMO_TEST_NODE),
                    {QStringLiteral("judge.mjs"), QStringLiteral("--url"), rig->url(),
                     QStringLiteral("--token"), rig->token(QStringLiteral("judge"), room),
                     QStringLiteral("--tone"), QStringLiteral("660")});
        bool judgeHeardUs = false;
        QStringList seen;
        const bool both = waitFor(
            [&] {
                while (judge.canReadLine()) {
                    const QJsonObject e = QJsonDocument::fromJson(judge.readLine()).object();
                    seen.append(e.value(QStringLiteral("event")).toString());
                    if (e.value(QStringLiteral("event")) == QStringLiteral("heard") &&
                        e.value(QStringLiteral("identity")) == QStringLiteral("judged_a") &&
                        e.value(QStringLiteral("rms")).toDouble() > 0.01 &&
                        qAbs(e.value(QStringLiteral("freq")).toDouble() - 440) <= 20)
                        judgeHeardUs = true;
                }
                return judgeHeardUs && hears(*a, 660);
            },
            30000);
        if (!both)
            qWarning() << "judge events:" << seen << "judge heard us:" << judgeHeardUs;
        QVERIFY(both);
        judge.write("quit\n");
        judge.waitForFinished(5000);
        rig->stopTone(QStringLiteral("judged_a_mic"));
    }

    // The test server sends a new track's packets to a subscriber only once the subscriber
    // answered an offer naming it: sent earlier, they reach a client that cannot tell them
    // from anything else.
    void aTrackAddedWhileAnOfferIsOutWaitsForTheNextAnswer()
    {
        const QString room = roomName();
        auto x = client(QStringLiteral("neg_x"));
        auto a = client(QStringLiteral("neg_a"));
        auto b = client(QStringLiteral("neg_b"));
        join(*x, room);
        QCOMPARE(rig->holdAnswers(QStringLiteral("neg_x"), true), 0);
        rig->playTone(QStringLiteral("neg_b_mic"), 660);
        join(*a, room);
        test::await(a->room->localParticipant()->setMicrophoneEnabled(true, kPlainCapture));
        // The offer naming A's track is out: X answered it, the server has not seen that yet.
        QVERIFY(waitFor([&] { return rig->holdAnswers(QStringLiteral("neg_x"), true) == 1; }));

        join(*b, room);
        test::await(b->room->localParticipant()->setMicrophoneEnabled(true, kPlainCapture));
        // The server's count of `publisher`'s packets: those it got, or what it did with
        // them for X.
        auto packets = [&](const QString &publisher, const char *what) {
            for (const QJsonValue &t : rig->stats(room).value(QStringLiteral("tracks")).toArray()) {
                if (t[QStringLiteral("publisher")].toString() != publisher)
                    continue;
                const QJsonValue toX = t[QStringLiteral("to")][QStringLiteral("neg_x")];
                const QJsonValue counts = qstrcmp(what, "received") == 0
                                              ? t[QStringLiteral("received")]
                                              : toX[QLatin1String(what)];
                return counts[QStringLiteral("all")].toInt();
            }
            return 0;
        };
        QVERIFY(waitFor([&] { return packets(QStringLiteral("neg_b"), "unready") > 0; }));

        // The answer to the first offer, which knew nothing of B's track: A's packets flow to
        // X, B's wait for the answer to the next offer.
        QCOMPARE(rig->releaseAnswer(QStringLiteral("neg_x")), 0);
        QVERIFY(waitFor([&] { return packets(QStringLiteral("neg_a"), "sent") > 0; }));
        const int got = packets(QStringLiteral("neg_b"), "received");
        // A second's worth of B's packets.
        QVERIFY(waitFor([&] { return packets(QStringLiteral("neg_b"), "received") > got + 50; }));
        QCOMPARE(packets(QStringLiteral("neg_b"), "sent"), 0);

        // That answer too: X hears B.
        QVERIFY(waitFor([&] { return rig->holdAnswers(QStringLiteral("neg_x"), true) == 1; }));
        QCOMPARE(rig->holdAnswers(QStringLiteral("neg_x"), false), 0);
        QVERIFY(waitFor([&] { return packets(QStringLiteral("neg_b"), "sent") > 0; }));
        QVERIFY2(waitFor([&] { return hears(*x, 660); }, 15000), "X never heard B's tone");
        rig->stopTone(QStringLiteral("neg_b_mic"));
    }

    void aCutSignalResumesAndKeepsTheMediaFlowing()
    {
        const QString room = roomName();
        auto a = client(QStringLiteral("res_a"));
        auto b = client(QStringLiteral("res_b"));
        join(*a, room);
        join(*b, room);
        rig->playTone(QStringLiteral("res_a_mic"), 440);
        test::await(a->room->localParticipant()->setMicrophoneEnabled(true, kPlainCapture));
        QVERIFY(waitFor([&] { return hears(*b, 440); }, 15000));
        LocalParticipant *before = a->room->localParticipant();
        auto trackSeenByB = [&] {
            RemoteParticipant *pa = remote(*b, QStringLiteral("res_a"));
            return pa && !pa->audioTrackPublications().isEmpty()
                       ? pa->audioTrackPublications().first()->sid()
                       : QString();
        };
        const QString track = trackSeenByB();
        QVERIFY(!track.isEmpty());

        QSignalSpy back(a->room.get(), &VoiceRoomClient::reconnected);
        QList<VoiceRoomClient::State> states;
        connect(a->room.get(), &VoiceRoomClient::stateChanged, this,
                [&states](VoiceRoomClient::State s) { states << s; });
        QCOMPARE(rig->dropSignal(QStringLiteral("res_a")), 1);
        QVERIFY(waitFor([&] { return back.count() == 1; }));
        QCOMPARE(states, (QList<VoiceRoomClient::State>{VoiceRoomClient::State::Reconnecting,
                                                        VoiceRoomClient::State::Connected}));
        // Resumed, not joined anew: the same participant, the microphone still on, and the
        // same publication on B's side (a new join publishes a new track); B still hears it.
        QCOMPARE(a->room->localParticipant(), before);
        QVERIFY(before->microphoneEnabled());
        QCOMPARE(trackSeenByB(), track);
        QVERIFY(waitFor([&] { return hears(*b, 440); }));

        // Signalling works again: the microphone switch reaches B.
        test::await(a->room->localParticipant()->setMicrophoneEnabled(false, kPlainCapture));
        QVERIFY(waitFor([&] { return silent(*b); }));
        QVERIFY(waitFor([&] { return !b->speakers.contains(QStringLiteral("res_a")); }));
        rig->stopTone(QStringLiteral("res_a_mic"));
    }

    void serverRestartRejoinsAndRepublishes()
    {
        const QString room = roomName();
        auto a = client(QStringLiteral("rst_a"));
        auto b = client(QStringLiteral("rst_b"));
        join(*a, room);
        join(*b, room);
        rig->playTone(QStringLiteral("rst_a_mic"), 440);
        test::await(a->room->localParticipant()->setMicrophoneEnabled(true, kPlainCapture));
        QVERIFY(waitFor([&] { return hears(*b, 440); }, 15000));

        QSignalSpy aBack(a->room.get(), &VoiceRoomClient::reconnected);
        QSignalSpy bBack(b->room.get(), &VoiceRoomClient::reconnected);
        rig->stopServer();
        QVERIFY(waitFor([&] { return a->room->state() == VoiceRoomClient::State::Reconnecting; }));
        QVERIFY(waitFor([&] { return silent(*b); }));
        QString why;
        QVERIFY2(rig->startServer(&why), qPrintable(why));
        QVERIFY(waitFor([&] { return aBack.count() == 1 && bBack.count() == 1; }, 30000));
        QCOMPARE(a->room->state(), VoiceRoomClient::State::Connected);
        QVERIFY(a->room->localParticipant()->microphoneEnabled());
        QVERIFY2(waitFor([&] { return hears(*b, 440); }, 15000),
                 "B did not hear A after the restart");
        rig->stopTone(QStringLiteral("rst_a_mic"));
    }
};

QTEST_GUILESS_MAIN(TestVoiceLiveKit)
#include "tst_voice_livekit.moc"
