#include "platform/ui/raster_target.h"

#include <QPaintEngine>
#include <QTransform>

#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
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

bool hasShuffle()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif
} // namespace

void copyRgb888(quint32 *dst, const uchar *src, int n)
{
    int i = 0;
#if defined(TILMO_SHUFFLE_COPY)
    if (hasShuffle())
        i = copyRgb888Shuffled(dst, src, n);
#endif
    copyRgb888Plain(dst, src, i, n);
}

} // namespace tilmo::ui
