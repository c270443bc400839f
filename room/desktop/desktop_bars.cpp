/*
 * Builds the desktop room's bars: the top bar, the chat tab row, and the dock, which holds the
 * composer and a row of round orb buttons. Each bar keeps pointers to the room state and the view,
 * registers a ViewRefresh on the topics it reads, and repeats its refresh() to push icons, tips,
 * badges and visibility into its children. Clicks go the other way: they change the view or start
 * an action on the state, and the bar is redrawn from what comes back. The buttons share
 * DeskButton, which skips unchanged looks and fades an orb from one look to the next. State and
 * view must exist before a bar is built.
 */
#include "room/desktop/desktop_bars.h"

#include "platform/base/async.h"
#include "platform/ui/busy_ring.h"
#include "platform/ui/icons.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "room/composer_field.h"
#include "room/gold_pill.h"
#include "room/room_entry_points.h"
#include "room/room_view_state.h"
#include "room/room_widgets.h"
#include "room/standard/room_dock.h"
#include "room/standard/room_header.h"
#include "room/state/room_roles.h"
#include "room/state/voice_room_state.h"
#include "room/view_refresh.h"
#include "shell/look_helpers.h"
#include "shell/marquee_text.h"
#include "shell/theme.h"
#include "vip/vip_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tilmo {

namespace deskbars {
constexpr int kGlass = 36;
constexpr int kGlassIcon = 18;
constexpr int kCalm = 32;
constexpr int kCalmIcon = 17;
constexpr qreal kCalmRadius = 10;
constexpr int kOrb = 42;
constexpr int kOrbGlowPad = 8; // room for the glow around the disc
constexpr int kOrbGap = 8;
constexpr int kOrbIcon = 20;
// An alpha out of 255, set on the button's own colour for the fill of an active glass button.
constexpr quint32 kGlassActiveAlpha = 45;
constexpr quint32 kCalmFill = 0x28FFFFFF;
constexpr quint32 kCalmBorder = 0x26FFFFFF;
constexpr quint32 kCalmActiveFill = 0x33FFD56B;
constexpr quint32 kOrbEdge = 0xEE16112C;
constexpr quint32 kOrbGreyed = 0x22FFFFFF;
// This and the other orb middle and glow strengths are alphas out of 255; targetOrbLook() divides
// them by 255.
constexpr int kOrbMiddle = 65;
constexpr int kOrbActiveMiddle = 140;
constexpr qreal kOrbBorder = 1.4;
constexpr qreal kOrbActiveBorder = 2;
constexpr int kOrbGlow = 85;
constexpr int kOrbActiveGlow = 170;
constexpr qreal kOrbGlowBlur = 8;
constexpr qreal kOrbActiveGlowBlur = 14;
constexpr quint32 kBarFill = 0x8C120A26;
constexpr qreal kBarRadius = 16;
constexpr quint32 kDockFill = 0xD918142E;
constexpr qreal kDockRadius = 18;
constexpr qreal kDockShadowBlur = 10;
constexpr int kDockShadowBand = 64;                   // logical columns of the shadow's middle kept
constexpr qreal kDockShadowPad = 3 * kDockShadowBlur; // past the blur's reach
constexpr int kDockPadX = 10;
constexpr int kComposerHeight = 42;
constexpr qreal kComposerRadius = 14;
constexpr qreal kFieldSize = 15.5;
constexpr qreal kHintSize = 13.5;

constexpr quint32 kVoiceOff = 0xFFFF9800;
constexpr qreal kNameMax = 210;
constexpr quint32 kTabIdle = 0xCC1A0C36;
constexpr quint32 kTabSelectedIcon = 0xFF1A0A2E;
constexpr quint32 kTabIdleIcon = 0xFFFFD86B;
constexpr quint32 kMusicOn = palette::kPink;
constexpr quint32 kSend = 0xFFA855F7;
constexpr quint32 kReactionOpen = palette::kRose;
constexpr quint32 kReactionClosed = palette::kRoseText;
constexpr quint32 kStyleDark = 0xDE000000;
constexpr quint32 kMicOn = palette::kSuccess;
constexpr quint32 kMicOff = 0x99FFFFFF;
constexpr quint32 kSoundOn = 0xFF94A3B8;
constexpr quint32 kSoundOff = 0xFFFF9800;
constexpr quint32 kMode = 0xFFC084FC;
constexpr quint32 kMenuFill = 0xFF16112B;
constexpr quint32 kMenuHover = 0x1FFFFFFF;
constexpr int kMenuPadX = 14;
constexpr int kMenuPadY = 7;
constexpr int kMenuGap = 10;
constexpr int kMenuIcon = 18;
constexpr qreal kMenuText = 13;
} // namespace deskbars

using namespace deskbars;

// ---- buttons -------------------------------------------------------------------------------

DeskButton::DeskButton(Shape shape, QWidget *parent)
    : QAbstractButton(parent)
    , shape_(shape)
    , fade_(kOrbFade)
{
    setCursor(Qt::PointingHandCursor);
    // A click on a button leaves the keyboard focus where it is, so typing in the composer can go
    // on.
    setFocusPolicy(Qt::NoFocus);
    color_ = ui::argb(palette::kTextSecondary);
    // The fade only asks for repaints; the look in between is worked out by shownOrbLook() each
    // time the orb is painted.
    connect(&fade_, &ui::AnimationController::ticked, this, [this] { update(); });
}

// An orb asks for more than its disc: 42 + 2 * 8 = 58 a side, with the glow drawn in the extra
// room. DesktopDock::placeOrbs() uses the same sum and has to change with it.
QSize DeskButton::sizeHint() const
{
    const int d = shape_ == Shape::Glass  ? kGlass
                  : shape_ == Shape::Calm ? kCalm
                                          : kOrb + 2 * kOrbGlowPad;
    return {d, d};
}

// For an orb, the 42 wide square inside the glow's room; for the other shapes, the whole widget.
QRectF DeskButton::discRect() const
{
    if (shape_ != Shape::Orb)
        return QRectF(rect());
    return QRectF(rect()).adjusted(kOrbGlowPad, kOrbGlowPad, -kOrbGlowPad, -kOrbGlowPad);
}

bool DeskButton::hitButton(const QPoint &pos) const
{
    if (shape_ != Shape::Orb)
        return QAbstractButton::hitButton(pos);
    // The glow's room around the disc lies over the gap to the next orb: only the disc counts.
    const QRectF disc = discRect();
    // Compares squared distances, which needs no root. With a disc of 42 the limit is 21 * 21 =
    // 441: a point 15 right and 15 down of the centre gives 450 and misses.
    const QPointF d = QPointF(pos) - disc.center();
    return d.x() * d.x() + d.y() * d.y() <= disc.width() * disc.width() / 4;
}

