/*
 * Paints a voice room's microphone seats in one widget and turns clicks on them into seat actions.
 * refresh() has to be called after the room changes: it copies the seats into looks_, then brings
 * the clocks, held by session, and the fades, held by seat index, in line with that copy. Painting
 * works from looks_, while positions are worked out afresh from metrics_ and the widget's size.
 * Between refreshes, ticking clocks and fades ask for a repaint of their own seat's area. Settled
 * pictures come from a shared pixmap cache, so most frames are plain blits.
 */
#include "room/desktop/desktop_stage.h"

#include "platform/base/assets.h"
#include "platform/base/config.h"
#include "platform/ui/icons.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "platform/ui/pixmap_cache.h"
#include "room/room_entry_points.h"
#include "room/seat_effect_sprites.h"
#include "room/state/voice_room_state.h"
#include "shell/look_helpers.h"
#include "shell/theme.h"
#include "vip/speaking_aura.h"
#include "vip/vip_avatar.h"
#include "vip/vip_sprites.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSet>

#include <cmath>

namespace tilmo {

namespace deskstage {
constexpr int kInsetX = 12;
constexpr int kInsetY = 6;
// A seat's box is its circle plus these extras: a circle of 74 sits centred in a box of 88 by 86.
// The crown and the microphone mark are placed from the box's edges, not from the circle's.
constexpr int kBoxExtraW = 14;
constexpr int kBoxExtraH = 12;
constexpr int kLabelGap = 4;
constexpr int kVipExtra = 20;
constexpr const char *kLoading = "جارٍ تحميل المايكات...";
constexpr qreal kLoadingSize = 14;

constexpr quint32 kOccupiedFill = 0xFF120829;
constexpr qreal kRingSpeaking = 3.2;
constexpr qreal kRingQuiet = 2.4;
constexpr int kGlowSpeakingAlpha = 210;
// circleRect takes this blur, with the speaking spread, as the widest glow a plain circle can
// have. A look with a wider glow needs circleRect to grow too, or a fade leaves stale pixels at
// its rim.
constexpr qreal kGlowSpeakingBlur = 18;
constexpr qreal kGlowSpeakingSpread = 2;
constexpr int kGlowQuietAlpha = 120;
constexpr qreal kGlowQuietBlur = 11;
constexpr qreal kGlowQuietSpread = 0.5;
constexpr qreal kAvatarMargin = 2.5;

constexpr quint32 kFreeFillDark = 0x28FFFFFF;
constexpr quint32 kFreeFillLight = 0x33475569;
constexpr quint32 kFreeRingDark = 0x66C4B5FD;
constexpr quint32 kFreeRingLight = 0x66475569;
constexpr quint32 kFreeGlow = 0x33A855F7;
constexpr qreal kFreeGlowBlur = 10;
constexpr qreal kFreeRing = 1.5;
constexpr quint32 kFreeIconLight = 0xFF1E293B;
constexpr qreal kFreeIconShare = 0.42;

constexpr const char *kCrownAsset = "assets/identity/v3_crown.png";
constexpr qreal kCrownW = 24;
constexpr qreal kCrownH = 20;
constexpr qreal kCrownLift = 6;
constexpr qreal kCrownInset = 2;
constexpr qreal kCrownFallback = 20;

constexpr qreal kMarkIcon = 11;
constexpr qreal kMarkPad = 3;
constexpr qreal kMarkRing = 1.2;
constexpr qreal kMarkInset = 4;
constexpr quint32 kMutedFill = 0xFFB71C1C;
constexpr quint32 kLiveFill = 0xEE120829;

// Besides capping the pill, this is the width given to an empty seat's label and the sideways
// margin in paintEvent's test for seats to redraw.
constexpr qreal kPillMax = 136;
constexpr qreal kPillRadius = 12;
constexpr qreal kPillPadX = 10;
constexpr qreal kPillPadY = 3;
constexpr qreal kPillRing = 1.2;
constexpr int kPillRingAlpha = 200;
constexpr int kPillGlowAlpha = 65;
constexpr qreal kPillGlowBlur = 8;
constexpr quint32 kPillFillLight = 0xF5FFFFFF;
constexpr quint32 kPillFillDark = 0xCC160C30;
constexpr quint32 kVisitorTextLight = 0xFF0F172A;
constexpr qreal kLabelSize = 12;
constexpr const char *kLockedLabel = "🔒 مقفول";
} // namespace deskstage

using namespace deskstage;

namespace {

// How far a blurred shadow reaches past its shape, rounded up. Three sigmas take in practically
// all of a Gaussian, the spread moves the edge outwards, and the extra 1 leaves room for
// antialiasing. A smaller margin would cut the glow off along a straight line.
qreal glowMarginFor(qreal blur, qreal spread)
{
    return std::ceil(ui::blurSigma(blur) * 3 + spread + 1);
}

// Half the size is taken in logical units, because the pictures carry a pixel ratio: one of 200
// pixels at ratio 2 is 100 wide on screen and must move by 50.
void blitCentred(QPainter &p, const QPixmap &pm, QPointF centre)
{
    const QSizeF half = pm.deviceIndependentSize() / 2;
    p.drawPixmap(centre - QPointF(half.width(), half.height()), pm);
}

// What lies inside a plain circle: the occupant's avatar, or the empty seat's icon.
struct CircleContent
{
    int avatar = 0; // 0: the icon
    QString icon;
    QColor iconColor;
};

// Occupancy is tested before the lock, so a locked seat with someone in it shows the occupant and
// no padlock.
CircleContent circleContent(const SeatTileLook &t, bool light)
{
    if (t.occupied)
        return {t.avatar, {}, {}};
    if (t.locked)
        return {0, QStringLiteral("lock"), ui::argb(palette::kAmberDeep)};
    return {0, QStringLiteral("mic_none"), light ? ui::argb(kFreeIconLight) : QColor(Qt::white)};
}

// The circle of diameter `disc` with its glow, fill, content and border.
void paintCircle(QPainter &p, const QRectF &disc, const StageCircleLook &c,
                 const CircleContent &content)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal s = disc.width();
    if (c.glow.alpha() > 0)
        ui::drawBoxShadow(p, disc, s / 2, c.glow, c.glowBlur, {}, c.glowSpread);
    const qreal w = c.ringWidth;
    p.setPen(Qt::NoPen);
    p.setBrush(c.fill);
    // A pen is centred on its path, so fill and border use a path drawn in by half the border.
    // With a disc of 74 and a border of 3.2 the path's radius is 35.4, and the border covers 33.8
    // to 37, ending on the disc's edge.
    p.drawEllipse(disc.adjusted(w / 2, w / 2, -w / 2, -w / 2));
    if (content.avatar > 0) {
        // For a disc of 74 this gives 34.5, while a speaking border reaches in to 33.8. The
        // avatar's edge therefore lies under the border, which is why the border is painted last.
        const qreal r = s / 2 - kAvatarMargin;
        p.drawPixmap(QPointF(disc.center().x() - r, disc.center().y() - r),
                     tilmoAvatar(QJsonValue(content.avatar), r, vipsprites::devicePixelRatio(p)));
    } else {
        const qreal icon = kFreeIconShare * s;
        ui::drawIcon(p,
                     QRectF(disc.center().x() - icon / 2, disc.center().y() - icon / 2, icon, icon),
                     content.icon, content.iconColor);
    }
    p.setPen(QPen(c.ring, w));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(disc.adjusted(w / 2, w / 2, -w / 2, -w / 2));
}

// circlePicture adds this on each side of its canvas. Without a glow, one unit is kept for the
// antialiased edge: a circle of 74 then gets a picture of 76 by 76.
qreal circleMargin(const StageCircleLook &c)
{
    return c.glow.alpha() > 0 ? glowMarginFor(c.glowBlur, c.glowSpread) : 1;
}

// A settled circle, made once per look: a frame only blits it.
QPixmap circlePicture(const StageCircleLook &c, const CircleContent &content, qreal s, qreal dpr)
{
    const qreal m = circleMargin(c);
    // The key has to name every value paintCircle draws from. A field added to StageCircleLook or
    // CircleContent but left out here would let two different looks share one picture.
    const QString look =
        QStringLiteral("deskCircle|%1|%2|%3|%4|%5|%6|%7|%8|%9")
            .arg(c.fill.rgba(), 0, 16)
            .arg(c.ring.rgba(), 0, 16)
            .arg(c.ringWidth)
            .arg(c.glow.rgba(), 0, 16)
            .arg(c.glowBlur)
            .arg(c.glowSpread)
            .arg(s)
            .arg(content.avatar)
            .arg(content.icon + QLatin1Char('|') + QString::number(content.iconColor.rgba(), 16));
    return ui::cachedPixmap(look, QSizeF(s + 2 * m, s + 2 * m), dpr,
                            [&](QPainter &p) { paintCircle(p, QRectF(m, m, s, s), c, content); });
}

// Comes to 11 + 6 + 2.4 = 19.4. muteMark sizes its picture by it and paintSeat places the mark by
// it, so both follow a change of the icon, padding or ring.
qreal markDiameter()
{
    return kMarkIcon + 2 * kMarkPad + 2 * kMarkRing;
}

QPixmap muteMark(bool muted, const QColor &role, qreal dpr)
{
    const qreal d = markDiameter();
    const QString look = QStringLiteral("deskMark|%1|%2").arg(muted).arg(role.rgba(), 0, 16);
    return ui::cachedPixmap(look, QSizeF(d, d), dpr, [&](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(muted ? ui::argb(palette::kDanger) : role, kMarkRing));
        p.setBrush(ui::argb(muted ? kMutedFill : kLiveFill));
        p.drawEllipse(QRectF(kMarkRing / 2, kMarkRing / 2, d - kMarkRing, d - kMarkRing));
        const QRectF icon((d - kMarkIcon) / 2, (d - kMarkIcon) / 2, kMarkIcon, kMarkIcon);
        ui::drawIcon(p, icon, muted ? QStringLiteral("mic_off") : QStringLiteral("mic"),
                     muted ? QColor(Qt::white) : role);
    });
}

