// The administration panel over very long replies: the moderation tab with 100,000 present
// users and with 2,000 users and 2,000 bans, the accounts and VIP tabs with 100,000 accounts,
// and a banner asked to show a 5 MB error text again and again. For each scene: the longest
// gap of a 20 ms heartbeat timer on the UI thread while the panel opens, switches tabs,
// scrolls its list to the end and searches it (a gap over 100 ms is a stall), and the heap in
// use and the anonymous resident size before the panel opened, while it showed the data and
// after it closed. The replies come from a scripted backend already parsed, so the figures are
// the panel's own work (the REST client parses large replies off the UI thread).
// Each scene runs on a quiet client and on one short of CPU (its core shared with a busy
// thread).
// Run by hand: build/bench/admin/bench_admin [scene...] [quiet|short]   (offscreen unless a
// display is set). Scenes: users, users+bans, accounts, vip, banner.

#include "admin/admin_panel.h"
#include "admin/painted_list.h"
#include "bench/support/bench_probe.h"
#include "bench/support/cpu_shortage.h"
#include "bench/support/timed_application.h"
#include "platform/ui/app_frame.h"
#include "platform/ui/overlay.h"
#include "tests/admin/fake_admin_call.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using namespace tilmo;
using namespace tilmo::admin;
using tilmo::test::FakeAdminBackend;

namespace {

constexpr int kHeartbeatMs = 20;
constexpr double kStallMs = 100;

using tilmo::bench::anonymousMB;
using tilmo::bench::heapMB;
using tilmo::bench::threadCpuMs;

double loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

struct Memory
{
    double anon = 0;
    double heap = 0;
};

// Anonymous resident size first: reading the heap gives the allocator's free pages back.
Memory memoryNow()
{
    Memory m;
    m.anon = anonymousMB();
    m.heap = heapMB();
    return m;
}

// A timer every 20 ms on the UI thread; the longest gap between two of its ticks is the
// longest the window could not answer. On a busy machine a gap also holds time the thread
// waited for a processor, so each gap's own CPU time of the UI thread is kept beside it: the
// longest of those is the panel's work alone.
class Heartbeat : public QObject
{
public:
    Heartbeat()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kHeartbeatMs);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            const double cpu = threadCpuMs();
            worst_ = std::max(worst_, (now - last_) / 1e6);
            worstCpu_ = std::max(worstCpu_, cpu - lastCpu_);
            last_ = now;
            lastCpu_ = cpu;
        });
    }
    void start()
    {
        worst_ = 0;
        worstCpu_ = 0;
        clock_.start();
        last_ = 0;
        lastCpu_ = threadCpuMs();
        timer_.start();
    }
    // The longest gap so far, counting the one still open, and the most CPU time one gap
    // held.
    double worst() const { return std::max(worst_, (clock_.nsecsElapsed() - last_) / 1e6); }
    double worstCpu() const { return std::max(worstCpu_, threadCpuMs() - lastCpu_); }
    void stop() { timer_.stop(); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    double lastCpu_ = 0;
    double worst_ = 0;
    double worstCpu_ = 0;
};

// Lets the event loop run for `ms`, the heartbeat ticking.
void run(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QTest::qWait(10);
}

bool runUntil(const std::function<bool()> &done, int ms = 120000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(5);
    }
    return true;
}

QJsonArray sessions(int n)
{
    QJsonArray out;
    const char *roles[] = {"visitor", "member", "admin", "super_admin"};
    for (int i = 0; i < n; ++i)
        out.append(QJsonObject{{"id", QStringLiteral("s%1").arg(i)},
                               {"nickname", QStringLiteral("زائر_%1").arg(i)},
                               {"role_code", roles[i % 4]},
                               {"ip", QStringLiteral("10.0.%1.%2").arg(i / 250 % 250).arg(i % 250)},
                               {"country", "EG"}});
    return out;
}

QJsonArray sanctions(int n)
{
    QJsonArray out;
    for (int i = 0; i < n; ++i)
        out.append(QJsonObject{{"id", i},
                               {"kind", i % 2 ? "ban" : "nickname"},
                               {"nickname", QStringLiteral("محظور_%1").arg(i)},
                               {"reason", "مخالفة قوانين الغرفة"}});
    return out;
}

QJsonArray accounts(int n)
{
    QJsonArray out;
    const char *roles[] = {"master", "male_master", "female_master", "super_admin", "admin"};
    for (int i = 0; i < n; ++i)
        out.append(QJsonObject{{"id", i},
                               {"nickname", QStringLiteral("account_%1").arg(i)},
                               {"role_code", roles[i % 5]},
                               {"enabled", i % 7 != 0},
                               {"room_id", 1}});
    return out;
}