DeskButton::OrbLook DeskButton::targetOrbLook() const
{
    // An orb that cannot act looks grey even when it is active. Its glow keeps the button's colour
    // at alpha 0, so a fade to or from it dims the glow without passing through another colour.
    if (!actionable_)
        return {ui::argb(kOrbGreyed), ui::argb(palette::kTextDisabled), kOrbBorder,
                ui::withAlpha(color_, 0), kOrbGlowBlur};
    return {ui::withAlpha(color_, (active_ ? kOrbActiveMiddle : kOrbMiddle) / 255.0),
            active_ ? QColor(Qt::white) : color_, active_ ? kOrbActiveBorder : kOrbBorder,
            ui::withAlpha(color_, (active_ ? kOrbActiveGlow : kOrbGlow) / 255.0),
            active_ ? kOrbActiveGlowBlur : kOrbGlowBlur};
}

// The look on screen now: the target itself before the first look is set, otherwise the mix of
// from_ and to_ at the fade's value. Halfway from a border of 1.4 to one of 2 it gives 1.7.
DeskButton::OrbLook DeskButton::shownOrbLook() const
{
    if (!hasLook_)
        return targetOrbLook();
    const qreal t = fade_.value();
    auto mix = [t](qreal a, qreal b) {
        return a + (b - a) * t;
    };
    return {ui::lerpColor(from_.middle, to_.middle, t), ui::lerpColor(from_.border, to_.border, t),
            mix(from_.borderWidth, to_.borderWidth), ui::lerpColor(from_.glow, to_.glow, t),
            mix(from_.glowBlur, to_.glowBlur)};
}

// Called after the fields have changed, with the look that was on screen beforehand. It records
// the new target and starts the fade; glass and calm buttons have no fade and just repaint.
void DeskButton::fadeOrb(const OrbLook &before)
{
    if (shape_ != Shape::Orb)
        return;
    const OrbLook after = targetOrbLook();
    if (!hasLook_ || !isVisible()) {
        // The first look, and any change nobody sees, is shown as it is.
        hasLook_ = true;
        from_ = to_ = after;
        fade_.setValue(1.0);
        return;
    }
    // The target is the same when only the icon, the tip or the badge changed. Returning here lets
    // a running fade finish instead of starting over.
    if (after == to_)
        return;
    // Starts from what was visible and not from the old target, so a change in the middle of a
    // fade goes on without a jump.
    from_ = before;
    to_ = after;
    fade_.forwardFrom(0.0);
}

// The bars call this on each refresh, mostly with the same values, so equal values return before
// any repaint. A badge of 0 shows none.
void DeskButton::setLook(const QString &icon, const QString &tip, const QColor &color, bool active,
                         int badge)
{
    if (icon == icon_ && color == color_ && active == active_ && badge == badge_ &&
        tip == toolTip())
        return;
    const OrbLook before = shownOrbLook();
    icon_ = icon;
    color_ = color;
    active_ = active;
    badge_ = badge;
    setToolTip(tip);
    // The button gets its fixed size here, so it has to receive a look once before its size counts
    // in a layout.
    setFixedSize(sizeHint());
    fadeOrb(before);
    update();
}

// Changes the cursor and the orb's look but does not disable the button: clicks still arrive, and
// the click handler must decide for itself that there is nothing to do, as the seat orb's does.
void DeskButton::setActionable(bool actionable)
{
    if (actionable == actionable_)
        return;
    const OrbLook before = shownOrbLook();
    actionable_ = actionable;
    setCursor(actionable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    fadeOrb(before);
    update();
}

void DeskButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Pulled in by a pixel so the ring, up to 1.5 wide with half of it outside the edge, is not
    // cut off by the widget's border.
    QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor iconColor = color_;
    int iconSize = kGlassIcon;
    switch (shape_) {
    case Shape::Glass: {
        // An active glass button is a faint disc of its own colour with a full-strength ring; an
        // idle one takes the shared glass colours.
        QColor fill = color_;
        fill.setAlpha(kGlassActiveAlpha);
        p.setBrush(active_ ? fill : ui::argb(palette::kGlassFill));
        p.setPen(active_ ? QPen(color_, 1.5) : QPen(ui::argb(palette::kGlassRing), 1));
        p.drawEllipse(r);
        break;
    }
    case Shape::Calm:
        iconSize = kCalmIcon;
        p.setBrush(ui::argb(active_ ? kCalmActiveFill : kCalmFill));
        p.setPen(QPen(ui::argb(active_ ? palette::kGoldSoft : kCalmBorder), 1));
        p.drawRoundedRect(r, kCalmRadius, kCalmRadius);
        // A calm button ignores the colour given to setLook() and uses gold when active, the
        // secondary text colour otherwise.
        iconColor = active_ ? ui::argb(palette::kGold) : ui::argb(palette::kTextSecondary);
        break;
    case Shape::Orb: {
        iconSize = kOrbIcon;
        // The disc is 42 across, with the room for its glow around it.
        const QRectF disc = discRect().adjusted(0.5, 0.5, -0.5, -0.5);
        // From here on r is the disc, so the icon and the badge below are placed on the disc and
        // not on the larger glow square.
        r = disc;
        const OrbLook look = shownOrbLook();
        // A greyed orb has a glow of alpha 0, so the costly blur is skipped for it.
        if (look.glow.alpha() > 0 && look.glowBlur > 0)
            ui::drawBoxShadow(p, disc, disc.width() / 2, look.glow, look.glowBlur);
        QRadialGradient g(disc.center(), disc.width() / 2);
        g.setColorAt(0, look.middle);
        g.setColorAt(1, ui::argb(kOrbEdge));
        p.setBrush(g);
        p.setPen(QPen(look.border, look.borderWidth));
        p.drawEllipse(disc);
        // The icon's colour switches at once; only the fill, the border and the glow go through
        // the fade.
        iconColor = !actionable_ ? ui::withAlpha(Qt::white, 0.3)
                    : active_    ? QColor(Qt::white)
                                 : color_;
        break;
    }
    }
    const QRectF icon(r.center().x() - iconSize / 2.0, r.center().y() - iconSize / 2.0, iconSize,
                      iconSize);
    ui::drawIcon(p, icon, icon_, iconColor);
    // Drawn last so the count lies over the ring and the icon at the top right. Zero or less draws
    // nothing.
    if (badge_ > 0)
        ui::paintCountBadge(p, QPointF(r.right() - 2, r.top()), badge_, false,
                            shape_ == Shape::Orb ? 9.5 : 8.5);
}

// ---- top bar -------------------------------------------------------------------------------

namespace {
// The connection light of the top bar. Its owner writes `on` directly and must call update()
// afterwards, as the member does not repaint by itself.
class VoiceDot : public QWidget
{
public:
    using QWidget::QWidget;
    bool on = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A dot 9 across in the middle: in the 14 pixel widget that leaves 2.5 on each side, which
        // is all the glow can show in.
        const QRectF dot(width() / 2.0 - 4.5, height() / 2.0 - 4.5, 9, 9);
        const QColor c = ui::argb(on ? palette::kSuccess : kVoiceOff);
        if (on)
            ui::drawBoxShadow(p, dot, 4.5, ui::withAlpha(c, 0.6), 6);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(dot);
    }
};

