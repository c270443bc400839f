/*
 * Draws icons as text in an icon font, either straight onto a painter or through the shared pixmap
 * cache.
 */
#include "platform/ui/icons.h"
#include "platform/ui/pixmap_cache.h"

#include <QFont>
#include <QPainter>

namespace tilmo::ui {

namespace {
QFont iconFont(qreal size, IconStyle style)
{
    QFont f(style == IconStyle::Rounded ? QStringLiteral("Material Icons Round")
                                        : QStringLiteral("Material Icons"));
    // A pixel size must be above zero, so an empty box still gets 1.
    f.setPixelSize(qMax(1, qRound(size)));
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}
} // namespace

void drawIcon(QPainter &p, const QRectF &box, const QString &name, const QColor &color,
              IconStyle style)
{
    const qreal size = qMin(box.width(), box.height());
    p.save();
    p.setFont(iconFont(size, style));
    p.setPen(color);
    // Icon names are Latin ligatures and must run left to right in right-to-left screens too.
    p.setLayoutDirection(Qt::LeftToRight);
    p.drawText(box, Qt::AlignCenter, name);
    p.restore();
}

QPixmap iconPixmap(const QString &name, int size, const QColor &color, qreal dpr, IconStyle style)
{
    // The pixel ratio is not in this key; it goes to the cache separately.
    const QString look =
        QStringLiteral("icon|%1|%2|%3|%4").arg(name).arg(size).arg(color.rgba()).arg(int(style));
    return cachedPixmap(look, QSizeF(size, size), dpr, [&](QPainter &p) {
        p.setRenderHint(QPainter::TextAntialiasing);
        drawIcon(p, QRectF(0, 0, size, size), name, color, style);
    });
}

} // namespace tilmo::ui
