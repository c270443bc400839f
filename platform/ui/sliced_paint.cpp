#include "platform/ui/sliced_paint.h"
#include "platform/ui/pixmap_cache.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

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

void drawImage(QPainter &p, QPointF at, const QImage &image, const QRect &source)
{
    const QRect part = source & image.rect();
    if (part.isEmpty())
        return;
    const qreal dpr = image.devicePixelRatio();
    const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int y = part.top(); y <= part.bottom(); y += kBlendRows) {
        const int rows = std::min(kBlendRows, part.bottom() + 1 - y);
        p.drawImage(QRectF(at.x(), at.y() + (y - part.top()) / dpr, part.width() / dpr, rows / dpr),
                    image, QRectF(part.left(), y, part.width(), rows));
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

void fillPath(QPainter &p, const QPainterPath &shape, const QBrush &brush, const QRectF &within)
{
    const QRectF area = shape.boundingRect().intersected(within);
    if (area.isEmpty())
        return;
    const qreal step = kFillRows / devicePixelRatio(p);
    // Slices start on the device row that holds the area's top edge: a clip rectangle is
    // rounded to whole rows, and an edge part way down a row would lose that row's antialiased
    // share.
    qreal top = area.top();
    if (const QTransform t = p.deviceTransform(); t.type() <= QTransform::TxScale && t.m22() > 0)
        top = (std::floor(t.m22() * top + t.dy()) - t.dy()) / t.m22();
    for (qreal y = top; y < area.bottom(); y += step) {
        p.save();
        p.setClipRect(QRectF(area.left() - 1, y, area.width() + 2, step), Qt::IntersectClip);
        p.fillPath(shape, brush);
        p.restore();
    }
}
void fillRoundedRect(QPainter &p, const QRect &box, qreal radius, const QColor &color,
                     const QRect &within)
{
    const QRect area = box & within;
    if (area.isEmpty())
        return;
    // As drawRoundedRect does, a radius past half a side is cut to it (the corners turn
    // elliptical); each corner is then a quarter of the corner picture.
    const qreal rx = std::min(radius, box.width() / 2.0);
    const qreal ry = std::min(radius, box.height() / 2.0);
    const QSize corner(int(std::ceil(rx)), int(std::ceil(ry)));
    if (2 * corner.width() > box.width() || 2 * corner.height() > box.height()) {
        // Corners that meet mid-pixel: nothing flat between them.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(box), rx, ry);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        fillPath(p, shape, color, QRectF(area));
        p.restore();
        return;
    }
    const qreal dpr = devicePixelRatio(p);
    const QPixmap corners =
        cachedPixmap(QStringLiteral("roundedCorners|%1|%2|%3").arg(color.rgba()).arg(rx).arg(ry),
                     QSizeF(2 * corner.width(), 2 * corner.height()), dpr, [&](QPainter &cp) {
                         cp.setRenderHint(QPainter::Antialiasing);
                         cp.setPen(Qt::NoPen);
                         cp.setBrush(color);
                         cp.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(2 * corner)), rx, ry);
                     });
    const int w = corner.width();
    const int h = corner.height();
    const QRect places[] = {
        QRect(box.left(), box.top(), w, h),
        QRect(box.right() + 1 - w, box.top(), w, h),
        QRect(box.left(), box.bottom() + 1 - h, w, h),
        QRect(box.right() + 1 - w, box.bottom() + 1 - h, w, h),
    };
    const QPoint quarters[] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    for (int i = 0; i < 4; ++i) {
        const QRect part = places[i] & area;
        if (part.isEmpty())
            continue;
        const QPoint from = quarters[i] + (part.topLeft() - places[i].topLeft());
        drawPixmap(p, part.topLeft(), corners,
                   QRectF(QPointF(from) * dpr, QSizeF(part.size()) * dpr).toAlignedRect());
    }
    const QRect flat[] = {
        QRect(box.left() + w, box.top(), box.width() - 2 * w, h),
        QRect(box.left(), box.top() + h, box.width(), box.height() - 2 * h),
        QRect(box.left() + w, box.bottom() + 1 - h, box.width() - 2 * w, h),
    };
    const bool antialiased = p.testRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const QRect &band : flat) {
        const QRect part = band & area;
        for (int y = part.top(); y <= part.bottom(); y += kBlendRows)
            p.fillRect(
                QRect(part.left(), y, part.width(), std::min(kBlendRows, part.bottom() + 1 - y)),
                color);
    }
    p.setRenderHint(QPainter::Antialiasing, antialiased);
}

QList<QRect> paintRects(const QRegion &region)
{
    return QList<QRect>(region.begin(), region.end());
}
} // namespace slices

} // namespace tilmo::ui
