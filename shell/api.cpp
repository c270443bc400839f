#include "shell/api.h"

#include "platform/base/async.h"
#include "platform/base/config.h"
#include "platform/base/failure.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QStringDecoder>
#include <QThreadPool>
#include <QUrl>

#include <memory>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

namespace tilmo {

namespace {

std::chrono::milliseconds gTimeout = kApiTimeout;

// A reply whose transfer stalls this long is dropped, so a request that outlived its
// caller's limit still releases its connection.
constexpr int kAbandonAfterMs = 120000;

QString formatTimeout(std::chrono::milliseconds limit)
{
    const qint64 ms = limit.count();
    return QStringLiteral("TimeoutException after %1:%2:%3.%4: Future not completed")
        .arg(ms / 3600000)
        .arg((ms / 60000) % 60, 2, 10, QLatin1Char('0'))
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg((ms % 1000) * 1000, 6, 10, QLatin1Char('0'));
}

QByteArray charsetOf(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (int i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        const int eq = param.indexOf('=');
        if (eq > 0 && param.left(eq).trimmed().toLower() == "charset") {
            QByteArray value = param.mid(eq + 1).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

} // namespace

void setApiTimeout(std::chrono::milliseconds limit)
{
    gTimeout = limit;
}

std::chrono::milliseconds apiTimeout()
{
    return gTimeout;
}

QString decodeReplyText(const QByteArray &body, const QByteArray &contentType)
{
    const QByteArray mime = contentType.split(';').value(0).trimmed().toLower();
    QByteArray charset = charsetOf(contentType);
    if (charset.isEmpty())
        charset = (mime == "application/json") ? QByteArray("utf-8") : QByteArray("latin1");
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Latin1);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        throw Failure(QStringLiteral("FormatException: Invalid %1 text in the reply")
                          .arg(QString::fromLatin1(charset)),
                      FailureKind::BadReply);
    return text;
}

QJsonValue parseJsonValue(const QString &text)
{
    // QJsonDocument only takes objects and arrays at the top; a lone value is read as the
    // single element of an array around it.
    const QByteArray wrapped = '[' + text.toUtf8() + ']';
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError) {
        const int at = qBound(0, error.offset - 1, int(text.toUtf8().size()));
        throw Failure(QStringLiteral("FormatException: %1 (at character %2)")
                          .arg(error.errorString())
                          .arg(at + 1),
                      FailureKind::BadReply);
    }
    const QJsonArray array = doc.array();
    if (array.isEmpty())
        throw Failure(QStringLiteral("FormatException: Unexpected end of input (at character 1)"),
                      FailureKind::BadReply);
    if (array.size() > 1)
        throw Failure(QStringLiteral("FormatException: Unexpected character after the JSON value"),
                      FailureKind::BadReply);
    return array.first();
}

namespace {

// Replies past this are refused unread: no answer of the backend comes near it, and reading
// on would let a broken or hostile server fill the memory.
constexpr qint64 kMaxReplyBytes = 8 * 1024 * 1024;
// How much the HTTP client may read ahead of us; it pauses the socket when this is full.
constexpr qint64 kReadAheadBytes = 256 * 1024;
// Bodies this big are decoded on a worker thread, so the window keeps drawing meanwhile.
constexpr qsizetype kDecodeOffThreadBytes = 256 * 1024;
constexpr int kMaxRedirects = 20;

int defaultPort(const QString &scheme)
{
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("http"))
        return 80;
    return -1;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const QString scheme = a.scheme().toLower();
    return scheme == b.scheme().toLower() && a.host().toLower() == b.host().toLower() &&
           a.port(defaultPort(scheme)) == b.port(defaultPort(scheme));
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Failures of the connection itself, as opposed to an error status the server chose.
bool isTransportError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ConnectionRefusedError &&
            error <= QNetworkReply::UnknownNetworkError) ||
           error == QNetworkReply::ProtocolFailure;
}

struct Transfer
{
    QByteArray body;
    bool tooLarge = false;
};

// Reads the reply as it arrives; past the cap it stops reading and ends the transfer.
void readBounded(QNetworkReply *reply, const std::shared_ptr<Transfer> &transfer)
{
    reply->setReadBufferSize(kReadAheadBytes);
    auto refuse = [reply, transfer] {
        if (transfer->tooLarge)
            return;
        transfer->tooLarge = true;
        transfer->body = QByteArray();
        // Not from inside the reply's own signal: finishing there would resume the caller
        // in the middle of the HTTP client's code.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, refuse] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxReplyBytes)
            refuse();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer, refuse] {
        if (transfer->tooLarge)
            return;
        if (transfer->body.size() + reply->bytesAvailable() > kMaxReplyBytes) {
            refuse();
            return;
        }
        if (transfer->body.isEmpty())
            transfer->body = reply->readAll();
        else
            transfer->body.append(reply->readAll());
    });
}

Failure tooLargeFailure()
{
    return Failure(
        QStringLiteral("ClientException: The reply is larger than %1 MB and was not read")
            .arg(kMaxReplyBytes / (1024 * 1024)),
        FailureKind::BadReply);
}

struct Decoded
{
    std::optional<QJsonValue> value;
    std::optional<Failure> failure;
};

Decoded decodeNow(const QByteArray &body, const QByteArray &contentType)
{
    try {
        return {parseJsonValue(decodeReplyText(body, contentType)), std::nullopt};
    } catch (const Failure &f) {
        return {std::nullopt, f};
    }
}

