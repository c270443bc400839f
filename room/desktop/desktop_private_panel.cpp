/*
 * Shows the private tab: a header with the conversation's title and the way back, a column of
 * people painted row by row, and beside it either a centred hint or the message list.
 * DesktopPrivatePanel::refresh reads everything afresh from the room state, once at construction
 * and again when the room, its chat, its private chat or its presence reports a change. A click on
 * a row goes to the room entry points, and the new partner reaches the panel through the state.
 * The list keeps only the people; the partner and the unread counts are read while painting.
 */
#include "room/desktop/desktop_private_panel.h"

#include "platform/base/bidi_text.h"
#include "platform/ui/icons.h"
#include "platform/ui/palette.h"
#include "room/chat/desktop_message_list.h"
#include "room/desktop/desktop_room_rules.h"
#include "room/room_entry_points.h"
#include "room/room_view_state.h"
#include "room/room_widgets.h"
#include "room/state/room_roles.h"
#include "room/state/voice_room_state.h"
#include "room/view_refresh.h"
#include "shell/look_helpers.h"
#include "shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tilmo {

namespace deskprivate {
constexpr int kListPad = 6;
constexpr int kRowGap = 4;
// The avatar's 28 plus 7 above and 7 below, so 42 in all; paintEvent centres the avatar on this
// height.
constexpr int kRowHeight = 28 + 14;
constexpr qreal kRowRadius = 12;
// Colours are written alpha first: 0x55 is 85 of 255, so a chosen row lets two thirds of the
// column's ground through.
constexpr quint32 kChosenFill = 0x5500B4D8;
constexpr quint32 kRowFill = 0x331B1040;
constexpr quint32 kRowBorder = 0x1FFFFFFF;
constexpr quint32 kListFill = 0xAA0B0820;
constexpr quint32 kListEdge = 0x5535D9FF;
constexpr quint32 kCountText = 0xFF0B061A;
constexpr quint32 kHeaderFrom = 0xFF0B3B4A;
constexpr quint32 kHeaderTo = 0xFF241A5C;
constexpr quint32 kBackFill = 0xFF7E3FF2;
constexpr const char *kTitleNone = "الرسائل الخاصة — اختر شخصاً من القائمة للمراسلة";
constexpr const char *kTitleWith = "محادثة خاصة مع: %1";
constexpr const char *kVisitorPill = "الرد على الإدارة فقط";
constexpr const char *kBack = "العودة للعام";
constexpr const char *kLockedForVisitors =
    "الخاص مقفول حالياً للزوار.\nيمكنك الرد إذا راسلك أحد المشرفين.";
constexpr const char *kNobody = "لا توجد محادثات خاصة متاحة حالياً";
constexpr const char *kPickSomeone = "اختر شخصاً من القائمة على اليمين لعرض المحادثة الخاصة 🔒";
constexpr const char *kStartWith = "ابدأ محادثتك الخاصة مع %1";
} // namespace deskprivate

using namespace deskprivate;

namespace {
// Both conditions are needed: a visitor is locked only while private chat is switched off, and no
// other role is locked here even then. The pill in the header and the text of the empty list both
// follow this answer.
bool visitorLocked(const VoiceRoomState &s)
{
    return s.presence().myRole() == RoomRole::Visitor && !s.presence().privateEnabled();
}

QLabel *centredText(const QString &objectName, quint32 color, qreal size, int weight,
                    QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    // A nickname can be part of the text, so it is shown as typed and not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setContentsMargins(12, 12, 12, 12);
    label->setFont(theme::cairo(size, weight));
    label->setStyleSheet(
        QStringLiteral("color:%1; background: transparent;").arg(theme::css(color)));
    return label;
}
} // namespace

// ---- people --------------------------------------------------------------------------------

