#include "platform/ui/navigator.h"

#include "platform/ui/animation_controller.h"
#include "platform/ui/app_frame.h"
#include "platform/ui/settle_once.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <utility>

namespace tilmo::ui {

namespace navigator {
constexpr int kPageRise = 24; // a page transition rises this far into place
constexpr std::chrono::milliseconds kPopFade{200};
// A handed-over picture waits this long for the next route (a room takes a while to build).
constexpr std::chrono::milliseconds kHandOverLimit{5000};
} // namespace navigator

using namespace navigator;

namespace {

// A popped route fades out as the picture it showed when it left: the route itself is gone
// at once, so nothing it does while going (fields hiding, a relayout) can show half-drawn.
class LeavingSnapshot : public QWidget
{
public:
    LeavingSnapshot(QPixmap shot, QWidget *parent)
        : QWidget(parent)
        , shot_(std::move(shot))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("leavingSnapshot"));
    }
    void setOpacity(qreal opacity)
    {
        opacity_ = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setOpacity(opacity_);
        p.drawPixmap(0, 0, shot_);
    }

private:
    QPixmap shot_;
    qreal opacity_ = 1.0;
};

} // namespace

Navigator::Navigator(QWidget *parent)
    : QWidget(parent)
{
}

Navigator::~Navigator()
{
    // Routes go with the navigator; nobody awaits them any more. The stack is emptied first:
    // each deletion runs the route's destroyed handler, which must not walk a list that is
    // being iterated or is already gone.
    const std::vector<QPointer<QWidget>> routes = std::move(routes_);
    routes_.clear();
    for (const auto &r : routes)
        delete r.data();
}

Navigator *Navigator::of(const QWidget *w)
{
    AppFrame *frame = AppFrame::of(w);
    return frame ? frame->navigator() : nullptr;
}

QWidget *Navigator::top() const
{
    for (auto it = routes_.rbegin(); it != routes_.rend(); ++it)
        if (*it)
            return it->data();
    return nullptr;
}

bool Navigator::contains(const QWidget *route) const
{
    return std::any_of(routes_.begin(), routes_.end(),
                       [route](const QPointer<QWidget> &r) { return r.data() == route; });
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (auto &r : routes_)
        if (r)
            r->setGeometry(rect());
}

QCoro::Task<QVariant> Navigator::push(QWidget *route, Transition transition)
{
    auto settled = std::make_shared<SettleOnce>();
    connect(this, &Navigator::routeFinished, route,
            [settled, route](QWidget *finished, const QVariant &result) {
                if (finished == route)
                    settled->settle(result);
            });
    // The route's own end (also when the navigator goes first) settles it without a result.
    connect(route, &QObject::destroyed, [settled] { settled->settle(QVariant()); });
    pushRoute(route, transition);
    co_return co_await SettleOnce::wait(settled);
}

void Navigator::adopt(QWidget *route)
{
    route->setParent(this);
    route->setGeometry(rect());
    routes_.emplace_back(route);
    // A route deleted from outside leaves the stack as if popped without a result.
    connect(route, &QObject::destroyed, this, [this, route] {
        auto it = std::find_if(routes_.begin(), routes_.end(), [route](const QPointer<QWidget> &r) {
            return r.data() == route || !r;
        });
        if (it == routes_.end())
            return;
        routes_.erase(it);
        Q_EMIT routeFinished(route, QVariant());
        if (QWidget *t = top()) {
            t->show();
            Q_EMIT topChanged(t);
        }
    });
    route->show();
    route->raise();
}

void Navigator::pushRoute(QWidget *route, Transition transition)
{
    QWidget *below = top();
    // The picture handed over is what the new route comes in over; it goes once it is in.
    QPointer<QWidget> held = std::exchange(held_, {});
    adopt(route);
    QObject *clock = animateIn(route, transition, below);
    if (held) {
        if (clock)
            connect(clock, &QObject::destroyed, held, &QObject::deleteLater);
        else
            held->deleteLater();
    }
    route->setFocus();
    Q_EMIT topChanged(route);
}

QObject *Navigator::animateIn(QWidget *route, const Transition &transition, QWidget *below)
{
    const bool animate = transition.kind != Transition::Kind::None &&
                         AnimationController::mode() != AnimationController::Mode::Off &&
                         transition.duration.count() > 0 && below;
    if (!animate) {
        if (below)
            below->hide();
        return nullptr;
    }
    auto *effect = new QGraphicsOpacityEffect(route);
    effect->setOpacity(0.0);
    route->setGraphicsEffect(effect);
    auto *clock = new AnimationController(transition.duration, route);
    const QEasingCurve curve = transition.curve;
    const bool page = transition.kind == Transition::Kind::Page;
    connect(clock, &AnimationController::ticked, route, [route, curve, page](double v) {
        const double t = curve.valueForProgress(v);
        if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(route->graphicsEffect()))
            fade->setOpacity(t);
        if (page)
            route->move(0, int((1.0 - t) * kPageRise));
    });
    QPointer<QWidget> belowGuard = below;
    QPointer<QWidget> routeGuard = route;
    connect(clock, &AnimationController::completed, route, [this, clock, routeGuard, belowGuard] {
        clock->deleteLater();
        if (routeGuard) {
            routeGuard->setGraphicsEffect(nullptr);
            routeGuard->move(0, 0);
        }
        // Routes below the top are hidden so they cost nothing to paint.
        if (belowGuard && top() != belowGuard)
            belowGuard->hide();
    });
    clock->forward();
    return clock;
}