class IconMark : public QWidget
{
public:
    IconMark(QString icon, QColor color, QWidget *parent)
        : QWidget(parent)
        , icon_(std::move(icon))
        , color_(color)
    {
        setFixedSize(20, 20);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        ui::drawIcon(p, QRectF(rect()), icon_, color_);
    }

private:
    QString icon_;
    QColor color_;
};
} // namespace

// The row runs right to left, so what is added first stands at the right. The announcement line
// has the stretch and takes the width the others leave.
DesktopTopBar::DesktopTopBar(VoiceRoomState *state, RoomViewState *view, QWidget *parent)
    : QWidget(parent)
    , state_(state)
    , view_(view)
{
    setObjectName(QStringLiteral("desktopTopBar"));
    setLayoutDirection(Qt::RightToLeft);
    setFixedHeight(desktoproom::kTopBarHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 10, 0);
    row->setSpacing(8);
    dot_ = new VoiceDot(this);
    dot_->setFixedSize(14, 14);
    row->addWidget(dot_);
    row->addWidget(
        new IconMark(QStringLiteral("workspace_premium"), ui::argb(palette::kGold), this));
    name_ = new ElidedLabel(this);
    name_->setObjectName(QStringLiteral("roomName"));
    name_->setLook(theme::cairo(15, 800), Qt::white);
    name_->setMaximumWidth(int(kNameMax));
    row->addWidget(name_);
    row->addWidget(new IconMark(QStringLiteral("campaign"), ui::argb(palette::kGold), this));
    line_ = new DesktopMarqueeText(
        QString(), MarqueeStyle{theme::cairo(13, 600), ui::argb(palette::kTextSecondary), {}},
        this);
    line_->setObjectName(QStringLiteral("announcementLine"));
    row->addWidget(line_, 1);
    // Makes an empty glass button and adds it to the row, so the order of the calls below is the
    // order on screen. Icons, tips and sizes come later from refresh().
    auto glass = [this, row](const char *name) {
        auto *b = new DeskButton(DeskButton::Shape::Glass, this);
        b->setObjectName(QString::fromLatin1(name));
        row->addWidget(b);
        return b;
    };
    tools_ = glass("toolsButton");
    bell_ = glass("bellButton");
    vip_ = glass("vipButton");
    panel_ = glass("panelButton");
    people_ = glass("peopleButton");
    exit_ = glass("exitButton");

    connect(tools_, &QAbstractButton::clicked, this, &DesktopTopBar::openTools);
    connect(bell_, &QAbstractButton::clicked, this,
            [this] { openNotificationsDialog(state_, this); });
    connect(vip_, &QAbstractButton::clicked, this,
            [this] { detach(roomentry::openVipProfile(*state_, state_->myAccountId())); });
    connect(panel_, &QAbstractButton::clicked, this,
            [this] { detach(openAdminPanel(state_, this)); });
    connect(people_, &QAbstractButton::clicked, this, [this] {
        // The switch is made first and then read back, so presence is loaded when the panel has
        // just been opened and not when it is closed.
        view_->setShowPeoplePanel(!view_->showPeoplePanel());
        if (view_->showPeoplePanel())
            detach(state_->loadPresence());
    });
    connect(exit_, &QAbstractButton::clicked, this, [this] {
        // A second click while the room is being left must not start another leave.
        if (!state_->leaving())
            detach(state_->leave());
    });
    (new ViewRefresh(this, [this] { refresh(); }))
        ->on(*state_)
        .on(state_->voice())
        .on(state_->chat(),
            [this](const ChatTopic &chat) {
                // Narrows the chat to the two values refresh() takes from it, the notice count and
                // the announcement line, so the bar need not follow each new message.
                return std::pair(chat.unreadNoticeCount(), desktoproom::announcementLine(*state_));
            })
        .on(state_->presence())
        .on(state_->seats())
        .on(state_->music())
        .on(*view_);
    // Fills in everything the constructor left empty; until this runs the buttons have no icon and
    // no fixed size.
    refresh();
}

QString DesktopTopBar::roomName() const
{
    return name_->text();
}

// Rewrites the whole bar from the state and the view, whatever changed. It can run often, since
// setLook() drops equal values and the dot is compared here.
void DesktopTopBar::refresh()
{
    const VoiceRoomState &s = *state_;
    connected_ = s.voice().connected();
    // The dot repaints only when it turns, its glow blurred afresh each time.
    if (auto *dot = static_cast<VoiceDot *>(dot_); dot->on != connected_) {
        dot->on = connected_;
        dot_->update();
    }
    name_->setText(s.room().name());
    line_->setText(desktoproom::announcementLine(s));
    const QColor dim = ui::argb(palette::kTextSecondary);
    // The tools button is lit while the music panel is open or the stereo mode is on, the two
    // things its menu can leave switched on.
    tools_->setLook(QStringLiteral("grid_view"), QStringLiteral("أدوات الغرفة"), dim,
                    view_->showMusicPanel() || s.voice().stereoMusicMode());
    bell_->setLook(QStringLiteral("notifications"), QStringLiteral("الإشعارات"), dim, false,
                   s.chat().unreadNoticeCount());
    const QString tier = s.myVipTier();
    vip_->setLook(QStringLiteral("diamond"), QStringLiteral("بروفايلي الفاخر"),
                  vipPaletteFor(tier).accent, false);
    // Shown only for a tier other than "none" and with an account id known, because the click
    // passes that id on to open the profile.
    vip_->setVisible(tier != QLatin1String("none") && s.myAccountId().has_value());
    panel_->setLook(QStringLiteral("settings"), QStringLiteral("لوحة التحكم الذكية"),
                    ui::argb(palette::kGold), false);
    panel_->setVisible(desktoproom::showsPanelButton(s));
    people_->setLook(QStringLiteral("people"),
                     view_->showPeoplePanel() ? QStringLiteral("إخفاء قائمة المتواجدين")
                                              : QStringLiteral("إظهار قائمة المتواجدين"),
                     dim, false);
    // Leaving takes a moment (the microphone goes off, then the sign-out): the exit says so.
    exit_->setLook(QStringLiteral("close"),
                   s.leaving() ? QStringLiteral("جارٍ الخروج من الغرفة...")
                               : QStringLiteral("خروج من الغرفة"),
                   ui::argb(palette::kDanger), false);
    // Disabled while leaving, with a busy ring over it; both are undone by the same lines if
    // leaving ends and the bar is still there.
    exit_->setEnabled(!s.leaving());
    ui::setBusyRing(exit_, s.leaving(), ui::argb(palette::kDanger));
}

// Gives the menu's commands in order, as the strings chooseTool() understands. A status is written
// with the prefix "st:", so a status key cannot be mistaken for one of the fixed commands.
QStringList DesktopTopBar::toolsEntries() const
{
    QStringList values{QStringLiteral("music"), QStringLiteral("stereo")};
    // The microphone entry is left out when the user is not allowed; openTools() then has to place
    // the separator before the statuses itself.
    if (state_->allowed())
        values << QStringLiteral("refresh_mic");
    for (const QString &key : VoiceRoomState::myStatusChoices())
        values << QStringLiteral("st:") + key;
    return values;
}