QJsonArray vipAccounts(int n)
{
    QJsonArray out;
    const char *tiers[] = {"king", "queen", "none"};
    for (int i = 0; i < n; ++i)
        out.append(QJsonObject{{"id", i},
                               {"nickname", QStringLiteral("مشترك_%1").arg(i)},
                               {"vipTier", tiers[i % 3]},
                               {"vipActive", i % 3 != 2},
                               {"daysRemaining", i % 40},
                               {"vipExpiresAt", "2027-01-25T10:00:00Z"},
                               {"roomName", "Velora Lounge"},
                               {"roleCode", "admin"}});
    return out;
}

struct Scene
{
    const char *key;
    const char *title;
    std::function<void(FakeAdminBackend &)> script;
    // What the scene does with the open panel; false when it could not.
    std::function<bool(AdminPanel &)> work;
};

template<typename List> List *shownList(AdminPanel &panel)
{
    for (List *list : panel.findChildren<List *>())
        if (list->isVisible())
            return list;
    return nullptr;
}

// Scrolls the shown painted list to its end a page at a time, as a user dragging would, then
// back to its top.
bool scrollThrough(AdminPanel &panel)
{
    PaintedList *list = shownList<PaintedList>(panel);
    if (!list)
        return false;
    QScrollBar *bar = list->verticalScrollBar();
    for (int step = 0; step < 20; ++step) {
        bar->setValue(int(qint64(bar->maximum()) * step / 19));
        QTest::qWait(15);
    }
    bar->setValue(0);
    QTest::qWait(15);
    return true;
}

bool idle(AdminPanel &panel)
{
    return !panel.state().loading() && !panel.state().busy();
}

// What the refresh button does.
void detachRefresh(AdminPanel &panel)
{
    detach(panel.state().load());
}

QList<Scene> scenes()
{
    const QJsonArray oneRoom{QJsonObject{{"id", 1}, {"name", "Velora Lounge"}}};
    return {
        {"users", "moderation, 100,000 present users",
         [oneRoom](FakeAdminBackend &b) {
             b.replies["/admin/state"] =
                 QJsonObject{{"role", "owner"}, {"rooms", oneRoom}, {"sessions", sessions(100000)}};
         },
         [](AdminPanel &panel) {
             if (!runUntil([&] { return idle(panel) && shownList<PaintedList>(panel); }))
                 return false;
             run(100);
             if (!scrollThrough(panel))
                 return false;
             panel.state().setSessionQuery(QStringLiteral("زائر_9999"));
             run(100);
             panel.state().setSessionQuery(QString());
             run(100);
             return true;
         }},
        {"users+bans", "moderation, 2,000 users and 2,000 bans",
         [oneRoom](FakeAdminBackend &b) {
             b.replies["/admin/state"] =
                 QJsonObject{{"role", "owner"}, {"rooms", oneRoom}, {"sessions", sessions(2000)}};
             b.replies["/admin/sanctions"] = sanctions(2000);
         },
         [](AdminPanel &panel) {
             if (!runUntil([&] { return idle(panel) && shownList<PaintedList>(panel); }))
                 return false;
             run(100);
             // A refresh with the same lists, as staff press it.
             detachRefresh(panel);
             return runUntil([&] { return idle(panel); }) && scrollThrough(panel);
         }},
        {"accounts", "accounts tab, 100,000 accounts",
         [oneRoom](FakeAdminBackend &b) {
             b.replies["/admin/state"] =
                 QJsonObject{{"role", "owner"}, {"rooms", oneRoom}, {"accounts", accounts(100000)}};
         },
         [](AdminPanel &panel) {
             if (!runUntil([&] { return idle(panel); }))
                 return false;
             run(100);
             for (int round = 0; round < 3; ++round) {
                 panel.state().setTab(QStringLiteral("accounts"));
                 run(150);
                 if (!scrollThrough(panel))
                     return false;
                 panel.state().setTab(QStringLiteral("moderation"));
                 run(150);
             }
             return true;
         }},
        {"vip", "VIP tab, 100,000 VIP accounts",
         [oneRoom](FakeAdminBackend &b) {
             b.replies["/admin/state"] = QJsonObject{{"role", "owner"}, {"rooms", oneRoom}};
             b.replies["/admin/vip/overview"] =
                 QJsonObject{{"summary", QJsonObject{{"totalActive", 66667}}},
                             {"accounts", vipAccounts(100000)}};
         },
         [](AdminPanel &panel) {
             if (!runUntil([&] { return idle(panel); }))
                 return false;
             run(100);
             for (int round = 0; round < 3; ++round) {
                 panel.state().setTab(QStringLiteral("vip"));
                 run(150);
                 if (!scrollThrough(panel))
                     return false;
                 panel.state().setTab(QStringLiteral("moderation"));
                 run(150);
             }
             return true;
         }},
        {"banner", "a 5 MB error text, 10 refreshes",
         [oneRoom](FakeAdminBackend &b) {
             b.replies["/admin/state"] = QJsonObject{{"role", "owner"}, {"rooms", oneRoom}};
             b.thrown.emplace(QStringLiteral("/admin/state"),
                              Failure(QStringLiteral("Exception: ") +
                                          QStringLiteral("تعذر تحميل البيانات ").repeated(260000),
                                      FailureKind::ServerRefusal));
         },
         [](AdminPanel &panel) {
             if (!runUntil([&] { return idle(panel); }))
                 return false;
             for (int round = 0; round < 10; ++round) {
                 detachRefresh(panel);
                 if (!runUntil([&] { return idle(panel); }))
                     return false;
                 run(50);
             }
             return true;
         }},
    };
}
} // namespace

