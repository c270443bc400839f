/*
 * Shows the people in a room as a framed column with a title, a search field, raised hands, a
 * scrolling list and two buttons. A change of presence or of the view state runs the sidebar's
 * refresh(), which builds the rows, filters them and hands them to the list. The list lays the
 * rows out in tops_, draws plain ones from a picture per row index and leaves VIP ones to cards
 * held by user id. Animation is limited to what is in view, so updateShownCards() must follow each
 * change of rows, size, scroll position or visibility. Clicks leave through actions_, which the
 * owner can replace.
 */
#include "room/desktop/desktop_users_sidebar.h"

#include "platform/base/assets.h"
#include "platform/base/async.h"
#include "platform/base/bidi_text.h"
#include "platform/io/network_image.h"
#include "platform/ui/animation_controller.h"
#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "platform/ui/long_press.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "platform/ui/pixmap_cache.h"
#include "platform/ui/rtl.h"
#include "room/room_entry_points.h"
#include "room/room_view_state.h"
#include "room/standard/music_controls.h"
#include "room/standard/request_panel.h"
#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"
#include "room/view_refresh.h"
#include "shell/look_helpers.h"
#include "shell/marquee_text.h"
#include "vip/vip_online_card.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace tilmo {

using namespace usersidebar;

namespace {
constexpr int kPadX = 10;
constexpr int kPadTop = 22; // room for the crown over the frame's top edge
constexpr int kPadBottom = 10;
// The column's top margin, the painted frame and the crown's position all build on this, so the
// title stays inside the frame when it changes.
constexpr int kFrameTop = 15;
constexpr int kColumnGap = 8;
constexpr qreal kFrameRadius = 22;
constexpr qreal kFrameRim = 1.6;
constexpr quint32 kFrameDeep = 0xF20C0620;
constexpr quint32 kFrameTopFill = 0xF21A0C36;
constexpr quint32 kPlateFill = 0xCC3A1670;
constexpr quint32 kPlateEdge = 0x66B84DFF;
constexpr int kPlateHeight = 38;
constexpr qreal kTitleSize = 15;
constexpr int kSearchHeight = 36;
constexpr qreal kSearchSize = 13;
constexpr int kPillHeight = 38;
constexpr int kScrollStep = 24;
constexpr const char *kInviteText = "انضم معايا في غرفة %1 على تطبيق TILMO – rid oduv!";
} // namespace

// Binds the list's clicks to one room. The closures hold a guarded pointer, because a list or an
// open menu may outlive the room: once the state is destroyed they do nothing.
UserListActions roomUserListActions(VoiceRoomState &state)
{
    QPointer<VoiceRoomState> guard(&state);
    UserListActions a;
    a.menu = [guard](const QString &id, const QString &nickname) {
        if (guard)
            roomentry::menu(*guard, id, nickname);
    };
    a.contextMenu = [guard](QPoint at, const PresenceUser &user) {
        if (guard)
            roomentry::showUserContextMenu(*guard, at, user);
    };
    a.openProfile = [guard](std::optional<QString> accountId) {
        if (guard)
            detach(roomentry::openVipProfile(*guard, std::move(accountId)));
    };
    return a;
}

// The nickname is put in lower case here but the query is not, so the query has to arrive in lower
// case: "ali" finds "ALI", while "Ali" finds nobody. An empty query keeps all rows.
QList<PeopleRow> filterPeopleRows(const QList<PeopleRow> &rows, const QString &query)
{
    if (query.isEmpty())
        return rows;
    QList<PeopleRow> out;
    for (const PeopleRow &row : rows)
        if (row.nickname.toLower().contains(query))
            out << row;
    return out;
}

// ---- list ----------------------------------------------------------------------------------

