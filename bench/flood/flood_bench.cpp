// A room window on the backend double under bursts of server events: for each kind, N events
// a second for T seconds, the event loop's latency (max, 99th percentile, stalls over 100 ms)
// during the burst, and the heap in use, the resident size and its anonymous part before it
// and after it settled (warnings confirmed one by one, as a user would). The resident figures
// are read before the heap's, whose reading gives the allocator's free pages back.
// Run by hand: build/bench/flood/bench_flood [seconds=10] [perSecond=1000] [kind...]
// (offscreen unless a display is set). Kinds: warnings, notices, reactions, chat, presence,
// mentions, private.

#include "platform/ui/app_frame.h"
#include "platform/ui/navigator.h"
#include "platform/ui/overlay.h"
#include "room/voice_room.h"
#include "tests/support/await.h"
#include "tests/support/backend_double.h"
#include "tests/support/room_fixture.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace tilmo;
using namespace tilmo::test;
using namespace std::chrono_literals;

namespace {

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
        {"mentions", "/__test/burst",
         QJsonObject{{"event", "chat:mention"},
                     {"data", QJsonObject{{"fromNickname", "علي"}, {"body", "@نور"}}}},
         true},
        {"private", "/__test/burst",
         QJsonObject{{"event", "chat:private_notify"}, {"data", QJsonObject{{"fromId", "x"}}}},
         true},
    };
}

// Bytes the heap hands out now, after giving back what it can.
double heapMB()
{
#if defined(__GLIBC__)
    malloc_trim(0);
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
#else
    return 0;
#endif
}

double residentMB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

// The resident part that is the process's own memory (heap, stacks, pixmaps), without the
// pages of code and fonts mapped from files, which a first dialog brings in once.
double anonymousMB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QTest::qWait(20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Ticks every few milliseconds and keeps how late each tick came.
class LatencyProbe : public QObject
{
public:
    static constexpr int kInterval = 4;
    std::vector<double> lateMs;

    void start()
    {
        lateMs.clear();
        clock_.start();
        last_ = 0;
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const double now = double(clock_.nsecsElapsed()) / 1e6;
            lateMs.push_back(std::max(0.0, now - last_ - kInterval));
            last_ = now;
        });
        timer_.start(kInterval);
    }
    void stop() { timer_.stop(); }

    double percentile(double p) const
    {
        if (lateMs.empty())
            return 0;
        std::vector<double> sorted = lateMs;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
    }
    double max() const
    {
        return lateMs.empty() ? 0 : *std::max_element(lateMs.begin(), lateMs.end());
    }
    int over(double ms) const
    {
        return int(std::count_if(lateMs.begin(), lateMs.end(), [ms](double v) { return v > ms; }));
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double last_ = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false;tilmo.*=false");
    QApplication app(argc, argv);
    initAppEnvironment();
    const QStringList args = app.arguments();
    const double seconds = args.size() > 1 ? args[1].toDouble() : 10;
    const int perSecond = args.size() > 2 ? args[2].toInt() : 1000;
    const QStringList only = args.mid(3);

    BackendDouble backend;
    if (!backend.start()) {
        std::fprintf(stderr, "the backend double did not start\n");
        return 1;
    }
    std::printf("%d events/s for %.0f s at a room window of 890 x 700\n", perSecond, seconds);
    std::printf("%-10s %8s %8s %8s %7s %9s %9s %9s %9s %9s %9s %6s\n", "kind", "sent", "max ms",
                "p99 ms", ">100ms", "heap0 MB", "heap1 MB", "rss0 MB", "rss1 MB", "anon0 MB",
                "anon1 MB", "dialogs");
    for (const Kind &kind : kinds()) {
        if (!only.isEmpty() && !only.contains(QLatin1String(kind.name)))
            continue;
        backend.reset();
        auto frame = std::make_unique<ui::AppFrame>();
        frame->resize(890, 700);
        frame->show();
        frame->navigator()->pushRoute(new QLabel(QStringLiteral("lobby")), ui::Transition::none());
        const SessionInfo me = signIn(backend, QStringLiteral("نور"));
        auto *room = new VoiceRoom(me, roomOne(backend));
        detach(frame->navigator()->push(room, ui::Transition::none()));
        waitUntil([&] { return room->roomState()->presence().ready(); });
        backend.post("/__test/room/history-limit", QJsonObject{{"limit", 200}});
        backend.post("/__test/room/seed-chat", QJsonObject{{"roomId", 1}, {"count", 200}});
        waitUntil([&] { return room->roomState()->chat().messages().size() == 200; });
        settle(1500);
        // Resident first, as the app leaves it: the heap figure trims the heap.
        const double rss0 = residentMB();
        const double anon0 = anonymousMB();
        const double heap0 = heapMB();

        QJsonObject burst = kind.burst;
        burst.insert("perSecond", perSecond);
        burst.insert("seconds", seconds);
        if (kind.toMe)
            burst.insert("sessionId", me.id());
        else if (!burst.contains("roomId"))
            burst.insert("roomId", 1);
        LatencyProbe probe;
        probe.start();
        int mostDialogs = 0;
        QTimer dialogs;
        QObject::connect(&dialogs, &QTimer::timeout, [&] {
            mostDialogs = std::max(mostDialogs, frame->overlay()->entryCount());
        });
        dialogs.start(10);
        const int total =
            backend.post(QString::fromLatin1(kind.path), burst).toObject().value("total").toInt();
        settle(int(seconds * 1000) + 200);
        while (!backend.get(QStringLiteral("/__test/burst")).toArray().isEmpty())
            settle(100);
        probe.stop();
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
        // Resident first, as the app leaves it: the heap figure trims the heap.
        const double rss1 = residentMB();
        const double anon1 = anonymousMB();
        const double heap1 = heapMB();
        std::printf("%-10s %8d %8.1f %8.1f %7d %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %6d\n",
                    kind.name, total, probe.max(), probe.percentile(0.99), probe.over(100), heap0,
                    heap1, rss0, rss1, anon0, anon1, mostDialogs);
        std::fflush(stdout);
        while (frame->navigator()->depth() > 0)
            frame->navigator()->pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frame.reset();
        settle(200);
    }
    return 0;
}