QFont labelFont(int weight)
{
    return theme::cairo(kLabelSize, weight);
}

// Every seat's box needs it, several times a frame: measured once, the fonts are loaded by then.
qreal labelHeight()
{
    // Adds 8.4 for padding and rings to the text height. It is measured in the pill's weight, and
    // the lighter label of an empty seat reuses it, so both kinds of seat have the same height and
    // line up in a row.
    static const qreal height =
        std::ceil(QFontMetricsF(labelFont(800)).height()) + 2 * kPillPadY + 2 * kPillRing;
    return height;
}

// The name pill of an occupied seat with its glow, centred in the picture.
QPixmap namePill(const QString &name, const QColor &role, const QColor &text, bool light, qreal dpr)
{
    const QFont font = labelFont(800);
    // Padding and rings add 22.4 to the text: a name 80 wide gets a pill of 102.4, and one 200
    // wide is held at 136.
    const qreal w = std::min(kPillMax, QFontMetricsF(font).horizontalAdvance(name) + 2 * kPillPadX +
                                           2 * kPillRing);
    const qreal h = labelHeight();
    const qreal m = glowMarginFor(kPillGlowBlur, 0);
    const QString look = QStringLiteral("deskPill|%1|%2|%3|%4")
                             .arg(name)
                             .arg(role.rgba(), 0, 16)
                             .arg(text.rgba(), 0, 16)
                             .arg(light);
    return ui::cachedPixmap(look, QSizeF(w + 2 * m, h + 2 * m), dpr, [&](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QRectF box(m, m, w, h);
        QColor glow = role;
        glow.setAlpha(kPillGlowAlpha);
        ui::drawBoxShadow(p, box, kPillRadius, glow, kPillGlowBlur);
        QColor ring = role;
        ring.setAlpha(kPillRingAlpha);
        p.setPen(QPen(ring, kPillRing));
        p.setBrush(ui::argb(light ? kPillFillLight : kPillFillDark));
        const qreal half = kPillRing / 2;
        p.drawRoundedRect(box.adjusted(half, half, -half, -half), kPillRadius, kPillRadius);
        p.setFont(font);
        p.setPen(text);
        // Takes the same 22.4 off again. A pill at its full 136 leaves 113.6 for the name, and
        // what does not fit there ends in an ellipsis.
        const qreal inner = w - 2 * kPillPadX - 2 * kPillRing;
        p.drawText(box, Qt::AlignCenter,
                   QFontMetricsF(font).elidedText(name, Qt::ElideRight, inner));
    });
}

