/*
 * Runs the signalling connection from the join to its end. open() builds the address with joinUrl,
 * connects and waits for one first message or failure; on failure askWhy fetches the server's
 * explanation over a separate socket and open() throws it. On success startPings sets the
 * keep-alive, and later messages pass through received() to onMessage. Endings share dropSocket,
 * which stops both timers and detaches the socket before closing it, so a deliberate close() stays
 * silent while lost() reports through onLost. The callbacks, the timers and open() share socket_,
 * so its being null means nothing is left to lose.
 */
#include "platform/voice/livekit/signal_channel.h"

#include "platform/base/async.h"
#include "platform/base/build_info.h"
#include "platform/base/failure.h"
#include "platform/base/logging.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSslSocket>
#include <QUrlQuery>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <chrono>

namespace tilmo::voice::livekit {

namespace {
// Covers the whole opening, from connecting to the server's first message, not just the TCP
// connection.
constexpr auto kJoinLimit = std::chrono::seconds(10);
// The server's explanation of a failed connection is asked for with this limit.
constexpr auto kValidateLimit = std::chrono::seconds(5);
// The default pair is used when the join answer names no interval, and also after a resume, whose
// answer carries no join.
constexpr qint64 kDefaultPingSeconds = 5;
constexpr qint64 kDefaultPongSeconds = 15;
constexpr qint64 kMostPingSeconds = 60;
constexpr qint64 kLeastPongSeconds = 2;
// Three times the longest interval, so a timeout derived as three intervals always fits: 60 s
// gives 180 s.
constexpr qint64 kMostPongSeconds = 3 * kMostPingSeconds;
// The signalling protocol version this client speaks.
constexpr int kProtocol = 15;

// Settles once, on the first of: a message, a close, an error.
class FirstEvent : public QObject
{
    Q_OBJECT
public:
    // Read together with `error`: done with an empty error means a message came, not done after
    // the wait means the time ran out.
    bool done = false;
    QString error;
    void settle(const QString &why = {})
    {
        if (done)
            return;
        // Set before the signal goes out, so a settle() reached from a slot returns early and the
        // first outcome stands.
        done = true;
        error = why;
        Q_EMIT settled();
    }
Q_SIGNALS:
    void settled();
};

// A status of 0 means no usable HTTP answer came; open() then falls back on the socket's own error
// text.
struct ValidateAnswer
{
    int status = 0;
    QByteArray body; // at most SignalChannel::kMaxErrorBodyBytes
};

// A chunked body's data, as far as the chunks at hand go.
QByteArray unchunked(const QByteArray &raw)
{
    // Example: "5\r\nhello\r\n0\r\n" has its first line end at 1, so five bytes are taken from 3
    // and the next size line is at 1 + 2 + 5 + 2 = 10; the size 0 there ends the loop. A chunk cut
    // short by the read limit yields the part that arrived.
    QByteArray out;
    qsizetype at = 0;
    while (at < raw.size()) {
        const qsizetype lineEnd = raw.indexOf("\r\n", at);
        if (lineEnd < 0)
            break;
        bool ok = false;
        // The size is hexadecimal and may be followed by extensions after a semicolon: "1a;x=1" is
        // 26 bytes.
        const qint64 size =
            raw.mid(at, lineEnd - at).split(';').value(0).trimmed().toLongLong(&ok, 16);
        if (!ok || size <= 0)
            break;
        // The size is the server's claim and can be near the 64-bit limit; capping it at the
        // length of the input keeps the sum for `at` from overflowing, and still moves past the
        // end so that the loop stops.
        out += raw.mid(lineEnd + 2, qsizetype(std::min<qint64>(size, raw.size())));
        at = lineEnd + 2 + qsizetype(std::min<qint64>(size, raw.size())) + 2;
    }
    return out;
}

// Asks the server's validate path why a connection failed, over a socket of its own: Qt's
// HTTP client holds back a 401's body until the server has sent all of it, which a server
// that never stops turns into all the memory there is. Reads the status line, the headers and
// no more of the body than an explanation takes.
QCoro::Task<ValidateAnswer> askWhy(QUrl validate)
{
    constexpr qsizetype kMaxHeaderBytes = 16 * 1024;
    ValidateAnswer answer;
    const bool tls = validate.scheme() == QLatin1String("https");
    auto socket = std::make_unique<QSslSocket>();
    // One signal stands for all the socket's events: each wait below wakes on any of them and then
    // looks at the socket's state again. It is also the context of the connections, so they end
    // with it.
    SettleSignal changed;
    auto wake = [&changed] {
        Q_EMIT changed.settled();
    };
    QObject::connect(socket.get(), &QSslSocket::connected, &changed, wake);
    QObject::connect(socket.get(), &QSslSocket::encrypted, &changed, wake);
    QObject::connect(socket.get(), &QSslSocket::readyRead, &changed, wake);
    QObject::connect(socket.get(), &QSslSocket::disconnected, &changed, wake);
    QObject::connect(socket.get(), &QSslSocket::errorOccurred, &changed, wake);
    QElapsedTimer clock;
    clock.start();
    // What remains of one budget for connecting and reading together. A server that sends a byte
    // now and then wakes the loop but doesn't renew the limit.
    auto left = [&clock] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(kValidateLimit) -
               std::chrono::milliseconds(clock.elapsed());
    };
    const quint16 port = quint16(validate.port(tls ? 443 : 80));
    if (tls)
        socket->connectToHostEncrypted(validate.host(), port);
    else
        socket->connectToHost(validate.host(), port);
    // For https a TCP connection isn't enough: the request waits until the TLS handshake is done.
    auto ready = [&] {
        return tls ? socket->isEncrypted() : socket->state() == QAbstractSocket::ConnectedState;
    };
    // An unconnected socket here means the attempt failed, so waiting out the limit would gain
    // nothing.
    while (!ready() && socket->state() != QAbstractSocket::UnconnectedState && left().count() > 0)
        co_await signalWithin(&changed, &SettleSignal::settled, left());
    if (!ready())
        co_return answer;