PrivatePeopleList::PrivatePeopleList(VoiceRoomState *state, QWidget *parent)
    : QWidget(parent)
    , state_(state)
{
    setObjectName(QStringLiteral("privatePeople"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
}

// Takes a new list and repaints even if it equals the old one: the chosen partner and the unread
// counts are not part of it, so an unchanged list can still look different.
void PrivatePeopleList::setPeople(const QList<PresenceUser> &people)
{
    people_ = people;
    // The scroll area moves this widget as a whole, so it must be as tall as all its rows
    // together.
    setFixedHeight(sizeHint().height());
    update();
}

// Padding at both ends, the rows, and a gap between neighbours only: three people need 12 + 126 +
// 8 = 146. Without people the max keeps the gap term at zero and 12 is left.
QSize PrivatePeopleList::sizeHint() const
{
    const int n = int(people_.size());
    return QSize(desktoproom::kPrivateListWidth,
                 2 * kListPad + n * kRowHeight + std::max(0, n - 1) * kRowGap);
}

// The one place that knows where a row lies; painting and clicks both use it, so they cannot drift
// apart. Row 2 starts at 6 + 2 * 46 = 98 and ends at 140, which leaves the bottom padding of 6
// under the last of three rows.
QRectF PrivatePeopleList::rowRect(int index) const
{
    return QRectF(kListPad, kListPad + index * (kRowHeight + kRowGap), width() - 2 * kListPad,
                  kRowHeight);
}

void PrivatePeopleList::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal dpr = devicePixelRatioF();
    const VoiceRoomState &s = *state_;
    const std::optional<QString> &peer = s.privateChat().peerId();
    for (int i = 0; i < people_.size(); ++i) {
        const PresenceUser &u = people_[i];
        // Half a pixel inwards, so the one pixel border falls on whole pixels and stays inside the
        // row.
        const QRectF r = rowRect(i).adjusted(0.5, 0.5, -0.5, -0.5);
        // Without a partner no row is lit; the test for a value has to come before the comparison.
        const bool chosen = peer && *peer == u.id();
        p.setPen(QPen(chosen ? ui::argb(palette::kAccent) : ui::argb(kRowBorder), 1));
        p.setBrush(ui::argb(chosen ? kChosenFill : kRowFill));
        p.drawRoundedRect(r, kRowRadius, kRowRadius);
        // Right to left: avatar, gap, name, count.
        const QJsonValue avatar = u.has(QStringLiteral("avatar")) ? u.avatar() : QJsonValue(1);
        p.drawPixmap(QPointF(r.right() - 8 - 28, r.center().y() - 14),
                     tilmoAvatar(avatar, 14, dpr));
        qreal left = r.left() + 8;
        // A person without an entry counts as 0 and gets no pill. The chosen row is treated like
        // the others.
        const int unread = s.privateChat().unreadCounts().value(u.id());
        if (unread > 0) {
            const QFont font = theme::cairo(10, 900);
            const QString n = QString::number(unread);
            // At least as wide as it is high, so a single digit sits in a circle; longer numbers
            // get 5 of room on each side.
            const qreal w = std::max(20.0, QFontMetricsF(font).horizontalAdvance(n) + 10);
            const QRectF pill(left, r.center().y() - 10, w, 20);
            p.setPen(Qt::NoPen);
            p.setBrush(ui::argb(palette::kAccent));
            p.drawRoundedRect(pill, 10, 10);
            p.setFont(font);
            p.setPen(ui::argb(kCountText));
            p.drawText(pill, Qt::AlignCenter, n);
            // The pill takes its room from the name: the name's rectangle starts 6 after it and is
            // shortened by as much.
            left += w + 6;
        }
        // What is left between the pill, or the row's padding of 8, and the avatar with its
        // padding and a gap of 7. The elision below measures with the same font that draws,
        // otherwise a long name could run into the avatar.
        const QRectF name(left, r.top(), r.right() - 8 - 28 - 7 - left, r.height());
        const QFont font = theme::cairo(12.5, 800);
        p.setFont(font);
        const RoomRole role = roomRoleFromCode(u.text(QStringLiteral("role")));
        // A role without a colour of its own falls back to white.
        p.setPen(roomRoleColors.value(role).value_or(QColor(Qt::white)));
        p.drawText(name, Qt::AlignRight | Qt::AlignVCenter,
                   QFontMetricsF(font).elidedText(u.nickname(), Qt::ElideRight, name.width()));
    }
}

// Acts on the release of the left button. A release in the 4 pixel gap between two rows, or in the
// padding, lies in no row and does nothing.
void PrivatePeopleList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < people_.size(); ++i)
        if (rowRect(i).contains(event->position())) {
            // A copy, not a reference: opening the conversation changes the room state, and a
            // refresh that follows replaces people_ through setPeople, which would leave a
            // reference into the old list dangling.
            const PresenceUser user = people_[i];
            roomentry::openPrivateWith(*state_, user);
            return;
        }
}