DesktopUsersList::DesktopUsersList(QWidget *parent)
    : QAbstractScrollArea(parent)
    , cards_(new TilmoVipCardSet(this))
    , longPress_(new ui::LongPress(viewport()))
    , glideClock_(new ui::AnimationController(DesktopMarqueeText::kTick, this))
{
    // Each full period of the clock moves the names by one step. The clock runs just while
    // updateShownCards() sees a name too long for its place.
    connect(glideClock_, &ui::AnimationController::repeated, this, &DesktopUsersList::glideStep);
    setObjectName(QStringLiteral("desktopUsersList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The viewport stays unpainted so that the sidebar's frame shows through between the rows.
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(
        QStringLiteral(
            "QAbstractScrollArea{background:transparent;}"
            "QScrollBar:vertical{width:5px;background:transparent;margin:0;}"
            "QScrollBar::handle:vertical{background:%1;border-radius:2px;min-height:24px;}"
            "QScrollBar::add-line,QScrollBar::sub-line{height:0;}"
            "QScrollBar::add-page,QScrollBar::sub-page{background:transparent;}")
            .arg(ui::css(palette::kGoldFaint)));
    verticalScrollBar()->setSingleStep(kScrollStep);
    // A press held over a gap or below the last row is turned away here, so it cannot open a menu
    // for nobody.
    longPress_->setFilter([this](QPoint pos) { return rowAt(pos) >= 0; });
    connect(longPress_, &ui::LongPress::held, this,
            [this](QPoint pos, QPoint globalPos) { contextAt(pos, globalPos); });
    // Cards report by user id, so the row is looked up at each change. The area grows by the
    // card's overhang because its shadow reaches past the row. An id that is no longer listed
    // repaints nothing.
    connect(cards_, &TilmoVipCardSet::changed, this, [this](const QString &key) {
        for (int i = 0; i < rows_.size(); ++i)
            if (rows_[i].id == key && rows_[i].vip()) {
                const int m = int(std::ceil(TilmoVipOnlineCard::overhang()));
                viewport()->update(rowRect(i).adjusted(-m, -m, m, m));
                return;
            }
    });
    // A photo that arrives changes the rows drawn so far.
    connect(&NetworkImages::instance(), &NetworkImages::settled, this, [this] {
        // Plain rows have their avatar baked into the stored picture, so those are dropped. Cards
        // are painted directly and need just the repaint.
        pictures_.clear();
        viewport()->update();
    });
}

DesktopUsersList::~DesktopUsersList() = default;

void DesktopUsersList::setRows(const QList<PeopleRow> &rows)
{
    // An unchanged list ends here, which keeps the row pictures and lets refresh() be called often
    // at little cost.
    if (rows == rows_)
        return;
    rows_ = rows;
    // Pictures are stored by row index, so after any change an index may stand for someone else.
    pictures_.clear();
    QSet<QString> keys;
    for (const PeopleRow &row : rows_) {
        if (!row.vip())
            continue;
        keys.insert(row.id);
        TilmoVipOnlineCardFields fields = vipCardFields(row);
        const QString id = row.id;
        const QString nickname = row.nickname;
        const std::optional<QString> account = row.user.accountId();
        // The closures copy the id, nickname and account because rows_ may be replaced before a
        // tap. They read actions_ when tapped, so actions set later apply without rebuilding the
        // cards. My own card opens my profile, other cards open the member menu.
        if (row.mine)
            fields.onTap = [this, account] {
                if (actions_.openProfile)
                    actions_.openProfile(account);
            };
        else
            fields.onTap = [this, id, nickname] {
                if (actions_.menu)
                    actions_.menu(id, nickname);
            };
        if (account)
            fields.onProfile = [this, account] {
                if (actions_.openProfile)
                    actions_.openProfile(account);
            };
        cards_->put(row.id, std::move(fields));
    }
    // Cards of people who left or are no longer VIP go, while those still listed keep their card.
    cards_->keepOnly(keys);
    QSet<QString> listed;
    for (const PeopleRow &row : rows_)
        listed.insert(row.id);
    // How far a name has glided is kept by user id, so someone who moves up or down the list goes
    // on from the same place. Entries of people no longer listed are removed.
    for (auto it = glide_.begin(); it != glide_.end();)
        it = listed.contains(it.key()) ? std::next(it) : glide_.erase(it);
    relayout();
}

// Stacks the rows from 0 and records each top in tops_, in content coordinates without the scroll
// offset. tops_ therefore rises strictly, which the binary searches in rowAt() and paintEvent()
// rely on. The gap goes between rows, so none is left after the last.
void DesktopUsersList::relayout()
{
    tops_.clear();
    int y = 0;
    for (int i = 0; i < rows_.size(); ++i) {
        if (i > 0)
            y += kRowGap;
        tops_ << y;
        y += rows_[i].vip() ? int(vipcard::kOuterHeight) : kPlainHeight;
    }
    contentHeight_ = y;
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // Must come after tops_ is complete: a smaller range can move the scroll position, and
    // scrollContentsBy() then reads the rows at once. Content shorter than the viewport gives a
    // range of 0.
    bar->setRange(0, std::max(0, contentHeight_ - viewport()->height()));
    viewport()->update();
    updateShownCards();
}

// Gives viewport coordinates, so the result is out of date after a scroll and should not be
// stored. A row out of range gives an empty rectangle, which neither contains nor intersects
// anything.
QRect DesktopUsersList::rowRect(int row) const
{
    if (row < 0 || row >= rows_.size())
        return {};
    const int h = rows_[row].vip() ? int(vipcard::kOuterHeight) : kPlainHeight;
    return QRect(0, tops_[row] - verticalScrollBar()->value(), viewport()->width(), h);
}

QRectF DesktopUsersList::outerRect(int row) const
{
    return QRectF(rowRect(row));
}

// Finds the last row starting at or above the point. With tops 0, 60 and 120, y 60 gives row 1 and
// y 130 gives row 2. The final check turns away points in a gap, below the last row or outside the
// width.
int DesktopUsersList::rowAt(QPoint pos) const
{
    const int y = pos.y() + verticalScrollBar()->value();
    auto it = std::upper_bound(tops_.begin(), tops_.end(), y);
    if (it == tops_.begin())
        return -1;
    const int row = int(it - tops_.begin()) - 1;
    return rowRect(row).contains(pos) ? row : -1;
}

// The scroll bar limits the value to its range, so one of the last rows may end up lower than the
// top edge.
void DesktopUsersList::scrollToRow(int row)
{
    if (row >= 0 && row < tops_.size())
        verticalScrollBar()->setValue(tops_[row]);
}

// Decides which VIP cards may animate and whether the glide clock runs. A hidden list or a
// minimized window leaves both sets empty, so everything stops.
void DesktopUsersList::updateShownCards()
{
    QSet<QString> shown;
    bool glides = false;
    if (isVisible() && !window()->isMinimized()) {
        const QRect view = viewport()->rect();
        const bool rtl = isRightToLeft();
        for (int i = 0; i < rows_.size(); ++i) {
            if (!rowRect(i).intersects(view))
                continue;
            if (rows_[i].vip())
                shown.insert(rows_[i].id);
            else if (nameGlides(rows_[i], plainParts(rows_[i], outerRect(i), rtl)))
                glides = true;
        }
    }
    cards_->setShown(shown);
    // A running clock is left alone: restarting it at each scroll step would begin its period
    // again and hold the names still.
    if (glides && !glideClock_->isAnimating())
        glideClock_->repeat();
    else if (!glides)
        glideClock_->stop();
}

// A name glides when it is wider than its place by more than a small tolerance, so a tiny overflow
// stays still. paintPlain() leaves the name out exactly when this is true and paintEvent() draws
// it then. Both must use this test, or the name appears twice or not at all.
bool DesktopUsersList::nameGlides(const PeopleRow &row, const PlainParts &parts)
{
    return QFontMetricsF(kRowStyle.nameFont()).horizontalAdvance(row.nickname) -
               parts.name.width() >
           DesktopMarqueeText::kMinOverflow;
}

bool DesktopUsersList::gliding() const
{
    return glideClock_->isAnimating();
}

// Moves each visible gliding name by one step and repaints just the name's place. Rows out of view
// keep their offset and go on from it when they return.
void DesktopUsersList::glideStep()
{
    const QRect view = viewport()->rect();
    const bool rtl = isRightToLeft();
    const QFontMetricsF fm(kRowStyle.nameFont());
    for (int i = 0; i < rows_.size(); ++i) {
        const PeopleRow &row = rows_[i];
        if (row.vip() || !rowRect(i).intersects(view))
            continue;
        const PlainParts parts = plainParts(row, outerRect(i), rtl);
        if (!nameGlides(row, parts))
            continue;
        const qreal max = fm.horizontalAdvance(row.nickname) - parts.name.width();
        Glide &g = glide_[row.id];
        // The offset runs from 0 to the hidden width and back: a name 150 wide in a place of 100
        // travels 50. The clamp also pulls it back in when the place has grown since the last
        // step.
        g.offset = std::clamp(g.offset + g.direction * DesktopMarqueeText::kStep, 0.0, max);
        // Turns round within half a unit of either end, so rounding cannot keep a name stuck
        // there.
        if (g.offset >= max - 0.5)
            g.direction = -1;
        if (g.offset <= 0.5)
            g.direction = 1;
        viewport()->update(parts.name.toAlignedRect());
    }
}

// A VIP card decides itself which of its parts was hit, so it is given its rectangle along with
// the point. A plain row acts as a whole.
void DesktopUsersList::tapAt(QPoint pos)
{
    const int row = rowAt(pos);
    if (row < 0)
        return;
    const PeopleRow &r = rows_[row];
    if (r.vip()) {
        if (TilmoVipOnlineCard *card = cards_->card(r.id))
            card->tap(outerRect(row), pos);
        return;
    }
    // The member sheet opens nothing for my own row.
    if (actions_.menu)
        actions_.menu(r.id, r.nickname);
}

// Shared by the right mouse button and the long press, so both open the same menu.
void DesktopUsersList::contextAt(QPoint pos, QPoint globalPos)
{
    const int row = rowAt(pos);
    if (row >= 0 && actions_.contextMenu)
        actions_.contextMenu(globalPos, rows_[row].user);
}

// On a plain row just the status and microphone icons have a tip. Someone online has no status
// icon: its rectangle is empty and contains no point.
QString DesktopUsersList::toolTipAt(QPoint pos) const
{
    const int row = rowAt(pos);
    if (row < 0)
        return {};
    const PeopleRow &r = rows_[row];
    if (r.vip()) {
        const TilmoVipOnlineCard *card = cards_->card(r.id);
        return card ? card->toolTipAt(outerRect(row), pos) : QString();
    }
    const PlainParts parts = plainParts(r, outerRect(row), isRightToLeft());
    if (parts.status.contains(pos))
        return r.statusSpec.label;
    if (parts.mic.contains(pos))
        return micLook(r).tip;
    return {};
}

// Ring and icon tell different things. The ring shows the seat: dim for a listener, red for a
// muted microphone, gold for a live one. The icon puts muted sound first, so someone seated with
// both muted gets the crossed headset inside a red ring.
DesktopUsersList::MicLook DesktopUsersList::micLook(const PeopleRow &row)
{
    const QColor dim = ui::argb(palette::kTextMuted);
    const QColor red = ui::argb(palette::kDanger);
    const QColor gold = ui::argb(kMicLive);
    MicLook look;
    look.ring = !row.seated ? dim : row.micMuted ? red : gold;
    if (row.soundMuted)
        look = {QStringLiteral("headset_off"), ui::argb(palette::kWarning), look.ring,
                QString::fromUtf8(kHeadsetTip)};
    else if (!row.seated)
        look = {QStringLiteral("headphones"), dim, look.ring, QString::fromUtf8(kListenerTip)};
    else if (!row.micMuted)
        look = {QStringLiteral("mic"), gold, look.ring, QString::fromUtf8(kMicTip)};
    else
        look = {QStringLiteral("mic_off"), red, look.ring, QString::fromUtf8(kMicMutedTip)};
    return look;
}

// A role code without a known title is shown as it is, so the line under the name is not lost.
QString DesktopUsersList::roleTitle(const PeopleRow &row)
{
    return roleTitles.value(roomRoleFromCode(row.roleCode)).value_or(row.roleCode);
}

QColor DesktopUsersList::roleColor(const PeopleRow &row)
{
    return roomRoleColors.value(roomRoleFromCode(row.roleCode)).value_or(QColor(Qt::white));
}

// plainParts() reserves room by this test and paintPlain() draws wherever a rectangle was set, so
// a change here needs no second edit.
bool DesktopUsersList::hasPremiumBadge(const PeopleRow &row)
{
    const RoomRole role = roomRoleFromCode(row.roleCode);
    return role == RoomRole::Owner || role == RoomRole::Master;
}

DesktopUsersList::PlainParts DesktopUsersList::plainParts(const PeopleRow &row, const QRectF &rect,
                                                          bool rtl)
{
    // Works out each part of a plain row for painting, gliding and tips alike. Positions are
    // computed as if reading from left to right and mirrored at the end. Parts that are absent
    // keep an empty rectangle, which tells paintPlain() to skip them.
    PlainParts parts;
    const qreal x0 = rect.left();
    const qreal w = rect.width();
    // Moves the part to the row's origin, mirrors it within the row's width and moves it back. In
    // a row 300 wide read from right to left, a part from 260 to 290 lands at 10 to 40.
    auto place = [&](QRectF logical) {
        logical.translate(-x0, 0);
        if (rtl)
            logical = ui::mirrored(logical, w);
        return logical.translated(x0, 0);
    };
    // Half a unit in, so the outline's 1 wide pen stays inside the row and is not cut off by the
    // picture's edge.
    parts.body = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal mid = rect.center().y();
    const qreal side = 2 * kAvatarRadius;
    const QRectF avatar(x0 + kRowPad + kAvatarRing, mid - kAvatarRadius, side, side);
    parts.avatar = place(avatar);
    // The dot sits at the avatar's lower right corner on screen, whatever the direction.
    parts.dot = QRectF(parts.avatar.right() - kStatusDot + 1,
                       parts.avatar.bottom() - kStatusDot + 1, kStatusDot, kStatusDot);
    const QRectF mic(x0 + w - kRowPad - kMicCircle, mid - kMicCircle / 2, kMicCircle, kMicCircle);
    parts.mic = place(mic);

    const qreal start = avatar.right() + kAvatarRing + kColumnGap;
    const qreal end = mic.left() - kColumnGap;
    const qreal column = std::max<qreal>(0, end - start);
    const QFontMetricsF nm(kRowStyle.nameFont());
    const QFontMetricsF tm(kRowStyle.subtitleFont());
    // The name and the line below it are centred in the row as one block.
    const qreal top = mid - (nm.height() + tm.height()) / 2;

    // The room for badges is added up before the name's width is known. Each condition here has to
    // match the one that places the badge below, or the badge would overlap the microphone.
    qreal extras = 0;
    if (hasPremiumBadge(row))
        extras += kInlineGap + kInlineIcon;
    const bool away = row.status != QLatin1String("online");
    if (away)
        extras += kInlineGap + kInlineIcon;
    qreal handWidth = 0;
    if (row.handOrder) {
        handWidth =
            QFontMetricsF(kRowStyle.handFont()).horizontalAdvance(handBadgeText(*row.handOrder)) +
            2 * kHandPad;
        extras += kInlineGap + handWidth;
    }
    // The name takes what it needs, up to what the badges leave. In a column of 180 with 40 for
    // badges, a name 90 wide keeps 90 and the badges follow right behind it, while one 200 wide
    // gets 140 and glides.
    const qreal nameWidth =
        std::min(nm.horizontalAdvance(row.nickname), std::max<qreal>(0, column - extras));
    const QRectF name(start, top, nameWidth, nm.height());
    parts.name = place(name);
    const qreal cy = name.center().y();
    qreal x = name.right();
    if (hasPremiumBadge(row)) {
        const QRectF r(x + kInlineGap, cy - kInlineIcon / 2, kInlineIcon, kInlineIcon);
        parts.premium = place(r);
        x = r.right();
    }
    if (away) {
        const QRectF r(x + kInlineGap, cy - kInlineIcon / 2, kInlineIcon, kInlineIcon);
        parts.status = place(r);
        x = r.right();
    }
    if (row.handOrder) {
        const QRectF r(x + kInlineGap, cy - kHandHeight / 2, handWidth, kHandHeight);
        parts.hand = place(r);
    }
    // Uses the whole column, as the badges stand on the name's line.
    parts.title = place(QRectF(start, name.bottom(), column, tm.height()));
    return parts;
}

// Returns the stored picture of a plain row, or paints it when none fits. Callers pass the row's
// rectangle on screen, but only its size counts: the picture is painted from the origin, so
// scrolling does not make it stale.
QPixmap DesktopUsersList::plainPicture(int row, const QRect &rect, qreal dpr) const
{
    QPixmap picture = pictures_.value(row);
    // A row without a picture yields a null pixmap, whose size does not match, so it takes the
    // same path as one left from another width or pixel ratio.
    if (picture.size() == rect.size() * dpr && picture.devicePixelRatio() == dpr)
        return picture;
    picture = QPixmap(rect.size() * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    paintPlain(p, row, QRect(QPoint(), rect.size()));
    // The painter has to let go of the pixmap before it is stored and shared.
    p.end();
    pictures_.insert(row, picture);
    return picture;
}

void DesktopUsersList::paintPlain(QPainter &p, int index, const QRect &rect) const
{
    const PeopleRow &row = rows_[index];
    const bool rtl = isRightToLeft();
    const PlainParts parts = plainParts(row, rect, rtl);
    const QColor role = roleColor(row);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(QPen(
        ui::argb(roomRoleFromCode(row.roleCode) == RoomRole::Owner ? kOwnerEdge : kRowEdge), 1));
    p.setBrush(ui::argb(row.mine ? kMineFill : kRowFill));
    p.drawRoundedRect(parts.body, kRowRadius, kRowRadius);

    const qreal dpr = ui::devicePixelRatio(p);
    p.drawPixmap(parts.avatar.topLeft(), tilmoAvatar(QJsonValue(row.avatar), kAvatarRadius, dpr));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(role, kAvatarRing));
    // The ring's path lies half its width outside the avatar, so the ring surrounds the picture
    // without covering its edge. The microphone's circle further down does the opposite and stays
    // inside its rectangle.
    p.drawEllipse(parts.avatar.adjusted(-kAvatarRing / 2, -kAvatarRing / 2, kAvatarRing / 2,
                                        kAvatarRing / 2));
    p.setPen(QPen(ui::argb(palette::kScaffold), 1.5));
    p.setBrush(row.statusSpec.color);
    p.drawEllipse(parts.dot);

    const Qt::Alignment startAlign = ui::startAlignment(rtl);
    // A gliding name is drawn on every step, over the row's picture.
    if (!nameGlides(row, parts))
        paintName(p, row, parts);
    if (!parts.premium.isEmpty())
        ui::drawIcon(p, parts.premium, QStringLiteral("workspace_premium"),
                     ui::argb(palette::kGold));
    if (!parts.status.isEmpty())
        ui::drawIcon(p, parts.status, row.statusSpec.icon, row.statusSpec.color);
    if (!parts.hand.isEmpty()) {
        p.setPen(QPen(ui::argb(palette::kGold), 1));
        p.setBrush(ui::argb(palette::kGoldHaze));
        p.drawRoundedRect(parts.hand, kHandHeight / 2, kHandHeight / 2);
        p.setFont(kRowStyle.handFont());
        p.setPen(ui::argb(palette::kGoldPale));
        p.drawText(parts.hand, Qt::AlignCenter, handBadgeText(*row.handOrder));
    }
    p.setFont(kRowStyle.subtitleFont());
    p.setPen(ui::argb(palette::kTextMuted));
    p.drawText(parts.title, startAlign,
               QFontMetricsF(kRowStyle.subtitleFont())
                   .elidedText(roleTitle(row), Qt::ElideRight, parts.title.width()));

    const MicLook mic = micLook(row);
    p.setPen(QPen(mic.ring, 1.2));
    p.setBrush(ui::argb(palette::kShade));
    p.drawEllipse(parts.mic.adjusted(0.6, 0.6, -0.6, -0.6));
    const QRectF icon(parts.mic.center() - QPointF(kMicIcon / 2, kMicIcon / 2),
                      QSizeF(kMicIcon, kMicIcon));
    ui::drawIcon(p, icon, mic.icon, mic.color);
}

// Serves both cases: a name that fits is painted into the row's picture, a gliding one straight
// onto the viewport. The clip keeps the overflow off the avatar and the badges.
void DesktopUsersList::paintName(QPainter &p, const PeopleRow &row, const PlainParts &parts) const
{
    const QFontMetricsF fm(kRowStyle.nameFont());
    const qreal width = fm.horizontalAdvance(row.nickname);
    // The start of the name sits at the reading edge; the glide slides it toward its end.
    const qreal offset = glide_.value(row.id).offset;
    // Take a name 150 wide in a place of 100, read from right to left. At offset 0 it starts 50
    // left of the place, so its right end, the beginning, shows. At offset 50 it starts at the
    // place's left edge and shows the end.
    const qreal x =
        isRightToLeft() ? parts.name.right() - width + offset : parts.name.left() - offset;
    p.save();
    p.setClipRect(parts.name);
    p.setFont(kRowStyle.nameFont());
    p.setPen(roleColor(row));
    // Drawing at a point sets the baseline, so the font's ascent is added to the top of the
    // centred line.
    p.drawText(QPointF(x, parts.name.top() + (parts.name.height() - fm.height()) / 2 + fm.ascent()),
               row.nickname);
    p.restore();
}

void DesktopUsersList::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    const QRect dirty = event->rect();
    const qreal dpr = ui::devicePixelRatio(viewport());
    const int m = int(std::ceil(TilmoVipOnlineCard::overhang()));
    const int scroll = verticalScrollBar()->value();
    // Rows whose box, or a card's shadow, reaches the dirty area.
    auto first = std::upper_bound(tops_.begin(), tops_.end(),
                                  dirty.top() + scroll - m - int(vipcard::kOuterHeight));
    // Starts one row before the first that can matter. With a dirty top of 300, an overhang of 10
    // and cards 80 high, a card at 210 or above ends at 300 with its shadow, so the search begins
    // at tops beyond 210.
    for (int i = std::max(0, int(first - tops_.begin()) - 1); i < rows_.size(); ++i) {
        const QRect r = rowRect(i);
        // Tops rise from row to row, so once one row with its shadow starts below the dirty area,
        // the rest do too.
        if (r.top() - m > dirty.bottom())
            break;
        if (rows_[i].vip()) {
            if (const TilmoVipOnlineCard *card = cards_->card(rows_[i].id))
                if (r.adjusted(-m, -m, m, m).intersects(dirty))
                    card->paint(p, QRectF(r));
        } else if (r.intersects(dirty)) {
            // The stored picture lacks a gliding name, which is then drawn over it at its current
            // offset. A glide step thus costs a blit and one line of text per row.
            p.drawPixmap(r.topLeft(), plainPicture(i, r, dpr));
            const PlainParts parts = plainParts(rows_[i], QRectF(r), isRightToLeft());
            if (nameGlides(rows_[i], parts))
                paintName(p, rows_[i], parts);
        }
    }
}

void DesktopUsersList::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        pressedRow_ = rowAt(event->position().toPoint());
        pressPos_ = event->position().toPoint();
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void DesktopUsersList::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        contextAt(pos, event->globalPosition().toPoint());
        return;
    }
    if (event->button() == Qt::LeftButton) {
        const int row = pressedRow_;
        // Cleared before the tap is handled, since its action may open a menu. A tap counts when
        // press and release meet the same row, so dragging off a row cancels it.
        pressedRow_ = -1;
        if (row >= 0 && rowAt(pos) == row)
            tapAt(pos);
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

// Tips are chosen by position inside the viewport, which a single tip set on the widget could not
// do. Returning true ends the event here, and an empty tip hides one still showing from a
// neighbouring icon.
bool DesktopUsersList::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// Runs for the viewport's size, so it also follows when the scroll bar appears or goes and changes
// the width. The row pictures were painted for the old width and are dropped.
void DesktopUsersList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    pictures_.clear();
    relayout();
}

