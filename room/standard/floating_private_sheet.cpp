/*
 * Shows a private conversation with one partner in a bottom sheet and sends replies from it. A 900
 * ms timer, a successful send and a finished picture pick all end in refresh(), which pulls the
 * conversation from the room state and hands it to the view. The view rebuilds its bubble
 * rectangles only when something changed, and both painting and tapping read those rectangles. The
 * room state and the sheet can vanish while a coroutine waits, so they are held through QPointers
 * and tested again afterwards. openFloatingPrivateSheet() brackets the sheet's life with an open
 * and a close call on the room state.
 */
#include "room/standard/floating_private_sheet.h"

#include "platform/base/async.h"
#include "platform/base/bidi_text.h"
#include "platform/base/config.h"
#include "platform/io/network_image.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "platform/ui/style_rules.h"
#include "room/chat/chat_image_bubble.h"
#include "room/chat/chat_row_actions.h"
#include "room/room_entry_points.h"
#include "room/room_widgets.h"
#include "room/state/chat_rules.h"
#include "room/state/voice_room_state.h"
#include "shell/look_helpers.h"
#include "shell/theme.h"
#include "vip/vip_avatar.h"
#include "vip/vip_model.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tilmo {

namespace floatingsheet {
using namespace std::chrono_literals;
constexpr auto kTick = 900ms;
// Shares of the window, applied once in the constructor: in a window 400 wide and 810 high the
// sheet asks for int(502.2) = 502 in height and a bubble may be up to 296 wide.
constexpr qreal kHeightShare = 0.62;
constexpr qreal kBubbleWidthShare = 0.74;
constexpr quint32 kFill = 0xFF14082B;
constexpr quint32 kEdgeNone = 0x8835D9FF;
constexpr qreal kEdgeWidth = 1.4;
constexpr qreal kRadius = 22;
constexpr int kPad = 14;
constexpr int kGap = 10;
constexpr qreal kPlainAvatarRadius = 18;
constexpr qreal kVipAvatarSize = 42;
constexpr qreal kNameSize = 16;
constexpr qreal kSubtitleSize = 12;
constexpr quint32 kSubtitle = 0x99FFFFFF;
constexpr qreal kEmptySize = 14;
constexpr int kButton = 40;
constexpr int kButtonIcon = 22;

constexpr qreal kBubbleGap = 8;
constexpr qreal kBubblePadX = 12;
constexpr qreal kBubblePadY = 8;
constexpr qreal kBubbleRadius = 14;
constexpr qreal kTextSize = 14;
constexpr quint32 kMineFill = 0x33FFD56B;
constexpr quint32 kMineEdge = 0x77FFD56B;
constexpr quint32 kTheirsFill = 0x3335D9FF;
constexpr quint32 kTheirsEdge = 0x7735D9FF;
constexpr quint32 kPictureColor = palette::kGold;

constexpr const char *kSubtitleText = "محادثة خاصة مستقلة";
constexpr const char *kEmptyText = "ابدأ المحادثة الخاصة هنا...";
constexpr const char *kHint = "اكتب رسالة خاصة إلى %1...";
constexpr const char *kImageTip = "إرسال صورة (حصري VIP)";
constexpr const char *kNone = "none";
constexpr const char *kImageKind = "image";
} // namespace floatingsheet

using namespace floatingsheet;

namespace {
// Builds one name colour rule per VIP tier, matched by the label's vipTier property. The "none"
// tier gets no rule, so such a name keeps the white of the plain rule; for the others the
// attribute selector is the more specific one and wins.
QString styleRules()
{
    QString rules = QStringLiteral("QLabel#partnerName { color: white; }"
                                   "QLabel#partnerSubtitle { color: %1; }"
                                   "QLabel#emptyConversation { color: %2; }")
                        .arg(ui::css(kSubtitle), ui::css(palette::kTextMuted));
    for (const QString &tier : vipTiers())
        if (tier != QLatin1String(kNone))
            rules += QStringLiteral("QLabel#partnerName[vipTier=\"%1\"] { color: %2; }")
                         .arg(tier, ui::css(vipPaletteFor(tier).lightText));
    return rules;
}
const ui::StyleRules kStyleRules(&styleRules);
} // namespace

// ---- conversation ----------------------------------------------------------------------

