#pragma once

// What the benches measure with: process CPU time, frames painted, and a room channel that
// never connects (the room then shows what a bench stages in its topics).

#include "platform/socketio/socket_channel.h"

#include <QEvent>
#include <QObject>
#include <QTimer>

#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#endif

namespace tilmo::bench {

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

} // namespace tilmo::bench
