// A room window on the backend double under floods of server events: for each kind, N events
// a second for T seconds, once on a quiet client and once on a client short of CPU (the whole
// process on one core, shared with a thread that keeps that core busy). For each run:
//  - stall: the longest gap between two beats of a 20 ms heartbeat on the UI thread, from the
//    start of the flood until the room has settled after it, and when it ended (seconds into
//    the flood);
//  - the UI thread's own CPU time: the most within one heartbeat gap and over the whole flood
//    (on a busy machine a gap also holds the time the thread waited for a core), and the one
//    event delivery that took the most of it, with its receiver and type;
//  - memory: the process's own resident memory (anonymous pages) before the flood, its peak
//    during it, and after it settled (warnings confirmed one by one, as a user would);
//  - the goal: no stall over 100 ms and memory back within 10 % of where it started.
// Run by hand: build/bench/flood/bench_flood [seconds=10] [perSecond=1000] [kind...]
// (offscreen unless a display is set; kinds as in the first column, "quiet" or "short" alone
// picks one of the two clients). Sound plays to a private null sink.

#include "bench/support/bench_probe.h"
#include "bench/support/cpu_shortage.h"
#include "bench/support/timed_application.h"
#include "platform/audio/audio_player.h"
#include "platform/ui/app_frame.h"
#include "platform/ui/navigator.h"
#include "platform/ui/overlay.h"
#include "room/voice_room.h"
#include "tests/room_standard/room_window.h"
#include "tests/support/await.h"
#include "tests/support/backend_double.h"
#include "tests/support/pulse_null_sink.h"
#include "tests/support/room_fixture.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tilmo;
using namespace tilmo::test;
using namespace std::chrono_literals;