// Carries out one entry of toolsEntries(). For a status, mid(3) cuts the prefix: "st:away" sets
// "away". A value that matches nothing is ignored.
void DesktopTopBar::chooseTool(const QString &value)
{
    if (value == QLatin1String("music"))
        view_->setShowMusicPanel(!view_->showMusicPanel());
    else if (value == QLatin1String("stereo"))
        detach(state_->toggleStereoMusicMode());
    else if (value == QLatin1String("refresh_mic"))
        detach(state_->refreshMicAudio());
    else if (value.startsWith(QLatin1String("st:")))
        detach(state_->setMyStatus(value.mid(3)));
}

namespace {
// One entry of the tools menu: its icon, its label and, for the current status, a green
// check mark at its end. A click runs the entry and closes the menu.
class ToolRow : public QWidget
{
public:
    ToolRow(const QString &icon, const QColor &color, const QString &text, bool checked,
            QAction *action)
        : action_(action)
    {
        setObjectName(QStringLiteral("toolRow"));
        // Needed for the hover rule below: it makes the row repaint when the pointer enters or
        // leaves.
        setAttribute(Qt::WA_Hover);
        // A plain QWidget subclass does not paint a style sheet background unless this is set.
        setAttribute(Qt::WA_StyledBackground);
        setCursor(Qt::PointingHandCursor);
        setLayoutDirection(Qt::RightToLeft);
        setStyleSheet(QStringLiteral("QWidget#toolRow{background:transparent;}"
                                     "QWidget#toolRow:hover{background:%1;}"
                                     "QLabel{color:white;background:transparent;}")
                          .arg(ui::css(kMenuHover)));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(kMenuPadX, kMenuPadY, kMenuPadX, kMenuPadY);
        row->setSpacing(kMenuGap);
        auto *glyph = new QLabel(this);
        glyph->setPixmap(ui::iconPixmap(icon, kMenuIcon, color, devicePixelRatioF()));
        row->addWidget(glyph);
        auto *label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("toolText"));
        // The label is shown letter for letter, so signs that look like markup are not
        // interpreted.
        label->setTextFormat(Qt::PlainText);
        label->setFont(theme::cairo(kMenuText, 600));
        row->addWidget(label, 1);
        if (checked) {
            auto *check = new QLabel(this);
            check->setObjectName(QStringLiteral("toolCheck"));
            check->setPixmap(ui::iconPixmap(QStringLiteral("check"), kMenuIcon,
                                            ui::argb(palette::kSuccess), devicePixelRatioF()));
            row->addWidget(check);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Only a left click let go inside the row counts; pressing and sliding off leaves the menu
        // open.
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
            return;
        // The menu is closed before the action runs, so whatever the action opens does not meet an
        // open popup. The menu deletes itself on closing and owns the action, hence the guarded
        // pointer.
        QPointer<QAction> action = action_;
        if (auto *menu = qobject_cast<QMenu *>(parentWidget()))
            menu->close();
        if (action)
            action->trigger();
    }

private:
    QPointer<QAction> action_;
};
} // namespace

// Builds the menu anew on each click, so labels, colours and the check mark match the state at
// that moment. popup() returns at once; the menu deletes itself when it closes.
void DesktopTopBar::openTools()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setLayoutDirection(Qt::RightToLeft);
    menu->setToolTip(QStringLiteral("أدوات الغرفة"));
    menu->setStyleSheet(
        QStringLiteral("QMenu { background:%1; color:white; }").arg(theme::css(kMenuFill)));
    const VoiceRoomState &s = *state_;
    auto add = [&](const QString &value, const QString &icon, quint32 color, const QString &text,
                   bool checked = false) {
        // Both the action and its row widget belong to the menu. The text is also set on the
        // action, although the row draws its own label.
        auto *a = new QWidgetAction(menu);
        a->setObjectName(QStringLiteral("tool:") + value);
        a->setText(text);
        a->setDefaultWidget(new ToolRow(icon, ui::argb(color), text, checked, a));
        menu->addAction(a);
        // The value is copied into the handler, as the loop's reference does not last until the
        // click.
        connect(a, &QAction::triggered, this, [this, value] { chooseTool(value); });
    };
    for (const QString &value : toolsEntries()) {
        if (value == QLatin1String("music")) {
            // The colour shows that music is playing or the panel is open, while the label depends
            // on the panel alone, since the entry only opens and closes that.
            const bool on = view_->showMusicPanel() || s.music().playing();
            add(value, QStringLiteral("music_note"), on ? kMusicOn : palette::kTextSecondary,
                view_->showMusicPanel() ? QStringLiteral("إخفاء مشغّل الأغاني")
                                        : QStringLiteral("مشغّل TILMO Music"));
        } else if (value == QLatin1String("stereo")) {
            const bool on = s.voice().stereoMusicMode();
            add(value, on ? QStringLiteral("equalizer") : QStringLiteral("headset_mic"),
                on ? palette::kSuccess : palette::kAccent,
                on ? QStringLiteral("ستريو ميكس Hi-Fi (مفعّل ✓)")
                   : QStringLiteral("تفعيل ستريو ميكس / أغاني"));
        } else if (value == QLatin1String("refresh_mic")) {
            add(value, QStringLiteral("refresh"), palette::kAccent,
                QStringLiteral("إنعاش صوت المايك"));
            menu->addSeparator();
        } else {
            // With the microphone entry present, the separator already follows it. Otherwise it
            // goes before the first status. This branch is reached only with a status value, so
            // the list of choices is not empty when first() reads it.
            if (value == QLatin1String("st:") + VoiceRoomState::myStatusChoices().first() &&
                !s.allowed())
                menu->addSeparator();
            // Skips the three characters of "st:" to get back the key for the label and for
            // comparing with the current status.
            const QString key = value.mid(3);
            const UserStatusSpec spec = userStatusSpec(QJsonValue(key));
            add(value, spec.icon, spec.color.rgba(), QStringLiteral("حالتي: ") + spec.label,
                key == s.presence().myStatus());
        }
    }
    // Opens at the button's lower left corner, in screen coordinates as popup() expects.
    menu->popup(tools_->mapToGlobal(QPoint(0, tools_->height())));
}

void DesktopTopBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::argb(palette::kGlassRing), 1));
    p.setBrush(ui::argb(kBarFill));
    // Half a pixel in, so the ring of width 1 is centred on 0.5 and covers exactly the outermost
    // pixel, with no blur over two.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBarRadius, kBarRadius);
}

// ---- tab bar -------------------------------------------------------------------------------

