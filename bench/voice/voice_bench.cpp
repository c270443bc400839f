// Voice over loopback through the LiveKit test server, on a private sound server, with 2, 5
// and 8 of our clients publishing in one room:
// - tone bursts, each speaker in turn, each with a tone of its own; every other client of ours
//   and one more listening client of ours (in a process of its own) hear them on their speaker
//   sinks, and the official client (the judge) hears them in the same room. Mouth to ear is
//   the onset on the speaker's microphone sink against the onset on each listener's sink (for
//   the judge, the moment its first loud 10 ms reached it);
// - what the test server did with the bursts' packets (its own counters), to tell a lost burst
//   of ours from one the server never forwarded;
// - then everyone talks at once: the CPU share and the memory of the listening client, and the
//   sound server's CPU share meanwhile (every stream a client plays costs it work).
// A last room has 4 speakers talking at once and the listening client alone.
// Each room's figures carry the machine's load average.
//
// usage: bench_voice [--clients 2,5,8] [--bursts N] [--seconds S] [--cpu-speakers 4]
//                    [--latency-only | --cpu-only] [--realtime]
// The bursts of a room are N rounded up to a whole number of rounds of its speakers.
// --realtime runs the bench and everything it starts (the test server, the clients) at a
// real-time priority, and the sound server one above, where the system allows it: on a machine
// others keep busy the figures are then those of a quiet one (a desktop's sound server runs at
// a real-time priority of its own).

#include "platform/voice/livekit/livekit_room_client.h"
#include "tests/support/await.h"
#include "tests/voice/voice_rig.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sched.h>
#include <unistd.h>
#include <vector>

using namespace tilmo;
using namespace tilmo::voice;
using tilmo::test::kPlainCapture;
using tilmo::test::SinkRecorder;
using tilmo::test::VoiceRig;
using tilmo::test::waitFor;

