/*
 * Builds the chat side of the standard room layout: a column with the private partners' chips and
 * a stack of tab pages, beside a card of people. Signals from the room topics and the view state
 * lead to one refresh(), which reads both afresh and sets the tint, chips, current page and people
 * card. The announcement and log pages are created on first use, so code reaches them through
 * their accessors. The people card has its own stale flag, because many refreshes do not concern
 * it.
 */
#include "room/standard/chat_panel.h"

#include "platform/ui/clear_scroll.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "platform/ui/style_rules.h"
#include "room/room_entry_points.h"
#include "room/room_view_state.h"
#include "room/standard/chat_area.h"
#include "room/standard/people_list.h"
#include "room/standard/private_bubbles.h"
#include "room/standard/room_line_list.h"
#include "room/state/room_roles.h"
#include "room/state/voice_room_state.h"
#include "room/view_refresh.h"
#include "shell/theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace tilmo {

namespace chatpanel {
constexpr int kPeopleWidth = 280;
constexpr int kGap = 8;
constexpr quint32 kPrivateTint = 0xDD081E2C;
constexpr qreal kPrivateRadius = 16;

constexpr int kStripHeight = 38;
constexpr qreal kStripEnds = 8;
constexpr qreal kChipGap = 6;
constexpr qreal kChipHeight = 28;
constexpr qreal kChipPad = 12;
// Half of kChipHeight, which makes the chip's ends full half circles.
constexpr qreal kChipRadius = 14;
constexpr qreal kChipText = 12;
constexpr quint32 kChipFill = palette::kShade;
constexpr quint32 kChipEdge = palette::kLine;
constexpr quint32 kChipSelectedFill = 0x5535D9FF;
constexpr quint32 kChipSelectedEdge = palette::kAccent;

constexpr quint32 kAnnouncementIcon = palette::kGold;
constexpr quint32 kLogIcon = palette::kAccent;
constexpr qreal kLineSize = 13.5;
constexpr qreal kEmptySize = 14;
constexpr quint32 kEmptyText = palette::kTextMuted;
constexpr const char *kNoAnnouncements = "لا توجد إعلانات حالياً";
constexpr const char *kEmptyLog = "السجل فارغ حالياً";
constexpr const char *kUnknownNickname = "مستخدم";
constexpr const char *kBackToChat = "→ العودة إلى الشات العام";
constexpr qreal kBackSize = 13;
constexpr quint32 kBackText = palette::kAccentText;
constexpr const char *kVisitor = "visitor";
} // namespace chatpanel

using namespace chatpanel;

QList<PresenceUser> privatePartners(const VoiceRoomState &s)
{
    QList<PresenceUser> partners;
    QSet<QString> taken;
    const QString me = s.session().id();
    for (const RoomChatMessage &m : s.chat().messages()) {
        if (!m.isPrivate() || s.chat().hiddenMessageIds().contains(m.id()))
            continue;
        const QString sender = m.senderId();
        const QString partner = sender == me ? m.recipientId() : sender;
        // Skips messages without a partner id, messages to myself and partners already listed.
        if (partner.isEmpty() || partner == me || taken.contains(partner))
            continue;
        // Marked before the lookup, so the first visible message with a partner settles the entry,
        // whether or not the user is still present.
        taken.insert(partner);
        if (const auto user = s.presence().user(partner)) {
            partners.append(*user);
            continue;
        }
        // Gone from the room: what the message tells of the partner.
        const bool fromPartner = partner == sender;
        // A message carries its sender's nickname, so it names the partner only when the partner
        // sent it; otherwise the general word stands in.
        const QString nickname = fromPartner && m.has(QStringLiteral("nickname"))
                                     ? m.nickname()
                                     : QString::fromUtf8(kUnknownNickname);
        const QJsonValue avatar = m.has(QStringLiteral("avatar")) ? m.avatar() : QJsonValue(1);
        partners.append(
            PresenceUser(jsonMap(QStringLiteral("id"), partner, QStringLiteral("nickname"),
                                 nickname, QStringLiteral("role"), QString::fromLatin1(kVisitor),
                                 QStringLiteral("avatar"), avatar)));
    }
    for (const PresenceUser &u : s.presence().users()) {
        const QString id = u.id();
        if (!u.isMap() || id == me || taken.contains(id) || !s.canPrivateWith(u))
            continue;
        taken.insert(id);
        partners.append(u);
    }
    return partners;
}

// ---- PrivateTargetStrip --------------------------------------------------------------------

