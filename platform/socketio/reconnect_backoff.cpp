/*
 * The constructor forces the settings into range once, so delay() computes from them unchecked; it
 * keeps no attempt count, which the caller passes in.
 */
#include "platform/socketio/reconnect_backoff.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace tilmo::socketio {

// A `max` below `base` is raised to `base`, which needs base_ initialised first.
ReconnectBackoff::ReconnectBackoff(std::chrono::milliseconds base, std::chrono::milliseconds max,
                                   double jitter, std::function<double()> random)
    : base_(std::max(base, std::chrono::milliseconds(0)))
    , max_(std::max(max, base_))
    , jitter_(std::clamp(jitter, 0.0, 1.0))
    , random_(random ? std::move(random)
                     : [] { return QRandomGenerator::global()->generateDouble(); })
{
}

std::chrono::milliseconds ReconnectBackoff::delay(int attempt) const
{
    // Doubling in floating point keeps large attempt counts from overflowing.
    double ms = double(base_.count()) * std::pow(2.0, std::clamp(attempt, 0, 62));
    if (jitter_ > 0) {
        const double r = std::clamp(random_(), 0.0, 1.0);
        ms *= 1.0 + jitter_ * (2.0 * r - 1.0);
    }
    // Capping follows the jitter: base 1000, max 5000, jitter 0.5 and attempt 3 spread 8000 over
    // 4000 to 12000, returned as 4000 to 5000.
    return std::chrono::milliseconds(qint64(std::min(ms, double(max_.count()))));
}

} // namespace tilmo::socketio
