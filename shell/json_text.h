#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace tilmo {

// The text form of a JSON value as the screens print it: a string as it is, a whole number
// without a fraction ("2", not "2.0"), other numbers in their shortest form, true/false,
// and "" for null or a missing value.
QString jsonValueText(const QJsonValue &value);

// The integer a text spells (digits with an optional sign, surrounding spaces allowed);
// nothing for any other text or a number beyond 64 bits.
std::optional<qint64> parseIntegerText(const QString &text);

// Compact JSON of `object` with the keys of `order` first, in that order, then any others
// (sorted). QJsonObject itself always writes its keys sorted.
QByteArray encodeJsonObjectInOrder(const QJsonObject &object, const QStringList &order);

} // namespace tilmo