// Everything is repainted, which is cheap because plain rows are stored pictures. The cards in
// view and the glide clock depend on the scroll position and are worked out again.
void DesktopUsersList::scrollContentsBy(int, int)
{
    viewport()->update();
    updateShownCards();
}

void DesktopUsersList::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    updateShownCards();
}

// Stops the animations directly, without relying on what isVisible() reports in the middle of this
// event. showEvent() starts them again.
void DesktopUsersList::hideEvent(QHideEvent *event)
{
    QAbstractScrollArea::hideEvent(event);
    cards_->setShown({});
    glideClock_->stop();
}

// ---- sidebar -------------------------------------------------------------------------------

DesktopUsersSidebar::DesktopUsersSidebar(VoiceRoomState &state, RoomViewState &view,
                                         QWidget *parent)
    : QWidget(parent)
    , state_(state)
    , view_(view)
{
    setObjectName(QStringLiteral("desktopUsersSidebar"));
    setFixedWidth(kWidth);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPadX, kPadTop + kFrameTop, kPadX, kPadBottom);
    column->setSpacing(kColumnGap);

    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("usersTitle"));
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    title_->setFixedHeight(kPlateHeight);
    title_->setFont(ui::cairo(kTitleSize, 900));
    title_->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(palette::kGoldPale)));
    column->addWidget(title_);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("usersSearch"));
    search_->setPlaceholderText(QString::fromUtf8(kSearchHint));
    search_->setFixedHeight(kSearchHeight);
    search_->setFont(ui::cairo(kSearchSize, 600));
    search_->addAction(
        QIcon(ui::iconPixmap(QStringLiteral("search"), 18, ui::argb(palette::kGoldLight),
                             ui::devicePixelRatio(this))),
        QLineEdit::LeadingPosition);
    search_->setStyleSheet(
        QStringLiteral("QLineEdit{background:%1;border:1px solid %2;border-radius:14px;"
                       "color:%3;padding:0 8px;}")
            .arg(ui::css(palette::kInputFill), ui::css(palette::kGoldFaint),
                 ui::css(palette::kTextPrimary)));
    // The filter outlives the sidebar: the field shows it again.
    search_->setText(view_.userSearchQuery());
    // Connected after the field was filled, so showing the stored filter does not write it back to
    // the view state.
    connect(search_, &QLineEdit::textChanged, this,
            [this](const QString &text) { view_.setUserSearchQuery(text); });
    column->addWidget(search_);

    banner_ = new RaisedHandsBanner(&state_, this);
    column->addWidget(banner_);

    list_ = new DesktopUsersList(this);
    list_->setActions(roomUserListActions(state_));
    column->addWidget(list_, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(kColumnGap);
    invite_ = new MusicPill(MusicPill::Look::Gold, QStringLiteral("person_add"),
                            QString::fromUtf8(kInvite), this);
    refresh_ = new MusicPill(MusicPill::Look::Gold, QStringLiteral("refresh"),
                             QString::fromUtf8(kRefresh), this);
    for (MusicPill *pill : {invite_, refresh_}) {
        pill->setFixedHeight(kPillHeight);
        // The labels' own widths are ignored and both buttons have the same stretch, so they share
        // the row equally whatever their texts.
        pill->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        buttons->addWidget(pill, 1);
    }
    column->addLayout(buttons);
    connect(invite_, &QAbstractButton::clicked, this, &DesktopUsersSidebar::invite);
    connect(refresh_, &QAbstractButton::clicked, this, [this] { detach(state_.loadPresence()); });

    (new ViewRefresh(this, [this] { refresh(); }))->on(state_.presence()).on(view_);
    // The first fill. It has to come last because it uses the title, the banner and the list
    // created above; later fills come through the ViewRefresh.
    refresh();
}