namespace {

constexpr double kOnsetThreshold = 0.02;
// How long a burst waits to be heard by everyone before it counts as lost where it was not.
constexpr int kBurstLimitMs = 6000;
// A burst goes on this long once everyone heard it, and the silence after it this long.
constexpr int kBurstTailMs = 250;
constexpr int kPauseMs = 700;
// The room is ready when every speaker's microphone track is listed everywhere and the server
// has sent each listener a second of each track: a person who just joined hears nobody before
// the media connection is up, whatever the list shows (it comes with the join reply, the
// connection some hundred milliseconds later).
constexpr int kReadyLimitMs = 30000;
constexpr int kFlowingPackets = 50;
// Mouth to ear above this is listed burst by burst, to show where a tail comes from.
constexpr double kWorstGoalMs = 250;

double speakerTone(int i)
{
    return 350 + 100 * i;
}

QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return "?";
    return f.readAll().split(' ').mid(0, 3).join(' ');
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double worst(const std::vector<double> &v)
{
    return v.empty() ? -1 : *std::max_element(v.begin(), v.end());
}

// Fields of /proc/<pid>/stat after the command's name, from the state on.
QList<QByteArray> statFields(const QString &pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 ? QList<QByteArray>{} : stat.mid(close + 2).split(' ');
}

// CPU seconds so far of process `pid`; -1 when it is gone.
double cpuSecondsOf(const QString &pid)
{
    const QList<QByteArray> fields = statFields(pid);
    // utime and stime are fields 14 and 15, 12 and 13 after the name.
    if (fields.size() <= 12)
        return -1;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// Context switches so far of the threads process `pid` has now: each is a thread going to sleep
// or being put aside, what a pipeline's hand-offs from thread to thread cost.
double switchesOf(const QString &pid)
{
    double n = 0;
    for (const QString &task : QDir(QStringLiteral("/proc/%1/task").arg(pid))
                                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(QStringLiteral("/proc/%1/task/%2/status").arg(pid, task));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:") ||
                line.startsWith("nonvoluntary_ctxt_switches:"))
                n += line.mid(line.indexOf(':') + 1).trimmed().toDouble();
    }
    return n;
}

double rssMbOf(const QString &pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// This process's child named `name` (the private sound server); empty when there is none.
QString childNamed(const QByteArray &name)
{
    const QByteArray me = QByteArray::number(QCoreApplication::applicationPid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (!entry.at(0).isDigit())
            continue;
        QFile f(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
        if (open < 0 || close < 0 || stat.mid(open + 1, close - open - 1) != name)
            continue;
        if (stat.mid(close + 2).split(' ').value(1) == me)
            return entry;
    }
    return {};
}

// The listening client of ours in a process of its own: joins, says "rss-before", "joined"
// and "tracks N" whenever the number of tracks it knows of changes, and leaves when its input
// closes.
int listen(const QString &url, const QString &token, const QString &name)
{
    std::printf("rss-before %.1f\n", rssMbOf(QStringLiteral("self")));
    std::fflush(stdout);
    auto client =
        createLiveKitRoomClient(nullptr, AudioDevices{name + QStringLiteral("_mic.monitor"),
                                                      name + QStringLiteral("_ear")});
    test::await(client->connectToRoom(url, token));
    std::printf("joined\n");
    std::fflush(stdout);
    // Idle in the event loop as the app does: QTest::qWait wakes every 10 ms, which would be
    // counted as the client's own CPU.
    QEventLoop loop;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            loop.quit();
    });
    int told = -1;
    QTimer count;
    QObject::connect(&count, &QTimer::timeout, &loop, [&] {
        int tracks = 0;
        for (RemoteParticipant *p : client->remoteParticipants())
            tracks += int(p->audioTrackPublications().size());
        if (tracks != told) {
            told = tracks;
            std::printf("tracks %d\n", tracks);
            std::fflush(stdout);
        }
    });
    count.start(100);
    loop.exec();
    test::await(client->disconnectFromRoom());
    return 0;
}

struct Onset
{
    qint64 at;
    double freq;
};

// The official client in the room, listening.
class Judge
{
public:
    Judge(VoiceRig &rig, const QString &identity, const QString &room)
    {
        process_.setWorkingDirectory(QStringLiteral(TILMO_VOICE_SERVER_DIR));
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        test::endWithParent(process_);
        process_.start(QStringLiteral(TILMO_TEST_NODE),
                       {QStringLiteral("judge.mjs"), QStringLiteral("--url"), rig.url(),
                        QStringLiteral("--token"), rig.token(identity, room)});
    }
    ~Judge()
    {
        process_.write("quit\n");
        if (!process_.waitForFinished(5000))
            process_.kill();
    }
    void read()
    {
        while (process_.canReadLine()) {
            const QJsonObject e = QJsonDocument::fromJson(process_.readLine()).object();
            const QString event = e.value(QStringLiteral("event")).toString();
            const QString who = e.value(QStringLiteral("identity")).toString();
            if (event == QStringLiteral("joined"))
                joined_ = true;
            else if (event == QStringLiteral("track"))
                tracks_[who] = true;
            else if (event == QStringLiteral("onset"))
                onsets_[who].push_back({qint64(e.value(QStringLiteral("at")).toDouble()),
                                        e.value(QStringLiteral("freq")).toDouble()});
            else if (event == QStringLiteral("error"))
                std::fprintf(stderr, "judge: %s\n",
                             qPrintable(e.value(QStringLiteral("text")).toString()));
        }
    }
    bool joined()
    {
        read();
        return joined_;
    }
    int tracks()
    {
        read();
        return int(tracks_.size());
    }
    // The first onset from `identity` at or after `since` (steady-clock ms).
    const Onset *onsetAfter(const QString &identity, qint64 since)
    {
        read();
        for (const Onset &o : onsets_[identity])
            if (o.at >= since)
                return &o;
        return nullptr;
    }

private:
    QProcess process_;
    bool joined_ = false;
    std::map<QString, bool> tracks_;
    std::map<QString, std::vector<Onset>> onsets_;
};

struct Hearing
{
    int bursts = 0;
    int heard = 0;
    int forwarded = 0;
    std::vector<double> latencies;
};

// The listening client of ours in its own process.
class Listener
{
public:
    Listener(VoiceRig &rig, const QString &name, const QString &room)
        : name(name)
        , ear(name + QStringLiteral("_ear"))
    {
        rig.addSink(name + QStringLiteral("_mic"));
        rig.addSink(name + QStringLiteral("_ear"));
        ear.start();
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        test::endWithParent(process_);
        process_.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--listen"), rig.url(), rig.token(name, room), name});
    }
    ~Listener()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000))
            process_.kill();
    }
    void read()
    {
        while (process_.canReadLine()) {
            const QByteArray line = process_.readLine().trimmed();
            if (line == "joined")
                joined_ = true;
            else if (line.startsWith("tracks "))
                tracks_ = line.mid(7).toInt();
            else if (line.startsWith("rss-before "))
                rssBefore_ = line.mid(11).toDouble();
        }
    }
    bool joined()
    {
        read();
        return joined_;
    }
    int tracks()
    {
        read();
        return tracks_;
    }
    QString pid() const { return QString::number(process_.processId()); }
    double rssBefore() const { return rssBefore_; }

    QString name;
    SinkRecorder ear;
    Hearing hearing;