namespace {
// A tab drawn as a gold pill with an icon, a label and an optional count. sizeHint() and
// paintEvent() add up the same distances separately, so a change to a gap or an icon size belongs
// in both.
class TabPill : public QAbstractButton
{
public:
    TabPill(QString label, QString icon, QWidget *parent)
        : QAbstractButton(parent)
        , label_(std::move(label))
        , icon_(std::move(icon))
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setText(label_);
    }
    void setState(bool selected, int badge)
    {
        if (selected == selected_ && badge == badge_)
            return;
        selected_ = selected;
        badge_ = badge;
        // The badge is part of the width, so the layout has to ask for the size again when the
        // count changes; a repaint alone would draw it in the old space.
        updateGeometry();
        update();
    }
    bool selected() const { return selected_; }
    int badge() const { return badge_; }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(theme::cairo(13, 900));
        // Padding 14, icon 16, gap 6, label, padding 14: a label 80 wide gives 130. A badge at its
        // smallest width adds 6 + 20 and makes it 156.
        qreal w = 14 + 16 + 6 + fm.horizontalAdvance(label_) + 14;
        if (badge_ > 0)
            w += 6 + badgeWidth();
        return QSize(int(std::ceil(w)), int(std::ceil(fm.height())) + 12);
    }

protected:
    qreal badgeWidth() const
    {
        // Five pixels on each side of the digits but at least 20 in all, so a single digit still
        // gets a nearly round badge.
        return std::max(
            20.0,
            QFontMetricsF(theme::cairo(10, 700)).horizontalAdvance(QString::number(badge_)) + 10);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        GoldPillLook look;
        look.active = selected_;
        // The tab row leaves no room around its pills for a glow.
        look.glow = false;
        look.fill = ui::argb(kTabIdle);
        if (selected_) {
            QLinearGradient g;
            g.setColorAt(0, ui::argb(palette::kGoldDeep));
            g.setColorAt(1, ui::argb(0xFFB86B00));
            look.fillGradient = g;
        }
        // x starts at the inner right edge and moves left past each part, by the distances that
        // sizeHint() counted.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        paintGoldPill(p, r, look);
        // Right to left: icon, label, badge.
        qreal x = r.right() - 14;
        ui::drawIcon(p, QRectF(x - 16, r.center().y() - 8, 16, 16), icon_,
                     ui::argb(selected_ ? kTabSelectedIcon : kTabIdleIcon));
        x -= 16 + 6;
        const QFont font = theme::cairo(13, 900);
        const qreal tw = QFontMetricsF(font).horizontalAdvance(label_);
        p.setFont(font);
        p.setPen(selected_ ? ui::argb(palette::kOnGold) : QColor(Qt::white));
        p.drawText(QRectF(x - tw, r.top(), tw, r.height()), Qt::AlignCenter, label_);
        x -= tw;
        // The badge is 18 high with a corner radius of 9, so its ends are half circles at any
        // width.
        if (badge_ > 0) {
            const qreal bw = badgeWidth();
            const QRectF b(x - 6 - bw, r.center().y() - 9, bw, 18);
            p.setPen(Qt::NoPen);
            p.setBrush(ui::argb(palette::kCrimson));
            p.drawRoundedRect(b, 9, 9);
            p.setFont(theme::cairo(10, 700));
            p.setPen(Qt::white);
            p.drawText(b, Qt::AlignCenter, QString::number(badge_));
        }
    }

private:
    QString label_;
    QString icon_;
    bool selected_ = false;
    int badge_ = 0;
};

// The tabs from left to right. The labels in the constructor and the pills in tabs_ use the same
// index, so the three must keep one order and one length.
const ChatTab kTabOrder[] = {ChatTab::Log, ChatTab::Public, ChatTab::Private,
                             ChatTab::Announcements};
} // namespace

DesktopTabBar::DesktopTabBar(VoiceRoomState *state, RoomViewState *view, QWidget *parent)
    : QWidget(parent)
    , state_(state)
    , view_(view)
{
    setObjectName(QStringLiteral("desktopTabBar"));
    auto *row = new QHBoxLayout(this);
    // Left to right whatever the text direction: the buttons at the left, the tabs at the right.
    setLayoutDirection(Qt::LeftToRight);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    pause_ = new DeskButton(DeskButton::Shape::Calm, this);
    pause_->setObjectName(QStringLiteral("pauseButton"));
    style_ = new DeskButton(DeskButton::Shape::Calm, this);
    style_->setObjectName(QStringLiteral("styleButton"));
    // This look depends on nothing in the room, so it is set once here and refresh() leaves it
    // alone.
    style_->setLook(QStringLiteral("palette"), QStringLiteral("لون وحجم الخط"),
                    ui::argb(palette::kTextSecondary), false);
    row->addWidget(pause_);
    row->addWidget(style_);
    // Takes the free width, which keeps the two buttons at the left and the pills at the right.
    row->addStretch(1);
    const struct
    {
        const char *label;
        const char *icon;
    } specs[] = {{"سجل الغرفة", "history"},
                 {"المحادثة العامة", "chat_bubble"},
                 {"الرسائل الخاصة", "mail_outline"},
                 {"إعلانات الغرفة", "campaign"}};
    for (int i = 0; i < 4; ++i) {
        auto *pill = new TabPill(QString::fromUtf8(specs[i].label),
                                 QString::fromLatin1(specs[i].icon), this);
        // A copy for the handler: the loop's index has moved on by the time of a click.
        const ChatTab tab = kTabOrder[i];
        connect(pill, &QAbstractButton::clicked, this, [this, tab] { chooseTab(tab); });
        row->addWidget(pill);
        tabs_ << pill;
    }
    connect(pause_, &QAbstractButton::clicked, this,
            [this] { roomentry::toggleChatPaused(*state_); });
    connect(style_, &QAbstractButton::clicked, this,
            [this] { roomentry::openChatStyle(*state_, window()); });
    (new ViewRefresh(this, [this] { refresh(); }))
        ->on(state_->chat(),
             [this](const ChatTopic &chat) {
                 // Watches only the pause state and the number of unread private notices, the two
                 // chat values the bar displays.
                 return std::pair(chat.paused(), desktoproom::unreadPrivateNotices(*state_));
             })
        .on(*view_);
    refresh();
}

// Finds a tab's pill by its place in kTabOrder; a tab outside that list gives null.
QAbstractButton *DesktopTabBar::tabButton(ChatTab tab) const
{
    for (int i = 0; i < 4; ++i)
        if (kTabOrder[i] == tab)
            return tabs_[i];
    return nullptr;
}

int DesktopTabBar::privateBadge() const
{
    // The private tab is part of kTabOrder and the constructor creates a TabPill for each place,
    // so the lookup finds one and the cast is right.
    return static_cast<TabPill *>(tabButton(ChatTab::Private))->badge();
}

// The public tab also ends a private chat and goes to the latest message; the private tab opens
// the private side as well. The other two only change the tab, so a private chat goes on behind
// them.
void DesktopTabBar::chooseTab(ChatTab tab)
{
    switch (tab) {
    case ChatTab::Public:
        view_->setActiveTab(ChatTab::Public);
        state_->endPrivateChat();
        state_->scrollToLatest();
        break;
    case ChatTab::Private:
        view_->setActiveTab(ChatTab::Private);
        roomentry::openPrivate(*state_);
        break;
    case ChatTab::Announcements:
    case ChatTab::Log:
        view_->setActiveTab(tab);
        break;
    }
}

