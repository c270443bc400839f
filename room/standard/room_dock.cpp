/*
 * Builds and runs the bottom row of a voice room: a message box beside three round controls for
 * the raised hand, the speaker and the microphone. Free functions turn the room state into specs,
 * StandardDock::refresh hands these to the SleekOrbs, and each orb fades from its shown look to
 * the new one. Clicks act on the room or view state, and the changed state leads back to refresh
 * through ViewRefresh. An orb paints its disc itself but its glow through the room's underlay, as
 * the glow reaches beyond the widget. The message box picks its own light or dark look, since that
 * depends on the chat colour as well as on the theme.
 */
#include "room/standard/room_dock.h"

#include "platform/base/async.h"
#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "room/composer_field.h"
#include "room/room_entry_points.h"
#include "room/room_view_state.h"
#include "room/room_widgets.h"
#include "room/state/voice_room_state.h"
#include "room/view_refresh.h"
#include "shell/look_helpers.h"
#include "shell/theme.h"
#include "vip/vip_model.h"
#include "vip/vip_sprites.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tilmo {

namespace dock {
using namespace std::chrono_literals;
constexpr auto kLookChange = 200ms;
// A press counts as long once it has lasted this time with the orb still held down; a shorter one
// stays an ordinary tap.
constexpr auto kLongPress = 500ms;

constexpr int kOrbSide = 40;
constexpr qreal kOrbIcon = 20;
constexpr qreal kActiveFillAlpha = 0.24;
constexpr qreal kActiveRing = 1.5;
constexpr qreal kIdleRing = 1.0;
constexpr qreal kGlowAlpha = 0.45;
constexpr qreal kGlowBlur = 12;
// The light and dark values of an orb are chosen by the room theme alone, and only for an idle
// orb; an active one takes its fill and ring from the spec's colour.
constexpr quint32 kIdleFillLight = kLightRoomLook.orbIdleFill;
constexpr quint32 kIdleFillDark = kDarkRoomLook.orbIdleFill;
constexpr quint32 kIdleRingLight = kLightRoomLook.orbIdleRing;
constexpr quint32 kIdleRingDark = kDarkRoomLook.orbIdleRing;
constexpr quint32 kIconDisabled = palette::kTextDisabled;
constexpr quint32 kIconLight = kLightRoomLook.orbIcon;
constexpr quint32 kIconDark = kDarkRoomLook.orbIcon;
constexpr qreal kOrbBadgeSize = 8.5;
constexpr qreal kOrbBadgeLift = 4;

constexpr int kPadSide = 8;
constexpr int kPadTop = 4;
constexpr int kPadBottom = 6;
constexpr int kComposerGap = 7;
constexpr int kOrbGap = 6;

constexpr int kBoxHeight = 42;
// More than half the box's painted height (42 less the 1.1 ring, so 20.45), which Qt caps at that
// half, so the ends come out fully round.
constexpr qreal kBoxRadius = 22;
constexpr qreal kBoxRing = 1.1;
// The box's fill and ring follow lightBox_, not the theme: a dark theme with a dark chat colour
// still gets the light box. The emoji and reaction colours further down follow the theme only.
constexpr quint32 kBoxLight = kLightRoomLook.composerBox;
constexpr quint32 kBoxDark = kDarkRoomLook.composerBox;
constexpr quint32 kBoxRingPrivate = 0xAA35D9FF;
constexpr quint32 kBoxRingLight = kLightRoomLook.composerRing;
constexpr quint32 kBoxRingDark = kDarkRoomLook.composerRing;
constexpr int kBoxPadSide = 6;
constexpr int kBoxButton = 32;
constexpr int kBoxIcon = 20;
constexpr quint32 kEmojiLight = kLightRoomLook.composerEmoji;
constexpr quint32 kEmojiDark = kDarkRoomLook.composerEmoji;
constexpr quint32 kReactionOpen = 0xFFFF6B81;
constexpr quint32 kReactionLight = kLightRoomLook.composerReaction;
constexpr quint32 kReactionDark = kDarkRoomLook.composerReaction;
constexpr quint32 kSendPrivate = palette::kAccent;
constexpr quint32 kSendPublic = palette::kGold;
constexpr qreal kFieldSizeCompact = 14;
constexpr qreal kFieldSize = 16;
constexpr int kFieldWeight = 600;
constexpr int kHintInset = 8; // the field's padding and the line edit's own margin
constexpr quint32 kHintOnDark = kDarkRoomLook.composerHint;
// Darker than the light look's hint, which reads at about 4.3:1 on the light box.
constexpr quint32 kHintOnLight = palette::kSlate;
constexpr qreal kDarkLuminance = 0.18;

constexpr quint32 kGold = palette::kGold;
constexpr quint32 kCyan = palette::kAccent;
constexpr quint32 kOrange = palette::kWarning;
constexpr quint32 kMicOnGreen = palette::kSuccess;
constexpr quint32 kMicOffRed = palette::kRose;

constexpr const char *kEmojiTip = "إيموجي";
constexpr const char *kReactionTip = "ريأكشنات لايف طايرة";
constexpr const char *kImageTip = "إرسال صورة في الشات (VIP)";
constexpr const char *kSendTip = "إرسال";
constexpr const char *kHintPickPeer = "اختر شخصاً...";
constexpr const char *kHintPrivateTo = "خاص إلى %1...";
constexpr const char *kHintPublic = "اكتب رسالة في العام...";
constexpr const char *kLowerHand = "إنزال اليد";
constexpr const char *kRaiseHand = "رفع اليد للدور";
constexpr const char *kMuteSpeaker = "كتم السماعة";
constexpr const char *kUnmuteSpeaker = "تشغيل السماعة";
constexpr const char *kMicMute = "كتم المايك (اضغط مطولاً للنزول)";
constexpr const char *kMicOpen = "فتح المايك (اضغط مطولاً للنزول)";
constexpr const char *kSeatDirect = "صعود على المايك";
constexpr const char *kSeatClosed = "المايكات مغلقة";
constexpr const char *kSeatPending = "في انتظار الموافقة";
constexpr const char *kSeatRequest = "طلب مايك";
} // namespace dock

