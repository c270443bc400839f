// The room's notification sounds: short synthesised chimes, written as 16-bit mono WAV.

#include "assets/tools/generator.h"

#include <cmath>
#include <vector>

namespace tilmo::assetgen {

namespace {

constexpr int kRate = 44100;

struct Note
{
    double start;     // seconds
    double frequency; // Hz
    double length;    // seconds
    double gain;
};

// Bell-like partials with a soft attack and an exponential decay.
std::vector<double> render(const std::vector<Note> &notes, double total)
{
    std::vector<double> out(std::size_t(total * kRate), 0.0);
    for (const Note &n : notes) {
        const std::size_t from = std::size_t(n.start * kRate);
        const std::size_t len = std::size_t(n.length * kRate);
        for (std::size_t i = 0; i < len && from + i < out.size(); ++i) {
            const double t = double(i) / kRate;
            const double attack = std::min(1.0, t / 0.006);
            const double decay = std::exp(-t * 7.0 / n.length);
            const double w = 2 * M_PI * n.frequency * t;
            const double tone = std::sin(w) + 0.35 * std::sin(2.0 * w) * std::exp(-t * 10) +
                                0.12 * std::sin(3.01 * w) * std::exp(-t * 16);
            out[from + i] += n.gain * attack * decay * tone;
        }
    }
    return out;
}

Register sounds("sounds", [](const QDir &assets) {
    // A private message: a soft rising fourth.
    writeMonoWav(assets.filePath(QStringLiteral("sfx_private.wav")), kRate,
                 render({{0.0, 1318.5, 0.35, 0.8}, {0.09, 1760.0, 0.45, 0.7}}, 0.6));
    // A mention: a brighter three-note ping.
    writeMonoWav(
        assets.filePath(QStringLiteral("sfx_mention.wav")), kRate,
        render({{0.0, 1568.0, 0.25, 0.7}, {0.07, 2093.0, 0.3, 0.7}, {0.14, 2637.0, 0.45, 0.6}},
               0.65));
});

} // namespace

} // namespace tilmo::assetgen
