#include "vip/speaking_aura.h"

#include "platform/ui/paint.h"
#include "vip/radial_layer.h"
#include "vip/vip_model.h"
#include "vip/vip_sprites.h"

#include <QCache>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <numbers>
#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tilmo {

namespace {

constexpr double kTau = 2 * std::numbers::pi;
// Above this pixel ratio the ripple's steps are drawn afresh instead of from pictures.
constexpr qreal kPictureDprLimit = 1.25;

// A picture drawn with its centre on `centre`, as a plain copy at the device's scale.
template<typename Picture>
void blitCentred(QPainter &p, const Picture &picture, QPointF centre, qreal opacity = 1.0)
{
    vipsprites::blitCentred(p, centre, picture, opacity);
}

using radial::blitRound;

// ---- mic aura -------------------------------------------------------------------------

qreal micGlowSigma()
{
    return ui::blurSigma(micaura::kGlowBlur);
}

qreal micGlowReach()
{
    return micaura::kGlowSpread + 3 * micGlowSigma() + 1;
}

// ---- ripple ---------------------------------------------------------------------------

qreal ringReach()
{
    return ripple::kRingWidth / 2 + 3 * ripple::kRingBlurSigma + 1;
}

qreal sparkReach()
{
    return ripple::kSparkRadius + 3 * ripple::kSparkBlurSigma + 1;
}

// The disc's gradient at fraction s of its radius, as the toolkit blends its stops: plain
// colours, so the rim darkens towards the transparent black.
void discAt(radial::Rgba &out, const QColor &c, int core, double s)
{
    using namespace ripple;
    if (s >= 1)
        return;
    if (s <= kDiscCoreStop) {
        out.over(c.red(), c.green(), c.blue(), core);
    } else if (s <= kDiscMidStop) {
        const double u = (s - kDiscCoreStop) / (kDiscMidStop - kDiscCoreStop);
        out.over(c.red(), c.green(), c.blue(), core + (kDiscMidAlpha - core) * u);
    } else {
        const double u = (s - kDiscMidStop) / (1 - kDiscMidStop);
        out.over(c.red() * (1 - u), c.green() * (1 - u), c.blue() * (1 - u),
                 kDiscMidAlpha * (1 - u));
    }
}

// The blurred dot of a spark at full alpha; a frame draws it at the spark's alpha.
QPixmap sparkSprite(const QColor &colour, qreal dpr)
{
    const QString key =
        QStringLiteral("rippleSpark|%1|%2").arg(QString::number(colour.rgba(), 16)).arg(dpr);
    return vipsprites::cached(key, [&] {
        const int side = int(std::ceil(2 * sparkReach() * dpr));
        QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            QColor solid = colour;
            solid.setAlpha(255);
            p.setPen(Qt::NoPen);
            p.setBrush(solid);
            const qreal r = ripple::kSparkRadius * dpr;
            p.drawEllipse(QPointF(side / 2.0, side / 2.0), r, r);
        }
        ui::blurImage(img, ripple::kSparkBlurSigma * dpr);
        QPixmap pm = QPixmap::fromImage(img);
        pm.setDevicePixelRatio(dpr);
        return pm;
    });
}

// The white core of a spark at full alpha.
QPixmap sparkCoreSprite(qreal dpr)
{
    return vipsprites::cached(QStringLiteral("rippleSparkCore|%1").arg(dpr), [&] {
        const int side = int(std::ceil((2 * ripple::kSparkCoreRadius + 2) * dpr));
        QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            const qreal r = ripple::kSparkCoreRadius * dpr;
            p.drawEllipse(QPointF(side / 2.0, side / 2.0), r, r);
        }
        QPixmap pm = QPixmap::fromImage(img);
        pm.setDevicePixelRatio(dpr);
        return pm;
    });
}

// The profile tables of the effects' phase steps, by kind, look, step and pixel ratio: a step
// drawn again then only fills its layer. A table is a few KB, so a period of every look in
// a room fits where a period of its pictures would take tens of MB on a dense screen.
const radial::Table &stepTable(quint64 key, const std::function<radial::Table()> &make)
{
    constexpr qsizetype kKeptKiB = 4 * 1024;
    static QCache<quint64, radial::Table> tables(kKeptKiB);
    if (const radial::Table *hit = tables.object(key))
        return *hit;
    auto *made = new radial::Table(make());
    const qsizetype kib = std::max<qsizetype>(1, qsizetype(made->colours.size()) * 4 / 1024);
    // The cache's budget is far above one table: the insertion keeps it.
    tables.insert(key, made, kib);
    return *tables.object(key);
}