PrivateConversationView::PrivateConversationView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("privateConversation"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport paints no background of its own, so the sheet's fill shows between the bubbles.
    viewport()->setAutoFillBackground(false);
    setProperty("tilmoSurface", QStringLiteral("clear"));
    // A picture that arrives changes its bubble's size.
    connect(&NetworkImages::instance(), &NetworkImages::settled, this, [this] { relayout(); });
    // An elapsed time means something only once the timer has started; paintEvent() passes it on
    // as the animation time of picture bubbles.
    clock_.start();
}

// Runs on every tick of the sheet, so it compares first and returns early when nothing changed.
// Without that, each tick would measure all texts again and repaint.
void PrivateConversationView::setMessages(const QList<RoomChatMessage> &messages, const QString &me,
                                          qreal maxBubbleWidth)
{
    // qFuzzyCompare() does not work when one side is 0, and maxBubbleWidth_ starts at 0; adding 1
    // to both sides avoids that.
    bool same = messages.size() == messages_.size() && me == me_ &&
                qFuzzyCompare(maxBubbleWidth + 1, maxBubbleWidth_ + 1);
    // Compares whole records, not just the count, so a message whose content changed in place is
    // noticed too. The loop stops at the first difference, and a different count skips it, which
    // keeps the index within both lists.
    for (qsizetype i = 0; same && i < messages.size(); ++i)
        same = messages[i].json() == messages_[i].json();
    if (same)
        return;
    messages_ = messages;
    me_ = me;
    maxBubbleWidth_ = maxBubbleWidth;
    relayout();
}

namespace {
QFont textFont()
{
    return theme::cairo(kTextSize, 600);
}
} // namespace

// Rebuilds all bubbles from messages_ in one pass from top to bottom, then fits the scroll bar to
// the new height. It must run whenever the messages, the viewport's size or a picture's size
// change, because the stored rectangles depend on all three.
void PrivateConversationView::relayout()
{
    bubbles_.clear();
    const QFontMetricsF fm(textFont());
    // The narrower of the sheet's limit and the viewport wins: a limit of 296 gives 200 in a
    // viewport 200 wide. The floor of 1 keeps the width positive before the widget has a real
    // size.
    const qreal limit = std::max<qreal>(1, std::min<qreal>(maxBubbleWidth_, viewport()->width()));
    qreal y = kBubbleGap;
    for (const RoomChatMessage &m : messages_) {
        Bubble b;
        b.id = m.id();
        b.body = m.body();
        b.mine = m.senderId() == me_;
        b.image = m.kind() == QLatin1String(kImageKind);
        QSizeF size;
        if (b.image) {
            size = chatImageBubbleSize(b.body, limit);
        } else {
            const qreal textLimit = std::max<qreal>(1, limit - 2 * kBubblePadX);
            // The height of 1e6 is practically unlimited, so only the width makes the text wrap
            // and the result gives its full height.
            const QRectF text = fm.boundingRect(QRectF(0, 0, textLimit, 1e6),
                                                Qt::TextWordWrap | Qt::AlignLeft, b.body);
            // Rounding up keeps the text from wrapping differently when it is drawn inside the
            // padding: a text 100.3 wide gives 101 + 24 = 125. The font height as a minimum gives
            // an empty body the height of one line.
            size = QSizeF(std::ceil(text.width()) + 2 * kBubblePadX,
                          std::ceil(std::max(text.height(), fm.height())) + 2 * kBubblePadY);
        }
        // Logical x: mine at the start, the partner's at the end.
        const qreal x = b.mine ? kBubbleGap : viewport()->width() - kBubbleGap - size.width();
        b.rect = QRectF(QPointF(x, y), size);
        // The gap is added after the last bubble as well. Two bubbles 40 high start at 8 and 56
        // and leave a content height of 104.
        y += size.height() + kBubbleGap;
        bubbles_.append(b);
    }
    contentHeight_ = y;
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // The range is what does not fit: a content height of 104 in a viewport 60 high scrolls from 0
    // to 44. setRange() keeps the current value if it is still inside and clamps it otherwise, so
    // new messages do not move the reader.
    bar->setRange(0, std::max(0, int(std::ceil(contentHeight_)) - viewport()->height()));
    viewport()->update();
}

