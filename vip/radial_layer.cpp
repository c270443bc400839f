#include "vip/radial_layer.h"

#include "vip/vip_sprites.h"

#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TILMO_WIDE_BLEND 1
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

Blend widest()
{
#ifdef TILMO_WIDE_BLEND
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
        return Blend::Avx512;
    if (__builtin_cpu_supports("avx2"))
        return Blend::Avx2;
#endif
    return Blend::Plain;
}

Blend &chosen()
{
    static Blend blend = widest();
    return blend;
}

// Pinned by useBlend: without it, a processor with no wide blend leaves the layers to the
// toolkit, whose own SSE2 loop beats the plain one here.
bool &plainPinned()
{
    static bool pinned = false;
    return pinned;
}

bool byHand()
{
    return chosen() != Blend::Plain || plainPinned();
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

// The colours of quadrant row `index` from `from` to its middle `half`, looked up in `lut` (of
// `colours` entries), written into `top` and mirrored across to the row's other half; into
// `bottom` as well (the row's mirror image down the square) unless it is null.
void fillPlain(quint32 *top, quint32 *bottom, const quint16 *index, int from, int half,
               const quint32 *lut, int)
{
    const int last = 2 * half - 1;
    for (int x = from; x < half; ++x) {
        const quint32 v = lut[index[x]];
        top[x] = top[last - x] = v;
        if (bottom)
            bottom[x] = bottom[last - x] = v;
    }
}

#ifdef TILMO_WIDE_BLEND
__attribute__((target("avx2"))) void fillAvx2(quint32 *top, quint32 *bottom, const quint16 *index,
                                              int from, int half, const quint32 *lut, int colours)
{
    const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    int x = from;
    for (; x + 8 <= half; x += 8) {
        const __m256i at =
            _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(index + x)));
        // The masked form: GCC 12 takes the plain one's undefined start for uninitialised.
        const __m256i v =
            _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int *>(lut),
                                        at, _mm256_set1_epi32(-1), 4);
        const __m256i back = _mm256_permutevar8x32_epi32(v, reverse);
        const int mirror = 2 * half - 8 - x;
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(top + x), v);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(top + mirror), back);
        if (bottom) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(bottom + x), v);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(bottom + mirror), back);
        }
    }
    fillPlain(top, bottom, index, x, half, lut, colours);
}

__attribute__((target("avx512f,avx512bw"))) void fillAvx512(quint32 *top, quint32 *bottom,
                                                            const quint16 *index, int from,
                                                            int half, const quint32 *lut,
                                                            int colours)
{
    const __m512i reverse = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i upper = _mm512_set1_epi32(32);
    int x = from;
    for (; x + 16 <= half; x += 16) {
        // The masked forms: GCC 12 takes the plain ones' undefined start for uninitialised.
        const __m512i at = _mm512_maskz_cvtepu16_epi32(
            __mmask16(0xFFFF), _mm256_loadu_si256(reinterpret_cast<const __m256i *>(index + x)));
        // Towards the middle the distance only falls, by at most four entries a pixel: the
        // sixteen colours lie among the 64 from the last one's, looked up from registers by
        // two permutes, at a fraction of a gather's cost.
        const int nearest = index[x + 15];
        __m512i v;
        if (index[x] - nearest < 64 && nearest + 64 <= colours) {
            const __m512i rel = _mm512_sub_epi32(at, _mm512_set1_epi32(nearest));
            const quint32 *run = lut + nearest;
            const __m512i low = _mm512_permutex2var_epi32(_mm512_loadu_si512(run), rel,
                                                          _mm512_loadu_si512(run + 16));
            const __m512i high = _mm512_permutex2var_epi32(_mm512_loadu_si512(run + 32), rel,
                                                           _mm512_loadu_si512(run + 48));
            v = _mm512_mask_blend_epi32(_mm512_test_epi32_mask(rel, upper), low, high);
        } else {
            v = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), __mmask16(0xFFFF), at, lut, 4);
        }
        const __m512i back = _mm512_maskz_permutexvar_epi32(__mmask16(0xFFFF), reverse, v);
        const int mirror = 2 * half - 16 - x;
        _mm512_storeu_si512(top + x, v);
        _mm512_storeu_si512(top + mirror, back);
        if (bottom) {
            _mm512_storeu_si512(bottom + x, v);
            _mm512_storeu_si512(bottom + mirror, back);
        }
    }
    fillPlain(top, bottom, index, x, half, lut, colours);
}
#endif