    QByteArray target = validate.path(QUrl::FullyEncoded).toUtf8();
    if (validate.hasQuery())
        target += '?' + validate.query(QUrl::FullyEncoded).toUtf8();
    // The port is named only when the address has one: "host:7880" keeps it, while a plain "host"
    // gets no suffix although `port` holds 80 or 443.
    const QByteArray host = validate.host(QUrl::FullyEncoded).toUtf8() +
                            (validate.port() > 0 ? ':' + QByteArray::number(port) : QByteArray());
    socket->write("GET " + target + " HTTP/1.1\r\nHost: " + host +
                  "\r\nAccept: */*\r\nConnection: close\r\n\r\n");

    QByteArray data;
    qsizetype headerEnd = -1;
    while (left().count() > 0) {
        // Bounds each read by what may still be kept. With the headers ending at 200, the total
        // stops at 204 + 16384 bytes; before their end is known, both limits together apply.
        const qsizetype room = (headerEnd < 0 ? kMaxHeaderBytes : headerEnd + 4) +
                               SignalChannel::kMaxErrorBodyBytes - data.size();
        if (room > 0)
            data += socket->read(room);
        if (headerEnd < 0)
            headerEnd = data.indexOf("\r\n\r\n");
        // Enough was read once the body reaches its limit, or once 16 KiB came without the blank
        // line that ends the headers.
        const bool full = headerEnd >= 0
                              ? data.size() - (headerEnd + 4) >= SignalChannel::kMaxErrorBodyBytes
                              : data.size() >= kMaxHeaderBytes;
        // A closed connection ends the body, as the request asked for "Connection: close", but
        // bytes still buffered after the close are read first.
        if (full ||
            (socket->state() == QAbstractSocket::UnconnectedState && socket->bytesAvailable() == 0))
            break;
        co_await signalWithin(&changed, &SettleSignal::settled, left());
    }
    // Drops the connection at once instead of waiting for a server that may still be sending.
    socket->abort();
    if (headerEnd < 0)
        co_return answer;
    // Splitting at '\n' leaves a '\r' on the lines, which is why they are trimmed before use.
    const QList<QByteArray> lines = data.left(headerEnd).split('\n');
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    if (status.size() < 2 || !status[0].startsWith("HTTP/"))
        co_return answer;
    // A status that isn't a number becomes 0, the same as no answer.
    answer.status = status[1].toInt();
    QByteArray body = data.mid(headerEnd + 4);
    // Chunk sizes are removed before the cut to the limit and before the text is shown, or they
    // would turn up inside the message.
    for (const QByteArray &line : lines)
        if (line.trimmed().toLower() == "transfer-encoding: chunked")
            body = unchunked(body);
    answer.body = body.left(SignalChannel::kMaxErrorBodyBytes);
    co_return answer;
}

// The start of a server's explanation, as one line a banner can show.
QString shownText(const QByteArray &body)
{
    // simplified() folds line breaks and runs of spaces into single spaces, which makes the text
    // one line before its length is measured.
    QString text = QString::fromUtf8(body).simplified();
    if (text.size() > SignalChannel::kMaxErrorTextChars)
        text = text.left(SignalChannel::kMaxErrorTextChars) + QStringLiteral("…");
    return text;
}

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
        // Wall-clock milliseconds, because received() subtracts the echoed value from the same
        // clock to get the round trip.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        request.mutable_ping_req()->set_timestamp(now);
        request.mutable_ping_req()->set_rtt(rtt_ < 0 ? 0 : rtt_);
        send(request);
        // A running deadline isn't restarted, so it counts from the first unanswered ping. With 5
        // s and 15 s, a ping at 5 s starts it, those at 10 s and 15 s leave it alone, and the
        // connection is lost at 20 s.
        if (!pongDeadline_.isActive())
            pongDeadline_.start();
    });
    pongDeadline_.setSingleShot(true);
    pongDeadline_.callOnTimeout(this, [this] { lost(QStringLiteral("no pong from the server")); });
}

