#include "platform/ui/raster_target.h"

#include <QPaintEngine>
#include <QTransform>

#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TILMO_SHUFFLE_COPY 1
#endif

namespace tilmo::ui {

std::optional<RasterTarget> rasterTarget(QPainter &p)
{
    QPaintEngine *engine = p.isActive() ? p.paintEngine() : nullptr;
    if (!engine || engine->type() != QPaintEngine::Raster ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver || p.opacity() != 1.0 ||
        p.hasClipping())
        return std::nullopt;
    QPaintDevice *device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return std::nullopt;
    auto *image = static_cast<QImage *>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied &&
        image->format() != QImage::Format_RGB32)
        return std::nullopt;
    const QTransform m = p.deviceTransform();
    const int scale = int(std::lround(m.m11()));
    if (m.type() > QTransform::TxScale || scale < 1 || m.m11() != scale || m.m22() != scale ||
        m.dx() != std::round(m.dx()) || m.dy() != std::round(m.dy()))
        return std::nullopt;
    return RasterTarget{image, QPoint(int(m.dx()), int(m.dy())), scale};
}

namespace {
void copyRgb888Plain(quint32 *dst, const uchar *src, int from, int n)
{
    for (int i = from; i < n; ++i)
        dst[i] = 0xFF000000u | quint32(src[3 * i]) << 16 | quint32(src[3 * i + 1]) << 8 |
                 quint32(src[3 * i + 2]);
}

#if defined(TILMO_SHUFFLE_COPY)
// Four pixels a step: twelve bytes spread over sixteen, the alpha set. Each load reads four
// bytes past the twelve it uses, so the steps stop six pixels short of the end.
__attribute__((target("ssse3"))) int copyRgb888Shuffled(quint32 *dst, const uchar *src, int n)
{
    const __m128i spread = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    int i = 0;
    for (; i + 6 <= n; i += 4) {
        const __m128i rgb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 3 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i),
                         _mm_or_si128(_mm_shuffle_epi8(rgb, spread), alpha));
    }
    return i;
}

// Eight pixels a step: the first twelve bytes go to the low half, the next twelve to the high
// half, each spread as above. A load reads eight bytes past the 24 it uses: the steps stop
// eleven pixels short of the end.
__attribute__((target("avx2"))) int copyRgb888Wide(quint32 *dst, const uchar *src, int n)
{
    const __m256i halves = _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0);
    const __m256i spread = _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1, 2,
                                            1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    int i = 0;
    for (; i + 11 <= n; i += 8) {
        const __m256i rgb = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + 3 * i));
        const __m256i placed = _mm256_permutevar8x32_epi32(rgb, halves);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i),
                            _mm256_or_si256(_mm256_shuffle_epi8(placed, spread), alpha));
    }
    return i;
}

// Sixteen pixels a step, each twelve bytes to a quarter. A load reads sixteen bytes past the 48
// it uses: the steps stop 22 pixels short of the end.
__attribute__((target("avx512f,avx512bw"))) int copyRgb888Widest(quint32 *dst, const uchar *src,
                                                                 int n)
{
    const __m512i quarters = _mm512_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0);
    // The pattern set by hand and the masked permute: GCC 12 takes the plain forms' undefined
    // start for uninitialised.
    const __m512i spread =
        _mm512_set4_epi32(int(0xFF090A0Bu), int(0xFF060708u), int(0xFF030405u), int(0xFF000102u));
    const __m512i alpha = _mm512_set1_epi32(int(0xFF000000u));
    int i = 0;
    for (; i + 22 <= n; i += 16) {
        const __m512i rgb = _mm512_loadu_si512(src + 3 * i);
        const __m512i placed = _mm512_maskz_permutexvar_epi32(__mmask16(0xFFFF), quarters, rgb);
        _mm512_storeu_si512(dst + i, _mm512_or_si512(_mm512_shuffle_epi8(placed, spread), alpha));
    }
    return i;
}

bool hasWidestShuffle()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has;
}

bool hasShuffle()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

bool hasWideShuffle()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif
} // namespace

void copyRgb888(quint32 *dst, const uchar *src, int n)
{
    int i = 0;
#if defined(TILMO_SHUFFLE_COPY)
    if (hasWidestShuffle())
        i = copyRgb888Widest(dst, src, n);
    if (hasWideShuffle())
        i += copyRgb888Wide(dst + i, src + 3 * qsizetype(i), n - i);
    if (hasShuffle())
        i += copyRgb888Shuffled(dst + i, src + 3 * qsizetype(i), n - i);
#endif
    copyRgb888Plain(dst, src, i, n);
}

} // namespace tilmo::ui
