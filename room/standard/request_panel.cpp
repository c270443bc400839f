/*
 * Shows who is waiting for a microphone and who has a hand raised, in two separate widgets.
 * RequestPanel follows the seat state and passes the waiting requests to RequestList, which paints
 * the rows itself and sends an accept or reject back to the room state. RaisedHandsBanner reads
 * the hand queue from presence when refresh() is called and flows it into numbered chips. Both
 * painted widgets compute their rectangles left to right and mirror them at the end, and they use
 * the same rectangles for drawing and for clicks.
 */
#include "room/standard/request_panel.h"

#include "platform/base/async.h"
#include "platform/ui/clear_scroll.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "platform/ui/style_rules.h"
#include "room/room_entry_points.h"
#include "room/room_view_state.h"
#include "room/room_widgets.h"
#include "room/standard/standard_layout_rules.h"
#include "room/state/room_roles.h"
#include "room/state/voice_room_state.h"
#include "room/view_refresh.h"
#include "shell/look_helpers.h"
#include "shell/theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tilmo {

namespace requests {
constexpr quint32 kCardFill = 0xEE140A2E;
constexpr quint32 kCardEdge = palette::kGoldFaint;
constexpr qreal kCardRadius = 16;
constexpr int kCardPad = 10;
constexpr int kCardGap = 6;
constexpr quint32 kTitle = palette::kGold;
constexpr qreal kTitleSize = 14;
constexpr quint32 kEmptyText = palette::kTextSecondary;
constexpr qreal kEmptySize = 13;
// Two rows of 56 fit whole (112); three need 168, and from there on the list scrolls.
constexpr int kListMaxHeight = 160;
constexpr int kPreferredWidth = 300;
constexpr int kCloseButton = 28;
constexpr int kCloseIcon = 18;

constexpr qreal kRowHeight = 56;
constexpr qreal kRowPad = 4;
constexpr qreal kNameGap = 10;
constexpr qreal kNameSize = 14;
constexpr qreal kButtonSize = 13;
constexpr qreal kButtonPad = 10;
constexpr qreal kButtonHeight = 30;
constexpr qreal kButtonGap = 6;
constexpr qreal kButtonRadius = 10;
constexpr quint32 kAccept = palette::kSuccess;
constexpr quint32 kReject = palette::kDanger;
constexpr quint32 kButtonFill = palette::kRowFill;
constexpr quint32 kDisabled = 0x4DFFFFFF;

constexpr const char *kPanelTitle = "طلبات المايك (%1)";
constexpr const char *kNoRequests = "لا توجد طلبات منتظرة";
constexpr const char *kAcceptText = "قبول";
constexpr const char *kRejectText = "رفض";

constexpr quint32 kBannerFill = 0x24FFD56B;
constexpr quint32 kBannerEdge = palette::kGoldFaint;
constexpr qreal kBannerRadius = 14;
constexpr qreal kBannerPad = 10;
constexpr qreal kBannerHeader = 22;
constexpr qreal kBannerHeaderGap = 6;
constexpr qreal kBannerIcon = 16;
constexpr quint32 kBannerTitle = palette::kGold;
constexpr qreal kBannerTitleSize = 13;
constexpr quint32 kClearLink = palette::kDanger;
constexpr qreal kClearSize = 12;
constexpr qreal kChipSize = 12;
constexpr qreal kChipPadX = 8;
constexpr qreal kChipHeight = 24;
constexpr qreal kChipGap = 6;
constexpr qreal kChipLineGap = 4;
constexpr qreal kChipRadius = 10;
constexpr quint32 kChipFill = palette::kShade;
constexpr const char *kBannerTitleText = "رافعو اليد بالترتيب (%1)";
constexpr const char *kClearAll = "تصفير الكل";
constexpr const char *kChipText = "#%1 ✋ %2";
} // namespace requests

using namespace requests;

namespace {
QColor roleColor(RoomRole role)
{
    // A role without an entry in the colour table is written in white.
    return roomRoleColors.value(role).value_or(QColor(Qt::white));
}

QFont nameFont()
{
    return theme::cairo(kNameSize, 700);
}

QFont buttonFont()
{
    return theme::cairo(kButtonSize, 800);
}

// Measured with the font that paints the label. acceptRect(), rejectRect() and the name's width
// all build on this value, so a change of label or font moves them together.
qreal buttonWidth(const char *text)
{
    return QFontMetricsF(buttonFont()).horizontalAdvance(QString::fromUtf8(text)) + 2 * kButtonPad;
}
} // namespace

