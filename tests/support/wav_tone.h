#pragma once

// Sound files made on the spot for the audio tests.

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

#include <algorithm>
#include <cmath>

namespace tilmo::test {

// A 16-bit mono WAV: a sine of `hz` for `seconds` (silence for hz 0), padded with trailing
// bytes to `totalBytes` when that is larger.
inline QByteArray wavTone(double seconds, double hz = 523.25, qint64 totalBytes = 0,
                          int rate = 22050)
{
    qint64 samples = qint64(seconds * rate);
    if (totalBytes > 0)
        samples = std::max<qint64>(1, (totalBytes - 44) / 2);
    QByteArray wav;
    QDataStream ds(&wav, QIODevice::WriteOnly);
    ds.setByteOrder(QDataStream::LittleEndian);
    ds.writeRawData("RIFF", 4);
    ds << quint32(36 + samples * 2);
    ds.writeRawData("WAVEfmt ", 8);
    ds << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2)
       << quint16(2) << quint16(16);
    ds.writeRawData("data", 4);
    ds << quint32(samples * 2);
    QByteArray pcm(samples * 2, '\0');
    if (hz > 0) {
        auto *out = reinterpret_cast<qint16 *>(pcm.data());
        for (qint64 i = 0; i < samples; ++i)
            out[i] = qint16(std::lround(std::sin(2 * M_PI * hz * double(i) / rate) * 0.4 * 32767));
    }
    wav += pcm;
    if (totalBytes > wav.size())
        wav.append(QByteArray(totalBytes - wav.size(), '\0'));
    return wav;
}

} // namespace tilmo::test
