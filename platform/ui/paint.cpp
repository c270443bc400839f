/*
 * Draws soft shadows, glowing text and cover-cropped pictures, and scans images for their opaque
 * or inked pixels. Shadows and glows take the same path: paint the shape into a transparent image
 * with a margin around it, blur that image in place, then draw it shifted back by the margin.
 * Blurs run in device pixels while callers pass logical sizes, so sizes and sigmas are multiplied
 * by the pixel ratio on the way in. Shadows are rendered anew on each call; glow texts are kept in
 * QPixmapCache.
 */
#include "platform/ui/paint.h"
#include "platform/ui/pixmap_cache.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tilmo::ui {

namespace {

// Keeps a running sum per channel, so the cost per pixel does not grow with the radius. Pixels
// beyond the ends count as transparent, yet the sum is still divided by the full window, so the
// picture fades out at its borders. With radius 1, a lone alpha of 90 becomes 30, 30, 30.
void boxBlurPass(QImage &img, int radius, bool horizontal)
{
    if (radius <= 0)
        return;
    const int w = img.width(), h = img.height();
    const int lines = horizontal ? h : w, len = horizontal ? w : h;
    std::vector<quint32> buf(static_cast<std::size_t>(len));
    const int window = 2 * radius + 1;
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> quint32 & {
            return horizontal ? reinterpret_cast<quint32 *>(img.scanLine(line))[i]
                              : reinterpret_cast<quint32 *>(img.scanLine(i))[line];
        };
        // The line is copied first because the results overwrite it while the window still needs
        // the old values.
        for (int i = 0; i < len; ++i)
            buf[std::size_t(i)] = at(i);
        quint32 sa = 0, sr = 0, sg = 0, sb = 0;
        // A negative sign wraps in unsigned arithmetic and cancels out, since only pixels added
        // earlier are taken away.
        auto add = [&](quint32 px, int sign) {
            sa += quint32(sign * int(qAlpha(px)));
            sr += quint32(sign * int(qRed(px)));
            sg += quint32(sign * int(qGreen(px)));
            sb += quint32(sign * int(qBlue(px)));
        };
        for (int i = -radius; i <= radius; ++i)
            if (i >= 0 && i < len)
                add(buf[std::size_t(i)], 1);
        for (int i = 0; i < len; ++i) {
            at(i) = qRgba(int(sr / quint32(window)), int(sg / quint32(window)),
                          int(sb / quint32(window)), int(sa / quint32(window)));
            // Moves the window on to the next pixel: with radius 2 and i = 5 it drops pixel 3 and
            // takes in pixel 8.
            const int out = i - radius, in = i + radius + 1;
            if (out >= 0)
                add(buf[std::size_t(out)], -1);
            if (in < len)
                add(buf[std::size_t(in)], 1);
        }
    }
}

} // namespace

// ANDs a whole row together, so one alpha below 255 clears a bit in the result; the scan stops
// after the first such row. An image without rows counts as opaque.
bool everyPixelOpaque(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        quint32 all = 0xFF000000u;
        for (int x = 0; x < image.width(); ++x)
            all &= line[x];
        if ((all & 0xFF000000u) != 0xFF000000u)
            return false;
    }
    return true;
}

QRect inkedBounds(const QImage &source)
{
    const bool direct = source.format() == QImage::Format_ARGB32 ||
                        source.format() == QImage::Format_ARGB32_Premultiplied;
    const QImage image =
        direct ? source : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    int left = w;
    int right = -1;
    int top = -1;
    int bottom = -1;
    // Eight pixels' alphas at a time: most of a picture cut this way is its clear rim.
    constexpr quint64 kAlphas = 0xFF000000FF000000ull;
    // Reads eight pixels, so the caller must make sure that they all lie within the row.
    auto clearRun = [](const QRgb *at) {
        quint64 q[4];
        std::memcpy(q, at, sizeof q);
        return ((q[0] | q[1] | q[2] | q[3]) & kAlphas) == 0;
    };
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        int x = 0;
        while (x + 8 <= w && clearRun(line + x))
            x += 8;
        while (x < w && qAlpha(line[x]) == 0)
            ++x;
        if (x == w)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        left = std::min(left, x);
        int r = w - 1;
        // Only columns right of the best edge so far can change the result, so the scan stops
        // there. As `right` starts at -1, this bound also keeps the eight-pixel read from starting
        // before the row.
        while (r - 7 > right && clearRun(line + r - 7))
            r -= 8;
        while (r > right && qAlpha(line[r]) == 0)
            --r;
        right = std::max(right, r);
    }
    if (top < 0)
        return {};
    // Both corners are inclusive: a single inked pixel gives a 1 by 1 rectangle.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// A sigma up to 0.3 leaves the image untouched, format included; otherwise it may come back
