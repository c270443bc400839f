#pragma once

#include <QBrush>
#include <QColor>
#include <QRectF>

class QPainter;

namespace tilmo::ui {

// A rounded panel: a fill (flat, or shaded top to bottom), a border drawn inside the box.
struct PanelStyle
{
    QColor fill;
    QColor fillBottom; // invalid: a flat fill
    QColor border;     // alpha 0 or width 0: no border
    qreal borderWidth = 1;
    qreal radius = 0; // negative: a pill (half the height)
    // Set, these paint the fill and the border instead of the colours above (a rim shaded
    // across, a body shaded along a diagonal); gradients are in the painter's coordinates.
    QBrush fillBrush = Qt::NoBrush;
    QBrush borderBrush = Qt::NoBrush;
};

// Paints `style` in `box`; the border's outer edge is the box's edge, with the corner radius
// `radius` + half the border's width.
void paintPanel(QPainter &p, const QRectF &box, const PanelStyle &style);

} // namespace tilmo::ui
