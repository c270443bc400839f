#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QPointer>

#include <chrono>

class QVariantAnimation;

namespace tilmo::ui {

// A value from 0 to 1 driven by Qt's animation clock, in the manner of a toolkit
// animation controller. Every effect in the app runs on one of these, so the
// process-wide mode below can switch all of them off (tests, screenshots) or slow them.
class AnimationController : public QObject
{
    Q_OBJECT
public:
    enum class Status { Dismissed, Forward, Reverse, Completed };
    enum class Mode { Normal, Off, Slow };

    explicit AnimationController(std::chrono::milliseconds duration, QObject *parent = nullptr);
    ~AnimationController() override;

    double value() const { return value_; }
    // The value through a curve (the controller itself always runs linearly).
    double curved(const QEasingCurve &curve) const { return curve.valueForProgress(value_); }
    void setValue(double value);

    void forward();
    void forwardFrom(double from);
    void reverse();
    // Endless: 0 → 1 again and again, or back and forth when `reverse` is set.
    void repeat(bool reverse = false);
    void stop();
    void reset();

    bool isAnimating() const;
    Status status() const { return status_; }
    std::chrono::milliseconds duration() const { return duration_; }
    void setDuration(std::chrono::milliseconds duration) { duration_ = duration; }

    static void setMode(Mode mode, double slowFactor = 5.0);
    static Mode mode();
    static double slowFactor();

Q_SIGNALS:
    void ticked(double value);
    void statusChanged(tilmo::ui::AnimationController::Status status);
    void completed();
    void dismissed();
    // A repeating controller finished one run and starts the next.
    void repeated();

private:
    void runTo(double target, bool repeating);
    void setStatus(Status status);
    int scaledDuration(double distance) const;

    std::chrono::milliseconds duration_;
    double value_ = 0.0;
    Status status_ = Status::Dismissed;
    bool repeating_ = false;
    bool repeatReverse_ = false;
    QPointer<QVariantAnimation> animation_;
};

} // namespace tilmo::ui