quint64 stepKey(int kind, int step, qreal dpr, qreal size, quint32 look)
{
    const auto dprBits = quint64(std::clamp(int(std::lround(dpr * 100)), 0, 1023));
    const auto sizeBits = quint64(std::clamp(int(std::lround(size * 4)), 0, 16383));
    return quint64(kind & 1) | quint64(step & 63) << 1 | dprBits << 7 | sizeBits << 17 |
           quint64(look) << 31;
}

} // namespace

// ---- clocks ---------------------------------------------------------------------------

SpeakingClock::SpeakingClock(std::chrono::milliseconds period, bool speaking, QObject *parent)
    : QObject(parent)
    , ctrl_(period)
    , speaking_(speaking)
{
    connect(&ctrl_, &ui::AnimationController::ticked, this, &SpeakingClock::changed);
    if (speaking_)
        ctrl_.repeat();
}

void SpeakingClock::setSpeaking(bool speaking)
{
    speaking_ = speaking;
    if (speaking_) {
        if (!ctrl_.isAnimating())
            ctrl_.repeat();
        return;
    }
    // Stopped and back to the first frame, so the next start begins there.
    ctrl_.stop();
    if (ctrl_.value() != 0.0)
        ctrl_.reset();
}

TilmoVipMicAuraState::TilmoVipMicAuraState(bool speaking, QObject *parent)
    : SpeakingClock(micaura::kPeriod, speaking, parent)
{
}

bool TilmoVipMicAuraState::showsRings(VipTier tier) const
{
    return speaking() && tier != VipTier::None;
}

VeloraSpeakingAuraState::VeloraSpeakingAuraState(bool speaking, QObject *parent)
    : SpeakingClock(ripple::kPeriod, speaking, parent)
    , fade_(ripple::kFade)
    , from_(speaking ? 1.0 : 0.0)
    , to_(from_)
{
    fade_.setValue(1.0);
    connect(&fade_, &ui::AnimationController::ticked, this, &SpeakingClock::changed);
}

void VeloraSpeakingAuraState::setSpeaking(bool speaking)
{
    if (speaking != this->speaking()) {
        from_ = opacity();
        to_ = speaking ? 1.0 : 0.0;
        fade_.forwardFrom(0.0);
    }
    SpeakingClock::setSpeaking(speaking);
}

double VeloraSpeakingAuraState::opacity() const
{
    return from_ + (to_ - from_) * fade_.value();
}

// ---- mic aura --------------------------------------------------------------------------

TilmoVipMicAura::TilmoVipMicAura(VipTier tier, bool speaking, qreal size, QWidget *child,
                                 QWidget *parent)
    : QWidget(parent)
    , tier_(tier)
    , size_(size)
    , child_(child)
    , state_(speaking)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Taps go to whatever holds the aura, as they would reach the caller's own handler.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    if (child_) {
        child_->setParent(this);
        const QRect box = avatarRect();
        child_->move(box.x() + (box.width() - child_->width()) / 2,
                     box.y() + (box.height() - child_->height()) / 2);
    }
    connect(&state_, &SpeakingClock::changed, this, [this] {
        if (state_.showsRings(tier_))
            update();
    });
}

void TilmoVipMicAura::setTier(VipTier tier)
{
    if (tier == tier_)
        return;
    tier_ = tier;
    update();
}

void TilmoVipMicAura::setSpeaking(bool speaking)
{
    const bool before = state_.showsRings(tier_);
    state_.setSpeaking(speaking);
    if (before != state_.showsRings(tier_))
        update();
}

QRect TilmoVipMicAura::avatarRect() const
{
    const int m = overhang(size_);
    const int side = int(std::ceil(size_));
    return QRect(m, m, side, side);
}

void TilmoVipMicAura::placeAvatarAt(QPoint avatarTopLeft)
{
    const int m = overhang(size_);
    move(avatarTopLeft - QPoint(m, m));
}

QSize TilmoVipMicAura::sizeHint() const
{
    const int side = int(std::ceil(size_)) + 2 * overhang(size_);
    return QSize(side, side);
}

