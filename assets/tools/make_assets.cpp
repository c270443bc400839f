#include "assets/tools/generator.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QGuiApplication>

#include <cstdio>

namespace tilmo::assetgen {

std::vector<Generator> &generators()
{
    static std::vector<Generator> list;
    return list;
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
