#include "shell/api.h"

#include "platform/base/config.h"
#include "platform/base/failure.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QUrl>

#include <memory>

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

QCoro::Task<QJsonValue> send(QString path, bool post, QByteArray body, std::optional<QString> token,
                             std::chrono::milliseconds limit)
{
    QNetworkRequest request(QUrl(backendBaseUrl() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      post ? QByteArray("application/json; charset=utf-8")
                           : QByteArray("application/json"));
    if (token)
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    request.setTransferTimeout(kAbandonAfterMs);

    // A client of its own per request: nothing is shared or reused between calls.
    auto *client = new QNetworkAccessManager;
    client->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = post ? client->post(request, body) : client->get(request);
    // Released once the reply is read, never while the awaiting resumption is queued on it.
    std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager *)> owner(
        client, [](QNetworkAccessManager *c) { c->deleteLater(); });

    const auto finished = co_await qCoro(reply, &QNetworkReply::finished, limit);
    if (!finished.has_value()) {
        // The request runs on; its late result is dropped along with the client.
        QObject::connect(reply, &QNetworkReply::finished, owner.release(), &QObject::deleteLater);
        throw Failure(formatTimeout(limit), FailureKind::Timeout);
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw Failure(QStringLiteral("ClientException: ") + reply->errorString(), FailureKind::Network);

    const QByteArray replyBody = reply->readAll();
    const QByteArray contentType = reply->rawHeader("Content-Type");
    const QJsonValue decoded = parseJsonValue(decodeReplyText(replyBody, contentType));
    if (status.toInt() < 400)
        co_return decoded;
    const QJsonValue error = decoded.toObject().value(QStringLiteral("error"));
    if (error.isUndefined() || error.isNull())
        throw Failure(QStringLiteral("Exception"), FailureKind::ServerRefusal);
    throw serverFailure(error.isString() ? error.toString()
                                         : QString::fromUtf8(encodeJsonValue(error)));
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
