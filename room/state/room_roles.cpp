#include "room/state/room_roles.h"

#include <algorithm>

namespace tilmo {

const roles::Row *roles::find(const QString &code)
{
    const QByteArray utf8 = code.toUtf8();
    const std::string_view key(utf8.constData(), size_t(utf8.size()));
    auto it = std::find_if(kRows.begin(), kRows.end(), [&](const Row &r) { return r.code == key; });
    return it == kRows.end() ? nullptr : &*it;
}

std::optional<int> RoleWeightTable::value(const QString &role) const
{
    if (const auto *row = roles::find(role))
        return row->weight;
    return std::nullopt;
}

std::optional<QString> RoleTitleTable::value(const QString &role) const
{
    const auto *row = roles::find(role);
    if (!row || (staffOnly && !row->staff))
        return std::nullopt;
    return QString::fromUtf8(row->title.data(), qsizetype(row->title.size()));
}

std::optional<QColor> RoleColorTable::value(const QString &role) const
{
    if (const auto *row = roles::find(role))
        return QColor::fromRgba(row->color);
    return std::nullopt;
}

bool hasEntranceOfItsOwn(const QString &role)
{
    const QByteArray utf8 = role.toUtf8();
    const std::string_view key(utf8.constData(), size_t(utf8.size()));
    return std::find(roles::kEntranceRoles.begin(), roles::kEntranceRoles.end(), key) !=
           roles::kEntranceRoles.end();
}

} // namespace tilmo
