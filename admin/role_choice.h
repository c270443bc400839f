#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

namespace tilmo::admin {

// A role as the account dialogs offer it: its code, the title shown and the colour it is
// written in (invalid for a role without a colour of its own).
struct RoleChoice
{
    QString code;
    QString title;
    QColor color;
};

// A room of the panel's list as a drop-down entry: its id as text and its name.
struct RoomChoice
{
    QString id;
    QString name;
};

// The roles a viewer may hand out, strongest first: only those below the viewer's weight,
// master only for the owner or a holder of "master.assign", and a super admin makes admins
// only. Owner and visitor are never offered.
QStringList assignableRoles(const QString &myRole, const QStringList &perms);
// The same roles with the panel's titles and colours.
QList<RoleChoice> roleChoices(const QStringList &codes);

} // namespace tilmo::admin
