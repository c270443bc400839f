#pragma once

#include <cstdint>

namespace tilmo::voice {

// Tells speech from silence in the microphone's own level (RMS in dBFS, one reading per
// short block): on at the first block loud enough, off once nothing above the lower mark
// came for a while, so a pause between words keeps the ring on.
class SpeakingDetector
{
public:
    static constexpr double kOnDb = -45;
    static constexpr double kOffDb = -52;
    static constexpr std::int64_t kHangoverMs = 600;

    // A block's level, read at `ms` on a steady clock. True when the flag changed.
    bool feed(std::int64_t ms, double db)
    {
        const bool was = speaking_;
        if (db >= (speaking_ ? kOffDb : kOnDb)) {
            speaking_ = true;
            lastLoudMs_ = ms;
        } else if (speaking_ && ms - lastLoudMs_ >= kHangoverMs) {
            speaking_ = false;
        }
        return speaking_ != was;
    }
    // No reading came: a stalled capture ends speech once the hangover has passed.
    bool tick(std::int64_t ms)
    {
        if (!speaking_ || ms - lastLoudMs_ < kHangoverMs)
            return false;
        speaking_ = false;
        return true;
    }
    // Silence at once (the microphone went off). True when the flag changed.
    bool reset()
    {
        const bool was = speaking_;
        speaking_ = false;
        return was;
    }
    bool speaking() const { return speaking_; }

private:
    bool speaking_ = false;
    std::int64_t lastLoudMs_ = 0;
};

} // namespace tilmo::voice
