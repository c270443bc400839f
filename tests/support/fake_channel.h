#pragma once

// A room channel the test answers by hand, in place of the Socket.IO client.

#include "platform/socketio/socket_channel.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace tilmo::test {

// A room channel answered by the test. By default every emit is acknowledged {ok, data} with an
// empty answer of the shape its event expects.
class FakeChannel : public socketio::SocketChannel
{
public:
    using Responder =
        std::function<void(const QString &event, const QJsonObject &payload, AckCallback callback)>;

    State current = State::Disconnected;
    // Hand the responder the channel's own callback, without the single-settlement guard.
    bool rawCallbacks = false;
    QStringList emitted;
    QList<QJsonObject> payloads;
    Responder responder;

    State state() const override { return current; }
    QString stateReason() const override { return {}; }
    int connectCalls = 0;
    // Set: every connect is refused by the server with this text, as its middleware would.
    QString refuseWith;
    // Connects from the event loop, as a real connection does.
    void connectToServer() override
    {
        ++connectCalls;
        QTimer::singleShot(0, this, [this] {
            if (refuseWith.isEmpty()) {
                reconnect();
                return;
            }
            current = State::Disconnected;
            Q_EMIT connectError(refuseWith, QJsonValue());
        });
    }
    void reconnect()
    {
        current = State::Connected;
        Q_EMIT connected();
    }
    void disconnectFromServer() override { current = State::Disconnected; }
    void on(const QString &event, Handler handler) override { handlers[event].append(handler); }
    void off(const QString &event) override { handlers.remove(event); }
    bool emitEvent(const QString &event, const QJsonArray &args) override
    {
        emitted << event;
        payloads << args.at(0).toObject();
        return true;
    }

    // A server event.
    void push(const QString &event, const QJsonValue &payload = QJsonObject())
    {
        const QJsonArray args{payload};
        for (const Handler &h : handlers.value(event))
            h(args);
    }
    // The connection drops (the client would try again).
    void drop()
    {
        current = State::Reconnecting;
        Q_EMIT disconnected(QStringLiteral("transport close"));
    }

    static QJsonValue emptyAnswer(const QString &event)
    {
        if (event == QLatin1String("chat:history") || event == QLatin1String("announce:list") ||
            event == QLatin1String("chat:ignored") || event == QLatin1String("notifications:list"))
            return QJsonArray();
        if (event == QLatin1String("presence:list"))
            return QJsonObject{
                {"users", QJsonArray()}, {"permissions", QJsonArray()}, {"role", "visitor"}};
        if (event == QLatin1String("music:current"))
            return QJsonObject{{"playing", false}};
        return QJsonObject();
    }
    static QJsonArray ok(const QJsonValue &data)
    {
        return QJsonArray{QJsonObject{{"ok", true}, {"data", data}}};
    }

    int count(const QString &event) const { return int(emitted.count(event)); }

protected:
    void sendWithAck(const QString &event, const QJsonArray &args,
                     std::chrono::milliseconds timeout, AckCallback callback) override
    {
        emitted << event;
        payloads << args.at(0).toObject();
        if (current != State::Connected) {
            QTimer::singleShot(0, this, [callback] {
                callback(
                    {socketio::AckResult::Status::NotConnected, {}, socketio::notConnectedText()});
            });
            return;
        }
        if (rawCallbacks && responder) {
            responder(event, args.at(0).toObject(), callback);
            return;
        }
        // One settlement, as the real client does: the first answer or the time-out.
        auto settled = std::make_shared<bool>(false);
        AckCallback once = [settled, callback](const socketio::AckResult &r) {
            if (*settled)
                return;
            *settled = true;
            callback(r);
        };
        QTimer::singleShot(timeout, this, [once, timeout] {
            once({socketio::AckResult::Status::TimedOut, {}, socketio::ackTimeoutText(timeout)});
        });
        if (responder) {
            responder(event, args.at(0).toObject(), once);
            return;
        }
        const QJsonArray answer = ok(emptyAnswer(event));
        QTimer::singleShot(0, this, [once, answer] {
            once({socketio::AckResult::Status::Acknowledged, answer, {}});
        });
    }

private:
    QHash<QString, QList<Handler>> handlers;
};

// Acknowledges `answer` from the event loop, after `delayMs`.
inline void answerLater(QObject *context, const socketio::SocketChannel::AckCallback &callback,
                        const QJsonArray &answer, int delayMs = 0)
{
    QTimer::singleShot(delayMs, context, [callback, answer] {
        callback({socketio::AckResult::Status::Acknowledged, answer, {}});
    });
}

} // namespace tilmo::test