QPixmap crownPicture(qreal dpr)
{
    const QPixmap full = assetPixmap(QString::fromLatin1(kCrownAsset));
    // Tested before the cache is asked, so no blank crown gets stored. paintSeat draws an icon
    // when it receives this null picture, and the next paint tries the asset again.
    if (full.isNull())
        return {};
    return ui::cachedPixmap(QStringLiteral("deskCrown"), QSizeF(kCrownW, kCrownH), dpr,
                            [&](QPainter &p) {
                                p.setRenderHint(QPainter::SmoothPixmapTransform);
                                p.drawPixmap(QRectF(0, 0, kCrownW, kCrownH), full, full.rect());
                            });
}

} // namespace

// The theme matters for free seats alone: an occupied circle has the same dark fill and role
// colours in both themes. This is also the target syncFades compares, so any field that differs
// here starts a fade.
StageCircleLook stageCircleLook(const StageSeatLook &look, bool lightTheme)
{
    const SeatTileLook &t = look.tile;
    if (t.occupied) {
        const bool on = look.speaking;
        QColor glow = t.roleColor;
        glow.setAlpha(on ? kGlowSpeakingAlpha : kGlowQuietAlpha);
        return {ui::argb(kOccupiedFill),
                t.roleColor,
                on ? kRingSpeaking : kRingQuiet,
                glow,
                on ? kGlowSpeakingBlur : kGlowQuietBlur,
                on ? kGlowSpeakingSpread : kGlowQuietSpread};
    }
    const QColor ring = t.locked ? ui::argb(palette::kAmberDeep)
                                 : ui::argb(lightTheme ? kFreeRingLight : kFreeRingDark);
    // The light theme keeps the glow's colour at alpha 0 instead of dropping it, so a fade between
    // the themes changes just the strength of a free seat's glow.
    return {ui::argb(lightTheme ? kFreeFillLight : kFreeFillDark),
            ring,
            kFreeRing,
            lightTheme ? ui::withAlpha(ui::argb(kFreeGlow), 0) : ui::argb(kFreeGlow),
            kFreeGlowBlur,
            0};
}

