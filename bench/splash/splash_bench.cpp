// CPU use of the splash while the backend is down, against an empty Qt window of the same
// size measured in the same run. Goal: at most 2 % of one core.
// Run by hand: build/bench/splash/bench_splash [seconds]   (offscreen unless a display is set)
//
// Each figure comes from a child process of its own (the splash through the engine, as the
// app starts; the empty window with the same toolkit), measured with getrusage over a
// window that starts once the first second has passed, so start-up is not counted.

#include "bench/support/child_figure.h"
#include "platform/engine/engine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kSettleMs = 1000;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Prints the share of a core used between the settle point and `seconds` later, then quits.
void measure(int seconds)
{
    auto *clock = new QElapsedTimer;
    auto *cpu = new double(0);
    QTimer::singleShot(kSettleMs, [clock, cpu] {
        clock->start();
        *cpu = cpuSeconds();
    });
    QTimer::singleShot(kSettleMs + seconds * 1000, [clock, cpu] {
        const double used = cpuSeconds() - *cpu;
        const double wall = clock->nsecsElapsed() / 1e9;
        std::printf("cpu %.3f\n", 100.0 * used / wall);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
}

int splashChild(int argc, char **argv, int seconds)
{
    tilmo::engine::initialize(argc, argv);
    auto project = tilmo::engine::projectForDataDirectory(QStringLiteral(TILMO_BENCH_DATA_DIR));
    auto *controller = tilmo::engine::createViewController(kWidth, kHeight, project);
    if (!controller) {
        std::fputs("Failed to create view controller.\n", stderr);
        return 1;
    }
    QWidget window;
    window.resize(kWidth, kHeight);
    tilmo::engine::viewNativeWindow(tilmo::engine::controllerView(controller))->setParent(&window);
    window.show();
    measure(seconds);
    const int rc = tilmo::engine::runLoop();
    tilmo::engine::releaseViewController(controller);
    return rc;
}

int emptyChild(int argc, char **argv, int seconds)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(kWidth, kHeight);
    window.show();
    measure(seconds);
    return app.exec();
}

double runChild(const char *mode, int seconds)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("DISPLAY")) &&
        !env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Nothing listens on the discard port: the probe fails at once, as with a backend down.
    env.insert(QStringLiteral("TILMO_BACKEND_URL"), QStringLiteral("http://127.0.0.1:9"));
    return tilmo::bench::childFigure({QString::fromLatin1(mode), QString::number(seconds)}, "cpu",
                                     1000 * (seconds + 30), env);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && QByteArray(argv[1]) == "--splash")
        return splashChild(argc, argv, atoi(argv[2]));
    if (argc > 2 && QByteArray(argv[1]) == "--empty")
        return emptyChild(argc, argv, atoi(argv[2]));
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QCoreApplication app(argc, argv);
    const double empty = runChild("--empty", seconds);
    const double splash = runChild("--splash", seconds);
    if (empty < 0 || splash < 0)
        return 1;
    std::printf("splash, backend down: %.2f %% of a core over %d s\n", splash, seconds);
    std::printf("empty Qt window:      %.2f %% of a core\n", empty);
    std::printf("splash over empty window: %+.2f points, %.1f x   (goal: splash at most 2 %%)\n",
                splash - empty, empty > 0 ? splash / empty : 0.0);
    return 0;
}