MicAuraRing TilmoVipMicAura::ring(qreal x, qreal size)
{
    using namespace micaura;
    const qreal fade = std::clamp<qreal>(1 - x, 0, 1);
    const qreal a = kAlpha * fade;
    return {size * (kStartDiameter + kDiameterGrowth * x), kStartWidth - kWidthLoss * x, a,
            kGlowAlpha * a};
}

std::array<qreal, 2> TilmoVipMicAura::ringPhases(double t)
{
    return {t, std::fmod(t + micaura::kSecondRingLag, 1.0)};
}

int TilmoVipMicAura::overhang(qreal size)
{
    const qreal outer = ring(1.0, size).diameter / 2 + micGlowReach() + 1;
    return std::max(0, int(std::ceil(outer - size / 2)));
}

void TilmoVipMicAura::paintRings(QPainter &p, QPointF centre, VipTier tier, qreal size, double t)
{
    if (tier == VipTier::None || size <= 0)
        return;
    blitRound(p, centre,
              radial::render(ringsTable(tier, size, t, vipsprites::devicePixelRatio(p))));
}

void TilmoVipMicAura::paintRingsStep(QPainter &p, QPointF centre, VipTier tier, qreal size,
                                     int step)
{
    blitRound(p, centre, ringsLayer(tier, size, step, vipsprites::devicePixelRatio(p)));
}

namespace {
const radial::Table *ringsStepTable(VipTier tier, qreal size, int step, qreal dpr,
                                    radial::Table (*make)(VipTier, qreal, double, qreal))
{
    if (tier == VipTier::None || size <= 0)
        return nullptr;
    const int at = std::clamp(step, 0, SpeakingRipplePainter::kFrames - 1);
    return &stepTable(stepKey(1, at, dpr, size, quint32(tier)), [&] {
        return make(tier, size, double(at) / SpeakingRipplePainter::kFrames, dpr);
    });
}
} // namespace

QImage TilmoVipMicAura::ringsLayer(VipTier tier, qreal size, int step, qreal dpr)
{
    const radial::Table *table = ringsStepTable(tier, size, step, dpr, &ringsTable);
    return table ? radial::render(*table) : QImage();
}

radial::Quarter TilmoVipMicAura::ringsQuarter(VipTier tier, qreal size, int step, qreal dpr)
{
    const radial::Table *table = ringsStepTable(tier, size, step, dpr, &ringsTable);
    return table ? radial::renderQuarter(*table) : radial::Quarter();
}

radial::Table TilmoVipMicAura::ringsTable(VipTier tier, qreal size, double t, qreal dpr)
{
    // Only the exact code "none" has no rings; another text rings in the neutral palette.
    const TilmoVipPalette &palette = vipPaletteFor(tier);
    const std::array<qreal, 2> phases = ringPhases(t);
    const std::array<MicAuraRing, 2> rings{ring(phases[0], size), ring(phases[1], size)};
    const double sigma = micGlowSigma();
    const double reach = size / 2 + overhang(size);
    // What each ring paints, worked out once: the profile runs for every entry of its table.
    struct Channels
    {
        int r = 0, g = 0, b = 0, a = 0;
        Channels() = default;
        explicit Channels(const QColor &c)
            : r(c.red())
            , g(c.green())
            , b(c.blue())
            , a(c.alpha())
        {
        }
        void over(radial::Rgba &out, double coverage) const { out.over(r, g, b, a * coverage); }
    };
    struct Layer
    {
        Channels glow;
        Channels accent;
        double glowRadius;
        double inner;
        double outer;
    };
    std::array<Layer, 2> layers{};
    for (std::size_t i = 0; i < rings.size(); ++i) {
        const MicAuraRing &ring = rings[i];
        // The toolkit's shadow of a circle is its disc, spread and blurred, under the outline,
        // which lies inside the circle's box.
        layers[i] = {Channels(ui::withAlpha(palette.glow, ring.glowAlpha)),
                     Channels(ui::withAlpha(palette.accent, ring.alpha)),
                     ring.diameter / 2 + micaura::kGlowSpread, ring.diameter / 2 - ring.width,
                     ring.diameter / 2};
    }
    return radial::table(reach, dpr, [&](double r, double pixel) {
        radial::Rgba out;
        for (const Layer &l : layers) {
            l.glow.over(out, 1 - radial::normalCdf((r - l.glowRadius) / sigma));
            l.accent.over(out, radial::bandCoverage(r, l.inner, l.outer, pixel));
        }
        return out;
    });
}