SignalChannel::~SignalChannel()
{
    // Done while the members still exist, so that closing the socket can't call back into a
    // half-destroyed object.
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
    // These two parameters turn a join into a resume; an empty sid leaves both out.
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
    // Cleared before the close, so isOpen() is false and a nested lost() or dropSocket() finds
    // nothing to do.
    socket_ = nullptr;
    // Without this the close below would reach the disconnected handler and report a deliberate
    // close as a loss.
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
    // A second open() replaces the earlier connection without calling onLost, and the old first
    // message is cleared so it can't pass for the new answer.
    dropSocket();
    first_ = true;
    firstMessage_.reset();
    // Shared between this coroutine and the socket's handlers, so it lives as long as either still
    // needs it.
    auto first = std::make_shared<FirstEvent>();
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // Refused at the frame's header: a larger message is never read into memory.
    socket->setMaxAllowedIncomingFrameSize(quint64(kMaxMessageBytes));
    socket->setMaxAllowedIncomingMessageSize(quint64(kMaxMessageBytes));
    socket_ = socket;
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, first](const QByteArray &data) {
                // The first message is kept for open() to return and doesn't go to onMessage;
                // messages after it go to received(), even if open() hasn't resumed yet.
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
    // The same signal has two meanings: before the first event it fails the opening, afterwards it
    // is a lost connection.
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

    // The check of firstMessage_ also catches a socket failure whose error text is empty, which
    // would otherwise look like success.
    if (!first->done || !first->error.isEmpty() || !firstMessage_) {
        const QString why = first->done ? first->error : QStringLiteral("no answer in time");
        // Detached before the next wait, so late events of the failed socket can't reach this
        // object while the server is being asked.
        dropSocket();
        // Ask the server why, as LiveKit servers tell on their validate path.
        QUrl validate = joinUrl(serverUrl, token, autoSubscribe, resumeSid);
        validate.setScheme(validate.scheme() == QLatin1String("wss") ? QStringLiteral("https")
                                                                     : QStringLiteral("http"));
        validate.setPath(validate.path() + QStringLiteral("/validate"));
        const ValidateAnswer answer = co_await askWhy(validate);
        const int status = answer.status;
        const QString body = shownText(answer.body);
        if (status == 401 || status == 403)
            throw Failure(QStringLiteral("Exception: رفض خادم الصوت رمز الدخول: ") + body,
                          FailureKind::ServerRefusal);
        // A server that answers says why in its own words; the socket's text is the last resort.
        const bool told = status >= 400 && !body.isEmpty() && !body.startsWith(QLatin1Char('<'));
        // Example: a 404 with plain text is a ServerRefusal in the server's words. An HTML page,
        // an empty body or a status below 400 isn't told, so the kind follows the socket: Network
        // if it failed, Timeout if nothing came within the limit.
        const FailureKind kind = told          ? FailureKind::ServerRefusal
                                 : first->done ? FailureKind::Network
                                               : FailureKind::Timeout;
        throw Failure(QStringLiteral("Exception: تعذّر الاتصال بخادم الصوت: ") + (told ? body : why),
                      kind);
    }
    const ::livekit::SignalResponse message = *firstMessage_;
    first_ = false;
    // A leave can be the very first answer; it counts as a refusal, thrown before any ping timer
    // starts.
    if (message.has_leave()) {
        dropSocket();
        throw Failure(leaveText(message.leave()), FailureKind::ServerRefusal);
    }
    if (message.has_join())
        startPings(message.join().ping_interval(), message.join().ping_timeout());
    else
        startPings(0, 0);
    co_return message;
}