// converted to premultiplied ARGB.
void blurImage(QImage &image, qreal sigma)
{
    if (sigma <= 0.3 || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three box passes approximate a Gaussian of this sigma.
    const int radius = std::max(1, int(std::lround(sigma * 0.94)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurPass(image, radius, true);
        boxBlurPass(image, radius, false);
    }
}

void drawShadow(QPainter &p, const QPainterPath &shape, const QColor &color, qreal blurRadius,
                QPointF offset, qreal spread)
{
    if (color.alpha() == 0)
        return;
    const qreal sigma = blurSigma(blurRadius);
    // Room for the blur to fade out before the image ends: a blur radius of 10 gives sigma 6.27
    // and, without spread, a margin of 20.
    const qreal margin = std::ceil(sigma * 3 + spread + 1);
    const QRectF bounds = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    const qreal dpr = devicePixelRatio(p);
    QImage img((bounds.size() * dpr).toSize().expandedTo(QSize(1, 1)),
               QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        // This painter ends with its block, before the blur rewrites the pixels.
        QPainter ip(&img);
        ip.setRenderHint(QPainter::Antialiasing);
        ip.scale(dpr, dpr);
        ip.translate(-bounds.topLeft());
        if (spread > 0) {
            QPainterPathStroker stroker;
            // Half of a stroke lies outside the outline, so twice the spread grows the shape by
            // exactly the spread.
            stroker.setWidth(spread * 2);
            ip.fillPath(stroker.createStroke(shape).united(shape), color);
        } else {
            ip.fillPath(shape, color);
        }
    }
    blurImage(img, sigma * dpr);
    img.setDevicePixelRatio(dpr);
    p.drawImage(bounds.topLeft() + offset, img);
}

// The spread goes into the rectangle here, so zero is passed on; otherwise it would count twice.
// The corner radius does not grow with it.
void drawBoxShadow(QPainter &p, const QRectF &rect, qreal radius, const QColor &color,
                   qreal blurRadius, QPointF offset, qreal spread)
{
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(-spread, -spread, spread, spread), radius, radius);
    drawShadow(p, path, color, blurRadius, offset, 0);
}

QRectF coverSource(const QSizeF &source, const QRectF &box, qreal anchorX)
{
    if (source.isEmpty() || box.isEmpty())
        return {};
    // The larger ratio fills the box on both axes. A 200 by 100 source in a 100 by 100 box gives
    // scale 1 and a 100 by 100 part, starting at x = 50 for anchor 0.5. Vertically the part is
    // always centred.
    const qreal scale = std::max(box.width() / source.width(), box.height() / source.height());
    const QSizeF visible(box.width() / scale, box.height() / scale);
    return QRectF(QPointF((source.width() - visible.width()) * anchorX,
                          (source.height() - visible.height()) / 2),
                  visible);
}

void drawCover(QPainter &p, const QRectF &box, const QPixmap &picture, qreal anchorX)
{
    if (picture.isNull())
        return;
    const qreal dpr = picture.devicePixelRatio();
    const QRectF src = coverSource(QSizeF(picture.size()) / dpr, box, anchorX);
    // The source rectangle counts in the pixmap's own pixels, hence the return from logical units.
    p.drawPixmap(box, picture, QRectF(src.topLeft() * dpr, src.size() * dpr));
}

// Expects `t` within 0 to 1, as nothing clamps it; halfway from 0 to 255 rounds to 128.
QColor lerpColor(const QColor &a, const QColor &b, qreal t)
{
    auto mix = [t](int x, int y) {
        return int(std::lround(x + (y - x) * t));
    };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                  mix(a.alpha(), b.alpha()));
}

// Measuring and rendering both take their font from here, so the measured width includes the
// letter spacing that is drawn.
static QFont spacedFont(const GlowText &spec)
{
    QFont f = spec.font;
    if (spec.letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, spec.letterSpacing);
    return f;
}

QSizeF glowTextSize(const GlowText &spec)
{
    QFontMetricsF fm(spacedFont(spec));
    return QSizeF(fm.horizontalAdvance(spec.text), fm.height());
}

qreal glowMargin(const GlowText &spec)
{
    return spec.glow.alpha() > 0 ? std::ceil(blurSigma(spec.glowBlur) * 3 + 1) : 0;
}

QPixmap renderGlowText(const GlowText &spec, qreal dpr)
{
    // Every field of the spec and the pixel ratio go into the key; a new field that changes the
    // look must join them, or stale pixmaps would be returned.
    const QString key =
        pixmapKey(QStringLiteral("glowtext|%1|%2|%3|%4|%5|%6")
                      .arg(spec.text, spec.font.toString(), spec.color.name(QColor::HexArgb),
                           spec.glow.name(QColor::HexArgb))
                      .arg(spec.glowBlur)
                      .arg(spec.letterSpacing),
                  dpr);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    const QFont font = spacedFont(spec);
    const QSizeF size = glowTextSize(spec);
    const qreal margin = glowMargin(spec);
    QImage img(((size + QSizeF(2 * margin, 2 * margin)) * dpr).toSize().expandedTo(QSize(1, 1)),
               QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QFontMetricsF fm(font);
    auto paintText = [&](QImage &target, const QColor &color) {
        QPainter ip(&target);
        ip.setRenderHint(QPainter::TextAntialiasing);
        ip.scale(dpr, dpr);
        ip.setFont(font);
        ip.setPen(color);
        // Text is placed by its baseline, so the ascent is added to put its top at the margin.
        ip.drawText(QPointF(margin, margin + fm.ascent()), spec.text);
    };
    // The glow is blurred in an image of its own, then laid down first so that the sharp text
    // stays on top.
    if (spec.glow.alpha() > 0) {
        QImage glow(img.size(), QImage::Format_ARGB32_Premultiplied);
        glow.fill(Qt::transparent);
        paintText(glow, spec.glow);
        blurImage(glow, blurSigma(spec.glowBlur) * dpr);
        QPainter ip(&img);
        ip.drawImage(0, 0, glow);
    }
    paintText(img, spec.color);
    QPixmap pm = QPixmap::fromImage(img);
    pm.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, pm);
    return pm;
}

void drawGlowText(QPainter &p, QPointF topLeft, const GlowText &spec)
{
    const qreal dpr = devicePixelRatio(p);
    const qreal margin = glowMargin(spec);
    // Must use the same margin as the rendering, or the text would miss `topLeft`.
    p.drawPixmap(topLeft - QPointF(margin, margin), renderGlowText(spec, dpr));
}

} // namespace tilmo::ui
