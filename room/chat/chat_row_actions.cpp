/*
 * Connects a chat list to what its rows do and gathers what the rows are painted with. The context
 * is built from the room state, and a separate record of its inputs tells whether it needs
 * building again. Taps, menu requests and swipes arrive as signals with a row index, which is
 * resolved through the list's model to a message and passed on to the profile, peer, menu, reply
 * or picture viewer code. The slots keep state and view in QPointers and do nothing once either is
 * gone.
 */
#include "room/chat/chat_row_actions.h"

#include "platform/base/async.h"
#include "platform/io/network_image.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "room/chat/chat_list_view.h"
#include "room/chat/chat_menus.h"
#include "room/chat/chat_row_model.h"
#include "room/room_entry_points.h"
#include "room/room_view_state.h"
#include "room/state/voice_room_state.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QWheelEvent>

namespace tilmo {

namespace imageviewer {
constexpr quint32 kBarrier = 0xE6000000; // black at 0.9
constexpr int kMargin = 12;
constexpr qreal kRadius = 14;
// Scales are relative to the picture fitted into the view, so 1 is the fitted size.
constexpr qreal kMinScale = 0.5;
constexpr qreal kMaxScale = 4;
constexpr qreal kWheelFactor = 1.15;
constexpr int kClose = 36;
constexpr int kCloseInset = 8;
constexpr quint32 kCloseFill = 0xE6101010;
} // namespace imageviewer

ChatRowContext chatRowContext(const VoiceRoomState &state, bool lightBubbles)
{
    ChatRowContext c;
    for (const PresenceUser &u : state.presence().users()) {
        const QString id = u.id();
        if (!c.presence.contains(id)) // the first entry of an id counts
            c.presence.insert(id, u);
    }
    c.theme = state.room().value(QStringLiteral("theme"));
    c.lightBubbles = lightBubbles;
    c.privateMode = state.privateChat().privateMode();
    c.fontSize = state.chat().chatFontSize();
    c.mySessionId = state.session().id();
    // The context may outlive the state, so the lookup holds a guarded pointer and finds nothing
    // after the state is destroyed.
    QPointer<const VoiceRoomState> s = &state;
    c.findMessage = [s](const QString &id) -> std::optional<RoomChatMessage> {
        return s ? s->chat().messageById(id) : std::nullopt;
    };
    return c;
}

// Returning true also stores the new inputs, so a second call with the same state returns false;
// the caller must act on the first answer. Messages are not among the inputs, so a new message
// alone is no change.
bool ChatRowContextInputs::changed(const VoiceRoomState &state, bool lightBubbles)
{
    const QList<PresenceUser> &users = state.presence().users();
    const QJsonValue theme = state.room().value(QStringLiteral("theme"));
    const bool privateMode = state.privateChat().privateMode();
    const double fontSize = state.chat().chatFontSize();
    const QString me = state.session().id();
    // The user lists are compared by buffer address and size, not entry by entry. The stored copy
    // shares the buffer, so a later edit has to detach to a new address, and the old address
    // cannot be reused meanwhile. A non-empty list rebuilt with equal entries therefore counts as
    // changed.
    if (set_ && users.constData() == users_.constData() && users.size() == users_.size() &&
        theme == theme_ && lightBubbles == light_ && privateMode == privateMode_ &&
        fontSize == fontSize_ && me == me_)
        return false;
    set_ = true;
    users_ = users;
    theme_ = theme;
    light_ = lightBubbles;
    privateMode_ = privateMode;
    fontSize_ = fontSize;
    me_ = me;
    return true;
}

namespace {
// Shows one picture over the room, zoomed by the wheel and moved by dragging. Input only changes
// scale_ and pan_; painting works out the rectangle afresh from them.
class ImageViewer : public QWidget
{
public:
    explicit ImageViewer(QString url, QWidget *parent = nullptr)
        : QWidget(parent)
        , url_(std::move(url))
    {
        using namespace imageviewer;
        setObjectName(QStringLiteral("chatImageViewer"));
        setAttribute(Qt::WA_TranslucentBackground);
        auto *close = new QToolButton(this);
        close->setObjectName(QStringLiteral("chatImageViewerClose"));
        close->setFixedSize(kClose, kClose);
        close->setIcon(QIcon(ui::iconPixmap(QStringLiteral("close"), 22, Qt::white)));
        // The colour is written as eight zero-padded hex digits, giving #e6101010, which Qt reads
        // with alpha first. A radius of 36 / 2 = 18 makes the square button a circle.
        close->setStyleSheet(
            QStringLiteral("QToolButton{background:#%1;border:none;border-radius:%2px;}")
                .arg(kCloseFill, 8, 16, QLatin1Char('0'))
                .arg(kClose / 2));
        close->setCursor(Qt::PointingHandCursor);
        // Closes the overlay entry holding the viewer, not just the widget, so the barrier goes
        // too.
        connect(close, &QToolButton::clicked, this, [this] { ui::Overlay::closeEntryOf(this); });
        close_ = close;
        connect(&NetworkImages::instance(), &NetworkImages::settled, this,
                [this](const QString &u) {
                    // The signal reports pictures of the whole application, so other addresses are
                    // ignored. The repaint fetches the picture again.
                    if (u == url_)
                        update();
                });
    }
    QSize sizeHint() const override
    {
        return parentWidget() ? parentWidget()->size() : QSize(800, 600);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        using namespace imageviewer;
        // In a view 800 wide the button stands at x = 800 - 12 - 8 - 36 = 744 and y = 20.
        close_->move(width() - kMargin - kCloseInset - kClose, kMargin + kCloseInset);
    }
    void paintEvent(QPaintEvent *) override
    {
        using namespace imageviewer;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPixmap picture = NetworkImages::instance().image(url_);
        const QRectF area = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
        // Covers a picture that is not available at this moment; a later settled signal repaints
        // the view.
        if (picture.isNull()) {
            ui::drawIcon(p, QRectF(area.center() - QPointF(24, 24), QSizeF(48, 48)),
                         QStringLiteral("broken_image"), Qt::lightGray);
            return;
        }
        // An 800 by 600 view leaves an area of 776 by 576, where a 1600 by 900 picture fits as 776
        // by 436.5. Small pictures are enlarged to fit as well.
        QSizeF fitted = QSizeF(picture.size()).scaled(area.size(), Qt::KeepAspectRatio);
        fitted *= scale_;
        // Panning shifts the centre and is not scaled, so zooming leaves the picture's centre
        // where it was dragged to. The margin bounds only the fitted size; a zoomed picture may
        // run over it.
        const QRectF box(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2) + pan_,
                         fitted);
        QPainterPath clip;
        clip.addRoundedRect(box, kRadius, kRadius);
        p.setClipPath(clip);
        p.drawPixmap(box, picture, QRectF(picture.rect()));
    }
    void wheelEvent(QWheelEvent *event) override
    {
        using namespace imageviewer;
        const qreal f = event->angleDelta().y() > 0 ? kWheelFactor : 1 / kWheelFactor;
        // From 1, the tenth step up would give about 4.05 and is held at 4; the fifth step down
        // would give about 0.497 and is held at 0.5.
        scale_ = std::clamp(scale_ * f, kMinScale, kMaxScale);
        update();
    }
    void mousePressEvent(QMouseEvent *event) override { last_ = event->position(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // Without mouse tracking, moves come only while a button is held, so the press has set
        // last_ before the first difference is taken.
        pan_ += event->position() - last_;
        last_ = event->position();
        update();
    }

private:
    QString url_;
    QWidget *close_;
    qreal scale_ = 1;
    QPointF pan_;
    QPointF last_;
};
} // namespace

void showChatImageViewer(QWidget *context, const QString &url)
{
    // Without a context or an overlay to show it in, the request is dropped before a viewer is
    // created.
    ui::Overlay *overlay = context ? ui::Overlay::of(context) : nullptr;
    if (!overlay)
        return;
    ui::OverlayOptions options;
    options.placement = ui::OverlayOptions::Placement::Fill;
    options.barrier = QColor::fromRgba(imageviewer::kBarrier);
    // The viewer keeps its own margin when painting, so the overlay adds none.
    options.margin = 0;
    overlay->open(new ImageViewer(url), options);
}

// Call once per list: each call adds connections, so a second would run the actions twice. The
// list is the context of its connections, which is why the slots may hold it as a plain pointer.
void connectChatRowActions(ChatListView *list, VoiceRoomState *stateArg, RoomViewState *viewArg,
                           bool areaMenu)
{
    QPointer<VoiceRoomState> state = stateArg;
    QPointer<RoomViewState> view = viewArg;
    QObject::connect(
        list, &ChatListView::rowTapped, list, [list, state, view](int index, ChatHit hit, QPoint) {
            if (!state || !view || index >= list->model()->size())
                return;
            const ChatRow &row = list->model()->row(index);
            // A copy, so the message stays valid if the model changes while the action runs.
            const RoomChatMessage message = row.message;
            if (hit == ChatHit::Image) {
                // A refused or missing picture has nothing to open.
                const QString url = ChatRowDelegate::imageUrl(row);
                if (!url.isEmpty())
                    showChatImageViewer(list, url);
                return;
            }
            if (hit == ChatHit::Avatar) {
                const ChatRowLook look = chatRowLook(message, list->delegate()->context());
                // A tier other than "none" makes the avatar open a profile, and the tap ends here
                // even without an account id. With "none" it falls through and acts like a tap
                // elsewhere on the row.
                if (look.tier != QLatin1String("none")) {
                    // Without an account id the avatar does nothing.
                    if (look.accountId)
                        detach(roomentry::openVipProfile(*state, look.accountId));
                    return;
                }
            }
            if (message.isPrivate())
                roomentry::selectPrivatePeer(*state, *view, message);
            else
                roomentry::menu(*state, message.senderId(), message.nickname());
        });
    QObject::connect(list, &ChatListView::rowMenuRequested, list,
                     [list, state, view](int index, QPoint global) {
                         if (!state || !view || index >= list->model()->size())
                             return;
                         detach(showMessageContextMenu(state, view, list, global,
                                                       list->model()->row(index).message));
                     });
    // With areaMenu false, a right click beside the rows is left unconnected here.
    if (areaMenu)
        QObject::connect(list, &ChatListView::areaMenuRequested, list,
                         [list, state, view](QPoint global) {
                             if (state && view)
                                 detach(showChatAreaContextMenu(state, view, list, global));
                         });
    QObject::connect(list, &ChatListView::rowSwiped, list, [list, state, view](int index) {
        if (!state || !view || index >= list->model()->size())
            return;
        // The same two steps as the "reply" choice of the message menu; keep them alike.
        state->setReplyTo(list->model()->row(index).message);
        view->focusComposer();
    });
}

} // namespace tilmo
