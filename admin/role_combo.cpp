#include "admin/role_combo.h"

#include "admin/admin_combo.h"

namespace tilmo::admin {

QComboBox *makeRoleCombo(const QList<RoleChoice> &roles, const QString &chosen, QWidget *parent)
{
    auto *box = new AdminCombo(parent);
    for (const RoleChoice &r : roles) {
        box->addItem(r.title, r.code);
        // Each role in its own colour, in the list and in the closed box.
        if (r.color.isValid())
            box->setItemData(box->count() - 1, r.color, Qt::ForegroundRole);
    }
    box->setCurrentIndex(std::max(0, box->findData(chosen)));
    return box;
}

} // namespace tilmo::admin
