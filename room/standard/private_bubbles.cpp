/*
 * Keeps a short column of round avatars for private-chat partners and paints it by hand in one
 * widget. privateBubbles() builds the list from the room state; refresh() compares it with the
 * list on screen, repaints on a difference and then has place() fit the widget to the column.
 * Painting and hit testing both take their squares from bubbleRect(), so what is drawn and what is
 * clicked stay in step. Press and release share pressed_ and longPressed_ with a single-shot
 * timer, which separates a tap from a long press. The widget starts hidden and waits for
 * setCompact(true).
 */
#include "room/standard/private_bubbles.h"

#include "platform/base/async.h"
#include "platform/base/config.h"
#include "platform/io/network_image.h"
#include "platform/ui/paint.h"
#include "room/room_widgets.h"
#include "room/standard/floating_private_sheet.h"
#include "room/state/voice_room_state.h"
#include "room/view_refresh.h"
#include "shell/look_helpers.h"
#include "shell/theme.h"
#include "vip/vip_avatar.h"
#include "vip/vip_model.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tilmo {

namespace bubbles {
using namespace std::chrono_literals;
constexpr auto kLongPress = 500ms;
constexpr qsizetype kMaxBubbles = 4;
constexpr int kFromLeft = 8;
constexpr int kFromTop = 10;
constexpr qreal kBelow = 10;
constexpr qreal kGlowBlur = 12;
constexpr qreal kGlowSpread = 1;
constexpr qreal kMargin = kGlowBlur + kGlowSpread; // room for the glow around each bubble

constexpr qreal kPlainRadius = 21;
constexpr qreal kRingWidth = 2;
constexpr qreal kRingSpace = 2;
// Picture, space and ring on both sides: 2 * (21 + 2 + 2) = 50, slightly less than the side of a
// VIP bubble.
constexpr qreal kPlainSide = 2 * (kPlainRadius + kRingSpace + kRingWidth);
constexpr quint32 kRing = 0xFF35D9FF;
constexpr quint32 kPlainGlow = 0x8835D9FF;
constexpr quint32 kPlainFill = 0xFF0B1024;
constexpr qreal kVipSide = 54;

constexpr quint32 kBadgeFill = 0xFFE11D48;
constexpr qreal kBadgeRadius = 12;
constexpr qreal kBadgeRing = 1.2;
constexpr qreal kBadgeOverlap = 2;
constexpr qreal kBadgeText = 10;
constexpr qreal kBadgeHeight = 18;
constexpr qreal kBadgePad = 5;

constexpr const char *kNone = "none";
constexpr const char *kVisitor = "visitor";
constexpr const char *kNoName = "خاص";
constexpr int kAvatarMin = 1;
constexpr int kAvatarMax = 34;
} // namespace bubbles

using namespace bubbles;

QList<PrivateBubble> privateBubbles(const VoiceRoomState &s)
{
    const QString me = s.session().id();
    const QSet<QString> &hidden = s.privateChat().hiddenBubbles();
    // Each peer keeps the place of its first appearance.
    QList<QString> peers;
    QSet<QString> seen;
    auto take = [&](const QString &peer) {
        if (seen.contains(peer))
            return;
        // Noted before the filters run, so a repeated id ends at the lookup above, whether it was
        // taken or turned away.
        seen.insert(peer);
        if (!peer.isEmpty() && peer != me && !hidden.contains(peer))
            peers.append(peer);
    };
    const OrderedMap<int> &unread = s.privateChat().unreadCounts();
    for (const QString &peer : unread.keys())
        take(peer);
    // For a message of mine the partner is the recipient, otherwise the sender. A partner already
    // taken from the unread counts keeps that earlier place.
    for (const RoomChatMessage &m : s.chat().messages())
        if (m.isPrivate())
            take(m.senderId() == me ? m.recipientId() : m.senderId());

    QList<PrivateBubble> list;
    for (const QString &peer : peers) {
        // Own and hidden ids are gone by now, so the limit counts bubbles that really show: of six
        // partners left, the first four get one.
        if (list.size() == kMaxBubbles)
            break;
        PrivateBubble b;
        b.peerId = peer;
        b.unread = unread.value(peer, 0);
        // The name is the presence nickname if there is one, else that of the first message in the
        // list sent by this peer, public messages included, else the fixed text.
        const std::optional<PresenceUser> user = s.presence().user(peer);
        if (user && user->has(QStringLiteral("nickname"))) {
            b.name = user->nickname();
        } else {
            b.name = QString::fromUtf8(kNoName);
            for (const RoomChatMessage &m : s.chat().messages())
                if (m.senderId() == peer) {
                    b.name = m.nickname();
                    break;
                }
        }
        // The framed avatar draws only the built-in pictures there are.
        b.avatar =
            std::clamp(user ? jsonInt(user->avatar()).value_or(1) : 1, kAvatarMin, kAvatarMax);
        // A peer absent from presence, or without a role there, counts as a visitor when the tier
        // is worked out.
        const QJsonValue role = user && user->has(QStringLiteral("role"))
                                    ? user->value(QStringLiteral("role"))
                                    : QJsonValue(QString::fromLatin1(kVisitor));
        b.tier = parseTilmoVipTier(user ? user->vipTier() : QJsonValue(), role);
        b.customAvatarUrl = user ? user->customAvatarUrl() : QString();
        list.append(b);
    }
    return list;
}