void TilmoVipMicAura::paintEvent(QPaintEvent *)
{
    if (!state_.showsRings(tier_))
        return;
    QPainter p(this);
    paintRings(p, QRectF(avatarRect()).center(), tier_, size_, state_.value());
}

// ---- speaking ripple -------------------------------------------------------------------

SpeakingRipplePainter::Disc SpeakingRipplePainter::disc(double t)
{
    const double q = 0.5 + 0.5 * std::sin(kTau * t);
    return {ripple::kDiscRadius + ripple::kDiscGrowth * q,
            int(std::lround(ripple::kDiscCoreAlpha + ripple::kDiscCoreGrowth * q))};
}

SpeakingRipplePainter::Ring SpeakingRipplePainter::ring(int i, double t)
{
    using namespace ripple;
    const double m = std::fmod(double(i) / kRings + t, 1.0);
    const int alpha = std::clamp(int(std::lround(kRingAlpha * (1 - m))), 0, 255);
    return {kRingRadius + kRingGrowth * m, alpha, kRingWidth * (1 - kRingWidthLoss * m),
            int(std::lround(kWhiteShare * alpha)), kWhiteWidth * (1 - kWhiteWidthLoss * m)};
}

SpeakingRipplePainter::Spark SpeakingRipplePainter::spark(int i, double t)
{
    using namespace ripple;
    const double angle = i * std::numbers::pi / 4 + kTau * t;
    const double orbit = kSparkOrbit + kSparkWobble * std::sin(2 * kTau * t + i);
    const int alpha =
        std::clamp(int(std::lround(kSparkAlpha + kSparkAlphaSwing * std::sin(i + kTau * t))),
                   kSparkAlphaMin, kSparkAlphaMax);
    return {angle, orbit, alpha};
}

QPointF SpeakingRipplePainter::centre(const QRectF &box)
{
    return QPointF(box.x() + box.width() / 2, box.y() + ripple::kCentreY * box.height());
}

int SpeakingRipplePainter::reach()
{
    using namespace ripple;
    const qreal rings = kRingRadius + kRingGrowth + ringReach();
    const qreal disc = kDiscRadius + kDiscGrowth + 1;
    const qreal sparks = kSparkOrbit + kSparkWobble + sparkReach();
    return int(std::ceil(std::max({rings, disc, sparks}))) + 1;
}

QRectF SpeakingRipplePainter::paintedRect(const QRectF &box)
{
    const QPointF c = centre(box);
    const qreal r = reach();
    return QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r);
}

void SpeakingRipplePainter::paint(QPainter &p, const QRectF &box, qreal opacity) const
{
    if (opacity <= 0)
        return;
    paintLayer(p, box, opacity, table(vipsprites::devicePixelRatio(p)));
}

void SpeakingRipplePainter::paintLayer(QPainter &p, const QRectF &box, qreal opacity,
                                       const radial::Table &table) const
{
    static QHash<int, QImage> scratch;
    const QImage layer = layerIn(table, scratch[int(std::lround(table.dpr * 100))]);
    blitRound(p, centre(box), layer, opacity);
}

QImage SpeakingRipplePainter::layerIn(const radial::Table &table, QImage &into) const
{
    using namespace ripple;
    const qreal dpr = table.dpr;
    // The layer reaches as far as the round part, or the sparks if they go further.
    QImage layer = radial::render(table, kSparkOrbit + kSparkWobble + sparkReach(), into);
    // The sparks go on the same layer, so a fade dims the ripple as one picture: blended by
    // hand where blitCentred would put them (a painter on the layer costs more than they do).
    const QPointF mid = QPointF(layer.width(), layer.height()) / (2 * dpr);
    const QPixmap dot = sparkSprite(color_, dpr);
    const QPixmap core = sparkCoreSprite(dpr);
    const QImage sprites[] = {dot.toImage(), core.toImage()};
    bool byHand = true;
    for (const QImage &sprite : sprites)
        byHand = byHand && qFuzzyCompare(sprite.devicePixelRatio(), dpr);
    std::unique_ptr<QPainter> lp;
    for (int i = 0; i < kSparks; ++i) {
        const Spark s = spark(i, t_);
        const QPointF at = mid + QPointF(s.orbit * std::cos(s.angle), s.orbit * std::sin(s.angle));
        for (const QImage &sprite : sprites) {
            const QPointF corner =
                (at - QPointF(sprite.width(), sprite.height()) / (2 * dpr)) * dpr;
            if (byHand &&
                radial::blendOnto(layer,
                                  QPoint(int(std::round(corner.x())), int(std::round(corner.y()))),
                                  sprite, s.alpha / 255.0))
                continue;
            if (!lp)
                lp = std::make_unique<QPainter>(&layer);
            blitCentred(*lp, sprite, at, s.alpha / 255.0);
        }
    }
    return layer;
}

