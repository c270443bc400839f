#include "platform/socketio/socket_io_client.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QWebSocket>

namespace tilmo::socketio {

Q_LOGGING_CATEGORY(lcSocketIo, "tilmo.socketio")

namespace {

// A closed transport that the server does not hang up on is dropped after this.
constexpr int kCloseGraceMs = 1000;
// Scratch space a quiet connection keeps: enough for ordinary events.
constexpr qsizetype kQuietScratchBytes = 64 * 1024;

const QString kReasonClientDisconnect = QStringLiteral("io client disconnect");
const QString kReasonServerDisconnect = QStringLiteral("io server disconnect");
const QString kReasonTransportClose = QStringLiteral("transport close");
const QString kReasonTransportError = QStringLiteral("transport error");
const QString kReasonPingTimeout = QStringLiteral("ping timeout");
const QString kReasonReconnectFailed = QStringLiteral("reconnect failed");

// Runs `callback` from the event loop, whatever happens to the channel meanwhile.
void runLater(SocketChannel::AckCallback callback, AckResult result)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [callback = std::move(callback), result = std::move(result)] { callback(result); },
        Qt::QueuedConnection);
}

AckResult failure(AckResult::Status status, QString text)
{
    AckResult r;
    r.status = status;
    r.errorText = std::move(text);
    return r;
}

} // namespace

SocketIoClient::SocketIoClient(const QString &baseUrl, SocketIoOptions options, QObject *parent)
    : SocketChannel(parent)
    , url_(engineUrl(QUrl(baseUrl)))
    , options_(std::move(options))
    , backoff_(options_.reconnectionDelay, options_.reconnectionDelayMax,
               options_.randomizationFactor)
{
    connectTimer_.setSingleShot(true);
    pingTimer_.setSingleShot(true);
    reconnectTimer_.setSingleShot(true);
    scratchTimer_.setSingleShot(true);
    scratchTimer_.setInterval(options_.scratchRelease);
    connect(&scratchTimer_, &QTimer::timeout, this, [this] { codec_.trim(kQuietScratchBytes); });
    connect(&connectTimer_, &QTimer::timeout, this,
            [this] { onAttemptFailed(QStringLiteral("timeout")); });
    connect(&pingTimer_, &QTimer::timeout, this, [this] {
        if (phase_ == Phase::Open)
            onConnectionLost(kReasonPingTimeout);
        else
            onAttemptFailed(kReasonPingTimeout);
    });
    connect(&reconnectTimer_, &QTimer::timeout, this, [this] {
        if (phase_ == Phase::Waiting)
            startAttempt();
    });
}

SocketIoClient::~SocketIoClient()
{
    ++epoch_;
    if (phase_ == Phase::Open)
        send(makePacket(PacketType::Disconnect));
    retireTransport(Retire::Close);
    failPending(AckResult::Status::Closed);
}

bool SocketIoClient::isAttempting() const
{
    return phase_ == Phase::Opening || phase_ == Phase::Handshaking || phase_ == Phase::Joining;
}

void SocketIoClient::publishState(State state, const QString &reason)
{
    if (state == state_ && reason == reason_)
        return;
    state_ = state;
    reason_ = reason;
    Q_EMIT stateChanged(state_, reason_);
}

// ---- lifecycle ------------------------------------------------------------------------------

void SocketIoClient::connectToServer()
{
    if (phase_ != Phase::Idle)
        return;
    ++epoch_;
    attempts_ = 0;
    reconnecting_ = false;
    if (url_.isEmpty()) {
        const quint64 epoch = epoch_;
        QPointer<SocketIoClient> self(this);
        const QString reason = QStringLiteral("invalid url");
        publishState(State::Disconnected, reason);
        if (self && epoch_ == epoch)
            Q_EMIT connectError(reason, QJsonValue());
        return;
    }
    startAttempt();
}

void SocketIoClient::disconnectFromServer()
{
    const bool wasOpen = phase_ == Phase::Open;
    if (phase_ == Phase::Idle && state_ == State::Disconnected)
        return;
    const quint64 epoch = ++epoch_;
    if (wasOpen)
        send(makePacket(PacketType::Disconnect));
    retireTransport(Retire::Close);
    reconnectTimer_.stop();
    phase_ = Phase::Idle;
    reconnecting_ = false;
    attempts_ = 0;
    sid_.clear();
    failPending(AckResult::Status::Closed);

    QPointer<SocketIoClient> self(this);
    publishState(State::Disconnected, kReasonClientDisconnect);
    if (wasOpen && self && epoch_ == epoch)
        Q_EMIT disconnected(kReasonClientDisconnect);
}

