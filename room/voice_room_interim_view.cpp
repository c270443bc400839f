/*
 * Shows the room on one plain screen: a painted row of seats, banners, the people and system
 * lines, staff controls and a dock of buttons. The constructor builds and wires the widgets once,
 * and refresh() then rewrites their text, visibility and enabled state from VoiceRoomState, so it
 * has to run after a state change for that change to show. Clicks start detached work on the state
 * instead of editing widgets to match the hoped-for result. The warning dialog at the end stands
 * apart and uses only the overlay and the warning it is given.
 */
#include "room/voice_room_interim_view.h"

#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "room/room_roles.h"
#include "room/voice_room_state.h"
#include "shell/async.h"
#include "shell/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace tilmo {

namespace interim {
constexpr int kMargin = 16;
constexpr int kSpacing = 10;
constexpr int kSeatDiameter = 58;
constexpr int kSeatGap = 14;
constexpr int kSeatLabelHeight = 22;
constexpr int kSeatIcon = 26;
constexpr quint32 kBackground = 0xFF070414;
constexpr quint32 kPanel = 0xFF151A36;
constexpr quint32 kSeatFill = 0xFF1C2244;
constexpr quint32 kSeatBorder = 0xFF493C86;
constexpr quint32 kMine = 0xFFFFD56B;
constexpr quint32 kSpeaking = 0xFF2ECC71;
constexpr quint32 kMuted = 0xFFFF4D6D;
constexpr quint32 kErrorFill = 0xCCB00020;
constexpr quint32 kNoticeFill = 0xCC5931A8;
constexpr quint32 kVoiceFill = 0xCC3A3F5C;
constexpr quint32 kHandsText = 0xFFFFD56B;
constexpr quint32 kConnected = 0xFF2ECC71;
constexpr quint32 kConnecting = 0xFFFF9F43;
constexpr quint32 kWarningFill = 0xFF1B082E;
constexpr quint32 kWarningBorder = 0xFFFFC107;
constexpr quint32 kWarningBox = 0x66FF9800;
constexpr quint32 kWarningSender = 0xFFC9B8EB;
constexpr int kWarningRadius = 20;

// These are UTF-8 bytes and must go through QString::fromUtf8; a Latin-1 conversion would garble
// them. A %1 is filled with a count by arg().
constexpr const char *kLeave = "خروج من الغرفة";
constexpr const char *kPeopleLoading = "جارٍ تحديث المتواجدين...";
constexpr const char *kPeopleTitle = "المتواجدين (%1)";
constexpr const char *kHandsTitle = "رافعو اليد بالترتيب (%1)";
constexpr const char *kClearHands = "تصفير الكل";
constexpr const char *kRequestsTitle = "طلبات المايك (%1)";
constexpr const char *kNoRequests = "لا توجد طلبات منتظرة";
constexpr const char *kAccept = "قبول";
constexpr const char *kReject = "رفض";
constexpr const char *kModeTitle = "وضع المايكات:";
constexpr const char *kSeatDirect = "صعود على المايك";
constexpr const char *kSeatClosed = "المايكات مغلقة";
constexpr const char *kSeatPending = "في انتظار الموافقة";
constexpr const char *kSeatRequest = "طلب مايك";
constexpr const char *kLeaveSeat = "نزول من المايك";
constexpr const char *kRaiseHand = "رفع اليد للدور";
constexpr const char *kLowerHand = "إنزال اليد";
constexpr const char *kMicOn = "كتم المايك";
constexpr const char *kMicOff = "فتح المايك";
constexpr const char *kWarningTitle = "تحذير إداري من ";
constexpr const char *kWarningFrom = "المرسل: ";
constexpr const char *kWarningStaff = "الإدارة";
constexpr const char *kWarningSeen = "تم الاطلاع";

// The code is what the settings request carries and what micMode is compared with; the label is
// only shown.
struct Mode
{
    const char *code;
    const char *label;
};
// The order here is the order of the buttons, and refresh() pairs button i with entry i.
constexpr std::array<Mode, 3> kModes{
    {{"free", "حر"}, {"request", "طلب موافقة"}, {"closed", "مغلق"}}};
} // namespace interim