void DesktopTabBar::refresh()
{
    const bool paused = state_->chat().paused();
    pause_->setLook(paused ? QStringLiteral("play_arrow") : QStringLiteral("pause"),
                    paused ? QStringLiteral("استئناف حركة الشات")
                           : QStringLiteral("إيقاف حركة الشات مؤقتاً"),
                    ui::argb(palette::kTextSecondary), paused);
    const int badge = desktoproom::unreadPrivateNotices(*state_);
    // Only the private pill gets the count; the others are passed 0 and show no badge. A pill with
    // nothing new returns early from setState().
    for (int i = 0; i < 4; ++i)
        static_cast<TabPill *>(tabs_[i])->setState(view_->activeTab() == kTabOrder[i],
                                                   kTabOrder[i] == ChatTab::Private ? badge : 0);
}

// ---- composer ------------------------------------------------------------------------------

DesktopComposer::DesktopComposer(VoiceRoomState *state, RoomViewState *view, QWidget *parent)
    : QWidget(parent)
    , state_(state)
    , view_(view)
{
    setObjectName(QStringLiteral("desktopComposer"));
    setFixedHeight(kComposerHeight);
    // Places the send button at the far left and the field at the right. The field itself is set
    // to right to left further down, for the text in it.
    setLayoutDirection(Qt::LeftToRight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(2);
    // Adds a flat icon button to the row and returns it, so the calls below stand in the order
    // seen from left to right.
    auto flat = [this, row](const char *icon, const char *tip, const char *name) {
        auto *b =
            new RoomIconButton(QString::fromLatin1(icon), ui::IconButton::Look::Flat, 32, 20, this);
        b->setToolTip(QString::fromUtf8(tip));
        b->setObjectName(QString::fromLatin1(name));
        row->addWidget(b);
        return b;
    };
    send_ = flat("send", "إرسال", "sendButton");
    emoji_ = flat("sentiment_satisfied", "إيموجي", "emojiButton");
    reaction_ = flat("local_fire_department", "ريأكشنات لايف طايرة", "reactionButton");
    style_ = flat("text_fields", "لون وحجم الخط", "textStyleButton");
    picture_ = flat("add_photo_alternate", "إرسال صورة (حصري VIP)", "pictureButton");
    send_->setColor(ui::argb(kSend));
    emoji_->setColor(ui::argb(palette::kGold));
    auto *field = new ComposerField(this);
    // The hint smaller than the text, as the standard dock's field draws it.
    field->setHintSize(kHintSize);
    field_ = field;
    // setComposerFieldLook() selects the field by this name; with another one the user's colour
    // and size would not apply.
    field_->setObjectName(QStringLiteral("composerField"));
    field_->setFrame(false);
    field_->setLayoutDirection(Qt::RightToLeft);
    row->addWidget(field_, 1);

    connect(send_, &QAbstractButton::clicked, this, [this] {
        // While a message is on its way, a click sends nothing more. The picture button has the
        // same check.
        if (!state_->chat().sending())
            detach(roomentry::send(*state_, *view_));
    });
    connect(emoji_, &QAbstractButton::clicked, this,
            [this] { roomentry::openEmojiSheet(*state_, *view_, window()); });
    connect(reaction_, &QAbstractButton::clicked, this,
            [this] { view_->setShowReactionTray(!view_->showReactionTray()); });
    connect(style_, &QAbstractButton::clicked, this,
            [this] { roomentry::openChatStyle(*state_, window()); });
    // The recipient is worked out at the click, so a picture follows the conversation that is open
    // then and not the one at the last refresh.
    connect(picture_, &QAbstractButton::clicked, this, [this] {
        if (!state_->chat().sending())
            detach(roomentry::pickAndSendChatImage(
                *state_, desktoproom::composeTarget(*state_).pictureRecipient));
    });
    // Typing and Return are handled there, not here. With Ignore, a focus request that comes while
    // the field is hidden is dropped.
    bindComposerField(field_, state_, view_, HiddenFocus::Ignore);
    (new ViewRefresh(this, [this] { refresh(); }))
        ->on(*state_)
        .on(state_->chat(),
            [](const ChatTopic &chat) { return std::pair(chat.chatColor(), chatBold); })
        .on(state_->privateChat())
        .on(state_->presence())
        .on(*view_);
    refresh();
}

void DesktopComposer::refresh()
{
    const VoiceRoomState &s = *state_;
    const QColor chatColor = s.chat().chatColor();
    // The old look is kept to compare with at the end, where it decides whether the box needs
    // painting.
    const desktoproom::ComposerLook before = look_;
    look_ = desktoproom::composerLook(s);
    reaction_->setColor(ui::argb(view_->showReactionTray() ? kReactionOpen : kReactionClosed));
    // The button shows the chat colour itself when that is light, and a fixed dark tone for the
    // rest.
    style_->setColor(desktoproom::isLightChatColor(chatColor) ? chatColor : ui::argb(kStyleDark));
    const QString tier = s.myVipTier();
    picture_->setVisible(tier != QLatin1String("none"));
    picture_->setColor(vipPaletteFor(tier).accent);
    field_->setPlaceholderText(desktoproom::composeTarget(s).hint);
    // Bold chat text uses weight 800 and normal text 500. The call is cheap to repeat, as it
    // leaves an unchanged style alone.
    setComposerFieldLook(field_, chatColor, kFieldSize, chatBold ? 800 : 500);
    // The field draws its hint itself; the toolkit's own stays clear.
    QPalette pal = field_->palette();
    // Setting a palette makes the widget update, so it is done only while the placeholder colour
    // is not yet transparent. Without it the hint would appear twice, in two sizes.
    if (pal.color(QPalette::PlaceholderText) != QColor(Qt::transparent)) {
        pal.setColor(QPalette::PlaceholderText, Qt::transparent);
        field_->setPalette(pal);
    }
    // The constructor creates a ComposerField, so the cast holds; the member has the plain line
    // edit type.
    static_cast<ComposerField *>(field_)->setHintColor(look_.hint);
    // Repainted only when its box looks otherwise: it follows the chat, and a repaint of it
    // paints the dock under it too.
    if (look_.fill != before.fill || look_.border != before.border)
        update();
}

void DesktopComposer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Uses the look that refresh() stored and works nothing out here, so a change in the room
    // shows after the next refresh().
    p.setPen(QPen(look_.border, 1));
    p.setBrush(look_.fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kComposerRadius,
                      kComposerRadius);
}

// ---- dock ----------------------------------------------------------------------------------

namespace {
// The dock's box, on the half pixel so its ring lands on whole pixels.
QRectF dockBox(const QRect &rect)
{
    return QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
}
} // namespace

