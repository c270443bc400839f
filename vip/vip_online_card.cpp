/*
 * Paints a VIP user's list card from cached layers, so that a frame mostly blends pictures that
 * already exist. Text, icons and shade go into a content picture. That goes over the gradient and
 * the effect movie's frame to make a body picture, and shadows, live border and avatar are added
 * around it on each paint. The clock and the movie both raise the changed signal, and they run
 * only while the card is active. New fields that alter the look drop the cached layout and avatar,
 * while the layer pictures notice the change through their keys. Painting and hit testing share
 * one layout, so taps land where things are drawn. The card set at the end keeps one card per user
 * key and switches cards on and off.
 */
#include "vip/vip_online_card.h"

#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "platform/ui/paint.h"
#include "vip/vip_avatar.h"
#include "vip/vip_sprites.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace tilmo {

using namespace vipcard;

namespace {
// The shadow blur is drawn at three steps across its swing, and its alpha breathes freely:
// three pictures serve every frame of the breath.
constexpr qreal kBlurStep = kGlowBlurSwing / 2;

// Used both to measure the name in layOut and to draw it in paintContent. Size, weight and spacing
// must stay the same for both, or the name would no longer fit the box made for it.
QFont nameFont()
{
    QFont f = ui::cairo(kNameSize, kNameWeight);
    f.setLetterSpacing(QFont::AbsoluteSpacing, kNameSpacing);
    return f;
}
QFont handFont()
{
    return ui::cairo(kHandSize, kHandWeight);
}
QFont emojiFont()
{
    return ui::cairo(kEmojiSize, 400);
}
QString handText(int order)
{
    return QStringLiteral("✋#%1").arg(order);
}
// The height of the name's box, 17.5 * 1.12 = 19.6, set by the design rather than by the font's
// own metrics; paintContent centres the glyphs in it.
qreal nameLineHeight()
{
    return kNameSize * kNameLineHeight;
}
// Three sigmas is where a Gaussian blur has faded to almost nothing. Rounding up keeps the margin
// a whole number of logical pixels, so the picture does not cut the shadow off.
qreal shadowReach(qreal blurRadius, qreal spread = 0)
{
    return std::ceil(3 * ui::blurSigma(blurRadius) + spread);
}

// The part of a shadow picture (the body's corner at `reach` in it) that the opaque body drawn
// next covers whole: blending it there changes no pixel. Between the rounded corners the body
// covers its whole height; a device pixel is kept on every side for its antialiased edge and a
// position between pixels. Empty when the body is too small to cover any.
QRect coveredByBody(QSizeF body, qreal reach, qreal dpr)
{
    // Works in device pixels. For a 300 x 70 body with a reach of 40 at ratio 1, left is 56, right
    // 324, top 41 and bottom 109.
    const int left = int(std::ceil((reach + kRadius) * dpr)) + 1;
    const int right = int(std::floor((reach + body.width() - kRadius) * dpr)) - 1;
    const int top = int(std::ceil(reach * dpr)) + 1;
    const int bottom = int(std::floor((reach + body.height()) * dpr)) - 1;
    if (right <= left || bottom <= top)
        return {};
    // QRect's two-point constructor includes both corners, while right and bottom are exclusive
    // here, hence the - 1. The numbers above give 268 x 68 pixels.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// A soft shadow of the card's rounded body at `bodyAt`, drawn once per look, size and ratio.
// Under an opaque body only the shadow's edges are kept and drawn: its middle is covered.
void drawBodyShadow(QPainter &p, QPointF bodyAt, QSizeF body, const QColor &color, qreal blurRadius,
                    QPointF offset, qreal spread, qreal dpr, bool bodyOpaque)
{
    // The margin around the body in the picture. The same m places the body at (m, m) when
    // rendering, shifts the picture back when drawing and locates the covered middle, so the three
    // must agree.
    const qreal m = shadowReach(blurRadius, spread);
    // The keys' text, made once per look: every card asks for two shadows on every frame.
    struct Named
    {
        std::array<qreal, 8> look;
        QString key;
        QString rowsKey;
        QString sidesKey;
    };
    static std::vector<Named> named;
    // The 32-bit colour fits a qreal exactly, so the whole look compares as one array without
    // building any text.
    const std::array<qreal, 8> look{qreal(color.rgba()), body.width(), body.height(), blurRadius,
                                    offset.x(),          offset.y(),   spread,        dpr};
    auto it =
        std::find_if(named.begin(), named.end(), [&](const Named &n) { return n.look == look; });
    if (it == named.end()) {
        // Bounds the list when widths keep changing, as during a resize. Only the key texts are
        // lost; the same look gives the same text again and so finds the same pictures.
        if (named.size() > 64)
            named.clear();
        const QString key = QStringLiteral("vipcard-shadow/%1/%2x%3/%4/%5,%6/%7/%8")
                                .arg(QString::number(color.rgba(), 16))
                                .arg(body.width())
                                .arg(body.height())
                                .arg(blurRadius)
                                .arg(offset.x())
                                .arg(offset.y())
                                .arg(spread)
                                .arg(dpr);
        named.push_back({look, key, key + QStringLiteral("/rows"), key + QStringLiteral("/sides")});
        // push_back may move the elements, so the iterator has to be taken again.
        it = std::prev(named.end());
    }
    const auto render = [&] {
        // The offset is added to the size so that a shifted shadow still fits: the drop shadow, 4
        // lower, makes the picture 4 taller.
        const QSizeF size =
            body + QSizeF(2 * m, 2 * m) + QSizeF(std::abs(offset.x()), std::abs(offset.y()));
        QPixmap pm((size * dpr).toSize());
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter q(&pm);
        q.setRenderHint(QPainter::Antialiasing);
        ui::drawBoxShadow(q, QRectF(QPointF(m, m), body), kRadius, color, blurRadius, offset,
                          spread);
        return pm;
    };
    const QPointF at = bodyAt - QPointF(m, m);
    const QRect middle = bodyOpaque ? coveredByBody(body, m, dpr) : QRect();
    if (middle.isEmpty()) {
        const QPixmap shadow = vipsprites::cached(it->key, render);
        const QRect inked = vipsprites::inkedPart(shadow);
        // The inked part is counted in device pixels, so its corner is divided by the ratio to
        // become a logical offset.
        vipslices::drawPixmap(p, at + QPointF(inked.topLeft()) / dpr, shadow, inked);
        return;
    }
    // The whole shadow is made at most once here, for whichever edge is missing.
    QPixmap whole;
    const auto made = [&]() -> const QPixmap & {
        if (whole.isNull())
            whole = render();
        return whole;
    };
    const QPixmap rows =
        vipsprites::cached(it->rowsKey, [&] { return vipedges::rowsOf(made(), middle); });
    const QPixmap sides =
        vipsprites::cached(it->sidesKey, [&] { return vipedges::sidesOf(made(), middle); });
    vipedges::draw(p, at, rows, sides, middle);
}
} // namespace

// Functions cannot be compared, so onProfile counts only as present or absent, which decides
// whether the button is laid out. onTap draws nothing and is left out. A new field that affects
// the drawing must be added here, or setFields will not refresh the card.
bool TilmoVipOnlineCardFields::sameLook(const TilmoVipOnlineCardFields &o) const
{
    return tier == o.tier && nickname == o.nickname && avatar == o.avatar &&
           customAvatarUrl == o.customAvatarUrl && baseUrl == o.baseUrl &&
           profileEffect == o.profileEffect && profileTheme == o.profileTheme &&
           onSeat == o.onSeat && micMuted == o.micMuted && soundMuted == o.soundMuted &&
           userStatus == o.userStatus && handOrder == o.handOrder &&
           bool(onProfile) == bool(o.onProfile);
}

// The card starts inactive: the clock stands still and the movie is taken but not watched until
// setActive(true).
TilmoVipOnlineCard::TilmoVipOnlineCard(TilmoVipOnlineCardFields fields, QObject *parent)
    : QObject(parent)
    , fields_(std::move(fields))
    , ctrl_(kPeriod)
{
    connect(&ctrl_, &ui::AnimationController::ticked, this, &TilmoVipOnlineCard::changed);
    takeMovie();
}

// An active card holds one watch on its movie, which other holders of the shared pointer may
// outlive, so the watch is given back here.
TilmoVipOnlineCard::~TilmoVipOnlineCard()
{
    ctrl_.stop();
    if (active_ && movie_)
        movie_->unwatch();
}

QString TilmoVipOnlineCard::effect() const
{
    return parseTilmoVipEffect(QJsonValue(fields_.profileEffect), tier());
}

QString TilmoVipOnlineCard::theme() const
{
    return parseTilmoVipTheme(QJsonValue(fields_.profileTheme));
}

// Swaps the movie when the effect's asset changes, and keeps the present one otherwise. The watch
// follows the active state: an active card releases the old movie and watches the new one, so each
// watch is matched by one unwatch.
void TilmoVipOnlineCard::takeMovie()
{
    const QString asset = TilmoVipAnimatedWebpBg::webpAsset(effect());
    if (movie_ && movie_->assetKey() == asset)
        return;
    // Pictures decode as they are taken, so the old frame shows until the new one is there.
    std::shared_ptr<VipEffectMovie> next = VipEffectMovie::of(asset);
    if (movie_) {
        disconnect(movieTick_);
        if (active_)
            movie_->unwatch();
    }
    movie_ = std::move(next);
    if (active_) {
        movie_->watch();
        movieTick_ = connect(movie_.get(), &VipEffectMovie::frameChanged, this,
                             &TilmoVipOnlineCard::changed);
    }
}

void TilmoVipOnlineCard::setFields(TilmoVipOnlineCardFields fields)
{
    const bool same = fields_.sameLook(fields);
    // Stored even when the look is the same, so that new callbacks replace the old ones without a
    // repaint.
    fields_ = std::move(fields);
    if (same)
        return;
    // These caches do not compare the fields themselves, so they must be dropped here. The content
    // and body pictures stay, since their keys tell whether they still fit; a new avatar alone
    // redraws neither.
    geometryFor_.reset();
    contentFor_.reset();
    avatar_ = QPixmap();
    takeMovie();
    Q_EMIT changed();
}

// Starts or stops the clock and the movie watch together. The early return matters: a repeated
// call would add a second watch and a second connection.
void TilmoVipOnlineCard::setActive(bool active)
{
    if (active_ == active)
        return;
    active_ = active;
    if (active) {
        ctrl_.repeat();
        if (movie_) {
            movie_->watch();
            movieTick_ = connect(movie_.get(), &VipEffectMovie::frameChanged, this,
                                 &TilmoVipOnlineCard::changed);
        }
    } else {
        ctrl_.stop(); // holds its value: the card goes on from there when it shows again
        if (movie_) {
            disconnect(movieTick_);
            movie_->unwatch();
        }
    }
}

QString TilmoVipOnlineCard::statusEmoji(const QString &status)
{
    if (status == QLatin1String("busy"))
        return QStringLiteral("⛔");
    if (status == QLatin1String("away"))
        return QStringLiteral("🌙");
    if (status == QLatin1String("eating"))
        return QString::fromUtf8("\xF0\x9F\x8D\xBD\xEF\xB8\x8F"); // U+1F37D U+FE0F
    if (status == QLatin1String("driving"))
        return QStringLiteral("🚗");
    if (status == QLatin1String("sleeping"))
        return QStringLiteral("💤");
    // Any other status, "online" included, has no emoji, and layOut then leaves out both its box
    // and its gap.
    return {};
}

// One sine cycle as t goes from 0 to 1, with b between 0.30 and 1. At t = 0.25 b is 1, giving
// radius 21 and alpha 0.44, or 0.58 for an owner. At t = 0.75 b is 0.30, giving radius 17.5 and
// alpha 0.132, or 0.174 for an owner.
TilmoVipOnlineCard::BodyGlow TilmoVipOnlineCard::bodyGlow(double t) const
{
    const qreal s = std::sin(2 * std::numbers::pi * t);
    const qreal b = kBreathBase + kBreathSwing * s;
    const TilmoVipPalette &palette = vipPaletteFor(tier());
    const QColor glow = vipThemeColors(theme(), palette).glow;
    const qreal factor = tier() == VipTier::Owner ? kGlowAlphaOwner : kGlowAlpha;
    return {ui::withAlpha(glow, factor * b), kGlowBlur + kGlowBlurSwing * b};
}

TilmoVipLiveEffectPainter TilmoVipOnlineCard::livePainter(double t) const
{
    const TilmoVipPalette &palette = vipPaletteFor(tier());
    return TilmoVipLiveEffectPainter(t, vipThemeColors(theme(), palette).effect, palette.gradEnd,
                                     kRadius, false);
}

TilmoVipAnimatedWebpBg TilmoVipOnlineCard::background() const
{
    return TilmoVipAnimatedWebpBg(effect(), theme(), vipPaletteFor(tier()), kRadius, false);
}

// Holds one row only. Painting the content asks for a row shifted to the body's origin and so
// replaces the entry; callers are unharmed because they get a copy, and the next call for the
// list's row lays it out again.
TilmoVipOnlineCard::Geometry TilmoVipOnlineCard::geometry(const QRectF &outer) const
{
    // Measuring the texts costs more than the rest of a frame's card: once per row and look.
    if (geometryFor_ && *geometryFor_ == outer)
        return geometry_;
    geometry_ = layOut(outer);
    geometryFor_ = outer;
    return geometry_;
}

// Places everything from the row's left, top and width; its height is not used. A row at (0, 0)
// 312 wide gives a body of (6, 8, 300, 70) and an avatar at (231, 1), 7 above the body's top edge.
TilmoVipOnlineCard::Geometry TilmoVipOnlineCard::layOut(const QRectF &outer) const
{
    Geometry g;
    g.body = QRectF(outer.left() + kMarginLeft, outer.top() + kMarginTop,
                    std::max<qreal>(0, outer.width() - kMarginLeft - kMarginRight), kHeight);
    const QRectF &b = g.body;
    g.avatar = QRectF(b.right() - kAvatarRight - kAvatarSize, b.top() + kAvatarTop, kAvatarSize,
                      kAvatarSize);
    qreal left = b.left() + kPadLeft;
    if (fields_.onProfile) {
        g.profile = QRectF(left, b.center().y() - kProfileSide / 2, kProfileSide, kProfileSide);
        left = g.profile.right() + kProfileGap;
    }
    // The right padding of 76 clears the avatar's 72 plus its 3 inset, with 1 to spare. In the
    // 312-wide row the column runs from 16 to 230, or from 54 with the profile button. On a very
    // narrow row it shrinks to zero rather than going negative.
    const qreal right = std::max(left, b.right() - kPadRight);
    const qreal column = right - left;

    // First line: hand chip, emoji, name, centred as one group.
    const QFontMetricsF hm(handFont());
    const QFontMetricsF em(emojiFont());
    const QFontMetricsF nm(nameFont());
    QSizeF hand;
    if (fields_.handOrder)
        hand = QSizeF(hm.horizontalAdvance(handText(*fields_.handOrder)) + 2 * kHandPadX,
                      hm.height() + 2 * kHandPadY);
    const QString emoji = statusEmoji(fields_.userStatus);
    const QSizeF emojiSize = emoji.isEmpty() ? QSizeF() : em.size(0, emoji);
    qreal before = 0;
    if (!hand.isEmpty())
        before += hand.width() + kHandGap;
    if (!emoji.isEmpty())
        before += emojiSize.width() + kEmojiGap;
    // The hand and the emoji keep their full size and the name gives way. With a column of 176 and
    // 35 taken before it, the name gets at most 141; when nothing is left its width is 0 and it is
    // not drawn.
    const qreal nameWidth =
        std::max<qreal>(0, std::min(nm.horizontalAdvance(fields_.nickname), column - before));
    const qreal line1 = std::max({nameLineHeight(), hand.height(), emojiSize.height()});

    // Second line: speaker, microphone, badge.
    const QSizeF badge = TilmoVipBadge::pillSize(tier(), VipBadgeVariant::Compact);
    // Muted wins over being on a seat, so a muted microphone shows even off a seat; with neither,
    // the side is 0 and no icon or gap is laid out.
    const qreal micSide = fields_.micMuted ? kMutedIconSize : fields_.onSeat ? kMicIconSize : 0;
    qreal line2Width = badge.width();
    if (fields_.soundMuted)
        line2Width += kMutedIconSize + kIconGap;
    if (micSide > 0)
        line2Width += micSide + kIconGap;
    const qreal line2 =
        std::max({badge.height(), micSide, fields_.soundMuted ? kMutedIconSize : 0.0});

    // Both lines are centred in the body as one block. With lines of 19.6 and 14 and the gap of 4
    // the block is 37.6 high, so for a body centred at 43 it starts at 24.2.
    const qreal top = b.center().y() - (line1 + kLineGap + line2) / 2;
    const qreal y1 = top + line1 / 2;
    // Clamped so that a group wider than the column starts at its left edge instead of running
    // back over the profile button.
    qreal x = left + std::max<qreal>(0, (column - before - nameWidth) / 2);
    if (!hand.isEmpty()) {
        g.hand = QRectF(x, y1 - hand.height() / 2, hand.width(), hand.height());
        x = g.hand.right() + kHandGap;
    }
    if (!emoji.isEmpty()) {
        g.emoji = QRectF(x, y1 - emojiSize.height() / 2, emojiSize.width(), emojiSize.height());
        x = g.emoji.right() + kEmojiGap;
    }
    g.name = QRectF(x, y1 - nameLineHeight() / 2, nameWidth, nameLineHeight());

    const qreal y2 = top + line1 + kLineGap + line2 / 2;
    x = left + std::max<qreal>(0, (column - line2Width) / 2);
    if (fields_.soundMuted) {
        g.sound = QRectF(x, y2 - kMutedIconSize / 2, kMutedIconSize, kMutedIconSize);
        x = g.sound.right() + kIconGap;
    }
    if (micSide > 0) {
        g.mic = QRectF(x, y2 - micSide / 2, micSide, micSide);
        x = g.mic.right() + kIconGap;
    }
    if (!badge.isEmpty())
        g.badge = QRectF(QPointF(x, y2 - badge.height() / 2), badge);
    return g;
}

// The half unit of slack keeps a name whose box is exactly its own width from being cut by
// rounding.
QString TilmoVipOnlineCard::shownName(qreal width) const
{
    return QFontMetricsF(nameFont()).elidedText(fields_.nickname, Qt::ElideRight, width + 0.5);
}

// The order decides overlaps: the avatar lies partly over the body and partly above it, so it is
// tested before the body. The profile button counts only inside its circle, and its corners fall
// through to the card. Points outside the body's rounded corners hit nothing.
TilmoVipOnlineCard::Hit TilmoVipOnlineCard::hitTest(const QRectF &outer, QPointF pos) const
{
    const Geometry g = geometry(outer);
    if (!g.profile.isEmpty()) {
        QPainterPath circle;
        circle.addEllipse(g.profile);
        if (circle.contains(pos))
            return Hit::Profile;
    }
    if (g.avatar.contains(pos))
        return Hit::Avatar;
    QPainterPath body;
    body.addRoundedRect(g.body, kRadius, kRadius);
    return body.contains(pos) ? Hit::Card : Hit::None;
}

// Works from local copies and touches no member after a callback has run.
void TilmoVipOnlineCard::tap(const QRectF &outer, QPointF pos) const
{
    // Copies: a callback may rebuild the list, and this card with it.
    const auto onTap = fields_.onTap;
    const auto onProfile = fields_.onProfile;
    switch (hitTest(outer, pos)) {
    case Hit::Profile:
        if (onProfile)
            onProfile();
        break;
    case Hit::Avatar:
        if (onProfile)
            onProfile();
        else if (onTap)
            onTap();
        break;
    case Hit::Card:
        if (onTap)
            onTap();
        break;
    case Hit::None:
        break;
    }
}

QString TilmoVipOnlineCard::toolTipAt(const QRectF &outer, QPointF pos) const
{
    return hitTest(outer, pos) == Hit::Profile ? QString::fromUtf8(kProfileTip) : QString();
}

// Uses the widest blur of the breath, 16 + 5 = 21, so the result is the same at every moment of
// the cycle.
qreal TilmoVipOnlineCard::overhang()
{
    return shadowReach(kGlowBlur + kGlowBlurSwing, kGlowSpread);
}

void TilmoVipOnlineCard::paintContent(QPainter &p, const QRectF &body) const
{
    const TilmoVipPalette &palette = vipPaletteFor(tier());
    // The row starts at minus the margins and is wider by both, so its body lands at (0, 0) with
    // the given size, which is the content picture's own coordinate system.
    const Geometry g = geometry(
        QRectF(-kMarginLeft, -kMarginTop, body.width() + kMarginLeft + kMarginRight, kOuterHeight));
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (!g.profile.isEmpty()) {
        QPainterPath circle;
        circle.addEllipse(g.profile);
        ui::drawShadow(p, circle, ui::withAlpha(palette.glow, kProfileGlowAlpha), kProfileGlowBlur);
        QLinearGradient fill(g.profile.topLeft(), g.profile.topRight());
        fill.setColorAt(0, palette.badgeBg);
        fill.setColorAt(1, ui::withAlpha(palette.gradStart, kProfileFillAlpha));
        p.setPen(QPen(ui::withAlpha(palette.accent, kProfileEdgeAlpha), kProfileEdgeWidth));
        p.setBrush(fill);
        p.drawEllipse(g.profile);
        const QRectF icon(g.profile.center() - QPointF(kProfileIcon / 2, kProfileIcon / 2),
                          QSizeF(kProfileIcon, kProfileIcon));
        ui::drawIcon(p, icon, QStringLiteral("badge"), palette.badgeText);
    }
    if (!g.hand.isEmpty()) {
        const QColor edge = ui::argb(kHandEdge);
        p.setPen(QPen(edge, kHandEdgeWidth));
        p.setBrush(ui::withAlpha(edge, kHandFillAlpha));
        p.drawRoundedRect(g.hand, kHandRadius, kHandRadius);
        p.setFont(handFont());
        p.setPen(ui::argb(kHandText));
        p.drawText(g.hand, Qt::AlignCenter, handText(*fields_.handOrder));
    }
    if (!g.emoji.isEmpty()) {
        p.setFont(emojiFont());
        // The hand chip leaves its own text colour in the pen, so it is set again here.
        p.setPen(Qt::white);
        p.drawText(g.emoji, Qt::AlignCenter, statusEmoji(fields_.userStatus));
    }
    if (g.name.width() > 0) {
        const QFont font = nameFont();
        const QFontMetricsF fm(font);
        const QString shown = shownName(g.name.width());
        // The name is drawn as an outline so that both shadows can follow the letters. The glow
        // goes first, then the dark shadow 1 lower, then the fill on top.
        QPainterPath text;
        // Centres the font's line in the box, then goes down by the ascent, since addText places
        // text by its baseline.
        const qreal baseline = g.name.top() + (g.name.height() - fm.height()) / 2 + fm.ascent();
        const qreal x = g.name.left() + (g.name.width() - fm.horizontalAdvance(shown)) / 2;
        text.addText(QPointF(x, baseline), font, shown);
        ui::drawShadow(p, text, palette.glow, kNameGlowBlur);
        ui::drawShadow(p, text, ui::argb(kNameShadow), kNameShadowBlur, QPointF(0, 1));
        // Without this the pen left by an earlier part would outline the letters.
        p.setPen(Qt::NoPen);
        p.setBrush(palette.lightText);
        p.drawPath(text);
    }
    if (!g.sound.isEmpty())
        ui::drawIcon(p, g.sound, QStringLiteral("volume_off"), ui::argb(kMutedIcon));
    if (!g.mic.isEmpty())
        ui::drawIcon(p, g.mic, fields_.micMuted ? QStringLiteral("mic_off") : QStringLiteral("mic"),
                     fields_.micMuted ? ui::argb(kMutedIcon) : palette.gradStart);
    if (!g.badge.isEmpty())
        TilmoVipBadge::paint(p, g.badge.topLeft(), tier(), VipBadgeVariant::Compact);
}

// Checked in two steps: size and ratio while the fields stand, then the key once setFields has
// dropped contentFor_. A change that is not part of the content, such as another avatar, ends at
// the second check with the old picture. Whatever paintContent comes to draw from the fields must
// also go into the key.
QPixmap TilmoVipOnlineCard::contentLayer(const QRectF &body, qreal dpr) const
{
    // Same fields, size and ratio: the same picture, without making its key again.
    if (!content_.isNull() && contentFor_ && *contentFor_ == std::make_pair(body.size(), dpr))
        return content_;
    const auto &f = fields_;
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6%7%8%9|%10|%11x%12@%13")
                            .arg(f.tier, f.nickname, theme(), effect(), f.userStatus)
                            .arg(int(f.onSeat))
                            .arg(int(f.micMuted))
                            .arg(int(f.soundMuted))
                            .arg(int(bool(f.onProfile)))
                            .arg(f.handOrder ? *f.handOrder : 0)
                            .arg(body.width())
                            .arg(body.height())
                            .arg(dpr);
    contentFor_ = std::make_pair(body.size(), dpr);
    if (key == contentKey_ && !content_.isNull())
        return content_;
    QPixmap pm((body.size() * dpr).toSize());
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setClipRect(QRectF(QPointF(), body.size()));
        // Drawn here, not from a cached layer: the content is drawn once per look, and the
        // layer would stay in the cache unread.
        background().paintShade(p, body.size());
        paintContent(p, QRectF(QPointF(), body.size()));
    }
    content_ = pm;
    contentKey_ = key;
    return content_;
}

