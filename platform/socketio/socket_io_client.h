#pragma once

#include "platform/socketio/reconnect_backoff.h"
#include "platform/socketio/socket_channel.h"
#include "platform/socketio/socket_io_packet.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <map>
#include <optional>

class QWebSocket;

namespace tilmo::socketio {

struct SocketIoOptions
{
    // Sent in every CONNECT packet, on reconnections too.
    QJsonObject auth;
    bool reconnection = true;
    // Also after the server's DISCONNECT ("io server disconnect"), which socket.io-client
    // leaves to the owner: for a channel that must come back whatever dropped it, as long as
    // the server takes it again (a refused CONNECT still stops the retries).
    bool reconnectAfterServerDisconnect = false;
    // Failed attempts in a row before giving up; none: unlimited.
    std::optional<int> reconnectionAttempts;
    std::chrono::milliseconds reconnectionDelay{1000};
    std::chrono::milliseconds reconnectionDelayMax{5000};
    double randomizationFactor = 0.5;
    // One attempt, from opening the WebSocket to the server's answer to CONNECT.
    std::chrono::milliseconds timeout{20000};
    // Large frames leave scratch space that is kept for the next ones; this long after, it is
    // given back.
    std::chrono::milliseconds scratchRelease{2000};
};

// Socket.IO v5 client on the default namespace, over Engine.IO v4 on a WebSocket only.
//
// Reconnects by itself after a lost transport (closed, failed, or silent past the server's
// pingInterval + pingTimeout) and after failed attempts, with the backoff of the options. It
// does not reconnect after a refusal of CONNECT by the server's middleware (connectError with
// the server's message), nor, unless the options ask for it, after the server's DISCONNECT
// ("io server disconnect"): those need a new connectToServer(), as in socket.io-client.
//
// Acks: a pending ack fails at once when its connection ends (the server can no longer answer
// it), with notConnectedText(). Acks that the client fails itself (channel down, connection
// ended, disconnectFromServer(), destruction, bigger than the server's maxPayload) settle
// later from the event loop, so a callback never runs inside the owner's call or teardown.
// The destructor emits no signals.
//
// Binary parts travel both ways as WebSocket binary frames after their packet. An event the
// server wants answered is answered by an onEvent() handler, or with no arguments once the
// handlers ran when none of them can answer.
class SocketIoClient final : public SocketChannel
{
    Q_OBJECT
public:
    // `baseUrl`: the backend's http(s) address; the path is the Socket.IO default.
    explicit SocketIoClient(const QString &baseUrl, SocketIoOptions options = {},
                            QObject *parent = nullptr);
    ~SocketIoClient() override;

    State state() const override { return state_; }
    QString stateReason() const override { return reason_; }
    void connectToServer() override;
    void disconnectFromServer() override;
    void on(const QString &event, Handler handler) override;
    void off(const QString &event) override;
    void onEvent(const QString &event, EventHandler handler) override;
    bool emitEvent(const QString &event, const QJsonArray &args = {}) override;

    // With binary parts, which `args` refer to with attachmentPlaceholder(i).
    bool emitEvent(const QString &event, const QJsonArray &args, const Attachments &attachments);
    using SocketChannel::emitWithAck;
    void emitWithAck(const QString &event, const QJsonArray &args, const Attachments &attachments,
                     std::chrono::milliseconds timeout, AckCallback callback);

    // The largest message the server takes, from its handshake; 0 when it named none.
    qint64 maxPayload() const { return maxPayload_; }
    // Bytes of scratch space held for encoding and decoding frames.
    qsizetype scratchBytes() const { return codec_.scratchBytes(); }

    // The server's id for this connection while connected.
    QString id() const { return sid_; }
    QUrl url() const { return url_; }
    const SocketIoOptions &options() const { return options_; }

Q_SIGNALS:
    // Attempt `attempt` (1 for the first since the last connection) starts in `delayMs`.
    void reconnectScheduled(int attempt, int delayMs);

protected:
    void sendWithAck(const QString &event, const QJsonArray &args,
                     std::chrono::milliseconds timeout, AckCallback callback) override;

private:
    // Where one connection stands; State is what the outside sees of it.
    enum class Phase { Idle, Opening, Handshaking, Joining, Open, Waiting };

    struct PendingAck
    {
        AckCallback callback;
        std::chrono::milliseconds limit;
    };

    struct Retry
    {
        int attempt = 0;
        std::chrono::milliseconds delay{0};
    };

    struct HandlerEntry
    {
        EventHandler handler;
        bool answers = false; // sees the answer function (onEvent) rather than the args alone
    };

    void startAttempt();
    void onTransportConnected();
    void onTransportText(const QString &frame);
    void onTransportBinary(const QByteArray &frame);
    void onTransportEnded(const QString &reason);
    void onPacket(QStringView text);
    void onComplete(Packet packet, Attachments attachments);
    void deliverEvent(Packet packet, Attachments attachments);
    void onJoined(const QString &sid);
    void onRefused(const QString &message, const QJsonValue &data);
    void onServerDisconnect();
    void onConnectionLost(const QString &reason);
    void onAttemptFailed(const QString &reason);
    // Runs the handlers; false when the client was destroyed by one of them.
    bool dispatch(const QString &event, const IncomingEvent &incoming, bool *answered);
    void settleAck(qint64 id, QJsonArray args, Attachments attachments);
    // Sends an event or an ack; the size of the part over maxPayload when it is refused.
    std::optional<qint64> transmit(const QString &frame, const Attachments &attachments);
    void sendEventWithAck(const QString &event, const QJsonArray &args,
                          const Attachments &attachments, std::chrono::milliseconds timeout,
                          AckCallback callback);
    void failPending(AckResult::Status status);
    std::optional<Retry> scheduleReconnect();
    // After a lost connection or a failed attempt: schedule the next try or stop, then tell.
    enum class Loss { Connection, Attempt };
    void retryOrStop(quint64 epoch, const QString &reason, Loss loss);
    void send(const Packet &packet);
    // Close: a polite close frame first, for a transport that still works. Abort: it is dead.
    enum class Retire { Close, Abort };
    void retireTransport(Retire how);
    void publishState(State state, const QString &reason);
    bool isAttempting() const;

    QUrl url_;
    SocketIoOptions options_;
    ReconnectBackoff backoff_;
    QPointer<QWebSocket> ws_;
    Phase phase_ = Phase::Idle;
    State state_ = State::Disconnected;
    QString reason_;
    bool reconnecting_ = false;
    int attempts_ = 0;
    // Bumped by every transition; signals of a transition stop once a receiver started another.
    quint64 epoch_ = 0;
    QString sid_;
    qint64 maxPayload_ = 0;
    // A binary packet whose parts are still arriving.
    std::optional<Packet> assembling_;
    Attachments parts_;
    PacketCodec codec_;
    qint64 nextAckId_ = 0;
    std::map<qint64, PendingAck> pending_;
    QHash<QString, QList<HandlerEntry>> handlers_;
    QTimer connectTimer_;
    QTimer pingTimer_;
    QTimer reconnectTimer_;
    QTimer scratchTimer_;

    void afterFrame();
};

} // namespace tilmo::socketio