// Places the composer, which takes the free width, and a plain widget for the orbs. That widget
// has no layout: the orbs' squares overlap, which a row layout would not do, so placeOrbs() sets
// their positions.
DesktopDock::DesktopDock(VoiceRoomState *state, RoomViewState *view, QWidget *parent)
    : QWidget(parent)
    , state_(state)
    , view_(view)
{
    setObjectName(QStringLiteral("desktopDock"));
    setFixedHeight(desktoproom::kDockHeight);
    setLayoutDirection(Qt::LeftToRight);
    auto *row = new QHBoxLayout(this);
    // The last orb's glow room reaches into the dock's edge padding.
    row->setContentsMargins(kDockPadX, 0, kDockPadX - kOrbGlowPad, 0);
    row->setSpacing(kOrbGap);
    composer_ = new DesktopComposer(state_, view_, this);
    row->addWidget(composer_, 1);
    // 2 - 8 = -6: the negative space pulls the orbs toward the composer, because the first orb's
    // glow room already adds 8 empty pixels at its left.
    row->addSpacing(2 - kOrbGlowPad);
    // The orbs stand kOrbGap apart, their glows' room overlapping over the gaps between them.
    orbRow_ = new QWidget(this);
    orbRow_->setObjectName(QStringLiteral("dockOrbs"));
    row->addWidget(orbRow_);
    // The orbs are children of orbRow_ and not of the dock, so their positions count from that
    // widget's left edge.
    auto orb = [this](const char *name) {
        auto *b = new DeskButton(DeskButton::Shape::Orb, orbRow_);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    seat_ = orb("seatOrb");
    mic_ = orb("micOrb");
    sound_ = orb("soundOrb");
    hand_ = orb("handOrb");
    requests_ = orb("requestsOrb");
    mode_ = orb("modeOrb");

    connect(seat_, &QAbstractButton::clicked, this, [this] {
        // Asks for the seat control again at the click, so the action fits the state of that
        // moment. None has to be handled, since a greyed orb still sends clicks.
        switch (desktoproom::seatControl(*state_).action) {
        case desktoproom::SeatControl::Action::Leave:
            detach(state_->action(QStringLiteral("/voice/leave")));
            break;
        case desktoproom::SeatControl::Action::Request:
            detach(state_->action(QStringLiteral("/voice/request")));
            break;
        case desktoproom::SeatControl::Action::None:
            break;
        }
    });
    connect(mic_, &QAbstractButton::clicked, this, [this] { detach(state_->toggleMic()); });
    connect(sound_, &QAbstractButton::clicked, this, [this] { detach(state_->toggleSound()); });
    connect(hand_, &QAbstractButton::clicked, this, [this] { detach(state_->toggleHandRaise()); });
    connect(requests_, &QAbstractButton::clicked, this,
            [this] { view_->setShowRequestPanel(!view_->showRequestPanel()); });
    connect(mode_, &QAbstractButton::clicked, this, &DesktopDock::openModes);
    (new ViewRefresh(this, [this] { refresh(); }))
        ->on(*state_)
        .on(state_->seats())
        .on(state_->voice())
        .on(state_->presence())
        .on(*view_);
    refresh();
}

// Gives each orb its look from the state, decides which orbs are shown, and then places them
// again.
void DesktopDock::refresh()
{
    const VoiceRoomState &s = *state_;
    const desktoproom::SeatControl seat = desktoproom::seatControl(s);
    seat_->setLook(seat.icon, seat.tip, ui::argb(seat.color), seat.active);
    seat_->setActionable(seat.action != desktoproom::SeatControl::Action::None);
    const bool micOn = s.voice().micOn();
    mic_->setLook(micOn ? QStringLiteral("mic") : QStringLiteral("mic_off"),
                  micOn ? QStringLiteral("كتم المايك") : QStringLiteral("فتح المايك"),
                  ui::argb(micOn ? kMicOn : kMicOff), micOn);
    const bool soundOn = s.voice().soundOn();
    // The sound orb is lit when the sound is off, the other way round from the microphone orb, so
    // that a muted room stands out.
    sound_->setLook(soundOn ? QStringLiteral("volume_up") : QStringLiteral("volume_off"),
                    soundOn ? QStringLiteral("كتم الصوت") : QStringLiteral("تشغيل الصوت"),
                    ui::argb(soundOn ? kSoundOn : kSoundOff), !soundOn);
    const bool raised = s.seats().myHandRaised();
    // The badge is the user's place in the line of raised hands. Without a place it is 0, and no
    // badge is drawn.
    hand_->setLook(QStringLiteral("back_hand"),
                   raised ? QStringLiteral("✋ يدك مرفوعة — اضغط لإنزالها")
                          : QStringLiteral("✋ رفع اليد للدور"),
                   ui::argb(palette::kGold), raised, s.handOrderOf(s.session().id()).value_or(0));
    const int pending = int(s.seats().micRequests().size());
    // Hidden orbs still get their look, so they are up to date when they appear. This one is lit
    // while its panel is open or a request waits, and its badge is the number waiting.
    requests_->setVisible(s.seats().canManageRequests());
    requests_->setLook(
        QStringLiteral("how_to_reg"),
        QStringLiteral("طلبات المايك (") + QString::number(pending) + QStringLiteral(")"),
        ui::argb(palette::kAccent), view_->showRequestPanel() || pending > 0, pending);
    mode_->setVisible(s.seats().canChangeMode());
    const QString code = s.seats().micModeCode();
    // Starts with the code itself, so a mode outside the table is shown as it came; the three
    // known codes are replaced by their Arabic word.
    QString label = code;
    for (const auto &[text, entry] : std::initializer_list<std::pair<const char *, const char *>>{
             {"حر", "free"}, {"طلب", "request"}, {"مغلق", "closed"}})
        if (code == QLatin1String(entry))
            label = QString::fromUtf8(text);
    mode_->setLook(QStringLiteral("tune"), QStringLiteral("وضع المايكات: ") + label,
                   ui::argb(kMode), false);
    // Has to follow the setVisible() calls above, as hidden orbs take no place in the row.
    placeOrbs();
}

// Lines up the shown orbs from the left without gaps for hidden ones. The step is 42 + 8 = 50
// while each square is 58, so neighbours overlap by 8. The first disc spans 8 to 50 and the second
// square begins at 50, so no disc is covered by the next orb.
void DesktopDock::placeOrbs()
{
    const int box = kOrb + 2 * kOrbGlowPad;
    int x = 0;
    for (DeskButton *b : {seat_, mic_, sound_, hand_, requests_, mode_}) {
        // Asks whether the orb would show inside the dock, which is also true before the window is
        // open; isVisible() would leave the row empty at the first refresh.
        if (!b->isVisibleTo(this))
            continue;
        b->setGeometry(x, (height() - box) / 2, box, box);
        x += kOrb + kOrbGap;
    }
    // Takes back the last step and adds a full square: three orbs end with x = 150, and 150 - 50 +
    // 58 = 158. With none shown the width is 0.
    const int width = x > 0 ? x - kOrb - kOrbGap + box : 0;
    orbRow_->setFixedSize(width, height());
}

int DesktopDock::visibleOrbs() const
{
    // Uses the same test as placeOrbs(), so the count agrees with what was laid out.
    int n = 0;
    for (DeskButton *b : {seat_, mic_, sound_, hand_, requests_, mode_})
        n += b->isVisibleTo(this) ? 1 : 0;
    return n;
}

QList<std::pair<QString, QString>> DesktopDock::modeEntries()
{
    // Pairs the label in the menu with the code sent for it. The codes must match those that
    // refresh() translates for the tip.
    return {{QStringLiteral("حر"), QStringLiteral("free")},
            {QStringLiteral("طلب موافقة"), QStringLiteral("request")},
            {QStringLiteral("مغلق"), QStringLiteral("closed")}};
}

// Only sends the request. The tip is not changed here: it follows when the seats report the new
// mode and refresh() reads it.
void DesktopDock::chooseMode(const QString &code)
{
    detach(
        state_->action(QStringLiteral("/voice/settings"), jsonMap(QStringLiteral("mode"), code)));
}

void DesktopDock::openModes()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setLayoutDirection(Qt::RightToLeft);
    menu->setStyleSheet(
        QStringLiteral("QMenu { background:%1; color:white; }").arg(theme::css(kMenuFill)));
    for (const auto &[label, code] : modeEntries()) {
        QAction *a = menu->addAction(label);
        // A copy that the handler can keep: the pair belongs to a temporary list that is gone when
        // the loop ends, before a click.
        const QString c = code;
        connect(a, &QAction::triggered, this, [this, c] { chooseMode(c); });
    }
    // Opens upward: the menu's height is taken off the button's top edge, so a menu 100 high
    // starts 100 above the button and ends at it.
    menu->popup(mode_->mapToGlobal(QPoint(0, 0)) - QPoint(0, menu->sizeHint().height()));
}

