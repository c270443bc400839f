/*
 * Builds the panel's plain-text labels and the list note, and empties layouts whose rows are about
 * to be rebuilt.
 */
#include "admin/admin_kit.h"

#include "platform/ui/fonts.h"

#include <QLabel>
#include <QLayout>

namespace tilmo::admin {

QString listBoundNote(qsizetype shown, qsizetype total)
{
    return QStringLiteral("تظهر أول %1 من %2، ابحث لتصل إلى البقية").arg(shown).arg(total);
}

QLabel *plainLabel(const QString &text, quint32 color, qreal size, int weight)
{
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(ui::cairo(size, weight));
    l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(ui::css(color)));
    return l;
}

void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Later: the row may hold the button whose click is being handled.
            w->hide();
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearLayout(inner);
        }
        // takeAt() hands the item over to this function, so it must be deleted here; a nested
        // layout is its own item, emptied by the recursion first, then deleted.
        delete item;
    }
}

} // namespace tilmo::admin
