#include "platform/voice/livekit/signal_channel.h"

#include "platform/base/async.h"
#include "platform/base/build_info.h"
#include "platform/base/failure.h"
#include "platform/base/logging.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>

#include <chrono>

namespace tilmo::voice::livekit {

namespace {
constexpr auto kJoinLimit = std::chrono::seconds(10);
// The signalling protocol version this client speaks.
constexpr int kProtocol = 15;

// Settles once, on the first of: a message, a close, an error.
class FirstEvent : public QObject
{
    Q_OBJECT
public:
    bool done = false;
    QString error;
    void settle(const QString &why = {})
    {
        if (done)
            return;
        done = true;
        error = why;
        Q_EMIT settled();
    }
Q_SIGNALS:
    void settled();
};

QString leaveText(const ::livekit::LeaveRequest &leave)
{
    return QStringLiteral("Exception: خادم الصوت أنهى الاتصال (%1)")
        .arg(QString::fromStdString(::livekit::DisconnectReason_Name(leave.reason())));
}
} // namespace

SignalChannel::SignalChannel(QObject *parent)
    : QObject(parent)
{
    pingTimer_.callOnTimeout(this, [this] {
        if (!isOpen())
            return;
        ::livekit::SignalRequest request;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        request.mutable_ping_req()->set_timestamp(now);
        request.mutable_ping_req()->set_rtt(rtt_ < 0 ? 0 : rtt_);
        send(request);
        if (!pongDeadline_.isActive())
            pongDeadline_.start();
    });
    pongDeadline_.setSingleShot(true);
    pongDeadline_.callOnTimeout(this, [this] { lost(QStringLiteral("no pong from the server")); });
}

SignalChannel::~SignalChannel()
{
    dropSocket();
}

QUrl SignalChannel::joinUrl(const QString &serverUrl, const QString &token, bool autoSubscribe,
                            const QString &resumeSid)
{
    QUrl url(serverUrl);
    if (url.scheme() == QLatin1String("http"))
        url.setScheme(QStringLiteral("ws"));
    else if (url.scheme() == QLatin1String("https"))
        url.setScheme(QStringLiteral("wss"));
    QString path = url.path();
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (!path.endsWith(QLatin1String("/rtc")))
        path += QStringLiteral("/rtc");
    url.setPath(path);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("access_token"), token);
    query.addQueryItem(QStringLiteral("auto_subscribe"),
                       autoSubscribe ? QStringLiteral("1") : QStringLiteral("0"));
    query.addQueryItem(QStringLiteral("sdk"), QStringLiteral("cpp"));
    query.addQueryItem(QStringLiteral("version"), QString::fromLatin1(tilmo::build::kVersion));
    query.addQueryItem(QStringLiteral("protocol"), QString::number(kProtocol));
    if (!resumeSid.isEmpty()) {
        query.addQueryItem(QStringLiteral("reconnect"), QStringLiteral("1"));
        query.addQueryItem(QStringLiteral("sid"), resumeSid);
    }
    url.setQuery(query);
    return url;
}

