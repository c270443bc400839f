#pragma once

#include "admin/role_choice.h"

#include <QList>

class QComboBox;
class QWidget;

namespace tilmo::admin {

// A drop-down of roles, each entry written in its role's colour, the closed box in the
// colour of the chosen one. The entries' data are the codes.
QComboBox *makeRoleCombo(const QList<RoleChoice> &roles, const QString &chosen, QWidget *parent);

} // namespace tilmo::admin