radial::Table SpeakingRipplePainter::table(qreal dpr) const
{
    using namespace ripple;
    const Disc d = disc(t_);
    std::array<Ring, kRings> rings{};
    for (int i = 0; i < kRings; ++i)
        rings[std::size_t(i)] = ring(i, t_);
    const QColor c = color_;
    // Disc and rings are round: one radial profile, bottom to top.
    return radial::table(reach(), dpr, [&](double r, double pixel) {
        radial::Rgba out;
        discAt(out, c, d.coreAlpha, r / d.radius);
        for (const Ring &ring : rings) {
            if (ring.alpha == 0)
                continue;
            out.over(c.red(), c.green(), c.blue(),
                     ring.alpha * radial::blurredBand(r, ring.radius - ring.width / 2,
                                                      ring.radius + ring.width / 2,
                                                      kRingBlurSigma));
            out.over(255, 255, 255,
                     ring.whiteAlpha * radial::bandCoverage(r, ring.radius - ring.whiteWidth / 2,
                                                            ring.radius + ring.whiteWidth / 2,
                                                            pixel));
        }
        return out;
    });
}

int SpeakingRipplePainter::frameOf(double t)
{
    return std::clamp(int(std::floor(t * kFrames)), 0, kFrames - 1);
}

double SpeakingRipplePainter::steppedOpacity(double opacity)
{
    return std::round(std::clamp(opacity, 0.0, 1.0) * 32) / 32;
}

namespace {
QPixmap rippleFrame(int frame, const QColor &color, qreal dpr)
{
    const QString key = QStringLiteral("rippleFrame|%1|%2|%3")
                            .arg(frame)
                            .arg(color.rgba(), 0, 16)
                            .arg(QString::number(dpr, 'f', 2));
    return vipsprites::cached(key, [&] {
        const int reach = SpeakingRipplePainter::reach();
        const int side = 2 * reach;
        // The whole step is drawn in one picture kept for every step made: a new one for each
        // would take its pages from the system and hand them back at once, and in a period
        // of steps that churn costs several times the drawing.
        static QImage full;
        const int pixels = int(std::ceil(side * dpr));
        if (full.width() != pixels || full.height() != pixels)
            full = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        full.setDevicePixelRatio(dpr);
        full.fill(Qt::transparent);
        {
            QPainter p(&full);
            p.setRenderHint(QPainter::Antialiasing);
            // A box whose ripple centre falls on the picture's centre.
            const QRectF box(0, reach - ripple::kCentreY * side, side, side);
            SpeakingRipplePainter(double(frame) / SpeakingRipplePainter::kFrames, color)
                .paint(p, box);
        }
        return QPixmap::fromImage(
            full.scaled(full.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    });
}

// Premultiplied pixels as four 16-bit lanes (blue, red, green, alpha), for sums of weighted
// pixels without carries between channels.
inline quint64 lanes(quint32 px)
{
    return (px & 0x00FF00FFu) | (quint64(px & 0xFF00FF00u) << 24);
}

inline quint32 packed(quint64 v)
{
    return quint32(v & 0x00FF00FFu) | quint32((v >> 24) & 0xFF00FF00u);
}

// `half` doubled in both directions as the toolkit's smooth scale draws it: each pixel of the
// result lies a quarter of a source pixel from its nearest source centre, so it takes 3/4 of
// that pixel and 1/4 of the next one over, first down the columns and then along the row,
// each time rounded down (the edges repeat). A plain loop: the toolkit's smooth scale of a
// whole step costs several times more, and beyond 96 rows goes to its thread pool.
void doubled(const QImage &half, QImage &out)
{
    const int w = half.width();
    const int h = half.height();
    constexpr quint64 kMask = 0x00FF00FF00FF00FFull;
    // 3a + b is at most 1020 per lane; a quarter of it fits the lane's low byte again.
    auto blend = [](quint32 near, quint32 far) {
        return packed(((3 * lanes(near) + lanes(far)) >> 2) & kMask);
    };
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    // The same for four pixels at once.
    auto blend4 = [&](__m128i near, __m128i far) {
        auto half8 = [&](__m128i n, __m128i f) {
            return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(n, _mm_slli_epi16(n, 1)), f), 2);
        };
        return _mm_packus_epi16(half8(_mm_unpacklo_epi8(near, zero), _mm_unpacklo_epi8(far, zero)),
                                half8(_mm_unpackhi_epi8(near, zero), _mm_unpackhi_epi8(far, zero)));
    };
    auto load = [](const quint32 *at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    };
#endif
    // A row blended down its columns, with its edge pixels repeated on either side.
    static std::vector<quint32> column;
    column.resize(std::size_t(w) + 2);
    quint32 *col = column.data() + 1;
    auto row = [&](int y) {
        return reinterpret_cast<const quint32 *>(half.constScanLine(std::clamp(y, 0, h - 1)));
    };
    auto down = [&](const quint32 *here, const quint32 *far) {
        int x = 0;
#ifdef __SSE2__
        for (; x + 4 <= w; x += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(col + x),
                             blend4(load(here + x), load(far + x)));
#endif
        for (; x < w; ++x)
            col[x] = blend(here[x], far[x]);
        col[-1] = col[0];
        col[w] = col[w - 1];
    };
    auto across = [&](quint32 *dst) {
        int x = 0;
#ifdef __SSE2__
        for (; x + 4 <= w; x += 4) {
            const __m128i c = load(col + x);
            const __m128i even = blend4(c, load(col + x - 1));
            const __m128i odd = blend4(c, load(col + x + 1));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 2 * x),
                             _mm_unpacklo_epi32(even, odd));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 2 * x + 4),
                             _mm_unpackhi_epi32(even, odd));
        }