StageSeatLook stageSeatLook(const VoiceRoomState &state, const SeatEntry &seat, int size)
{
    StageSeatLook look;
    look.tile = seatTileLook(state, seat);
    look.size = size;
    // My own seat rings from my microphone's level, before the server's speaker list names me.
    const bool mineSpeaks = look.tile.mine && state.voice().localSpeaking();
    // Being shown muted beats both sources: such an occupant stays quiet even while the server
    // still lists them or the local microphone reports a level.
    look.speaking =
        look.tile.occupied && !look.tile.shownMuted && (look.tile.speaking || mineSpeaks);
    // Overwrites the tile's own value, so the VIP avatar's look agrees with the clocks, which are
    // driven by look.speaking.
    look.tile.vipSpeaking = look.speaking;
    // The desktop's ripple is in the role colour: an unknown role rings in the visitor's.
    look.tile.auraColor = look.tile.roleColor;
    return look;
}

DesktopSeatStage::DesktopSeatStage(VoiceRoomState *state, QWidget *parent)
    : QWidget(parent)
    , state_(state)
{
    setObjectName(QStringLiteral("desktopSeatStage"));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // metrics_ still holds its defaults here. The height that fits the room's seats comes with the
    // first refresh().
    setFixedHeight(metrics_.stageHeight);
}

DesktopSeatStage::~DesktopSeatStage() = default;

// Read from the room on each call instead of being stored. A repaint after a change of theme
// already picks the new colours, but a fade towards them starts in refresh().
bool DesktopSeatStage::lightTheme() const
{
    return isLightRoomTheme(state_->room().theme());
}

// An empty looks_ means either that refresh() has not run yet or that the room gave no seats. Both
// show the loading text.
QString DesktopSeatStage::loadingText() const
{
    return looks_.empty() ? QString::fromUtf8(kLoading) : QString();
}

// The order matters. metrics_ decides how many looks are built and at what size, looks_ then
// defines seatCount(), and indexBySession_ must match both before syncClocks touches the clocks,
// because their handlers find a seat through it.
void DesktopSeatStage::refresh()
{
    const QList<SeatEntry> &seats = state_->seats().seats();
    metrics_ = desktoproom::stageMetrics(int(seats.size()));
    std::vector<StageSeatLook> looks;
    const int shown = metrics_.shown();
    looks.reserve(std::size_t(shown));
    for (int i = 0; i < shown; ++i)
        looks.push_back(stageSeatLook(*state_, seats[i], metrics_.seatSize));
    looks_ = std::move(looks);
    indexBySession_.clear();
    // Empty seats stay out of the map, so they cannot be found by a session. If two seats carried
    // the same session, the later index would win.
    for (int i = 0; i < seatCount(); ++i)
        if (looks_[std::size_t(i)].tile.occupied)
            indexBySession_.insert(looks_[std::size_t(i)].tile.sessionId, i);
    // Compared first, so a refresh that keeps the height does not make the parent lay itself out
    // again.
    if (height() != metrics_.stageHeight)
        setFixedHeight(metrics_.stageHeight);
    syncClocks();
    syncFades();
    update();
}

