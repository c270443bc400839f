/*
 * Reduces a user's stored tier and role to one tier code, looking at the role first.
 */
#include "vip/vip_tier.h"

#include "shell/json_text.h"

namespace tilmo {

QString parseTilmoVipTier(const QJsonValue &rawTier, const QJsonValue &role)
{
    // The role outranks the tier: " Owner " with "king" gives "owner".
    if (jsonText(role).trimmed().toLower() == QLatin1String("owner"))
        return QStringLiteral("owner");
    const QString tier = jsonText(rawTier).trimmed().toLower();
    if (tier == QLatin1String("owner") || tier == QLatin1String("king") ||
        tier == QLatin1String("queen"))
        return tier;
    return QStringLiteral("none");
}

} // namespace tilmo
