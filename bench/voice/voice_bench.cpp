// Voice over loopback through the LiveKit test server, on a private sound server:
// - mouth-to-ear latency: tone bursts into A's microphone; the onset on A's microphone sink
//   against the onset on B's speaker sink, with two and with five clients in the room;
// - CPU and memory of one client hearing 4 speakers, measured in a process of its own.
// - the private sound server's CPU meanwhile (every stream a client plays costs it work).
// usage: bench_voice [--bursts N] [--seconds S] [--cpu-only | --latency-only]

#include "platform/voice/livekit/livekit_room_client.h"
#include "tests/support/await.h"
#include "tests/voice/voice_rig.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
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

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double rssMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Member
{
    std::unique_ptr<VoiceRoomClient> room;
};

std::unique_ptr<VoiceRoomClient> joined(VoiceRig &rig, const QString &name, const QString &room)
{
    rig.addSink(name + QStringLiteral("_mic"));
    rig.addSink(name + QStringLiteral("_ear"));
    auto client =
        createLiveKitRoomClient(nullptr, AudioDevices{name + QStringLiteral("_mic.monitor"),
                                                      name + QStringLiteral("_ear")});
    test::await(client->connectToRoom(rig.url(), rig.token(name, room)));
    return client;
}

// Median and worst mouth-to-ear latency of `bursts` tone bursts from A to B, in a room with
// `others` more clients who keep quiet.
std::pair<double, double> latency(VoiceRig &rig, const QString &room, int others, int bursts)
{
    auto a = joined(rig, room + QStringLiteral("_a"), room);
    auto b = joined(rig, room + QStringLiteral("_b"), room);
    std::vector<std::unique_ptr<VoiceRoomClient>> quiet;
    for (int i = 0; i < others; ++i) {
        quiet.push_back(joined(rig, room + QStringLiteral("_q%1").arg(i), room));
        test::await(quiet.back()->localParticipant()->setMicrophoneEnabled(true, kPlainCapture));
    }
    SinkRecorder mouth(room + QStringLiteral("_a_mic"));
    SinkRecorder ear(room + QStringLiteral("_b_ear"));
    mouth.start();
    ear.start();
    test::await(a->localParticipant()->setMicrophoneEnabled(true, kPlainCapture));
    // A first burst opens the path (ICE, the subscriber's offer); it is not counted.
    rig.playTone(room + QStringLiteral("_a_mic"), 440);
    waitFor([&] { return ear.firstLoud(0, kOnsetThreshold) >= 0; }, 15000);
    rig.stopTone(room + QStringLiteral("_a_mic"));
    QTest::qWait(1000);

    std::vector<double> figures;
    for (int i = 0; i < bursts; ++i) {
        const qint64 mouthFrom = mouth.position();
        const qint64 earFrom = ear.position();
        rig.playTone(room + QStringLiteral("_a_mic"), 440);
        qint64 said = -1;
        qint64 heard = -1;
        waitFor(
            [&] {
                said = mouth.firstLoud(mouthFrom, kOnsetThreshold);
                heard = ear.firstLoud(earFrom, kOnsetThreshold);
                return said >= 0 && heard >= 0;
            },
            3000);
        QTest::qWait(250);
        rig.stopTone(room + QStringLiteral("_a_mic"));
        if (said >= 0 && heard >= 0)
            figures.push_back(double(ear.msAt(heard) - mouth.msAt(said)));
        else
            std::fprintf(stderr, "burst %d: not heard\n", i + 1);
        QTest::qWait(700); // silence between bursts
    }
    test::await(a->disconnectFromRoom());
    test::await(b->disconnectFromRoom());
    for (auto &q : quiet)
        test::await(q->disconnectFromRoom());
    if (figures.empty())
        return {-1, -1};
    return {median(figures), *std::max_element(figures.begin(), figures.end())};
}

// The child: one client joins, hears for `seconds`, and tells its CPU share and the memory
// the call added.
int listen(const QString &url, const QString &token, const QString &name, int seconds)
{
    const double rssBefore = rssMb();
    auto client =
        createLiveKitRoomClient(nullptr, AudioDevices{name + QStringLiteral("_mic.monitor"),
                                                      name + QStringLiteral("_ear")});
    test::await(client->connectToRoom(url, token));
    // Settle: the subscriber's offer and the first packets.
    QTest::qWait(3000);
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(seconds * 1000);
    const double share = (cpuSeconds() - cpu0) / (double(wall.nsecsElapsed()) * 1e-9);
    const double rssCall = rssMb();
    int heard = 0;
    for (RemoteParticipant *p : client->remoteParticipants())
        heard += int(p->audioTrackPublications().size());
    std::printf("tracks %d\ncpu %.2f\nrss %.1f\nadded %.1f\n", heard, share * 100, rssCall,
                rssCall - rssBefore);
    std::fflush(stdout);
    test::await(client->disconnectFromRoom());
    return 0;
}