PrivateTargetStrip::PrivateTargetStrip(VoiceRoomState *state, QWidget *parent)
    : QWidget(parent)
    , state_(state)
{
    setObjectName(QStringLiteral("privateChips"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kStripHeight);
    setCursor(Qt::PointingHandCursor);
}

// Keeps the scroll position across updates and repaints only when the list differs. Entries are
// compared in order by their JSON, so a changed nickname, role or position counts as a difference.
void PrivateTargetStrip::setPartners(const QList<PresenceUser> &partners)
{
    bool same = partners.size() == partners_.size();
    for (qsizetype i = 0; same && i < partners.size(); ++i)
        same = partners[i].json() == partners_[i].json();
    partners_ = partners;
    // A shorter list can leave the old offset past its end; the upper limit is 0 when everything
    // fits.
    offset_ = std::clamp<qreal>(offset_, 0, std::max<qreal>(0, contentWidth() - width()));
    if (!same)
        update();
}

// Lays the chips out unscrolled, from the reading start, with x growing along the row. Example: a
// name 40 wide gives a chip 40 + 2 * 12 = 64 wide at x 8 and y 5, and the next chip starts at 8 +
// 64 + 6 = 78.
QList<QRectF> PrivateTargetStrip::logicalChips() const
{
    QList<QRectF> chips;
    const QFontMetricsF fm(theme::cairo(kChipText, 700));
    qreal x = kStripEnds;
    for (const PresenceUser &u : partners_) {
        const qreal w = fm.horizontalAdvance(u.nickname()) + 2 * kChipPad;
        chips.append(QRectF(x, (kStripHeight - kChipHeight) / 2, w, kChipHeight));
        x += w + kChipGap;
    }
    return chips;
}

qreal PrivateTargetStrip::contentWidth() const
{
    const QList<QRectF> chips = logicalChips();
    // Adds the same margin after the last chip as before the first: a single chip ending at 72
    // makes the content 80 wide.
    return chips.isEmpty() ? 0 : chips.last().right() + kStripEnds;
}

QRectF PrivateTargetStrip::chipRect(int index) const
{
    const QList<QRectF> chips = logicalChips();
    if (index < 0 || index >= chips.size())
        return {};
    // The scroll comes off before mirroring, so offset_ is measured from the reading start in
    // either direction. Painting and clicks both use this rectangle and therefore agree.
    const QRectF r = chips[index].translated(-offset_, 0);
    return ui::Mirror(this)(r);
}

bool PrivateTargetStrip::selected(int index) const
{
    return index >= 0 && index < partners_.size() &&
           state_->privateChat().peerId().value_or(QString()) == partners_[index].id();
}

void PrivateTargetStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = theme::cairo(kChipText, 700);
    p.setFont(font);
    for (qsizetype i = 0; i < partners_.size(); ++i) {
        const QRectF chip = chipRect(int(i));
        // Chips scrolled wholly out of view are skipped.
        if (chip.right() < 0 || chip.left() > width())
            continue;
        const bool on = selected(int(i));
        p.setPen(QPen(ui::argb(on ? kChipSelectedEdge : kChipEdge), 1));
        p.setBrush(ui::argb(on ? kChipSelectedFill : kChipFill));
        p.drawRoundedRect(chip, kChipRadius, kChipRadius);
        // Replaces the border pen, since text is drawn with the pen too; a role without a colour
        // gets white.
        p.setPen(roomRoleColors.value(partners_[i].role()).value_or(QColor(Qt::white)));
        p.drawText(chip, Qt::AlignCenter, partners_[i].nickname());
    }
}

// Acts on the chip under the pointer at release; a release in a gap between chips does nothing.
void PrivateTargetStrip::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (qsizetype i = 0; i < partners_.size(); ++i)
        if (chipRect(int(i)).contains(event->position())) {
            // Choosing or unchoosing alike: the room decides whether the chat may open.
            roomentry::openPrivateWith(*state_, partners_[i]);
            // Ends the search at the first hit, so one release makes one call.
            return;
        }
}

void PrivateTargetStrip::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // A sideways delta wins; without one, an ordinary vertical wheel scrolls the strip.
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    const qreal max = std::max<qreal>(0, contentWidth() - width());
    // A usual notch of 120 moves the strip 60 pixels, and a positive delta goes back towards the
    // start. Example: content 500 wide in a strip of 300 allows offsets 0 to 200, so a notch of
    // 120 at offset 30 stops at 0.
    offset_ = std::clamp<qreal>(offset_ - step / 2.0, 0, max);
    update();
    // Taken even when the strip is already at an end, so the wheel does not pass on to a parent.
    event->accept();
}

