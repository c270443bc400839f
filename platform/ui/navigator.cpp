#include "platform/ui/navigator.h"

#include "platform/ui/animation_controller.h"
#include "platform/ui/app_frame.h"
#include "platform/ui/settle_once.h"

#include <QGraphicsOpacityEffect>
#include <QResizeEvent>

#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace tilmo::ui {

namespace navigator {
constexpr int kPageRise = 24; // a page transition rises this far into place
constexpr std::chrono::milliseconds kPopFade{200};
} // namespace navigator

using namespace navigator;

Navigator::Navigator(QWidget *parent) : QWidget(parent) {}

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
        auto it = std::find_if(routes_.begin(), routes_.end(),
                               [route](const QPointer<QWidget> &r) { return r.data() == route || !r; });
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
    adopt(route);
    animateIn(route, transition, below);
    route->setFocus();
    Q_EMIT topChanged(route);
}

void Navigator::animateIn(QWidget *route, const Transition &transition, QWidget *below)
{
    const bool animate = transition.kind != Transition::Kind::None &&
                         AnimationController::mode() != AnimationController::Mode::Off &&
                         transition.duration.count() > 0 && below;
    if (!animate) {
        if (below)
            below->hide();
        return;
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
}

void Navigator::replace(QWidget *route, Transition transition, const QVariant &result)
{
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

bool Navigator::remove(QWidget *route, const QVariant &result)
{
    if (!contains(route))
        return false;
    finish(route, result, route == top());
    return true;
}

void Navigator::finish(QWidget *route, const QVariant &result, bool animate)
{
    auto it = std::find_if(routes_.begin(), routes_.end(),
                           [route](const QPointer<QWidget> &r) { return r.data() == route; });
    if (it == routes_.end())
        return;
    routes_.erase(it);
    route->disconnect(this);
    if (QWidget *t = top()) {
        t->show();
        t->setFocus();
    }
    Q_EMIT routeFinished(route, result);
    if (QWidget *t = top())
        Q_EMIT topChanged(t);
    const bool fade = animate && AnimationController::mode() != AnimationController::Mode::Off;
    if (!fade) {
        route->hide();
        route->deleteLater();
        return;
    }
    route->raise();
    auto *effect = new QGraphicsOpacityEffect(route);
    route->setGraphicsEffect(effect);
    auto *clock = new AnimationController(kPopFade, route);
    connect(clock, &AnimationController::ticked, effect,
            [effect](double v) { effect->setOpacity(1.0 - v); });
    connect(clock, &AnimationController::completed, route, [route] { route->deleteLater(); });
    route->setAttribute(Qt::WA_TransparentForMouseEvents);
    clock->forward();
}

} // namespace tilmo::ui
