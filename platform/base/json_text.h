#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// Reading backend values the way the screens show them: every value has a text form,
// and numbers may arrive as numbers or as their decimal text.
namespace tilmo {

QByteArray encodeJsonValue(const QJsonValue &value);

// The value as text: a text as is, a number as its shortest decimal form ("12", "3.5"),
// true/false, objects and lists as compact JSON; null and a missing value give "".
QString jsonText(const QJsonValue &value);

// The integer that the value's text form spells ("12", "-3", 12); nothing for 3.5,
// "3.5", "x", null or a missing value.
std::optional<int> jsonInt(const QJsonValue &value);

// The integer a text spells (digits with an optional sign, surrounding spaces allowed); the
// digits may be ASCII, Arabic-Indic ("٥") or Eastern Arabic-Indic ("۵"), as users type them.
// Nothing for any other text or a number beyond 64 bits.
std::optional<qint64> parseIntegerText(const QString &text);

// Only the JSON value true counts as true.
inline bool jsonIsTrue(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

// Trims Unicode white space and U+FEFF at both ends.
QString trimUnicode(const QString &text);

// Compact JSON of `object` with the keys of `order` first, in that order, then any others
// (sorted). QJsonObject itself always writes its keys sorted.
QByteArray encodeJsonObjectInOrder(const QJsonObject &object, const QStringList &order);

} // namespace tilmo