using FillRow = void (*)(quint32 *, quint32 *, const quint16 *, int, int, const quint32 *, int);

FillRow fillRow()
{
    switch (chosen()) {
#ifdef TILMO_WIDE_BLEND
    case Blend::Avx512:
        return fillAvx512;
    case Blend::Avx2:
        return fillAvx2;
#endif
    default:
        return fillPlain;
    }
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

namespace {
// The square about the centre that reaches the table's extent (or `atLeast`), as a number
// of device pixels from the centre.
int innerOf(const Table &table, double atLeast, int half)
{
    return std::min(half, halfOf(std::max(table.extent, atLeast), table.dpr) + 1);
}

// `into` as the picture of a `side` square at the table's ratio, transparent where it is new.
void prepare(QImage &into, int side, qreal dpr)
{
    if (into.width() != side || into.height() != side ||
        into.format() != QImage::Format_ARGB32_Premultiplied) {
        into = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        // What lies past the table's reach is never written again.
        into.fill(Qt::transparent);
    }
    into.setDevicePixelRatio(dpr);
}
} // namespace

QImage render(const Table &table, double atLeast, QImage &into)
{
    const int half = halfOf(table.reach, table.dpr);
    const int side = 2 * half;
    prepare(into, side, table.dpr);
    QImage &img = into;

    const int entries = int(table.colours.size()) - 1;
    const DistanceMap &map = distanceMap(half, entries);
    const quint32 *lut = table.colours.data();
    const qsizetype stride = img.bytesPerLine();
    uchar *bits = img.bits();
    // Only the square about the centre that reaches the extent; all of it is written, so
    // nothing of a wider step drawn before shows in it.
    const int inner = innerOf(table, atLeast, half);
    const int skip = half - inner;
    // The top left quadrant from the table, mirrored across into its row and down into the
    // row's mirror image, in one pass that reads nothing back.
    const FillRow fill = fillRow();
    for (int y = skip; y < half; ++y)
        fill(reinterpret_cast<quint32 *>(bits + y * stride),
             reinterpret_cast<quint32 *>(bits + (side - 1 - y) * stride),
             map.index.data() + std::size_t(y) * std::size_t(half),
             std::max(skip, map.from[std::size_t(y)]), half, lut, int(table.colours.size()));
    QImage view(bits + skip * stride + skip * 4, 2 * inner, 2 * inner, stride,
                QImage::Format_ARGB32_Premultiplied);
    view.setDevicePixelRatio(table.dpr);
    return view;
}

Quarter renderQuarter(const Table &table, double atLeast, QImage &into)
{
    const int half = halfOf(table.reach, table.dpr);
    prepare(into, half, table.dpr);
    const int entries = int(table.colours.size()) - 1;
    const DistanceMap &map = distanceMap(half, entries);
    const quint32 *lut = table.colours.data();
    const qsizetype stride = into.bytesPerLine();
    uchar *bits = into.bits();
    const int inner = innerOf(table, atLeast, half);
    const int skip = half - inner;
    Quarter q;
    q.from.resize(std::size_t(inner));
    for (int y = skip; y < half; ++y) {
        auto *top = reinterpret_cast<quint32 *>(bits + y * stride);
        const quint16 *row = map.index.data() + std::size_t(y) * std::size_t(half);
        const int from = std::max(skip, map.from[std::size_t(y)]);
        // Up to the first inked pixel, then the rest without looking.
        int x = from;
        for (; x < half; ++x)
            if ((top[x] = lut[row[x]]) != 0)
                break;
        q.from[std::size_t(y - skip)] = quint16(x - skip);
        for (++x; x < half; ++x)
            top[x] = lut[row[x]];
    }
    q.pixels = QImage(bits + skip * stride + skip * 4, inner, inner, stride,
                      QImage::Format_ARGB32_Premultiplied);
    q.pixels.setDevicePixelRatio(table.dpr);
    return q;
}

Quarter renderQuarter(const Table &table, double atLeast)
{
    static QHash<int, QImage> scratch;
    Quarter q = renderQuarter(table, atLeast, scratch[halfOf(table.reach, table.dpr)]);
    q.pixels = q.pixels.copy();
    return q;
}

qsizetype Quarter::bytes() const
{
    qsizetype n = pixels.sizeInBytes() + qsizetype(from.size() * sizeof(quint16));
    for (const Patch &patch : patches)
        n += patch.pixels.sizeInBytes();
    return n;
}

void Quarter::rowInto(int y, int x0, int x1, quint32 *out) const
{
    const int half = pixels.width();
    const int n = side();
    const auto *src =
        reinterpret_cast<const quint32 *>(pixels.constScanLine(y < half ? y : n - 1 - y));
    const int mid = std::clamp(half, x0, x1);
    std::copy(src + x0, src + mid, out);
    if (mid < x1)
        std::reverse_copy(src + (n - x1), src + (n - mid), out + (mid - x0));
}

QImage Quarter::whole(QImage &into) const
{
    const int half = pixels.width();
    const int n = side();
    if (into.width() != n || into.height() != n ||
        into.format() != QImage::Format_ARGB32_Premultiplied)
        into = QImage(n, n, QImage::Format_ARGB32_Premultiplied);
    into.setDevicePixelRatio(pixels.devicePixelRatio());
    for (int y = 0; y < half; ++y) {
        const auto *src = reinterpret_cast<const quint32 *>(pixels.constScanLine(y));
        auto *top = reinterpret_cast<quint32 *>(into.scanLine(y));
        std::copy(src, src + half, top);
        mirrorInto(src, top + n, half);
        std::copy(top, top + n, reinterpret_cast<quint32 *>(into.scanLine(n - 1 - y)));
    }
    for (const Patch &patch : patches)
        for (int y = 0; y < patch.rect.height(); ++y) {
            const auto *src = reinterpret_cast<const quint32 *>(patch.pixels.constScanLine(y));
            std::copy(src, src + patch.rect.width(),
                      reinterpret_cast<quint32 *>(into.scanLine(patch.rect.y() + y)) +
                          patch.rect.x());
        }
    return into;
}

// ---- blending ---------------------------------------------------------------------------
//
// Premultiplied source over destination as the toolkit's raster engine computes it, to the
// bit: each channel times an alpha over 255, rounded as (t + t / 256 + 128) / 256; a layer
// drawn at an opacity is first scaled by the opacity's alpha. The toolkit's own blend loop
// is as fast per pixel, but a layer blended by hand needs no picture of the whole square
// (mirrored halves, patches) and no slices of rows to keep the toolkit off its thread pool.

namespace {

inline quint32 byteMul(quint32 x, quint32 a)
{
    quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00FF00FF00FF00FFull) * a;
    t = (t + ((t >> 8) & 0x00FF00FF00FF00FFull) + 0x0080008000800080ull) >> 8;
    t &= 0x00FF00FF00FF00FFull;
    return quint32(t) | quint32(t >> 24);
}

// `n` pixels of `src` over `dst`; `src` runs backwards from its first pixel when `back`.
// `alpha` is the opacity's (255: none).
void overPlain(quint32 *dst, const quint32 *src, int n, bool back, quint32 alpha)
{
    const int step = back ? -1 : 1;
    for (int i = 0; i < n; ++i, src += step) {
        quint32 s = *src;
        if (s == 0)
            continue;
        if (alpha != 255)
            s = byteMul(s, alpha);
        dst[i] = s + byteMul(dst[i], 255 - (s >> 24));
    }
}

#ifdef TILMO_WIDE_BLEND
__attribute__((target("avx2"))) inline __m256i byteMul8(__m256i x, __m256i a)
{
    const __m256i rbMask = _mm256_set1_epi32(0x00FF00FF);
    const __m256i half = _mm256_set1_epi16(0x80);
    __m256i ag = _mm256_mullo_epi16(_mm256_srli_epi16(x, 8), a);
    __m256i rb = _mm256_mullo_epi16(_mm256_and_si256(x, rbMask), a);
    ag = _mm256_add_epi16(_mm256_add_epi16(ag, _mm256_srli_epi16(ag, 8)), half);
    rb = _mm256_add_epi16(_mm256_add_epi16(rb, _mm256_srli_epi16(rb, 8)), half);
    return _mm256_or_si256(_mm256_andnot_si256(rbMask, ag), _mm256_srli_epi16(rb, 8));
}

__attribute__((target("avx2"))) inline __m256i over8(__m256i s, __m256i d, __m256i opacity,
                                                     bool faded)
{
    // Each pixel's alpha in the low byte of both its 16-bit halves.
    const __m256i alphas =
        _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1, 3, -1,
                         7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
    if (faded)
        s = byteMul8(s, opacity);
    const __m256i keep = _mm256_sub_epi16(_mm256_set1_epi16(0xFF), _mm256_shuffle_epi8(s, alphas));
    return _mm256_add_epi8(s, byteMul8(d, keep));
}

template<bool Back> __attribute__((target("avx2"))) inline __m256i load8(const quint32 *src, int i)
{
    if (!Back)
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i));
    return _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src - i - 7)),
        _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