#endif
        for (; x < w; ++x) {
            dst[2 * x] = blend(col[x], col[x - 1]);
            dst[2 * x + 1] = blend(col[x], col[x + 1]);
        }
    };
    for (int y = 0; y < h; ++y) {
        down(row(y), row(y - 1));
        across(reinterpret_cast<quint32 *>(out.scanLine(2 * y)));
        down(row(y), row(y + 1));
        across(reinterpret_cast<quint32 *>(out.scanLine(2 * y + 1)));
    }
}

// The step's picture scaled up to the device's pixels, so that drawing it is a plain copy:
// scaled on the screen, the draw runs under the window's clip and the raster engine hands
// it to its thread pool. The last few stay: a step is drawn more than once (a seat in the
// first line under the tiles and over the header, a neighbour's repaint over an overlapping
// ripple); scaling one up again costs less than keeping a period of them, which never fit.
const QImage &upscaledFrame(int frame, const QColor &color, qreal dpr)
{
    constexpr int kKept = 8;
    struct Entry
    {
        int frame;
        QRgb color;
        qreal dpr;
        QImage image;
    };
    static std::deque<Entry> kept;
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (it->frame == frame && it->color == color.rgba() && it->dpr == dpr) {
            if (it != kept.begin())
                std::rotate(kept.begin(), it, std::next(it));
            return kept.front().image;
        }
    const QImage half = rippleFrame(frame, color, dpr)
                            .toImage()
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int side = int(std::ceil(2 * SpeakingRipplePainter::reach() * dpr));
    QImage full;
    if (kept.size() >= std::size_t(kKept)) {
        full = std::move(kept.back().image);
        kept.pop_back();
    }
    if (full.width() != side || full.height() != side)
        full = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    full.setDevicePixelRatio(1);
    if (half.width() * 2 == side && half.height() * 2 == side) {
        doubled(half, full);
    } else {
        // An odd side (a fractional ratio): the toolkit's scale, rows at a time under a plain
        // clip so that each part stays on this thread.
        constexpr int kSliceRows = 48;
        QPainter p(&full);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int y = 0; y < side; y += kSliceRows) {
            p.setClipRect(QRect(0, y, side, kSliceRows));
            p.drawImage(QRectF(0, 0, side, side), half, QRectF(half.rect()));
        }
    }
    full.setDevicePixelRatio(dpr);
    kept.push_front({frame, color.rgba(), dpr, std::move(full)});
    return kept.front().image;
}
} // namespace