DesktopUsersSidebar::~DesktopUsersSidebar() = default;

void DesktopUsersSidebar::setActions(UserListActions actions)
{
    list_->setActions(std::move(actions));
    refresh();
}

QString DesktopUsersSidebar::titleText() const
{
    return title_->text();
}

QString DesktopUsersSidebar::inviteText() const
{
    return QString::fromUtf8(kInviteText).arg(state_.room().name());
}

// The title counts everyone present, not just the rows that pass the filter, so it does not change
// while someone types. Until presence is ready it shows the loading text instead of a number.
void DesktopUsersSidebar::refresh()
{
    const PresenceTopic &presence = state_.presence();
    title_->setText(presence.ready() ? bidi::rtlArgs(QString::fromUtf8(kTitle),
                                                     {QString::number(presence.users().size())})
                                     : QString::fromUtf8(kLoading));
    banner_->refresh();
    list_->setRows(filterPeopleRows(peopleRows(state_), view_.userSearchQuery()));
}

void DesktopUsersSidebar::invite()
{
    QGuiApplication::clipboard()->setText(inviteText());
    // The text is copied in any case, but the room's screen is used for the notice just while the
    // room is mounted.
    if (state_.mounted())
        state_.screen()->showSnackBar(QString::fromUtf8(kInviteCopied), kInviteSnack);
}