private:
    QProcess process_;
    bool joined_ = false;
    int tracks_ = 0;
    double rssBefore_ = -1;
};

struct Speaker
{
    QString name;
    double freq = 0;
    std::unique_ptr<SinkRecorder> mouth;
    std::unique_ptr<SinkRecorder> ear;
    std::unique_ptr<VoiceRoomClient> client;
};

std::unique_ptr<Speaker> speaker(VoiceRig &rig, const QString &name, double freq,
                                 const QString &room)
{
    auto s = std::make_unique<Speaker>();
    s->name = name;
    s->freq = freq;
    rig.addSink(name + QStringLiteral("_mic"));
    rig.addSink(name + QStringLiteral("_ear"));
    s->mouth = std::make_unique<SinkRecorder>(name + QStringLiteral("_mic"));
    s->ear = std::make_unique<SinkRecorder>(name + QStringLiteral("_ear"));
    s->mouth->start();
    s->ear->start();
    s->client = createLiveKitRoomClient(nullptr, AudioDevices{name + QStringLiteral("_mic.monitor"),
                                                              name + QStringLiteral("_ear")});
    test::await(s->client->connectToRoom(rig.url(), rig.token(name, room)));
    test::await(s->client->localParticipant()->setMicrophoneEnabled(true, kPlainCapture));
    return s;
}

// Whether the server sent at least kFlowingPackets of each of `publishers`' tracks to each of
// `listeners` (all but the publisher itself).
bool flowingToAll(const QJsonObject &stats, const QStringList &publishers,
                  const QStringList &listeners)
{
    int tracks = 0;
    for (const QJsonValue &t : stats.value(QStringLiteral("tracks")).toArray()) {
        const QString publisher = t[QStringLiteral("publisher")].toString();
        if (!publishers.contains(publisher))
            continue;
        ++tracks;
        const QJsonObject to = t[QStringLiteral("to")].toObject();
        for (const QString &listener : listeners) {
            if (listener == publisher)
                continue;
            if (to.value(listener)[QStringLiteral("sent")][QStringLiteral("all")].toInt() <
                kFlowingPackets)
                return false;
        }
    }
    return tracks >= publishers.size();
}

int tracksKnown(VoiceRoomClient &client)
{
    int n = 0;
    for (RemoteParticipant *p : client.remoteParticipants())
        n += int(p->audioTrackPublications().size());
    return n;
}

// What the server did so far with the loud packets of `publisher`'s track: those it got, and
// for each listener those it sent on and those it held back.
struct Traffic
{
    struct Out
    {
        int sent = 0;
        int held = 0;
    };
    int received = 0;
    std::map<QString, Out> to;
    Out toward(const QString &listener) const
    {
        const auto it = to.find(listener);
        return it == to.end() ? Out{} : it->second;
    }
};
Traffic trafficOf(const QJsonObject &stats, const QString &publisher)
{
    Traffic out;
    auto loud = [](const QJsonValue &counts) {
        return counts[QStringLiteral("loud")].toInt();
    };
    for (const QJsonValue &t : stats.value(QStringLiteral("tracks")).toArray()) {
        if (t[QStringLiteral("publisher")].toString() != publisher)
            continue;
        out.received += loud(t[QStringLiteral("received")]);
        const QJsonObject to = t[QStringLiteral("to")].toObject();
        for (auto it = to.begin(); it != to.end(); ++it) {
            const QJsonObject c = it.value().toObject();
            out.to[it.key()].sent += loud(c.value(QStringLiteral("sent")));
            out.to[it.key()].held += loud(c.value(QStringLiteral("unrouted"))) +
                                     loud(c.value(QStringLiteral("unsubscribed"))) +
                                     loud(c.value(QStringLiteral("unready")));
        }
    }
    return out;
}

