/*
 * Turns the style into one pen and one brush and draws a single rounded rectangle with them. The
 * painter's state is saved first and restored at the end, so the caller's pen, brush and hints
 * survive.
 */
#include "platform/ui/panel_painter.h"

#include <QLinearGradient>
#include <QPainter>

namespace tilmo::ui {

void paintPanel(QPainter &p, const QRectF &box, const PanelStyle &style)
{
    const bool brushed = style.borderBrush.style() != Qt::NoBrush;
    const bool bordered =
        style.borderWidth > 0 && (brushed || (style.border.isValid() && style.border.alpha() > 0));
    // A pen straddles its path, so the path moves in by half the border: width 2 in a 100 by 40
    // box gives a 98 by 38 path, and a pill radius of 19.
    const qreal inset = bordered ? style.borderWidth / 2 : 0;
    const QRectF shape = box.adjusted(inset, inset, -inset, -inset);
    const qreal radius = style.radius < 0 ? shape.height() / 2 : style.radius;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(bordered ? QPen(brushed ? style.borderBrush : QBrush(style.border), style.borderWidth)
                      : QPen(Qt::NoPen));
    if (style.fillBrush.style() != Qt::NoBrush) {
        p.setBrush(style.fillBrush);
    } else if (style.fillBottom.isValid()) {
        QLinearGradient shade(shape.topLeft(), shape.bottomLeft());
        shade.setColorAt(0, style.fill);
        shade.setColorAt(1, style.fillBottom);
        p.setBrush(shade);
    } else {
        p.setBrush(style.fill);
    }
    p.drawRoundedRect(shape, radius, radius);
    p.restore();
}

} // namespace tilmo::ui
