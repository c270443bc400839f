/*
 * Paints one room of the lobby as a card and turns a click or a key press on it into tapped(). The
 * small getters decide what is shown from the room record, and paintEvent draws the card from
 * their results together with the hover, press and focus state and the ripple's progress. The
 * mouse handlers change that state and ask for a repaint, as do the ripple's ticks and the arrival
 * of the room's picture. Positions are worked out from the reading edge and mirrored in one place,
 * so a new element needs no right-to-left arithmetic of its own.
 */
#include "shell/lobby_card.h"

#include "platform/io/network_image.h"
#include "platform/ui/animation_controller.h"
#include "platform/ui/icons.h"
#include "platform/ui/paint.h"
#include "platform/base/assets.h"
#include "shell/theme.h"
#include "vip/vip_model.h"
#include "platform/ui/palette.h"

#include <QConicalGradient>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tilmo {

namespace lobby {
constexpr int kGlowMargin = 10; // reserved around the body for the VIP glow
constexpr qreal kRadius = 20;
// Colours are written 0xAARRGGBB. The fill is 80 % opaque at the top (0xCC) and 70 % at the bottom
// (0xB3), so what lies behind the card shows through.
constexpr quint32 kFillTop = 0xCC1B1142;
constexpr quint32 kFillBottom = 0xB30D0726;
constexpr quint32 kHover = 0x12FFFFFF;
constexpr quint32 kRipple = 0x26FFFFFF;
constexpr std::chrono::milliseconds kRippleDuration{420};
constexpr qreal kVipBorder = 1.6;
constexpr qreal kVipGlowBlur = 16;
constexpr qreal kPlainBorder = 1.0;
constexpr quint32 kGoldBorder = palette::kGoldSoft;
constexpr quint32 kPurpleBorder = 0x997B2CBF;
constexpr qreal kPadding = 14;
constexpr qreal kPicture = 84;
constexpr qreal kRing = 3;
// The last colour repeats the first, so the sweep closes around the ring without a visible seam.
constexpr quint32 kRingColors[] = {palette::kGold, palette::kMagentaGlow, palette::kAccent, palette::kGold};
constexpr quint32 kPictureBackdrop = palette::kAvatarBackdrop;
constexpr qreal kColumnGap = 14;
// Row positions count from the top of the body: row 1 covers 16 to 42, row 2 46 to 68 and row 3 76
// to 102, which leaves 20 below in a body of 122. They are fixed, while the picture is centred on
// the actual height, so a change of kCardHeight means adjusting them too.
constexpr qreal kRow1Top = 16;
constexpr qreal kRow1Height = 26;
constexpr qreal kRow2Top = 46;
constexpr qreal kRow2Height = 22;
constexpr qreal kRow3Top = 76;
constexpr qreal kPillHeight = 26;
// Half of kPillHeight, which makes the pill's ends full half circles; change the two together.
constexpr qreal kPillRadius = 13;
constexpr qreal kPillPadH = 11;
constexpr qreal kInlineGap = 8;
constexpr qreal kBadgeHeight = 20;
constexpr qreal kBadgeRadius = 8;
constexpr qreal kBadgePadH = 8;
constexpr qreal kBadgeSize = 9.5;
constexpr qreal kNameSize = 16.5;
constexpr quint32 kNameColor = palette::kTextPrimary;
constexpr qreal kLockSize = 16;
constexpr quint32 kLockColor = palette::kGold;
constexpr qreal kDescriptionSize = 12.5;
constexpr quint32 kDescriptionColor = palette::kTextSecondary;
constexpr qreal kLiveDot = 7;
constexpr quint32 kLiveDotColor = palette::kSuccess;
constexpr quint32 kLiveBg = 0x2232FF7E;
constexpr quint32 kLiveBorder = 0x5532FF7E;
constexpr qreal kLiveSize = 10.5;
constexpr quint32 kLiveText = 0xFFE8FFF0;
constexpr quint32 kEnterFrom = palette::kGold;
constexpr quint32 kEnterTo = palette::kGoldDeep;
constexpr quint32 kEnterText = palette::kOnGold;
constexpr quint32 kClosedBg = palette::kRoseHaze;
constexpr quint32 kClosedBorder = 0x88FF4D6D;
constexpr quint32 kClosedText = palette::kRoseText;
constexpr qreal kActionSize = 12.5;
} // namespace lobby

using namespace lobby;