using namespace dock;

// ---- the controls' rules ---------------------------------------------------------------

bool isSeated(const VoiceRoomState &s)
{
    return s.seats().seated(s.session().id());
}

bool isDarkChatColor(const QColor &color)
{
    // Undoes the sRGB transfer curve for one 0 to 255 channel, since the luminance weights apply
    // to linear light.
    auto channel = [](double c) {
        c /= 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double l = 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) +
                     0.0722 * channel(color.blue());
    // Pure blue gives 0.0722 and counts as dark; pure red gives 0.2126 and does not. A colour
    // exactly at the limit is not dark.
    return l < kDarkLuminance;
}

// Decides the look and the action of the microphone control together, so the two can't drift
// apart. It only reads the state, and the dock calls it both when refreshing and again at the
// moment of a click or long press.
MicOrb micOrbFor(const VoiceRoomState &s)
{
    MicOrb orb;
    const SeatsTopic &seats = s.seats();
    if (isSeated(s)) {
        const bool micOn = s.voice().micOn();
        orb.spec.icon = micOn ? QStringLiteral("mic") : QStringLiteral("mic_off");
        orb.spec.tip = QString::fromUtf8(micOn ? kMicMute : kMicOpen);
        orb.spec.col = ui::argb(micOn ? kMicOnGreen : kMicOffRed);
        orb.spec.active = true;
        // On a seat a tap switches the microphone and a long press leaves the seat. The control
        // stays active in both microphone states; only colour, icon and tip tell them apart.
        orb.tap = MicOrb::Tap::ToggleMic;
        orb.longPressLeaves = true;
    } else {
        const bool closed = seats.micAccess() == MicAccess::Closed;
        const bool direct = seats.micAccess() == MicAccess::Direct;
        const bool pending = seats.ownPending();
        orb.spec.col = ui::argb(kGold);
        orb.spec.active = pending;
        // Closed outranks pending here. With a request still pending in a closed room the orb
        // shows the lock, keeps its gold ring and glow because active follows pending, and has a
        // greyed icon because no tap is left.
        orb.spec.icon = closed    ? QStringLiteral("lock")
                        : pending ? QStringLiteral("hourglass_top")
                                  : QStringLiteral("mic_none");
        // Direct access outranks pending in the tip, unlike in the icon: with both set, the
        // hourglass appears with the tip for taking a seat directly, which matches the tap chosen
        // below.
        orb.spec.tip = QString::fromUtf8(direct    ? kSeatDirect
                                         : closed  ? kSeatClosed
                                         : pending ? kSeatPending
                                                   : kSeatRequest);
        // While the user is leaving or a seat action is running there is no tap, which keeps a
        // second request from starting on top of the first. Otherwise a pending request blocks the
        // tap unless access is direct, where asking again is allowed.
        if (closed || s.leaving() || seats.actionBusy())
            orb.tap = MicOrb::Tap::None;
        else if (pending)
            orb.tap = direct ? MicOrb::Tap::RequestSeat : MicOrb::Tap::None;
        else
            orb.tap = MicOrb::Tap::RequestSeat;
    }
    // Derived last from the chosen actions, so an orb with no tap is drawn disabled without each
    // branch having to say so.
    orb.spec.tappable = orb.tap != MicOrb::Tap::None;
    orb.spec.longPressable = orb.longPressLeaves;
    return orb;
}