bool SignalChannel::isOpen() const
{
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void SignalChannel::dropSocket()
{
    pingTimer_.stop();
    pongDeadline_.stop();
    if (!socket_)
        return;
    // The socket may be the sender of the signal that got us here: disconnect, then let the
    // event loop delete it.
    QWebSocket *socket = socket_;
    socket_ = nullptr;
    socket->disconnect(this);
    // Sent messages (a leave) go out before the close.
    socket->flush();
    socket->close();
    socket->deleteLater();
}

void SignalChannel::close()
{
    dropSocket();
}

QCoro::Task<::livekit::SignalResponse> SignalChannel::open(QString serverUrl, QString token,
                                                           bool autoSubscribe, QString resumeSid)
{
    dropSocket();
    first_ = true;
    firstMessage_.reset();
    auto first = std::make_shared<FirstEvent>();
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket_ = socket;
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, first](const QByteArray &data) {
                if (!first->done) {
                    auto message = std::make_shared<::livekit::SignalResponse>();
                    if (!message->ParseFromArray(data.constData(), int(data.size()))) {
                        first->settle(QStringLiteral("unreadable answer"));
                        return;
                    }
                    firstMessage_ = message;
                    first->settle();
                    return;
                }
                received(data);
            });
    connect(socket, &QWebSocket::disconnected, this, [this, first] {
        if (!first->done)
            first->settle(socket_ ? socket_->errorString() : QStringLiteral("closed"));
        else
            lost(QStringLiteral("the signalling connection closed"));
    });
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this, first](QAbstractSocket::SocketError) {
                if (!first->done)
                    first->settle(socket_ ? socket_->errorString() : QStringLiteral("error"));
            });
    socket->open(joinUrl(serverUrl, token, autoSubscribe, resumeSid));
    co_await signalWithin(first.get(), &FirstEvent::settled, kJoinLimit);

    if (!first->done || !first->error.isEmpty() || !firstMessage_) {
        const QString why = first->done ? first->error : QStringLiteral("no answer in time");
        dropSocket();
        // Ask the server why, as LiveKit servers tell on their validate path.
        QUrl validate = joinUrl(serverUrl, token, autoSubscribe, resumeSid);
        validate.setScheme(validate.scheme() == QLatin1String("wss") ? QStringLiteral("https")
                                                                     : QStringLiteral("http"));
        validate.setPath(validate.path() + QStringLiteral("/validate"));
        QNetworkAccessManager network;
        network.setTransferTimeout(3000);
        QNetworkReply *reply = co_await network.get(QNetworkRequest(validate));
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString body = QString::fromUtf8(reply->readAll()).trimmed();
        reply->deleteLater();
        if (status == 401 || status == 403)
            throw Failure(QStringLiteral("Exception: رفض خادم الصوت رمز الدخول: ") + body,
                          FailureKind::ServerRefusal);
        // A server that answers says why in its own words; the socket's text is the last resort.
        const bool told = status >= 400 && !body.isEmpty() && !body.startsWith(QLatin1Char('<'));
        const FailureKind kind = told          ? FailureKind::ServerRefusal
                                 : first->done ? FailureKind::Network
                                               : FailureKind::Timeout;
        throw Failure(QStringLiteral("Exception: تعذّر الاتصال بخادم الصوت: ") + (told ? body : why),
                      kind);
    }
    const ::livekit::SignalResponse message = *firstMessage_;
    first_ = false;
    if (message.has_leave()) {
        dropSocket();
        throw Failure(leaveText(message.leave()), FailureKind::ServerRefusal);
    }
    if (message.has_join())
        startPings(message.join().ping_interval(), message.join().ping_timeout());
    else
        startPings(5, 15);
    co_return message;
}

void SignalChannel::startPings(int intervalSeconds, int timeoutSeconds)
{
    if (intervalSeconds <= 0)
        return;
    pingTimer_.start(std::chrono::seconds(intervalSeconds));
    pongDeadline_.setInterval(
        std::chrono::seconds(timeoutSeconds > 0 ? timeoutSeconds : 3 * intervalSeconds));
}

void SignalChannel::send(const ::livekit::SignalRequest &request)
{
    if (!isOpen())
        return;
    const std::string bytes = request.SerializeAsString();
    socket_->sendBinaryMessage(QByteArray(bytes.data(), qsizetype(bytes.size())));
}

void SignalChannel::received(const QByteArray &data)
{
    ::livekit::SignalResponse message;
    if (!message.ParseFromArray(data.constData(), int(data.size()))) {
        qCWarning(lcPlatform) << "voice: an unreadable signalling message was dropped";
        return;
    }
    if (message.has_pong_resp()) {
        pongDeadline_.stop();
        rtt_ = QDateTime::currentMSecsSinceEpoch() - message.pong_resp().last_ping_timestamp();
    } else if (message.has_pong()) {
        pongDeadline_.stop();
    }
    if (onMessage)
        onMessage(message);
}

void SignalChannel::lost(const QString &reason)
{
    if (!socket_)
        return;
    dropSocket();
    if (onLost)
        onLost(reason);
}

} // namespace tilmo::voice::livekit

#include "signal_channel.moc"