// Centred across the width with its middle on the frame's top edge, so half of it stands above the
// frame. Without the asset the rectangle is empty and paintEvent() leaves the crown out.
QRect DesktopUsersSidebar::crownRect() const
{
    if (assetPixmap(QString::fromLatin1(kCrownAsset)).isNull())
        return {};
    return QRect(QPoint((width() - kCrownSize.width()) / 2, kFrameTop - kCrownSize.height() / 2),
                 kCrownSize);
}

void DesktopUsersSidebar::paintEvent(QPaintEvent *event)
{
    // The frame lies under the cards, whose effects repaint parts of it on every frame: it is
    // drawn once per size and blitted where they ask.
    const qreal dpr = ui::devicePixelRatio(this);
    const QRect plateBox = title_->geometry();
    const QRect crown = crownRect();
    const QString key = QStringLiteral("%1x%2|%3,%4,%5x%6|%7,%8,%9x%10|%11")
                            .arg(width())
                            .arg(height())
                            .arg(plateBox.x())
                            .arg(plateBox.y())
                            .arg(plateBox.width())
                            .arg(plateBox.height())
                            .arg(crown.x())
                            .arg(crown.y())
                            .arg(crown.width())
                            .arg(crown.height())
                            .arg(dpr);
    // The key holds everything the frame's shape depends on. As the crown's rectangle is part of
    // it, an asset that becomes available later also causes a redraw. The colours are constants
    // and need no place in it.
    if (key != frameKey_) {
        frameKey_ = key;
        frame_ = QPixmap(size() * dpr);
        frame_.setDevicePixelRatio(dpr);
        frame_.fill(Qt::transparent);
        QPainter p(&frame_);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF frame = QRectF(rect()).adjusted(1, kFrameTop, -1, -1);
        QLinearGradient rim(frame.topLeft(), frame.bottomRight());
        rim.setColorAt(0, ui::argb(palette::kGold));
        rim.setColorAt(0.5, ui::argb(palette::kGoldDusk));
        rim.setColorAt(1, ui::argb(palette::kGoldPale));
        p.setPen(Qt::NoPen);
        p.setBrush(rim);
        p.drawRoundedRect(frame, kFrameRadius, kFrameRadius);
        const QRectF inside = frame.adjusted(kFrameRim, kFrameRim, -kFrameRim, -kFrameRim);
        QLinearGradient deep(inside.topLeft(), inside.bottomLeft());
        deep.setColorAt(0, ui::argb(kFrameTopFill));
        deep.setColorAt(1, ui::argb(kFrameDeep));
        p.setBrush(deep);
        // The rim is what remains visible of the gold shape under this smaller one. Its radius
        // shrinks by the rim's width, from 22 to 20.4, so the rim is equally thick round the
        // corners.
        p.drawRoundedRect(inside, kFrameRadius - kFrameRim, kFrameRadius - kFrameRim);

        const QRectF plate = QRectF(plateBox);
        p.setPen(QPen(ui::argb(kPlateEdge), 1));
        p.setBrush(ui::argb(kPlateFill));
        p.drawRoundedRect(plate, plate.height() / 2, plate.height() / 2);

        if (!crown.isEmpty())
            p.drawPixmap(crown, ui::scaledToHeight(assetPixmap(QString::fromLatin1(kCrownAsset)),
                                                   crown.height(), dpr));
    }
    QPainter p(this);
    // Copies just the pieces asked for, not the box around them. The source is measured in device
    // pixels: at ratio 2, a piece at 10,20 of 50 by 30 is read from 20,40 with 100 by 60.
    for (const QRect &d : event->region())
        p.drawPixmap(d, frame_, QRectF(QPointF(d.topLeft()) * dpr, QSizeF(d.size()) * dpr));
}

} // namespace tilmo