// ---- widget --------------------------------------------------------------------------------

namespace {
// paintEvent() picks its drawing path by the same tier test. The two must agree, or the picture
// would not fit its square.
qreal sideOf(const PrivateBubble &b)
{
    return b.tier == QLatin1String(kNone) ? kPlainSide : kVipSide;
}
} // namespace

PrivateBubbles::PrivateBubbles(VoiceRoomState *state, QWidget *host)
    : QWidget(host)
    , state_(state)
    , host_(host)
{
    setObjectName(QStringLiteral("privateBubbles"));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    host_->installEventFilter(this);
    longPress_.setSingleShot(true);
    longPress_.setInterval(kLongPress);
    connect(&longPress_, &QTimer::timeout, this, [this] {
        if (pressed_ < 0)
            return;
        // The timer fires while the button is still down; this flag makes the coming release skip
        // the tap.
        longPressed_ = true;
        longPressBubble(pressed_);
    });
    // Custom avatars may arrive after the first paint, so a settled image load asks for another
    // one.
    connect(&NetworkImages::instance(), &NetworkImages::settled, this,
            qOverload<>(&QWidget::update));
    (new ViewRefresh(this, [this] { refresh(); }))
        ->on(state_->privateChat())
        .on(state_->chat())
        .on(state_->presence());
    setVisible(false);
}

void PrivateBubbles::setCompact(bool compact)
{
    compact_ = compact;
    // Outside the compact layout no bubbles are drawn.
    setVisible(compact);
    if (compact) {
        refresh();
        // Siblings created later in the host would otherwise lie over the bubbles.
        raise();
    }
}

void PrivateBubbles::refresh()
{
    QList<PrivateBubble> next = privateBubbles(*state_);
    if (next != bubbles_) {
        bubbles_ = std::move(next);
        update();
    }
    place();
}

QSize PrivateBubbles::sizeHint() const
{
    // Without bubbles the widget shrinks to nothing and takes no clicks from the chat below it.
    if (bubbles_.isEmpty())
        return QSize(0, 0);
    qreal h = 0;
    qreal w = 0;
    for (const PrivateBubble &b : bubbles_) {
        h += sideOf(b) + kBelow;
        w = std::max(w, sideOf(b));
    }
    // The loop adds a gap after each bubble, so the last gap comes off again. Two plain bubbles: h
    // = 2 * 60 = 120, giving 120 - 10 + 26 = 136 high and 50 + 26 = 76 wide.
    return QSize(int(std::ceil(w + 2 * kMargin)), int(std::ceil(h - kBelow + 2 * kMargin)));
}

void PrivateBubbles::place()
{
    const QSize size = sizeHint();
    // Taking off the glow margin of 13 puts the widget at (-5, -3), so that the first bubble
    // itself stands at (8, 10) in the host.
    setGeometry(int(kFromLeft - kMargin), int(kFromTop - kMargin), size.width(), size.height());
}

QRectF PrivateBubbles::bubbleRect(int index) const
{
    // Sides differ by tier, so y is summed bubble by bubble: after a plain one at 13 the next
    // starts at 13 + 50 + 10 = 73. An index outside the list yields an empty rectangle.
    qreal y = kMargin;
    for (int i = 0; i < bubbles_.size(); ++i) {
        const qreal side = sideOf(bubbles_[i]);
        if (i == index)
            return QRectF(kMargin, y, side, side);
        y += side + kBelow;
    }
    return {};
}

int PrivateBubbles::bubbleAt(QPointF pos) const
{
    for (int i = 0; i < bubbles_.size(); ++i)
        if (bubbleRect(i).contains(pos))
            return i;
    return -1;
}