QPixmap TilmoVipOnlineCard::bodyLayer(const QRectF &body, qreal dpr) const
{
    // Must come first: it refreshes contentKey_, which the check below compares. That key holds
    // the size and the ratio too, so they need no check of their own.
    const QPixmap content = contentLayer(body, dpr);
    // Without a movie the frame stays -1, so the body is redrawn only when the content changes.
    const int frame = movie_ ? movie_->currentFrame() : -1;
    if (!body_.isNull() && bodyKey_ == contentKey_ && bodyMovie_ == movie_.get() &&
        bodyFrame_ == frame)
        return body_;
    const QSize pixels = (body.size() * dpr).toSize();
    // The pixmap is kept while its size and ratio hold, so a new movie frame does not allocate a
    // new one.
    if (body_.size() != pixels || body_.devicePixelRatio() != dpr) {
        body_ = QPixmap(pixels);
        body_.setDevicePixelRatio(dpr);
    }
    body_.fill(Qt::transparent);
    {
        QPainter q(&body_);
        background().paintUnderShade(q, QRectF(QPointF(), body.size()), movie_.get());
        vipslices::drawPixmap(q, QPointF(), content);
    }
    bodyKey_ = contentKey_;
    bodyMovie_ = movie_.get();
    bodyFrame_ = frame;
    return body_;
}