// `Sparse`: runs of 8 transparent pixels are passed over. The round layers have so few that
// testing each run costs more than it saves (they leave the pixels as they are all the same);
// a sprite's clear corners are worth it.
template<bool Back, bool Faded, bool Sparse>
__attribute__((target("avx2"))) void overAvx2(quint32 *dst, const quint32 *src, int n,
                                              quint32 alpha)
{
    const __m256i opacity = _mm256_set1_epi16(short(alpha));
    int i = 0;
    // Two runs a turn: the loop's own count and branch are a sixth of a run.
#pragma GCC unroll 2
    for (; i + 8 <= n; i += 8) {
        const __m256i s = load8<Back>(src, i);
        if (Sparse && _mm256_testz_si256(s, s))
            continue;
        auto *at = reinterpret_cast<__m256i *>(dst + i);
        _mm256_storeu_si256(at, over8(s, _mm256_loadu_si256(at), opacity, Faded));
    }
    if (i < n) {
        // The last few under a mask: lanes left off are neither read nor written.
        const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
        const __m256i lanes =
            _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256i s =
            Back ? _mm256_permutevar8x32_epi32(
                       _mm256_maskload_epi32(reinterpret_cast<const int *>(src - i - 7),
                                             _mm256_permutevar8x32_epi32(lanes, reverse)),
                       reverse)
                 : _mm256_maskload_epi32(reinterpret_cast<const int *>(src + i), lanes);
        if (_mm256_testz_si256(s, s))
            return;
        auto *at = reinterpret_cast<int *>(dst + i);
        _mm256_maskstore_epi32(at, lanes,
                               over8(s, _mm256_maskload_epi32(at, lanes), opacity, Faded));
    }
}