void SocketIoClient::startAttempt()
{
    ++epoch_;
    retireTransport(Retire::Abort);
    phase_ = Phase::Opening;
    assembling_.reset();
    parts_.clear();
    maxPayload_ = 0;
    sid_.clear();

    auto *ws = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, nullptr);
    ws_ = ws;
    connect(ws, &QWebSocket::connected, this, &SocketIoClient::onTransportConnected);
    connect(ws, &QWebSocket::textMessageReceived, this, &SocketIoClient::onTransportText);
    connect(ws, &QWebSocket::binaryMessageReceived, this, &SocketIoClient::onTransportBinary);
    connect(ws, &QWebSocket::disconnected, this,
            [this] { onTransportEnded(kReasonTransportClose); });
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    connect(ws, &QWebSocket::errorOccurred, this,
#else
    connect(ws, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
#endif
            [this, ws](QAbstractSocket::SocketError error) {
                // The server hanging up is a close, not a failure of the transport.
                if (error == QAbstractSocket::RemoteHostClosedError) {
                    onTransportEnded(kReasonTransportClose);
                    return;
                }
                qCDebug(lcSocketIo) << "transport error:" << ws->errorString();
                onTransportEnded(kReasonTransportError);
            });
    connectTimer_.start(options_.timeout);

    const quint64 epoch = epoch_;
    QPointer<SocketIoClient> self(this);
    publishState(reconnecting_ ? State::Reconnecting : State::Connecting,
                 reconnecting_ ? reason_ : QString());
    // A receiver of stateChanged may already have moved on.
    if (self && epoch_ == epoch && ws_ == ws)
        ws->open(url_);
}

void SocketIoClient::onTransportConnected()
{
    if (phase_ == Phase::Opening)
        phase_ = Phase::Handshaking;
}

void SocketIoClient::onTransportEnded(const QString &reason)
{
    if (phase_ == Phase::Open)
        onConnectionLost(reason);
    else if (phase_ == Phase::Opening || phase_ == Phase::Handshaking)
        onAttemptFailed(QStringLiteral("websocket error"));
    else if (phase_ == Phase::Joining)
        onAttemptFailed(reason);
}

void SocketIoClient::onTransportText(const QString &frame)
{
    const std::optional<EnginePacket> packet = decodeEnginePacket(frame);
    if (!packet) {
        qCWarning(lcSocketIo) << "dropped a malformed Engine.IO frame" << frame.left(80);
        return;
    }
    switch (packet->type) {
    case EngineType::Open: {
        if (phase_ != Phase::Handshaking && phase_ != Phase::Opening)
            return;
        QString why;
        const std::optional<EngineHandshake> handshake = parseEngineHandshake(packet->data, &why);
        if (!handshake) {
            qCWarning(lcSocketIo) << "refused the server's handshake:" << why;
            onAttemptFailed(QStringLiteral("invalid handshake: ") + why);
            return;
        }
        maxPayload_ = handshake->maxPayload;
        // The server pings every pingInterval; one that stays away pingTimeout longer means
        // the connection is dead even if the socket still looks open.
        pingTimer_.setInterval(handshake->pingInterval + handshake->pingTimeout);
        pingTimer_.start();
        phase_ = Phase::Joining;
        send(makePacket(PacketType::Connect, options_.auth.isEmpty() ? QJsonValue::Undefined
                                                                     : QJsonValue(options_.auth)));
        return;
    }
    case EngineType::Ping:
        if (!ws_ || phase_ == Phase::Opening || phase_ == Phase::Handshaking)
            return;
        ws_->sendTextMessage(encodeEnginePacket(EngineType::Pong, packet->data));
        pingTimer_.start();
        return;
    case EngineType::Close:
        onTransportEnded(kReasonTransportClose);
        return;
    case EngineType::Message:
        onPacket(packet->data);
        return;
    case EngineType::Pong:
    case EngineType::Upgrade:
    case EngineType::Noop:
        return;
    }
}

void SocketIoClient::onTransportBinary(const QByteArray &frame)
{
    if (!assembling_) {
        qCWarning(lcSocketIo) << "dropped an unexpected binary frame of" << frame.size() << "bytes";
        return;
    }
    parts_.append(frame);
    if (parts_.size() < assembling_->attachments)
        return;
    Packet packet = std::move(*assembling_);
    Attachments parts = std::exchange(parts_, {});
    assembling_.reset();
    onComplete(std::move(packet), std::move(parts));
}

