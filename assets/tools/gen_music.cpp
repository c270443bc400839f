// The room's two built-in music tracks, synthesised here so they are our own: a slow, warm
// theme of pads and bells, and a lounge beat with electric piano, bass and drums. Written as
// 16-bit mono WAV at 22,050 Hz, about twenty seconds each.

#include "assets/tools/generator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tilmo::assetgen {

namespace {

constexpr int kRate = 22050;

// Equal-tempered pitch of a MIDI note number.
double hz(int midi)
{
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

class Mix
{
public:
    explicit Mix(double seconds)
        : out_(std::size_t(seconds * kRate), 0.0)
    {
    }

    // Adds `voice(t)` for `length` seconds from `start`.
    template<typename Voice> void add(double start, double length, Voice &&voice)
    {
        const std::size_t from = std::size_t(start * kRate);
        const std::size_t n = std::size_t(length * kRate);
        for (std::size_t i = 0; i < n && from + i < out_.size(); ++i)
            out_[from + i] += voice(double(i) / kRate);
    }

    // A small room: four feedback combs into two all-pass stages, mixed under the dry sound.
    void reverb(double wet)
    {
        constexpr std::array<int, 4> combs{1116, 1188, 1277, 1356};
        constexpr std::array<int, 2> allpasses{556, 441};
        std::vector<double> sum(out_.size(), 0.0);
        for (int delay : combs) {
            const std::size_t d = std::size_t(delay * kRate / 44100);
            std::vector<double> line(out_.size(), 0.0);
            for (std::size_t i = 0; i < out_.size(); ++i) {
                const double back = i >= d ? line[i - d] : 0.0;
                line[i] = out_[i] + 0.78 * back;
                sum[i] += back;
            }
        }
        for (int delay : allpasses) {
            const std::size_t d = std::size_t(delay * kRate / 44100);
            std::vector<double> next(sum.size(), 0.0);
            for (std::size_t i = 0; i < sum.size(); ++i) {
                const double back = i >= d ? next[i - d] : 0.0;
                next[i] = -0.5 * sum[i] + (i >= d ? sum[i - d] : 0.0) + 0.5 * back;
            }
            sum = std::move(next);
        }
        for (std::size_t i = 0; i < out_.size(); ++i)
            out_[i] += wet * 0.25 * sum[i];
    }

    // Fades both ends so the track starts and stops without a click.
    void fade(double in, double outSeconds)
    {
        const std::size_t n = out_.size();
        for (std::size_t i = 0; i < n; ++i) {
            const double t = double(i) / kRate;
            const double left = double(n - i) / kRate;
            out_[i] *= std::min({1.0, t / in, left / outSeconds});
        }
    }

    const std::vector<double> &samples() const { return out_; }

private:
    std::vector<double> out_;
};

// Attack, then a hold at full level, then a release to silence at `length`.
double envelope(double t, double length, double attack, double release)
{
    if (t < attack)
        return t / attack;
    if (t > length - release)
        return std::max(0.0, (length - t) / release);
    return 1.0;
}

// A soft pad: a few detuned, gently rolled-off harmonics.
auto pad(double f, double length, double gain)
{
    return [=](double t) {
        double v = 0;
        for (double detune : {-0.004, 0.0, 0.005})
            for (int k = 1; k <= 6; ++k)
                v += std::sin(2 * M_PI * f * (1 + detune) * k * t) / std::pow(k, 1.8);
        const double shimmer = 1 + 0.08 * std::sin(2 * M_PI * 0.35 * t);
        return gain * envelope(t, length, 0.6, 0.9) * shimmer * v / 3;
    };
}

// A bell: a strong fundamental with slightly inharmonic partials that die faster.
auto bell(double f, double gain)
{
    return [=](double t) {
        const double w = 2 * M_PI * f * t;
        const double v = std::sin(w) + 0.4 * std::sin(2.76 * w) * std::exp(-t * 6) +
                         0.18 * std::sin(5.4 * w) * std::exp(-t * 11);
        return gain * std::min(1.0, t / 0.004) * std::exp(-t * 2.4) * v;
    };
}

// A round plucked bass.
auto bass(double f, double length, double gain)
{
    return [=](double t) {
        const double w = 2 * M_PI * f * t;
        const double v = std::sin(w) + 0.3 * std::sin(2 * w) * std::exp(-t * 5);
        return gain * envelope(t, length, 0.01, 0.08) * std::exp(-t * 1.6) * v;
    };
}

// An electric piano: two-operator FM whose brightness falls away after the strike.
auto epiano(double f, double length, double gain)
{
    return [=](double t) {
        const double index = 1.6 * std::exp(-t * 4);
        const double v = std::sin(2 * M_PI * f * t + index * std::sin(2 * M_PI * f * t));
        return gain * envelope(t, length, 0.005, 0.25) * std::exp(-t * 1.2) * v;
    };
}

auto kick(double gain)
{
    return [=](double t) {
        // The pitch falls from 135 Hz to 45 Hz; the phase is its integral.
        const double phase = 2 * M_PI * (45 * t + 90 / 28.0 * (1 - std::exp(-t * 28)));
        return gain * std::exp(-t * 9) * std::sin(phase);
    };
}

// Noise bursts: a snare (with a little body) and a closed hat (the noise's differences,
// which keep only its top end).
auto snare(quint64 seed, double gain)
{
    auto rng = std::make_shared<Rng>(seed);
    return [=](double t) {
        const double noise = rng->uniform() * 2 - 1;
        return gain * (0.7 * noise * std::exp(-t * 22) +
                       0.3 * std::sin(2 * M_PI * 185 * t) * std::exp(-t * 30));
    };
}

auto hat(quint64 seed, double gain)
{
    auto rng = std::make_shared<Rng>(seed);
    auto last = std::make_shared<double>(0.0);
    return [=](double t) {
        const double noise = rng->uniform() * 2 - 1;
        const double high = noise - *last;
        *last = noise;
        return gain * high * std::exp(-t * 60);
    };
}

// "TILMO Velora Theme": D major, I – vi – IV – V, one chord a bar at 72 bpm, a bell
// melody over warm pads and a slow bass.
std::vector<double> veloraTheme()
{
    constexpr double kBeat = 60.0 / 72;
    constexpr double kChord = 4 * kBeat; // one bar
    constexpr int kBars = 6;
    Mix mix(kBars * kChord + 2.6);
    const std::array<std::array<int, 3>, 4> chords{{{62, 66, 69},   // D
                                                    {59, 62, 66},   // Bm
                                                    {55, 59, 62},   // G
                                                    {57, 61, 64}}}; // A
    const std::array<int, 4> roots{38, 35, 43, 45};
    // Melody steps (MIDI notes, 0 for a rest), two per beat.
    const std::array<int, 32> melody{74, 0, 78, 76, 74, 0, 69, 0, 71, 74, 78, 0, 76, 0,  74, 0,
                                     79, 0, 78, 74, 71, 0, 74, 0, 76, 78, 81, 0, 78, 76, 73, 0};
    for (int bar = 0; bar < kBars; ++bar) {
        const double at = bar * kChord;
        const auto &c = chords[std::size_t(bar % 4)];
        for (int note : c)
            mix.add(at, kChord + 0.8, pad(hz(note - 12), kChord + 0.8, 0.16));
        mix.add(at, kChord, bass(hz(roots[std::size_t(bar % 4)]), kChord, 0.34));
        mix.add(at + 2 * kBeat, 2 * kBeat,
                bass(hz(roots[std::size_t(bar % 4)] + 7), 2 * kBeat, 0.2));
        if (bar >= 2) {
            for (int step = 0; step < 8; ++step) {
                const int note = melody[std::size_t(((bar - 2) % 4) * 8 + step)];
                if (note)
                    mix.add(at + step * kBeat / 2, 2.4, bell(hz(note), 0.22));
            }
        }
    }
    // A last, held D chord.
    for (int note : {62, 66, 69, 74})
        mix.add(kBars * kChord, 2.4, pad(hz(note - 12), 2.4, 0.14));
    mix.add(kBars * kChord, 2.4, bell(hz(74), 0.18));
    mix.reverb(0.7);
    mix.fade(0.05, 1.2);
    return mix.samples();
}

// "Master Lounge Beat": Dm7 – G7 – Cmaj7 – Am7 at 96 bpm, electric piano on the off-beats, a
// walking bass, kick, snare and hats.
std::vector<double> masterLounge()
{
    constexpr double kBeat = 60.0 / 96;
    constexpr int kBars = 8;
    Mix mix(kBars * 4 * kBeat + 1.5);
    const std::array<std::array<int, 4>, 4> chords{{{62, 65, 69, 72},   // Dm7
                                                    {59, 62, 65, 67},   // G7
                                                    {60, 64, 67, 71},   // Cmaj7
                                                    {57, 60, 64, 67}}}; // Am7
    const std::array<std::array<int, 4>, 4> walk{
        {{38, 41, 45, 43}, {43, 47, 50, 49}, {36, 40, 43, 45}, {33, 36, 40, 37}}};
    quint64 seed = 7;
    for (int bar = 0; bar < kBars; ++bar) {
        const double at = bar * 4 * kBeat;
        const std::size_t c = std::size_t(bar % 4);
        for (int beat = 0; beat < 4; ++beat) {
            const double b = at + beat * kBeat;
            mix.add(b, kBeat, bass(hz(walk[c][std::size_t(beat)]), kBeat * 0.95, 0.42));
            if (beat == 0 || beat == 2)
                mix.add(b, 0.5, kick(0.7));
            if (beat == 1 || beat == 3)
                mix.add(b, 0.3, snare(++seed, 0.2));
            for (int half = 0; half < 2; ++half)
                mix.add(b + half * kBeat / 2, 0.08, hat(++seed, half ? 0.035 : 0.055));
        }
        // Chords on the "and" of one and three, the second one shorter.
        for (double off : {0.5, 2.5})
            for (int note : chords[c])
                mix.add(at + off * kBeat, kBeat * 1.4, epiano(hz(note), kBeat * 1.4, 0.12));
    }
    // The last chord rings out.
    for (int note : {62, 65, 69, 72})
        mix.add(kBars * 4 * kBeat, 1.4, epiano(hz(note), 1.4, 0.1));
    mix.add(kBars * 4 * kBeat, 0.5, kick(0.6));
    mix.reverb(0.25);
    mix.fade(0.02, 0.8);
    return mix.samples();
}

Register music("music", [](const QDir &assets) {
    writeMonoWav(assets.filePath(QStringLiteral("velora_owner.wav")), kRate, veloraTheme());
    writeMonoWav(assets.filePath(QStringLiteral("velora_master.wav")), kRate, masterLounge());
});

} // namespace

} // namespace tilmo::assetgen
