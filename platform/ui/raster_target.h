#pragma once

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>

#include <optional>

namespace tilmo::ui {

// The picture a painter paints into, when pixels can be written there by hand exactly where
// the painter would put them: the raster engine's own picture (a window's backing store, an
// image being painted), premultiplied or opaque, under a plain offset and a whole scale, with
// nothing of the painter's own in the way (no clip, no opacity, drawing over).
struct RasterTarget
{
    QImage *image = nullptr;
    QPoint origin; // device pixel of the painter's logical (0, 0)
    int scale = 1; // device pixels a logical pixel

    // The device rectangle of a logical one, cut to the picture.
    QRect place(const QRect &logical) const
    {
        return QRect(origin + logical.topLeft() * scale, logical.size() * scale) & image->rect();
    }
    quint32 *line(int deviceY) const
    {
        return reinterpret_cast<quint32 *>(const_cast<uchar *>(image->constScanLine(deviceY)));
    }
};

std::optional<RasterTarget> rasterTarget(QPainter &p);

// `n` pixels of three bytes (red, green, blue) into opaque pixels, as the raster engine draws a
// picture of that format.
void copyRgb888(quint32 *dst, const uchar *src, int n);

} // namespace tilmo::ui
