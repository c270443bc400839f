#pragma once

#include <QBrush>
#include <QPainterPath>
#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QRectF>

class QPainter;

namespace tilmo::ui {

// Qt's raster engine hands a fill or blend of many rows to its thread pool; for work done
// many times a frame the hand-over costs far more than the painting. These do the same work
// in slices of a few device rows, each under that threshold.
namespace slices {
// `picture` (at its own pixel ratio) one to one, its top-left corner at `at`.
void drawPixmap(QPainter &p, QPointF at, const QPixmap &picture);
// The part `source` (device pixels) of `picture`, one to one, its top-left corner at `at`.
void drawPixmap(QPainter &p, QPointF at, const QPixmap &picture, const QRect &source);
// `shape` filled with `brush`, only inside `within`.
void fillPath(QPainter &p, const QPainterPath &shape, const QBrush &brush, const QRectF &within);
} // namespace slices

} // namespace tilmo::ui
