#pragma once

#include <QEasingCurve>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <vector>

namespace tilmo::ui {

// A route widget may implement this to refuse a back or pop.
class RouteGuard
{
public:
    virtual ~RouteGuard() = default;
    virtual bool allowPop() const { return true; }
    // Called when a back was refused, so the route can ask the user (e.g. to confirm leaving).
    virtual void onPopRefused() {}
    // A popped route fades out as a picture of itself; a route whose last picture must not
    // linger (a form showing a one-time code) goes at once instead.
    virtual bool fadesOnLeave() const { return true; }
};

struct Transition
{
    enum class Kind { None, Fade, Page };
    Kind kind = Kind::Page;
    std::chrono::milliseconds duration{300};
    QEasingCurve curve = QEasingCurve(QEasingCurve::OutCubic);

    static Transition none() { return {Kind::None, std::chrono::milliseconds(0), {}}; }
    static Transition fade(std::chrono::milliseconds d, QEasingCurve c)
    {
        return {Kind::Fade, d, c};
    }
    static Transition page() { return {}; }
};

// The stack of pushed routes inside the window. Each route is a child widget filling it.
class Navigator : public QWidget
{
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // Pushes a route and completes with the result it is popped with.
    QCoro::Task<QVariant> push(QWidget *route, Transition transition = Transition::page());
    void pushRoute(QWidget *route, Transition transition = Transition::page());
    // Replaces the top route; the replaced route finishes with `result`.
    void replace(QWidget *route, Transition transition = Transition::page(),
                 const QVariant &result = {});
    // Pops the top route unconditionally (a route may still be the bottom one).
    bool pop(const QVariant &result = {});
    // How a popped route leaves the screen.
    enum class Leave {
        Fade, // its picture fades over the route below
        // Its picture stays, over the route below still hidden, until the next pushed route
        // has come in over it: one screen leads into the next without showing the one between.
        // Nothing pushed soon (or releaseHeldPicture()) lets the route below show after all.
        HandOver,
    };
    // Pops `route` wherever it is in the stack.
    bool remove(QWidget *route, const QVariant &result = {}, Leave leave = Leave::Fade);
    // The picture a route left with Leave::HandOver fades and the route below shows.
    void releaseHeldPicture();
    bool holdsPicture() const { return !held_.isNull(); }
    // A back action: asks the top route's guard first.
    bool maybePop(const QVariant &result = {});
    bool canPop() const { return routes_.size() > 1; }

    QWidget *top() const;
    int depth() const { return int(routes_.size()); }
    bool contains(const QWidget *route) const;
    bool isTop(const QWidget *route) const { return top() == route; }

    // The navigator of the window `w` is in.
    static Navigator *of(const QWidget *w);

Q_SIGNALS:
    void routeFinished(QWidget *route, const QVariant &result);
    void topChanged(QWidget *top);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void adopt(QWidget *route);
    // The clock of the transition, none when the route is in place at once.
    QObject *animateIn(QWidget *route, const Transition &transition, QWidget *below);
    void finish(QWidget *route, const QVariant &result, bool animate, Leave leave = Leave::Fade);

    std::vector<QPointer<QWidget>> routes_;
    QPointer<QWidget> held_; // the picture of a route handed over to the next one
};

} // namespace tilmo::ui