// ---- panel ---------------------------------------------------------------------------------

namespace {
constexpr qreal kLockSize = 19;
constexpr qreal kLockInset = 14;
} // namespace

// Measured from the right edge and centred in height: a header of 800 by 40 puts the lock at x
// 767, y 10.5. The title's start margin is built from the same two constants, so a change to them
// moves both.
QRectF DesktopPrivatePanel::lockRect(int headerWidth, int headerHeight)
{
    return QRectF(headerWidth - kLockInset - kLockSize, (headerHeight - kLockSize) / 2.0, kLockSize,
                  kLockSize);
}

namespace {
class PanelHeader : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The gradient runs from left to right while the header reads from right to left, so the
        // "from" colour stands at the right end, behind the lock.
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, ui::argb(kHeaderTo));
        g.setColorAt(1, ui::argb(kHeaderFrom));
        p.fillRect(rect(), g);
        p.fillRect(QRectF(0, height() - 1.5, width(), 1.5), ui::argb(palette::kAccent));
        ui::drawIcon(p, DesktopPrivatePanel::lockRect(width(), height()), QStringLiteral("lock"),
                     ui::argb(palette::kAccent));
    }
};

class PeopleColumn : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), ui::argb(kListFill));
        // The column stands at the right of the panel, so its left side is the one that faces the
        // conversation.
        p.fillRect(QRectF(0, 0, 1.2, height()), ui::argb(kListEdge));
    }
};
} // namespace

