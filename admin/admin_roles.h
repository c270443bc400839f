#pragma once

#include <QColor>
#include <QString>

#include <optional>

// The panel's colour, title and weight of each role code.
namespace tilmo::admin {

// The panel's colour of a role; none for a code without a row.
std::optional<QColor> adminRoleColors(const QString &roleCode);
QColor adminRoleColor(const QString &roleCode, const QColor &fallback);
// The English rank title, or the raw code for a code without one.
QString adminRoleTitle(const QString &roleCode);
// Who may act on whom: owner 60 down to visitor 10; 0 for a code without a row.
int adminRoleWeight(const QString &roleCode);

} // namespace tilmo::admin
