#include "vip/radial_layer.h"

#include "vip/vip_sprites.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tilmo::radial {

namespace {
constexpr int kLutPerPixel = 4;   // profile samples per device pixel of distance
constexpr double kCdfRange = 6.0; // the distribution is 0 or 1 beyond this
constexpr int kCdfSamples = 1536;

const std::array<double, kCdfSamples + 1> &cdfTable()
{
    static const auto table = [] {
        std::array<double, kCdfSamples + 1> t{};
        for (int i = 0; i <= kCdfSamples; ++i) {
            const double x = -kCdfRange + 2 * kCdfRange * i / kCdfSamples;
            t[std::size_t(i)] = 0.5 * std::erfc(-x / std::sqrt(2.0));
        }
        return t;
    }();
    return table;
}
} // namespace

void Rgba::over(const QColor &colour, double coverage)
{
    over(colour.red(), colour.green(), colour.blue(), colour.alpha() * coverage);
}

void Rgba::over(double red, double green, double blue, double alpha)
{
    const float k = float(std::clamp(alpha, 0.0, 255.0) / 255.0);
    if (k <= 0)
        return;
    const float keep = 1 - k;
    r = float(red) * k + r * keep;
    g = float(green) * k + g * keep;
    b = float(blue) * k + b * keep;
    a = 255.0f * k + a * keep;
}

double normalCdf(double x)
{
    if (x <= -kCdfRange)
        return 0;
    if (x >= kCdfRange)
        return 1;
    const double pos = (x + kCdfRange) / (2 * kCdfRange) * kCdfSamples;
    const int i = std::min(int(pos), kCdfSamples - 1);
    const double f = pos - i;
    const auto &t = cdfTable();
    return t[std::size_t(i)] + (t[std::size_t(i) + 1] - t[std::size_t(i)]) * f;
}

double blurredBand(double r, double inner, double outer, double sigma)
{
    if (sigma <= 0)
        return r >= inner && r <= outer ? 1 : 0;
    return std::max(0.0, normalCdf((r - inner) / sigma) - normalCdf((r - outer) / sigma));
}

double bandCoverage(double r, double inner, double outer, double pixel)
{
    const double lo = std::max(r - pixel / 2, inner);
    const double hi = std::min(r + pixel / 2, outer);
    return std::clamp((hi - lo) / pixel, 0.0, 1.0);
}

namespace {
// Where each pixel of a quadrant falls in the profile table, worked out once per size: a
// frame then only looks its colours up. `from[y]` is the first column of row y inside the
// table's reach; columns before it stay transparent.
struct DistanceMap
{
    std::vector<quint16> index;
    std::vector<int> from;
};

const DistanceMap &distanceMap(int half, int entries)
{
    static QHash<int, DistanceMap> maps;
    DistanceMap &map = maps[half];
    if (!map.from.empty())
        return map;
    map.index.resize(std::size_t(half) * std::size_t(half));
    map.from.assign(std::size_t(half), half);
    for (int y = 0; y < half; ++y) {
        const double dy = half - y - 0.5;
        for (int x = 0; x < half; ++x) {
            const double dx = half - x - 0.5;
            const int i = int(std::lround(std::sqrt(dx * dx + dy * dy) * kLutPerPixel));
            map.index[std::size_t(y) * std::size_t(half) + std::size_t(x)] =
                quint16(std::min(i, entries));
            if (i < entries && map.from[std::size_t(y)] == half)
                map.from[std::size_t(y)] = x;
        }
    }
    return map;
}

// `n` pixels from `src` written backwards, ending just before `end`.
void mirrorInto(const quint32 *src, quint32 *end, int n)
{
    int i = 0;
#ifdef __SSE2__
    for (; i + 4 <= n; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(end - i - 4),
                         _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3)));
    }
#endif
    for (; i < n; ++i)
        *(end - 1 - i) = src[i];
}

int halfOf(double reach, double dpr)
{
    // Even sides keep the centre on a pixel corner, so the quadrants mirror exactly.
    return std::max(1, int(std::ceil(reach * dpr)));
}
} // namespace

Table table(double reach, double dpr, const Profile &profile)
{
    Table t{reach, dpr, {}};
    const double pixel = 1.0 / dpr;
    const int entries = halfOf(reach, dpr) * kLutPerPixel + kLutPerPixel;
    // One more entry, always transparent, for the pixels past the table.
    t.colours.assign(std::size_t(entries) + 1, 0);
    for (int i = 0; i < entries; ++i) {
        const double r = (double(i) / kLutPerPixel) * pixel;
        if (r > reach)
            break;
        const Rgba c = profile(r, pixel);
        auto channel = [](float v) {
            return quint32(std::clamp(int(std::lround(v)), 0, 255));
        };
        const quint32 a = channel(c.a);
        t.colours[std::size_t(i)] = (a << 24) | (std::min(channel(c.r), a) << 16) |
                                    (std::min(channel(c.g), a) << 8) | std::min(channel(c.b), a);
        if (t.colours[std::size_t(i)] != 0)
            t.extent = std::min(reach, r + pixel);
    }
    return t;
}