void TilmoVipOnlineCard::paint(QPainter &p, const QRectF &outer) const
{
    // A body no wider than its two corner radii, 30 in all, is not painted.
    const Geometry g = geometry(outer);
    if (g.body.width() <= 2 * kRadius)
        return;
    const qreal dpr = vipsprites::devicePixelRatio(p);
    const double t = ctrl_.value();
    p.save();

    // The breathing shadow: one picture per whole blur step, its alpha set by the opacity.
    const BodyGlow glow = bodyGlow(t);
    const qreal blur =
        kGlowBlur + std::round((glow.blurRadius - kGlowBlur) / kBlurStep) * kBlurStep;
    // The shadow is rendered at full alpha and faded by the painter's opacity. With the breathing
    // alpha left in the colour, each frame would have a key and a picture of its own.
    QColor solid = glow.color;
    solid.setAlpha(255);
    const QList<QColor> fill = background().gradient();
    // The middle of the shadows may be left out only if no stop of the gradient lets them show
    // through. The empty check is needed because all_of is true for an empty list.
    const bool opaque =
        !fill.isEmpty() &&
        std::all_of(fill.begin(), fill.end(), [](const QColor &c) { return c.alpha() == 255; });
    p.setOpacity(glow.color.alphaF());
    drawBodyShadow(p, g.body.topLeft(), g.body.size(), solid, blur, {}, kGlowSpread, dpr, opaque);
    p.setOpacity(1.0);
    drawBodyShadow(p, g.body.topLeft(), g.body.size(), ui::argb(kDropShadow), kDropShadowBlur,
                   QPointF(0, kDropShadowY), 0, dpr, opaque);

    // The body's own fill lies under the background's opaque gradient: the background alone,
    // with the effect's frame and the content, changing only with the frame.
    vipslices::drawPixmap(p, g.body.topLeft(), bodyLayer(g.body, dpr));
    // Drawn afresh on each paint because it follows the clock, and over the body picture so that
    // it stays on top of the movie and the content.
    livePainter(t).paint(p, g.body);

    const VipAvatarLook avatar{fields_.tier, fields_.avatar, fields_.customAvatarUrl,
                               fields_.baseUrl, kAvatarSize};
    // A built-in photo never changes: its picture is kept rather than looked up each frame.
    // One from the network may still arrive, so that one is asked for again.
    if (!TilmoVipAvatar::photoUrl(avatar).isEmpty()) {
        vipslices::drawPixmap(p, g.avatar.topLeft(), TilmoVipAvatar::render(avatar, dpr));
    } else {
        // avatar_ is cleared by setFields, so here only the ratio can make it stale, as when the
        // window moves to another screen. The avatar goes last to lie over the border and the
        // body's top edge.
        if (avatar_.isNull() || avatarDpr_ != dpr) {
            avatar_ = TilmoVipAvatar::render(avatar, dpr);
            avatarDpr_ = dpr;
        }
        vipslices::drawPixmap(p, g.avatar.topLeft(), avatar_);
    }
    p.restore();
}

