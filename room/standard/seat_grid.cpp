/*
 * Paints the room's seats in one widget and turns presses into menus or seat requests. refresh()
 * condenses seat, presence, voice and session data into a SeatTileLook per seat, and paintEvent()
 * draws the tiles from cached pictures. Ripples, glows and tier rings can reach past their cells,
 * so they are painted through the layers given to setUnderlay() and setOverhangLayer(), which call
 * back into the grid. Every seated session has two clocks whose changes ask those layers for a
 * repaint. Painting, hit testing and dirty rectangles share cellRect(), so they agree on where a
 * seat is.
 */
#include "room/standard/seat_grid.h"

#include "platform/base/assets.h"
#include "platform/base/async.h"
#include "platform/base/config.h"
#include "platform/io/network_image.h"
#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "platform/ui/sliced_paint.h"
#include "room/room_entry_points.h"
#include "room/room_widgets.h"
#include "room/seat_effect_sprites.h"
#include "room/state/room_roles.h"
#include "room/state/voice_room_state.h"
#include "shell/look_helpers.h"
#include "shell/theme.h"
#include "vip/speaking_aura.h"
#include "vip/vip_avatar.h"
#include "vip/vip_model.h"
#include "vip/vip_sprites.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tilmo {

namespace seattile {
using namespace std::chrono_literals;
constexpr auto kLongPress = 500ms;

constexpr quint32 kAuraFallback = palette::kGold; // a role without a colour
constexpr const char *kCrownAsset = "assets/identity/v3_crown.png";
constexpr const char *kCrownFallbackIcon = "workspace_premium";
constexpr qreal kCrownWidth = 18;
constexpr qreal kCrownHeight = 16;
constexpr qreal kCrownLift = 5;
constexpr qreal kCrownFallbackSize = 16;

// Plain picture, occupied.
constexpr qreal kRingWidth = 2.4;
constexpr qreal kAvatarInset = 2;
constexpr quint32 kOccupiedFill = 0xFF120829;
constexpr int kGlowAlpha = 140;
constexpr qreal kGlowBlur = 12;
constexpr qreal kGlowSpread = 1;

// Plain picture, free.
constexpr qreal kFreeRingWidth = 1.4;
constexpr quint32 kLockedRing = palette::kAmberDeep;
constexpr quint32 kLockIcon = palette::kAmberDeep;
constexpr quint32 kFreeRingDark = kDarkRoomLook.seatFreeRing;
constexpr quint32 kFreeRingLight = kLightRoomLook.seatFreeRing;
constexpr quint32 kFreeFillDark = kDarkRoomLook.seatFreeFill;
constexpr quint32 kFreeFillLight = kLightRoomLook.seatFreeFill;
constexpr quint32 kFreeIconDark = kDarkRoomLook.seatFreeIcon;
constexpr quint32 kFreeIconLight = kLightRoomLook.seatFreeIcon;
constexpr quint32 kFreeGlow = 0x447C3AED; // dark themes only
constexpr qreal kFreeGlowBlur = 12;
constexpr qreal kFreeIconShare = 0.44;

// Microphone badge.
constexpr qreal kBadgeIcon = 9.5;
constexpr qreal kBadgePad = 2.5;
constexpr qreal kBadgeRing = 1.1;
constexpr qreal kBadgeInset = 2;
constexpr quint32 kMutedFill = 0xFFB71C1C;
constexpr quint32 kMutedRing = palette::kDanger;
constexpr quint32 kMutedIcon = palette::kTextPrimary;
constexpr quint32 kLiveFill = 0xEE120829;

// Name plate.
constexpr qreal kPlateRadius = 10;
constexpr int kPlateRingAlpha = 190;
constexpr qreal kPlateRingWidth = 1.1;
constexpr int kPlateGlowAlpha = 55;
constexpr qreal kPlateGlowBlur = 6;
constexpr qreal kPlatePadX = 7;
constexpr qreal kPlatePadY = 2;
constexpr quint32 kPlateFillLight = kLightRoomLook.seatPlateFill;
// The WCAG AA minimum for normal text; plateTextColor() passes it to readableOn() as the ratio to
// reach.
constexpr double kBodyTextContrast = 4.5;
constexpr quint32 kPlateFillDark = kDarkRoomLook.seatPlateFill;
constexpr qreal kPlateTextSize = 10;
constexpr int kPlateTextWeight = 800;
constexpr qreal kPlateLineHeight = 1.1;
constexpr quint32 kVisitorTextLight = kLightRoomLook.seatVisitorText;

// Free seat label.
constexpr qreal kFreeLabelSize = 11;
constexpr int kFreeLabelWeight = 800;
constexpr quint32 kFreeLabelDark = kDarkRoomLook.seatFreeLabel;
// The darker slate of the plates: a light room's shade still lets the dark lounge through, and
// the lighter one reads at about 3:1 there.
constexpr quint32 kFreeLabelLight = kLightRoomLook.seatVisitorText;
constexpr const char *kLockedLabel = "🔒";

constexpr RoomRole kCrownRoles[] = {RoomRole::Master, RoomRole::MaleMaster, RoomRole::FemaleMaster};
} // namespace seattile

using namespace seattile;
namespace sr = standardroom;