void PrivateBubbles::tapBubble(int index)
{
    // refresh() can shorten the list between the press and this call.
    if (index < 0 || index >= bubbles_.size())
        return;
    const PrivateBubble b = bubbles_[index];
    detach(openFloatingPrivateSheet(state_, this, b.peerId, b.name));
}

void PrivateBubbles::longPressBubble(int index)
{
    if (index < 0 || index >= bubbles_.size())
        return;
    // A copy, because hiding changes the state, and a refresh() that follows would replace
    // bubbles_ and the strings in it.
    const PrivateBubble b = bubbles_[index];
    state_->hidePrivateBubble(b.peerId, b.name);
}

void PrivateBubbles::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = bubbleAt(event->position());
    longPressed_ = false;
    if (pressed_ >= 0)
        longPress_.start();
}

void PrivateBubbles::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    longPress_.stop();
    const int pressed = pressed_;
    pressed_ = -1;
    // A tap needs the release on the bubble that was pressed; sliding off it cancels.
    if (pressed >= 0 && !longPressed_ && bubbleAt(event->position()) == pressed)
        tapBubble(pressed);
}

bool PrivateBubbles::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == host_ && event->type() == QEvent::Resize)
        place();
    // The base class returns false, so the host still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

namespace {
void paintGlow(QPainter &p, const QRectF &bubble, const QColor &color)
{
    if (color.alpha() == 0)
        return;
    // For a 50 px bubble inner is 26 and outer 38. The glow thus reaches 13 px past the bubble,
    // exactly kMargin; a larger blur without a larger margin would be clipped by the widget's
    // edge.
    const qreal inner = bubble.width() / 2 + kGlowSpread;
    const qreal outer = inner + kGlowBlur;
    QRadialGradient glow(bubble.center(), outer);
    // Same colour with zero alpha, so the fade changes opacity and not hue.
    QColor edge = color;
    edge.setAlpha(0);
    glow.setColorAt(0, color);
    glow.setColorAt(inner / outer, color);
    glow.setColorAt(1, edge);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(bubble.center(), outer, outer);
}

void paintCount(QPainter &p, const QRectF &bubble, int count)
{
    const QString text = QString::number(count);
    const QFont font = theme::cairo(kBadgeText, 900);
    // Short numbers give a circle of 18; a text 12 px wide gives 12 + 2 * 5 = 22. The pill grows
    // to the left, as its right edge is fixed to the bubble.
    const qreal w =
        std::max(kBadgeHeight, QFontMetricsF(font).horizontalAdvance(text) + 2 * kBadgePad);
    const QRectF pill(bubble.right() + kBadgeOverlap - w, bubble.top() - kBadgeOverlap, w,
                      kBadgeHeight);
    const qreal radius = std::min(kBadgeRadius, kBadgeHeight / 2);
    p.setPen(QPen(Qt::white, kBadgeRing));
    p.setBrush(ui::argb(kBadgeFill));
    p.drawRoundedRect(pill, radius, radius);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(pill, Qt::AlignCenter, text);
}
} // namespace

void PrivateBubbles::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal dpr = devicePixelRatioF();
    for (int i = 0; i < bubbles_.size(); ++i) {
        const PrivateBubble &b = bubbles_[i];
        const QRectF r = bubbleRect(i);
        if (b.tier == QLatin1String(kNone)) {
            paintGlow(p, r, ui::argb(kPlainGlow));
            p.setPen(QPen(ui::argb(kRing), kRingWidth));
            p.setBrush(ui::argb(kPlainFill));
            // A pen is centred on its path, so half its width goes inward to keep the ring inside
            // the square.
            const qreal ringInset = kRingWidth / 2;
            p.drawEllipse(r.adjusted(ringInset, ringInset, -ringInset, -ringInset));
            // Ring and space take 4 px on each side, leaving 50 - 8 = 42 for the picture, twice
            // its radius.
            const qreal inset = kRingWidth + kRingSpace;
            p.drawPixmap(r.topLeft() + QPointF(inset, inset),
                         tilmoAvatar(QJsonValue(b.avatar), kPlainRadius, dpr));
        } else {
            paintGlow(p, r, vipPaletteFor(b.tier).glow);
            TilmoVipAvatar::paint(
                p, r.topLeft(),
                VipAvatarLook{b.tier, b.avatar, b.customAvatarUrl, backendBaseUrl(), kVipSide});
        }
        if (b.unread > 0)
            paintCount(p, r, b.unread);
    }
}

} // namespace tilmo