QImage render(double reach, double dpr, const Profile &profile)
{
    return render(table(reach, dpr, profile), reach);
}

QImage render(const Table &table, double atLeast)
{
    static QHash<int, QImage> scratch;
    return render(table, atLeast, scratch[2 * halfOf(table.reach, table.dpr)]);
}

QImage render(const Table &table, double atLeast, QImage &into)
{
    const int half = halfOf(table.reach, table.dpr);
    const int side = 2 * half;
    QImage &img = into;
    if (img.width() != side || img.height() != side ||
        img.format() != QImage::Format_ARGB32_Premultiplied) {
        img = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        // What lies past the table's reach is never written again.
        img.fill(Qt::transparent);
    }
    img.setDevicePixelRatio(table.dpr);

    const int entries = int(table.colours.size()) - 1;
    const DistanceMap &map = distanceMap(half, entries);
    const quint32 *lut = table.colours.data();
    const qsizetype stride = img.bytesPerLine();
    uchar *bits = img.bits();
    // Only the square about the centre that reaches the extent; all of it is written, so
    // nothing of a wider step drawn before shows in it.
    const int inner = std::min(half, halfOf(std::max(table.extent, atLeast), table.dpr) + 1);
    const int skip = half - inner;
    // The top left quadrant from the table, mirrored across into its row; the row then goes
    // down to its mirror whole.
    for (int y = skip; y < half; ++y) {
        auto *top = reinterpret_cast<quint32 *>(bits + y * stride);
        const quint16 *row = map.index.data() + std::size_t(y) * std::size_t(half);
        const int from = std::max(skip, map.from[std::size_t(y)]);
        for (int x = from; x < half; ++x)
            top[x] = lut[row[x]];
        mirrorInto(top + from, top + side - from, half - from);
        std::copy(top + from, top + side - from,
                  reinterpret_cast<quint32 *>(bits + (side - 1 - y) * stride) + from);
    }
    QImage view(bits + skip * stride + skip * 4, 2 * inner, 2 * inner, stride,
                QImage::Format_ARGB32_Premultiplied);
    view.setDevicePixelRatio(table.dpr);
    return view;
}

void blitRound(QPainter &p, QPointF centre, const QImage &layer, qreal opacity)
{
    constexpr int kSliceRows = 48;
    if (layer.isNull() || opacity <= 0)
        return;
    const qreal dpr = layer.devicePixelRatio();
    const QTransform device = p.deviceTransform();
    if (device.type() > QTransform::TxScale || !qFuzzyCompare(device.m11(), dpr) ||
        !qFuzzyCompare(device.m22(), dpr)) {
        vipsprites::blitCentred(p, centre, layer, opacity);
        return;
    }
    const qreal base = p.opacity();
    p.setOpacity(base * std::min<qreal>(1.0, opacity));
    const QPointF at = device.map(centre - QPointF(layer.width(), layer.height()) / (2 * dpr));
    const QPointF corner(std::round(at.x()), std::round(at.y()));
    const QTransform world = p.worldTransform();
    // Logical coordinates are then device pixels, one to one.
    p.setWorldTransform(device.inverted() * world);
    // A repaint of one rectangle of a region draws only what falls in it: every effect that
    // reaches into the rectangle is drawn again for it.
    const QRect clip = p.hasClipping()
                           ? p.clipBoundingRect().toAlignedRect().translated(-corner.toPoint())
                           : QRect(0, 0, layer.width(), layer.height());
    const int side = layer.width();
    const double r = side / 2.0;
    for (int y = std::max(0, clip.top() / kSliceRows * kSliceRows);
         y < std::min(layer.height(), clip.bottom() + 1); y += kSliceRows) {
        const int rows = std::min(kSliceRows, layer.height() - y);
        // The slice's row nearest the centre is its widest.
        const double dy = std::max({0.0, y - r, r - (y + rows)});
        const int reach = int(std::ceil(std::sqrt(std::max(0.0, r * r - dy * dy)))) + 1;
        const int x0 = std::max(0, side / 2 - reach);
        const QRect part = QRect(x0, y, side - 2 * x0, rows) & clip;
        if (part.isEmpty())
            continue;
        p.drawImage(QRectF(part.translated(corner.toPoint())), layer, QRectF(part));
    }
    p.setWorldTransform(world);
    p.setOpacity(base);
}

} // namespace tilmo::radial