// Turns a stored rectangle into what is on screen: first the scroll offset is taken off, then x is
// mirrored for a right-to-left layout. In a viewport 372 wide, a bubble 125 wide at logical x 8
// then stands at 372 - 8 - 125 = 239. The index must be below bubbleCount().
QRectF PrivateConversationView::bubbleRect(qsizetype index) const
{
    QRectF r = bubbles_.at(index).rect.translated(0, -verticalScrollBar()->value());
    return ui::Mirror(ui::isRtl(this), viewport()->width())(r);
}

// Opens the viewer for the picture under a left-button release. The hit test uses bubbleRect(),
// the same geometry as the painting, so scrolling and mirroring are already accounted for.
void PrivateConversationView::mouseReleaseEvent(QMouseEvent *event)
{
    QAbstractScrollArea::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    for (qsizetype i = 0; i < bubbles_.size(); ++i) {
        if (!bubbles_[i].image || !bubbleRect(i).contains(event->position()))
            continue;
        // A refused or missing picture has nothing to open.
        const QString url = chatImageAddress(bubbles_[i].body);
        if (!url.isEmpty())
            showChatImageViewer(this, url);
        // The bubbles are stacked with gaps between them, so no other one can contain the same
        // point.
        return;
    }
}

// The wrap limit, the x of the partner's bubbles and the scroll range all depend on the viewport.
// setMessages() would not notice a resize, since it compares only the messages, the user's id and
// the width limit.
void PrivateConversationView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void PrivateConversationView::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // This must be the font that relayout() measured with, or the text would no longer fit its
    // bubble.
    const QFont font = textFont();
    p.setFont(font);
    const bool rtl = ui::isRtl(this);
    for (qsizetype i = 0; i < bubbles_.size(); ++i) {
        const QRectF r = bubbleRect(i);
        // Bubbles outside the exposed area are skipped, so a long conversation costs little to
        // repaint.
        if (!r.intersects(event->rect()))
            continue;
        const Bubble &b = bubbles_[i];
        if (b.image) {
            paintChatImageBubble(p, r, b.body, ui::argb(kPictureColor), clock_.elapsed());
            continue;
        }
        p.setPen(QPen(ui::argb(b.mine ? kMineEdge : kTheirsEdge), 1));
        p.setBrush(ui::argb(b.mine ? kMineFill : kTheirsFill));
        p.drawRoundedRect(r, kBubbleRadius, kBubbleRadius);
        p.setPen(Qt::white);
        p.drawText(r.adjusted(kBubblePadX, kBubblePadY, -kBubblePadX, -kBubblePadY),
                   Qt::TextWordWrap | startAlignment(rtl), b.body);
    }
}

// ---- sheet ---------------------------------------------------------------------------------