namespace {

// The tier rings move in as many steps a period as the ripple.
constexpr int kRingSteps = SpeakingRipplePainter::kFrames;
// Maps a clock position to a frame number; a position of 1.0 would floor to kRingSteps and is held
// at the last frame.
int ringStep(double t)
{
    return std::clamp(int(std::floor(t * kRingSteps)), 0, kRingSteps - 1);
}

// An empty string, 0 or false counts as present, so in firstOf() it wins over a later source.
bool present(const QJsonValue &v)
{
    return !v.isUndefined() && !v.isNull();
}

// The first present value of the keys' owners, in order.
QJsonValue firstOf(std::initializer_list<QJsonValue> values)
{
    for (const QJsonValue &v : values)
        if (present(v))
            return v;
    return QJsonValue();
}

QColor roleColorOf(RoomRole role)
{
    return roomRoleColors.value(role).value_or(QColor(Qt::white));
}

QString dprKey(qreal dpr)
{
    return QString::number(dpr, 'f', 2);
}

// The picture cached under `key`, or a transparent one of `size` (logical pixels) at `dpr`
// that `paint` draws, antialiased, and that is then cached.
template<typename Paint>
QPixmap cachedSprite(const QString &key, QSizeF size, qreal dpr, Paint paint)
{
    // The key has to name everything `paint` draws from: on a hit `paint` is not run, and an input
    // left out of the key would bring back a picture made for another value.
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    // Rounded up so that no edge is cut: the 16.7 px badge at a ratio of 1.5 needs 25.05 pixels
    // and gets 26. At least 1, as a pixmap with a zero side is null and cannot be painted on.
    pm = QPixmap(std::max(1, int(std::ceil(size.width() * dpr))),
                 std::max(1, int(std::ceil(size.height() * dpr))));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        paint(p);
    }
    QPixmapCache::insert(key, pm);
    return pm;
}

// A blurred glow around a rounded box of `shape`, centred in the picture; cached.
QPixmap glowSprite(QSizeF shape, qreal radius, const QColor &color, qreal blur, qreal spread,
                   qreal dpr)
{
    const QString key = QStringLiteral("seatGlow|%1x%2|%3|%4|%5|%6|%7")
                            .arg(shape.width())
                            .arg(shape.height())
                            .arg(radius)
                            .arg(color.rgba(), 0, 16)
                            .arg(blur)
                            .arg(spread)
                            .arg(dprKey(dpr));
    // Room for the fade on each side: three sigmas hold nearly the whole blur, plus the spread and
    // a pixel to spare. The picture is thus larger than the shape and has to be placed by its
    // centre.
    const qreal margin = std::ceil(ui::blurSigma(blur) * 3 + spread + 1);
    const QSizeF side(shape.width() + 2 * margin, shape.height() + 2 * margin);
    return cachedSprite(key, side, dpr, [&](QPainter &p) {
        ui::drawBoxShadow(p, QRectF(QPointF(margin, margin), shape), radius, color, blur, {},
                          spread);
    });
}

void blitCentred(QPainter &p, const QPixmap &pm, QPointF centre)
{
    vipsprites::blitCentred(p, centre, pm);
}

// The plain occupied picture: dark disc, the built-in avatar and the role ring.
QPixmap plainPicture(int avatar, qreal s, const QColor &ring, qreal dpr)
{
    const QString key = QStringLiteral("seatPlain|%1|%2|%3|%4")
                            .arg(avatar)
                            .arg(s)
                            .arg(ring.rgba(), 0, 16)
                            .arg(dprKey(dpr));
    return cachedSprite(key, QSizeF(s, s), dpr, [&](QPainter &p) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF disc(0, 0, s, s);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::argb(kOccupiedFill));
        p.drawEllipse(disc);
        // The avatar stays clear of the ring: at s = 48 the radius is 24 - 2.4 - 2 = 19.6, drawn
        // from (4.4, 4.4). A very small seat leaves no radius and gets the disc and ring alone.
        const qreal radius = s / 2 - kRingWidth - kAvatarInset;
        if (radius > 0)
            p.drawPixmap(QPointF(s / 2 - radius, s / 2 - radius),
                         tilmoAvatar(QJsonValue(avatar), radius, dpr));
        p.setPen(QPen(ring, kRingWidth));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its outline, so the circle moves in by half the ring's width and the
        // ring ends exactly at the picture's edge.
        p.drawEllipse(
            disc.adjusted(kRingWidth / 2, kRingWidth / 2, -kRingWidth / 2, -kRingWidth / 2));
    });
}

QPixmap freePicture(bool locked, qreal s, bool light, qreal dpr)
{
    const QString key =
        QStringLiteral("seatFree|%1|%2|%3|%4").arg(locked).arg(s).arg(light).arg(dprKey(dpr));
    return cachedSprite(key, QSizeF(s, s), dpr, [&](QPainter &p) {
        const QRectF disc(kFreeRingWidth / 2, kFreeRingWidth / 2, s - kFreeRingWidth,
                          s - kFreeRingWidth);
        const QColor ring =
            ui::argb(locked ? kLockedRing : (light ? kFreeRingLight : kFreeRingDark));
        p.setPen(QPen(ring, kFreeRingWidth));
        p.setBrush(ui::argb(light ? kFreeFillLight : kFreeFillDark));
        p.drawEllipse(disc);
        const qreal icon = kFreeIconShare * s;
        const QRectF box((s - icon) / 2, (s - icon) / 2, icon, icon);
        if (locked)
            ui::drawIcon(p, box, QStringLiteral("lock"), ui::argb(kLockIcon));
        else
            ui::drawIcon(p, box, QStringLiteral("mic_none"),
                         ui::argb(light ? kFreeIconLight : kFreeIconDark));
    });
}

// The icon, with padding and ring on both sides: 9.5 + 5 + 2.2 = 16.7. micBadge() draws at this
// size and paintTile() places the badge by it, so both have to use this function.
qreal micBadgeDiameter()
{
    return kBadgeIcon + 2 * kBadgePad + 2 * kBadgeRing;
}

QPixmap micBadge(bool muted, const QColor &roleColor, qreal dpr)
{
    const QString key =
        QStringLiteral("seatMic|%1|%2|%3").arg(muted).arg(roleColor.rgba(), 0, 16).arg(dprKey(dpr));
    const qreal d = micBadgeDiameter();
    return cachedSprite(key, QSizeF(d, d), dpr, [&](QPainter &p) {
        const QRectF disc(kBadgeRing / 2, kBadgeRing / 2, d - kBadgeRing, d - kBadgeRing);
        p.setPen(QPen(muted ? ui::argb(kMutedRing) : roleColor, kBadgeRing));
        p.setBrush(ui::argb(muted ? kMutedFill : kLiveFill));
        p.drawEllipse(disc);
        const QRectF icon((d - kBadgeIcon) / 2, (d - kBadgeIcon) / 2, kBadgeIcon, kBadgeIcon);
        ui::drawIcon(p, icon, muted ? QStringLiteral("mic_off") : QStringLiteral("mic"),
                     muted ? ui::argb(kMutedIcon) : roleColor);
    });
}

