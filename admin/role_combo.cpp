#include "admin/role_combo.h"

#include "platform/ui/palette.h"

#include <QComboBox>

namespace tilmo::admin {

namespace {
void paintChosen(QComboBox *box)
{
    const QColor color = box->currentData(Qt::ForegroundRole).value<QColor>();
    box->setStyleSheet(QStringLiteral("QComboBox { color: %1; }")
                           .arg(ui::css(color.isValid() ? color : QColor(Qt::white))));
}
} // namespace

QComboBox *makeRoleCombo(const QList<RoleChoice> &roles, const QString &chosen, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    for (const RoleChoice &r : roles) {
        box->addItem(r.title, r.code);
        box->setItemData(box->count() - 1, r.color, Qt::ForegroundRole);
    }
    box->setCurrentIndex(std::max(0, box->findData(chosen)));
    paintChosen(box);
    QObject::connect(box, &QComboBox::currentIndexChanged, box, [box] { paintChosen(box); });
    return box;
}

} // namespace tilmo::admin