OrbSpec handOrbFor(const VoiceRoomState &s)
{
    const bool raised = s.seats().myHandRaised();
    OrbSpec spec;
    spec.icon = QStringLiteral("back_hand");
    spec.tip = QString::fromUtf8(raised ? kLowerHand : kRaiseHand);
    spec.col = ui::argb(kGold);
    spec.active = raised;
    // The user's place in the order of raised hands, or 0 when there is none.
    spec.badgeCount = s.presence().handOrderOf(s.session().id()).value_or(0);
    spec.tappable = true;
    return spec;
}

OrbSpec speakerOrbFor(const VoiceRoomState &s)
{
    const bool soundOn = s.voice().soundOn();
    OrbSpec spec;
    spec.icon = soundOn ? QStringLiteral("volume_up") : QStringLiteral("volume_off");
    spec.tip = QString::fromUtf8(soundOn ? kMuteSpeaker : kUnmuteSpeaker);
    // An idle orb draws its icon in the theme's colour, so cyan is not seen at rest while sound is
    // on. It tints the glow as that fades out after unmuting, because the glow takes the new
    // spec's colour.
    spec.col = ui::argb(soundOn ? kCyan : kOrange);
    // Lit while the room is silenced for me.
    spec.active = !soundOn;
    spec.tappable = true;
    return spec;
}

// ---- SleekOrb ------------------------------------------------------------------------------

namespace {
// Returns the blurred halo for one colour and pixel ratio, drawn once and then kept in the
// application-wide pixmap cache. Both values are part of the key, as a halo made for another ratio
// would be scaled when drawn.
QPixmap orbGlow(const QColor &color, qreal dpr)
{
    const QString key =
        QStringLiteral("orbGlow|%1|%2").arg(color.rgba(), 0, 16).arg(QString::number(dpr));
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    // The blur's reach on each side of the disc. This must stay equal to orbGlowReach(), which
    // paintGlow uses to place the pixmap; if they differ, the halo sits off centre.
    const qreal margin = std::ceil(ui::blurSigma(kGlowBlur) * 3 + 1);
    const qreal side = kOrbSide + 2 * margin;
    pm = QPixmap(QSize(int(std::ceil(side * dpr)), int(std::ceil(side * dpr))));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is cached and returned; a pixmap must
        // not be copied or shared while it is still being painted on.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        ui::drawBoxShadow(p, QRectF(margin, margin, kOrbSide, kOrbSide), kOrbSide / 2.0, color,
                          kGlowBlur);
    }
    QPixmapCache::insert(key, pm);
    return pm;
}

qreal orbGlowReach()
{
    return std::ceil(ui::blurSigma(kGlowBlur) * 3 + 1);
}
} // namespace

SleekOrb::SleekOrb(QWidget *parent)
    : QAbstractButton(parent)
    , fade_(kLookChange)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kOrbSide, kOrbSide);
    longPressTimer_.setSingleShot(true);
    longPressTimer_.setInterval(kLongPress);
    connect(&longPressTimer_, &QTimer::timeout, this, [this] {
        // QAbstractButton drops its down state when the pointer slides off, so a hold that has
        // left the orb when the timer fires does nothing.
        if (!longPress_ || !isDown())
            return;
        // Set before the action runs, so that the coming release is swallowed whatever the action
        // changes.
        longPressed_ = true;
        longPress_();
    });
    connect(&fade_, &ui::AnimationController::ticked, this, [this] {
        update();
        // The glow lies outside this widget, so update() alone would leave its old frames on the
        // underlay. The area is the orb's rectangle grown by the glow's reach on all sides. The
        // QPointer turns null if the underlay is destroyed first.
        if (underlay_)
            underlay_->updateFrom(this, rect().adjusted(-int(orbGlowReach()), -int(orbGlowReach()),
                                                        int(orbGlowReach()), int(orbGlowReach())));
    });
}