int main(int argc, char **argv)
{
    bench::offscreenUnlessDisplay();
    bench::TimedApplication app(argc, argv);
    test::initAppEnvironment();
    QStringList wanted = app.arguments().mid(1);

    ui::AppFrame frame;
    frame.setLayoutDirection(Qt::RightToLeft);
    frame.resize(1280, 720);
    frame.show();
    Heartbeat heartbeat;

    const auto openPanel = [&frame](const std::shared_ptr<FakeAdminBackend> &backend) {
        auto *panel = new AdminPanel(FakeAdminBackend::config(backend));
        ui::OverlayOptions options;
        options.placement = ui::OverlayOptions::Placement::Fill;
        frame.overlay()->open(panel, options);
        return QPointer<AdminPanel>(panel);
    };
    const auto closePanel = [](QPointer<AdminPanel> &panel) {
        if (panel)
            ui::Overlay::closeEntryOf(panel);
        runUntil([&] { return panel.isNull(); }, 5000);
        run(200);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    // A first panel over a short reply brings in the fonts, icons and styles once.
    {
        auto backend = std::make_shared<FakeAdminBackend>();
        backend->replies["/admin/state"] = QJsonObject{{"role", "owner"}};
        QPointer<AdminPanel> panel = openPanel(backend);
        runUntil([&] { return panel && idle(*panel); });
        for (const char *tab : {"room", "accounts", "vip", "owner", "moderation"}) {
            panel->state().setTab(QString::fromLatin1(tab));
            run(50);
        }
        closePanel(panel);
    }

    // After the first panel, so the threads it started keep every core.
    bench::CpuShortage shortage;
    const bool quietOnly = wanted.removeAll(QStringLiteral("quiet")) > 0;
    const bool shortOnly = wanted.removeAll(QStringLiteral("short")) > 0;

    std::printf("machine load (1 min) %.1f on %d processors\n", loadAverage(),
                QThread::idealThreadCount());
    std::printf("client: quiet, or short of CPU (one core shared with a busy thread)\n");
    std::printf("%-40s %-6s %9s %9s %8s  %22s  %22s  %-4s %5s  %s\n", "scene", "client", "stall ms",
                "CPU ms", "verdict", "heap MB before/shown/after", "anon MB before/shown/after",
                "back", "load", "the event that took the most CPU: CPU ms, wall ms, receiver/type");
    int failures = 0;
    for (const Scene &scene : scenes()) {
        if (!wanted.isEmpty() && !wanted.contains(QString::fromLatin1(scene.key)))
            continue;
        for (const bool cpuShort : {false, true}) {
            if ((cpuShort && quietOnly) || (!cpuShort && shortOnly))
                continue;
            auto backend = std::make_shared<FakeAdminBackend>();
            scene.script(*backend);
            run(50);
            const Memory before = memoryNow();
            if (cpuShort)
                shortage.start();
            heartbeat.start();
            app.startWatching();
            QPointer<AdminPanel> panel = openPanel(backend);
            const bool worked = scene.work(*panel);
            const double stall = heartbeat.worst();
            const double stallCpu = heartbeat.worstCpu();
            heartbeat.stop();
            app.stopWatching();
            const Memory shown = memoryNow();
            closePanel(panel);
            shortage.stop();
            const Memory after = memoryNow();
            const bool back = after.heap <= before.heap * 1.10 && after.anon <= before.anon * 1.10;
            const bool fast = stall <= kStallMs;
            failures += !worked || !back || !fast;
            std::printf(
                "%-40s %-6s %9.1f %9.1f %8s  %6.1f /%6.1f /%6.1f  %6.1f /%6.1f /%6.1f  %-4s "
                "%5.1f  %6.1f %6.1f %s\n",
                scene.title, cpuShort ? "short" : "quiet", stall, stallCpu,
                !worked ? "FAILED" : (fast ? "ok" : "STALL"), before.heap, shown.heap, after.heap,
                before.anon, shown.anon, after.anon, back ? "yes" : "NO", loadAverage(),
                app.longestCpuMs(), app.longestMs(), qPrintable(app.longestWhat()));
            std::fflush(stdout);
        }
    }
    std::printf("goal: no gap of the %d ms heartbeat over %.0f ms; memory back within 10 %% of "
                "where it started (a loaded machine adds waiting to the gaps: the CPU column is "
                "the UI thread's own work in the longest-working gap)\n",
                kHeartbeatMs, kStallMs);
    return failures == 0 ? 0 : 1;
}
