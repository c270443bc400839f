#pragma once

#include "platform/ui/palette.h"
#include "platform/ui/rtl.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

// Painting helpers shared by the custom-drawn widgets.
namespace tilmo::ui {

// A toolkit blur radius as a Gaussian sigma.
inline qreal blurSigma(qreal blurRadius)
{
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

// The smallest box holding every pixel of `image` that is not fully transparent, in its
// pixels; empty for none. Pictures without an alpha channel are converted first.
QRect inkedBounds(const QImage &image);
// Whether no pixel of a 32-bit picture with alpha (straight or premultiplied) lets anything
// under it show.
bool everyPixelOpaque(const QImage &image);

// Gaussian-like blur (three box passes) of a premultiplied ARGB image, in place.
void blurImage(QImage &image, qreal sigma);

// A soft shadow or glow of `shape` in `color`, `blurRadius` as the toolkit means it.
void drawShadow(QPainter &p, const QPainterPath &shape, const QColor &color, qreal blurRadius,
                QPointF offset = {}, qreal spread = 0);
void drawBoxShadow(QPainter &p, const QRectF &rect, qreal radius, const QColor &color,
                   qreal blurRadius, QPointF offset = {}, qreal spread = 0);

// One line of text with an optional glow, pre-rendered (and cached) so a frame blits it.
struct GlowText
{
    QString text;
    QFont font;
    QColor color;
    QColor glow; // alpha 0: no glow
    qreal glowBlur = 0;
    qreal letterSpacing = 0;
};
QPixmap renderGlowText(const GlowText &spec, qreal devicePixelRatio);
// Natural size of the text alone (without the glow margin) in logical pixels.
QSizeF glowTextSize(const GlowText &spec);
// Margin the glow adds on every side.
qreal glowMargin(const GlowText &spec);
// Draws the text with its top-left text corner at `topLeft`.
void drawGlowText(QPainter &p, QPointF topLeft, const GlowText &spec);

// The part of a picture of size `source` that covers `box` when scaled to fill it;
// `anchorX` 0 keeps the picture's left edge, 0.5 its centre.
QRectF coverSource(const QSizeF &source, const QRectF &box, qreal anchorX = 0.5);
// Draws `picture` scaled to cover `box`, cropping the overflow; nothing for a null picture.
void drawCover(QPainter &p, const QRectF &box, const QPixmap &picture, qreal anchorX = 0.5);

// Linear interpolation of all four channels.
QColor lerpColor(const QColor &a, const QColor &b, qreal t);
inline QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace tilmo::ui