QSize SleekOrb::sizeHint() const
{
    return QSize(kOrbSide, kOrbSide);
}

void SleekOrb::setUnderlay(RoomUnderlay *underlay)
{
    // The underlay must not be null here. It gets a callback that paints in the orb's own
    // coordinates, with the halo starting at negative positions.
    underlay_ = underlay;
    underlay->addSource(this, [this](QPainter &p, const QRect &) { paintGlow(p); });
}

void SleekOrb::setLongPressAction(std::function<void()> action)
{
    longPress_ = std::move(action);
}

// The look the current spec and theme ask for, without any fade. Fill, ring and glow depend on
// active, while the icon depends on tappable first, so an active orb without a tap keeps its ring
// but has a disabled icon.
SleekOrb::Look SleekOrb::targetLook() const
{
    Look look;
    if (spec_.active) {
        look.fill = ui::withAlpha(spec_.col, kActiveFillAlpha);
        look.ring = spec_.col;
        look.ringWidth = kActiveRing;
        look.glow = 1;
    } else {
        look.fill = ui::argb(light_ ? kIdleFillLight : kIdleFillDark);
        look.ring = ui::argb(light_ ? kIdleRingLight : kIdleRingDark);
        look.ringWidth = kIdleRing;
        look.glow = 0;
    }
    if (!spec_.tappable)
        look.icon = ui::argb(kIconDisabled);
    else if (spec_.active)
        look.icon = spec_.col;
    else
        look.icon = ui::argb(light_ ? kIconLight : kIconDark);
    return look;
}

SleekOrb::Look SleekOrb::currentLook() const
{
    // Before the first spec there is nothing to blend from, and from_ and to_ hold no colours yet.
    if (!hasLook_)
        return targetLook();
    const qreal t = fade_.value();
    // Every part moves by the same fraction: going from idle to active, halfway through the ring
    // is 1.25 wide and the glow is at 0.5.
    return {ui::lerpColor(from_.fill, to_.fill, t), ui::lerpColor(from_.ring, to_.ring, t),
            from_.ringWidth + (to_.ringWidth - from_.ringWidth) * t,
            from_.glow + (to_.glow - from_.glow) * t, ui::lerpColor(from_.icon, to_.icon, t)};
}

void SleekOrb::setSpec(const OrbSpec &spec, bool lightTheme)
{
    // Refreshes arrive for many unrelated state changes; without this check each would restart the
    // fade.
    if (hasLook_ && spec == spec_ && lightTheme == light_)
        return;
    // Taken before from_ and to_ are overwritten, so that a change in the middle of a fade goes on
    // from what is on screen instead of jumping.
    const Look before = currentLook();
    spec_ = spec;
    light_ = lightTheme;
    setToolTip(spec.tip);
    // Either gesture keeps the widget enabled, since a disabled widget gets no mouse presses and a
    // long press alone would be lost.
    setEnabled(spec.tappable || spec.longPressable);
    const Look after = targetLook();
    // The first look appears at once, with the fade already at its end; later ones start from the
    // look shown before.
    if (!hasLook_) {
        hasLook_ = true;
        from_ = after;
        to_ = after;
        fade_.setValue(1.0);
    } else {
        from_ = before;
        to_ = after;
        fade_.forwardFrom(0.0);
    }
    update();
}

void SleekOrb::mousePressEvent(QMouseEvent *event)
{
    longPressed_ = false;
    QAbstractButton::mousePressEvent(event);
    // Checked after the base class has handled the press: it sets the down state only for a left
    // press that hits the button.
    if (isDown() && longPress_ && spec_.longPressable)
        longPressTimer_.start();
}

