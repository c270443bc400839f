#include "room/seat_effect_sprites.h"

#include "vip/speaking_aura.h"
#include "vip/vip_model.h"
#include "vip/vip_sprites.h"

#include <QCache>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tilmo::seateffects {

namespace {
// A full period of rings for every tier at ratio 1 fits, with room to spare; on a dense screen
// a ripple step is four times larger, and the pictures then mostly spare the repaints within a
// frame (a seat under the tiles and over the header, neighbours whose ripples overlap).
constexpr std::int64_t kBudgetKiB = 16 * 1024;
// At or below this ratio the ripple comes from the pictures every stage already shares.
constexpr qreal kSharedRippleDprLimit = 1.25;

enum class Kind : quint64 { Ripple = 0, Rings = 1 };

// Kind, step, ratio, size and colour (or tier) in one key.
quint64 keyOf(Kind kind, int step, qreal dpr, qreal size, quint32 look)
{
    const auto dprBits = quint64(std::clamp(int(std::lround(dpr * 100)), 0, 1023));
    const auto sizeBits = quint64(std::clamp(int(std::lround(size * 4)), 0, 16383));
    return quint64(kind) | quint64(step & 63) << 1 | dprBits << 7 | sizeBits << 17 |
           quint64(look) << 31;
}

struct Store
{
    QCache<quint64, QPixmap> pictures{int(kBudgetKiB)};
    int made = 0;
};

Store &store()
{
    static Store s;
    return s;
}

// A transparent square picture of `half` device pixels each side of its centre, painted by
// `paint` about its centre (logical coordinates), kept under `key`.
template<typename Paint> QPixmap cached(quint64 key, int half, qreal dpr, Paint paint)
{
    Store &s = store();
    if (const QPixmap *hit = s.pictures.object(key))
        return *hit;
    const int side = 2 * std::max(1, half);
    auto *pm = new QPixmap(side, side);
    pm->setDevicePixelRatio(dpr);
    pm->fill(Qt::transparent);
    {
        QPainter p(pm);
        p.setRenderHint(QPainter::Antialiasing);
        paint(p, QPointF(side / (2 * dpr), side / (2 * dpr)));
    }
    const QPixmap result = *pm;
    s.pictures.insert(key, pm, std::max<qsizetype>(1, qsizetype(side) * side * 4 / 1024));
    ++s.made;
    return result;
}

// The half side of the square the painters draw their round layer in, in device pixels.
int halfSide(qreal reach, qreal dpr)
{
    return std::max(1, int(std::ceil(reach * dpr)));
}
} // namespace

int steps()
{
    return SpeakingRipplePainter::kFrames;
}

int stepOf(double t)
{
    return SpeakingRipplePainter::frameOf(t);
}

QPixmap ripplePicture(const QColor &color, int step, qreal dpr)
{
    const int reach = SpeakingRipplePainter::reach();
    return cached(keyOf(Kind::Ripple, step, dpr, 0, color.rgba()), halfSide(reach, dpr), dpr,
                  [&](QPainter &p, QPointF centre) {
                      // A box whose ripple centre falls on the picture's centre.
                      const qreal side = 2.0 * reach;
                      const QRectF box(centre.x() - side / 2, centre.y() - ripple::kCentreY * side,
                                       side, side);
                      SpeakingRipplePainter(double(step) / steps(), color).paint(p, box);
                  });
}

QPixmap ringsPicture(const QString &tierCode, qreal size, int step, qreal dpr)
{
    const VipTier tier = vipTierFromCode(tierCode);
    if (tier == VipTier::None || size <= 0)
        return QPixmap();
    const qreal reach = size / 2 + TilmoVipMicAura::overhang(size);
    return cached(keyOf(Kind::Rings, step, dpr, size, quint32(tier)), halfSide(reach, dpr), dpr,
                  [&](QPainter &p, QPointF centre) {
                      TilmoVipMicAura::paintRings(p, centre, tier, size, double(step) / steps());
                  });
}

void paintRipple(QPainter &p, const QRectF &box, double t, const QColor &color, qreal opacity)
{
    const double shown = SpeakingRipplePainter::steppedOpacity(opacity);
    if (shown <= 0)
        return;
    const qreal dpr = vipsprites::devicePixelRatio(p);
    if (dpr <= kSharedRippleDprLimit) {
        SpeakingRipplePainter(t, color).paintFrame(p, box, shown);
        return;
    }
    vipsprites::blitCentred(p, SpeakingRipplePainter::centre(box),
                            ripplePicture(color, stepOf(t), dpr), shown);
}

void paintRings(QPainter &p, QPointF centre, const QString &tierCode, qreal size, int step)
{
    const QPixmap picture = ringsPicture(tierCode, size, step, vipsprites::devicePixelRatio(p));
    if (!picture.isNull())
        vipsprites::blitCentred(p, centre, picture);
}

std::int64_t heldBytes()
{
    return std::int64_t(store().pictures.totalCost()) * 1024;
}

std::int64_t budgetBytes()
{
    return kBudgetKiB * 1024;
}

int madeCount()
{
    return store().made;
}

void clear()
{
    store().pictures.clear();
    store().made = 0;
}

} // namespace tilmo::seateffects