namespace {

constexpr int kBeatMs = 20;
constexpr double kStallGoalMs = 100;
constexpr double kMemoryGoal = 1.10;

struct Kind
{
    const char *name;
    const char *path;
    QJsonObject burst;
    bool toMe;
};

QList<Kind> kinds()
{
    return {
        // The measure itself: an event the room does not handle, on the same machine.
        {"nothing", "/__test/burst", QJsonObject{{"event", "bench:unheard"}}, false},
        // Another DJ's state each time, with an id that never repeats: each one asks for a
        // restart of the player.
        {"music", "/__test/burst",
         QJsonObject{{"event", "music:sync"},
                     {"data", QJsonObject{{"playing", true},
                                          {"djId", "dj_elsewhere"},
                                          {"djNickname", "دي جي"},
                                          {"title", "أغنية الغرفة"},
                                          {"kind", "asset"},
                                          {"src", "velora_owner.wav"}}}},
         false},
        // One sender, and then a new sender each time (each its own unread count).
        {"private", "/__test/burst",
         QJsonObject{{"event", "chat:private_notify"},
                     {"uniqueIds", false},
                     {"data", QJsonObject{{"fromId", "x"}}}},
         true},
        {"senders", "/__test/burst",
         QJsonObject{{"event", "chat:private_notify"},
                     {"idKey", "fromId"},
                     {"data", QJsonObject{{"fromId", "x"}}}},
         true},
        {"mentions", "/__test/burst",
         QJsonObject{{"event", "chat:mention"},
                     {"data", QJsonObject{{"fromNickname", "علي"}, {"body", "@نور"}}}},
         true},
        {"entrances", "/__test/burst",
         QJsonObject{{"event", "velora:entry"},
                     {"data", QJsonObject{{"role", "owner"},
                                          {"vipTier", "owner"},
                                          {"nickname", "المالك"},
                                          {"avatar", 3}}}},
         false},
        {"warnings", "/__test/burst",
         QJsonObject{{"event", "user:warning"},
                     {"idKey", "noticeId"},
                     {"data", QJsonObject{{"fromNickname", "سارة"}, {"message", "تحذير"}}}},
         true},
        {"notices", "/__test/room/notice-burst", QJsonObject{}, true},
        {"reactions", "/__test/burst",
         QJsonObject{{"event", "room:reaction"}, {"data", QJsonObject{{"emoji", "🔥"}}}}, false},
        {"chat", "/__test/room/chat-burst", QJsonObject{{"roomId", 1}}, false},
        {"presence", "/__test/burst", QJsonObject{{"event", "presence:refresh"}}, false},
    };
}

using tilmo::bench::anonymousMB;
using tilmo::bench::CpuShortage;
using tilmo::bench::heapMB;
using tilmo::bench::threadCpuMs;
using tilmo::bench::TimedApplication;

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QTest::qWait(20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A beat every 20 ms on the UI thread: the longest gap between two beats, the most CPU time
// the UI thread spent within one gap (its own work, without the time it waited for a core),
// and the peak of the process's own memory, read on each beat.
class Heartbeat : public QObject
{
public:
    double longestGapMs = 0;
    double longestGapAtMs = 0; // when that gap ended, from the start of the flood
    double mostCpuMs = 0;
    double peakMB = 0;

    void start()
    {
        longestGapMs = 0;
        mostCpuMs = 0;
        peakMB = anonymousMB();
        clock_.start();
        last_ = 0;
        lastCpu_ = threadCpuMs();
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const double now = double(clock_.nsecsElapsed()) / 1e6;
            const double cpu = threadCpuMs();
            if (now - last_ > longestGapMs) {
                longestGapMs = now - last_;
                longestGapAtMs = now;
            }
            mostCpuMs = std::max(mostCpuMs, cpu - lastCpu_);
            last_ = now;
            lastCpu_ = cpu;
            peakMB = std::max(peakMB, anonymousMB());
        });
        timer_.start(kBeatMs);
    }
    void stop() { timer_.stop(); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double last_ = 0;
    double lastCpu_ = 0;
};

struct Figures
{
    int sent = 0;
    double stallMs = 0;
    double stallAtMs = 0;
    double stallCpuMs = 0;
    double longestEventMs = 0;
    double longestEventCpuMs = 0;
    QString longestEvent;
    double uiCpuMs = 0; // the UI thread's CPU time from the start of the flood until it settled
    double anon0 = 0;
    double anonPeak = 0;
    double anon1 = 0;
    double heap0 = 0;
    double heap1 = 0;
    int mostDialogs = 0;
};

Figures floodRoom(BackendDouble &backend, const Kind &kind, double seconds, int perSecond,
                  CpuShortage *shortage)
{
    Figures f;
    backend.reset();
    auto frame = std::make_unique<ui::AppFrame>();
    frame->resize(890, 700);
    frame->show();
    frame->navigator()->pushRoute(new QLabel(QStringLiteral("lobby")), ui::Transition::none());
    const SessionInfo me = signIn(backend, QStringLiteral("نور"));
    auto *room = new VoiceRoom(me, roomOne(backend));
    detach(frame->navigator()->push(room, ui::Transition::none()));
    waitUntil([&] { return room->roomState()->presence().ready(); }, 20000);
    backend.post("/__test/room/history-limit", QJsonObject{{"limit", 200}});
    backend.post("/__test/room/seed-chat", QJsonObject{{"roomId", 1}, {"count", 200}});
    waitUntil([&] { return room->roomState()->chat().messages().size() == 200; }, 20000);
    settle(1500);
    // Resident first, as the app leaves it: the heap figure trims the heap.
    f.anon0 = anonymousMB();
    f.heap0 = heapMB();

    QJsonObject burst = kind.burst;
    burst.insert("perSecond", perSecond);
    burst.insert("seconds", seconds);
    if (kind.toMe)
        burst.insert("sessionId", me.id());
    else if (!burst.contains("roomId"))
        burst.insert("roomId", 1);
    if (shortage)
        shortage->start();
    Heartbeat beat;
    beat.start();
    TimedApplication *app = TimedApplication::instance();
    app->startWatching();
    const double cpu0 = threadCpuMs();
    QTimer dialogs;
    QObject::connect(&dialogs, &QTimer::timeout, [&] {
        f.mostDialogs = std::max(f.mostDialogs, frame->overlay()->entryCount());
    });
    dialogs.start(10);
    f.sent = backend.post(QString::fromLatin1(kind.path), burst).toObject().value("total").toInt();
    settle(int(seconds * 1000) + 200);
    while (!backend.get(QStringLiteral("/__test/burst")).toArray().isEmpty())
        settle(100);
    // What the client had not read yet when the server stopped sending lands now.
    settle(2000);
    f.uiCpuMs = threadCpuMs() - cpu0;
    dialogs.stop();

    // A user confirms each warning; then the room is left alone for a moment.
    int confirmed = 0;
    while (QWidget *top = frame->overlay()->topEntry()) {
        QPushButton *button = top->findChild<QPushButton *>();
        if (!button || ++confirmed > 200)
            break;
        button->click();
        settle(30);
    }
    settle(3000);
    beat.stop();
    app->stopWatching();
    if (shortage)
        shortage->stop();
    f.stallMs = beat.longestGapMs;
    f.stallAtMs = beat.longestGapAtMs;
    f.stallCpuMs = beat.mostCpuMs;
    f.longestEventMs = app->longestMs();
    f.longestEventCpuMs = app->longestCpuMs();
    f.longestEvent = app->longestWhat();
    f.anonPeak = beat.peakMB;
    f.anon1 = anonymousMB();
    f.heap1 = heapMB();

    while (frame->navigator()->depth() > 0)
        frame->navigator()->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frame.reset();
    settle(200);
    return f;
}

double loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

void printRow(const char *name, const char *client, const Figures &f)
{
    const bool stallOk = f.stallMs <= kStallGoalMs;
    const bool memoryOk = f.anon1 <= f.anon0 * kMemoryGoal;
    std::printf("%-10s %-6s %6d %8.0f %5.1f %6.0f %7.0f %6.0f %6.0f %-26s %6.1f %6.1f %6.1f %6.1f "
                "%6.1f %3d %5.1f  %s\n",
                name, client, f.sent, f.stallMs, f.stallAtMs / 1000, f.stallCpuMs, f.uiCpuMs,
                f.longestEventCpuMs, f.longestEventMs, qPrintable(f.longestEvent), f.anon0,
                f.anonPeak, f.anon1, f.heap0, f.heap1, f.mostDialogs, loadAverage(),
                stallOk && memoryOk     ? "meets the goal"
                : !stallOk && !memoryOk ? "MISSES: stall and memory"
                : !stallOk              ? "MISSES: stall"
                                        : "MISSES: memory");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false;tilmo.*=false;qt.multimedia.*=false");
    // Before anything touches Qt Multimedia: the players play to a private null sink.
    PulseNullSink sink;
    QString why;
    const bool sound = sink.start(&why);
    TimedApplication app(argc, argv);
    initAppEnvironment();
    installScriptedVoice();
    defaultVoiceRoomConfig().storeRead = {};
    defaultVoiceRoomConfig().storeWrite = {};
    defaultVoiceRoomConfig().storeWriteAll = {};
    const QStringList args = app.arguments();
    const double seconds = args.size() > 1 ? args[1].toDouble() : 10;
    const int perSecond = args.size() > 2 ? args[2].toInt() : 1000;
    QStringList only = args.mid(3);
    const bool quietOnly = only.removeAll(QStringLiteral("quiet")) > 0;
    const bool shortOnly = only.removeAll(QStringLiteral("short")) > 0;

    BackendDouble backend;
    if (!backend.start()) {
        std::fprintf(stderr, "the backend double did not start\n");
        return 1;
    }
    // Made after the double started, so its process keeps every core.
    CpuShortage shortage;

    std::printf("%d events/s for %.0f s at a room window of 890 x 700; sound: %s\n", perSecond,
                seconds,
                sound && audio::AudioPlayer::hasOutputDevice() ? "a null sink"
                                                               : qPrintable(why + " (none)"));
    std::printf("client: quiet, or short of CPU (one core shared with a busy thread)\n");
    std::printf("goal: stall <= %.0f ms, memory after <= %.0f %% of before; machine load (1 min) "
                "%.1f on %d processors\n",
                kStallGoalMs, kMemoryGoal * 100, loadAverage(), QThread::idealThreadCount());
    std::printf("stall: the longest heartbeat gap; gap cpu: the UI thread's most CPU time in one "
                "gap; ui cpu: its CPU time over the whole flood; event: the single event delivery "
                "that took the most CPU, its wall-clock time and its receiver/type; memory in "
                "MB\n");
    std::printf("%-10s %-6s %6s %8s %5s %6s %7s %6s %6s %-26s %6s %6s %6s %6s %6s %3s %5s\n",
                "kind", "client", "sent", "stall ms", "at s", "gapcpu", "ui cpu", "ev cpu", "ev ms",
                "", "anon0", "peak", "anon1", "heap0", "heap1", "dlg", "load");
    // A room of each kind at a trickle first: what a first room, a first sound and a first
    // dialog bring in for good is not counted against the flood.
    for (const Kind &kind : kinds())
        floodRoom(backend, kind, 0.2, 50, nullptr);
    for (const Kind &kind : kinds()) {
        if (!only.isEmpty() && !only.contains(QLatin1String(kind.name)))
            continue;
        if (!shortOnly)
            printRow(kind.name, "quiet", floodRoom(backend, kind, seconds, perSecond, nullptr));
        if (!quietOnly)
            printRow(kind.name, "short", floodRoom(backend, kind, seconds, perSecond, &shortage));
    }
    return 0;
}