// ---- RequestList ---------------------------------------------------------------------------

RequestList::RequestList(VoiceRoomState *state, QWidget *parent)
    : QWidget(parent)
    , state_(state)
{
    setObjectName(QStringLiteral("requestList"));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
}

void RequestList::setRequests(const QList<MicRequest> &requests, bool deciding)
{
    requests_ = requests;
    deciding_ = deciding;
    // The scroll area does not stretch the content's height, so the list sets it: three requests
    // give 168. RequestPanel::refresh() reads this height right after the call.
    setFixedHeight(int(std::ceil(requests_.size() * kRowHeight)));
    update();
}

QSize RequestList::sizeHint() const
{
    return QSize(kPreferredWidth, int(std::ceil(requests_.size() * kRowHeight)));
}

// Turns a rectangle computed left to right into its place under the widget's layout direction. It
// must be applied exactly once, as a second pass would flip the rectangle back.
QRectF RequestList::place(const QRectF &logical) const
{
    return ui::Mirror(this)(logical);
}

QRectF RequestList::rowRect(int row) const
{
    // Spans the full width, so mirroring would change nothing and it is left out.
    return QRectF(0, row * kRowHeight, width(), kRowHeight);
}

// Sits at the end of the row. With a width of 300 and a 40 px button, x is 300 - 4 - 40 = 256
// before mirroring.
QRectF RequestList::rejectRect(int row) const
{
    const QRectF r = rowRect(row);
    const qreal w = buttonWidth(kRejectText);
    return place(
        QRectF(r.right() - kRowPad - w, r.center().y() - kButtonHeight / 2, w, kButtonHeight));
}

QRectF RequestList::acceptRect(int row) const
{
    const QRectF r = rowRect(row);
    const qreal reject = buttonWidth(kRejectText);
    const qreal w = buttonWidth(kAcceptText);
    // Stands before the reject button: with 40 px for reject and 44 for accept in a width of 300,
    // x is 300 - 4 - 40 - 6 - 44 = 206 before mirroring.
    return place(QRectF(r.right() - kRowPad - reject - kButtonGap - w,
                        r.center().y() - kButtonHeight / 2, w, kButtonHeight));
}

// Packs row and button into one number: even for accept, odd for reject, -1 for anything else. The
// reject button of row 3 gives 7, which the release handler splits into 7 / 2 = 3 and 7 % 2 = 1.
int RequestList::buttonAt(QPointF pos) const
{
    for (int row = 0; row < rowCount(); ++row) {
        if (acceptRect(row).contains(pos))
            return row * 2;
        if (rejectRect(row).contains(pos))
            return row * 2 + 1;
    }
    return -1;
}

void RequestList::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal dpr = devicePixelRatioF();
    const qreal radius = look::kAvatarRadius;
    for (int row = 0; row < rowCount(); ++row) {
        const MicRequest &r = requests_[row];
        const QRectF box = rowRect(row);
        const QRectF avatar(kRowPad, box.center().y() - radius, 2 * radius, 2 * radius);
        p.drawPixmap(place(avatar).topLeft(), tilmoAvatar(r.avatar(), radius, dpr));
        const QRectF accept = acceptRect(row);
        const qreal nameStart = avatar.right() + kNameGap;
        // Subtracts the same widths and gaps as acceptRect(), in unmirrored coordinates, plus a
        // gap before the button. In the example of width 300 the name ends at 206 - 10 = 196.
        const qreal nameEnd = box.right() - kRowPad - buttonWidth(kRejectText) - kButtonGap -
                              buttonWidth(kAcceptText) - kNameGap;
        // In a very narrow list the name's width stops at zero instead of turning negative.
        const QRectF name(nameStart, box.top(), std::max<qreal>(0, nameEnd - nameStart),
                          box.height());
        p.setFont(nameFont());
        p.setPen(roleColor(r.role()));
        const bool rtl = ui::isRtl(this);
        p.drawText(
            place(name), startAlignment(rtl),
            QFontMetricsF(nameFont()).elidedText(r.nickname(), Qt::ElideRight, name.width()));
        auto button = [&](const QRectF &rect, const char *text, quint32 color) {
            p.setPen(Qt::NoPen);
            p.setBrush(ui::argb(kButtonFill));
            p.drawRoundedRect(rect, kButtonRadius, kButtonRadius);
            p.setFont(buttonFont());
            // The grey text covers the buttons of all rows, not just the row being decided, which
            // matches the release handler ignoring them all.
            p.setPen(ui::argb(deciding_ ? kDisabled : color));
            p.drawText(rect, Qt::AlignCenter, QString::fromUtf8(text));
        };
        button(accept, kAcceptText, kAccept);
        button(rejectRect(row), kRejectText, kReject);
    }
}

