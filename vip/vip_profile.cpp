#include "vip/vip_profile.h"

#include "platform/base/async.h"
#include "platform/base/failure.h"
#include "platform/ui/overlay.h"
#include "vip/vip_profile_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QScrollBar>

#include <algorithm>

namespace tilmo {

using namespace vipprofile;

namespace {

// The profile's window layer: the dialog or the sheet, a tap beside it closes it, and the
// sheet also closes when dragged down far enough from anywhere on it.
class ProfileRoute : public QWidget
{
public:
    ProfileRoute(TilmoVipProfileView *view, bool wide)
        : view_(view)
        , wide_(wide)
    {
        setObjectName(QStringLiteral("vipProfileRoute"));
        setAttribute(Qt::WA_TranslucentBackground);
        view->setParent(this);
        QObject::connect(view, &TilmoVipProfileView::closeRequested, this,
                         [this] { ui::Overlay::closeEntryOf(this); });
        // The sheet's content is built again at every load: watching the application sees
        // every piece of it.
        if (!wide)
            qApp->installEventFilter(this);
    }

    QRect viewRect() const
    {
        if (wide_) {
            const int w = std::min(kDialogMaxWidth, width() - 2 * kDialogSideMargin);
            const int h = std::min(kDialogMaxHeight, height() - 2 * kDialogEndMargin);
            return QRect((width() - w) / 2, (height() - h) / 2, std::max(0, w), std::max(0, h));
        }
        const int h = int(height() * kSheetHeightShare);
        return QRect(0, height() - h + drag_, width(), h);
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!viewRect().contains(event->position().toPoint()))
            ui::Overlay::closeEntryOf(this);
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
            type != QEvent::MouseButtonRelease)
            return false;
        auto *target = qobject_cast<QWidget *>(watched);
        if (!target || (target != view_ && !view_->isAncestorOf(target)))
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPointF at = mouse->globalPosition();
        switch (type) {
        case QEvent::MouseButtonPress:
            // A scroll bar's handle is dragged for itself.
            armed_ = mouse->button() == Qt::LeftButton && !withinScrollBar(target);
            pressAt_ = at;
            pressedOn_ = target;
            return false;
        case QEvent::MouseMove: {
            if (!armed_ || !(mouse->buttons() & Qt::LeftButton))
                return false;
            const QPointF d = at - pressAt_;
            if (!dragging_) {
                // Down, and more down than sideways (a sideways swipe changes the tab).
                if (d.y() < kDragStart || d.y() < 2 * std::abs(d.x()))
                    return false;
                dragging_ = true;
                releasePressedButton();
            }
            drag_ = std::max(0, int(d.y()));
            place();
            return true;
        }
        default: // the release
            armed_ = false;
            if (!dragging_)
                return false;
            dragging_ = false;
            if (drag_ >= kSheetDragToClose) {
                ui::Overlay::closeEntryOf(this);
            } else {
                drag_ = 0;
                place();
            }
            return true; // a drag is no tap
        }
    }

private:
    void place()
    {
        const QRect r = viewRect();
        view_->setGeometry(r);
        // The corners are cut from the view itself, so every layer inside keeps to them.
        QPainterPath path;
        const QRectF box(0, 0, r.width(), r.height());
        if (wide_) {
            path.addRoundedRect(box, kRadius, kRadius);
        } else {
            path.addRoundedRect(box.adjusted(0, 0, 0, kRadius), kRadius, kRadius);
            path = path.intersected([&] {
                QPainterPath clip;
                clip.addRect(box);
                return clip;
            }());
        }
        view_->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

    bool withinScrollBar(QWidget *w) const
    {
        for (; w && w != view_; w = w->parentWidget())
            if (qobject_cast<QScrollBar *>(w))
                return true;
        return false;
    }
    // The button the drag began on is let go without a click.
    void releasePressedButton()
    {
        for (QWidget *w = pressedOn_; w && w != view_; w = w->parentWidget())
            if (auto *button = qobject_cast<QAbstractButton *>(w)) {
                button->setDown(false);
                return;
            }
    }

    // How far the pointer goes down before the sheet follows it.
    static constexpr qreal kDragStart = 10;
    TilmoVipProfileView *view_;
    bool wide_;
    int drag_ = 0;
    bool armed_ = false;
    bool dragging_ = false;
    QPointF pressAt_;
    QPointer<QWidget> pressedOn_;
};

QCoro::Task<QJsonValue> noCaller()
{
    throw Failure(QStringLiteral("no REST caller"));
    co_return QJsonValue();
}

} // namespace

QCoro::Task<QJsonValue> VipRestCall::operator()(VipRequest request) const
{
    // Not a coroutine: the task runs on after a copy of this caller has gone.
    if (shaped_)
        return shaped_(std::move(request));
    if (plain_)
        return plain_(std::move(request.path), std::move(request.data));
    return noCaller();
}

QCoro::Task<QJsonValue> VipRestCall::operator()(QString path, std::optional<QJsonObject> data) const
{
    VipRequest request;
    request.path = std::move(path);
    request.data = std::move(data);
    return (*this)(std::move(request));
}

QCoro::Task<> openTilmoVipProfile(QString accountId, VipRestCall call, QWidget *context,
                                  std::function<void()> onProfileUpdated)
{
    ui::Overlay *overlay = context ? ui::Overlay::of(context) : nullptr;
    if (!overlay)
        co_return;
    const bool wide = overlay->width() >= kDialogFromWidth;
    auto *view = new TilmoVipProfileView(std::move(accountId), std::move(call),
                                         std::move(onProfileUpdated), wide);
    auto *route = new ProfileRoute(view, wide);
    ui::OverlayOptions options;
    options.placement = ui::OverlayOptions::Placement::Fill;
    if (wide)
        options.barrier = ui::argb(kDialogBarrier);
    co_await overlay->show(route, options);
}

void showTilmoVipProfile(const QString &accountId, VipRestCall call, QWidget *context,
                         std::function<void()> onProfileUpdated)
{
    detach(openTilmoVipProfile(accountId, std::move(call), context, std::move(onProfileUpdated)));
}

} // namespace tilmo