FloatingPrivateSheet::FloatingPrivateSheet(VoiceRoomState *state, QString peerId, QString nickname,
                                           int windowWidth, int windowHeight, QWidget *parent)
    : QWidget(parent)
    , state_(state)
    , peerId_(std::move(peerId))
    , nickname_(std::move(nickname))
    , height_(int(windowHeight * kHeightShare))
    , maxBubbleWidth_(windowWidth * kBubbleWidthShare)
{
    setObjectName(QStringLiteral("floatingPrivateSheet"));
    // The direction is fixed here and inherited by the children, so the conversation is mirrored
    // whatever the application's own direction is.
    setLayoutDirection(Qt::RightToLeft);
    // Leaves the corners outside the rounded outline of paintEvent() see-through.
    setAttribute(Qt::WA_TranslucentBackground);

    // The partner as the room knows them; one who left is a visitor with the first picture.
    const std::optional<PresenceUser> partner = state->presence().user(peerId_);
    const QJsonValue role = partner && partner->has(QStringLiteral("role"))
                                ? partner->value(QStringLiteral("role"))
                                : QJsonValue(QStringLiteral("visitor"));
    // Keeps the picture number within 1 to 34: a 50 becomes 34, a 0 becomes 1, and a value that
    // cannot be read as a number becomes 1.
    avatar_ = partner ? std::clamp(jsonInt(partner->avatar()).value_or(1), 1, 34) : 1;
    const QString tier =
        partner ? parseTilmoVipTier(partner->vipTier(), role) : QString::fromLatin1(kNone);
    framed_ = tier != QLatin1String(kNone);
    const TilmoVipPalette &palette = vipPaletteFor(tier);
    edge_ = framed_ ? palette.accent : ui::argb(kEdgeNone);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPad, kPad, kPad, kPad);
    column->setSpacing(kGap);

    auto *header = new QHBoxLayout;
    header->setSpacing(kGap);
    if (framed_) {
        header->addWidget(new TilmoVipAvatar(
            VipAvatarLook{tier, avatar_, partner ? partner->customAvatarUrl() : QString(),
                          backendBaseUrl(), kVipAvatarSize},
            this));
    } else {
        auto *picture = new QLabel(this);
        picture->setObjectName(QStringLiteral("partnerAvatar"));
        picture->setPixmap(
            tilmoAvatar(QJsonValue(avatar_), kPlainAvatarRadius, devicePixelRatioF()));
        header->addWidget(picture);
    }
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    name_ = new QLabel(nickname_, this);
    name_->setObjectName(QStringLiteral("partnerName"));
    // A nickname is never markup, and a Latin one stands by the avatar like an Arabic one.
    name_->setTextFormat(Qt::PlainText);
    name_->setAlignment(startAlignment(true));
    name_->setFont(theme::cairo(kNameSize, 800));
    // A framed partner's name in the tier's light text (the style sheet's rules per tier).
    name_->setProperty("vipTier", tier);
    auto *subtitle = new QLabel(QString::fromUtf8(kSubtitleText), this);
    subtitle->setObjectName(QStringLiteral("partnerSubtitle"));
    subtitle->setFont(theme::cairo(kSubtitleSize, 500));
    titles->addWidget(name_);
    titles->addWidget(subtitle);
    // The stretch gives the titles all spare width and so pushes the close button to the far end.
    header->addLayout(titles, 1);
    close_ = new RoomIconButton(QStringLiteral("close"), RoomIconButton::Look::Glass, kButton,
                                kButtonIcon, this);
    close_->setObjectName(QStringLiteral("closeButton"));
    // Closing the overlay entry also lets the co_await in openFloatingPrivateSheet() go on, which
    // then tells the room state.
    connect(close_, &QAbstractButton::clicked, this, [this] { ui::Overlay::closeEntryOf(this); });
    header->addWidget(close_);
    column->addLayout(header);

    conversation_ = new PrivateConversationView(this);
    empty_ = new QLabel(QString::fromUtf8(kEmptyText), this);
    empty_->setObjectName(QStringLiteral("emptyConversation"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setFont(theme::cairo(kEmptySize, 700));
    // The conversation and the empty label have the same stretch, and refresh() shows exactly one
    // of them, so they take turns in the same space.
    column->addWidget(conversation_, 1);
    column->addWidget(empty_, 1);

    auto *composer = new QHBoxLayout;
    composer->setSpacing(kGap);
    // The user's own tier, not the partner's, decides this, once, while the sheet is built.
    // Without a tier image_ stays null, so users of imageButton() must test it.
    if (state->myVipTier() != QLatin1String(kNone)) {
        image_ = new RoomIconButton(QStringLiteral("image"), RoomIconButton::Look::Glass, kButton,
                                    kButtonIcon, this);
        image_->setObjectName(QStringLiteral("imageButton"));
        image_->setColor(vipPaletteFor(state->myVipTier()).accent);
        image_->setToolTip(QString::fromUtf8(kImageTip));
        connect(image_, &QAbstractButton::clicked, this, [this] {
            // The sheet goes in as a parameter, not as a capture: parameters are copied into the
            // coroutine's frame, while captures would die with this temporary lambda at the first
            // suspension.
            detach([](QPointer<FloatingPrivateSheet> self) -> QCoro::Task<> {
                if (!self || !self->state_)
                    co_return;
                co_await roomentry::pickAndSendChatImage(*self->state_, self->peerId_);
                if (self && self->state_ && self->state_->mounted())
                    self->refresh();
            }(this));
        });
        composer->addWidget(image_);
    }
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("privateField"));
    field_->setPlaceholderText(bidi::rtlArgs(QString::fromUtf8(kHint), {nickname_}));
    connect(field_, &QLineEdit::returnPressed, this, [this] { detach(sendPm()); });
    composer->addWidget(field_, 1);
    send_ = new RoomIconButton(QStringLiteral("send"), RoomIconButton::Look::Glass, kButton,
                               kButtonIcon, this);
    send_->setObjectName(QStringLiteral("sendButton"));
    send_->setColor(ui::argb(palette::kGold));
    send_->setMirroredInRtl(true);
    connect(send_, &QAbstractButton::clicked, this, [this] { detach(sendPm()); });
    composer->addWidget(send_);
    column->addLayout(composer);

    // The sheet follows the room's chat by looking at it, not by subscribing.
    tick_.setInterval(kTick);
    connect(&tick_, &QTimer::timeout, this, &FloatingPrivateSheet::refresh);
    tick_.start();
    // Fills the sheet at once; the first tick comes only after 900 ms.
    refresh();
}

