#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// Reading backend values the way the screens show them: every value has a text form,
// and numbers may arrive as numbers or as their decimal text.
namespace tilmo {

// The value as text: a text as is, a number as its shortest decimal form ("12", "3.5"),
// true/false, objects and lists as compact JSON; null and a missing value give "".
QString jsonText(const QJsonValue &value);

// The integer that the value's text form spells ("12", "-3", 12); nothing for 3.5,
// "3.5", "x", null or a missing value.
std::optional<int> jsonInt(const QJsonValue &value);

// Only the JSON value true counts as true.
inline bool jsonIsTrue(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

// Trims Unicode white space and U+FEFF at both ends.
QString trimUnicode(const QString &text);

} // namespace tilmo
