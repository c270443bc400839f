#pragma once

// What the room's tests share: a plain screen that records what the logic asks of it, a room
// channel the test answers by hand, sign-in against the backend double, and short timings.

#include "platform/socketio/socket_channel.h"
#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"
#include "platform/base/failure.h"
#include "tests/support/await.h"
#include "tests/support/backend_double.h"
#include "tests/support/test_env.h"

#include <QJsonArray>
#include <QTest>
#include <QJsonObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace tilmo::test {

using namespace std::chrono_literals;

class TestScreen : public RoomScreen
{
public:
    bool isMounted = true;
    bool hasRoute = true;
    bool current = true;
    int redraws = 0;
    int closeAboveCalls = 0;
    QStringList snackBars;
    QList<IncomingWarning> warnings;
    std::optional<QVariant> closedWith;

    bool mounted() const override { return isMounted; }
    void redraw() override { ++redraws; }
    void showSnackBar(const QString &text, std::chrono::milliseconds) override
    {
        snackBars << text;
    }
    void showIncomingWarning(const IncomingWarning &warning) override { warnings << warning; }
    bool routeKnown() const override { return hasRoute; }
    bool isCurrentRoute() const override { return current; }
    void closeAbove() override { ++closeAboveCalls; }
    void closeRoute(const QVariant &result) override
    {
        closedWith = result;
        isMounted = false;
    }
    bool closed() const { return closedWith.has_value(); }
};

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
    // Connects from the event loop, as a real connection does.
    void connectToServer() override
    {
        QTimer::singleShot(0, this, [this] { reconnect(); });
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

// Short waits everywhere, so a test sees the timers run in a fraction of a second.
inline VoiceRoomConfig fastConfig()
{
    VoiceRoomConfig c;
    c.pollInterval = 400ms;
    c.errorBannerTime = 600ms;
    c.noticeTime = 500ms;
    c.eventLimit = 1500ms;
    c.musicEventLimit = 4000ms;
    c.leaveMicOffLimit = 300ms;
    c.voiceDisconnectLimit = 300ms;
    c.exitReasonLimit = 400ms;
    c.refreshMicGap = 60ms;
    c.stereoRestartGap = 40ms;
    c.reactionLifetime = 300ms;
    c.channel.reconnectionDelay = 100ms;
    c.channel.reconnectionDelayMax = 300ms;
    c.channel.randomizationFactor = 0;
    c.channel.timeout = 3000ms;
    return c;
}

inline SessionInfo signIn(BackendDouble &backend, const QString &nickname,
                          const QString &username = {}, const QString &password = {},
                          const QJsonValue &roomId = 1)
{
    if (username.isEmpty())
        return SessionInfo(backend.signInVisitor(roomId, nickname));
    // Members sign in by their account name.
    return SessionInfo(backend.signInMember(roomId, username, password));
}

inline RoomInfo roomOne(BackendDouble &backend)
{
    for (const QJsonValue &r : backend.get(QStringLiteral("/rooms")).toArray())
        if (r.toObject().value("id").toInt() == 1)
            return RoomInfo(r.toObject());
    return RoomInfo(QJsonObject{{"id", 1}, {"name", "Velora Lounge"}});
}

// One room client: the state with its test screen.
struct RoomClient
{
    TestScreen screen;
    std::unique_ptr<VoiceRoomState> state;
    FakeChannel *channel = nullptr; // set when the client runs on a fake channel

    RoomClient(SessionInfo session, RoomInfo room, VoiceRoomConfig config = fastConfig())
    {
        state = std::make_unique<VoiceRoomState>(std::move(session), std::move(room), &screen,
                                                 std::move(config));
    }
    // A client whose channel is a FakeChannel (created by initState).
    static std::unique_ptr<RoomClient> onFakeChannel(SessionInfo session, RoomInfo room,
                                                     VoiceRoomConfig config = fastConfig())
    {
        auto holder = std::make_shared<FakeChannel *>(nullptr);
        config.channelFactory = [holder](const QString &, socketio::SocketIoOptions) {
            auto c = std::make_unique<FakeChannel>();
            *holder = c.get();
            return std::unique_ptr<socketio::SocketChannel>(std::move(c));
        };
        auto client =
            std::make_unique<RoomClient>(std::move(session), std::move(room), std::move(config));
        client->state->initState();
        client->channel = *holder;
        return client;
    }
    VoiceRoomState *operator->() const { return state.get(); }
};

// Waits until a room talking to the double has finished starting: channel up, presence and
// seats loaded, and the voice attempt over (joined, or the default client's failure in the
// banner); then clears the banner, so no start-up report lands in the middle of a test.
inline void settleStartUp(RoomClient &client)
{
    VoiceRoomState &st = *client.state;
    if (!waitUntil([&] {
            return client.channel->isConnected() && !st.refreshing && !st.presenceLoading &&
                   !st.stateLoading && (st.voiceConnected || !st.errorText.isEmpty());
        }))
        qWarning("the room did not settle after connecting");
    st.errorText.clear();
}

// A room on a fake channel with nothing listening for REST: the seat state and the voice
// token fail into the banner at start-up. Returns once both have landed and the banner is
// cleared, so neither lands in the middle of a test.
inline std::unique_ptr<RoomClient> offlineRoom(const QString &me, VoiceRoomConfig config)
{
    config.pollInterval = std::chrono::seconds(60);
    auto client = RoomClient::onFakeChannel(SessionInfo(QJsonObject{{"id", me}, {"token", "t"}}),
                                            RoomInfo(QJsonObject{{"id", 1}}), std::move(config));
    if (!waitUntil([&] {
            return client->channel->isConnected() && !client->state->refreshing &&
                   !client->state->stateLoading && !client->state->errorText.isEmpty();
        }))
        qWarning("the room did not settle");
    // The second failure has no flag of its own: wait for a quiet spell after each report.
    for (int spells = 0; spells < 4 && !client->state->errorText.isEmpty(); ++spells) {
        client->state->errorText.clear();
        QTest::qWait(250);
    }
    client->state->errorText.clear();
    return client;
}

inline QString failureOf(QCoro::Task<QJsonValue> task)
{
    try {
        tilmo::test::await(std::move(task), 20000);
    } catch (const Failure &f) {
        return f.text();
    }
    return QStringLiteral("(no failure)");
}

// The events the double received from the room clients, by name.
inline QStringList roomEvents(BackendDouble &backend, const QString &sessionId = {})
{
    QStringList names;
    for (const QJsonValue &e : backend.get(QStringLiteral("/__test/room/events")).toArray())
        if (sessionId.isEmpty() || e.toObject().value("sessionId").toString() == sessionId)
            names << e.toObject().value("event").toString();
    return names;
}

inline int requestCount(BackendDouble &backend, const QString &method, const QString &path)
{
    int n = 0;
    for (const QJsonValue &r : backend.requests())
        if (r.toObject().value("method").toString() == method &&
            r.toObject().value("path").toString() == path)
            ++n;
    return n;
}

} // namespace tilmo::test
