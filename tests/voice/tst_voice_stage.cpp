// A full stage: five of our clients in one room on the test server, each speaker with a tone
// of its own, told apart by frequency on every other client's speaker sink.

#include "platform/voice/livekit/livekit_room_client.h"
#include "tests/support/await.h"
#include "tests/voice/voice_rig.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QStringList>
#include <QTest>

#include <memory>
#include <vector>

using namespace tilmo;
using namespace tilmo::voice;
using tilmo::test::kPlainCapture;
using tilmo::test::SinkRecorder;
using tilmo::test::VoiceRig;
using tilmo::test::waitFor;

namespace {

// How long a speaker who starts talking may take to be heard by everyone. A quiet machine
// takes well under a second (300 ms of that are the tone the check listens to); one whose
// every core is busy took up to 6 s, and 11 s for everyone starting at once. A track that
// never becomes audible fails either way.
constexpr int kHeardLimitMs = 10000;
constexpr int kMixedLimitMs = 20000;
// Of 300 ms on a sink carrying four tones at once, what each one's share must reach.
constexpr double kMixedShare = 0.08;

struct Client
{
    QString name;
    double freq = 0;
    std::unique_ptr<SinkRecorder> ear;
    std::unique_ptr<VoiceRoomClient> room;
};

int tracksKnown(Client &c)
{
    int n = 0;
    for (RemoteParticipant *p : c.room->remoteParticipants())
        n += int(p->audioTrackPublications().size());
    return n;
}

// The share of `freq` in the last 300 ms of `c`'s speaker.
double shareOf(Client &c, double freq)
{
    const qint64 end = c.ear->position();
    return c.ear->toneShare(end - SinkRecorder::kRate * 3 / 10, end, freq);
}

} // namespace

class TestVoiceStage : public QObject
{
    Q_OBJECT

    std::unique_ptr<VoiceRig> rig;

    std::unique_ptr<Client> client(const QString &name, double freq, const QString &room)
    {
        auto c = std::make_unique<Client>();
        c->name = name;
        c->freq = freq;
        rig->addSink(name + QStringLiteral("_mic"));
        rig->addSink(name + QStringLiteral("_ear"));
        c->ear = std::make_unique<SinkRecorder>(name + QStringLiteral("_ear"));
        c->ear->start();
        c->room =
            createLiveKitRoomClient(nullptr, AudioDevices{name + QStringLiteral("_mic.monitor"),
                                                          name + QStringLiteral("_ear")});
        test::await(c->room->connectToRoom(rig->url(), rig->token(name, room)));
        return c;
    }