void SocketIoClient::afterFrame()
{
    codec_.trim();
    // Not restarted per frame: a steady stream of large frames pays one regrowth per interval.
    if (codec_.scratchBytes() > kQuietScratchBytes && !scratchTimer_.isActive())
        scratchTimer_.start();
}

void SocketIoClient::onPacket(QStringView text)
{
    QString error;
    std::optional<Packet> packet = codec_.decode(text, &error);
    afterFrame();
    // Attachments belong to the packet right before them; any other packet ends them.
    if (assembling_) {
        qCWarning(lcSocketIo) << "dropped a binary packet whose parts did not all arrive";
        assembling_.reset();
        parts_.clear();
    }
    if (!packet) {
        qCWarning(lcSocketIo) << "dropped a malformed packet:" << error << text.left(80);
        return;
    }
    if (packet->nsp != QLatin1String("/"))
        return;

    switch (packet->type) {
    case PacketType::Connect:
        if (phase_ == Phase::Joining)
            onJoined(packet->data.toObject().value(QLatin1String("sid")).toString());
        return;
    case PacketType::ConnectError:
        if (phase_ == Phase::Joining) {
            const QJsonObject body = packet->data.toObject();
            QString message = packet->data.isString()
                                  ? packet->data.toString()
                                  : body.value(QLatin1String("message")).toString();
            if (message.isEmpty())
                message = QStringLiteral("connect error");
            onRefused(message, body.value(QLatin1String("data")));
        }
        return;
    case PacketType::Disconnect:
        if (phase_ == Phase::Open)
            onServerDisconnect();
        return;
    case PacketType::Event:
    case PacketType::Ack:
        onComplete(std::move(*packet), {});
        return;
    case PacketType::BinaryEvent:
    case PacketType::BinaryAck:
        if (packet->attachments == 0)
            onComplete(std::move(*packet), {});
        else
            assembling_ = std::move(packet);
        return;
    }
}

void SocketIoClient::onComplete(Packet packet, Attachments attachments)
{
    // The array alone holds the parsed data from here, so taking the name off copies nothing.
    QJsonArray args = packet.data.toArray();
    packet.data = QJsonValue();
    if (packet.type == PacketType::Ack || packet.type == PacketType::BinaryAck) {
        settleAck(*packet.id, std::move(args), std::move(attachments));
        return;
    }
    if (phase_ != Phase::Open)
        return;
    const QString name = args.first().toString();
    args.removeFirst();

    IncomingEvent incoming{std::move(args), std::move(attachments), {}};
    const std::optional<qint64> askedId = packet.id;
    if (askedId) {
        QPointer<SocketIoClient> self(this);
        auto done = std::make_shared<bool>(false);
        const QString sid = sid_;
        const qint64 id = *askedId;
        incoming.answer = [self, done, sid, id](const QJsonArray &reply, const Attachments &parts) {
            if (*done || !self || self->phase_ != Phase::Open || self->sid_ != sid)
                return false;
            *done = true;
            const QString frame = self->codec_.encodeAck(id, reply, int(parts.size()), true);
            if (const std::optional<qint64> tooBig = self->transmit(frame, parts)) {
                qCWarning(lcSocketIo)
                    << "an answer of" << *tooBig << "bytes is over the server's limit; not sent";
                return false;
            }
            return true;
        };
    }
    bool answering = false;
    if (!dispatch(name, incoming, &answering))
        return;
    // Nobody here can answer: tell the server it arrived, so its callback does not wait.
    if (askedId && !answering)
        incoming.answer({}, {});
}

void SocketIoClient::onJoined(const QString &sid)
{
    const quint64 epoch = ++epoch_;
    connectTimer_.stop();
    sid_ = sid;
    phase_ = Phase::Open;
    attempts_ = 0;
    reconnecting_ = false;

    QPointer<SocketIoClient> self(this);
    publishState(State::Connected, QString());
    if (self && epoch_ == epoch)
        Q_EMIT connected();
}

void SocketIoClient::onRefused(const QString &message, const QJsonValue &data)
{
    const quint64 epoch = ++epoch_;
    retireTransport(Retire::Close);
    phase_ = Phase::Idle;
    reconnecting_ = false;
    attempts_ = 0;

    QPointer<SocketIoClient> self(this);
    publishState(State::Disconnected, message);
    if (self && epoch_ == epoch)
        Q_EMIT connectError(message, data);
}

