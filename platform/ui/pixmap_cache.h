#pragma once

#include <QPixmap>
#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;
class QWidget;

// Pictures drawn once and blitted on every frame after. Every cached picture is keyed by its
// look and by the device pixel ratio it was drawn at, written into the key the same way.
namespace tilmo::ui {

// The device pixel ratio of what `p` paints on, or of a widget (at least 1).
qreal devicePixelRatio(const QPainter &p);
qreal devicePixelRatio(const QWidget *w);

// The cache key of `look` drawn at `dpr`.
QString pixmapKey(const QString &look, qreal dpr);

// A transparent picture of `logicalSize` at `dpr`, drawn by `paint` in logical coordinates on
// first use and kept in the process's pixmap cache under `look`.
QPixmap cachedPixmap(const QString &look, QSizeF logicalSize, qreal dpr,
                     const std::function<void(QPainter &p)> &paint);

// The same picture as cachedPixmap makes, drawn now and not kept: for a step of a picture that
// is kept whole, where keeping the step too would only double it.
QPixmap drawnPixmap(QSizeF logicalSize, qreal dpr, const std::function<void(QPainter &p)> &paint);

// The key a widget keeps its own picture under in the process's pixmap cache. Set to a new
// key, the picture under the old one goes: drawn at a new size or in a new state, the widget
// does not show it again, and the cache would hold it until full. Only for a picture no other
// widget draws.
class KeptKey
{
public:
    const QString &set(const QString &key);

private:
    QString key_;
};

// `picture` smoothly scaled to `height` logical pixels at `dpr`, kept per picture, height and
// ratio; a null picture stays null.
QPixmap scaledToHeight(const QPixmap &picture, int height, qreal dpr);

} // namespace tilmo::ui