DesktopPrivatePanel::DesktopPrivatePanel(VoiceRoomState *state, RoomViewState *view,
                                         QWidget *parent)
    : QWidget(parent)
    , state_(state)
    , view_(view)
{
    setObjectName(QStringLiteral("desktopPrivatePanel"));
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new PanelHeader(this);
    header_ = header;
    auto *headRow = new QHBoxLayout(header);
    // The lock stands at the start (the right): the title starts after it.
    headRow->setContentsMargins(ui::startEndMargins(true, kLockInset + kLockSize + 8, 8, 14, 8));
    headRow->setSpacing(8);
    title_ = new ElidedLabel(header);
    title_->setObjectName(QStringLiteral("privateTitle"));
    title_->setLook(theme::cairo(14, 900), ui::argb(palette::kAccentPale));
    headRow->addWidget(title_, 1);
    visitorPill_ = new QLabel(QString::fromUtf8(kVisitorPill), header);
    visitorPill_->setFont(theme::cairo(11, 700));
    visitorPill_->setStyleSheet(
        QStringLiteral("color:%1; background:%2; border:1px solid %1; border-radius:9px; "
                       "padding:1px 8px;")
            .arg(theme::css(palette::kAmber), theme::css(0x33FFC107)));
    headRow->addWidget(visitorPill_);
    back_ = new QPushButton(QString::fromUtf8(kBack), header);
    back_->setObjectName(QStringLiteral("backToPublic"));
    back_->setCursor(Qt::PointingHandCursor);
    back_->setFont(theme::cairo(11.5, 700));
    back_->setStyleSheet(
        QStringLiteral("QPushButton { color:white; background:%1; border:1px solid "
                       "%2; border-radius:11px; padding:2px 12px; }")
            .arg(theme::css(kBackFill), theme::css(palette::kVioletLight)));
    headRow->addWidget(back_);
    column->addWidget(header);

    auto *body = new QWidget(this);
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *peopleColumn = new PeopleColumn(body);
    peopleColumn->setFixedWidth(desktoproom::kPrivateListWidth);
    auto *peopleLayout = new QVBoxLayout(peopleColumn);
    peopleLayout->setContentsMargins(0, 0, 0, 0);
    peopleStack_ = new QStackedWidget(peopleColumn);
    auto *scroll = new QScrollArea(peopleStack_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *holder = new QWidget(scroll);
    holder->setAutoFillBackground(false);
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    // The list has a fixed height; the stretch after it takes the spare room, so a short list
    // stays at the top and is not centred.
    people_ = new PrivatePeopleList(state_, holder);
    holderLayout->addWidget(people_);
    holderLayout->addStretch(1);
    scroll->setWidget(holder);
    // Repeated on purpose: QScrollArea::setWidget turns the background filling on for the widget
    // it receives, which would hide the see-through column behind the list.
    holder->setAutoFillBackground(false);
    emptyPeople_ =
        centredText(QStringLiteral("privatePeopleEmpty"), 0x99FFFFFF, 12.5, 500, peopleStack_);
    // The order of adding sets the page numbers that refresh uses: 0 is the list, 1 the text for
    // an empty one.
    peopleStack_->addWidget(scroll);
    peopleStack_->addWidget(emptyPeople_);
    peopleLayout->addWidget(peopleStack_);
    row->addWidget(peopleColumn);

    conversation_ = new QStackedWidget(body);
    conversationText_ = centredText(QStringLiteral("privateConversationText"), palette::kAccentPale,
                                    14, 700, conversation_);
    messages_ = new DesktopMessageList(state_, view_, conversation_);
    // Page 0 is the centred text and page 1 the messages; refresh and conversationText both rely
    // on these numbers.
    conversation_->addWidget(conversationText_);
    conversation_->addWidget(messages_);
    row->addWidget(conversation_, 1);
    column->addWidget(body, 1);

    connect(back_, &QPushButton::clicked, this, [this] {
        // The tab switches first: the room frame's scrollChatToEnd moves the list of the active
        // tab, and by the time the last call asks for the latest message that is the public one.
        view_->setActiveTab(ChatTab::Public);
        state_->endPrivateChat();
        state_->scrollToLatest();
    });
    (new ViewRefresh(this, [this] { refresh(); }))
        ->on(*state_)
        .on(state_->chat())
        .on(state_->privateChat())
        .on(state_->presence());
    refresh();
}

// Can run at any time and as often as wanted, since it keeps nothing from one run to the next. The
// people are set before the page is chosen, and the two texts are filled even while their page is
// hidden.
void DesktopPrivatePanel::refresh()
{
    const VoiceRoomState &s = *state_;
    const auto &nickname = s.privateChat().peerNickname();
    title_->setText(nickname ? bidi::rtlArgs(QString::fromUtf8(kTitleWith), {*nickname})
                             : QString::fromUtf8(kTitleNone));
    visitorPill_->setVisible(visitorLocked(s));
    const QList<PresenceUser> people = desktoproom::privatePanelPeople(s);
    people_->setPeople(people);
    emptyPeople_->setText(QString::fromUtf8(visitorLocked(s) ? kLockedForVisitors : kNobody));
    peopleStack_->setCurrentIndex(people.isEmpty() ? 1 : 0);
    const auto &peer = s.privateChat().peerId();
    // Three cases in order: no partner, a partner without messages, and a partner with messages.
    // One label serves the first two, so its colour is set each time along with its text.
    if (!peer) {
        conversationText_->setText(QString::fromUtf8(kPickSomeone));
        conversationText_->setStyleSheet(QStringLiteral("color:%1; background: transparent;")
                                             .arg(theme::css(palette::kAccentPale)));
        conversation_->setCurrentIndex(0);
    } else if (s.visibleMessages().isEmpty()) {
        conversationText_->setText(
            bidi::rtlArgs(QString::fromUtf8(kStartWith), {nickname.value_or(QString())}));
        conversationText_->setStyleSheet(
            QStringLiteral("color:%1; background: transparent;").arg(theme::css(0x99FFFFFF)));
        conversation_->setCurrentIndex(0);
    } else {
        conversation_->setCurrentIndex(1);
    }
}

QString DesktopPrivatePanel::titleText() const
{
    return title_->text();
}

bool DesktopPrivatePanel::visitorPillShown() const
{
    // Asks whether the pill would show if the panel did, so the answer also holds while another
    // tab covers the panel.
    return visitorPill_->isVisibleTo(this);
}

QString DesktopPrivatePanel::conversationText() const
{
    return conversation_->currentIndex() == 0 ? conversationText_->text() : QString();
}

} // namespace tilmo