void Navigator::replace(QWidget *route, Transition transition, const QVariant &result)
{
    releaseHeldPicture();
    QPointer<QWidget> old = top();
    if (old) {
        auto it = std::find_if(routes_.begin(), routes_.end(),
                               [&](const QPointer<QWidget> &r) { return r.data() == old.data(); });
        routes_.erase(it);
        old->disconnect(this);
    }
    // The old route stays visible under the new one until the transition ends.
    QWidget *below = old.data();
    adopt(route);
    if (old) {
        Q_EMIT routeFinished(old.data(), result);
        const bool animate = transition.kind != Transition::Kind::None &&
                             AnimationController::mode() != AnimationController::Mode::Off &&
                             transition.duration.count() > 0;
        if (animate) {
            animateIn(route, transition, below);
            // The old route goes when the new one has fully come in.
            QPointer<QWidget> doomed = old;
            auto *clock = new AnimationController(transition.duration, route);
            connect(clock, &AnimationController::completed, this, [clock, doomed] {
                clock->deleteLater();
                if (doomed)
                    doomed->deleteLater();
            });
            clock->forward();
        } else {
            old->deleteLater();
        }
    }
    route->setFocus();
    Q_EMIT topChanged(route);
}

bool Navigator::maybePop(const QVariant &result)
{
    QWidget *t = top();
    if (!t || !canPop())
        return false;
    if (auto *guard = dynamic_cast<RouteGuard *>(t)) {
        if (!guard->allowPop()) {
            guard->onPopRefused();
            return false;
        }
    }
    return pop(result);
}

bool Navigator::pop(const QVariant &result)
{
    QWidget *t = top();
    if (!t)
        return false;
    finish(t, result, true);
    return true;
}

bool Navigator::remove(QWidget *route, const QVariant &result, Leave leave)
{
    if (!contains(route))
        return false;
    finish(route, result, route == top(), leave);
    return true;
}

void Navigator::releaseHeldPicture()
{
    QPointer<QWidget> held = std::exchange(held_, {});
    if (!held)
        return;
    if (QWidget *t = top()) {
        t->show();
        t->setFocus();
    }
    auto *ghost = static_cast<LeavingSnapshot *>(held.data());
    if (AnimationController::mode() == AnimationController::Mode::Off) {
        ghost->deleteLater();
        return;
    }
    auto *clock = new AnimationController(kPopFade, ghost);
    connect(clock, &AnimationController::ticked, ghost,
            [ghost](double v) { ghost->setOpacity(1.0 - v); });
    connect(clock, &AnimationController::completed, ghost, [ghost] { ghost->deleteLater(); });
    clock->forward();
}

void Navigator::finish(QWidget *route, const QVariant &result, bool animate, Leave leave)
{
    // Another route leaving ends a hand-over that did not happen.
    releaseHeldPicture();
    auto it = std::find_if(routes_.begin(), routes_.end(),
                           [route](const QPointer<QWidget> &r) { return r.data() == route; });
    if (it == routes_.end())
        return;
    routes_.erase(it);
    route->disconnect(this);
    const auto *guard = dynamic_cast<const RouteGuard *>(route);
    const bool handOver = animate && leave == Leave::HandOver;
    const bool fade = animate && AnimationController::mode() != AnimationController::Mode::Off &&
                      (!guard || guard->fadesOnLeave());
    // The picture is taken before anyone hears of the pop and starts changing the screen.
    QPointer<LeavingSnapshot> ghost;
    if (fade || handOver) {
        ghost = new LeavingSnapshot(route->grab(), this);
        ghost->setGeometry(route->geometry());
    }
    route->hide();
    route->deleteLater();
    if (handOver) {
        // The route below stays hidden under the picture until the next route is in.
        ghost->show();
        ghost->raise();
        held_ = ghost.data();
        QTimer::singleShot(kHandOverLimit, ghost, [this, ghost] {
            if (held_ == ghost)
                releaseHeldPicture();
        });
    } else if (QWidget *t = top()) {
        t->show();
        t->setFocus();
    }
    Q_EMIT routeFinished(route, result);
    if (QWidget *t = top())
        Q_EMIT topChanged(t);
    if (!ghost || handOver)
        return;
    ghost->show();
    ghost->raise();
    auto *clock = new AnimationController(kPopFade, ghost);
    connect(clock, &AnimationController::ticked, ghost,
            [ghost](double v) { ghost->setOpacity(1.0 - v); });
    connect(clock, &AnimationController::completed, ghost, [ghost] { ghost->deleteLater(); });
    clock->forward();
}

} // namespace tilmo::ui