// CPU seconds so far of this process's child named `name` (the private sound server); -1 when
// there is none.
double childCpuSeconds(const QByteArray &name)
{
    const QByteArray me = QByteArray::number(QCoreApplication::applicationPid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile f(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!entry.at(0).isDigit() || !f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
        if (open < 0 || close < 0 || stat.mid(open + 1, close - open - 1) != name)
            continue;
        // After the name: state, ppid, … utime and stime are fields 14 and 15.
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 12 && fields[1] == me)
            return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
    return -1;
}

QByteArray figureOf(const QByteArray &out, const QByteArray &label)
{
    for (const QByteArray &line : out.split('\n'))
        if (line.startsWith(label + ' '))
            return line.mid(label.size() + 1).trimmed();
    return "?";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QStringLiteral("--listen"))
        return listen(args.value(2), args.value(3), args.value(4), args.value(5).toInt());
    const int bursts = args.contains(QStringLiteral("--bursts"))
                           ? args.value(args.indexOf(QStringLiteral("--bursts")) + 1).toInt()
                           : 10;
    const int seconds = args.contains(QStringLiteral("--seconds"))
                            ? args.value(args.indexOf(QStringLiteral("--seconds")) + 1).toInt()
                            : 10;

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

    std::printf("voice over loopback through the test server\n");
    if (!args.contains(QStringLiteral("--cpu-only"))) {
        const auto two = latency(rig, QStringLiteral("lat2"), 0, bursts);
        std::printf("  mouth to ear, 2 clients: median %.0f ms, worst %.0f ms (goal <= 150, %d "
                    "bursts)\n",
                    two.first, two.second, bursts);
        std::fflush(stdout);
        const auto five = latency(rig, QStringLiteral("lat5"), 3, bursts);
        std::printf("  mouth to ear, 5 clients: median %.0f ms, worst %.0f ms (goal <= 150)\n",
                    five.first, five.second);
        std::fflush(stdout);
    }
    if (args.contains(QStringLiteral("--latency-only")))
        return 0;

    // Four speakers here, the listener in a process of its own.
    const QString room = QStringLiteral("load");
    std::vector<std::unique_ptr<VoiceRoomClient>> speakers;
    const double freqs[] = {330, 440, 550, 660};
    for (int i = 0; i < 4; ++i) {
        const QString name = QStringLiteral("load_s%1").arg(i);
        speakers.push_back(joined(rig, name, room));
        rig.playTone(name + QStringLiteral("_mic"), freqs[i]);
        test::await(speakers.back()->localParticipant()->setMicrophoneEnabled(true, kPlainCapture));
    }
    rig.addSink(QStringLiteral("load_l_mic"));
    rig.addSink(QStringLiteral("load_l_ear"));
    const double soundCpu0 = childCpuSeconds("pulseaudio");
    QElapsedTimer soundWall;
    soundWall.start();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--listen"), rig.url(), rig.token(QStringLiteral("load_l"), room),
                 QStringLiteral("load_l"), QString::number(seconds)});
    waitFor([&] { return child.state() == QProcess::NotRunning; }, (seconds + 30) * 1000);
    const double soundShare =
        (childCpuSeconds("pulseaudio") - soundCpu0) / (double(soundWall.nsecsElapsed()) * 1e-9);
    const QByteArray out = child.readAllStandardOutput();
    std::printf("  one client hearing %s speakers: CPU %s %% of one core (goal <= 10), over "
                "%d s\n",
                figureOf(out, "tracks").constData(), figureOf(out, "cpu").constData(), seconds);
    std::printf("  memory of that client in the call: RSS %s MB, %s MB added by the call "
                "(goal <= 30)\n",
                figureOf(out, "rss").constData(), figureOf(out, "added").constData());
    if (soundCpu0 >= 0)
        std::printf("  the sound server meanwhile, for the listener and the 4 speakers: CPU "
                    "%.2f %% of one core\n",
                    soundShare * 100);
    for (auto &s : speakers)
        test::await(s->disconnectFromRoom());
    return 0;
}