void SocketIoClient::onServerDisconnect()
{
    const quint64 epoch = ++epoch_;
    retireTransport(Retire::Close);
    if (options_.reconnectAfterServerDisconnect && options_.reconnection) {
        // As after a lost transport.
        sid_.clear();
        failPending(AckResult::Status::ConnectionLost);
        retryOrStop(epoch, kReasonServerDisconnect, Loss::Connection);
        return;
    }
    phase_ = Phase::Idle;
    reconnecting_ = false;
    attempts_ = 0;
    sid_.clear();
    failPending(AckResult::Status::ConnectionLost);

    QPointer<SocketIoClient> self(this);
    publishState(State::Disconnected, kReasonServerDisconnect);
    if (self && epoch_ == epoch)
        Q_EMIT disconnected(kReasonServerDisconnect);
}

void SocketIoClient::onConnectionLost(const QString &reason)
{
    const quint64 epoch = ++epoch_;
    retireTransport(Retire::Abort);
    sid_.clear();
    failPending(AckResult::Status::ConnectionLost);
    retryOrStop(epoch, reason, Loss::Connection);
}

void SocketIoClient::onAttemptFailed(const QString &reason)
{
    if (!isAttempting())
        return;
    const quint64 epoch = ++epoch_;
    retireTransport(Retire::Abort);
    retryOrStop(epoch, reason, Loss::Attempt);
}

void SocketIoClient::retryOrStop(quint64 epoch, const QString &reason, Loss loss)
{
    std::optional<Retry> retry;
    if (options_.reconnection) {
        retry = scheduleReconnect();
    } else {
        phase_ = Phase::Idle;
        reconnecting_ = false;
    }

    QPointer<SocketIoClient> self(this);
    if (retry)
        publishState(State::Reconnecting, reason);
    else
        publishState(State::Disconnected, options_.reconnection ? kReasonReconnectFailed : reason);
    if (self && epoch_ == epoch) {
        if (loss == Loss::Connection)
            Q_EMIT disconnected(reason);
        else
            Q_EMIT connectError(reason, QJsonValue());
    }
    if (retry && self && epoch_ == epoch)
        Q_EMIT reconnectScheduled(retry->attempt, int(retry->delay.count()));
}

std::optional<SocketIoClient::Retry> SocketIoClient::scheduleReconnect()
{
    if (options_.reconnectionAttempts && attempts_ >= *options_.reconnectionAttempts) {
        phase_ = Phase::Idle;
        reconnecting_ = false;
        attempts_ = 0;
        return std::nullopt;
    }
    const std::chrono::milliseconds delay = backoff_.delay(attempts_);
    ++attempts_;
    phase_ = Phase::Waiting;
    reconnecting_ = true;
    reconnectTimer_.start(delay);
    return Retry{attempts_, delay};
}

void SocketIoClient::retireTransport(Retire how)
{
    connectTimer_.stop();
    pingTimer_.stop();
    QWebSocket *ws = ws_;
    ws_ = nullptr;
    if (!ws)
        return;
    ws->disconnect(this);
    // Never deleted here: this may run inside one of the socket's own signals.
    if (how == Retire::Close && ws->state() == QAbstractSocket::ConnectedState) {
        connect(ws, &QWebSocket::disconnected, ws, &QObject::deleteLater);
        QTimer::singleShot(kCloseGraceMs, ws, &QObject::deleteLater);
        ws->close();
    } else {
        if (ws->state() != QAbstractSocket::UnconnectedState)
            ws->abort();
        ws->deleteLater();
    }
}

// ---- events and acks ------------------------------------------------------------------------

void SocketIoClient::on(const QString &event, Handler handler)
{
    if (!handler)
        return;
    handlers_[event].append(HandlerEntry{
        [handler = std::move(handler)](const IncomingEvent &incoming) { handler(incoming.args); },
        false});
}

void SocketIoClient::onEvent(const QString &event, EventHandler handler)
{
    if (handler)
        handlers_[event].append(HandlerEntry{std::move(handler), true});
}

void SocketIoClient::off(const QString &event)
{
    handlers_.remove(event);
}

bool SocketIoClient::dispatch(const QString &event, const IncomingEvent &incoming, bool *answered)
{
    *answered = false;
    const auto it = handlers_.constFind(event);
    if (it == handlers_.constEnd())
        return true;
    // A copy: handlers may add or remove handlers, or tear the client down.
    const QList<HandlerEntry> handlers = *it;
    QPointer<SocketIoClient> self(this);
    for (const HandlerEntry &entry : handlers) {
        *answered = *answered || entry.answers;
        entry.handler(incoming);
        if (!self)
            return false;
    }
    return true;
}

void SocketIoClient::send(const Packet &packet)
{
    if (ws_) {
        const QString payload = codec_.encode(packet);
        ws_->sendTextMessage(encodeEnginePacket(EngineType::Message, payload));
    }
}

