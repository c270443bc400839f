#pragma once

#include <QAnimationDriver>
#include <QCoreApplication>
#include <QVariantAnimation>

#include <algorithm>
#include <chrono>

namespace tilmo::test {

// Qt's animation clock under a test's hand: while one of these lives, every animation (the
// effects' controllers and the waits on their clock) moves only when the test advances it.
class VirtualAnimationClock : public QAnimationDriver
{
public:
    VirtualAnimationClock()
    {
        install();
        // Qt's clock restarts its count whenever nothing animates; one endless animation
        // keeps it counting, so every frame moves by exactly what the test advanced.
        keeper_.setStartValue(0.0);
        keeper_.setEndValue(1.0);
        keeper_.setDuration(1000);
        keeper_.setLoopCount(-1);
        keeper_.start();
        QCoreApplication::processEvents();
        QAnimationDriver::advance();
    }
    ~VirtualAnimationClock() override
    {
        keeper_.stop();
        uninstall();
    }

    // Qt counts from each start of the driver (the clock stops while nothing animates).
    qint64 elapsed() const override { return now_ - startedAt_; }

    // Moves the clock on by `by`, one frame of `frame` at a time, running what each frame
    // starts or ends (queued calls included) before the next.
    void advance(std::chrono::milliseconds by,
                 std::chrono::milliseconds frame = std::chrono::milliseconds(16))
    {
        const qint64 target = now_ + by.count();
        QCoreApplication::processEvents();
        while (now_ < target) {
            now_ = std::min(target, now_ + std::max<qint64>(1, frame.count()));
            QAnimationDriver::advance();
            QCoreApplication::processEvents();
        }
    }
    qint64 now() const { return now_; }

protected:
    void start() override
    {
        startedAt_ = now_;
        QAnimationDriver::start();
    }

private:
    qint64 now_ = 0;
    qint64 startedAt_ = 0;
    QVariantAnimation keeper_;
};

} // namespace tilmo::test
