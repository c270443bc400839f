// The room's notification sounds: short synthesised chimes, written as 16-bit mono WAV.

#include "assets/tools/generator.h"

#include <QDataStream>
#include <QFile>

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

void writeWav(const QString &path, const std::vector<double> &samples)
{
    QByteArray pcm;
    pcm.reserve(int(samples.size() * 2));
    double peak = 1e-9;
    for (double s : samples)
        peak = std::max(peak, std::abs(s));
    for (double s : samples) {
        const qint16 v = qint16(std::lround(s / peak * 0.8 * 32767));
        pcm.append(char(v & 0xFF));
        pcm.append(char((v >> 8) & 0xFF));
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QDataStream ds(&file);
    ds.setByteOrder(QDataStream::LittleEndian);
    ds.writeRawData("RIFF", 4);
    ds << quint32(36 + pcm.size());
    ds.writeRawData("WAVEfmt ", 8);
    ds << quint32(16) << quint16(1) << quint16(1) << quint32(kRate) << quint32(kRate * 2) << quint16(2)
       << quint16(16);
    ds.writeRawData("data", 4);
    ds << quint32(pcm.size());
    ds.writeRawData(pcm.constData(), int(pcm.size()));
}

Register sounds("sounds", [](const QDir &assets) {
    // A private message: a soft rising fourth.
    writeWav(assets.filePath(QStringLiteral("sfx_private.wav")),
             render({{0.0, 1318.5, 0.35, 0.8}, {0.09, 1760.0, 0.45, 0.7}}, 0.6));
    // A mention: a brighter three-note ping.
    writeWav(assets.filePath(QStringLiteral("sfx_mention.wav")),
             render({{0.0, 1568.0, 0.25, 0.7}, {0.07, 2093.0, 0.3, 0.7}, {0.14, 2637.0, 0.45, 0.6}}, 0.65));
});

} // namespace

} // namespace tilmo::assetgen