template<bool Sparse>
__attribute__((target("avx2"))) void overAvx2(quint32 *dst, const quint32 *src, int n, bool back,
                                              quint32 alpha)
{
    if (alpha == 255)
        back ? overAvx2<true, false, Sparse>(dst, src, n, alpha)
             : overAvx2<false, false, Sparse>(dst, src, n, alpha);
    else
        back ? overAvx2<true, true, Sparse>(dst, src, n, alpha)
             : overAvx2<false, true, Sparse>(dst, src, n, alpha);
}

__attribute__((target("avx512f,avx512bw"))) inline __m512i byteMul16(__m512i x, __m512i a)
{
    const __m512i rbMask = _mm512_set1_epi32(0x00FF00FF);
    const __m512i half = _mm512_set1_epi16(0x80);
    __m512i ag = _mm512_mullo_epi16(_mm512_srli_epi16(x, 8), a);
    __m512i rb = _mm512_mullo_epi16(_mm512_and_si512(x, rbMask), a);
    ag = _mm512_add_epi16(_mm512_add_epi16(ag, _mm512_srli_epi16(ag, 8)), half);
    rb = _mm512_add_epi16(_mm512_add_epi16(rb, _mm512_srli_epi16(rb, 8)), half);
    // The masked forms: GCC 12 takes the plain ones' undefined start for uninitialised.
    return _mm512_or_si512(_mm512_maskz_andnot_epi32(__mmask16(0xFFFF), rbMask, ag),
                           _mm512_srli_epi16(rb, 8));
}

