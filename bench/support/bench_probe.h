#pragma once

// What the benches measure with: process CPU time, frames painted, and a room channel that
// never connects (the room then shows what a bench stages in its topics).

#include "platform/socketio/socket_channel.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QPainter>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#include <sys/resource.h>
#endif

namespace tilmo::bench {

// Before the application: offscreen unless a display is set.
inline void offscreenUnlessDisplay()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Bytes the heap hands out now, after giving back what it can.
inline double heapMB()
{
#if defined(__GLIBC__)
    malloc_trim(0);
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
#else
    return 0;
#endif
}

// The resident part that is the process's own memory (heap, stacks, pixmaps), without the
// pages of code and fonts mapped from files, which a first dialog brings in once.
inline double anonymousMB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

inline double cpuSeconds()
{
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto secs = [](FILETIME f) {
        return (double(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) * 1e-7;
    };
    return secs(kernel) + secs(user);
#else
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
#endif
}

// Page faults the process has taken so far that the system served without reading a disk
// (fresh pages mostly): each costs about a microsecond of kernel time that instruction counts
// do not show. Not counted on Windows.
inline long minorFaults()
{
#ifdef _WIN32
    return 0;
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
#endif
}

// Wall and CPU time per frame of frames painted back to back; a frame gets its time in
// seconds on a 60 fps clock.
struct FrameFigures
{
    double wallMs;
    double cpuMs;
};

template<typename Frame> FrameFigures runFrames(int frames, int firstFrame, Frame &&frame)
{
    constexpr double kFrameSeconds = 1.0 / 60;
    QElapsedTimer wall;
    const double cpu0 = cpuSeconds();
    wall.start();
    for (int f = 0; f < frames; ++f)
        frame((firstFrame + f) * kFrameSeconds);
    return {wall.nsecsElapsed() / 1e6 / frames, (cpuSeconds() - cpu0) * 1e3 / frames};
}

inline void reportFrames(const char *scene, double dpr, const char *phase, int frames,
                         const FrameFigures &f)
{
    std::printf("%-30s dpr %.1f  %-6s %5d frames  %7.3f ms/frame  %7.3f ms CPU/frame  %8.0f fps\n",
                scene, dpr, phase, frames, f.wallMs, f.cpuMs, 1000.0 / f.wallMs);
}

class QuietChannel : public socketio::SocketChannel
{
public:
    State state() const override { return State::Disconnected; }
    QString stateReason() const override { return {}; }
    void connectToServer() override {}
    void disconnectFromServer() override {}
    void on(const QString &, Handler) override {}
    void off(const QString &) override {}
    bool emitEvent(const QString &, const QJsonArray &) override { return false; }

protected:
    void sendWithAck(const QString &, const QJsonArray &, std::chrono::milliseconds,
                     AckCallback callback) override
    {
        QTimer::singleShot(0, this, [callback] {
            callback({socketio::AckResult::Status::NotConnected, {}, socketio::notConnectedText()});
        });
    }
};

// Counts the window's repaint requests: one per frame drawn.
class FrameCounter : public QObject
{
public:
    int frames = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            ++frames;
        return false;
    }
};

inline void settle(int rounds = 5)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
}

// The reference: a widget that fills itself on every repaint.
class BareWidget : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(20, 10, 40));
    }
};

struct Live
{
    int frames = 0;
    double wallMs = 0;
    double cpuMs = 0;
    double cpuPerFrame() const { return cpuMs / std::max(1, frames); }
    double fps() const { return frames * 1000.0 / std::max(1.0, wallMs); }
    double coreShare() const { return 100.0 * cpuMs / std::max(1.0, wallMs); }
};

// Runs the event loop for `seconds` and counts `window`'s frames.
inline Live runLive(QWidget *window, double seconds)
{
    FrameCounter counter;
    window->installEventFilter(&counter);
    QElapsedTimer wall;
    const double cpu0 = cpuSeconds();
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    Live live{0, wall.nsecsElapsed() / 1e6, (cpuSeconds() - cpu0) * 1e3};
    window->removeEventFilter(&counter);
    live.frames = counter.frames;
    return live;
}

// A bare widget of `size` repainted at 60 fps for `seconds`, as the live scenes' reference.
inline Live bareLive(QSize size, double seconds)
{
    BareWidget bare;
    bare.resize(size);
    bare.show();
    settle();
    QTimer tick;
    tick.setInterval(16);
    QObject::connect(&tick, &QTimer::timeout, &bare, [&bare] { bare.update(); });
    tick.start();
    return runLive(&bare, seconds);
}

} // namespace tilmo::bench
