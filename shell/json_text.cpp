#include "shell/json_text.h"

#include "shell/api.h"

#include <QLocale>

#include <cmath>

namespace tilmo {

QString jsonValueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Within ±2^53 a whole double is exactly that integer.
        if (std::trunc(d) == d && std::fabs(d) <= 9007199254740992.0)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
    case QJsonValue::Object:
        return QString::fromUtf8(encodeJsonValue(value));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QString();
}

std::optional<qint64> parseIntegerText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    for (int i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        const bool sign = i == 0 && (c == QLatin1Char('+') || c == QLatin1Char('-'));
        if (!sign && (c < QLatin1Char('0') || c > QLatin1Char('9')))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 n = trimmed.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

QByteArray encodeJsonObjectInOrder(const QJsonObject &object, const QStringList &order)
{
    QByteArray out("{");
    bool first = true;
    auto add = [&](const QString &key, const QJsonValue &value) {
        if (!first)
            out += ',';
        first = false;
        out += encodeJsonValue(QJsonValue(key));
        out += ':';
        out += encodeJsonValue(value);
    };
    for (const QString &key : order) {
        if (object.contains(key))
            add(key, object.value(key));
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!order.contains(it.key()))
            add(it.key(), it.value());
    }
    out += '}';
    return out;
}

} // namespace tilmo