__attribute__((target("avx512f,avx512bw"))) inline __m512i over16(__m512i s, __m512i d,
                                                                  __m512i opacity, bool faded)
{
    const __m512i alphas =
        _mm512_set4_epi32(int(0xFF0FFF0Fu), int(0xFF0BFF0Bu), int(0xFF07FF07u), int(0xFF03FF03u));
    if (faded)
        s = byteMul16(s, opacity);
    const __m512i keep = _mm512_sub_epi16(_mm512_set1_epi16(0xFF), _mm512_shuffle_epi8(s, alphas));
    return _mm512_add_epi8(s, byteMul16(d, keep));
}

__attribute__((target("avx512f,avx512bw"))) inline __m512i load16(const quint32 *src, int i,
                                                                  int lanes, bool back)
{
    const __m512i reverse = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    if (!back)
        return lanes == 16 ? _mm512_loadu_si512(src + i)
                           : _mm512_maskz_loadu_epi32(__mmask16((1u << lanes) - 1), src + i);
    // Backwards, the pixels lie in the top lanes of the 16 that end at the run's next one.
    const __m512i v = lanes == 16 ? _mm512_loadu_si512(src - i - 15)
                                  : _mm512_maskz_loadu_epi32(__mmask16(~((1u << (16 - lanes)) - 1)),
                                                             src - i - 15);
    // The masked form: GCC 12 takes the plain one's undefined start for uninitialised.
    return _mm512_maskz_permutexvar_epi32(__mmask16(0xFFFF), reverse, v);
}

template<bool Sparse>
__attribute__((target("avx512f,avx512bw"))) void overAvx512(quint32 *dst, const quint32 *src, int n,
                                                            bool back, quint32 alpha)
{
    const __m512i opacity = _mm512_set1_epi16(short(alpha));
    const bool faded = alpha != 255;
    // A few pixels under a mask up to a whole cache line of the destination, so that each
    // store after them writes one line; lanes past either end are neither read nor written.
    int i = 0;
    const int head = std::min(n, int((64 - (reinterpret_cast<quintptr>(dst) & 63)) & 63) / 4);
    if (head > 0) {
        const __m512i s = load16(src, 0, head, back);
        if (_mm512_test_epi32_mask(s, s) != 0) {
            const auto lanes = __mmask16((1u << head) - 1);
            const __m512i d = _mm512_maskz_loadu_epi32(lanes, dst);
            _mm512_mask_storeu_epi32(dst, lanes, over16(s, d, opacity, faded));
        }
        i = head;
    }
    // Two runs a turn, as in overAvx2.
#pragma GCC unroll 2
    for (; i + 16 <= n; i += 16) {
        const __m512i s = load16(src, i, 16, back);
        // See overAvx2.
        if (Sparse && _mm512_test_epi32_mask(s, s) == 0)
            continue;
        auto *at = reinterpret_cast<__m512i *>(dst + i);
        _mm512_store_si512(at, over16(s, _mm512_load_si512(at), opacity, faded));
    }
    if (i < n) {
        const int left = n - i;
        const __m512i s = load16(src, i, left, back);
        if (_mm512_test_epi32_mask(s, s) != 0) {
            const auto lanes = __mmask16((1u << left) - 1);
            const __m512i d = _mm512_maskz_loadu_epi32(lanes, dst + i);
            _mm512_mask_storeu_epi32(dst + i, lanes, over16(s, d, opacity, faded));
        }
    }
}
#endif