// Not built on cachedSprite(), because a crown that fails to load must not be cached: the null
// picture makes paintTile() draw the icon instead, and a later call tries the asset again.
QPixmap crownPicture(qreal dpr)
{
    const QString key = QStringLiteral("seatCrown|%1").arg(dprKey(dpr));
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    const QPixmap full = assetPixmap(QString::fromLatin1(kCrownAsset));
    if (full.isNull())
        return QPixmap();
    pm = full.scaled(QSizeF(kCrownWidth * dpr, kCrownHeight * dpr).toSize(), Qt::KeepAspectRatio,
                     Qt::SmoothTransformation);
    pm.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, pm);
    return pm;
}

QFont plateFont()
{
    return theme::cairo(kPlateTextSize, kPlateTextWeight);
}

qreal plateHeight()
{
    // Text line, padding and ring give 11 + 4 + 2.2 = 17.2, whatever the name.
    return std::ceil(kPlateTextSize * kPlateLineHeight) + 2 * kPlatePadY + 2 * kPlateRingWidth;
}

// The plate's box for a name under a picture square centred at `centreX`.
QRectF plateRect(const QString &name, qreal centreX, qreal top, qreal maxWidth)
{
    // Every frame of the effects repaints the plates.
    static const QFont font = plateFont();
    const qreal text = ui::textAdvance(name, font);
    // A name 40 px wide asks for 40 + 14 + 2.2 = 56.2; with a maximum of 50 the plate stays at 50
    // and namePlate() elides the text.
    const qreal w = std::min(maxWidth, text + 2 * kPlatePadX + 2 * kPlateRingWidth);
    const qreal h = plateHeight();
    return QRectF(centreX - w / 2, top + (sr::kLabelHeight - h) / 2, w, h);
}

QPixmap namePlate(const QString &name, const QSizeF &size, const QColor &ring,
                  const QColor &textColor, bool light, qreal dpr)
{
    const QString key = QStringLiteral("seatPlate|%1|%2x%3|%4|%5|%6|%7")
                            .arg(name)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ring.rgba(), 0, 16)
                            .arg(textColor.rgba(), 0, 16)
                            .arg(light)
                            .arg(dprKey(dpr));
    return cachedSprite(key, size, dpr, [&](QPainter &p) {
        p.setRenderHint(QPainter::TextAntialiasing);
        const QRectF box(kPlateRingWidth / 2, kPlateRingWidth / 2, size.width() - kPlateRingWidth,
                         size.height() - kPlateRingWidth);
        QColor ringColor = ring;
        ringColor.setAlpha(kPlateRingAlpha);
        p.setPen(QPen(ringColor, kPlateRingWidth));
        p.setBrush(ui::argb(light ? kPlateFillLight : kPlateFillDark));
        p.drawRoundedRect(box, kPlateRadius, kPlateRadius);
        const QFont font = plateFont();
        p.setFont(font);
        p.setPen(textColor);
        // The reverse of plateRect()'s sum: a plate cut to 50 leaves 50 - 14 - 2.2 = 33.8 for the
        // text, and a longer name ends in an ellipsis.
        const qreal inner = size.width() - 2 * kPlatePadX - 2 * kPlateRingWidth;
        const QString shown = QFontMetricsF(font).elidedText(name, Qt::ElideRight, inner);
        p.drawText(QRectF(0, 0, size.width(), size.height()), Qt::AlignCenter, shown);
    });
}

// Decides whether refresh() redraws. roleColor is left out because it follows from the role, and
// occupant because refresh() stores the new one either way. A new field that alters the picture
// has to be added here, or its change stays unseen until something else changes.
bool sameLook(const SeatTileLook &a, const SeatTileLook &b)
{
    return a.occupied == b.occupied && a.locked == b.locked && a.shownMuted == b.shownMuted &&
           a.mine == b.mine && a.sessionId == b.sessionId && a.seatNo == b.seatNo &&
           a.role == b.role && a.avatar == b.avatar && a.tier == b.tier &&
           a.customAvatarUrl == b.customAvatarUrl && a.crown == b.crown && a.name == b.name &&
           a.auraColor == b.auraColor && a.speaking == b.speaking && a.vipSpeaking == b.vipSpeaking;
}

} // namespace

