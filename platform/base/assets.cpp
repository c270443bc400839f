#include "platform/base/assets.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPixmapCache>

namespace tilmo {

namespace {
QString &root()
{
    static QString dir;
    return dir;
}
} // namespace

void setAssetRoot(const QString &directory)
{
    root() = QDir::cleanPath(directory);
}

QString assetRoot()
{
    return root();
}

QString assetPath(const QString &key)
{
    QString rel = key;
    if (rel.startsWith(QLatin1String("assets/")))
        rel = rel.mid(7);
    return QDir(root()).filePath(rel);
}

bool assetExists(const QString &key)
{
    return QFileInfo(assetPath(key)).isFile();
}

QPixmap assetPixmap(const QString &key)
{
    const QString cacheKey = QStringLiteral("asset|") + key;
    QPixmap pm;
    if (QPixmapCache::find(cacheKey, &pm))
        return pm;
    if (!pm.load(assetPath(key)))
        return QPixmap();
    QPixmapCache::insert(cacheKey, pm);
    return pm;
}

int loadBundledFonts()
{
    int loaded = 0;
    const QDir fonts(assetPath(QStringLiteral("fonts")));
    for (const QString &file : fonts.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")},
                                               QDir::Files, QDir::Name))
        if (QFontDatabase::addApplicationFont(fonts.filePath(file)) >= 0)
            ++loaded;
    return loaded;
}

} // namespace tilmo
