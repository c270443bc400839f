#pragma once

#include "platform/base/json_text.h"

#include <QJsonValue>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace tilmo {

// One JSON request to the backend: GET without a body, POST with one. Returns the decoded
// reply; fails (tilmo::Failure) with "Exception: <error>" on a status of 400 or above, with
// the parser's error on a body that is not JSON, and with a "TimeoutException" text past
// the time limit.
QCoro::Task<QJsonValue> api(QString path, std::optional<QJsonValue> data = std::nullopt,
                            std::optional<QString> token = std::nullopt);

// A body already encoded as JSON text, sent as it is: it keeps its own key order, which a
// QJsonObject would sort away. Pass a named one: GCC 12 destroys a braced JsonText{...}
// temporary twice when it sits inside a co_await expression.
struct JsonText
{
    QByteArray bytes;
};
QCoro::Task<QJsonValue> api(QString path, JsonText body,
                            std::optional<QString> token = std::nullopt);
// The same with a limit of its own instead of the per-request one (uploads of megabytes).
QCoro::Task<QJsonValue> api(QString path, QJsonValue data, std::optional<QString> token,
                            std::chrono::milliseconds limit);

inline constexpr std::chrono::milliseconds kApiTimeout{12000};
// The per-request limit; tests shorten it.
void setApiTimeout(std::chrono::milliseconds limit);
std::chrono::milliseconds apiTimeout();

// Reply decoding, exposed for the tests: the body as text by the content type's charset,
// then as one JSON value.
QString decodeReplyText(const QByteArray &body, const QByteArray &contentType);
QJsonValue parseJsonValue(const QString &text);

} // namespace tilmo