using OverRow = void (*)(quint32 *, const quint32 *, int, bool, quint32);

// `sparse`: for a picture with runs of clear pixels (see overAvx2).
OverRow overRow(bool sparse = false)
{
    switch (chosen()) {
#ifdef TILMO_WIDE_BLEND
    case Blend::Avx512:
        return sparse ? overAvx512<true> : overAvx512<false>;
    case Blend::Avx2:
        return sparse ? overAvx2<true> : overAvx2<false>;
#endif
    default:
        return overPlain;
    }
}

// Where a layer can be blended by hand: the raster engine's own picture (a window's backing
// store, a picture being painted), a plain scale of the layer's ratio, blending over, and a
// clip the device pixels tell exactly.
struct Direct
{
    uchar *bits = nullptr;
    qsizetype stride = 0;
    QRegion clip;        // device pixels
    QPoint corner;       // of the layer's square, device pixels
    quint32 alpha = 255; // the opacity's
};

bool directFor(QPainter &p, QPointF centre, int side, qreal dpr, qreal opacity, Direct &out)
{
    QPaintEngine *engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    QPaintDevice *device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto *image = static_cast<QImage *>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied &&
        image->format() != QImage::Format_RGB32)
        return false;
    const QTransform matrix = p.deviceTransform();
    if (matrix.type() > QTransform::TxScale || !qFuzzyCompare(matrix.m11(), dpr) ||
        !qFuzzyCompare(matrix.m22(), dpr))
        return false;
    // The raster engine's opacity is in 256ths, cut down, and 255ths in its blend.
    const int level = int(std::clamp(p.opacity() * std::min<qreal>(1.0, opacity), 0.0, 1.0) * 256);
    out.alpha = level >= 256 ? 255 : quint32(level * 255) >> 8;
    const QPointF at = matrix.map(centre - QPointF(side, side) / (2 * dpr));
    out.corner = QPoint(int(std::round(at.x())), int(std::round(at.y())));
    const QRect bounds = image->rect();
    const QRegion system = engine->systemClip();
    out.clip = system.isEmpty() ? QRegion(bounds) : system & bounds;
    if (p.hasClipping()) {
        // Only a clip of one rectangle on whole device pixels is known exactly from here
        // (a path's edge is the toolkit's to shade).
        const QTransform world = p.worldTransform();
        p.setWorldTransform(matrix.inverted() * world);
        const QRegion own = p.clipRegion();
        const QRectF box = p.clipBoundingRect();
        p.setWorldTransform(world);
        const QRect rect = box.toAlignedRect();
        if (own.rectCount() > 1 || (!own.isEmpty() && own.boundingRect() != rect) ||
            QRectF(rect) != box)
            return false;
        out.clip &= own;
    }
    out.bits = const_cast<uchar *>(image->constBits());
    out.stride = image->bytesPerLine();
    return true;
}

// The layer's rows in the clip, each as `row(y, x0, x1, dst)`: layer row y in the layer's
// columns x0 … x1 (past the end), where dst(x) is the device pixel under column x.
struct Under
{
    quint32 *row;
    int dx;
    quint32 *ahead; // the row kPrefetchRows further down, if it is blended too
    quint32 *operator()(int x) const { return row + (dx + x); }
};

