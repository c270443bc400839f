/*
 * Turns JSON values into display text and reads integers back out of that text, so a number and
 * its decimal string give the same result. jsonInt() rests on jsonText(); trimUnicode() stands
 * alone.
 */
#include "shell/json_text.h"

#include "shell/api.h"

#include <QLocale>

#include <cmath>

namespace tilmo {

QString jsonText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers go through qint64 because the 'g' format can switch to an exponent:
        // 1000000 would become "1e+06", which jsonInt() refuses. Below 9.0e15 a double holds whole
        // numbers exactly, so the cast loses nothing.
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

std::optional<int> jsonInt(const QJsonValue &value)
{
    const QString text = jsonText(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Digits with an optional sign only: "1e3", "0x10" and "3.5" are not integers here.
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        const bool sign = i == 0 && (ch == QLatin1Char('-') || ch == QLatin1Char('+'));
        if (!sign && (ch < QLatin1Char('0') || ch > QLatin1Char('9')))
            return std::nullopt;
    }
    bool ok = false;
    // The digit check lets a lone "-" and "3000000000" through; toInt() refuses both, the second
    // because it overflows int.
    const int n = text.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return n;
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
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace tilmo
