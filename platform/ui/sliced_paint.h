#pragma once

#include <QBrush>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QRegion>

namespace tilmo::ui {

// Qt's raster engine hands a fill or blend of many rows to its thread pool; for work done
// many times a frame the hand-over costs far more than the painting. These do the same work
// in slices of a few device rows, each under that threshold.
namespace slices {
// `picture` (at its own pixel ratio) one to one, its top-left corner at `at`.
void drawPixmap(QPainter &p, QPointF at, const QPixmap &picture);
// The part `source` (device pixels) of `picture`, one to one, its top-left corner at `at`.
void drawPixmap(QPainter &p, QPointF at, const QPixmap &picture, const QRect &source);
// The part `source` (device pixels) of `image`, one to one, its top-left corner at `at`.
void drawImage(QPainter &p, QPointF at, const QImage &image, const QRect &source);
// `shape` filled with `brush`, only inside `within`.
void fillPath(QPainter &p, const QPainterPath &shape, const QBrush &brush, const QRectF &within);
// `box` (whole logical pixels) filled with `color` and rounded by `radius`, as an antialiased
// drawRoundedRect would, only inside `within`: the corners are blitted from one small cached
// picture and the rest filled flat, so a large panel keeps no picture of its own size.
void fillRoundedRect(QPainter &p, const QRect &box, qreal radius, const QColor &color,
                     const QRect &within);

// The rectangles to repaint `region` in, each under a clip of its own (a clip only narrows,
// so these are the region's own). Under a single clip rectangle a blit is a plain copy on
// this thread; under a clip of several, every draw goes span by span, and one of many rows
// to the thread pool, slices or not.
QList<QRect> paintRects(const QRegion &region);
// Calls `paint` once for each of paintRects(region), clipped to it.
template<typename Paint> void eachRect(QPainter &p, const QRegion &region, Paint &&paint)
{
    const QList<QRect> rects = paintRects(region);
    for (const QRect &r : rects) {
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
        paint(r);
        p.restore();
    }
}
} // namespace slices

} // namespace tilmo::ui