SignalChannel::PingTimings SignalChannel::pingTimings(qint64 intervalSeconds, qint64 timeoutSeconds)
{
    if (intervalSeconds <= 0)
        return {std::chrono::seconds(kDefaultPingSeconds),
                std::chrono::seconds(kDefaultPongSeconds)};
    // Examples: (10, 0) gives 10 s and 30 s; (120, 1) gives 60 s and 2 s; (0, 40) returned above
    // with 5 s and 15 s, its timeout ignored. The interval is capped before it is tripled, so the
    // product can't overflow.
    const qint64 interval = std::min(intervalSeconds, kMostPingSeconds);
    const qint64 timeout =
        std::clamp(timeoutSeconds > 0 ? std::min(timeoutSeconds, kMostPongSeconds) : 3 * interval,
                   kLeastPongSeconds, kMostPongSeconds);
    return {std::chrono::seconds(interval), std::chrono::seconds(timeout)};
}

void SignalChannel::startPings(qint64 intervalSeconds, qint64 timeoutSeconds)
{
    // The server's numbers are clamped before any arithmetic: seconds near the top of their
    // range wrap the timer's milliseconds into a ping storm.
    const PingTimings timings = pingTimings(intervalSeconds, timeoutSeconds);
    pingTimer_.start(timings.interval);
    // Only sets the length; the deadline starts running with the first ping, one interval from
    // now.
    pongDeadline_.setInterval(timings.timeout);
}

void SignalChannel::send(const ::livekit::SignalRequest &request)
{
    // Requests made while not connected are dropped, not queued for a later connection.
    if (!isOpen())
        return;
    const std::string bytes = request.SerializeAsString();
    socket_->sendBinaryMessage(QByteArray(bytes.data(), qsizetype(bytes.size())));
}

void SignalChannel::received(const QByteArray &data)
{
    ::livekit::SignalResponse message;
    // After the opening an unreadable message costs just itself and the connection stays, whereas
    // as the first message it fails open().
    if (!message.ParseFromArray(data.constData(), int(data.size()))) {
        qCWarning(lcPlatform) << "voice: an unreadable signalling message was dropped";
        return;
    }
    // Either kind of pong ends the deadline, and the next ping starts it anew; only this kind
    // echoes the ping's time and so updates the round trip. Both are still handed to onMessage.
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
    // Makes the report come at most once per socket, whether the missing pong or the close is
    // noticed first.
    if (!socket_)
        return;
    // Dropped before the callback, so onLost sees a closed channel and may call open() without its
    // new socket being torn down here.
    dropSocket();
    if (onLost)
        onLost(reason);
}

} // namespace tilmo::voice::livekit

#include "signal_channel.moc"
