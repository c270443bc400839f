/*
 * Runs the listed asset generators over one output folder, and holds the image, sound and font
 * helpers they can share. `main` starts an offscreen Qt application, loads the fonts, then walks
 * the list from `generators()`, keeping the names given on the command line, or all of them if
 * none is given. They run in list order, not argument order, and a name that matches nothing is
 * ignored.
 */
#include "assets/tools/generator.h"

#include <QDataStream>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <vector>

#include <cstdio>

namespace tilmo::assetgen {

// A static inside the function is built on first use, so static initialisers in other files can
// add to the list in whatever order they run.
std::vector<Generator> &generators()
{
    static std::vector<Generator> list;
    return list;
}

void boxBlur(QImage &img, int radius, int passes)
{
    for (int pass = 0; pass < passes; ++pass) {
        for (int dir = 0; dir < 2; ++dir) {
            const int w = img.width(), h = img.height();
            const int lines = dir == 0 ? h : w, len = dir == 0 ? w : h;
            std::vector<QRgb> buf(static_cast<std::size_t>(len));
            for (int l = 0; l < lines; ++l) {
                auto px = [&](int i) -> QRgb & {
                    return dir == 0 ? reinterpret_cast<QRgb *>(img.scanLine(l))[i]
                                    : reinterpret_cast<QRgb *>(img.scanLine(i))[l];
                };
                // The window still needs pixels that the loop below has overwritten, so it reads
                // from this copy of the line.
                for (int i = 0; i < len; ++i)
                    buf[std::size_t(i)] = px(i);
                int a = 0, r = 0, g = 0, b = 0;
                const int n = 2 * radius + 1;
                // Past either end the edge pixel repeats. With radius 3 the first window counts
                // pixel 0 four times, then 1, 2 and 3: seven in all, matching `n`.
                auto at = [&](int i) {
                    return buf[std::size_t(std::clamp(i, 0, len - 1))];
                };
                for (int k = -radius; k <= radius; ++k) {
                    const QRgb c = at(k);
                    a += qAlpha(c), r += qRed(c), g += qGreen(c), b += qBlue(c);
                }
                for (int i = 0; i < len; ++i) {
                    px(i) = qRgba(r / n, g / n, b / n, a / n);
                    // Sliding the sums by one pixel in and one out keeps the cost per pixel the
                    // same for any radius.
                    const QRgb out = at(i - radius), in = at(i + radius + 1);
                    a += qAlpha(in) - qAlpha(out), r += qRed(in) - qRed(out);
                    g += qGreen(in) - qGreen(out), b += qBlue(in) - qBlue(out);
                }
            }
        }
    }
}

void writeMonoWav(const QString &path, int rate, const std::vector<double> &samples)
{
    QByteArray pcm;
    pcm.reserve(int(samples.size() * 2));
    // Above zero so that silence does not divide by zero below. The loudest sample ends at 26214,
    // 0.8 of full scale.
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
    // RIFF counts the bytes after this field: 4 for WAVE, 24 for the format chunk and 8 for the
    // data header, plus the samples.
    ds << quint32(36 + pcm.size());
    ds.writeRawData("WAVEfmt ", 8);
    ds << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2)
       << quint16(2) << quint16(16);
    ds.writeRawData("data", 4);
    ds << quint32(pcm.size());
    ds.writeRawData(pcm.constData(), int(pcm.size()));
}

void loadFonts(const QString &fontsDir)
{
    QDirIterator it(fontsDir, {QStringLiteral("*.ttf")});
    while (it.hasNext())
        QFontDatabase::addApplicationFont(it.next());
}

} // namespace tilmo::assetgen

// Usage: tilmo_make_assets <assets dir> <bundled fonts dir> [generator ...]
int main(int argc, char **argv)
{
    // Must precede the application object, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <assets dir> <fonts dir> [generator ...]\n", argv[0]);
        return 2;
    }
    const QDir assets(QString::fromLocal8Bit(argv[1]));
    tilmo::assetgen::loadFonts(QString::fromLocal8Bit(argv[2]));
    QStringList only;
    for (int i = 3; i < argc; ++i)
        only << QString::fromLocal8Bit(argv[i]);
    for (auto &g : tilmo::assetgen::generators()) {
        if (!only.isEmpty() && !only.contains(QString::fromLatin1(g.name)))
            continue;
        std::printf("generating %s\n", g.name);
        g.run(assets);
    }
    return 0;
}
