#pragma once

#include <chrono>
#include <functional>

namespace tilmo::socketio {

// Delays between reconnection attempts: `base` doubled per attempt, spread by ±`jitter`
// (0.5: anywhere from half to one and a half times), never above `max`.
class ReconnectBackoff
{
public:
    // `random` returns a number in [0, 1); the default draws from the global generator.
    ReconnectBackoff(std::chrono::milliseconds base, std::chrono::milliseconds max, double jitter,
                     std::function<double()> random = {});

    // The delay before attempt `attempt` (0 for the first attempt after a loss).
    std::chrono::milliseconds delay(int attempt) const;

private:
    std::chrono::milliseconds base_;
    std::chrono::milliseconds max_;
    double jitter_;
    std::function<double()> random_;
};

} // namespace tilmo::socketio