// A layer's row is a few hundred pixels: the processor has seen too few of its lines to fetch
// the rest ahead by itself before the row is done, so each row would start waiting for memory.
// The start of the row this far below is asked for while this one is blended.
constexpr int kPrefetchRows = 2;
constexpr int kPrefetchLines = 4;

inline void prefetchRow(const void *src, const quint32 *dst)
{
    for (int k = 0; k < kPrefetchLines; ++k) {
        __builtin_prefetch(static_cast<const char *>(src) + 64 * k, 0, 3);
        if (dst)
            __builtin_prefetch(reinterpret_cast<const char *>(dst) + 64 * k, 1, 3);
    }
}

template<typename Row> void eachRow(const Direct &d, int side, const Row &row)
{
    const QRect square(d.corner, QSize(side, side));
    for (const QRect &r : d.clip) {
        const QRect part = r & square;
        if (part.isEmpty())
            continue;
        for (int y = part.top(); y <= part.bottom(); ++y) {
            auto *at = reinterpret_cast<quint32 *>(d.bits + y * d.stride);
            quint32 *ahead =
                y + kPrefetchRows <= part.bottom()
                    ? reinterpret_cast<quint32 *>(d.bits + (y + kPrefetchRows) * d.stride) +
                          d.corner.x()
                    : nullptr;
            row(y - d.corner.y(), part.left() - d.corner.x(), part.right() + 1 - d.corner.x(),
                Under{at, d.corner.x(), ahead});
        }
    }
}

// By row of a square of `side`, how far from its middle column the circle it holds reaches,
// a pixel over: worked out once per side, as every step of a layer has one of a few sides.
const std::vector<int> &circleReaches(int side)
{
    static QHash<int, std::vector<int>> bySide;
    std::vector<int> &reaches = bySide[side];
    if (reaches.size() == std::size_t(side))
        return reaches;
    reaches.resize(std::size_t(side));
    const double r = side / 2.0;
    for (int y = 0; y < side; ++y) {
        const double dy = std::abs(y + 0.5 - r);
        reaches[std::size_t(y)] = int(std::ceil(std::sqrt(std::max(0.0, r * r - dy * dy)))) + 1;
    }
    return reaches;
}

void slicedBlit(QPainter &p, QPointF centre, const QImage &layer, qreal opacity)
{
    constexpr int kSliceRows = 48;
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
} // namespace

bool hasBlend(Blend blend)
{
    switch (blend) {
    case Blend::Plain:
        return true;
    case Blend::Avx2:
        return widest() != Blend::Plain;
    case Blend::Avx512:
        return widest() == Blend::Avx512;
    }
    return false;
}

Blend blendInUse()
{
    return chosen();
}

void useBlend(Blend blend)
{
    chosen() = hasBlend(blend) ? blend : widest();
    plainPinned() = chosen() == Blend::Plain;
}