QCoro::Task<QJsonValue> decodeReply(QByteArray body, QByteArray contentType)
{
    Decoded decoded;
    if (body.size() < kDecodeOffThreadBytes) {
        decoded = decodeNow(body, contentType);
    } else {
        auto promise = std::make_shared<QPromise<Decoded>>();
        QFuture<Decoded> future = promise->future();
        promise->start();
        QThreadPool::globalInstance()->start([promise, body = std::move(body), contentType] {
            promise->addResult(decodeNow(body, contentType));
            promise->finish();
        });
        decoded = co_await future;
    }
    if (decoded.failure)
        throw *decoded.failure;
    co_return std::move(*decoded.value);
}

QCoro::Task<QJsonValue> send(QString path, bool post, QByteArray body, std::optional<QString> token,
                             std::chrono::milliseconds limit)
{
    const QUrl origin(backendBaseUrl() + path);
    QUrl url = origin;
    // The token is for the backend alone: once a redirect leaves its origin it stays behind.
    bool withToken = token.has_value();
    QElapsedTimer clock;
    clock.start();

    // A client of its own per request: nothing is shared or reused between calls.
    auto *client = new QNetworkAccessManager;
    // Released once the reply is read, never while the awaiting resumption is queued on it.
    std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager *)> owner(
        client, [](QNetworkAccessManager *c) { c->deleteLater(); });

    for (int hop = 0;; ++hop) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          post ? QByteArray("application/json; charset=utf-8")
                               : QByteArray("application/json"));
        if (withToken)
            request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
        request.setTransferTimeout(kAbandonAfterMs);
        // Redirects are followed here, where the token's destination is decided.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = post ? client->post(request, body) : client->get(request);
        auto transfer = std::make_shared<Transfer>();
        readBounded(reply, transfer);

        const auto left = std::max(std::chrono::milliseconds(0),
                                   limit - std::chrono::milliseconds(clock.elapsed()));
        const bool finished = co_await signalWithin(reply, &QNetworkReply::finished, left);
        if (!finished) {
            // The request runs on; its late result is dropped along with the client (at once
            // when it finished in the same turn as the limit).
            if (reply->isFinished())
                owner.reset();
            else
                QObject::connect(reply, &QNetworkReply::finished, owner.release(),
                                 &QObject::deleteLater);
            throw Failure(formatTimeout(limit), FailureKind::Timeout);
        }
        reply->deleteLater();
        if (transfer->tooLarge)
            throw tooLargeFailure();

        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || isTransportError(reply->error()))
            throw Failure(QStringLiteral("ClientException: ") + reply->errorString(),
                          FailureKind::Network);

        if (isRedirect(status.toInt()) && reply->hasRawHeader("Location")) {
            const QUrl next = url.resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
            const QString scheme = next.scheme().toLower();
            if (hop >= kMaxRedirects)
                throw Failure(QStringLiteral("ClientException: Too many redirects"),
                              FailureKind::Network);
            if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
                (url.scheme().toLower() == QLatin1String("https") &&
                 scheme == QLatin1String("http")))
                throw Failure(
                    QStringLiteral("ClientException: Redirect to %1 refused")
                        .arg(next.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)),
                    FailureKind::Network);
            const int code = status.toInt();
            if (!sameOrigin(origin, next)) {
                // 307 and 308 send the body again as it is: a sign-in's nickname, password and
                // device token, or whatever the session asked, to a host that is not the
                // backend, whose answer would then pass for the backend's.
                if (post && (code == 307 || code == 308))
                    throw Failure(
                        QStringLiteral("ClientException: Redirect to %1 refused: the request "
                                       "would go with its contents to another host")
                            .arg(next.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemovePath |
                                                      QUrl::RemoveQuery | QUrl::RemoveFragment)),
                        FailureKind::Network);
                withToken = false;
            }
            // As browsers do: 303, and 301/302 after a POST, go on as a GET without the body.
            if (code == 303 || (post && (code == 301 || code == 302))) {
                post = false;
                body = QByteArray();
            }
            url = next;
            continue;
        }

        if (transfer->body.size() + reply->bytesAvailable() > kMaxReplyBytes)
            throw tooLargeFailure();
        transfer->body.append(reply->readAll());
        // A connection that closed before the promised length is a failed transfer, however
        // the HTTP client reported its end.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && transfer->body.size() < length.toLongLong())
            throw Failure(QStringLiteral("ClientException: The connection closed before the "
                                         "whole reply arrived"),
                          FailureKind::Network);
        const QByteArray contentType = reply->rawHeader("Content-Type");
        const QJsonValue decoded =
            co_await decodeReply(std::exchange(transfer->body, QByteArray()), contentType);
        if (status.toInt() < 400)
            co_return decoded;
        const QJsonValue error = decoded.toObject().value(QStringLiteral("error"));
        if (error.isUndefined() || error.isNull())
            throw Failure(QStringLiteral("Exception"), FailureKind::ServerRefusal);
        throw serverFailure(error.isString() ? error.toString()
                                             : QString::fromUtf8(encodeJsonValue(error)));
    }
}

} // namespace

QCoro::Task<QJsonValue> api(QString path, std::optional<QJsonValue> data,
                            std::optional<QString> token)
{
    const bool post = data.has_value();
    QByteArray body = post ? encodeJsonValue(*data) : QByteArray();
    co_return co_await send(std::move(path), post, std::move(body), std::move(token), gTimeout);
}

QCoro::Task<QJsonValue> api(QString path, JsonText body, std::optional<QString> token)
{
    co_return co_await send(std::move(path), true, std::move(body.bytes), std::move(token),
                            gTimeout);
}

QCoro::Task<QJsonValue> api(QString path, QJsonValue data, std::optional<QString> token,
                            std::chrono::milliseconds limit)
{
    QByteArray body = encodeJsonValue(data);
    co_return co_await send(std::move(path), true, std::move(body), std::move(token), limit);
}

} // namespace tilmo
