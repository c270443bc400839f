#pragma once

#include "platform/socketio/socket_io_packet.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace tilmo::socketio {

// What one emit with acknowledgement came to. Every such emit gets exactly one.
struct AckResult
{
    enum class Status {
        Acknowledged,   // the server answered; `args` are its arguments
        TimedOut,       // no answer within the limit; a later answer is dropped
        NotConnected,   // the channel was down at the emit; nothing was sent
        ConnectionLost, // the connection dropped first, so the answer can no longer come
        Closed,         // disconnectFromServer() or the channel's destruction came first
        TooLarge,       // bigger than the server accepts in one message; nothing was sent
    };

    AckResult() = default;
    AckResult(Status status, QJsonArray args = {}, QString errorText = {},
              Attachments attachments = {})
        : status(status)
        , args(std::move(args))
        , errorText(std::move(errorText))
        , attachments(std::move(attachments))
    {
    }

    Status status = Status::NotConnected;
    QJsonArray args;
    QString errorText;       // the failure's text whenever not acknowledged
    Attachments attachments; // binary parts of the answer, which `args` refer to by number

    bool acknowledged() const { return status == Status::Acknowledged; }
};

// The message of an emit on a channel that is down, in the "Exception: " form failures carry.
QString notConnectedText();
// A text containing "TimeoutException", in the form the REST client uses too.
QString ackTimeoutText(std::chrono::milliseconds limit);
// An emit the server would drop the connection for: `bytes` in one message, over `limit`.
QString tooLargeText(qint64 bytes, qint64 limit);

// One server event as it arrived.
struct IncomingEvent
{
    QJsonArray args;
    Attachments attachments; // binary parts, which `args` refer to by number
    // Set when the server asked for an answer. Answers once: false for a later call, one
    // after the connection ended, or an answer bigger than the server accepts.
    std::function<bool(const QJsonArray &args, const Attachments &attachments)> answer;
};

// The room channel as the app sees it: an event connection to the backend that reconnects by
// itself. SocketIoClient is the real one; tests of the room may put a double in its place.
class SocketChannel : public QObject
{
    Q_OBJECT
public:
    enum class State { Disconnected, Connecting, Connected, Reconnecting };
    Q_ENUM(State)

    using Handler = std::function<void(const QJsonArray &args)>;
    using EventHandler = std::function<void(const IncomingEvent &event)>;
    using AckCallback = std::function<void(const AckResult &result)>;

    using QObject::QObject;

    virtual State state() const = 0;
    // Why the channel is in its state: the loss or refusal behind Reconnecting or
    // Disconnected ("transport close", "io server disconnect", "invalid session"...).
    virtual QString stateReason() const = 0;
    bool isConnected() const { return state() == State::Connected; }

    // Starts connecting; a no-op unless Disconnected.
    virtual void connectToServer() = 0;
    // Full stop: closes the connection, cancels any reconnection, fails pending acks.
    virtual void disconnectFromServer() = 0;

    // Server events by name, handlers called in registration order with the event's arguments.
    virtual void on(const QString &event, Handler handler) = 0;
    virtual void off(const QString &event) = 0;
    // A handler that also sees binary parts and may answer the server. Channels without
    // either pass the arguments alone.
    virtual void onEvent(const QString &event, EventHandler handler)
    {
        on(event, [handler = std::move(handler)](const QJsonArray &args) {
            handler(IncomingEvent{args, {}, {}});
        });
    }

    // Fire and forget. Nothing is queued while down: returns false and sends nothing.
    virtual bool emitEvent(const QString &event, const QJsonArray &args = {}) = 0;

    // Emits with an acknowledgement id. `callback` runs exactly once: with the server's answer,
    // or with a failure at the time-out, when the connection goes first, or at once (from the
    // event loop, never inside this call) when the channel is down.
    void emitWithAck(const QString &event, const QJsonArray &args,
                     std::chrono::milliseconds timeout, AckCallback callback)
    {
        sendWithAck(event, args, timeout, std::move(callback));
    }
    // The same as a task: the answer's arguments, or tilmo::Failure with the failure's text.
    QCoro::Task<QJsonArray> emitWithAck(QString event, QJsonArray args,
                                        std::chrono::milliseconds timeout);

Q_SIGNALS:
    void stateChanged(tilmo::socketio::SocketChannel::State state, const QString &reason);
    // Every successful connection: the first and each reconnection.
    void connected();
    // A failed attempt: the server's refusal (`data` carries its details) or a transport
    // failure ("websocket error", "timeout").
    void connectError(const QString &message, const QJsonValue &data);
    // The end of a connection that was up.
    void disconnected(const QString &reason);

protected:
    virtual void sendWithAck(const QString &event, const QJsonArray &args,
                             std::chrono::milliseconds timeout, AckCallback callback) = 0;
};

} // namespace tilmo::socketio
