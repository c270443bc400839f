#include "platform/base/frame_clock.h"

#include <QVariantAnimation>

#include <algorithm>

namespace tilmo {

void afterOnFrameClock(std::chrono::milliseconds delay, QObject *context, std::function<void()> fn)
{
    if (!context)
        return;
    // An animation with no one watching its value: only its end matters.
    auto *wait = new QVariantAnimation(context);
    wait->setStartValue(0.0);
    wait->setEndValue(1.0);
    wait->setDuration(std::max(1, int(delay.count())));
    QObject::connect(wait, &QVariantAnimation::finished, context, std::move(fn));
    wait->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace tilmo
