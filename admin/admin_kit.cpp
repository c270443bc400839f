#include "admin/admin_kit.h"

#include "platform/ui/fonts.h"

#include <QLabel>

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

} // namespace tilmo::admin