// ---- ChatPanel -----------------------------------------------------------------------------

namespace {
// The column's background, drawn only while `tinted` is set. The flag is a plain field, so whoever
// changes it must call update() as well.
class ChatColumn : public QWidget
{
public:
    using QWidget::QWidget;
    bool tinted = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!tinted)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::argb(kPrivateTint));
        p.drawRoundedRect(rect(), kPrivateRadius, kPrivateRadius);
    }
};

// Stacks the empty text at index 0 and the scrolling list at index 1; refresh() picks between them
// by these numbers, so the order of the two addWidget() calls matters.
QStackedWidget *linePage(RoomLineList *list, QLabel *empty, QWidget *parent)
{
    auto *page = new QStackedWidget(parent);
    page->addWidget(empty);
    auto *scroll = new QScrollArea(page);
    ui::makeClearScroll(scroll);
    ui::setClearContent(scroll, list);
    page->addWidget(scroll);
    return page;
}

QLabel *emptyLine(const char *text, QWidget *parent)
{
    auto *label = new QLabel(QString::fromUtf8(text), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(theme::cairo(kEmptySize, 700));
    label->setObjectName(QStringLiteral("chatPanelEmpty"));
    return label;
}

QString styleRules()
{
    // The selectors go by object name, so the names set in emptyLine() and in the constructor have
    // to match them.
    return QStringLiteral("QLabel#chatPanelEmpty { color: %1; }"
                          "QPushButton#backToChat { color: %2; background: transparent; "
                          "border: none; padding: 6px 4px; }")
        .arg(ui::css(kEmptyText), ui::css(kBackText));
}
const ui::StyleRules kStyleRules(&styleRules);
} // namespace