// The height is the fixed share of the window, so the sheet does not grow or shrink with the
// conversation.
QSize FloatingPrivateSheet::sizeHint() const
{
    return QSize(QWidget::sizeHint().width(), height_);
}

// Pulls the partner's messages and switches between the conversation and the empty label. Once the
// room state is gone it returns early and the last content stays.
void FloatingPrivateSheet::refresh()
{
    if (!state_)
        return;
    const QList<RoomChatMessage> messages = state_->privateConversation(peerId_);
    conversation_->setMessages(messages, state_->session().id(), maxBubbleWidth_);
    conversation_->setVisible(!messages.isEmpty());
    empty_->setVisible(messages.isEmpty());
}

// Only the button is disabled. Return in the field still reaches sendPm(), which is why that one
// tests busy_ itself.
void FloatingPrivateSheet::setBusy(bool busy)
{
    busy_ = busy;
    send_->setEnabled(!busy);
}

QCoro::Task<> FloatingPrivateSheet::sendPm()
{
    const QString text = field_->text().trimmed();
    if (text.isEmpty() || busy_ || !state_)
        co_return;
    // Taken before the first co_await, because the user may close the sheet while the request
    // runs; after each wait no member may be touched until this has been tested.
    QPointer<FloatingPrivateSheet> self = this;
    setBusy(true);
    const bool sent = co_await state_->sendPm(peerId_, text);
    if (!self)
        co_return;
    // A refused send skips this block, so the text stays in the field for another try.
    if (sent) {
        field_->clear();
        // The room state is brought up to date first, so that the refresh() below can already find
        // the new message and need not wait for later ticks.
        if (state_)
            co_await state_->refresh();
        if (!self)
            co_return;
        refresh();
    }
    // Reached after a success and after a refusal alike; without it the sheet could never send
    // again.
    setBusy(false);
}

void FloatingPrivateSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half the pen's width is taken off at the left, top and right, so that the 1.4 wide edge is
    // not cut by the widget's border.
    const QRectF r = QRectF(rect()).adjusted(kEdgeWidth / 2, kEdgeWidth / 2, -kEdgeWidth / 2, 0);
    QPainterPath path;
    // The outline starts and ends 22 below the bottom, outside the widget, so the sides run off
    // the lower border and only the two top corners look round.
    path.moveTo(r.left(), r.bottom() + kRadius);
    path.lineTo(r.left(), r.top() + kRadius);
    path.arcTo(QRectF(r.left(), r.top(), 2 * kRadius, 2 * kRadius), 180, -90);
    path.lineTo(r.right() - kRadius, r.top());
    path.arcTo(QRectF(r.right() - 2 * kRadius, r.top(), 2 * kRadius, 2 * kRadius), 90, -90);
    path.lineTo(r.right(), r.bottom() + kRadius);
    p.fillPath(path, ui::argb(kFill));
    p.setPen(QPen(edge_, kEdgeWidth));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// Pointers and strings come by value, as a coroutine that outlives its caller's statement must own
// them.
QCoro::Task<> openFloatingPrivateSheet(QPointer<VoiceRoomState> state, QPointer<QWidget> context,
                                       QString peerId, QString nickname)
{
    if (!state || !context)
        co_return;
    ui::Overlay *overlay = ui::Overlay::of(context);
    // The overlay is tested before the room state is told, so a missing overlay cannot leave the
    // state marked as open with no sheet to close it.
    if (!overlay || !state->openFloatingPrivate(peerId))
        co_return;
    QWidget *window = context->window();
    auto *sheet =
        new FloatingPrivateSheet(state, peerId, nickname, window->width(), window->height());
    ui::OverlayOptions options;
    options.placement = ui::OverlayOptions::Placement::Bottom;
    co_await overlay->show(sheet, options);
    // The room may have been left while the sheet was open, so the state is tested again before
    // the matching close call.
    if (state && state->mounted())
        state->closeFloatingPrivate();
}

} // namespace tilmo