void printHearing(const char *who, const Hearing &h)
{
    std::printf("    %s: heard %d of %d, forwarded by the server %d of %d; mouth to ear median "
                "%.0f ms, worst %.0f ms\n",
                who, h.heard, h.bursts, h.forwarded, h.bursts, median(h.latencies),
                worst(h.latencies));
}

struct RoomOptions
{
    int speakers = 2;
    int bursts = 10;
    int seconds = 10;
    bool latency = true;
    bool cpu = true;
};

// One room: `speakers` of ours publishing, the judge and our listener hearing.
void runRoom(VoiceRig &rig, const RoomOptions &o)
{
    const QString room = QStringLiteral("room%1").arg(o.speakers);
    std::printf("%d clients publishing (load average %s)\n", o.speakers, loadAverage().constData());
    std::fflush(stdout);
    std::vector<std::unique_ptr<Speaker>> speakers;
    for (int i = 0; i < o.speakers; ++i)
        speakers.push_back(
            speaker(rig, QStringLiteral("%1_s%2").arg(room).arg(i), speakerTone(i), room));
    std::unique_ptr<Judge> judge;
    if (o.latency)
        judge = std::make_unique<Judge>(rig, room + QStringLiteral("_judge"), room);
    Listener listener(rig, room + QStringLiteral("_listener"), room);

    QElapsedTimer readyIn;
    readyIn.start();
    const bool ready = waitFor(
        [&] {
            for (auto &s : speakers)
                if (tracksKnown(*s->client) < o.speakers - 1)
                    return false;
            if (listener.tracks() < o.speakers)
                return false;
            return !judge || judge->tracks() >= o.speakers;
        },
        kReadyLimitMs);
    if (!ready)
        std::printf("  the room was not ready after %d s: our listener knows %d tracks, the "
                    "judge %d\n",
                    kReadyLimitMs / 1000, listener.tracks(), judge ? judge->tracks() : -1);
    const qint64 listedAfter = readyIn.elapsed();
    QStringList publishers, listeners;
    for (auto &s : speakers) {
        publishers.append(s->name);
        listeners.append(s->name);
    }
    listeners.append(listener.name);
    if (judge)
        listeners.append(room + QStringLiteral("_judge"));
    if (!waitFor([&] { return flowingToAll(rig.stats(room), publishers, listeners); },
                 kReadyLimitMs))
        std::printf("  the server had not sent every track to every listener after %d s\n",
                    kReadyLimitMs / 1000);
    std::fflush(stdout);
    const qint64 readyAt = VoiceRig::now();
    const qint64 readyAfter = readyIn.elapsed();

    if (o.latency) {
        // Every speaker speaks as often; the first right when the room is ready.
        const int bursts = (std::max(o.bursts, 1) + o.speakers - 1) / o.speakers * o.speakers;
        Hearing ours, judged;
        std::vector<QString> lost;
        std::vector<QString> slow;
        for (int k = 0; k < bursts; ++k) {
            Speaker &s = *speakers[size_t(k % o.speakers)];
            // Everyone of ours but the speaker, and our listener last.
            std::vector<std::pair<QString, SinkRecorder *>> ears;
            for (auto &other : speakers)
                if (other.get() != &s)
                    ears.emplace_back(other->name, other->ear.get());
            ears.emplace_back(listener.name, &listener.ear);
            std::vector<qint64> from;
            for (auto &[name, ear] : ears)
                from.push_back(ear->position());
            const Traffic before = trafficOf(rig.stats(room), s.name);
            const qint64 mouthFrom = s.mouth->position();
            const qint64 startedAt = VoiceRig::now();

            rig.playTone(s.name + QStringLiteral("_mic"), s.freq);
            std::vector<qint64> heard(ears.size(), -1);
            qint64 said = -1;
            const Onset *judgeOnset = nullptr;
            auto everyone = [&] {
                if (said < 0)
                    said = s.mouth->firstLoud(mouthFrom, kOnsetThreshold);
                bool all = said >= 0;
                for (size_t i = 0; i < ears.size(); ++i) {
                    if (heard[i] < 0)
                        heard[i] = ears[i].second->firstTone(from[i], s.freq, kOnsetThreshold);
                    all = all && heard[i] >= 0;
                }
                if (judge && !judgeOnset)
                    judgeOnset = judge->onsetAfter(s.name, startedAt);
                return all && (!judge || judgeOnset);
            };
            waitFor(everyone, kBurstLimitMs);
            QTest::qWait(kBurstTailMs);
            rig.stopTone(s.name + QStringLiteral("_mic"));
            QTest::qWait(kPauseMs);
            const Traffic after = trafficOf(rig.stats(room), s.name);
            const int received = after.received - before.received;
            // What the server did with this burst for `name`.
            auto burstTo = [&](const QString &name) {
                const Traffic::Out now = after.toward(name), then = before.toward(name);
                return Traffic::Out{now.sent - then.sent, now.held - then.held};
            };
            for (size_t i = 0; i < ears.size(); ++i) {
                ++ours.bursts;
                const QString &name = ears[i].first;
                const bool sent = burstTo(name).sent > 0;
                ours.forwarded += sent ? 1 : 0;
                SinkRecorder &ear = *ears[i].second;
                const bool right = heard[i] >= 0;
                Hearing *h = name == listener.name ? &listener.hearing : &ours;
                if (h != &ours) {
                    ++h->bursts;
                    h->forwarded += sent ? 1 : 0;
                }
                if (said >= 0 && right) {
                    ++ours.heard;
                    ours.latencies.push_back(double(ear.msAt(heard[i]) - s.mouth->msAt(said)));
                    if (ours.latencies.back() > kWorstGoalMs)
                        slow.push_back(QStringLiteral("burst %1 from %2 at %3 ms: %4 after %5 ms")
                                           .arg(k + 1)
                                           .arg(s.name)
                                           .arg(startedAt - readyAt)
                                           .arg(name)
                                           .arg(ours.latencies.back()));
                    if (h != &ours) {
                        ++h->heard;
                        h->latencies.push_back(ours.latencies.back());
                    }
                } else {
                    lost.push_back(QStringLiteral("burst %1 from %2 at %3 ms: %4 %5 (the server "
                                                  "got %6 loud packets, forwarded %7, held "
                                                  "back %8)")
                                       .arg(k + 1)
                                       .arg(s.name)
                                       .arg(startedAt - readyAt)
                                       .arg(name, heard[i] < 0 ? QStringLiteral("heard nothing")
                                                               : QStringLiteral("heard another "
                                                                                "tone"))
                                       .arg(received)
                                       .arg(burstTo(name).sent)
                                       .arg(burstTo(name).held));
                }
            }
            if (judge) {
                const QString name = room + QStringLiteral("_judge");
                ++judged.bursts;
                judged.forwarded += burstTo(name).sent > 0 ? 1 : 0;
                if (said >= 0 && judgeOnset && std::abs(judgeOnset->freq - s.freq) <= 20) {
                    ++judged.heard;
                    judged.latencies.push_back(double(judgeOnset->at - s.mouth->msAt(said)));
                    if (judged.latencies.back() > kWorstGoalMs)
                        slow.push_back(QStringLiteral("burst %1 from %2: the judge after %3 ms")
                                           .arg(k + 1)
                                           .arg(s.name)
                                           .arg(judged.latencies.back()));
                } else {
                    lost.push_back(QStringLiteral("burst %1 from %2: the judge heard %3")
                                       .arg(k + 1)
                                       .arg(s.name)
                                       .arg(judgeOnset ? QStringLiteral("another tone")
                                                       : QStringLiteral("nothing")));
                }
            }
        }
        std::printf("  %d bursts sent; every track listed everywhere %lld ms after our speakers "
                    "had joined, a second of each sent to every listener after %lld ms (load "
                    "average %s)\n",
                    bursts, listedAfter, readyAfter, loadAverage().constData());
        printHearing("ours (every other client)", ours);
        printHearing("the judge", judged);
        printHearing("our listener", listener.hearing);
        for (const QString &line : lost)
            std::printf("    %s\n", qPrintable(line));
        if (!slow.empty())
            std::printf("    heard after more than %.0f ms:\n", kWorstGoalMs);
        for (const QString &line : slow)
            std::printf("      %s\n", qPrintable(line));
        std::fflush(stdout);
    }

    if (o.cpu) {
        for (auto &s : speakers)
            rig.playTone(s->name + QStringLiteral("_mic"), s->freq);
        // Settle: every track's sound on its way.
        QTest::qWait(2000);
        const QString pulse = childNamed("pulseaudio");
        const double cpu0 = cpuSecondsOf(listener.pid());
        const double switches0 = switchesOf(listener.pid());
        const double pulse0 = cpuSecondsOf(pulse);
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(o.seconds * 1000);
        const double span = double(wall.nsecsElapsed()) * 1e-9;
        const double pulseShare = (cpuSecondsOf(pulse) - pulse0) / span;
        std::printf("  everyone talking, over %d s (load average %s):\n", o.seconds,
                    loadAverage().constData());
        const double share = (cpuSecondsOf(listener.pid()) - cpu0) / span;
        const double switches = (switchesOf(listener.pid()) - switches0) / span;
        const double rss = rssMbOf(listener.pid());
        std::printf("    our listener hearing %d speakers: CPU %.1f %% of one core (goal <= %d), "
                    "%.0f context switches a second; RSS %.1f MB, %.1f MB added by the call "
                    "(goal <= 30)\n",
                    listener.tracks(), share * 100, o.speakers <= 4 ? 10 : 15, switches, rss,
                    rss - listener.rssBefore());
        std::printf("    the sound server meanwhile, for all %d clients: CPU %.1f %% of one "
                    "core\n",
                    o.speakers + 1, pulseShare * 100);
        for (auto &s : speakers)
            rig.stopTone(s->name + QStringLiteral("_mic"));
        std::fflush(stdout);
    }
    judge.reset();
    for (auto &s : speakers) {
        test::await(s->client->disconnectFromRoom());
        rig.endTone(s->name + QStringLiteral("_mic"));
    }
}

