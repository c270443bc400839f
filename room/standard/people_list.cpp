/*
 * Turns the room's presence list into rows and shows them in a scrolling card, or in a sheet that
 * holds the same card. peopleRows flattens each user into a PeopleRow, PeopleModel keeps the rows,
 * and PeopleDelegate paints them: VIP rows through their own cards, plain rows from a cached
 * picture. PeopleCard ties these together: refresh sets the model first, then drops stale glides
 * and brings the VIP cards into line, since both steps read the model's rows. The glide offsets
 * live in PeopleCard, which moves them on a clock, while the delegate reads them through a
 * pointer. Painting, tooltips and glides share the geometry of PeopleDelegate::parts, so they
 * agree on where things are.
 */
#include "room/standard/people_list.h"

#include "platform/base/async.h"
#include "platform/base/config.h"
#include "platform/io/network_image.h"
#include "platform/ui/animation_controller.h"
#include "platform/ui/icons.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "platform/ui/sliced_paint.h"
#include "platform/ui/style_rules.h"
#include "room/room_entry_points.h"
#include "room/room_widgets.h"
#include "room/standard/request_panel.h"
#include "room/standard/standard_layout_rules.h"
#include "room/state/room_roles.h"
#include "room/state/voice_room_state.h"
#include "shell/marquee_text.h"
#include "shell/theme.h"
#include "vip/vip_avatar.h"
#include "vip/vip_model.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextOption>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tilmo {

namespace people {
using namespace std::chrono_literals;
constexpr auto kLongPress = 500ms;
constexpr auto kSheetRedraw = 1000ms;
// The sheet's share of the height of the window it opens in.
constexpr qreal kSheetShare = 0.58;

constexpr quint32 kCardFill = 0xEE0C0E1A;
constexpr qreal kCardRadius = 18;
constexpr int kCardPad = 10;
constexpr int kCardGap = 8;
constexpr quint32 kTitle = palette::kGoldPale;
constexpr qreal kTitleSize = 16;
constexpr const char *kTitleText = "المتواجدين (%1)";
constexpr const char *kLoading = "جارٍ تحديث المتواجدين...";

// The avatar is 40 px high (twice its radius of 20), which leaves 8 px above and below it.
constexpr int kPlainHeight = 56;
constexpr int kDividerBlock = 13; // 6 above, the line, 6 below
constexpr qreal kDividerInset = 14;
// paintRow draws the line this far down; with the 1 px line and 6 px below it makes up
// kDividerBlock, so the two must change together.
constexpr qreal kDividerGap = 6;
constexpr quint32 kDivider = palette::kLine;
constexpr qreal kPad = 10;
constexpr qreal kAvatarRadius = 20;
constexpr qreal kGap = 10;
constexpr qreal kMinName = 64;
constexpr quint32 kSubtitle = palette::kTextMuted;
constexpr qreal kStatusIcon = 15;
constexpr qreal kInlineGap = 5;
constexpr quint32 kHandText = palette::kGoldPale;
constexpr quint32 kHandFill = 0x44FFD56B;
constexpr quint32 kHandEdge = palette::kGold;
constexpr qreal kHandRadius = 8;
constexpr qreal kHandPad = 5;
constexpr qreal kHandHeight = 16;
constexpr qreal kHeadsetIcon = 16;
constexpr qreal kMicIcon = 17;
constexpr quint32 kHeadset = palette::kWarning;
constexpr quint32 kMicMuted = palette::kDanger;
constexpr quint32 kMicLive = palette::kGold;
constexpr const char *kHeadsetTip = "السماعات مكتومة";
constexpr const char *kMicMutedTip = "المايك مكتوم";
constexpr const char *kMicTip = "على المايك";
// Compared with the user's status as text: whatever differs from it gets a status icon and a label
// in the subtitle.
constexpr const char *kOnline = "online";
constexpr const char *kSeparator = " • ";
} // namespace people

using namespace people;

namespace {
// The rule finds the title by object name, so it must match the name PeopleCard gives its label.
QString styleRules()
{
    return QStringLiteral("QLabel#peopleTitle { color: %1; }").arg(ui::css(kTitle));
}
const ui::StyleRules kStyleRules(&styleRules);
} // namespace

// The rank alone while the user is online; otherwise the rank, the separator and the status label.
QString PeopleRow::subtitle() const
{
    QString text = rankTitle;
    if (status != QLatin1String(kOnline))
        text += QString::fromUtf8(kSeparator) + statusSpec.label;
    return text;
}

