#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

// Material icons by name ("mic", "headset", "back_hand"), drawn from the bundled icon
// fonts through their ligatures. A missing font draws nothing rather than failing.
namespace tilmo::ui {

enum class IconStyle { Filled, Rounded };

void drawIcon(QPainter &p, const QRectF &box, const QString &name, const QColor &color,
              IconStyle style = IconStyle::Rounded);
QPixmap iconPixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 1.0,
                   IconStyle style = IconStyle::Rounded);

} // namespace tilmo::ui
