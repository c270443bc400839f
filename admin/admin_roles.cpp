/*
 * Answers the colour, title and weight questions about a role code with one linear search through
 * a small constant table. A code without a row is no error: the colour lookup gives nothing or the
 * caller's fallback, the title lookup gives the code back, and the weight lookup gives 0.
 */
#include "admin/admin_roles.h"

#include "platform/ui/palette.h"

namespace tilmo::admin {

namespace {
struct RoleRow
{
    const char *code;
    quint32 color;
    const char *title;
    int weight;
};
// The room's rank titles and weights, with the panel's own colours (not the room's).
constexpr RoleRow kRoleRows[] = {
    {"owner", 0xFFFFD700, "App Owner", 60},
    {"master", palette::kWarning, "Room Master", 50},
    {"male_master", palette::kRose, "Velora Master", 40},
    {"female_master", 0xFFFF69B4, "Lady Master", 40},
    {"super_admin", 0xFF32E832, "Super Admin", 30},
    {"admin", palette::kAccent, "Moderator", 20},
    {"visitor", palette::kTextSecondary, "Visitor", 10},
};

const RoleRow *roleRow(const QString &code)
{
    // The match is exact and case-sensitive: "admin" finds the row with weight 20, while "Admin"
    // finds none.
    for (const RoleRow &row : kRoleRows)
        if (code == QLatin1String(row.code))
            return &row;
    return nullptr;
}
} // namespace

std::optional<QColor> adminRoleColors(const QString &roleCode)
{
    if (const RoleRow *row = roleRow(roleCode))
        return ui::argb(row->color);
    return std::nullopt;
}

QColor adminRoleColor(const QString &roleCode, const QColor &fallback)
{
    return adminRoleColors(roleCode).value_or(fallback);
}

QString adminRoleTitle(const QString &roleCode)
{
    if (const RoleRow *row = roleRow(roleCode))
        return QString::fromLatin1(row->title);
    return roleCode;
}

int adminRoleWeight(const QString &roleCode)
{
    // Weights can tie: "male_master" and "female_master" both give 40, so a strict comparison puts
    // neither above the other.
    const RoleRow *row = roleRow(roleCode);
    return row ? row->weight : 0;
}

} // namespace tilmo::admin