// ---- card set ------------------------------------------------------------------------------

TilmoVipOnlineCard *TilmoVipCardSet::put(const QString &key, TilmoVipOnlineCardFields fields)
{
    if (TilmoVipOnlineCard *card = cards_.value(key)) {
        card->setFields(std::move(fields));
        return card;
    }
    auto *card = new TilmoVipOnlineCard(std::move(fields), this);
    connect(card, &TilmoVipOnlineCard::changed, this, [this, key] { Q_EMIT changed(key); });
    cards_.insert(key, card);
    return card;
}

void TilmoVipCardSet::keepOnly(const QSet<QString> &keys)
{
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (keys.contains(it.key())) {
            ++it;
            continue;
        }
        TilmoVipOnlineCard *card = it.value();
        // Taken out of the table first, so that a later put with the same key makes a new card
        // instead of finding this one.
        it = cards_.erase(it);
        // The card lives on until the event loop deletes it and is still connected. Stopping it
        // keeps it from reporting frames under a key that may already belong to a new card.
        card->setActive(false);
        // Deferred because the list may be rebuilt from inside one of this card's own callbacks.
        card->deleteLater();
    }
}

// Safe to repeat on every scroll: setActive ignores a card already in the wanted state, so running
// cards are not restarted. Keys without a card have no effect.
void TilmoVipCardSet::setShown(const QSet<QString> &keys)
{
    for (auto it = cards_.cbegin(); it != cards_.cend(); ++it)
        it.value()->setActive(keys.contains(it.key()));
}

int TilmoVipCardSet::animating() const
{
    int n = 0;
    for (const TilmoVipOnlineCard *card : cards_)
        n += card->active() ? 1 : 0;
    return n;
}

} // namespace tilmo
