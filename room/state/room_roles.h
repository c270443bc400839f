#pragma once

#include <QColor>
#include <QString>

#include <array>
#include <optional>
#include <string_view>

// The room's role tables, keyed by role code. A code without a row has no entry; each reader
// says what it falls back on.
namespace tilmo {

namespace roles {
struct Row
{
    std::string_view code;
    int weight;
    std::string_view title;
    bool staff; // staff have a title in the chat and in warnings; visitors do not
    quint32 color;
};

inline constexpr std::array<Row, 7> kRows{{
    {"owner", 60, "App Owner", true, 0xFFFFD700},
    {"master", 50, "Room Master", true, 0xFFFF9800},
    {"male_master", 40, "Velora Master", true, 0xFFFF3030},
    {"female_master", 40, "Lady Master", true, 0xFFFF69B4},
    {"super_admin", 30, "Super Admin", true, 0xFF32E832},
    {"admin", 20, "Moderator", true, 0xFF2196FF},
    {"visitor", 10, "Visitor", false, 0xFFFFFFFF},
}};

// The roles whose arrival has an entrance of its own, VIP or not.
inline constexpr std::array<std::string_view, 4> kEntranceRoles{"owner", "master", "male_master",
                                                                "female_master"};

const Row *find(const QString &code);
} // namespace roles

// Read like maps: `roleWeights.value(role)` is empty for a code without a row.
struct RoleWeightTable
{
    std::optional<int> value(const QString &role) const;
};
struct RoleTitleTable
{
    bool staffOnly;
    std::optional<QString> value(const QString &role) const;
};
struct RoleColorTable
{
    std::optional<QColor> value(const QString &role) const;
};

// Who may act on whom.
inline constexpr RoleWeightTable roleWeights{};
// English rank titles of the users list and the panel.
inline constexpr RoleTitleTable roleTitles{false};
// Titles of staff only (chat rows, warnings).
inline constexpr RoleTitleTable staffRoleTitles{true};
// Name and badge colours.
inline constexpr RoleColorTable roomRoleColors{};

bool hasEntranceOfItsOwn(const QString &role);

} // namespace tilmo