// The step's layer on a dense screen, filled from its kept profile. The last few stay, as the
// scaled-up steps do at ratio 1: a step shows for two frames or more, and a repaint of a
// neighbour that overlaps it draws it again. A new step is filled over the step before it of
// the same look, which the ripple has just left: that picture was blended a frame ago and is
// still in the cache, while filling the least recently drawn one waits on memory for most of
// its time.
const QImage &SpeakingRipplePainter::filledFrame(int frame, const QColor &color, qreal dpr)
{
    constexpr qint64 kKeptBytes = 6 << 20;
    struct Entry
    {
        int frame;
        QRgb color;
        qreal dpr;
        QImage picture; // the whole square, reused for the next step that needs room
        QImage layer;   // what the step covers of it
    };
    static std::deque<Entry> kept;
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (it->frame == frame && it->color == color.rgba() && it->dpr == dpr) {
            if (it != kept.begin())
                std::rotate(kept.begin(), it, std::next(it));
            return kept.front().layer;
        }
    QImage picture;
    const int previous = (frame + kFrames - 1) % kFrames;
    const auto left = std::find_if(kept.begin(), kept.end(), [&](const Entry &e) {
        return e.frame == previous && e.color == color.rgba() && e.dpr == dpr;
    });
    qint64 bytes = 0;
    for (const Entry &e : kept)
        bytes += e.picture.sizeInBytes();
    if (left != kept.end()) {
        picture = std::move(left->picture);
        kept.erase(left);
    } else if (!kept.empty() && bytes + kept.back().picture.sizeInBytes() > kKeptBytes) {
        picture = std::move(kept.back().picture);
        kept.pop_back();
    }
    const SpeakingRipplePainter step(double(frame) / kFrames, color);
    const radial::Table &table =
        stepTable(stepKey(0, frame, dpr, 0, color.rgba()), [&] { return step.table(dpr); });
    QImage layer = step.layerIn(table, picture);
    kept.push_front({frame, color.rgba(), dpr, std::move(picture), std::move(layer)});
    return kept.front().layer;
}

void SpeakingRipplePainter::paintFrame(QPainter &p, const QRectF &box, qreal opacity) const
{
    const double shown = steppedOpacity(opacity);
    if (shown <= 0)
        return;
    const qreal dpr = vipsprites::devicePixelRatio(p);
    const int frame = frameOf(t_);
    // On a dense screen scaling the picture up costs more than drawing the step afresh.
    if (dpr > kPictureDprLimit) {
        blitRound(p, centre(box), filledFrame(frame, color_, dpr), shown);
        return;
    }
    blitRound(p, centre(box), upscaledFrame(frame, color_, dpr), shown);
}

VeloraSpeakingAura::VeloraSpeakingAura(QColor color, bool speaking, QWidget *parent)
    : QWidget(parent)
    , color_(color)
    , state_(speaking)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeHint());
    connect(&state_, &SpeakingClock::changed, this, [this] {
        const int m = overhang();
        update(SpeakingRipplePainter::paintedRect(rect().adjusted(m, m, -m, -m)).toAlignedRect());
    });
}

void VeloraSpeakingAura::setColor(const QColor &color)
{
    if (color == color_)
        return;
    color_ = color;
    if (state_.isVisible())
        update();
}

void VeloraSpeakingAura::setSpeaking(bool speaking)
{
    state_.setSpeaking(speaking);
}

void VeloraSpeakingAura::setCell(const QRect &cell)
{
    const int m = overhang();
    setGeometry(cell.adjusted(-m, -m, m, m));
}

QRect VeloraSpeakingAura::cell() const
{
    const int m = overhang();
    return geometry().adjusted(m, m, -m, -m);
}

QSize VeloraSpeakingAura::sizeHint() const
{
    const int side = int(ripple::kPreferredSide) + 2 * overhang();
    return QSize(side, side);
}

void VeloraSpeakingAura::paintEvent(QPaintEvent *)
{
    const double opacity = state_.opacity();
    if (opacity <= 0)
        return;
    QPainter p(this);
    const int m = overhang();
    const QRect box = rect().adjusted(m, m, -m, -m);
    SpeakingRipplePainter(state_.value(), color_).paint(p, box, opacity);
}

} // namespace tilmo