namespace {

qreal textWidth(const QFont &font, const QString &text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

} // namespace

LobbyCard::LobbyCard(RoomInfo room, int index, QWidget *parent)
    : QWidget(parent)
    , room_(std::move(room))
    , index_(index)
    , ripple_(new ui::AnimationController(kRippleDuration, this))
{
    setObjectName(QStringLiteral("LobbyCard"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Focus comes by the Tab key and not by a click, so the dotted focus frame does not appear for
    // mouse users.
    setFocusPolicy(Qt::TabFocus);
    // Read from room_, since the parameter has already been moved from. The tooltip gives the full
    // name, which the card may show cut short.
    setToolTip(room_.name());
    connect(ripple_, &ui::AnimationController::ticked, this, qOverload<>(&QWidget::update));
    // The signal reports addresses of other pictures too, hence the comparison. With this as the
    // context object, the connection ends when the card is destroyed.
    connect(&NetworkImages::instance(), &NetworkImages::settled, this, [this](const QString &url) {
        if (url == remotePicture())
            update();
    });
}

// The height adds the glow margin on both sides: 122 + 2 * 10 = 142, which leaves the body its
// full 122.
QSize LobbyCard::sizeHint() const
{
    return {360, kCardHeight + 2 * kGlowMargin};
}

// Tiers other than "none" count as VIP, so a new tier name gets the badge and the thicker border
// without a change here.
bool LobbyCard::isVip() const
{
    return room_.vipTier() != QLatin1String("none");
}

QString LobbyCard::remotePicture() const
{
    const QString url = room_.imageUrl();
    return url.startsWith(QLatin1String("https://")) ? url : QString();
}

bool LobbyCard::showsRoomPicture() const
{
    const QString url = remotePicture();
    return !url.isEmpty() && !NetworkImages::instance().image(url).isNull();
}

// Returns either a web address or an asset path, so the caller must know which one it has. The
// built-in pictures alternate by position: cards 0 and 2 get the public picture, cards 1 and 3 the
// café.
QString LobbyCard::pictureKey() const
{
    if (showsRoomPicture())
        return remotePicture();
    return QString::fromLatin1(index_ % 2 == 1 ? kCafePicture : kPublicPicture);
}

QString LobbyCard::descriptionText() const
{
    // Trimmed first, so a description of nothing but spaces also gives way to the default text.
    const QString description = room_.description().trimmed();
    return description.isEmpty() ? QString::fromUtf8(kDefaultDescription) : description;
}

QString LobbyCard::actionText() const
{
    return QString::fromUtf8(room_.closed() ? kClosed : kEnter);
}

// A closed room shows the lock even when it has no password.
bool LobbyCard::showsLock() const
{
    return room_.isProtected() || room_.closed();
}

// Draws from back to front: glow, fill, hover, ripple, border, picture, the three text rows and
// last the focus frame. Changing that order changes what covers what.
void LobbyCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool rtl = ui::isRtl(this);
    const QRectF body =
        QRectF(rect()).adjusted(kGlowMargin, kGlowMargin, -kGlowMargin, -kGlowMargin);
    // Layout is computed from the reading edge of the body and mirrored once here.
    const ui::Mirror mirror(rtl, body.width());
    // Takes a rectangle measured from the body's reading edge and returns it in widget
    // coordinates. In a body 340 wide the picture starts at 14; in right-to-left it lands at 340 -
    // 14 - 84 = 242.
    auto place = [&](const QRectF &logical) {
        return mirror(logical).translated(body.topLeft());
    };
    // AlignAbsolute stops Qt from swapping left and right again in a right-to-left layout; the
    // side has already been chosen here.
    const Qt::Alignment startAlign = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);

    const bool vip = isVip();
    const TilmoVipPalette &palette = vipPaletteFor(room_.vipTier());
    QPainterPath shape;
    shape.addRoundedRect(body, kRadius, kRadius);
    if (vip && palette.glow.alpha() > 0)
        ui::drawBoxShadow(p, body, kRadius, palette.glow, kVipGlowBlur);
    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0, ui::argb(kFillTop));
    fill.setColorAt(1, ui::argb(kFillBottom));
    p.fillPath(shape, fill);
    if (hovered_)
        p.fillPath(shape, ui::argb(kHover));
    if (ripple_->isAnimating() || pressed_) {
        p.save();
        p.setClipPath(shape);
        // The body's diagonal is the farthest the wave has to travel, so at full size it covers
        // the body even when the press was in a corner.
        const qreal reach = std::hypot(body.width(), body.height());
        // While the button is held after the animation has ended, the wave stays at full size.
        // Once released it fades as it grows: at t = 0.25 it keeps 75 % of its opacity, at t = 1
        // nothing.
        const qreal t = pressed_ && !ripple_->isAnimating() ? 1.0 : ripple_->value();
        QColor wave = ui::argb(kRipple);
        wave.setAlphaF(wave.alphaF() * float(pressed_ ? 1.0 : 1.0 - t));
        p.setPen(Qt::NoPen);
        p.setBrush(wave);
        p.drawEllipse(pressAt_, reach * t, reach * t);
        p.restore();
    }
    const int online = room_.onlineCount();
    // A VIP room takes its tier's colour whatever the number of people. Other rooms are gold with
    // someone online and purple when empty.
    const QColor border = vip ? palette.accent : ui::argb(online > 0 ? kGoldBorder : kPurpleBorder);
    const qreal borderWidth = vip ? kVipBorder : kPlainBorder;
    p.setPen(QPen(border, borderWidth));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the path moves in by half the width (0.8 for a VIP border)
    // to keep the stroke inside the body.
    p.drawRoundedRect(
        body.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2),
        kRadius, kRadius);

    // Picture in its ring.
    const QRectF ring = place(QRectF(kPadding, (body.height() - kPicture) / 2, kPicture, kPicture));
    QConicalGradient sweep(ring.center(), 90);
    const int stops = int(std::size(kRingColors));
    for (int i = 0; i < stops; ++i)
        sweep.setColorAt(qreal(i) / (stops - 1), ui::argb(kRingColors[i]));
    p.setPen(Qt::NoPen);
    p.setBrush(sweep);
    p.drawEllipse(ring);
    const QRectF inner = ring.adjusted(kRing, kRing, -kRing, -kRing);
    p.setBrush(ui::argb(kPictureBackdrop));
    p.drawEllipse(inner);
    const QPixmap picture = showsRoomPicture() ? NetworkImages::instance().image(remotePicture())
                                               : assetPixmap(pictureKey());
    if (!picture.isNull()) {
        p.save();
        QPainterPath clip;
        clip.addEllipse(inner);
        p.setClipPath(clip);
        p.drawPixmap(inner, picture, ui::coverSource(picture.size(), inner));
        p.restore();
    }

    // With a body 340 wide, the text column starts at 14 + 84 + 14 = 112 and is 340 - 112 - 14 =
    // 214 wide. The lower bound of 0 covers a card narrower than its fixed parts.
    const qreal columnX = kPadding + kPicture + kColumnGap;
    const qreal columnW = std::max<qreal>(0, body.width() - columnX - kPadding);

    // Row 1: badge, name, lock.
    qreal x = columnX;
    if (vip) {
        const QFont badgeFont = theme::orbitron(kBadgeSize, 800);
        const QString badge = QString::fromLatin1(kVipBadge);
        const qreal w = textWidth(badgeFont, badge) + 2 * kBadgePadH;
        const QRectF r =
            place(QRectF(x, kRow1Top + (kRow1Height - kBadgeHeight) / 2, w, kBadgeHeight));
        p.setPen(QPen(palette.accent, 1));
        p.setBrush(palette.badgeBg);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), kBadgeRadius, kBadgeRadius);
        p.setFont(badgeFont);
        p.setPen(palette.badgeText);
        p.drawText(r, Qt::AlignCenter, badge);
        x += w + kInlineGap;
    }
    // The lock's space is set aside before the name is shortened. In a column of 214 without a
    // badge the name gets 214 - 24 = 190, so the lock still fits behind a long name.
    const qreal lockSpace = showsLock() ? kLockSize + kInlineGap : 0;
    const QFont nameFont = theme::cairo(kNameSize, 800);
    const qreal nameRoom = std::max<qreal>(0, columnX + columnW - x - lockSpace);
    const QString name = QFontMetricsF(nameFont).elidedText(room_.name(), Qt::ElideRight, nameRoom);
    // The lock follows the drawn text, not the reserved width, so it stays close to a short name.
    const qreal nameW = std::min(nameRoom, textWidth(nameFont, name));
    p.setFont(nameFont);
    p.setPen(ui::argb(kNameColor));
    p.drawText(place(QRectF(x, kRow1Top, nameRoom, kRow1Height)), startAlign | Qt::AlignVCenter,
               name);
    if (showsLock()) {
        const QRectF lock =
            place(QRectF(x + nameW + kInlineGap, kRow1Top + (kRow1Height - kLockSize) / 2,
                         kLockSize, kLockSize));
        ui::drawIcon(p, lock, QStringLiteral("lock"), ui::argb(kLockColor));
    }

    // Row 2: description.
    const QFont descriptionFont = theme::cairo(kDescriptionSize, 600);
    p.setFont(descriptionFont);
    p.setPen(ui::argb(kDescriptionColor));
    p.drawText(
        place(QRectF(columnX, kRow2Top, columnW, kRow2Height)), startAlign | Qt::AlignVCenter,
        QFontMetricsF(descriptionFont).elidedText(descriptionText(), Qt::ElideRight, columnW));

    // Row 3: live pill at the start, action pill at the end.
    const QFont liveFont = theme::orbitron(kLiveSize, 700);
    const QString live = QString::number(online) + QStringLiteral(" Live");
    const qreal liveW = kPillPadH * 2 + kLiveDot + kInlineGap * 0.75 + textWidth(liveFont, live);
    const QRectF livePill = place(QRectF(columnX, kRow3Top, liveW, kPillHeight));
    p.setPen(QPen(ui::argb(kLiveBorder), 1));
    p.setBrush(ui::argb(kLiveBg));
    p.drawRoundedRect(livePill, kPillRadius, kPillRadius);
    const QRectF dot = place(
        QRectF(columnX + kPillPadH, kRow3Top + (kPillHeight - kLiveDot) / 2, kLiveDot, kLiveDot));
    p.setPen(Qt::NoPen);
    p.setBrush(ui::argb(kLiveDotColor));
    p.drawEllipse(dot);
    p.setFont(liveFont);
    p.setPen(ui::argb(kLiveText));
    const qreal liveTextX = columnX + kPillPadH + kLiveDot + kInlineGap * 0.75;
    p.save();
    // Forced left to right, as a right-to-left paragraph would show "5 Live" with the number after
    // the word. The surrounding save and restore keep this from reaching the action text.
    p.setLayoutDirection(Qt::LeftToRight);
    // Exactly the text's width beside the dot, so the pill's end padding stays on the outside
    // in either direction.
    p.drawText(place(QRectF(liveTextX, kRow3Top, textWidth(liveFont, live), kPillHeight)),
               Qt::AlignCenter, live);
    p.restore();

    const QFont actionFont = theme::cairo(kActionSize, 900);
    const QString action = actionText();
    const qreal actionW = textWidth(actionFont, action) + 2 * kPillPadH + kInlineGap;
    const QRectF actionPill =
        place(QRectF(columnX + columnW - actionW, kRow3Top, actionW, kPillHeight));
    if (room_.closed()) {
        p.setPen(QPen(ui::argb(kClosedBorder), 1));
        p.setBrush(ui::argb(kClosedBg));
    } else {
        QLinearGradient gold(actionPill.topLeft(), actionPill.topRight());
        gold.setColorAt(0, ui::argb(kEnterFrom));
        gold.setColorAt(1, ui::argb(kEnterTo));
        p.setPen(Qt::NoPen);
        p.setBrush(gold);
    }
    p.drawRoundedRect(actionPill, kPillRadius, kPillRadius);
    p.setFont(actionFont);
    p.setPen(ui::argb(room_.closed() ? kClosedText : kEnterText));
    p.drawText(actionPill, Qt::AlignCenter, action);

    if (hasFocus()) {
        p.setPen(QPen(ui::argb(kEnterFrom), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // The radius shrinks by the same 3 as the frame, which keeps its corners parallel to the
        // card's.
        p.drawRoundedRect(body.adjusted(3, 3, -3, -3), kRadius - 3, kRadius - 3);
    }
}

void LobbyCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    pressed_ = true;
    pressAt_ = event->position();
    // Reset before forward, so that a press during a running ripple starts a new wave at the new
    // point.
    ripple_->reset();
    ripple_->forward();
    update();
}

void LobbyCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !pressed_)
        return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    update();
    // Releasing outside the widget cancels the tap. The test uses the whole widget, glow margin
    // included. The signal passes a reference to the card's own record, so a receiver that needs
    // it after the card is gone must copy it.
    if (rect().contains(event->position().toPoint()))
        Q_EMIT tapped(room_);
}

void LobbyCard::enterEvent(QEnterEvent *event)
{
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void LobbyCard::leaveEvent(QEvent *event)
{
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void LobbyCard::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        Q_EMIT tapped(room_);
        // Returning without the base class leaves the event accepted, so the key does not travel
        // on to the parent widget.
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tilmo
