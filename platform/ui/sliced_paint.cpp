#include "platform/ui/sliced_paint.h"
#include "platform/ui/pixmap_cache.h"

#include <QPainter>

#include <algorithm>

namespace tilmo::ui {

namespace slices {
namespace {
// Rows per slice, in device pixels: a blend touches one span a row, a fill up to six.
constexpr int kBlendRows = 48;
constexpr int kFillRows = 12;
} // namespace

void drawPixmap(QPainter &p, QPointF at, const QPixmap &picture)
{
    drawPixmap(p, at, picture, picture.rect());
}

void drawPixmap(QPainter &p, QPointF at, const QPixmap &picture, const QRect &source)
{
    const QRect part = source & picture.rect();
    if (part.isEmpty())
        return;
    const qreal dpr = picture.devicePixelRatio();
    // Drawn one to one: a smooth transform would resample the picture on every frame. The
    // slices cut the draw itself, not the clip: under a window's clip of several rectangles a
    // clipped draw is still handed over whole.
    const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int y = part.top(); y <= part.bottom(); y += kBlendRows) {
        const int rows = std::min(kBlendRows, part.bottom() + 1 - y);
        p.drawPixmap(
            QRectF(at.x(), at.y() + (y - part.top()) / dpr, part.width() / dpr, rows / dpr),
            picture, QRectF(part.left(), y, part.width(), rows));
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

void fillPath(QPainter &p, const QPainterPath &shape, const QBrush &brush, const QRectF &within)
{
    const QRectF area = shape.boundingRect().intersected(within);
    if (area.isEmpty())
        return;
    const qreal step = kFillRows / devicePixelRatio(p);
    for (qreal y = area.top(); y < area.bottom(); y += step) {
        p.save();
        p.setClipRect(QRectF(area.left() - 1, y, area.width() + 2, step), Qt::IntersectClip);
        p.fillPath(shape, brush);
        p.restore();
    }
}
QList<QRect> paintRects(const QRegion &region)
{
    return QList<QRect>(region.begin(), region.end());
}
} // namespace slices

} // namespace tilmo::ui