void SleekOrb::mouseReleaseEvent(QMouseEvent *event)
{
    // Stopped first, so a release before 500 ms can't be followed by a late long press.
    longPressTimer_.stop();
    if (longPressed_) {
        // The long press was the action; the release is not a tap.
        longPressed_ = false;
        setDown(false);
        event->accept();
        return;
    }
    // An orb enabled only for its long press ends here without a click; passing the release to the
    // base class would emit clicked.
    if (!spec_.tappable) {
        setDown(false);
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void SleekOrb::paintGlow(QPainter &p)
{
    const Look look = currentLook();
    if (look.glow <= 0)
        return;
    const qreal dpr = vipsprites::devicePixelRatio(p);
    // The halo is cached at its full strength and the fade is applied as painter opacity, so a
    // whole fade needs one pixmap per colour instead of one per frame.
    const QPixmap glow = orbGlow(ui::withAlpha(spec_.col, kGlowAlpha), dpr);
    p.save();
    p.setOpacity(look.glow);
    const qreal m = orbGlowReach();
    p.drawPixmap(QPointF(-m, -m), glow);
    p.restore();
}

void SleekOrb::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Look look = currentLook();
    // A pen is centred on its path, so the disc is inset by half the ring's width to keep the
    // stroke inside the widget: a ring of 1.5 gives an inset of 0.75.
    const QRectF disc = QRectF(rect()).adjusted(look.ringWidth / 2, look.ringWidth / 2,
                                                -look.ringWidth / 2, -look.ringWidth / 2);
    p.setPen(QPen(look.ring, look.ringWidth));
    p.setBrush(look.fill);
    p.drawEllipse(disc);
    // The icon covers 10 to 30 on both axes of the 40 pixel orb, which puts the badge's point at
    // (34, 6) before mirroring.
    const QRectF icon((width() - kOrbIcon) / 2, (height() - kOrbIcon) / 2, kOrbIcon, kOrbIcon);
    ui::drawIcon(p, icon, spec_.icon, look.icon);
    // The badge at the icon's top end corner.
    const ui::Mirror place(this);
    paintCountBadge(p, place(QPointF(icon.right() + kOrbBadgeLift, icon.top() - kOrbBadgeLift)),
                    spec_.badgeCount, place.rtl(), kOrbBadgeSize);
}

// ---- ComposerBox ---------------------------------------------------------------------------

// ---- ComposerField -------------------------------------------------------------------------

void ComposerField::setHintColor(const QColor &color)
{
    if (color == hintColor_)
        return;
    hintColor_ = color;
    update();
}

QColor composerHintColor(bool lightBox)
{
    return ui::argb(lightBox ? kHintOnLight : kHintOnDark);
}

void ComposerField::setHintSize(qreal pixels)
{
    if (pixels == hintSize_)
        return;
    hintSize_ = pixels;
    update();
}

QFont ComposerField::hintFont() const
{
    QFont hint = font();
    ui::setPixelSizeF(hint, hintSize_);
    return hint;
}

void ComposerField::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() != QEvent::PaletteChange && event->type() != QEvent::StyleChange)
        return;
    // A style sheet puts the toolkit's hint colour back; it stays clear, as this field draws
    // the hint itself at its own size.
    QPalette pal = palette();
    // setPalette() sends another PaletteChange and so enters this method again; the comparison
    // ends that after one round.
    if (pal.color(QPalette::PlaceholderText) != QColor(Qt::transparent)) {
        pal.setColor(QPalette::PlaceholderText, Qt::transparent);
        setPalette(pal);
    }
}

void ComposerField::paintEvent(QPaintEvent *event)
{
    // The base class paints frame, text and cursor, and its own hint invisibly since that colour
    // is transparent. The visible hint is then drawn on top, only while the field is empty.
    QLineEdit::paintEvent(event);
    if (!text().isEmpty() || placeholderText().isEmpty() || hasSelectedText())
        return;
    QPainter p(this);
    const QFont hint = hintFont();
    p.setFont(hint);
    p.setPen(hintColor_);
    const QRect box = rect().adjusted(kHintInset, 0, -kHintInset, 0);
    // Resolves left to right for a right-to-left layout, so the hint starts on the side where
    // typing does.
    const Qt::Alignment align =
        QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter);
    p.drawText(box, int(align),
               QFontMetrics(hint).elidedText(placeholderText(), Qt::ElideRight, box.width()));
}