// Returns the dock's shadow as ready pictures, made again only when the size in device pixels or
// the ratio changes, so ordinary repaints skip the blur. The middle of the shadow is the same in
// each column, so just a narrow band of it is kept, with the two ends.
const DesktopDock::Shadow &DesktopDock::shadow(qreal dpr)
{
    const QSize size = (QSizeF(this->size()) * dpr).toSize();
    if (shadow_.size == size && shadow_.dpr == dpr)
        return shadow_;
    shadow_ = {size, dpr, {}, {}, {}};
    // Blurred with room around it: the blurred picture is placed by rounding its corner, half
    // a pixel out, and it lands as in a window when that corner is not left of or above zero.
    const int pad = int(std::ceil(kDockShadowPad * dpr));
    // The picture is larger by the pad on all four sides, counted in device pixels: 30 at a ratio
    // of 1, 60 at a ratio of 2.
    QImage room(size + QSize(2 * pad, 2 * pad), QImage::Format_ARGB32_Premultiplied);
    room.setDevicePixelRatio(dpr);
    room.fill(Qt::transparent);
    {
        QPainter p(&room);
        p.setRenderHint(QPainter::Antialiasing);
        // The painter works in logical units while the pad is in device pixels, hence the
        // division.
        p.translate(pad / dpr, pad / dpr);
        ui::drawBoxShadow(p, dockBox(rect()), kDockRadius, ui::argb(palette::kShade),
                          kDockShadowBlur);
    }
    // Cuts the dock's own area out of the padded picture. A size of at least 1 by 1 keeps the
    // column checks below within a real image.
    const QImage whole = room.copy(QRect(QPoint(pad, pad), size.expandedTo(QSize(1, 1))));
    // The columns that read as the middle one, cut on whole logical pixels; at a fractional
    // ratio the picture stays whole.
    const int step = int(dpr);
    const int w = whole.width();
    const int mid = w / 2;
    // Compares one column with the middle one over the full height and stops at the first pixel
    // that differs.
    auto sameAsMiddle = [&](int x) {
        for (int y = 0; y < whole.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(whole.constScanLine(y));
            if (line[x] != line[mid])
                return false;
        }
        return true;
    };
    // Grows the run of equal columns outward from the middle, first left, then right. left is the
    // first equal column and right is one past the last.
    int left = mid;
    while (left > 0 && sameAsMiddle(left - 1))
        --left;
    int right = mid + 1; // past the last such column
    while (right < w && sameAsMiddle(right))
        ++right;
    // Both edges move inward to a whole logical pixel, so the kept run has only equal columns: at
    // a ratio of 2, left 61 becomes 62 and right 1001 becomes 1000.
    left = (left + step - 1) / step * step;
    right = right / step * step;
    // At most 64 logical columns are kept, and fewer if the run is shorter: with the edges 62 and
    // 1000 at a ratio of 2 it is min(128, 938) = 128.
    const int band = std::min(kDockShadowBand * step, right - left) / step * step;
    // With a fractional ratio, or no run to repeat, the full picture goes into start and the band
    // stays null, which is how paintEvent() tells the two cases apart.
    if (qreal(step) != dpr || band <= 0) {
        shadow_.start = whole;
        shadow_.start.setDevicePixelRatio(dpr);
        return shadow_;
    }
    // copy() works in device pixels; the ratio is set on each piece so it is drawn at its logical
    // size.
    auto part = [&](int x, int width) {
        QImage cut = whole.copy(x, 0, width, whole.height());
        cut.setDevicePixelRatio(dpr);
        return cut;
    };
    // The three pieces meet at left and right. The columns between the band's end and right are
    // dropped, as repeating the band brings them back.
    shadow_.start = part(0, left);
    shadow_.band = part(left, band);
    shadow_.end = part(right, w - right);
    return shadow_;
}

void DesktopDock::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The ratio comes from the painter's target, so drawing the dock into a picture with another
    // ratio gets a shadow made for it.
    const Shadow &s = shadow(ui::devicePixelRatio(p));
    p.drawImage(QPointF(0, 0), s.start);
    if (!s.band.isNull()) {
        // x and to count device pixels and are divided by the ratio for placing. The last band is
        // cut to fit: from 62 to 1000 in steps of 128 it starts at 958 and is 42 wide, so it does
        // not run under the end piece.
        const int to = s.size.width() - s.end.width();
        for (int x = s.start.width(); x < to; x += s.band.width())
            p.drawImage(QPointF(x / s.dpr, 0), s.band,
                        QRectF(0, 0, std::min(s.band.width(), to - x), s.band.height()));
        p.drawImage(QPointF(to / s.dpr, 0), s.end);
    }
    // The box goes over the shadow; its fill is slightly see-through, so the order shows and
    // cannot be swapped.
    const QRectF r = dockBox(rect());
    p.setPen(QPen(ui::argb(palette::kGlassRing), 1));
    p.setBrush(ui::argb(kDockFill));
    p.drawRoundedRect(r, kDockRadius, kDockRadius);
}

} // namespace tilmo