using namespace interim;

namespace {
// A role without an entry in the table falls back to white.
QColor roleColor(const QString &role)
{
    return roomRoleColors.value(role).value_or(QColor(Qt::white));
}

// The text is escaped, so a nickname such as "<b>" shows as typed instead of changing the markup.
// Both values go into one arg() call, so a "%1" or "%2" inside the text is not replaced in turn.
QString colouredText(const QString &text, const QColor &color)
{
    return QStringLiteral("<span style=\"color:%1\">%2</span>")
        .arg(color.name(QColor::HexRgb), text.toHtmlEscaped());
}
} // namespace

// The seats in one painted row; a click on an empty seat asks for it.
class InterimSeatStrip : public QWidget
{
public:
    explicit InterimSeatStrip(VoiceRoomState *state, QWidget *parent)
        : QWidget(parent)
        , state_(state)
    {
        setMinimumHeight(kSeatDiameter + kSeatLabelHeight + 8);
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override
    {
        // At least one seat is assumed, or the gap term would turn negative. Eight seats ask for 8
        // * 58 + 7 * 14 = 562 by 58 + 22 + 8 = 88.
        const int n = std::max<int>(1, int(state_->seats.size()));
        return {n * kSeatDiameter + (n - 1) * kSeatGap, kSeatDiameter + kSeatLabelHeight + 8};
    }

protected:
    // Painting and clicking both take their geometry from here, so a click lands on the seat that
    // was drawn. It reads the current width and seat count, so nothing is cached across a resize.
    QRect seatBox(int index) const
    {
        const int n = int(state_->seats.size());
        const int total = n * kSeatDiameter + std::max(0, n - 1) * kSeatGap;
        // Seats run left to right whatever the text direction.
        const int x0 = (width() - total) / 2;
        // Eight seats in a width of 800 start at (800 - 562) / 2 = 119, and the next one follows
        // 72 further, at 191. In a strip narrower than the row the start is negative and both ends
        // are cut alike.
        return {x0 + index * (kSeatDiameter + kSeatGap), 4, kSeatDiameter, kSeatDiameter};
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QString me = state_->session.id();
        for (int i = 0; i < state_->seats.size(); ++i) {
            const SeatEntry &seat = state_->seats[i];
            const QRect box = seatBox(i);
            QColor ring = theme::c(kSeatBorder);
            if (seat.occupied() && state_->activeSpeakers.contains(seat.sessionId()))
                ring = theme::c(kSpeaking);
            if (seat.occupied() && seat.sessionId() == me)
                ring = theme::c(kMine);
            if (seat.muted())
                ring = theme::c(kMuted);
            p.setPen(QPen(ring, 3));
            p.setBrush(theme::c(kSeatFill));
            p.drawEllipse(box);
            const QRectF icon(box.center().x() - kSeatIcon / 2.0,
                              box.center().y() - kSeatIcon / 2.0, kSeatIcon, kSeatIcon);
            QString label;
            QColor labelColor = Qt::white;
            if (seat.occupied()) {
                // The seat's own record is the starting point. A matching presence record replaces
                // the role, but gives its nickname only when the seat has none; without a match
                // the seat's values stand.
                QString role = seat.role();
                QString nickname = seat.nickname();
                for (const PresenceUser &user : state_->presenceUsers)
                    if (user.isMap() && user.id() == seat.sessionId()) {
                        role = user.role();
                        if (nickname.isEmpty())
                            nickname = user.nickname();
                        break;
                    }
                // My seat also counts as silent while my microphone is off, even if the seat is
                // not marked muted. For other members the seat's mark is the only thing tested.
                const bool silent = seat.muted() || (seat.sessionId() == me && !state_->micOn);
                ui::drawIcon(p, icon, silent ? QStringLiteral("mic_off") : QStringLiteral("mic"),
                             silent ? theme::c(kMuted) : roleColor(role));
                label = nickname;
                labelColor = roleColor(role);
            } else {
                ui::drawIcon(p, icon,
                             seat.locked() ? QStringLiteral("lock") : QStringLiteral("mic_none"),
                             QColor(255, 255, 255, 150));
                label = seat.locked() ? QStringLiteral("🔒") : seat.text(QStringLiteral("seat_no"));
            }
            p.setPen(labelColor);
            p.setFont(theme::cairo(12, 700));
            // Half a gap is added on each side, which makes the label 58 + 14 = 72 wide, exactly
            // the step between seats. Neighbouring names can meet but not overlap, and longer ones
            // are elided to that width.
            const QRect text(box.left() - kSeatGap / 2, box.bottom() + 2, box.width() + kSeatGap,
                             kSeatLabelHeight);
            p.drawText(text, Qt::AlignCenter,
                       p.fontMetrics().elidedText(label, Qt::ElideRight, text.width()));
        }
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The hit area is the square around the circle, so its corners count too; a click between
        // seats matches nothing and is ignored.
        for (int i = 0; i < state_->seats.size(); ++i) {
            if (!seatBox(i).contains(event->position().toPoint()))
                continue;
            const SeatEntry &seat = state_->seats[i];
            if (seat.occupied())
                return; // the member menu comes with the layouts
            const auto number = seat.seatNo();
            // The strip stays clickable at all times, so the closed, leaving and busy tests that
            // disable the dock's seat button are repeated here. A seat without a number cannot be
            // named in a request.
            if (!number || state_->micAccess == QLatin1String("closed") || state_->leaving ||
                state_->actionBusy)
                return;
            // Asks for this very seat; the dock's button sends SeatRequest::any() to the same
            // endpoint.
            detach(state_->action(QStringLiteral("/voice/request"),
                                  SeatRequest::forSeat(*number).json()));
            return;
        }
    }

private:
    VoiceRoomState *state_;
};

VoiceRoomInterimView::VoiceRoomInterimView(VoiceRoomState *state, QWidget *parent)
    : QWidget(parent)
    , state_(state)
{
    setObjectName(QStringLiteral("VoiceRoomInterimView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(kSpacing);

    auto *header = new QHBoxLayout;
    title_ = new QLabel(this);
    title_->setFont(theme::cairo(20, 900));
    who_ = new QLabel(this);
    who_->setFont(theme::cairo(14, 700));
    leaveButton_ = new QPushButton(QString::fromUtf8(kLeave), this);
    leaveButton_->setProperty("tilmoButton", QStringLiteral("filled"));
    connect(leaveButton_, &QPushButton::clicked, this, [this] { detach(state_->leave()); });
    header->addWidget(title_, 1);
    header->addWidget(who_);
    header->addWidget(leaveButton_);
    column->addLayout(header);

    // Banners start hidden, so they take no room in the column until refresh() has a text for
    // them.
    auto banner = [this](quint32 fill) {
        auto *label = new QLabel(this);
        label->setWordWrap(true);
        label->setFont(theme::cairo(14, 700));
        label->setContentsMargins(12, 6, 12, 6);
        label->setStyleSheet(QStringLiteral("background:%1; color:white; border-radius:10px;")
                                 .arg(theme::css(fill)));
        label->hide();
        return label;
    };
    error_ = banner(kErrorFill);
    error_->setObjectName(QStringLiteral("errorBanner"));
    notice_ = banner(kNoticeFill);
    notice_->setObjectName(QStringLiteral("noticeLine"));
    // Why the room has no voice stays in view; the error banner goes after a few seconds.
    voice_ = banner(kVoiceFill);
    voice_->setObjectName(QStringLiteral("voiceLine"));
    column->addWidget(error_);
    column->addWidget(notice_);
    column->addWidget(voice_);

    seatStrip_ = new InterimSeatStrip(state_, this);
    column->addWidget(seatStrip_);

    auto *handsRow = new QHBoxLayout;
    hands_ = new QLabel(this);
    hands_->setWordWrap(true);
    // Set outright because refresh() builds this line from coloured spans joined with spaces.
    hands_->setTextFormat(Qt::RichText);
    hands_->setFont(theme::cairo(13, 700));
    clearHands_ = new QPushButton(QString::fromUtf8(kClearHands), this);
    connect(clearHands_, &QPushButton::clicked, this, [this] { detach(state_->clearAllHands()); });
    handsRow->addWidget(hands_, 1);
    handsRow->addWidget(clearHands_);
    column->addLayout(handsRow);

    auto *middle = new QHBoxLayout;
    auto *peopleColumn = new QVBoxLayout;
    peopleTitle_ = new QLabel(this);
    peopleTitle_->setFont(theme::cairo(15, 800));
    people_ = new QListWidget(this);
    people_->setObjectName(QStringLiteral("people"));
    peopleColumn->addWidget(peopleTitle_);
    peopleColumn->addWidget(people_, 1);
    middle->addLayout(peopleColumn, 2);

    lines_ = new QListWidget(this);
    lines_->setObjectName(QStringLiteral("systemLines"));
    middle->addWidget(lines_, 2);

    // One parent for the mode row and the requests: hiding it removes the whole staff column,
    // while refresh() can still hide either half for staff who hold just one of the two rights.
    staffBox_ = new QWidget(this);
    auto *staffColumn = new QVBoxLayout(staffBox_);
    staffColumn->setContentsMargins(0, 0, 0, 0);
    modeBox_ = new QWidget(staffBox_);
    auto *modeRow = new QHBoxLayout(modeBox_);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->addWidget(new QLabel(QString::fromUtf8(kModeTitle), modeBox_));
    for (const Mode &mode : kModes) {
        auto *button = new QPushButton(QString::fromUtf8(mode.label), modeBox_);
        // Checkable only to show the current mode. Qt flips the check on a click before the
        // handler runs, which is why the handler starts by setting it back.
        button->setCheckable(true);
        const QString code = QString::fromLatin1(mode.code);
        connect(button, &QPushButton::clicked, this, [this, code] {
            refresh(); // the check follows the server, not the click
            detach(state_->action(QStringLiteral("/voice/settings"),
                                  MicModeRequest::make(code).json()));
        });
        // Appended in the order of kModes, which refresh() relies on when it indexes both with the
        // same i.
        modeButtons_ << button;
        modeRow->addWidget(button);
    }
    staffColumn->addWidget(modeBox_);
    requestsTitle_ = new QLabel(staffBox_);
    requestsTitle_->setFont(theme::cairo(14, 800));
    requests_ = new QListWidget(staffBox_);
    requests_->setObjectName(QStringLiteral("requests"));
    auto *decide = new QHBoxLayout;
    accept_ = new QPushButton(QString::fromUtf8(kAccept), staffBox_);
    reject_ = new QPushButton(QString::fromUtf8(kReject), staffBox_);
    auto decideSelected = [this](bool accept) {
        // Rows stand for entries of micRequests because refresh() fills the list in that order.
        // The placeholder row of an empty list is turned away by the same test: row 0 is not below
        // size 0. With nothing selected the row is -1.
        const int row = requests_->currentRow();
        if (row < 0 || row >= state_->micRequests.size())
            return;
        detach(state_->decideRequest(state_->micRequests[row].idValue(), accept));
    };
    connect(accept_, &QPushButton::clicked, this, [decideSelected] { decideSelected(true); });
    connect(reject_, &QPushButton::clicked, this, [decideSelected] { decideSelected(false); });
    decide->addWidget(accept_);
    decide->addWidget(reject_);
    staffColumn->addWidget(requestsTitle_);
    staffColumn->addWidget(requests_, 1);
    staffColumn->addLayout(decide);
    middle->addWidget(staffBox_, 2);
    column->addLayout(middle, 1);

    auto *dock = new QHBoxLayout;
    seatButton_ = new QPushButton(this);
    connect(seatButton_, &QPushButton::clicked, this, [this] {
        detach(state_->action(QStringLiteral("/voice/request"), SeatRequest::any().json()));
    });
    leaveSeatButton_ = new QPushButton(QString::fromUtf8(kLeaveSeat), this);
    connect(leaveSeatButton_, &QPushButton::clicked, this,
            [this] { detach(state_->action(QStringLiteral("/voice/leave"))); });
    handButton_ = new QPushButton(this);
    connect(handButton_, &QPushButton::clicked, this,
            [this] { detach(state_->toggleHandRaise()); });
    micButton_ = new QPushButton(this);
    connect(micButton_, &QPushButton::clicked, this, [this] { detach(state_->toggleMic()); });
    // The four share one look; refresh() picks which of them show. Only the hand button is there
    // both with and without a seat.
    for (auto *button : {seatButton_, leaveSeatButton_, handButton_, micButton_}) {
        button->setProperty("tilmoButton", QStringLiteral("text"));
        dock->addWidget(button);
    }
    column->addLayout(dock);

    // Must stay last: refresh() touches the widgets made above without testing for null.
    refresh();
}

// Rewrites the screen from the state instead of tracking what changed. Lists are emptied and
// filled again, so repeated calls do not pile rows up; the selected request is the one thing
// carried over.
void VoiceRoomInterimView::refresh()
{
    const VoiceRoomState &s = *state_;
    const QString me = s.session.id();
    // The socket may not exist yet; that counts as not connected and gives the connecting colour.
    const bool connected = s.socket && s.socket->isConnected();

    // QLabel detects the span as rich text by itself, so the room's name has to be escaped here.
    title_->setText(QStringLiteral("<span style=\"color:%1\">●</span> %2")
                        .arg(theme::c(connected ? kConnected : kConnecting).name(QColor::HexRgb),
                             s.room.name().toHtmlEscaped()));
    // A role without a title is shown by its raw code.
    who_->setText(colouredText(s.session.nickname() + QStringLiteral(" · ") +
                                   roleTitles.value(s.myRole).value_or(s.myRole),
                               roleColor(s.myRole)));
    leaveButton_->setEnabled(!s.leaving);

    error_->setText(s.errorText);
    error_->setVisible(!s.errorText.isEmpty());
    notice_->setText(s.micNotice);
    notice_->setVisible(!s.micNotice.isEmpty());
    const QString voiceReason = s.liveRoom->stateReason();
    // All three must hold. A client in some state other than Disconnected, or one that is down
    // without a stated reason, shows no line.
    const bool voiceDown = !s.voiceConnected &&
                           s.liveRoom->state() == voice::VoiceRoomClient::State::Disconnected &&
                           !voiceReason.isEmpty();
    voice_->setText(voiceDown ? VoiceRoomState::bannerText(voiceReason) : QString());
    voice_->setVisible(voiceDown);

    // The size hint depends on the number of seats, so the layout has to ask again; update() is
    // needed because the strip paints straight from the state and has no signal of its own.
    seatStrip_->updateGeometry();
    seatStrip_->update();

    const QList<PresenceUser> queue = s.raisedHandQueue();
    QStringList chips;
    // Places count from 1 in queue order, so the third in line reads "#3 ✋" and the nickname.
    for (int i = 0; i < queue.size(); ++i)
        chips << colouredText(QStringLiteral("#%1 ✋ %2").arg(i + 1).arg(queue[i].nickname()),
                              roleColor(queue[i].role()));
    hands_->setText(queue.isEmpty() ? QString()
                                    : colouredText(QString::fromUtf8(kHandsTitle).arg(queue.size()),
                                                   theme::c(kHandsText)) +
                                          QStringLiteral("  ") + chips.join(QStringLiteral("  ")));
    hands_->setVisible(!queue.isEmpty());
    // Visitors see the queue but not the button that clears it.
    clearHands_->setVisible(!queue.isEmpty() && s.myRole != QLatin1String("visitor"));

    // Until presence is ready the title says so instead of giving a count; the rows below are
    // filled in either case.
    peopleTitle_->setText(s.presenceReady
                              ? QString::fromUtf8(kPeopleTitle).arg(s.presenceUsers.size())
                              : QString::fromUtf8(kPeopleLoading));
    people_->clear();
    for (const PresenceUser &user : s.presenceUsers) {
        if (!user.isMap())
            continue;
        QString line = user.nickname();
        // Each part is added only when it applies: role title, place in the hand queue, seat
        // number, and a status other than online. A role without a title is left out here, while
        // the header falls back to its code.
        if (const auto title = roleTitles.value(user.role()))
            line += QStringLiteral(" · ") + *title;
        if (const auto order = s.handOrderOf(user.id()))
            line += QStringLiteral("  ✋#%1").arg(*order);
        if (user.seated())
            line += QStringLiteral("  🎙 %1").arg(user.text(QStringLiteral("seat_no")));
        if (user.userStatus() != QLatin1String("online"))
            line += QStringLiteral("  (%1)").arg(user.userStatus());
        // Given the list as parent, the item adds itself to it and is deleted by clear(). Items
        // draw plain text, so nothing is escaped here.
        auto *item = new QListWidgetItem(line, people_);
        item->setForeground(roleColor(user.role()));
        // The colour of kMine, 255, 213, 107, at an alpha of 40 out of 255, so the text stays
        // readable over it.
        if (user.id() == me)
            item->setBackground(QColor(255, 213, 107, 40));
    }

    lines_->clear();
    for (const SystemChatLine &line : s.systemLines)
        new QListWidgetItem(line.body(), lines_);
    // The list was just rebuilt, so it is brought back to the newest line.
    lines_->scrollToBottom();

    staffBox_->setVisible(s.canManageRequests || s.canChangeMode);
    modeBox_->setVisible(s.canChangeMode);
    for (int i = 0; i < modeButtons_.size(); ++i) {
        QPushButton *button = modeButtons_[i];
        const bool current = s.micMode == QLatin1String(kModes[size_t(i)].code);
        // setChecked() does not emit clicked, so marking the current mode sends no request.
        button->setChecked(current);
        const QString look = current ? QStringLiteral("filled") : QStringLiteral("text");
        // Style sheet rules that match on a property are not applied again when it changes; the
        // button has to be unpolished and polished. That is skipped while the look stays the same.
        if (button->property("tilmoButton").toString() != look) {
            button->setProperty("tilmoButton", look);
            button->style()->unpolish(button);
            button->style()->polish(button);
        }
    }
    const bool showRequests = s.canManageRequests;
    requestsTitle_->setVisible(showRequests);
    requests_->setVisible(showRequests);
    accept_->setVisible(showRequests);
    reject_->setVisible(showRequests);
    requestsTitle_->setText(QString::fromUtf8(kRequestsTitle).arg(s.micRequests.size()));
    // Read before clear(), which resets the current row to -1.
    const int selected = requests_->currentRow();
    requests_->clear();
    if (s.micRequests.isEmpty()) {
        auto *item = new QListWidgetItem(QString::fromUtf8(kNoRequests), requests_);
        // Without flags the placeholder can be neither selected nor activated.
        item->setFlags(Qt::NoItemFlags);
    }
    for (const MicRequest &request : s.micRequests) {
        auto *item = new QListWidgetItem(request.nickname(), requests_);
        item->setForeground(roleColor(request.role()));
    }
    // Keeps the row number, not the person. With row 2 selected and two requests left, the clamp
    // gives 1; with nothing selected, -1 becomes 0. An empty list is skipped because std::clamp
    // needs its upper bound to be no less than the lower, and it would be -1.
    if (!s.micRequests.isEmpty())
        requests_->setCurrentRow(std::clamp(selected, 0, int(s.micRequests.size()) - 1));
    // Both buttons wait while a decision is running, so a second click cannot start another.
    accept_->setEnabled(!s.deciding && !s.micRequests.isEmpty());
    reject_->setEnabled(!s.deciding && !s.micRequests.isEmpty());

    // Worked out from the seats themselves, so the dock changes over only when the seat list shows
    // me on one.
    const bool seated = std::any_of(s.seats.begin(), s.seats.end(), [&](const SeatEntry &seat) {
        return seat.occupied() && seat.sessionId() == me;
    });
    seatButton_->setVisible(!seated);
    leaveSeatButton_->setVisible(seated);
    micButton_->setVisible(seated);
    // The order decides the text: direct access first, then closed, then my pending request, then
    // the plain request.
    const bool direct = s.micAccess == QLatin1String("direct");
    if (direct)
        seatButton_->setText(QString::fromUtf8(kSeatDirect));
    else if (s.micAccess == QLatin1String("closed"))
        seatButton_->setText(QString::fromUtf8(kSeatClosed));
    else if (s.ownPending)
        seatButton_->setText(QString::fromUtf8(kSeatPending));
    else
        seatButton_->setText(QString::fromUtf8(kSeatRequest));
    // A pending request blocks the button except under direct access. With ownPending set and
    // access "direct" it shows the direct text and stays enabled; under any other access it waits.
    seatButton_->setEnabled(s.micAccess != QLatin1String("closed") && !s.leaving && !s.actionBusy &&
                            (!s.ownPending || direct));
    // Both labels name what the click will do, not the present state: kMicOn is the text shown
    // while the microphone is on, and offers to mute it.
    handButton_->setText(QString::fromUtf8(s.myHandRaised ? kLowerHand : kRaiseHand));
    micButton_->setText(QString::fromUtf8(s.micOn ? kMicOn : kMicOff));
    update();
}

// The panel sits 6 inside the widget and the layout's margin is 16, so the content starts 10
// inside the panel's edge.
void VoiceRoomInterimView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), theme::c(kBackground));
    p.setPen(Qt::NoPen);
    p.setBrush(theme::c(kPanel));
    p.drawRoundedRect(rect().adjusted(6, 6, -6, -6), theme::kCardRadius, theme::kCardRadius);
}