ComposerBox::ComposerBox(VoiceRoomState *state, RoomViewState *view, QWidget *parent)
    : QWidget(parent)
    , state_(state)
    , view_(view)
{
    setObjectName(QStringLiteral("composer"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kBoxHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kBoxPadSide, 0, kBoxPadSide, 0);
    row->setSpacing(0);
    auto flat = [this](const char *icon, const char *tip) {
        auto *b = new RoomIconButton(QString::fromLatin1(icon), RoomIconButton::Look::Flat,
                                     kBoxButton, kBoxIcon, this);
        b->setToolTip(QString::fromUtf8(tip));
        return b;
    };
    emoji_ = flat("emoji_emotions", kEmojiTip);
    reaction_ = flat("local_fire_department", kReactionTip);
    image_ = flat("add_photo_alternate", kImageTip);
    send_ = flat("send", kSendTip);
    send_->setMirroredInRtl(true);
    // refresh() casts field_ back to ComposerField without a check, so the field has to remain of
    // this type.
    field_ = new ComposerField(this);
    field_->setObjectName(QStringLiteral("composerField"));
    field_->setFrame(false);
    row->addWidget(emoji_);
    row->addWidget(reaction_);
    row->addWidget(image_);
    row->addWidget(field_, 1);
    row->addWidget(send_);

    connect(emoji_, &QAbstractButton::clicked, this,
            [this] { roomentry::openEmojiSheet(*state_, *view_, window()); });
    connect(reaction_, &QAbstractButton::clicked, this,
            [this] { view_->setShowReactionTray(!view_->showReactionTray()); });
    connect(image_, &QAbstractButton::clicked, this,
            [this] { detach(roomentry::pickAndSendChatImage(*state_)); });
    connect(send_, &QAbstractButton::clicked, this,
            [this] { detach(roomentry::send(*state_, *view_)); });
    bindComposerField(field_, state_, view_, HiddenFocus::Keep);
}

// Brings the buttons, hint and field in line with the room. It may run often, so the box itself is
// repainted only when its own colours change; looked_ forces this on the first run, when the
// flags' defaults could match by chance.
void ComposerBox::refresh(bool compact)
{
    const VoiceRoomState &s = *state_;
    const PrivateChatTopic &privateChat = s.privateChat();
    const bool privateMode = privateChat.privateMode();
    const QColor chatColor = s.chat().chatColor();
    const bool light = isLightRoomTheme(s.room().theme());
    // A dark chat colour needs the light box to stay readable even in a dark theme, because the
    // typed text uses the chat colour.
    const bool lightBox = light || isDarkChatColor(chatColor);
    // A new chat line changes none of these: the box is not repainted for it.
    const bool boxChanged =
        light != light_ || lightBox != lightBox_ || privateMode != privateRing_ || !looked_;
    light_ = light;
    lightBox_ = lightBox;
    privateRing_ = privateMode;
    looked_ = true;
    emoji_->setColor(ui::argb(light_ ? kEmojiLight : kEmojiDark));
    reaction_->setColor(ui::argb(
        view_->showReactionTray() ? kReactionOpen : (light_ ? kReactionLight : kReactionDark)));
    const QString tier = s.myVipTier();
    // Members without a VIP tier don't see the image button at all; the others see it in their
    // tier's accent colour.
    image_->setVisible(tier != QLatin1String("none"));
    image_->setColor(vipPaletteFor(tier).accent);
    send_->setIconName(privateMode ? QStringLiteral("lock") : QStringLiteral("send"));
    // The send arrow has a direction and flips in right-to-left layouts, while the lock shown in
    // private mode must not.
    if (boxChanged) // repaints unasked
        send_->setMirroredInRtl(!privateMode);
    send_->setColor(ui::argb(privateMode ? kSendPrivate : kSendPublic));

    QString hint;
    // Private mode can be on before anyone is chosen, and then the hint asks for a person instead
    // of naming one.
    if (privateMode && !privateChat.peerId())
        hint = QString::fromUtf8(kHintPickPeer);
    else if (privateMode)
        hint =
            QString::fromUtf8(kHintPrivateTo).arg(privateChat.peerNickname().value_or(QString()));
    else
        hint = QString::fromUtf8(kHintPublic);
    field_->setPlaceholderText(hint);
    setComposerFieldLook(field_, chatColor, compact ? kFieldSizeCompact : kFieldSize, kFieldWeight);
    // The field draws its hint itself, smaller than the text; the toolkit's own stays clear.
    QPalette pal = field_->palette();
    // Done after the field's look is applied, so that a hint colour set on the way doesn't show
    // beneath the hint the field draws.
    if (pal.color(QPalette::PlaceholderText) != QColor(Qt::transparent)) {
        pal.setColor(QPalette::PlaceholderText, Qt::transparent);
        field_->setPalette(pal);
    }
    static_cast<ComposerField *>(field_)->setHintColor(composerHintColor(lightBox_));
    if (boxChanged)
        update();
}

void ComposerBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box =
        QRectF(rect()).adjusted(kBoxRing / 2, kBoxRing / 2, -kBoxRing / 2, -kBoxRing / 2);
    p.setPen(
        QPen(ui::argb(privateRing_ ? kBoxRingPrivate : (lightBox_ ? kBoxRingLight : kBoxRingDark)),
             kBoxRing));
    p.setBrush(ui::argb(lightBox_ ? kBoxLight : kBoxDark));
    p.drawRoundedRect(box, kBoxRadius, kBoxRadius);
}