bool blendOnto(QImage &target, QPoint corner, const QImage &sprite, qreal opacity)
{
    if (!byHand() || target.format() != QImage::Format_ARGB32_Premultiplied ||
        sprite.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const int level = int(std::clamp(opacity, 0.0, 1.0) * 256);
    const quint32 alpha = level >= 256 ? 255 : quint32(level * 255) >> 8;
    const QRect part = QRect(corner, sprite.size()) & target.rect();
    if (alpha == 0 || part.isEmpty())
        return true;
    // A sprite's clear corners are passed over.
    const OverRow over = overRow(true);
    uchar *bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    for (int y = part.top(); y <= part.bottom(); ++y)
        over(reinterpret_cast<quint32 *>(bits + y * stride) + part.left(),
             reinterpret_cast<const quint32 *>(sprite.constScanLine(y - corner.y())) +
                 (part.left() - corner.x()),
             part.width(), false, alpha);
    return true;
}

void blitRound(QPainter &p, QPointF centre, const QImage &layer, qreal opacity)
{
    if (layer.isNull() || opacity <= 0)
        return;
    Direct d;
    if (!byHand() || layer.format() != QImage::Format_ARGB32_Premultiplied ||
        layer.width() != layer.height() ||
        !directFor(p, centre, layer.width(), layer.devicePixelRatio(), opacity, d)) {
        slicedBlit(p, centre, layer, opacity);
        return;
    }
    if (d.alpha == 0)
        return;
    const int side = layer.width();
    const OverRow over = overRow();
    const uchar *bits = layer.constBits();
    const qsizetype stride = layer.bytesPerLine();
    const std::vector<int> &reaches = circleReaches(side);
    eachRow(d, side, [&](int y, int x0, int x1, Under dst) {
        // Only as wide as the circle is at the row.
        const int reach = reaches[std::size_t(y)];
        const int a = std::max(x0, side / 2 - reach);
        const int b = std::min(x1, side - side / 2 + reach);
        if (a >= b)
            return;
        if (y + kPrefetchRows < side)
            prefetchRow(bits + (y + kPrefetchRows) * stride + a * 4,
                        dst.ahead ? dst.ahead + a : nullptr);
        over(dst(a), reinterpret_cast<const quint32 *>(bits + y * stride) + a, b - a, false,
             d.alpha);
    });
}

void blitRound(QPainter &p, QPointF centre, const Quarter &layer, qreal opacity)
{
    if (layer.isNull() || opacity <= 0)
        return;
    const int half = layer.pixels.width();
    const int side = layer.side();
    Direct d;
    if (!byHand() || !directFor(p, centre, side, layer.pixels.devicePixelRatio(), opacity, d)) {
        static QImage whole;
        slicedBlit(p, centre, layer.whole(whole), opacity);
        return;
    }
    if (d.alpha == 0)
        return;
    const OverRow over = overRow();
    const uchar *bits = layer.pixels.constBits();
    const qsizetype stride = layer.pixels.bytesPerLine();
    // The mirror's run x0 … x1 of layer row y: the left half from the quarter's row forwards,
    // the right half backwards.
    auto mirrored = [&](int y, int x0, int x1, Under dst) {
        const int qy = y < half ? y : side - 1 - y;
        const int from = layer.from[std::size_t(qy)];
        x0 = std::max(x0, from);
        x1 = std::min(x1, side - from);
        const auto *src = reinterpret_cast<const quint32 *>(bits + qy * stride);
        if (x0 < x1) {
            const int below = std::min(y + kPrefetchRows, side - 1);
            const int qb = below < half ? below : side - 1 - below;
            prefetchRow(bits + qb * stride + (x0 < half ? x0 : side - 1 - x0) * 4,
                        dst.ahead ? dst.ahead + x0 : nullptr);
        }
        if (x0 < std::min(x1, half))
            over(dst(x0), src + x0, std::min(x1, half) - x0, false, d.alpha);
        const int r0 = std::max(x0, half);
        if (r0 < x1)
            over(dst(r0), src + (side - 1 - r0), x1 - r0, true, d.alpha);
    };
    eachRow(d, side, [&](int y, int x0, int x1, Under dst) {
        // Patches stand in for the mirror where they lie.
        int at = x0;
        for (const Quarter::Patch &patch : layer.patches) {
            const QRect &r = patch.rect;
            if (y < r.top() || y > r.bottom() || r.right() < at || r.left() >= x1)
                continue;
            if (r.left() > at)
                mirrored(y, at, r.left(), dst);
            const int a = std::max(at, r.left());
            const int b = std::min(x1, r.right() + 1);
            over(dst(a),
                 reinterpret_cast<const quint32 *>(patch.pixels.constScanLine(y - r.top())) +
                     (a - r.left()),
                 b - a, false, d.alpha);
            at = b;
            if (at >= x1)
                return;
        }
        mirrored(y, at, x1, dst);
    });
}

} // namespace tilmo::radial