// Most fields are worked out from the user's record, so comparing its JSON covers them. The place
// in the queue, the divider and `mine` depend on the queue, the row before and the session, so
// they are compared apart. A new field that does not come from `user` has to be added here, or
// setRows will miss its changes.
bool PeopleRow::operator==(const PeopleRow &o) const
{
    return user.json() == o.user.json() && handOrder == o.handOrder && divider == o.divider &&
           mine == o.mine;
}

// Rows keep the order of the presence list; nothing is sorted here. The divider depends on the row
// appended just before, so the rows have to be built in one pass in that order.
QList<PeopleRow> peopleRows(const VoiceRoomState &state)
{
    QList<PeopleRow> rows;
    const QString me = state.session().id();
    const QList<PresenceUser> queue = state.presence().raisedHandQueue();
    QHash<QString, int> order;
    // Places count from 1: the first user in the queue gets 1, which the badge shows as #1.
    for (qsizetype i = 0; i < queue.size(); ++i)
        order.insert(queue[i].id(), int(i + 1));
    for (const PresenceUser &user : state.presence().users()) {
        PeopleRow row;
        row.user = user;
        row.id = user.id();
        row.nickname = user.nickname();
        row.role = user.role();
        row.roleCode = user.has(QStringLiteral("role")) ? user.text(QStringLiteral("role"))
                                                        : QStringLiteral("visitor");
        row.avatar = tilmoAvatarNumber(user.avatar());
        row.status = user.userStatus();
        row.statusSpec = userStatusSpec(QJsonValue(row.status));
        // Left without a value when the user is not in the queue; parts() then leaves out the
        // badge.
        if (order.contains(row.id))
            row.handOrder = order.value(row.id);
        row.seated = user.seated();
        // Either flag is enough to show the microphone as muted.
        row.micMuted = user.muted() || user.micMuted();
        row.soundMuted = user.soundMuted();
        row.tier = parseTilmoVipTier(user.vipTier(), user.value(QStringLiteral("role")));
        // A role without an entry gets white here and an empty title below.
        row.rankColor = roomRoleColors.value(row.role).value_or(QColor(Qt::white));
        row.rankTitle = roleTitles.value(row.role).value_or(QString());
        // Needs the tier set above and the previous row already appended. For VIP, VIP, plain,
        // plain only the third row gets the divider; a list that starts with a plain row gets none
        // at its top.
        row.divider = !row.vip() && !rows.isEmpty() && rows.last().vip();
        row.mine = row.id == me;
        rows.append(row);
    }
    return rows;
}

// Copies what a card displays and leaves the actions unset; PeopleCard::cardFields adds those.
TilmoVipOnlineCardFields vipCardFields(const PeopleRow &row)
{
    TilmoVipOnlineCardFields f;
    f.tier = row.tier;
    f.nickname = row.nickname;
    f.avatar = row.avatar;
    f.customAvatarUrl = row.user.customAvatarUrl();
    f.baseUrl = backendBaseUrl();
    f.profileEffect = row.user.profileEffect();
    // Set only when the record has a theme, so otherwise the field keeps its own default.
    if (row.user.has(QStringLiteral("profile_theme")))
        f.profileTheme = row.user.profileTheme();
    f.onSeat = row.seated;
    f.micMuted = row.micMuted;
    f.soundMuted = row.soundMuted;
    f.userStatus = row.status;
    f.handOrder = row.handOrder;
    return f;
}

// ---- model ---------------------------------------------------------------------------------

void PeopleModel::setRows(const QList<PeopleRow> &rows)
{
    // The open sheet refreshes every second, mostly with the same people. Returning here keeps the
    // painted pictures and spares the view a reset.
    if (rows == rows_)
        return;
    beginResetModel();
    rows_ = rows;
    // Pictures are stored by row number, and after a change the same number may belong to another
    // user.
    pictures_.clear();
    endResetModel();
}

// A flat list: a valid parent is one of the rows, and rows have no children.
int PeopleModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant PeopleModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    // Only the name is offered through roles. The delegate reads the whole PeopleRow from the
    // model directly.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return rows_[index.row()].nickname;
    return {};
}

// ---- delegate ------------------------------------------------------------------------------

