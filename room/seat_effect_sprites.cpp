#include "room/seat_effect_sprites.h"

#include "vip/radial_layer.h"
#include "vip/speaking_aura.h"
#include "vip/vip_model.h"
#include "vip/vip_sprites.h"

#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace tilmo::seateffects {

namespace {
// A full period of rings for every tier at ratio 1 fits, with room to spare. On a dense screen
// a period of steps is several times larger than the budget: the pictures made first stay (a
// period later they are drawn again), the steps that find no room are drawn afresh, as they
// were before pictures. Dropping the oldest instead would drop each step just before its next
// use, and every frame would pay for a picture it never draws twice.
constexpr std::int64_t kBudgetBytes = 16 << 20;
// A picture not drawn for longer than the slowest period makes room for a new one.
constexpr qint64 kIdleMs = 2500;

// Step, ratio, size and tier in one key.
quint64 keyOf(int step, qreal dpr, qreal size, quint32 tier)
{
    const auto dprBits = quint64(std::clamp(int(std::lround(dpr * 100)), 0, 1023));
    const auto sizeBits = quint64(std::clamp(int(std::lround(size * 4)), 0, 16383));
    return quint64(step & 63) | dprBits << 6 | sizeBits << 16 | quint64(tier) << 30;
}

struct Entry
{
    radial::Quarter picture;
    std::int64_t bytes = 0;
    qint64 usedMs = 0;
};

struct Store
{
    std::unordered_map<quint64, Entry> pictures;
    std::int64_t bytes = 0;
    int made = 0;
    QElapsedTimer clock;
    std::function<qint64()> testClock;

    qint64 now()
    {
        if (testClock)
            return testClock();
        if (!clock.isValid())
            clock.start();
        return clock.elapsed();
    }
    const radial::Quarter *find(quint64 key)
    {
        const auto it = pictures.find(key);
        if (it == pictures.end())
            return nullptr;
        it->second.usedMs = now();
        return &it->second.picture;
    }
    // Whether `more` bytes fit, once the pictures idle for long have gone.
    bool roomFor(std::int64_t more)
    {
        if (bytes + more <= kBudgetBytes)
            return true;
        const qint64 t = now();
        for (auto it = pictures.begin(); it != pictures.end();) {
            if (t - it->second.usedMs > kIdleMs) {
                bytes -= it->second.bytes;
                it = pictures.erase(it);
            } else {
                ++it;
            }
        }
        return bytes + more <= kBudgetBytes;
    }
};

Store &store()
{
    static Store s;
    return s;
}

// The rings of one step as the quarter of a square only as large as they and their glow reach
// (a few pixels of the square the painter reserves are never inked): kept when they fit,
// else made for this draw alone (`orCount`: counted as made all the same).
radial::Quarter rings(VipTier tier, qreal size, int step, qreal dpr, bool orCount)
{
    Store &s = store();
    const quint64 key = keyOf(step, dpr, size, quint32(tier));
    if (const radial::Quarter *hit = s.find(key))
        return *hit;
    radial::Quarter made = TilmoVipMicAura::ringsQuarter(tier, size, step, dpr);
    const std::int64_t bytes = made.bytes();
    if (!s.roomFor(bytes)) {
        if (orCount)
            ++s.made;
        return made;
    }
    ++s.made;
    s.bytes += bytes;
    return s.pictures.emplace(key, Entry{std::move(made), bytes, s.now()}).first->second.picture;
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

QPixmap ringsPicture(const QString &tierCode, qreal size, int step, qreal dpr)
{
    const VipTier tier = vipTierFromCode(tierCode);
    if (tier == VipTier::None || size <= 0)
        return QPixmap();
    QImage whole;
    return QPixmap::fromImage(rings(tier, size, step, dpr, true).whole(whole));
}

void paintRipple(QPainter &p, const QRectF &box, double t, const QColor &color, qreal opacity)
{
    const double shown = SpeakingRipplePainter::steppedOpacity(opacity);
    if (shown <= 0)
        return;
    SpeakingRipplePainter(t, color).paintFrame(p, box, shown);
}

void paintRings(QPainter &p, QPointF centre, const QString &tierCode, qreal size, int step)
{
    const VipTier tier = vipTierFromCode(tierCode);
    if (tier == VipTier::None || size <= 0)
        return;
    radial::blitRound(p, centre, rings(tier, size, step, vipsprites::devicePixelRatio(p), false));
}

std::int64_t heldBytes()
{
    return store().bytes;
}

std::int64_t budgetBytes()
{
    return kBudgetBytes;
}

int madeCount()
{
    return store().made;
}

void clear()
{
    store().pictures.clear();
    store().bytes = 0;
    store().made = 0;
}

void setIdleClockForTests(std::function<qint64()> now)
{
    store().testClock = std::move(now);
}

} // namespace tilmo::seateffects
