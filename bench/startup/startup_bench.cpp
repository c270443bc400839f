// Time from process start to the splash's first frame, as one figure (median of runs, ms).
// Run by hand: build/bench/startup/bench_startup [runs]   (offscreen unless a display is set)
//
// The parent starts itself as a child launcher and stops the clock when the child reports
// the engine's first frame, so the figure covers exec, library loading, Qt start-up, font
// loading and the first paint.

#include "platform/engine/engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

static int child(int argc, char **argv)
{
    tilmo::engine::initialize(argc, argv);
    auto project = tilmo::engine::projectForDataDirectory(QStringLiteral(TILMO_BENCH_DATA_DIR));
    auto *controller = tilmo::engine::createViewController(1280, 720, project);
    if (!controller) {
        std::fputs("Failed to create view controller.\n", stderr);
        return 1;
    }
    QWidget window;
    window.resize(1280, 720);
    tilmo::engine::viewNativeWindow(tilmo::engine::controllerView(controller))->setParent(&window);
    tilmo::engine::setNextFrameCallback(tilmo::engine::controllerEngine(controller), [] {
        std::fputs("frame\n", stdout);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    tilmo::engine::forceRedraw(controller);
    const int rc = tilmo::engine::runLoop();
    tilmo::engine::releaseViewController(controller);
    return rc;
}

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--child")
        return child(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    QCoreApplication app(argc, argv);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!env.contains(QStringLiteral("DISPLAY")) &&
            !env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TILMO_BACKEND_URL"), QStringLiteral("http://127.0.0.1:9"));
        p.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
        QByteArray out;
        while (!out.contains("frame") && p.waitForReadyRead(20000))
            out += p.readAllStandardOutput();
        const double ms = clock.nsecsElapsed() / 1e6;
        p.waitForFinished(5000);
        if (!out.contains("frame")) {
            std::fprintf(stderr, "run %d: no first frame (%s)\n", i,
                         p.readAllStandardError().constData());
            return 1;
        }
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("startup to first frame: %.1f ms (median of %d)\n", times[times.size() / 2], runs);
    return 0;
}
