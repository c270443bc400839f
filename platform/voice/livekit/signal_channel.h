#pragma once

#include "livekit_signal.pb.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWebSocket>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace tilmo::voice::livekit {

// The LiveKit signalling connection: protobuf SignalRequest / SignalResponse over a WebSocket,
// with the keep-alive pings the join response asks for.
class SignalChannel : public QObject
{
    Q_OBJECT
public:
    explicit SignalChannel(QObject *parent = nullptr);
    ~SignalChannel() override;

    // The address of the WebSocket for a join, or for a resume of participant `resumeSid`.
    static QUrl joinUrl(const QString &serverUrl, const QString &token, bool autoSubscribe,
                        const QString &resumeSid = {});

    // Opens the connection and waits for the server's first message: the join response (or,
    // for a resume, the reconnect response). Fails with a clear text when the server refuses
    // the token, cannot be reached, or answers with a leave.
    QCoro::Task<::livekit::SignalResponse> open(QString serverUrl, QString token,
                                                bool autoSubscribe, QString resumeSid = {});
    void send(const ::livekit::SignalRequest &request);
    // Closes without telling the server (a leave is sent by the caller first when wanted).
    void close();
    bool isOpen() const;
    // The round trip of the last answered ping, in milliseconds (-1 before one).
    qint64 rtt() const { return rtt_; }

    // The keep-alive a join response asks for, in seconds, brought into bounds a timer keeps
    // and a connection lives with: no interval (or a negative one) gets the usual 5 s with a
    // 15 s timeout, others 1 s to a minute; no timeout gets three intervals; timeouts run
    // from 2 s to 3 minutes.
    struct PingTimings
    {
        std::chrono::milliseconds interval;
        std::chrono::milliseconds timeout;
    };
    static PingTimings pingTimings(qint64 intervalSeconds, qint64 timeoutSeconds);
    // The pings of the open connection (zero before one opened).
    std::chrono::milliseconds pingInterval() const { return pingTimer_.intervalAsDuration(); }
    std::chrono::milliseconds pongTimeout() const { return pongDeadline_.intervalAsDuration(); }

    // No message of the server comes near this; past it the connection is dropped unread.
    static constexpr qint64 kMaxMessageBytes = 8 * 1024 * 1024;
    // How much of a failed connection's explanation is read, and how much of it is told.
    static constexpr qint64 kMaxErrorBodyBytes = 16 * 1024;
    static constexpr qsizetype kMaxErrorTextChars = 300;

    // Every message after the first, on the UI thread.
    std::function<void(const ::livekit::SignalResponse &)> onMessage;
    // The connection dropped (or stopped answering pings) without close() being called.
    std::function<void(QString reason)> onLost;

private:
    void startPings(qint64 intervalSeconds, qint64 timeoutSeconds);
    void received(const QByteArray &data);
    void lost(const QString &reason);
    void dropSocket();

    QPointer<QWebSocket> socket_;
    QTimer pingTimer_;
    QTimer pongDeadline_;
    qint64 rtt_ = -1;
    bool first_ = true;
    std::shared_ptr<::livekit::SignalResponse> firstMessage_;
};

} // namespace tilmo::voice::livekit
