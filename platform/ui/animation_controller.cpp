/*
 * Moves a value between 0 and 1 with a QVariantAnimation and reports it through signals. forward,
 * reverse and repeat lead to runTo, which drops the animation in progress and starts one from the
 * current value; when that finishes, its handler settles the status or starts the next run. The
 * mode and slow factor are shared by all controllers and read as a run starts, so changing them
 * leaves a run in progress at its old length.
 */
#include "platform/ui/animation_controller.h"

#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tilmo::ui {

namespace {
AnimationController::Mode gMode = AnimationController::Mode::Normal;
double gSlowFactor = 5.0;
} // namespace

AnimationController::AnimationController(std::chrono::milliseconds duration, QObject *parent)
    : QObject(parent)
    , duration_(duration)
{
}

AnimationController::~AnimationController()
{
    if (animation_)
        animation_->stop();
}

void AnimationController::setMode(Mode mode, double slowFactor)
{
    gMode = mode;
    gSlowFactor = slowFactor;
}

AnimationController::Mode AnimationController::mode()
{
    return gMode;
}

double AnimationController::slowFactor()
{
    return gSlowFactor;
}

// Time shrinks with the distance left, so the speed stays even: at a duration of 200 ms, going
// from 0.75 to 1 takes 50 ms, or 250 ms in Slow mode with factor 5. The result is at least 1 ms.
int AnimationController::scaledDuration(double distance) const
{
    double ms = double(duration_.count()) * distance;
    if (gMode == Mode::Slow)
        ms *= gSlowFactor;
    return std::max(1, int(std::lround(ms)));
}

void AnimationController::setValue(double value)
{
    // Stopped first, or the running animation's next tick would overwrite the new value.
    stop();
    value_ = std::clamp(value, 0.0, 1.0);
    Q_EMIT ticked(value_);
    setStatus(value_ >= 1.0 ? Status::Completed : Status::Dismissed);
}

void AnimationController::setStatus(Status status)
{
    // completed and dismissed mark a change of status: calling forward on a controller already
    // Completed at 1 sends a tick but no second completed.
    if (status_ == status)
        return;
    status_ = status;
    Q_EMIT statusChanged(status);
    if (status == Status::Completed)
        Q_EMIT completed();
    else if (status == Status::Dismissed)
        Q_EMIT dismissed();
}

void AnimationController::stop()
{
    repeating_ = false;
    if (animation_) {
        animation_->disconnect(this);
        animation_->stop();
        // Deleted later because a listener may call stop from within a signal this animation is
        // still sending. The status is left as it was, for example Forward.
        animation_->deleteLater();
        animation_ = nullptr;
    }
}

void AnimationController::reset()
{
    setValue(0.0);
}

bool AnimationController::isAnimating() const
{
    return animation_ && animation_->state() == QAbstractAnimation::Running;
}

void AnimationController::forward()
{
    repeating_ = false;
    runTo(1.0, false);
}

void AnimationController::forwardFrom(double from)
{
    stop();
    value_ = std::clamp(from, 0.0, 1.0);
    runTo(1.0, false);
}

void AnimationController::reverse()
{
    repeating_ = false;
    runTo(0.0, false);
}

void AnimationController::repeat(bool reverse)
{
    stop();
    repeatReverse_ = reverse;
    if (gMode == Mode::Off) {
        // A frozen frame: endless effects stay where they are.
        Q_EMIT ticked(value_);
        return;
    }
    repeating_ = true;
    // A controller resting at 1 runs down to 0 first, as there is no way left to go up.
    runTo(value_ < 1.0 ? 1.0 : 0.0, true);
}

void AnimationController::runTo(double target, bool repeating)
{
    if (animation_) {
        animation_->disconnect(this);
        animation_->stop();
        animation_->deleteLater();
        animation_ = nullptr;
    }
    repeating_ = repeating;
    const bool forwardRun = target >= value_;
    // With nothing to animate the value jumps, and listeners hear the tick and the final status
    // before this call returns.
    if (gMode == Mode::Off || std::abs(target - value_) < 1e-9) {
        value_ = target;
        Q_EMIT ticked(value_);
        setStatus(target >= 1.0 ? Status::Completed : Status::Dismissed);
        return;
    }
    setStatus(forwardRun ? Status::Forward : Status::Reverse);
    auto *anim = new QVariantAnimation(this);
    anim->setStartValue(value_);
    anim->setEndValue(target);
    anim->setDuration(scaledDuration(std::abs(target - value_)));
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        value_ = v.toDouble();
        Q_EMIT ticked(value_);
    });
    connect(anim, &QVariantAnimation::finished, this, [this, anim, target] {
        // Cleared so that a following runTo does not stop and dispose of this finished animation
        // again.
        if (animation_ == anim)
            animation_ = nullptr;
        anim->disconnect(this);
        anim->deleteLater();
        value_ = target;
        if (repeating_) {
            Q_EMIT ticked(value_);
            Q_EMIT repeated();
            if (!repeating_)
                return; // stopped by a listener
            if (repeatReverse_) {
                runTo(target >= 1.0 ? 0.0 : 1.0, true);
            } else {
                value_ = 0.0;
                runTo(1.0, true);
            }
            return;
        }
        Q_EMIT ticked(value_);
        setStatus(target >= 1.0 ? Status::Completed : Status::Dismissed);
    });
    animation_ = anim;
    anim->start();
}

} // namespace tilmo::ui