    // `speaker` starts talking: every client in `listeners` but the speaker hears its tone
    // within the limit.
    void heardByEveryone(const QString &room, Client &speaker,
                         const std::vector<Client *> &listeners)
    {
        QElapsedTimer since;
        since.start();
        rig->playTone(speaker.name + QStringLiteral("_mic"), speaker.freq);
        QStringList deaf;
        const bool all = waitFor(
            [&] {
                deaf.clear();
                for (Client *c : listeners)
                    if (c != &speaker && !c->ear->hears(speaker.freq))
                        deaf.append(c->name);
                return deaf.isEmpty();
            },
            kHeardLimitMs);
        if (!all)
            qWarning().noquote() << "the server's counts:"
                                 << QJsonDocument(rig->stats(room)).toJson(QJsonDocument::Compact);
        QVERIFY2(all, qPrintable(QStringLiteral("%1 (%2 Hz) not heard after %3 ms by %4")
                                     .arg(speaker.name)
                                     .arg(speaker.freq)
                                     .arg(since.elapsed())
                                     .arg(deaf.join(QStringLiteral(", ")))));
        qInfo("%s heard by everyone after %lld ms", qPrintable(speaker.name), since.elapsed());
        rig->stopTone(speaker.name + QStringLiteral("_mic"));
        QVERIFY(waitFor([&] {
            for (Client *c : listeners)
                if (!c->ear->silent())
                    return false;
            return true;
        }));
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

    // Everyone joins, then each one's microphone goes on in turn: every client takes in the
    // others' tracks while its playback runs.
    void everySpeakerReachesEveryOtherClient()
    {
        const QString room = QStringLiteral("stage");
        const std::vector<double> tones{400, 550, 700, 850, 1000};
        std::vector<std::unique_ptr<Client>> clients;
        std::vector<Client *> everyone;
        for (size_t i = 0; i < tones.size(); ++i) {
            clients.push_back(client(QStringLiteral("stage_%1").arg(i), tones[i], room));
            everyone.push_back(clients.back().get());
        }
        for (Client *c : everyone)
            test::await(c->room->localParticipant()->setMicrophoneEnabled(true, kPlainCapture));
        // What a user waits for: every speaker listed.
        QVERIFY(waitFor(
            [&] {
                for (Client *c : everyone)
                    if (tracksKnown(*c) < int(everyone.size()) - 1)
                        return false;
                return true;
            },
            30000));

        for (Client *speaker : everyone) {
            heardByEveryone(room, *speaker, everyone);
            if (QTest::currentTestFailed())
                return;
        }

        // Everyone at once: each speaker carries the four others, never itself.
        for (Client *c : everyone)
            rig->playTone(c->name + QStringLiteral("_mic"), c->freq);
        QString wrong;
        QElapsedTimer mixedSince;
        mixedSince.start();
        const bool mixed = waitFor(
            [&] {
                wrong.clear();
                for (Client *c : everyone) {
                    for (Client *other : everyone) {
                        const double share = shareOf(*c, other->freq);
                        if (other == c ? share > kMixedShare / 2 : share < kMixedShare)
                            wrong += QStringLiteral("%1 has %2 Hz at %3; ")
                                         .arg(c->name)
                                         .arg(other->freq)
                                         .arg(share, 0, 'f', 2);
                    }
                }
                return wrong.isEmpty();
            },
            kMixedLimitMs);
        QVERIFY2(mixed, qPrintable(wrong));
        qInfo("everyone heard the four others after %lld ms", mixedSince.elapsed());
        for (Client *c : everyone)
            rig->stopTone(c->name + QStringLiteral("_mic"));
        for (Client *c : everyone)
            test::await(c->room->disconnectFromRoom());
    }

    // A speaker leaves and someone comes later: the playback that carried the one who left
    // takes the newcomer, and the ones still there are still heard.
    void aSpeakerLeavesAndANewcomerIsHeard()
    {
        const QString room = QStringLiteral("turnover");
        auto a = client(QStringLiteral("turn_a"), 400, room);
        auto b = client(QStringLiteral("turn_b"), 550, room);
        auto c = client(QStringLiteral("turn_c"), 700, room);
        for (Client *x : {a.get(), b.get(), c.get()})
            test::await(x->room->localParticipant()->setMicrophoneEnabled(true, kPlainCapture));
        QVERIFY(waitFor([&] { return tracksKnown(*a) == 2 && tracksKnown(*b) == 2; }, 30000));
        heardByEveryone(room, *c, {a.get(), b.get()});

        test::await(c->room->disconnectFromRoom());
        QVERIFY(waitFor([&] { return tracksKnown(*a) == 1 && tracksKnown(*b) == 1; }));
        auto d = client(QStringLiteral("turn_d"), 850, room);
        test::await(d->room->localParticipant()->setMicrophoneEnabled(true, kPlainCapture));
        QVERIFY(waitFor([&] { return tracksKnown(*a) == 2 && tracksKnown(*b) == 2; }, 30000));
        heardByEveryone(room, *d, {a.get(), b.get()});
        heardByEveryone(room, *a, {b.get(), d.get()});
        for (Client *x : {a.get(), b.get(), d.get()})
            test::await(x->room->disconnectFromRoom());
    }
};

QTEST_GUILESS_MAIN(TestVoiceStage)
#include "tst_voice_stage.moc"
