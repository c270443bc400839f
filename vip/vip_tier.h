#pragma once

#include <QJsonValue>
#include <QString>

namespace tilmo {

// The VIP tier code of a user: "owner" for the owner role whatever the stored tier, else the
// stored tier when it is "owner", "king" or "queen" (trimmed, any case), else "none".
QString parseTilmoVipTier(const QJsonValue &rawTier, const QJsonValue &role);

} // namespace tilmo
