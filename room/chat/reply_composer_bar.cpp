/*
 * Shows which message is being answered, above the composer. The room state owns the reply target
 * and the bar only mirrors it: refresh() reads the target, the active tab and private mode, fills
 * the two labels and sets the bar's own visibility. The close button changes the state and not the
 * bar, and the watched reply then brings the bar up to date. State and view must both exist when
 * the bar is built and whenever it refreshes.
 */
#include "room/chat/reply_composer_bar.h"

#include "platform/base/bidi_text.h"
#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "platform/ui/palette.h"
#include "room/room_view_state.h"
#include "room/room_widgets.h"
#include "room/state/chat_topic.h"
#include "room/state/voice_room_state.h"
#include "room/view_refresh.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace tilmo {

namespace replybar {
constexpr quint32 kFill = 0xEE1A0B38;
constexpr quint32 kBar = palette::kGold;
constexpr qreal kBarWidth = 3.5;
constexpr qreal kRadius = 12;
constexpr int kIconSize = 18;
constexpr quint32 kTitle = palette::kGold;
constexpr qreal kTitleSize = 11.5;
constexpr quint32 kBody = 0xFFD6D3E3; // light grey
constexpr qreal kBodySize = 12;
constexpr int kCloseBox = 28;
constexpr int kCloseIcon = 17;
constexpr int kPadStart = 12;
constexpr int kPadEnd = 4;
constexpr int kPadY = 5;
constexpr const char *kTitlePattern = "الرد على %1";
} // namespace replybar

using namespace replybar;

// Builds the row from right to left: icon, the two text lines, close button. The space below is
// part of the bottom margin, and paintEvent() leaves the same amount unpainted, so the two must
// stay in step.
ReplyComposerBar::ReplyComposerBar(VoiceRoomState *state, RoomViewState *view, Shown shown,
                                   int gapBelow, QWidget *parent)
    : QWidget(parent)
    , state_(state)
    , view_(view)
    , shown_(shown)
    , gapBelow_(gapBelow)
{
    setObjectName(QStringLiteral("replyComposerBar"));
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    // The gold bar runs down the right edge, the reading start.
    row->setContentsMargins(kPadEnd, kPadY, kPadStart, kPadY + gapBelow_);
    row->setSpacing(8);
    auto *icon = new QLabel(this);
    icon->setPixmap(
        ui::iconPixmap(QStringLiteral("reply"), kIconSize, ui::argb(kTitle), devicePixelRatioF()));
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    title_ = new ElidedLabel(this);
    title_->setObjectName(QStringLiteral("replyTitle"));
    title_->setLook(ui::cairo(kTitleSize, 900), ui::argb(kTitle));
    body_ = new ElidedLabel(this);
    body_->setObjectName(QStringLiteral("replyBody"));
    body_->setLook(ui::cairo(kBodySize, 500), ui::argb(kBody));
    texts->addWidget(title_);
    texts->addWidget(body_);
    row->addLayout(texts, 1);
    close_ = new RoomIconButton(QStringLiteral("close"), RoomIconButton::Look::Flat, kCloseBox,
                                kCloseIcon, this);
    close_->setObjectName(QStringLiteral("replyClose"));
    close_->setColor(ui::argb(palette::kTextSecondary));
    close_->setToolTip(QStringLiteral("إلغاء الرد"));
    row->addWidget(close_);
    connect(close_, &QAbstractButton::clicked, this, [this] {
        // Clearing the target is skipped once the room is no longer mounted.
        if (state_ && state_->mounted())
            state_->setReplyTo(std::nullopt);
    });
    // Watched from the parent: a hidden view waits to be shown before it refreshes, and the
    // bar decides its own showing.
    QPointer<ReplyComposerBar> self = this;
    (new ViewRefresh(parent ? parent : this,
                     [self] {
                         // The refresher is given the parent when there is one, so it can outlive
                         // the bar; the guarded pointer makes a late call do nothing.
                         if (self)
                             self->refresh();
                     }))
        ->on(state_->chat(), [](const ChatTopic &chat) { return chat.replyTo(); })
        .on(state_->privateChat())
        .on(*view_);
    hide();
    refresh();
}

void ReplyComposerBar::refresh()
{
    const std::optional<RoomChatMessage> &reply = state_->chat().replyTo();
    // WithTarget needs only a reply. OnChatTabs also wants the public or private tab, or private
    // mode: a reply on the log tab outside private mode stays hidden.
    bool shown = reply.has_value();
    if (shown && shown_ == Shown::OnChatTabs) {
        const ChatTab tab = view_->activeTab();
        shown = tab == ChatTab::Public || tab == ChatTab::Private ||
                state_->privateChat().privateMode();
    }
    // Without a reply the labels keep their last texts, which nobody sees because the bar is
    // hidden below.
    if (reply) {
        // The nickname goes in through the bidi helper, so a name in Latin letters does not upset
        // the order of the Arabic sentence; titleText() takes the control characters out again.
        title_->setText(bidi::rtlArgs(QString::fromUtf8(kTitlePattern), {reply->nickname()}));
        // One line of the message: where it breaks, the rest is cut.
        body_->setText(reply->body().section(QLatin1Char('\n'), 0, 0));
    }
    setVisible(shown);
}

QString ReplyComposerBar::titleText() const
{
    return bidi::withoutControls(title_->text());
}

QString ReplyComposerBar::bodyText() const
{
    // Gives the first line only, as refresh() stored it: a message "a\nb" reads back as "a".
    return body_->text();
}

void ReplyComposerBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The box stops short of the space below: with a height of 50 and a gap of 6 the fill is 44
    // tall.
    const QRectF box = QRectF(rect()).adjusted(0, 0, 0, -gapBelow_);
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    p.fillPath(shape, ui::argb(kFill));
    // The gold bar along the right edge, inside the rounded shape.
    p.setClipPath(shape);
    // A plain rectangle; the clip set above rounds its outer corners. In a box 300 wide it starts
    // at 296.5.
    p.fillRect(QRectF(box.right() - kBarWidth, box.top(), kBarWidth, box.height()), ui::argb(kBar));
}

} // namespace tilmo
