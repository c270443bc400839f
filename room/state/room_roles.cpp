/*
 * Turns role codes into RoomRole values and back, and looks up weight, title and colour by
 * scanning the constant table kRows. No lookup throws: an unmatched code becomes Other, and an
 * unmatched role gives null, empty text or nullopt. The entrance check alone reads its own list,
 * kEntranceRoles.
 */
#include "room/state/room_roles.h"

#include <algorithm>

namespace tilmo {

const roles::Row *roles::find(RoomRole role)
{
    auto it =
        std::find_if(kRows.begin(), kRows.end(), [&](const Row &r) { return r.role == role; });
    // The pointer leads into a constant array, so it stays valid for the whole run and nobody
    // frees it.
    return it == kRows.end() ? nullptr : &*it;
}

RoomRole roomRoleFromCode(const QString &code)
{
    const QByteArray utf8 = code.toUtf8();
    // The view borrows the bytes of utf8, which must outlive the search. The match is exact:
    // "admin" finds Admin, "Admin" gives Other.
    const std::string_view key(utf8.constData(), size_t(utf8.size()));
    auto it = std::find_if(roles::kRows.begin(), roles::kRows.end(),
                           [&](const roles::Row &r) { return r.code == key; });
    return it == roles::kRows.end() ? RoomRole::Other : it->role;
}

QString roomRoleCode(RoomRole role)
{
    const auto *row = roles::find(role);
    return row ? QString::fromLatin1(row->code.data(), qsizetype(row->code.size())) : QString();
}

std::optional<int> RoleWeightTable::value(RoomRole role) const
{
    if (const auto *row = roles::find(role))
        return row->weight;
    return std::nullopt;
}

std::optional<QString> RoleTitleTable::value(RoomRole role) const
{
    const auto *row = roles::find(role);
    // For Visitor, roleTitles gives "Visitor" while staffRoleTitles gives nothing.
    if (!row || (staffOnly && !row->staff))
        return std::nullopt;
    return QString::fromUtf8(row->title.data(), qsizetype(row->title.size()));
}

std::optional<QColor> RoleColorTable::value(RoomRole role) const
{
    if (const auto *row = roles::find(role))
        return QColor::fromRgba(row->color);
    return std::nullopt;
}

bool hasEntranceOfItsOwn(RoomRole role)
{
    return std::find(roles::kEntranceRoles.begin(), roles::kEntranceRoles.end(), role) !=
           roles::kEntranceRoles.end();
}

} // namespace tilmo