void RequestList::mousePressEvent(QMouseEvent *event)
{
    // Another mouse button stores -1, so its release decides nothing.
    pressed_ = event->button() == Qt::LeftButton ? buttonAt(event->position()) : -1;
}

void RequestList::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = pressed_;
    // Cleared before the early return, so an abandoned press cannot pair with a later release.
    pressed_ = -1;
    // One decision at a time: every button waits while one is out.
    if (pressed < 0 || deciding_ || buttonAt(event->position()) != pressed)
        return;
    const int row = pressed / 2;
    if (row >= rowCount())
        return;
    // An even code means accept. The request is named by its id, so the decision does not depend
    // on the row keeping its position.
    detach(state_->decideRequest(requests_[row].idValue(), pressed % 2 == 0));
}

// ---- RequestPanel --------------------------------------------------------------------------

namespace {
QString styleRules()
{
    return QStringLiteral("QLabel#requestPanelTitle { color: %1; }"
                          "QLabel#requestPanelEmpty { color: %2; }")
        .arg(ui::css(kTitle), ui::css(kEmptyText));
}
// Hands over the function, not its text. The rules match the object names given to the two labels
// in the constructor.
const ui::StyleRules kStyleRules(&styleRules);
} // namespace

RequestPanel::RequestPanel(VoiceRoomState *state, RoomViewState *view, QWidget *parent)
    : QWidget(parent)
    , state_(state)
    , view_(view)
{
    setObjectName(QStringLiteral("requestPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kCardPad, kCardPad, kCardPad, kCardPad);
    column->setSpacing(kCardGap);
    auto *header = new QHBoxLayout;
    title_ = new QLabel(this);
    title_->setFont(theme::cairo(kTitleSize, 800));
    title_->setObjectName(QStringLiteral("requestPanelTitle"));
    close_ = new RoomIconButton(QStringLiteral("close"), RoomIconButton::Look::Flat, kCloseButton,
                                kCloseIcon, this);
    close_->setObjectName(QStringLiteral("requestPanelClose"));
    connect(close_, &QAbstractButton::clicked, this, &RequestPanel::onClose);
    header->addWidget(title_, 1);
    header->addWidget(close_);
    column->addLayout(header);
    empty_ = new QLabel(QString::fromUtf8(kNoRequests), this);
    empty_->setFont(theme::cairo(kEmptySize, 600));
    empty_->setObjectName(QStringLiteral("requestPanelEmpty"));
    column->addWidget(empty_);
    scroll_ = new QScrollArea(this);
    ui::makeClearScroll(scroll_);
    list_ = new RequestList(state_, scroll_);
    ui::setClearContent(scroll_, list_);
    column->addWidget(scroll_);
    // In the stage and in the compact layout's sheet alike.
    (new ViewRefresh(this, [this] { refresh(); }))->on(state_->seats());
    // The first fill touches the title, the empty line, the scroll area and the list, so it has to
    // follow their creation.
    refresh();
}

QString RequestPanel::titleText() const
{
    return title_->text();
}

bool RequestPanel::emptyLineShown() const
{
    // isVisible() would also be false while the panel itself is not on screen; isHidden() tells
    // just whether this label was switched off.
    return !empty_->isHidden();
}

void RequestPanel::refresh()
{
    const VoiceRoomState &s = *state_;
    const QList<MicRequest> &requests = s.seats().micRequests();
    title_->setText(QString::fromUtf8(kPanelTitle).arg(requests.size()));
    const bool none = requests.isEmpty();
    empty_->setVisible(none);
    scroll_->setVisible(!none);
    // Must come before the height is read below, as it resizes the list.
    list_->setRequests(requests, s.seats().deciding());
    const int before = scroll_->height();
    // Two requests give min(160, 112) = 112; five give min(160, 280) = 160 and a scrolling list.
    scroll_->setFixedHeight(std::min(kListMaxHeight, list_->height()));
    // The stage measures this panel in the same pass.
    if (scroll_->height() != before || none != wasEmpty_) {
        wasEmpty_ = none;
        updateGeometry();
    }
}

void RequestPanel::onClose()
{
    // In a wide window the panel stands in the room; below 650 it is the content of a sheet.
    if (window()->width() >= standardroom::kCompactBelow) {
        view_->setShowRequestPanel(false);
        return;
    }
    ui::Overlay::closeEntryOf(this);
}

void RequestPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::argb(kCardEdge), 1));
    p.setBrush(ui::argb(kCardFill));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
}