QFont PeopleRowStyle::nameFont() const
{
    return theme::cairo(nameSize, 700);
}
QFont PeopleRowStyle::subtitleFont() const
{
    return theme::cairo(subtitleSize, 400);
}
QFont PeopleRowStyle::handFont() const
{
    return theme::cairo(handSize, handWeight);
}
// Used both to measure the badge and to draw it, so the badge is always as wide as its text needs.
QString handBadgeText(int order)
{
    return QStringLiteral("✋ #%1").arg(order);
}

// Works everything out from left to right and passes each finished rect through `place`, which
// mirrors it when `rtl` is set. The running positions (`end`, `x`) therefore stay unmirrored.
// Example, 300 px wide from 0: the avatar takes 10 to 50 and the text starts at 60. A seated
// user's microphone takes 273 to 290 and a muted headset 252 to 268, so the text ends at 247 and
// is 187 wide.
PeopleDelegate::Parts PeopleDelegate::parts(const PeopleRow &row, const QRect &rectArg, bool rtl)
{
    Parts parts;
    QRectF r = rectArg;
    // Moves the top below the divider, so the parts centre in the row proper: a 69 px row starting
    // at 0 centres at 41, not 34.5.
    if (row.divider)
        r.setTop(r.top() + kDividerBlock);
    const qreal w = rectArg.width();
    const qreal x0 = rectArg.left();
    const ui::Mirror place(rtl, w, x0);
    const qreal avatarSide = 2 * kAvatarRadius;
    const QRectF avatar(x0 + kPad, r.center().y() - avatarSide / 2, avatarSide, avatarSide);
    parts.avatar = place(avatar);

    // The trailing icons, from the end.
    qreal end = x0 + w - kPad;
    if (row.seated) {
        const QRectF mic(end - kMicIcon, r.center().y() - kMicIcon / 2, kMicIcon, kMicIcon);
        parts.mic = place(mic);
        end = mic.left() - kInlineGap;
    }
    if (row.soundMuted) {
        const QRectF headset(end - kHeadsetIcon, r.center().y() - kHeadsetIcon / 2, kHeadsetIcon,
                             kHeadsetIcon);
        parts.headset = place(headset);
        end = headset.left() - kInlineGap;
    }
    const qreal textStart = avatar.right() + kGap;
    // In a very narrow row the icons may leave less than nothing; the width then stops at 0.
    const qreal textWidth = std::max<qreal>(0, end - textStart);
    const QFontMetricsF nm(kPeopleCardRow.nameFont());
    const QFontMetricsF sm(kPeopleCardRow.subtitleFont());
    const qreal block = nm.height() + sm.height();
    const qreal top = r.center().y() - block / 2;

    // The title line: name, then the status icon, then the hand badge.
    qreal extras = 0;
    const bool away = row.status != QLatin1String(kOnline);
    if (away)
        extras += kInlineGap + kStatusIcon;
    qreal handWidth = 0;
    if (row.handOrder) {
        handWidth = QFontMetricsF(kPeopleCardRow.handFont())
                        .horizontalAdvance(handBadgeText(*row.handOrder)) +
                    2 * kHandPad;
        extras += kInlineGap + handWidth;
    }
    // A short name keeps its natural width, so the icon and badge follow right after it; a long
    // one is cut so they still fit. In a text width of 187, a status icon takes 5 + 15 and leaves
    // the name at most 167.
    const qreal nameWidth =
        std::min(nm.horizontalAdvance(row.nickname), std::max<qreal>(0, textWidth - extras));
    const QRectF name(textStart, top, nameWidth, nm.height());
    parts.name = place(name);
    qreal x = name.right();
    if (away) {
        const QRectF s(x + kInlineGap, name.center().y() - kStatusIcon / 2, kStatusIcon,
                       kStatusIcon);
        parts.statusIcon = place(s);
        x = s.right();
    }
    if (row.handOrder) {
        const QRectF h(x + kInlineGap, name.center().y() - kHandHeight / 2, handWidth, kHandHeight);
        parts.handBadge = place(h);
    }
    parts.subtitle = place(QRectF(textStart, name.bottom(), textWidth, sm.height()));
    return parts;
}

// The casts here and in the other methods need a PeopleModel set on the view itself; a proxy model
// in between would break them. Plain rows are 56 px high, or 69 with the divider.
QSize PeopleDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = static_cast<const PeopleModel *>(index.model());
    const PeopleRow &row = model->row(index.row());
    const int h =
        (row.vip() ? int(vipcard::kOuterHeight) : kPlainHeight) + (row.divider ? kDividerBlock : 0);
    return QSize(option.rect.width(), h);
}

void PeopleDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                           const QModelIndex &index) const
{
    const auto *model = static_cast<const PeopleModel *>(index.model());
    const PeopleRow &row = model->row(index.row());
    const bool rtl = option.direction == Qt::RightToLeft;
    // Cards are not made while painting. A VIP row whose card does not exist yet stays empty until
    // updateShownCards makes it.
    if (row.vip()) {
        if (const TilmoVipOnlineCard *card = cards_->card(row.id))
            card->paint(*p, QRectF(option.rect));
        return;
    }
    // The seats' effects repaint the card under them every frame: a row is drawn once.
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    // A row not painted yet returns a null pixmap, whose size fails the check below, so it is
    // built the same way as after a resize or a change of screen scale. At 300 by 56 and a scale
    // of 1.5 the picture holds 450 by 84 pixels.
    QPixmap picture = model->picture(index.row());
    if (picture.size() != option.rect.size() * dpr || picture.devicePixelRatio() != dpr) {
        picture = QPixmap(option.rect.size() * dpr);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        QPainter rp(&picture);
        rp.setLayoutDirection(option.direction);
        // The picture has its own origin, so the row is laid out from 0,0 and moved into place by
        // drawPixmap.
        const QRect local(QPoint(), option.rect.size());
        // A gliding name is left out of the picture: it moves with every step, and the picture
        // would have to be rebuilt each time.
        paintRow(&rp, row, local, rtl, !nameGlides(row, parts(row, local, rtl)));
        rp.end();
        model->keepPicture(index.row(), picture);
    }
    p->drawPixmap(option.rect.topLeft(), picture);
    const Parts parts = PeopleDelegate::parts(row, option.rect, rtl);
    if (nameGlides(row, parts))
        paintGlidingName(p, row, parts);
}

// parts() never makes the name's place wider than the name, so a name that fits gives a difference
// of 0. An overflow up to kMinOverflow does not glide either; paintRow cuts such a name with an
// ellipsis. paint, updateShownCards and glideStep all ask here, so a name left out of the picture
// is one the clock moves.
bool PeopleDelegate::nameGlides(const PeopleRow &row, const Parts &parts)
{
    return QFontMetricsF(kPeopleCardRow.nameFont()).horizontalAdvance(row.nickname) -
               parts.name.width() >
           DesktopMarqueeText::kMinOverflow;
}