double contrastRatio(const QColor &text, const QColor &surface)
{
    // Relative luminance as WCAG defines it: each channel is made linear, then weighted, with
    // green counting most. Alpha is ignored, so a translucent colour is measured as if it were
    // opaque.
    auto luminance = [](const QColor &c) {
        auto lin = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const double a = luminance(text);
    const double b = luminance(surface);
    // The lighter colour goes on top, so the order of the arguments does not matter, and the
    // result runs from 1 for equal colours to 1.05 / 0.05 = 21 for black and white.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readableOn(const QColor &text, const QColor &surface, double ratio)
{
    // Darker in steps, the hue kept, until the text reads; black at the end of the road.
    QColor c = text.toHsl();
    c.setAlpha(255);
    // Each step takes 8 off a lightness of 0 to 255, so at most 32 steps reach black and the loop
    // ends even when the ratio cannot be met. A text that already reads is not darkened, just made
    // opaque.
    while (contrastRatio(c, surface) < ratio && c.lightness() > 0)
        c.setHsl(c.hslHue(), c.hslSaturation(), std::max(0, c.lightness() - 8));
    return c.toRgb();
}

QColor freeSeatLabelColor(bool light)
{
    return ui::argb(light ? kFreeLabelLight : kFreeLabelDark);
}

QColor plateTextColor(const SeatTileLook &look, bool light)
{
    if (!light)
        return Qt::white;
    // Role colours are made for dark plates; on the light one they are darkened to read.
    const QColor wanted =
        look.role == RoomRole::Visitor ? ui::argb(kVisitorTextLight) : look.roleColor;
    return readableOn(wanted, ui::argb(kPlateFillLight).toRgb(), kBodyTextContrast);
}

// Gathers one seat's display data from records that may disagree or be missing. The presence entry
// is looked up first because role, avatar and tier prefer it to the seat record; the user's own
// session is the last resort for role and avatar. A free seat still yields a look, with no
// session, tier "none" and no crown.
SeatTileLook seatTileLook(const VoiceRoomState &state, const SeatEntry &seat)
{
    SeatTileLook look;
    look.occupied = seat.occupied();
    look.locked = seat.locked();
    look.seatNo = seat.seatNoValue();
    look.sessionId = look.occupied ? seat.sessionId() : QString();
    look.mine = look.occupied && look.sessionId == state.session().id();
    if (look.occupied) {
        // The occupant's entry: the two ids compared as they came.
        const QJsonValue seatSession = seat.value(QStringLiteral("session_id"));
        // JSON values are compared with their types, so the string "7" does not match the number
        // 7; the first match wins.
        for (const PresenceUser &user : state.presence().users())
            if (user.isMap() && user.value(QStringLiteral("id")) == seatSession) {
                look.occupant = user;
                break;
            }
    }
    // Takes the place of a missing record: a key looked up in an empty object is undefined, and
    // firstOf() passes on to the next source.
    const QJsonObject none;
    const QJsonObject &occupant = look.occupant ? look.occupant->json() : none;
    const QJsonObject &mineSession = look.mine ? state.session().json() : none;
    auto key = [](const QJsonObject &o, const char *k) {
        return o.value(QString::fromLatin1(k));
    };

    // The user's own microphone counts at once, without waiting for the seat record: with
    // seat.muted() false and micOn() false, their own seat shows as muted.
    look.shownMuted = seat.muted() || (look.mine && !state.voice().micOn());

    const QString role = jsonText(firstOf(
        {key(occupant, "role"), seat.value(QStringLiteral("role")), key(mineSession, "role")}));
    const RoomRole known = roomRoleFromCode(role);
    look.role = known == RoomRole::Other ? RoomRole::Visitor : known;
    look.roleColor = roleColorOf(look.role);
    look.avatar =
        tilmoAvatarNumber(firstOf({key(occupant, "avatar"), seat.value(QStringLiteral("avatar")),
                                   key(mineSession, "avatar")}));
    // A free seat is always "none", whatever tier its record still holds.
    look.tier = look.occupied ? parseTilmoVipTier(firstOf({key(occupant, "vip_tier"),
                                                           seat.value(QStringLiteral("vip_tier"))}),
                                                  QJsonValue(roomRoleCode(look.role)))
                              : QStringLiteral("none");
    look.customAvatarUrl = jsonText(firstOf(
        {key(occupant, "custom_avatar_url"), seat.value(QStringLiteral("custom_avatar_url"))}));
    // A tier takes the crown's place: a master whose tier is other than "none" gets no crown.
    look.crown = look.occupied && look.tier == QLatin1String("none") &&
                 std::any_of(std::begin(kCrownRoles), std::end(kCrownRoles),
                             [&](RoomRole r) { return look.role == r; });
    // For the name the seat record comes first.
    look.name =
        jsonText(firstOf({seat.value(QStringLiteral("nickname")), key(occupant, "nickname")}));
    // The ripple's colour does not fall back to the visitor's.
    const QString auraRole =
        jsonText(firstOf({key(occupant, "role"), seat.value(QStringLiteral("role")),
                          QJsonValue(QStringLiteral("visitor"))}));
    // A record without a role reads as "visitor" and takes that colour; the gold is for a code
    // that has no entry in roomRoleColors.
    look.auraColor =
        roomRoleColors.value(roomRoleFromCode(auraRole)).value_or(ui::argb(kAuraFallback));
    // An active speaker ripples even while shown muted; the tier rings need the mute to be off as
    // well.
    look.speaking = look.occupied && state.voice().activeSpeakers().contains(look.sessionId);
    look.vipSpeaking = look.speaking && !look.shownMuted;
    return look;
}

// An occupied seat gives its member menu regardless of microphone access, leaving or a running
// action; those hold back requests for a free seat alone.
SeatTap seatTapAction(const VoiceRoomState &state, const SeatEntry &seat)
{
    SeatTap tap;
    if (seat.occupied()) {
        tap.kind = SeatTap::Kind::MemberMenu;
        tap.sessionId = seat.sessionId();
        const SeatTileLook look = seatTileLook(state, seat);
        tap.nickname = seat.has(QStringLiteral("nickname"))
                           ? seat.nickname()
                           : (look.occupant ? look.occupant->nickname() : QString());
        return tap;
    }
    // The tap goes back as constructed, with no seat number set, when microphones are closed, the
    // user is leaving or a seat action is still running.
    if (state.seats().micAccess() == MicAccess::Closed || state.leaving() ||
        state.seats().actionBusy())
        return tap;
    // A locked seat is asked for too: the server decides.
    tap.kind = SeatTap::Kind::SeatRequest;
    tap.seatNo = seat.seatNoValue();
    return tap;
}

QJsonObject seatRequestBody(const QJsonValue &seatNo)
{
    return jsonMap(QStringLiteral("seatNo"), seatNo, QStringLiteral("seat_no"), seatNo);
}

void runSeatTap(VoiceRoomState &state, const SeatEntry &seat)
{
    const SeatTap action = seatTapAction(state, seat);
    switch (action.kind) {
    case SeatTap::Kind::MemberMenu:
        roomentry::menu(state, action.sessionId, action.nickname);
        break;
    case SeatTap::Kind::SeatRequest:
        detach(state.action(QStringLiteral("/voice/request"), seatRequestBody(action.seatNo)));
        break;
    case SeatTap::Kind::None:
        break;
    }
}

// ---- SeatGrid ------------------------------------------------------------------------------

SeatGrid::SeatGrid(VoiceRoomState *state, QWidget *parent)
    : QWidget(parent)
    , state_(state)
{
    setObjectName(QStringLiteral("seatGrid"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    longPressTimer_.setSingleShot(true);
    longPressTimer_.setInterval(kLongPress);
    connect(&longPressTimer_, &QTimer::timeout, this, &SeatGrid::longPress);
    // A seat's own photo arrives after the first paint: repaint the seat that shows it.
    connect(&NetworkImages::instance(), &NetworkImages::settled, this, [this](const QString &url) {
        // The whole list is searched without stopping at a match, as the same photo can stand on
        // more than one seat.
        for (int i = 0; i < seatCount(); ++i) {
            const SeatTileLook &look = looks_[std::size_t(i)];
            if (!look.vipForm() || look.customAvatarUrl.isEmpty())
                continue;
            const VipAvatarLook avatar{look.tier, look.avatar, look.customAvatarUrl,
                                       backendBaseUrl(), metrics_.vipAvatar};
            if (TilmoVipAvatar::photoUrl(avatar) == url) {
                // Emptying the entry makes tilePicturesOf() render it again on the next paint;
                // before the first paint there may be no entries yet, hence the size check.
                if (std::size_t(i) < tiles_.size())
                    tiles_[std::size_t(i)] = TilePictures();
                update(cellRect(i).toAlignedRect().adjusted(0, -kTopReserve, 0, 0));
            }
        }
    });
}

SeatGrid::~SeatGrid() = default;

void SeatGrid::setUnderlay(RoomUnderlay *underlay)
{
    underlay_ = underlay;
    underlay->addSource(this, [this](QPainter &p, const QRect &dirty) {
        paintUnderlay(p, dirtyIn(underlay_, dirty));
    });
}

// Draws the part of ripples and rings that rises above the grid's top edge; glows are not drawn
// here.
void SeatGrid::setOverhangLayer(RoomUnderlay *layer)
{
    overhang_ = layer;
    layer->addSource(this, [this](QPainter &p, const QRect &bounds) {
        if (looks_.empty() || !overhang_)
            return;
        const QRegion dirty = dirtyIn(overhang_, bounds);
        // Only what lies above the grid: the rest is the underlay's, under the tiles.
        constexpr int kFar = 1 << 14;
        // Rows -16384 to -1 in the grid's coordinates: far enough to take in everything above the
        // top edge, and ending just before row 0, where the grid begins.
        p.setClipRect(QRect(-kFar, -kFar, 2 * kFar, kFar), Qt::IntersectClip);
        std::vector<int> cells;
        const QRect shown = underlay_ ? underlay_->unclippedRect(this) : rect();
        for (int i = 0; i < seatCount(); ++i)
            if (cellRect(i).toAlignedRect().intersects(shown) &&
                std::min(rippleRect(i).top(), ringsRect(i).top()) < 0)
                cells.push_back(i);
        paintEffects(p, dirty, cells, false);
        paintEffects(p, dirty, cells, true);
    });
}

void SeatGrid::updateLayers(const QRect &rectInGrid)
{
    if (underlay_)
        underlay_->updateFrom(this, rectInGrid);
    if (overhang_ && rectInGrid.top() < 0)
        overhang_->updateFrom(this, rectInGrid);
}

void SeatGrid::setWindowWidth(qreal width)
{
    if (width == windowWidth_)
        return;
    windowWidth_ = width;
    // Sizes follow the window's width, not the grid's own; the cached pictures were made for the
    // old sizes and have to go before the next paint.
    metrics_ = sr::seatGridMetrics(windowWidth_, seatCount());
    dropTilePictures();
    updateGeometry();
    update();
    if (underlay_)
        underlay_->updateFrom(this, rect());
}

bool SeatGrid::lightTheme() const
{
    return isLightRoomTheme(state_->room().theme());
}

// Rebuilds every look from the state, then does as little as the differences require. looks_ and
// the session index are replaced even when nothing visible changed, because the occupant record
// used by the long-press menu may be newer.
void SeatGrid::refresh()
{
    std::vector<SeatTileLook> looks;
    const QList<SeatEntry> &seats = state_->seats().seats();
    looks.reserve(std::size_t(seats.size()));
    for (const SeatEntry &seat : seats)
        looks.push_back(seatTileLook(*state_, seat));
    const bool countChanged = looks.size() != looks_.size();
    // Starting from countChanged keeps the loop from running on lists of unequal length, where
    // looks_[i] could lie past the end.
    bool changed = countChanged;
    for (std::size_t i = 0; !changed && i < looks.size(); ++i)
        changed = !sameLook(looks[i], looks_[i]);
    looks_ = std::move(looks);
    indexBySession_.clear();
    for (int i = 0; i < seatCount(); ++i)
        if (looks_[std::size_t(i)].occupied)
            indexBySession_.insert(looks_[std::size_t(i)].sessionId, i);
    if (countChanged) {
        metrics_ = sr::seatGridMetrics(windowWidth_, seatCount());
        updateGeometry();
    }
    // Comes after the looks and the index are in place: a clock changed here may report at once,
    // and its handler looks its seat up in both.
    syncAuras();
    if (changed) {
        dropTilePictures();
        update();
        if (underlay_)
            underlay_->updateFrom(this, rect());
        if (overhang_)
            overhang_->update();
    }
}

// Returns the clocks of a session, creating them on first sight. They are keyed by session rather
// than by seat, so a person who changes seats between two refreshes keeps a running ripple.
SeatGrid::Auras &SeatGrid::aurasFor(const QString &sessionId, const SeatTileLook &look)
{
    auto it = auras_.find(sessionId);
    if (it != auras_.end())
        return **it;
    auto auras = std::make_shared<Auras>();
    // A new state takes its first speaking flag at once (no fade in).
    auras->ripple = std::make_unique<VeloraSpeakingAuraState>(look.speaking);
    auras->rings = std::make_unique<TilmoVipMicAuraState>(look.vipSpeaking);
    // The handlers below hold this plain pointer because the clocks that call them live inside the
    // same object; a shared pointer kept there would make the object own itself.
    Auras *raw = auras.get();
    connect(auras->ripple.get(), &SpeakingClock::changed, this, [this, sessionId, raw] {
        const int i = indexOfSession(sessionId);
        if (i < 0)
            return;
        const int frame = SpeakingRipplePainter::frameOf(raw->ripple->value());
        const double opacity = SpeakingRipplePainter::steppedOpacity(raw->ripple->opacity());
        // A clock changes more often than its picture: a repaint is asked for when the frame or
        // the stepped opacity differs from the last one asked.
        if (frame == raw->askedRipple && opacity == raw->askedOpacity)
            return;
        raw->askedRipple = frame;
        raw->askedOpacity = opacity;
        updateLayers(rippleRect(i));
    });
    connect(auras->rings.get(), &SpeakingClock::changed, this, [this, sessionId, raw] {
        const int i = indexOfSession(sessionId);
        if (i < 0 || !looks_[std::size_t(i)].vipForm())
            return;
        // -2 marks silence and is no frame number, so the end of speech asks for one more repaint
        // and later changes in silence ask for none.
        const int step = raw->rings->speaking() ? ringStep(raw->rings->value()) : -2;
        if (step == raw->askedRings)
            return;
        raw->askedRings = step;
        updateLayers(ringsRect(i));
    });
    return **auras_.insert(sessionId, auras);
}

// Makes the set of clocks equal the set of seated sessions: missing ones are created, the present
// flags are passed on, and those of people no longer seated are dropped.
void SeatGrid::syncAuras()
{
    QSet<QString> seated;
    for (const SeatTileLook &look : looks_) {
        if (!look.occupied)
            continue;
        seated.insert(look.sessionId);
        Auras &auras = aurasFor(look.sessionId, look);
        auras.ripple->setSpeaking(look.speaking);
        auras.rings->setSpeaking(look.vipSpeaking);
    }
    for (auto it = auras_.begin(); it != auras_.end();) {
        if (seated.contains(it.key())) {
            ++it;
            continue;
        }
        // erase() returns the next entry, so the loop goes on without a step of its own. A dropped
        // clock can no longer ask for a repaint, so its last frame is cleared from both layers
        // here.
        it = auras_.erase(it);
        if (underlay_)
            underlay_->updateFrom(this, rect());
        if (overhang_)
            overhang_->update();
    }
}

int SeatGrid::indexOfSession(const QString &sessionId) const
{
    return indexBySession_.value(sessionId, -1);
}

VeloraSpeakingAuraState *SeatGrid::rippleOf(const QString &sessionId) const
{
    const auto it = auras_.constFind(sessionId);
    return it == auras_.constEnd() ? nullptr : (*it)->ripple.get();
}

TilmoVipMicAuraState *SeatGrid::ringsOf(const QString &sessionId) const
{
    const auto it = auras_.constFind(sessionId);
    return it == auras_.constEnd() ? nullptr : (*it)->rings.get();
}

// Counts the lines at the present width. The same fit is worked out in cellRect() and
// heightForWidth(); the three have to agree, or cells would be placed outside the height asked
// for.
int SeatGrid::lines() const
{
    const int n = seatCount();
    if (n == 0)
        return 0;
    // A line holds as many cells as fit, at most the rule's count.
    const int fit = std::max(
        1, int(std::floor((width() + metrics_.gap) / (metrics_.cellWidth + metrics_.gap))));
    const int perLine = std::min(metrics_.perLine, fit);
    // Rounds up: 8 seats at 5 a line give 12 / 5 = 2 lines.
    return (n + perLine - 1) / perLine;
}

QRectF SeatGrid::cellRect(int index) const
{
    const int n = seatCount();
    // A line has one gap fewer than cells, so a gap is added to the width before dividing: with 60
    // px cells and 10 px gaps, 340 px gives 350 / 70 = 5. The result is at least 1, even when the
    // widget is narrower than a cell.
    const int fit = std::max(
        1, int(std::floor((width() + metrics_.gap) / (metrics_.cellWidth + metrics_.gap))));
    const int perLine = std::min(metrics_.perLine, fit);
    const int line = index / perLine;
    const int column = index % perLine;
    const int inLine = std::min(perLine, n - line * perLine);
    const qreal lineWidth = inLine * metrics_.cellWidth + (inLine - 1) * metrics_.gap;
    const qreal x0 = (width() - lineWidth) / 2;
    const QRectF logical(x0 + column * (metrics_.cellWidth + metrics_.gap),
                         kTopReserve + line * (metrics_.cellHeight + metrics_.lineGap),
                         metrics_.cellWidth, metrics_.cellHeight);
    return ui::Mirror(this)(logical);
}

// The gaps between cells and the strip above the first line belong to no seat and give -1.
int SeatGrid::cellAt(QPointF pos) const
{
    for (int i = 0; i < seatCount(); ++i)
        if (cellRect(i).contains(pos))
            return i;
    return -1;
}

// Computed for the width asked about, not the current one, since a layout tries widths before it
// sets them. Two lines need two cell heights, one line gap and the reserve at the top.
int SeatGrid::heightForWidth(int width) const
{
    const int n = seatCount();
    if (n == 0)
        return 0;
    const int fit =
        std::max(1, int(std::floor((width + metrics_.gap) / (metrics_.cellWidth + metrics_.gap))));
    const int perLine = std::min(metrics_.perLine, fit);
    const int count = (n + perLine - 1) / perLine;
    return int(
        std::ceil(kTopReserve + count * metrics_.cellHeight + (count - 1) * metrics_.lineGap));
}

QSize SeatGrid::sizeHint() const
{
    const int w = int(
        std::ceil(metrics_.perLine * metrics_.cellWidth + (metrics_.perLine - 1) * metrics_.gap));
    return QSize(w, heightForWidth(std::max(w, width())));
}

QSize SeatGrid::minimumSizeHint() const
{
    return QSize(0, 0);
}

QRect SeatGrid::rippleRect(int index) const
{
    return SpeakingRipplePainter::paintedRect(cellRect(index)).toAlignedRect();
}

// The centre is that of the picture square at the top of the cell, the same point paintEffects()
// gives to the rings; the two have to stay alike, or a repaint would miss part of them.
QRect SeatGrid::ringsRect(int index) const
{
    const QRectF cell = cellRect(index);
    const QPointF centre(cell.center().x(), cell.top() + metrics_.square / 2);
    const qreal reach = metrics_.vipAvatar / 2 + TilmoVipMicAura::overhang(metrics_.vipAvatar);
    return QRectF(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
}

QRegion SeatGrid::dirtyIn(const RoomUnderlay *layer, const QRect &bounds) const
{
    // Only what the layer repaints: one ripple's step must not draw every effect within the
    // bounds of all the rectangles of a frame.
    const QRegion region = layer ? layer->paintingRegion(this) : QRegion();
    return region.isEmpty() ? QRegion(bounds) : region;
}

// Makes three passes over the visible cells, so one seat's ripple never covers a neighbour's glow,
// as it could if each cell were finished in turn.
void SeatGrid::paintUnderlay(QPainter &p, const QRegion &dirty)
{
    if (looks_.empty() || !underlay_)
        return;
    const QRect shown = underlay_->unclippedRect(this);
    const qreal dpr = vipsprites::devicePixelRatio(p);
    const bool light = lightTheme();
    std::vector<int> cells;
    for (int i = 0; i < seatCount(); ++i)
        if (cellRect(i).toAlignedRect().intersects(shown))
            cells.push_back(i);

    // Ripples, under everything of every seat.
    paintEffects(p, dirty, cells, false);
    // The glows of pictures and plates.
    for (int i : cells) {
        const SeatTileLook &look = looks_[std::size_t(i)];
        const QRectF cell = cellRect(i);
        // A glow reaches at most a cell's width past the cell.
        if (!dirty.intersects(
                cell.adjusted(-cell.width(), -cell.width(), cell.width(), cell.width())
                    .toAlignedRect()))
            continue;
        const QPointF centre(cell.center().x(), cell.top() + metrics_.square / 2);
        const TilePictures &pictures = tilePicturesOf(i, light, dpr);
        // VIP seats have no glow, nor have free seats in a light room.
        if (!pictures.glow.isNull())
            blitCentred(p, pictures.glow, centre);
        if (look.occupied) {
            const QRectF plate =
                plateRect(look.name, cell.center().x(),
                          cell.top() + metrics_.square + sr::kLabelGap, metrics_.plateMaxWidth);
            blitCentred(p, pictures.plateGlow, plate.center());
        }
    }
    // The tier rings of speaking VIPs, under their avatars.
    paintEffects(p, dirty, cells, true);
}

void SeatGrid::paintEffects(QPainter &p, const QRegion &dirty, const std::vector<int> &cells,
                            bool rings)
{
    for (int i : cells) {
        const SeatTileLook &look = looks_[std::size_t(i)];
        if (!rings) {
            if (!look.occupied || !dirty.intersects(rippleRect(i)))
                continue;
            const VeloraSpeakingAuraState *ripple = rippleOf(look.sessionId);
            if (ripple && ripple->isVisible())
                seateffects::paintRipple(p, cellRect(i), ripple->value(), look.auraColor,
                                         ripple->opacity());
            continue;
        }
        if (!look.vipForm() || !dirty.intersects(ringsRect(i)))
            continue;
        const TilmoVipMicAuraState *state = ringsOf(look.sessionId);
        if (!state || !state->showsRings(look.tier))
            continue;
        const QRectF cell = cellRect(i);
        seateffects::paintRings(p, QPointF(cell.center().x(), cell.top() + metrics_.square / 2),
                                look.tier, metrics_.vipAvatar, ringStep(state->value()));
    }
}

// Makes a seat's pictures from its look, the metrics, the theme and the pixel ratio. It reads no
// member of the grid, which lets paintMobileVeloraMicSeat() use it for a look handed in from
// outside.
SeatGrid::TilePictures SeatGrid::tilePictures(const SeatTileLook &look,
                                              const sr::SeatGridMetrics &m, bool light, qreal dpr)
{
    TilePictures t;
    t.dpr = dpr;
    t.light = light;
    const qreal s = m.picture;
    if (look.vipForm()) {
        t.picture =
            TilmoVipAvatar::render(VipAvatarLook{look.tier, look.avatar, look.customAvatarUrl,
                                                 backendBaseUrl(), m.vipAvatar},
                                   dpr);
    } else if (look.occupied) {
        t.picture = plainPicture(look.avatar, s, look.roleColor, dpr);
        QColor glow = look.roleColor;
        glow.setAlpha(kGlowAlpha);
        t.glow = glowSprite(QSizeF(s, s), s / 2, glow, kGlowBlur, kGlowSpread, dpr);
    } else {
        t.picture = freePicture(look.locked, s, light, dpr);
        if (!light)
            t.glow = glowSprite(QSizeF(s, s), s / 2, ui::argb(kFreeGlow), kFreeGlowBlur, 0, dpr);
    }
    if (look.crown)
        t.crown = crownPicture(dpr);
    if (look.occupied) {
        t.badge = micBadge(look.shownMuted, look.roleColor, dpr);
        // Just the size matters here, so the centre and top are 0; it equals the size paintTile()
        // works out later, since width and height depend on the name and the maximum alone.
        const QSizeF plate = plateRect(look.name, 0, 0, m.plateMaxWidth).size();
        t.plate =
            namePlate(look.name, plate, look.roleColor, plateTextColor(look, light), light, dpr);
        QColor glow = look.roleColor;
        glow.setAlpha(kPlateGlowAlpha);
        t.plateGlow = glowSprite(plate, kPlateRadius, glow, kPlateGlowBlur, 0, dpr);
    }
    return t;
}

// Renders on demand and keeps the result by seat index. The pixel ratio and theme are checked
// here; a changed look or size is not, so code that changes those has to call dropTilePictures().
const SeatGrid::TilePictures &SeatGrid::tilePicturesOf(int index, bool light, qreal dpr) const
{
    if (tiles_.size() != looks_.size())
        tiles_.assign(looks_.size(), TilePictures());
    TilePictures &t = tiles_[std::size_t(index)];
    if (t.dpr != dpr || t.light != light)
        t = tilePictures(looks_[std::size_t(index)], metrics_, light, dpr);
    return t;
}

void SeatGrid::paintMobileVeloraMicSeat(QPainter &p, const SeatTileLook &look,
                                        const sr::SeatGridMetrics &m, const QRectF &cell,
                                        bool light, qreal dpr)
{
    paintTile(p, look, m, cell, light, tilePictures(look, m, light, dpr));
}

// Order matters: the crown and the badge overlap the picture's corners, so they come after it. An
// occupied seat returns after its plate; what follows is the label of a free one.
void SeatGrid::paintTile(QPainter &p, const SeatTileLook &look, const sr::SeatGridMetrics &m,
                         const QRectF &cell, bool light, const TilePictures &pictures)
{
    const QRectF square(cell.center().x() - m.square / 2, cell.top(), m.square, m.square);
    const QPointF centre = square.center();
    if (look.vipForm())
        vipsprites::blit(p, centre - QPointF(m.vipAvatar / 2, m.vipAvatar / 2), pictures.picture);
    else
        blitCentred(p, pictures.picture, centre);
    if (look.crown) {
        // The crown sits at the top right corner and rises 5 px above the cell, into the reserve:
        // on a square from 0 to 60 it spans x 42 to 60 and y -5 to 11.
        const QRectF box(square.right() - kCrownWidth, square.top() - kCrownLift, kCrownWidth,
                         kCrownHeight);
        if (!pictures.crown.isNull())
            blitCentred(p, pictures.crown, box.center());
        else
            ui::drawIcon(p,
                         QRectF(box.right() - kCrownFallbackSize, box.top(), kCrownFallbackSize,
                                kCrownFallbackSize),
                         QString::fromLatin1(kCrownFallbackIcon), look.roleColor);
    }
    if (look.occupied) {
        const qreal d = micBadgeDiameter();
        // On a 60 px square the 16.7 px badge runs from 41.3 to 58 on both axes, 2 px short of the
        // corner.
        p.drawPixmap(QPointF(square.right() - kBadgeInset - d, square.bottom() - kBadgeInset - d),
                     pictures.badge);
    }
    const qreal labelTop = square.bottom() + sr::kLabelGap;
    if (look.occupied) {
        const QRectF plate = plateRect(look.name, cell.center().x(), labelTop, m.plateMaxWidth);
        p.drawPixmap(plate.topLeft(), pictures.plate);
        return;
    }
    ui::GlowText label;
    label.text = look.locked ? QString::fromUtf8(kLockedLabel) : jsonText(look.seatNo);
    label.font = theme::cairo(kFreeLabelSize, kFreeLabelWeight);
    label.color = freeSeatLabelColor(light);
    const QSizeF size = ui::glowTextSize(label);
    ui::drawGlowText(p,
                     QPointF(cell.center().x() - size.width() / 2,
                             labelTop + (sr::kLabelHeight - size.height()) / 2),
                     label);
}

void SeatGrid::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal dpr = vipsprites::devicePixelRatio(p);
    const bool light = lightTheme();
    ui::slices::eachRect(p, event->region(), [&](const QRect &dirty) {
        for (int i = 0; i < seatCount(); ++i) {
            const QRectF cell = cellRect(i);
            // The strip above the cell counts too, since the crown rises into it.
            if (cell.adjusted(0, -kTopReserve, 0, 0).toAlignedRect().intersects(dirty))
                paintTile(p, looks_[std::size_t(i)], metrics_, cell, light,
                          tilePicturesOf(i, light, dpr));
        }
    });
}

void SeatGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    pressedCell_ = cellAt(event->position());
    pressPos_ = event->position().toPoint();
    pressGlobal_ = event->globalPosition().toPoint();
    pressConsumed_ = false;
    if (pressedCell_ >= 0)
        longPressTimer_.start();
}

void SeatGrid::mouseMoveEvent(QMouseEvent *event)
{
    // Past the platform's drag distance the press is given up for good: coming back to the seat
    // before the release does not revive it, and the long press is off too.
    if (pressedCell_ >= 0 && (event->position().toPoint() - pressPos_).manhattanLength() >
                                 QApplication::startDragDistance()) {
        longPressTimer_.stop();
        pressedCell_ = -1;
    }
}

void SeatGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    longPressTimer_.stop();
    // Cleared before tap(), so a menu opened from there does not meet a press still held. A tap
    // needs the same cell under press and release, and a long press that has not fired.
    const int cell = pressedCell_;
    pressedCell_ = -1;
    if (cell >= 0 && !pressConsumed_ && cellAt(event->position()) == cell)
        tap(cell);
}

void SeatGrid::tap(int index)
{
    const QList<SeatEntry> &seats = state_->seats().seats();
    // Checked against both lists: the state may have gained or lost seats since refresh() last
    // built looks_.
    if (index < 0 || index >= seats.size() || index >= seatCount())
        return;
    Q_EMIT seatTapped(index);
    runSeatTap(*state_, seats[index]);
}

void SeatGrid::longPress()
{
    // Set before anything else, so the release after a long hold is no tap; holding a free seat
    // therefore asks for nothing.
    pressConsumed_ = true;
    const int index = pressedCell_;
    if (index < 0 || index >= seatCount())
        return;
    const SeatTileLook &look = looks_[std::size_t(index)];
    // Only an occupant found in the presence list has a menu.
    if (look.occupied && look.occupant)
        roomentry::showUserContextMenu(*state_, pressGlobal_, *look.occupant);
}

} // namespace tilmo