// ---- StandardDock --------------------------------------------------------------------------

StandardDock::StandardDock(VoiceRoomState *state, RoomViewState *view, QWidget *parent)
    : QWidget(parent)
    , state_(state)
    , view_(view)
{
    setObjectName(QStringLiteral("standardDock"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kPadSide, kPadTop, kPadSide, kPadBottom);
    row->setSpacing(0);
    composer_ = new ComposerBox(state_, view_, this);
    stretch_ = new QWidget(this);
    stretch_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    hand_ = new SleekOrb(this);
    hand_->setObjectName(QStringLiteral("handOrb"));
    speaker_ = new SleekOrb(this);
    speaker_->setObjectName(QStringLiteral("speakerOrb"));
    mic_ = new SleekOrb(this);
    mic_->setObjectName(QStringLiteral("micOrb"));
    // The composer and the empty stretch share the same factor and refresh() shows exactly one of
    // them, so the orbs stay at the row's end either way.
    row->addWidget(composer_, 1);
    row->addWidget(stretch_, 1);
    row->addSpacing(kComposerGap);
    row->addWidget(hand_);
    row->addSpacing(kOrbGap);
    row->addWidget(speaker_);
    row->addSpacing(kOrbGap);
    row->addWidget(mic_);

    connect(hand_, &QAbstractButton::clicked, this, [this] { detach(state_->toggleHandRaise()); });
    connect(speaker_, &QAbstractButton::clicked, this, [this] { detach(state_->toggleSound()); });
    connect(mic_, &QAbstractButton::clicked, this, [this] {
        // Asks the state afresh instead of relying on the painted spec, so a tap does what fits at
        // the moment of the click.
        switch (micOrbFor(*state_).tap) {
        case MicOrb::Tap::ToggleMic:
            detach(state_->toggleMic());
            break;
        case MicOrb::Tap::RequestSeat:
            detach(state_->action(QStringLiteral("/voice/request"), SeatRequest::any().json()));
            break;
        case MicOrb::Tap::None:
            break;
        }
    });
    // The seat may have been lost during the hold, so the right to leave is checked again when the
    // long press fires.
    mic_->setLongPressAction([this] {
        if (micOrbFor(*state_).longPressLeaves)
            detach(state_->action(QStringLiteral("/voice/leave")));
    });
    (new ViewRefresh(this, [this] { refresh(); }))
        ->on(*state_)
        .on(state_->chat(), [](const ChatTopic &chat) { return chat.chatColor(); })
        .on(state_->privateChat())
        .on(state_->presence())
        .on(state_->seats())
        .on(state_->voice())
        .on(*view_);
}

void StandardDock::setUnderlay(RoomUnderlay *underlay)
{
    for (SleekOrb *orb : {hand_, speaker_, mic_})
        orb->setUnderlay(underlay);
}

void StandardDock::setCompact(bool compact)
{
    // Only stored; the composer's text size changes with the next refresh().
    compact_ = compact;
}

void StandardDock::refresh()
{
    const VoiceRoomState &s = *state_;
    const bool light = isLightRoomTheme(s.room().theme());
    const ChatTab tab = view_->activeTab();
    // Private mode keeps the composer visible on every tab; without it, only the public and
    // private chat tabs have one.
    const bool composerShown =
        tab == ChatTab::Public || tab == ChatTab::Private || s.privateChat().privateMode();
    composer_->setVisible(composerShown);
    stretch_->setVisible(!composerShown);
    // A hidden composer is left as it was. It is brought up to date in the same refresh that shows
    // it again.
    if (composerShown)
        composer_->refresh(compact_);
    hand_->setSpec(handOrbFor(s), light);
    speaker_->setSpec(speakerOrbFor(s), light);
    mic_->setSpec(micOrbFor(s).spec, light);
}

} // namespace tilmo