// ---- RaisedHandsBanner ---------------------------------------------------------------------

RaisedHandsBanner::RaisedHandsBanner(VoiceRoomState *state, QWidget *parent)
    : QWidget(parent)
    , state_(state)
{
    setObjectName(QStringLiteral("raisedHandsBanner"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Connects to no state, so the chips change when refresh() is called and not by themselves.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    hide();
}

void RaisedHandsBanner::refresh()
{
    const QList<PresenceUser> queue = state_->presence().raisedHandQueue();
    QList<Chip> chips;
    // The place in the queue starts at 1. It is filled in before the nickname, so a nickname that
    // contains "%1" is left as it is. The plain nickname is kept beside the text for the menu.
    for (qsizetype i = 0; i < queue.size(); ++i)
        chips.append({QString::fromUtf8(kChipText).arg(i + 1).arg(queue[i].nickname()),
                      roleColor(queue[i].role()), queue[i].id(), queue[i].nickname()});
    // Visitors get no link for clearing the queue.
    const bool clear = state_->presence().myRole() != RoomRole::Visitor;
    // The sizes are compared first, because std::equal reads as many old chips as there are new
    // ones. The nickname needs no test of its own, being part of the text, and a moved person
    // shows up through the number.
    const bool changed =
        chips.size() != chips_.size() || clear != showClear_ ||
        !std::equal(chips.begin(), chips.end(), chips_.begin(), [](const Chip &a, const Chip &b) {
            return a.text == b.text && a.color == b.color && a.id == b.id;
        });
    chips_ = chips;
    showClear_ = clear;
    // No hand raised: no space at all.
    setVisible(!chips_.isEmpty());
    if (changed) {
        updateGeometry();
        update();
    }
}

QString RaisedHandsBanner::titleText() const
{
    return QString::fromUtf8(kBannerTitleText).arg(chips_.size());
}

bool RaisedHandsBanner::clearLinkShown() const
{
    return showClear_ && !chips_.isEmpty();
}

QStringList RaisedHandsBanner::chipTexts() const
{
    QStringList texts;
    for (const Chip &c : chips_)
        texts << c.text;
    return texts;
}

QRectF RaisedHandsBanner::place(const QRectF &logical) const
{
    return ui::Mirror(this)(logical);
}

// Flows the chips into lines and returns unmirrored boxes, one per chip and in the same order. For
// a width of 300 the inner width is 280 and the first line is at y = 10 + 22 + 6 = 38. Chips of
// 120, 130 and 90 px: the first starts at 10, the second at 136 and ends at 266; the third would
// run from 272 to 362, past 290, so it goes to x = 10, y = 66.
QList<QRectF> RaisedHandsBanner::layoutChips(int width) const
{
    QList<QRectF> boxes;
    const QFontMetricsF fm(theme::cairo(kChipSize, 700));
    // At least 1, so a width below the padding cannot give chips a negative size.
    const qreal inner = std::max<qreal>(1, width - 2 * kBannerPad);
    qreal x = kBannerPad;
    qreal y = kBannerPad + kBannerHeader + kBannerHeaderGap;
    for (const Chip &chip : chips_) {
        // An overlong chip is cut to one full line; paintEvent() then elides its text.
        const qreal w = std::min(inner, fm.horizontalAdvance(chip.text) + 2 * kChipPadX);
        // The first chip of a line never wraps, otherwise a full-width one would leave an empty
        // line above it.
        if (x > kBannerPad && x + w > kBannerPad + inner) {
            x = kBannerPad;
            y += kChipHeight + kChipLineGap;
        }
        boxes.append(QRectF(x, y, w, kChipHeight));
        x += w + kChipGap;
    }
    return boxes;
}

int RaisedHandsBanner::heightForWidth(int width) const
{
    // Also guards last() below, which needs a non-empty list.
    if (chips_.isEmpty())
        return 0;
    const QList<QRectF> boxes = layoutChips(width);
    // In the three-chip example the last box ends at 66 + 24 = 90, so the banner is 100 high.
    return int(std::ceil(boxes.last().bottom() + kBannerPad));
}

QSize RaisedHandsBanner::sizeHint() const
{
    // Before the first layout the width says little, so the height is worked out for at least 300.
    const int w = std::max(width(), kPreferredWidth);
    return QSize(w, heightForWidth(w));
}

QRectF RaisedHandsBanner::chipRect(int index) const
{
    const QList<QRectF> boxes = layoutChips(width());
    // The whole flow is computed again for the current width, so no stored boxes can go stale
    // after a resize. An unknown index gives an empty rectangle.
    return index >= 0 && index < boxes.size() ? place(boxes[index]) : QRectF();
}

QRectF RaisedHandsBanner::clearLinkRect() const
{
    // The empty rectangle contains no point, so the click handler needs no separate test for a
    // hidden link.
    if (!clearLinkShown())
        return {};
    const qreal w = QFontMetricsF(theme::cairo(kClearSize, 800))
                        .horizontalAdvance(QString::fromUtf8(kClearAll));
    return place(QRectF(width() - kBannerPad - w, kBannerPad, w, kBannerHeader));
}

void RaisedHandsBanner::paintEvent(QPaintEvent *)
{
    if (chips_.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::argb(kBannerEdge), 1));
    p.setBrush(ui::argb(kBannerFill));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBannerRadius, kBannerRadius);
    const bool rtl = ui::isRtl(this);
    const Qt::Alignment start = startAlignment(rtl);
    const QRectF icon(kBannerPad, kBannerPad + (kBannerHeader - kBannerIcon) / 2, kBannerIcon,
                      kBannerIcon);
    ui::drawIcon(p, place(icon), QStringLiteral("back_hand"), ui::argb(kBannerTitle));
    const QRectF link = clearLinkRect();
    const qreal titleStart = icon.right() + kChipGap;
    // The title gives way to the link. At width 300 with a 60 px link it runs from 32 to 300 - 10
    // - 66 = 224; without the link it runs to 290.
    const qreal titleEnd = width() - kBannerPad - (link.isNull() ? 0 : link.width() + kChipGap);
    p.setFont(theme::cairo(kBannerTitleSize, 800));
    p.setPen(ui::argb(kBannerTitle));
    p.drawText(place(QRectF(titleStart, kBannerPad, std::max<qreal>(0, titleEnd - titleStart),
                            kBannerHeader)),
               start, titleText());
    if (!link.isNull()) {
        p.setFont(theme::cairo(kClearSize, 800));
        p.setPen(ui::argb(kClearLink));
        p.drawText(link, Qt::AlignCenter, QString::fromUtf8(kClearAll));
    }
    const QList<QRectF> boxes = layoutChips(width());
    const QFont chipFont = theme::cairo(kChipSize, 700);
    const QFontMetricsF fm(chipFont);
    p.setFont(chipFont);
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        const QRectF box = place(boxes[i]);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::argb(kChipFill));
        p.drawRoundedRect(box, kChipRadius, kChipRadius);
        p.setPen(chips_[i].color);
        p.drawText(box, Qt::AlignCenter,
                   fm.elidedText(chips_[i].text, Qt::ElideRight, box.width() - 2 * kChipPadX));
    }
}

void RaisedHandsBanner::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF pos = event->position();
    // The link is tested before the chips. The release alone counts; where the press happened is
    // not recorded.
    if (clearLinkRect().contains(pos)) {
        detach(state_->clearAllHands());
        return;
    }
    for (qsizetype i = 0; i < chips_.size(); ++i)
        if (chipRect(int(i)).contains(pos)) {
            roomentry::menu(*state_, chips_[i].id, chips_[i].nickname);
            return;
        }
}

} // namespace tilmo