QList<int> numbersOf(const QString &text)
{
    QList<int> out;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out.append(part.toInt());
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    // Before any thread or process is made: they all take this priority.
    const bool askedRealtime = std::find_if(argv + 1, argv + argc, [](const char *a) {
                                   return std::strcmp(a, "--realtime") == 0;
                               }) != argv + argc;
    sched_param param{};
    param.sched_priority = 5;
    const bool realtime = askedRealtime && sched_setscheduler(0, SCHED_RR, &param) == 0;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QStringLiteral("--listen"))
        return listen(args.value(2), args.value(3), args.value(4));
    auto option = [&](const char *name, const QString &fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at > 0 ? args.value(at + 1) : fallback;
    };
    const QList<int> rooms = numbersOf(option("--clients", QStringLiteral("2,5,8")));
    const QList<int> cpuRooms = numbersOf(option("--cpu-speakers", QStringLiteral("4")));
    RoomOptions base;
    base.bursts = option("--bursts", QStringLiteral("10")).toInt();
    base.seconds = option("--seconds", QStringLiteral("10")).toInt();
    base.latency = !args.contains(QStringLiteral("--cpu-only"));
    base.cpu = !args.contains(QStringLiteral("--latency-only"));

    QString why;
    if (!liveKitAvailable(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    VoiceRig rig;
    if (!rig.start(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    if (realtime) {
        // The sound server above the clients: its threads now, and those it makes later.
        const QString pulse = childNamed("pulseaudio");
        param.sched_priority = 6;
        for (const QString &task : QDir(QStringLiteral("/proc/%1/task").arg(pulse))
                                       .entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            sched_setscheduler(pid_t(task.toInt()), SCHED_RR, &param);
    }
    std::printf("voice over loopback through the test server, %d cores%s\n",
                int(sysconf(_SC_NPROCESSORS_ONLN)),
                realtime        ? ", at a real-time priority"
                : askedRealtime ? ", not at a real-time priority (not allowed here)"
                                : "");
    for (int n : rooms) {
        RoomOptions o = base;
        o.speakers = n;
        runRoom(rig, o);
    }
    if (base.cpu) {
        for (int n : cpuRooms) {
            RoomOptions o = base;
            o.speakers = n;
            o.latency = false;
            runRoom(rig, o);
        }
    }
    return 0;
}
