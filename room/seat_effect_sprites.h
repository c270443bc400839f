#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>

class QPainter;

// The seats' speaking effects as pictures made once per phase step, look and pixel ratio and
// shared by every seat and both room layouts: a frame only blits them. Without them a tier
// ring was worked out again on every repaint, and on a dense screen the ripple too, once for
// every dirty rectangle that touched it. The pictures stay within a fixed budget: those made
// first stay while they are drawn, a step that finds no room is drawn afresh.
namespace tilmo::seateffects {

// Phase steps of a period, for the ripple and the rings alike.
int steps();
// The step that shows phase t (0 … 1).
int stepOf(double t);

// The ripple behind the seat `box` at the step of phase t, at the opacity the pictures show a
// fade in.
void paintRipple(QPainter &p, const QRectF &box, double t, const QColor &color, qreal opacity);
// The tier rings about `centre` for the avatar side `size` at `step`; nothing for "none".
void paintRings(QPainter &p, QPointF centre, const QString &tierCode, qreal size, int step);

// The picture of one ring step, its centre in the middle (null for a tier without rings);
// kept when it fits.
QPixmap ringsPicture(const QString &tierCode, qreal size, int step, qreal dpr);
// The picture of one ripple step, its centre in the middle; kept when it fits.
QPixmap ripplePicture(const QColor &color, int step, qreal dpr);

// Bytes the pictures hold now, and the most they may hold.
std::int64_t heldBytes();
std::int64_t budgetBytes();
// How many pictures were made since the last clear() (tests, benchmarks).
int madeCount();
void clear();

} // namespace tilmo::seateffects
