#pragma once

#include <QColor>
#include <QString>

#include <array>
#include <optional>
#include <string_view>

// The room's roles and their tables. A role code from the server becomes a RoomRole where it
// enters the room (records, presence); a code without a row is RoomRole::Other, which has no
// table entries and each reader says what it falls back on.
namespace tilmo {

enum class RoomRole { Owner, Master, MaleMaster, FemaleMaster, SuperAdmin, Admin, Visitor, Other };

namespace roles {
struct Row
{
    RoomRole role;
    std::string_view code;
    int weight;
    std::string_view title;
    bool staff; // staff have a title in the chat and in warnings; visitors do not
    quint32 color;
};

inline constexpr std::array<Row, 7> kRows{{
    {RoomRole::Owner, "owner", 60, "App Owner", true, 0xFFFFD700},
    {RoomRole::Master, "master", 50, "Room Master", true, 0xFFFF9800},
    {RoomRole::MaleMaster, "male_master", 40, "Velora Master", true, 0xFFFF3030},
    {RoomRole::FemaleMaster, "female_master", 40, "Lady Master", true, 0xFFFF69B4},
    {RoomRole::SuperAdmin, "super_admin", 30, "Super Admin", true, 0xFF32E832},
    {RoomRole::Admin, "admin", 20, "Moderator", true, 0xFF2196FF},
    {RoomRole::Visitor, "visitor", 10, "Visitor", false, 0xFFFFFFFF},
}};

// The roles whose arrival has an entrance of its own, VIP or not.
inline constexpr std::array<RoomRole, 4> kEntranceRoles{
    RoomRole::Owner, RoomRole::Master, RoomRole::MaleMaster, RoomRole::FemaleMaster};

const Row *find(RoomRole role);
} // namespace roles

// The role of a code, exactly as the server writes it; Other for any other text.
RoomRole roomRoleFromCode(const QString &code);
// The code of a role; empty for Other.
QString roomRoleCode(RoomRole role);

// Read like maps: `roleWeights.value(role)` is empty for Other.
struct RoleWeightTable
{
    std::optional<int> value(RoomRole role) const;
};
struct RoleTitleTable
{
    bool staffOnly;
    std::optional<QString> value(RoomRole role) const;
};
struct RoleColorTable
{
    std::optional<QColor> value(RoomRole role) const;
};

// Who may act on whom.
inline constexpr RoleWeightTable roleWeights{};
// English rank titles of the users list and the panel.
inline constexpr RoleTitleTable roleTitles{false};
// Titles of staff only (chat rows, warnings).
inline constexpr RoleTitleTable staffRoleTitles{true};
// Name and badge colours.
inline constexpr RoleColorTable roomRoleColors{};

bool hasEntranceOfItsOwn(RoomRole role);

} // namespace tilmo