void PeopleDelegate::paintGlidingName(QPainter *p, const PeopleRow &row, const Parts &parts) const
{
    const QFont font = kPeopleCardRow.nameFont();
    const QFontMetricsF fm(font);
    const qreal width = fm.horizontalAdvance(row.nickname);
    // A user without an entry yet gets the default offset of 0, so the name rests at its start.
    const qreal offset = glides_ ? glides_->value(row.id).offset : 0;
    // The name's own start shows first (the right end of an Arabic name, the left of a Latin
    // one); the glide slides it toward its end.
    const bool rtlName = row.nickname.isRightToLeft();
    // For a name 200 wide in a place of 150, offset 0 lines up the starting edges and offset 50
    // the ending ones. An Arabic name moves right as the offset grows, a Latin one left.
    const qreal x = rtlName ? parts.name.right() - width + offset : parts.name.left() - offset;
    p->save();
    // The text is drawn at full width, so without the clip it would run over the avatar, the icons
    // or the badge.
    p->setClipRect(parts.name);
    p->setFont(font);
    p->setPen(row.rankColor);
    QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
    option.setTextDirection(rtlName ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    p->drawText(QRectF(x, parts.name.top(), width + 1, parts.name.height()), row.nickname, option);
    p->restore();
}

void PeopleDelegate::paintRow(QPainter *p, const PeopleRow &row, const QRect &rect, bool rtl,
                              bool withName) const
{
    QStyleOptionViewItem option;
    option.rect = rect;
    const Parts parts = PeopleDelegate::parts(row, option.rect, rtl);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    QRectF body = option.rect;
    if (row.divider) {
        p->fillRect(QRectF(option.rect.left() + kDividerInset, option.rect.top() + kDividerGap,
                           option.rect.width() - 2 * kDividerInset, 1),
                    ui::argb(kDivider));
        body.setTop(body.top() + kDividerBlock);
    }
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    const QColor nameColor = row.rankColor;
    p->drawPixmap(parts.avatar.topLeft(), tilmoAvatar(QJsonValue(row.avatar), kAvatarRadius, dpr));
    const Qt::Alignment start = startAlignment(rtl);
    p->setFont(kPeopleCardRow.nameFont());
    p->setPen(nameColor);
    // The name keeps its own reading order, so the cut lands at its end: on the right of a
    // Latin name and on the left of an Arabic one, whatever the row's direction.
    QTextOption nameOption(start);
    nameOption.setTextDirection(row.nickname.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    nameOption.setWrapMode(QTextOption::NoWrap);
    // The extra half pixel keeps a name that just fits from being cut through rounding, since its
    // place is exactly as wide as the name.
    if (withName)
        p->drawText(parts.name,
                    QFontMetricsF(kPeopleCardRow.nameFont())
                        .elidedText(row.nickname, Qt::ElideRight, parts.name.width() + 0.5),
                    nameOption);
    if (!parts.statusIcon.isEmpty())
        ui::drawIcon(*p, parts.statusIcon, row.statusSpec.icon, row.statusSpec.color);
    // parts() fills this rect only when handOrder has a value, which the dereference below relies
    // on.
    if (!parts.handBadge.isEmpty()) {
        p->setPen(QPen(ui::argb(kHandEdge), 1));
        p->setBrush(ui::argb(kHandFill));
        p->drawRoundedRect(parts.handBadge, kHandRadius, kHandRadius);
        p->setFont(kPeopleCardRow.handFont());
        p->setPen(ui::argb(kHandText));
        p->drawText(parts.handBadge, Qt::AlignCenter, handBadgeText(*row.handOrder));
    }
    p->setFont(kPeopleCardRow.subtitleFont());
    p->setPen(ui::argb(kSubtitle));
    p->drawText(parts.subtitle, start,
                QFontMetricsF(kPeopleCardRow.subtitleFont())
                    .elidedText(row.subtitle(), Qt::ElideRight, parts.subtitle.width()));
    if (!parts.headset.isEmpty())
        ui::drawIcon(*p, parts.headset, QStringLiteral("headset_off"), ui::argb(kHeadset));
    if (!parts.mic.isEmpty())
        ui::drawIcon(*p, parts.mic,
                     row.micMuted ? QStringLiteral("mic_off") : QStringLiteral("mic"),
                     ui::argb(row.micMuted ? kMicMuted : kMicLive));
    p->restore();
}

// Tooltips come from the same layout as the painting, so the areas that answer match the icons on
// screen. Events other than a tooltip request go to the base class.
bool PeopleDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                               const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (!event || event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const auto *model = static_cast<const PeopleModel *>(index.model());
    const PeopleRow &row = model->row(index.row());
    const Parts parts =
        PeopleDelegate::parts(row, option.rect, option.direction == Qt::RightToLeft);
    QString tip;
    // A VIP row's parts belong to its card, so the card is asked; the plain layout does not apply
    // to it. In plain rows a missing icon has an empty rect, which contains no point.
    if (row.vip()) {
        if (const TilmoVipOnlineCard *card = cards_->card(row.id))
            tip = card->toolTipAt(QRectF(option.rect), event->pos());
    } else if (parts.statusIcon.contains(event->pos()))
        tip = row.statusSpec.label;
    else if (parts.headset.contains(event->pos()))
        tip = QString::fromUtf8(kHeadsetTip);
    else if (parts.mic.contains(event->pos()))
        tip = QString::fromUtf8(row.micMuted ? kMicMutedTip : kMicTip);
    // Hides the tip of an icon the pointer has left. Returning true marks the event as handled, so
    // nothing else answers it.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

// ---- card ----------------------------------------------------------------------------------

PeopleCard::PeopleCard(VoiceRoomState *state, QWidget *parent)
    : QWidget(parent)
    , state_(state)
{
    setObjectName(QStringLiteral("peopleCard"));
    // paintEvent fills a rounded shape only, so what lies behind the card shows at its corners.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kCardPad, kCardPad, kCardPad, kCardPad);
    column->setSpacing(kCardGap);
    title_ = new QLabel(this);
    title_->setFont(theme::cairo(kTitleSize, 900));
    title_->setObjectName(QStringLiteral("peopleTitle"));
    column->addWidget(title_);
    banner_ = new RaisedHandsBanner(state_, this);
    column->addWidget(banner_);
    view_ = new QListView(this);
    view_->setObjectName(QStringLiteral("peopleList"));
    view_->setFrameShape(QFrame::NoFrame);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setFocusPolicy(Qt::NoFocus);
    // VIP rows, plain rows and rows with a divider differ in height, so the view has to ask
    // sizeHint for each.
    view_->setUniformItemSizes(false);
    view_->viewport()->setAutoFillBackground(false);
    view_->setProperty("tilmoSurface", QStringLiteral("clear"));
    view_->setMouseTracking(true);
    model_ = new PeopleModel(this);
    cards_ = new TilmoVipCardSet(this);
    delegate_ = new PeopleDelegate(cards_, this);
    // The delegate keeps the pointer, not a copy, so each step made in glideStep is seen at the
    // next paint.
    delegate_->setGlides(&glides_);
    glideClock_ = new ui::AnimationController(DesktopMarqueeText::kTick, this);
    connect(glideClock_, &ui::AnimationController::repeated, this, &PeopleCard::glideStep);
    view_->setModel(model_);
    view_->setItemDelegate(delegate_);
    view_->viewport()->installEventFilter(this);
    // Repaints just the row of the card that changed. The area grows by the card's overhang,
    // rounded up to whole pixels, because a card draws past its row.
    connect(cards_, &TilmoVipCardSet::changed, this, [this](const QString &key) {
        for (int i = 0; i < model_->rowCount(); ++i)
            if (model_->row(i).id == key) {
                const int m = int(std::ceil(TilmoVipOnlineCard::overhang()));
                view_->viewport()->update(
                    view_->visualRect(model_->index(i)).adjusted(-m, -m, m, m));
                return;
            }
    });
    // Scrolling changes which rows are in view, and with them which cards run and whether the
    // glide clock is needed.
    connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &PeopleCard::updateShownCards);
    // A VIP's photo that arrives changes the rows drawn so far.
    connect(&NetworkImages::instance(), &NetworkImages::settled, this, [this] {
        model_->dropPictures();
        view_->viewport()->update();
    });
    column->addWidget(view_, 1);
    longPressTimer_.setSingleShot(true);
    longPressTimer_.setInterval(kLongPress);
    // The row is -1 once the pointer has moved too far. longPressed_ is set before the menu opens,
    // so the release that follows does not count as a tap as well.
    connect(&longPressTimer_, &QTimer::timeout, this, [this] {
        if (pressedRow_ < 0)
            return;
        longPressed_ = true;
        longPressRow(pressedRow_, pressGlobal_);
    });
    // Comes last because it uses the title, the banner, the model, the cards and the clock made
    // above.
    refresh();
}

QString PeopleCard::titleText() const
{
    return title_->text();
}

void PeopleCard::refresh()
{
    const VoiceRoomState &s = *state_;
    // Until the presence list is ready its size means nothing, so a loading text stands in for the
    // count.
    title_->setText(s.presence().ready()
                        ? QString::fromUtf8(kTitleText).arg(s.presence().users().size())
                        : QString::fromUtf8(kLoading));
    banner_->refresh();
    model_->setRows(peopleRows(s));
    // The glides of users who left go with them.
    for (auto it = glides_.begin(); it != glides_.end();) {
        bool present = false;
        for (int i = 0; i < model_->rowCount() && !present; ++i)
            present = model_->row(i).id == it.key();
        it = present ? std::next(it) : glides_.erase(it);
    }
    // Runs even when setRows found nothing new, so existing cards get fresh fields and the shown
    // set is worked out again.
    syncCards();
}

TilmoVipOnlineCardFields PeopleCard::cardFields(const PeopleRow &row) const
{
    TilmoVipOnlineCardFields fields = vipCardFields(row);
    // The actions are kept in the card and may run much later, so they hold a guarded pointer and
    // do nothing once the state is gone.
    QPointer<VoiceRoomState> guard = state_;
    if (row.mine) {
        fields.onTap = [guard, mine = state_->myAccountId()] {
            if (guard)
                detach(roomentry::openVipProfile(*guard, mine));
        };
    } else {
        fields.onTap = [guard, id = row.id, nickname = row.nickname] {
            if (guard)
                roomentry::menu(*guard, id, nickname);
        };
    }
    // Without an account id there is no profile to open, and the action stays unset.
    if (const std::optional<QString> account = row.user.accountId())
        fields.onProfile = [guard, account] {
            if (guard)
                detach(roomentry::openVipProfile(*guard, account));
        };
    return fields;
}

// Creates the card on first use; an existing one is returned as it is, since syncCards keeps its
// fields current.
TilmoVipOnlineCard *PeopleCard::cardOf(const PeopleRow &row)
{
    if (TilmoVipOnlineCard *card = cards_->card(row.id))
        return card;
    return cards_->put(row.id, cardFields(row));
}

void PeopleCard::syncCards()
{
    // Cards are made for the rows that come into view: a room of hundreds of VIPs keeps the
    // few on screen and those shown before. A card never shown never ran its clock, so one made
    // later starts where it would have.
    QSet<QString> keys;
    for (int i = 0; i < model_->rowCount(); ++i) {
        const PeopleRow &row = model_->row(i);
        if (!row.vip())
            continue;
        // Holds every VIP row, with or without a card, so a card scrolled out of view is kept and
        // only those of users who left or are no longer VIP go.
        keys.insert(row.id);
        // Updates existing cards only: with 300 VIPs of whom 8 have been shown, 8 are updated and
        // none is made here.
        if (cards_->card(row.id))
            cards_->put(row.id, cardFields(row));
    }
    cards_->keepOnly(keys);
    updateShownCards();
}

// Decides what may animate. While the list is hidden or the window minimized, the shown set stays
// empty and the glide clock stops. It has to run whenever the rows, the scroll position, the size
// or the visibility change.
void PeopleCard::updateShownCards()
{
    QSet<QString> shown;
    if (view_->isVisible() && !window()->isMinimized()) {
        const QRect area = view_->viewport()->rect();
        for (int i = 0; i < model_->rowCount(); ++i) {
            const PeopleRow &row = model_->row(i);
            if (row.vip() && view_->visualRect(model_->index(i)).intersects(area)) {
                shown.insert(row.id);
                // Makes the card before setShown below names it.
                cardOf(row);
            }
        }
    }
    cards_->setShown(shown);
    bool glides = false;
    if (view_->isVisible() && !window()->isMinimized()) {
        const QRect area = view_->viewport()->rect();
        const bool rtl = view_->isRightToLeft();
        // One gliding name in view is enough to need the clock, so the search ends at the first.
        for (int i = 0; i < model_->rowCount() && !glides; ++i) {
            const PeopleRow &row = model_->row(i);
            const QRect r = view_->visualRect(model_->index(i));
            glides = !row.vip() && r.intersects(area) &&
                     PeopleDelegate::nameGlides(row, PeopleDelegate::parts(row, r, rtl));
        }
    }
    // A clock already running is left alone, so scrolling and refreshes do not restart it.
    if (glides && !glideClock_->isAnimating())
        glideClock_->repeat();
    else if (!glides)
        glideClock_->stop();
}

bool PeopleCard::gliding() const
{
    return glideClock_->isAnimating();
}

// Moves each long name in view one step and turns it round at either end. Names out of view keep
// their offset and go on from there when they return.
void PeopleCard::glideStep()
{
    const QRect area = view_->viewport()->rect();
    const bool rtl = view_->isRightToLeft();
    const QFontMetricsF fm(kPeopleCardRow.nameFont());
    for (int i = 0; i < model_->rowCount(); ++i) {
        const PeopleRow &row = model_->row(i);
        const QRect r = view_->visualRect(model_->index(i));
        if (row.vip() || !r.intersects(area))
            continue;
        const PeopleDelegate::Parts parts = PeopleDelegate::parts(row, r, rtl);
        if (!PeopleDelegate::nameGlides(row, parts))
            continue;
        const qreal max = fm.horizontalAdvance(row.nickname) - parts.name.width();
        // The first step of a name creates its entry, at offset 0 and moving toward its end.
        PeopleDelegate::Glide &g = glides_[row.id];
        // With an overflow of 40 the offset climbs until it is at least 39.5, turns, and turns
        // again at 0.5 or less. The clamp also pulls the offset back when a wider row has made the
        // overflow smaller.
        g.offset = std::clamp(g.offset + g.direction * DesktopMarqueeText::kStep, 0.0, max);
        if (g.offset >= max - 0.5)
            g.direction = -1;
        if (g.offset <= 0.5)
            g.direction = 1;
        // Repaints the name's place only, with a pixel around it for rounding; the rest of the row
        // comes from its cached picture.
        view_->viewport()->update(parts.name.toAlignedRect().adjusted(-1, -1, 1, 1));
    }
}

void PeopleCard::tapRow(int index)
{
    if (index < 0 || index >= model_->rowCount())
        return;
    const PeopleRow &row = model_->row(index);
    if (row.vip()) {
        // Uses cardOf because the row may never have been in view, in which case its card is made
        // now.
        if (const TilmoVipOnlineCard *card = cardOf(row); card->fields().onTap)
            card->fields().onTap();
        return;
    }
    roomentry::menu(*state_, row.id, row.nickname);
}

void PeopleCard::tapAt(QPoint pos)
{
    const QModelIndex index = view_->indexAt(pos);
    if (!index.isValid())
        return;
    const PeopleRow &row = model_->row(index.row());
    // A VIP card has several targets, so it gets the position along with its rect and decides
    // which action runs. On a plain row the whole row is one target.
    if (row.vip()) {
        if (const TilmoVipOnlineCard *card = cards_->card(row.id))
            card->tap(QRectF(view_->visualRect(index)), pos);
        return;
    }
    tapRow(index.row());
}

void PeopleCard::longPressRow(int index, QPoint globalPos)
{
    // The index may be half a second old when the timer fires, and a refresh in between may have
    // shortened the list.
    if (index < 0 || index >= model_->rowCount())
        return;
    const PeopleRow &row = model_->row(index);
    // VIP rows too: staff reach the warning and the ban from every row.
    if (window()->width() >= standardroom::kCompactBelow)
        roomentry::showUserContextMenu(*state_, globalPos, row.user);
    else
        roomentry::menu(*state_, row.id, row.nickname);
}

// Watches the list's viewport to tell taps from long presses. Events are passed on to the base
// class and not swallowed, so the list still scrolls and handles them itself.
bool PeopleCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view_->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton)
                break;
            const QModelIndex index = view_->indexAt(mouse->position().toPoint());
            // A press on the empty space below the rows gives -1, which starts no timer and leads
            // to no tap.
            pressedRow_ = index.isValid() ? index.row() : -1;
            pressPos_ = mouse->position().toPoint();
            pressGlobal_ = mouse->globalPosition().toPoint();
            longPressed_ = false;
            if (pressedRow_ >= 0)
                longPressTimer_.start();
            break;
        }
        case QEvent::MouseMove: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // Past the drag distance the press counts as a drag: both the long press and the tap
            // are given up, even if the pointer comes back.
            if (pressedRow_ >= 0 && (mouse->position().toPoint() - pressPos_).manhattanLength() >
                                        QApplication::startDragDistance()) {
                longPressTimer_.stop();
                pressedRow_ = -1;
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton)
                break;
            longPressTimer_.stop();
            // Copied and cleared before the tap runs, so whatever the tap opens finds no press
            // still pending.
            const int row = pressedRow_;
            pressedRow_ = -1;
            const QModelIndex index = view_->indexAt(mouse->position().toPoint());
            // A tap needs the press and the release on the same row, with no long press in
            // between.
            if (row >= 0 && !longPressed_ && index.isValid() && index.row() == row)
                tapAt(mouse->position().toPoint());
            break;
        }
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Resize:
            updateShownCards();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PeopleCard::paintEvent(QPaintEvent *event)
{
    // The VIP cards' frames and the seats' effects repaint parts of it many times a second:
    // the corners are blitted and the rest filled flat, with no picture of the whole card.
    QPainter p(this);
    // The shape comes from the whole card and `dirty` only limits what is filled, so the corners
    // stay in place in a partial repaint.
    ui::slices::eachRect(p, event->region(), [&](const QRect &dirty) {
        ui::slices::fillRoundedRect(p, rect(), kCardRadius, ui::argb(kCardFill), dirty);
    });
}

// Does nothing without a state or a context widget. The card fills itself when it is made, so the
// timer only has to bring later changes.
void openPeopleSheet(VoiceRoomState *state, QWidget *context)
{
    if (!state || !context)
        return;
    auto *sheet = new RoomSheet(QString());
    sheet->setObjectName(QStringLiteral("peopleSheet"));
    // Fractions are dropped: a window 720 high gives 417.6, so 417.
    const int height = int(context->window()->height() * kSheetShare);
    sheet->setFixedContentHeight(height);
    auto *card = new PeopleCard(state, sheet);
    sheet->setBody(card);
    // Follows the room's presence list while it is open.
    auto *redraw = new QTimer(sheet);
    redraw->setInterval(kSheetRedraw);
    QPointer<VoiceRoomState> guard = state;
    QObject::connect(redraw, &QTimer::timeout, card, [card, guard] {
        // Skips the refresh once the state is gone or no longer mounted; the card then keeps its
        // last rows.
        if (guard && guard->mounted())
            card->refresh();
    });
    redraw->start();
    // Shown last, when the body, its fixed height and the timer are in place.
    detach(showRoomSheet(context, sheet));
}

} // namespace tilmo