void showInterimWarningDialog(QWidget *anchor, const IncomingWarning &warning)
{
    ui::Overlay *overlay = ui::Overlay::of(anchor);
    if (!overlay)
        return;
    // Made without a parent and only after the overlay was found, so no stray frame is left behind
    // when there is nowhere to show it.
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("warningDialog"));
    box->setLayoutDirection(Qt::RightToLeft);
    // The object name in the selector keeps the border and fill on the frame; bare properties
    // would apply to the labels inside it as well.
    box->setStyleSheet(QStringLiteral("#warningDialog { background:%1; border:2px solid %2; "
                                      "border-radius:%3px; }")
                           .arg(theme::css(kWarningFill), theme::css(kWarningBorder))
                           .arg(kWarningRadius));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(10);
    // A sender role without a staff title is shown under the general staff wording.
    auto *title = new QLabel(
        QString::fromUtf8(kWarningTitle) +
            staffRoleTitles.value(warning.fromRole()).value_or(QString::fromUtf8(kWarningStaff)),
        box);
    title->setFont(theme::cairo(18, 900));
    title->setStyleSheet(QStringLiteral("color:%1;").arg(theme::css(kWarningBorder)));
    auto *from = new QLabel(QString::fromUtf8(kWarningFrom) + warning.fromNickname(), box);
    from->setFont(theme::cairo(14, 700));
    from->setStyleSheet(QStringLiteral("color:%1;").arg(theme::css(kWarningSender)));
    auto *message = new QLabel(warning.message(), box);
    message->setWordWrap(true);
    message->setFont(theme::cairo(16, 800));
    message->setContentsMargins(14, 14, 14, 14);
    message->setStyleSheet(QStringLiteral("background:%1; border:1px solid %2; border-radius:14px; "
                                          "color:white;")
                               .arg(theme::css(kWarningBox), theme::css(kWarningBorder)));
    auto *seen = new QPushButton(QString::fromUtf8(kWarningSeen), box);
    seen->setProperty("tilmoButton", QStringLiteral("filled"));
    // The entry is found from the button, so no handle to it has to be kept. With the box as
    // context the connection ends when the box does.
    QObject::connect(seen, &QPushButton::clicked, box, [seen] { ui::Overlay::closeEntryOf(seen); });
    column->addWidget(title);
    column->addWidget(from);
    column->addWidget(message);
    column->addWidget(seen, 0, Qt::AlignHCenter);
    ui::OverlayOptions options;
    // The overlay is told not to let the warning be dismissed, which leaves the button as the way
    // for the member to close it.
    options.dismissible = false;
    options.maxWidth = 440;
    overlay->open(box, options);
}

} // namespace tilmo