ChatPanel::ChatPanel(VoiceRoomState *state, RoomViewState *view, QWidget *parent)
    : QWidget(parent)
    , state_(state)
    , view_(view)
{
    setObjectName(QStringLiteral("chatPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kGap);
    column_ = new ChatColumn(this);
    column_->setObjectName(QStringLiteral("chatColumn"));
    auto *column = new QVBoxLayout(column_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    chips_ = new PrivateTargetStrip(state_, column_);
    column->addWidget(chips_);
    entranceSlot_ = new QWidget(column_);
    entranceSlot_->setObjectName(QStringLiteral("entranceSlot"));
    column->addWidget(entranceSlot_);
    // The announcements and the log replace the chat and its composer: this leads back.
    backToChat_ = new QPushButton(QString::fromUtf8(kBackToChat), column_);
    backToChat_->setObjectName(QStringLiteral("backToChat"));
    backToChat_->setFlat(true);
    backToChat_->setCursor(Qt::PointingHandCursor);
    backToChat_->setFont(theme::cairo(kBackSize, 800));
    backToChat_->hide();
    // Only changes the view state; the button hides when the resulting refresh() finds the public
    // tab active.
    connect(backToChat_, &QPushButton::clicked, this, [this] { view_->showPublicChat(); });
    // As wide as its words, at the reading edge (a style's text alignment would turn with
    // the direction and put them at the left).
    column->addWidget(backToChat_, 0, Qt::AlignLeading);
    body_ = new QStackedWidget(column_);
    body_->setObjectName(QStringLiteral("tabBody"));
    // The chat page is made up front, unlike the line pages, and is the stack's first page.
    chatArea_ = new RoomChatArea(state_, view_, body_);
    body_->addWidget(chatArea_);
    column->addWidget(body_, 1);
    row->addWidget(column_, 1);
    people_ = new PeopleCard(state_, this);
    people_->setFixedWidth(kPeopleWidth);
    row->addWidget(people_);
    // Over the chat column, in the compact layout only.
    bubbles_ = new PrivateBubbles(state_, column_);
    // Marks the people card as out of date without refreshing it. Chat and private chat changes
    // are not connected here, so a new message alone refreshes the panel but leaves the card as it
    // is.
    auto stale = [this] {
        peopleStale_ = true;
    };
    connect(&state_->presence(), &RoomTopic::changed, this, stale);
    connect(&state_->seats(), &RoomTopic::changed, this, stale);
    connect(state_, &VoiceRoomState::changed, this, stale);
    connect(view_, &RoomViewState::changed, this, stale);
    // Created after the connections above: Qt calls slots in connection order, so the stale flag
    // is already set when anything connected later to the same signal runs.
    auto *refresher = new ViewRefresh(this, [this] { refresh(); });
    // The area gets the whole panel's refresher, so a jump to the end that flushes it brings the
    // chips and the page up to date too.
    chatArea_->setRefresher(refresher);
    refresher->on(state_->chat())
        .on(state_->seats())
        .on(state_->privateChat())
        .on(state_->presence())
        .on(*state_)
        .on(*view_);
}

// Each made when its tab first shows: most visits never open them, and under the app's style
// sheet every widget keeps style caches of its own (some 10 KB each; a page is seven widgets).
void ChatPanel::makeLinePage(RoomLineList *&list, QLabel *&empty, QStackedWidget *&page,
                             const QString &name, const char *emptyText)
{
    // The three references are the panel's own members; they are filled together, so a non-null
    // list means that its label and page exist as well.
    list = new RoomLineList;
    list->setObjectName(name);
    list->setTextStyle(theme::cairo(kLineSize, 600), Qt::white);
    empty = emptyLine(emptyText, body_);
    page = linePage(list, empty, body_);
    // Pages are later chosen by widget, not by index, so it does not matter which of the two line
    // pages is made first.
    body_->addWidget(page);
}

// Creates the page on the first call and returns the same list afterwards.
RoomLineList *ChatPanel::announcementList()
{
    if (!announcements_)
        makeLinePage(announcements_, announcementsEmpty_, announcementsPage_,
                     QStringLiteral("announcementList"), kNoAnnouncements);
    return announcements_;
}

RoomLineList *ChatPanel::logList()
{
    if (!log_)
        makeLinePage(log_, logEmpty_, logPage_, QStringLiteral("logList"), kEmptyLog);
    return log_;
}

QLabel *ChatPanel::announcementsEmpty()
{
    // Called for its effect: the label is set only once the page has been made.
    announcementList();
    return announcementsEmpty_;
}

QLabel *ChatPanel::logEmpty()
{
    logList();
    return logEmpty_;
}

// Tells the bubbles at once, while the people card's visibility follows at the next refresh().
void ChatPanel::setCompact(bool compact)
{
    compact_ = compact;
    bubbles_->setCompact(compact);
}

// Brings the whole panel in line with the room and view state. Only the page of the active tab is
// filled; the others keep their old content until a refresh finds them active.
void ChatPanel::refresh()
{
    const VoiceRoomState &s = *state_;
    const bool privateMode = s.privateChat().privateMode();
    // The cast holds because the constructor stores a ChatColumn in column_.
    auto *column = static_cast<ChatColumn *>(column_);
    if (column->tinted != privateMode) {
        column->tinted = privateMode;
        column->update();
    }
    // Outside private mode the strip gets an empty list, which hides it and also clamps its offset
    // to 0, so the next private chat starts unscrolled.
    const QList<PresenceUser> partners = privateMode ? privatePartners(s) : QList<PresenceUser>();
    chips_->setPartners(partners);
    chips_->setVisible(!partners.isEmpty());

    const bool lineTab =
        view_->activeTab() == ChatTab::Announcements || view_->activeTab() == ChatTab::Log;
    backToChat_->setVisible(lineTab);
    if (view_->activeTab() == ChatTab::Announcements) {
        QList<RoomLineList::Line> lines;
        for (const RoomAnnouncement &a : s.chat().announcements())
            lines.append({QStringLiteral("campaign"), ui::argb(kAnnouncementIcon), a.body()});
        // The accessor has to run before announcementsPage_ is used, since that pointer is set
        // when the list is made. The log branch below relies on the same order.
        announcementList()->setLines(lines);
        announcementsPage_->setCurrentIndex(lines.isEmpty() ? 0 : 1);
        body_->setCurrentWidget(announcementsPage_);
    } else if (view_->activeTab() == ChatTab::Log) {
        QList<RoomLineList::Line> lines;
        for (const RoomNotice &n : s.chat().notices())
            lines.append({QStringLiteral("history"), ui::argb(kLogIcon), n.body()});
        logList()->setLines(lines);
        logPage_->setCurrentIndex(lines.isEmpty() ? 0 : 1);
        body_->setCurrentWidget(logPage_);
    } else {
        // The only page with its own refresh(); on the line tabs the message rows are not rebuilt.
        chatArea_->refresh();
        body_->setCurrentWidget(chatArea_);
    }

    const bool peopleShown = view_->showPeoplePanel() && !compact_;
    people_->setVisible(peopleShown);
    // While the card is hidden the flag stays set, so three presence changes in the compact layout
    // cost one refresh when the card shows again.
    if (peopleShown && peopleStale_) {
        // Cleared before the refresh, so a change signalled during it marks the card stale again
        // instead of being lost.
        peopleStale_ = false;
        people_->refresh();
    }
}

} // namespace tilmo