// Gives each seat index one fade and aims it at the circle the seat should show now. Calling it
// again with an unchanged look leaves a running fade alone, so frequent refreshes do not restart
// it.
void DesktopSeatStage::syncFades()
{
    const bool light = lightTheme();
    while (int(fades_.size()) < seatCount()) {
        auto fade = std::make_unique<CircleFade>();
        fade->clock = std::make_unique<ui::AnimationController>(kCircleFade);
        // The tick handler can keep this number for good: fades are added and removed at the end
        // of the vector, so a fade's index does not change while it lives.
        const int index = int(fades_.size());
        connect(fade->clock.get(), &ui::AnimationController::ticked, this,
                [this, index] { update(circleRect(index)); });
        fades_.push_back(std::move(fade));
    }
    fades_.resize(std::size_t(seatCount()));
    for (int i = 0; i < seatCount(); ++i) {
        const StageSeatLook &look = looks_[std::size_t(i)];
        CircleFade &fade = *fades_[std::size_t(i)];
        if (look.tile.vipForm()) {
            // The VIP avatar has its own effects; a plain circle after it starts anew.
            fade.shown = false;
            fade.clock->setValue(1.0);
            continue;
        }
        const StageCircleLook target = stageCircleLook(look, light);
        // A circle with nothing before it to fade from, or a stage nobody can see, takes its look
        // at once. Value 1.0 marks the fade as finished.
        if (!fade.shown || !isVisible()) {
            fade.shown = true;
            fade.from = fade.to = target;
            fade.clock->setValue(1.0);
        } else if (target != fade.to) {
            // The look on screen becomes the new start, so this must run before fade.to is
            // replaced. If speaking ends when the border has grown half way from 2.4 to 3.2, the
            // way back starts at 2.8 and does not jump to 3.2 first.
            fade.from = fadingCircle(fade);
            fade.to = target;
            fade.clock->forwardFrom(0.0);
        }
    }
}

// Mixes every field by the clock's value: 0 gives the old look and 1 the new one. A field added to
// StageCircleLook needs its own entry here, in the struct's order.
StageCircleLook DesktopSeatStage::fadingCircle(const CircleFade &fade) const
{
    const qreal t = fade.clock->value();
    auto mix = [t](qreal a, qreal b) {
        return a + (b - a) * t;
    };
    return {ui::lerpColor(fade.from.fill, fade.to.fill, t),
            ui::lerpColor(fade.from.ring, fade.to.ring, t),
            mix(fade.from.ringWidth, fade.to.ringWidth),
            ui::lerpColor(fade.from.glow, fade.to.glow, t),
            mix(fade.from.glowBlur, fade.to.glowBlur),
            mix(fade.from.glowSpread, fade.to.glowSpread)};
}

std::optional<StageCircleLook> DesktopSeatStage::shownCircle(int index) const
{
    if (index < 0 || index >= seatCount() || std::size_t(index) >= fades_.size() ||
        !fades_[std::size_t(index)]->shown)
        return std::nullopt;
    return fadingCircle(*fades_[std::size_t(index)]);
}

