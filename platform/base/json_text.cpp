/*
 * Converts JSON values to text and reads integers back from text. jsonInt goes through jsonText
 * and then parseIntegerText, so a number and its decimal text follow the same path and the same
 * limits. The object writer builds its output from encodeJsonValue, one key and value at a time.
 */
#include "platform/base/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <cmath>
#include <limits>

namespace tilmo {

QByteArray encodeJsonValue(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A scalar is written inside a one-element array and the brackets are cut off: the text hi
    // becomes ["hi"], then "hi" with its quotes and escapes kept.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

QString jsonText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Below 9.0e15 a double holds whole numbers exactly and the cast cannot overflow. Without
        // this branch 1000000 would come out as "1e+06", which parseIntegerText rejects.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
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

namespace {
// The value of a decimal digit in any of the scripts users type numbers in: ASCII,
// Arabic-Indic (U+0660..U+0669) and Eastern Arabic-Indic (U+06F0..U+06F9).
int digitValue(QChar ch)
{
    const char16_t u = ch.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= 0x0660 && u <= 0x0669)
        return u - 0x0660;
    if (u >= 0x06F0 && u <= 0x06F9)
        return u - 0x06F0;
    return -1;
}
} // namespace

std::optional<qint64> parseIntegerText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Digits with an optional sign only: "1e3", "0x10" and "3.5" are not integers here.
    QString ascii;
    ascii.reserve(trimmed.size());
    for (int i = 0; i < trimmed.size(); ++i) {
        const QChar ch = trimmed.at(i);
        const bool sign = i == 0 && (ch == QLatin1Char('-') || ch == QLatin1Char('+'));
        const int digit = digitValue(ch);
        if (!sign && digit < 0)
            return std::nullopt;
        // Digits are rewritten in ASCII for toLongLong: U+0665 gives 5 and is appended as '5'.
        ascii.append(sign ? ch : QChar(u'0' + digit));
    }
    // The conversion still fails for a lone sign, which passes the loop, and for a number beyond
    // 64 bits.
    bool ok = false;
    const qint64 n = ascii.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

std::optional<int> jsonInt(const QJsonValue &value)
{
    const auto n = parseIntegerText(jsonText(value));
    // The range is checked before narrowing: 3000000000 fits qint64 but not int, so it gives
    // nothing.
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*n);
}

QString trimUnicode(const QString &text)
{
    auto blank = [](QChar ch) {
        return ch.isSpace() || ch.unicode() == 0xFEFF;
    };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start]))
        ++start;
    // The start bound makes text that is all blank end as an empty string.
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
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
    // Keys the object lacks are skipped, and a key listed twice would be written twice, so the
    // order must not repeat one. With keys a, b, c and the order c, x, the output runs c, a, b.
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