std::optional<qint64> SocketIoClient::transmit(const QString &frame, const Attachments &attachments)
{
    // The server closes the connection on any one message over its limit: refuse it here.
    if (maxPayload_ > 0) {
        qint64 biggest = codec_.lastEncodedBytes();
        for (const QByteArray &part : attachments)
            biggest = std::max<qint64>(biggest, part.size());
        if (biggest > maxPayload_)
            return biggest;
    }
    if (ws_) {
        ws_->sendTextMessage(frame);
        for (const QByteArray &part : attachments)
            ws_->sendBinaryMessage(part);
    }
    afterFrame();
    return std::nullopt;
}

bool SocketIoClient::emitEvent(const QString &event, const QJsonArray &args)
{
    return emitEvent(event, args, {});
}

bool SocketIoClient::emitEvent(const QString &event, const QJsonArray &args,
                               const Attachments &attachments)
{
    if (phase_ != Phase::Open)
        return false;
    if (!attachments.isEmpty()) {
        if (const std::optional<QString> why = checkPlaceholders(args, int(attachments.size()))) {
            qCWarning(lcSocketIo) << "not sent:" << event << *why;
            return false;
        }
    }
    const QString frame =
        codec_.encodeEvent(event, args, std::nullopt, int(attachments.size()), true);
    if (const std::optional<qint64> tooBig = transmit(frame, attachments)) {
        qCWarning(lcSocketIo) << "not sent:" << event << "has" << *tooBig
                              << "bytes in one message, over the server's" << maxPayload_;
        return false;
    }
    return true;
}

void SocketIoClient::sendWithAck(const QString &event, const QJsonArray &args,
                                 std::chrono::milliseconds timeout, AckCallback callback)
{
    sendEventWithAck(event, args, {}, timeout, std::move(callback));
}

void SocketIoClient::emitWithAck(const QString &event, const QJsonArray &args,
                                 const Attachments &attachments, std::chrono::milliseconds timeout,
                                 AckCallback callback)
{
    sendEventWithAck(event, args, attachments, timeout, std::move(callback));
}

void SocketIoClient::sendEventWithAck(const QString &event, const QJsonArray &args,
                                      const Attachments &attachments,
                                      std::chrono::milliseconds timeout, AckCallback callback)
{
    if (!callback)
        callback = [](const AckResult &) {
        };
    if (phase_ != Phase::Open) {
        runLater(std::move(callback), failure(AckResult::Status::NotConnected, notConnectedText()));
        return;
    }
    if (!attachments.isEmpty()) {
        if (const std::optional<QString> why = checkPlaceholders(args, int(attachments.size()))) {
            runLater(std::move(callback),
                     failure(AckResult::Status::TooLarge, QStringLiteral("Exception: ") + *why));
            return;
        }
    }
    // Ids only grow, so a late answer or a stale timer can never meet a newer emit.
    const qint64 id = nextAckId_;
    const QString frame = codec_.encodeEvent(event, args, id, int(attachments.size()), true);
    if (const std::optional<qint64> tooBig = transmit(frame, attachments)) {
        runLater(std::move(callback),
                 failure(AckResult::Status::TooLarge, tooLargeText(*tooBig, maxPayload_)));
        return;
    }
    ++nextAckId_;
    pending_.emplace(id, PendingAck{std::move(callback), timeout});
    QTimer::singleShot(timeout, this, [this, id] {
        const auto it = pending_.find(id);
        if (it == pending_.end())
            return;
        AckCallback cb = std::move(it->second.callback);
        const std::chrono::milliseconds limit = it->second.limit;
        pending_.erase(it);
        cb(failure(AckResult::Status::TimedOut, ackTimeoutText(limit)));
    });
}

void SocketIoClient::settleAck(qint64 id, QJsonArray args, Attachments attachments)
{
    const auto it = pending_.find(id);
    if (it == pending_.end()) {
        qCDebug(lcSocketIo) << "ignored an ack for" << id << "(settled already or unknown)";
        return;
    }
    AckCallback cb = std::move(it->second.callback);
    pending_.erase(it);
    AckResult result;
    result.status = AckResult::Status::Acknowledged;
    result.args = std::move(args);
    result.attachments = std::move(attachments);
    cb(result);
}

void SocketIoClient::failPending(AckResult::Status status)
{
    std::map<qint64, PendingAck> pending;
    pending.swap(pending_);
    for (auto &[id, ack] : pending)
        runLater(std::move(ack.callback), failure(status, notConnectedText()));
}

} // namespace tilmo::socketio
