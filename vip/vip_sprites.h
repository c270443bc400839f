#pragma once

#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QString>

#include <functional>

// Pre-rendered pictures of the VIP elements (avatars, badges, aura rings and glows), kept
// in one budget of their own so a busy seat grid does not push the app's other cached
// pictures out, and their pictures do not push these out.
namespace tilmo::vipsprites {

// The picture under `key`, made by `make` on first use.
QPixmap cached(const QString &key, const std::function<QPixmap()> &make);
// A picture sprites are made from (a built-in picture decoded at the size a sprite draws it),
// made by `make` on first use. Sprites built together share it; once none has been built for
// a moment it is dropped, as the finished sprites hold what they need.
QPixmap part(const QString &key, const std::function<QPixmap()> &make);
void clear();
// The part of `picture` (device pixels) that holds any ink, found once per picture: a draw
// of the rest changes no pixel. Empty for a picture without ink.
QRect inkedPart(const QPixmap &picture);
// What the pictures hold now, in KiB, the sprites' parts included (benchmarks, diagnostics).
qsizetype usedKiB();
// Device pixel ratio of what `p` paints on (at least 1).
qreal devicePixelRatio(const class QPainter &p);

// Draws `picture` with its top left at `topLeft` (logical), at `opacity`. A picture made at
// the device's scale goes on as a plain copy at the nearest device pixel: drawn through the
// painter's scale, every pixel would be resampled on every frame.
void blit(QPainter &p, QPointF topLeft, const QPixmap &picture, qreal opacity = 1.0);
void blit(QPainter &p, QPointF topLeft, const QImage &picture, qreal opacity = 1.0);
// The same with the picture's centre on `centre`.
void blitCentred(QPainter &p, QPointF centre, const QPixmap &picture, qreal opacity = 1.0);
void blitCentred(QPainter &p, QPointF centre, const QImage &picture, qreal opacity = 1.0);
// As blit(), in one draw instead of slices of rows: for painters whose raster helpers stay on
// the painting thread (the app's), where a slice's own set-up is the dearer part. With `part`
// (the picture's device pixels) only that part, where it lies in the whole, when the picture
// goes on as a plain copy (the rest of it transparent, say); else the whole.
void blitWhole(QPainter &p, QPointF topLeft, const QPixmap &picture, qreal opacity = 1.0,
               const QRect &part = {});

// Runs `draw` once per band of device rows across `target` (logical), each time clipped to
// its band in whole device pixels. The raster engine hands a draw of many rows (a scaled
// picture, a gradient fill) to its thread pool, and for the size of a frame's drawings the
// hand-over costs more than the draw.
void inBands(QPainter &p, const QRectF &target, const std::function<void()> &draw);

} // namespace tilmo::vipsprites