// One square for the whole fade: the circle's radius plus the widest glow, around the box's
// centre. It covers each look in between, so the handler need not know how far the fade has come.
QRect DesktopSeatStage::circleRect(int index) const
{
    if (index >= seatCount())
        return {};
    const QPointF c = boxRect(index).center();
    const qreal reach =
        metrics_.seatSize / 2.0 + glowMarginFor(kGlowSpeakingBlur, kGlowSpeakingSpread);
    return QRectF(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
}

// Finds or makes the clocks of one person. They are held by session and not by seat, so someone
// who changes seats keeps the phase of their effects, and the handlers look up the seat's index at
// each tick.
DesktopSeatStage::Clocks &DesktopSeatStage::clocksFor(const QString &sessionId,
                                                      const StageSeatLook &look)
{
    auto it = clocks_.find(sessionId);
    if (it != clocks_.end())
        return **it;
    auto clocks = std::make_shared<Clocks>();
    clocks->ripple = std::make_unique<VeloraSpeakingAuraState>(look.speaking);
    clocks->rings = std::make_unique<TilmoVipMicAuraState>(look.speaking);
    // The handlers capture a plain pointer because a shared one would make the clocks keep
    // themselves alive. It stays valid while they run, since the clock that sends the signal
    // belongs to the same Clocks.
    Clocks *raw = clocks.get();
    connect(clocks->ripple.get(), &SpeakingClock::changed, this, [this, sessionId, raw] {
        const int i = indexBySession_.value(sessionId, -1);
        if (i < 0)
            return;
        // Only a new phase step or a new fade level needs a new picture on screen.
        const int frame = SpeakingRipplePainter::frameOf(raw->ripple->value());
        const double opacity = SpeakingRipplePainter::steppedOpacity(raw->ripple->opacity());
        // shownFrame and shownOpacity are written by paintEvent, so this compares with what was
        // last painted. Both sides are stepped values, which makes an exact comparison of the
        // opacity sound.
        if (frame == raw->shownFrame && opacity == raw->shownOpacity)
            return;
        update(rippleRect(i));
    });
    connect(clocks->rings.get(), &SpeakingClock::changed, this, [this, sessionId, raw] {
        const int i = indexBySession_.value(sessionId, -1);
        if (i < 0 || !looks_[std::size_t(i)].tile.vipForm())
            return;
        // The rings move in phase steps: a tick within the shown step repaints nothing.
        const int step = raw->rings->speaking() ? seateffects::stepOf(raw->rings->value()) : -2;
        // A quiet speaker counts as step -2, which differs from the initial -1. The first tick
        // after speech ends thus asks for one repaint that clears the rings, and later quiet ticks
        // ask for none.
        if (step == raw->askedRings)
            return;
        raw->askedRings = step;
        update(ringsRect(i));
    });
    return **clocks_.insert(sessionId, clocks);
}

void DesktopSeatStage::syncClocks()
{
    QSet<QString> seated;
    for (const StageSeatLook &look : looks_) {
        if (!look.tile.occupied)
            continue;
        seated.insert(look.tile.sessionId);
        Clocks &c = clocksFor(look.tile.sessionId, look);
        c.ripple->setSpeaking(look.speaking);
        c.rings->setSpeaking(look.speaking);
    }
    // Drops the clocks of people who left their seat. Erasing destroys both clocks, and their
    // connections end with them.
    for (auto it = clocks_.begin(); it != clocks_.end();)
        it = seated.contains(it.key()) ? std::next(it) : clocks_.erase(it);
}

VeloraSpeakingAuraState *DesktopSeatStage::rippleOf(const QString &sessionId) const
{
    const auto it = clocks_.constFind(sessionId);
    return it == clocks_.constEnd() ? nullptr : (*it)->ripple.get();
}

TilmoVipMicAuraState *DesktopSeatStage::ringsOf(const QString &sessionId) const
{
    const auto it = clocks_.constFind(sessionId);
    return it == clocks_.constEnd() ? nullptr : (*it)->rings.get();
}

QRectF DesktopSeatStage::seatRect(int index) const
{
    int row = 0;
    int column = index;
    // Walks down the rows until the index falls inside one. With rows of 5 and 4, index 6 becomes
    // column 1 of row 1. An index past the last row yields an empty rectangle.
    while (row < metrics_.rowCounts.size() && column >= metrics_.rowCounts[row])
        column -= metrics_.rowCounts[row++];
    if (row >= metrics_.rowCounts.size())
        return {};
    const int rows = int(metrics_.rowCounts.size());
    const qreal innerW = width() - 2 * kInsetX;
    const qreal innerH = height() - 2 * kInsetY;
    // Rows stacked with even spacing.
    const qreal space = std::max(0.0, (innerH - rows * metrics_.rowHeight) / (rows + 1));
    // Free height is split into equal gaps above, between and below the rows. At a height of 212
    // with two rows of 85, 30 units are left, so each gap is 10 and the rows start at 16 and 111.
    // Rows that do not fit get no gap.
    const qreal rowTop = kInsetY + space + row * (metrics_.rowHeight + space);
    const int inRow = metrics_.rowCounts[row];
    const qreal share = innerW / inRow;
    const qreal s = metrics_.seatSize;
    const qreal w = s + kBoxExtraW;
    const qreal h = s + kBoxExtraH + kLabelGap + labelHeight();
    // Seat one at the right end: the row reads right to left.
    const qreal cx = kInsetX + innerW - share * (column + 0.5);
    // Each seat is centred in an equal share of its row. With a width of 624 and five seats a
    // share is 120, so the first seat's centre lies at x 552 and the second's at 432.
    return QRectF(cx - w / 2, rowTop + (metrics_.rowHeight - h) / 2, w, h);
}

// Valid for an index below seatCount(). Past that, seatRect is empty and the result would be a
// full-sized box at the widget's origin, which is why circleRect checks the index first.
QRectF DesktopSeatStage::boxRect(int index) const
{
    const QRectF seat = seatRect(index);
    const qreal s = metrics_.seatSize;
    return QRectF(seat.left(), seat.top(), s + kBoxExtraW, s + kBoxExtraH);
}

// The label below the box counts as part of the seat, the space between seats does not. Where two
// seats overlap, the lower index wins.
int DesktopSeatStage::seatAt(QPointF pos) const
{
    for (int i = 0; i < seatCount(); ++i)
        if (seatRect(i).contains(pos))
            return i;
    return -1;
}

// Used both to ask for a repaint and to decide in paintEvent whether a ripple must be drawn, so
// the two cannot disagree.
QRect DesktopSeatStage::rippleRect(int index) const
{
    return SpeakingRipplePainter::paintedRect(boxRect(index)).toAlignedRect().intersected(rect());
}

// The VIP avatar is 20 wider than a plain circle: at a seat size of 74 the side is 94, and the
// rings reach their overhang beyond 47 from the centre.
QRect DesktopSeatStage::ringsRect(int index) const
{
    const QRectF box = boxRect(index);
    const qreal side = metrics_.seatSize + kVipExtra;
    const qreal reach = side / 2 + TilmoVipMicAura::overhang(side);
    const QPointF c = box.center();
    return QRectF(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
}

void DesktopSeatStage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    update();
}

// Draws one seat from the back to the front: avatar or circle, crown, microphone mark, label. The
// crown and the mark overlap the box's corners, so they have to follow the circle.
void DesktopSeatStage::paintSeat(QPainter &p, int index, qreal dpr)
{
    const StageSeatLook &look = looks_[std::size_t(index)];
    const SeatTileLook &t = look.tile;
    const QRectF box = boxRect(index);
    const QPointF c = box.center();
    const qreal s = look.size;
    const bool light = lightTheme();
    if (t.vipForm()) {
        const qreal side = s + kVipExtra;
        if (const auto it = clocks_.constFind(t.sessionId);
            it != clocks_.constEnd() && (*it)->rings->showsRings(t.tier))
            seateffects::paintRings(p, c, t.tier, side, seateffects::stepOf((*it)->rings->value()));
        TilmoVipAvatar::paint(
            p, c - QPointF(side / 2, side / 2),
            VipAvatarLook{t.tier, t.avatar, t.customAvatarUrl, backendBaseUrl(), side});
    } else {
        const CircleContent content = circleContent(t, light);
        const CircleFade *fade =
            std::size_t(index) < fades_.size() ? fades_[std::size_t(index)].get() : nullptr;
        if (fade && fade->shown && fade->clock->isAnimating()) {
            // Part way between two looks: painted as it is now, never cached.
            p.save();
            paintCircle(p, QRectF(c.x() - s / 2, c.y() - s / 2, s, s), fadingCircle(*fade),
                        content);
            p.restore();
        } else {
            // Once the fade has ended, the look is worked out anew and fetched from the cache.
            // In-between looks stay out of it because each would add a picture used for a single
            // frame.
            blitCentred(p, circlePicture(stageCircleLook(look, light), content, s, dpr), c);
        }
    }
    if (t.crown) {
        const QRectF crown(box.right() - kCrownInset - kCrownW, box.top() - kCrownLift, kCrownW,
                           kCrownH);
        const QPixmap pm = crownPicture(dpr);
        if (!pm.isNull())
            p.drawPixmap(crown.topLeft(), pm);
        else
            ui::drawIcon(p,
                         QRectF(crown.center().x() - kCrownFallback / 2, crown.top(),
                                kCrownFallback, kCrownFallback),
                         QStringLiteral("workspace_premium"), t.roleColor);
    }
    if (t.occupied) {
        const qreal d = markDiameter();
        p.drawPixmap(QPointF(box.right() - kMarkInset - d, box.bottom() - kMarkInset - d),
                     muteMark(t.shownMuted, t.roleColor, dpr));
    }
    const qreal labelTop = box.bottom() + kLabelGap;
    const qreal lh = labelHeight();
    if (t.occupied) {
        // The pill is nearly white in the light theme, so white text would vanish there. Visitors
        // get a dark colour in place of their role colour.
        const QColor text =
            !light ? QColor(Qt::white)
                   : (t.role == RoomRole::Visitor ? ui::argb(kVisitorTextLight) : t.roleColor);
        blitCentred(p, namePill(t.name, t.roleColor, text, light, dpr),
                    QPointF(c.x(), labelTop + lh / 2));
        return;
    }
    p.setFont(labelFont(700));
    p.setPen(light ? ui::argb(palette::kSlateDeep) : ui::argb(palette::kTextSecondary));
    const QString label =
        t.locked ? QString::fromUtf8(kLockedLabel) : QStringLiteral("Mic ") + jsonText(t.seatNo);
    p.drawText(QRectF(c.x() - kPillMax / 2, labelTop, kPillMax, lh), Qt::AlignCenter, label);
}

void DesktopSeatStage::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (looks_.empty()) {
        p.setFont(theme::cairo(kLoadingSize));
        p.setPen(ui::argb(palette::kTextSecondary));
        p.drawText(rect(), Qt::AlignCenter, loadingText());
        return;
    }
    const qreal dpr = vipsprites::devicePixelRatio(p);
    // This is the box around everything asked for, so several small updates can widen it. The
    // widget is translucent, so whatever reaches into it has to be drawn again, not just the
    // effect that ticked.
    const QRect dirty = event->rect();
    // The ripples first: they lie under every seat.
    for (int i = 0; i < seatCount(); ++i) {
        const StageSeatLook &look = looks_[std::size_t(i)];
        if (!look.tile.occupied || !rippleRect(i).intersects(dirty))
            continue;
        const auto it = clocks_.constFind(look.tile.sessionId);
        if (it == clocks_.constEnd() || !(*it)->ripple->isVisible())
            continue;
        Clocks &clocks = **it;
        // Records the step and opacity about to be painted. The ripple's handler stays silent
        // until the clock moves past them.
        clocks.shownFrame = SpeakingRipplePainter::frameOf(clocks.ripple->value());
        clocks.shownOpacity = SpeakingRipplePainter::steppedOpacity(clocks.ripple->opacity());
        seateffects::paintRipple(p, boxRect(i), clocks.ripple->value(), look.tile.auraColor,
                                 clocks.ripple->opacity());
    }
    // The margins are generous, so glow, crown, rings and a wide pill all count as part of their
    // seat: 136 to each side, 36 above and 30 below. Drawing a seat too many costs little, while
    // one left out would lose pixels.
    for (int i = 0; i < seatCount(); ++i)
        if (seatRect(i)
                .adjusted(-kPillMax, -kCrownLift - 30, kPillMax, 30)
                .toAlignedRect()
                .intersects(dirty))
            paintSeat(p, i, dpr);
}

void DesktopSeatStage::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const int index = seatAt(event->position());
    const QList<SeatEntry> &seats = state_->seats().seats();
    // The click is found in the looks of the last refresh, but the seat is read from the room's
    // current list, which may have become shorter since.
    if (index < 0 || index >= seats.size())
        return;
    Q_EMIT seatTapped(index);
    runSeatTap(*state_, seats[index]);
}

// Works from the last refresh's looks. Empty seats and clicks beside a seat open nothing.
void DesktopSeatStage::contextMenuEvent(QContextMenuEvent *event)
{
    const int index = seatAt(event->pos());
    if (index < 0)
        return;
    const SeatTileLook &t = looks_[std::size_t(index)].tile;
    if (t.occupied && t.occupant)
        roomentry::showUserContextMenu(*state_, event->globalPos(), *t.occupant);
}

} // namespace tilmo
