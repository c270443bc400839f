#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>

class QPainter;

// The seats' speaking effects in phase steps, shared by every seat and both room layouts. The
// tier rings come from pictures made once per step, look and pixel ratio: a frame only blits
// them. The pictures stay within a fixed budget: those made first stay while they are drawn,
// a step that finds no room is filled afresh from its kept profile. The ripple comes from
// the pictures and profiles its painter keeps for every stage.
namespace tilmo::seateffects {

// Phase steps of a period, for the ripple and the rings alike.
int steps();
// The step that shows phase t (0 … 1).
int stepOf(double t);

// The ripple behind the seat `box` at the step of phase t, at the opacity its pictures show
// a fade in.
void paintRipple(QPainter &p, const QRectF &box, double t, const QColor &color, qreal opacity);
// The tier rings about `centre` for the avatar side `size` at `step`; nothing for "none".
void paintRings(QPainter &p, QPointF centre, const QString &tierCode, qreal size, int step);

// The picture of one ring step, its centre in the middle (null for a tier without rings);
// kept when it fits.
QPixmap ringsPicture(const QString &tierCode, qreal size, int step, qreal dpr);

// Bytes the pictures hold now, and the most they may hold.
std::int64_t heldBytes();
std::int64_t budgetBytes();
// How many pictures were made since the last clear() (tests, benchmarks).
int madeCount();
void clear();
// The clock a picture's idle time is read on, in milliseconds (tests hold it still, so a slow
// run does not count as idle); empty: a steady clock.
void setIdleClockForTests(std::function<qint64()> now);

} // namespace tilmo::seateffects
