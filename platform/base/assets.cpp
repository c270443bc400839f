#include "platform/base/assets.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImageReader>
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

QPixmap assetPixmapCovering(const QString &key, QSize devicePixels)
{
    if (devicePixels.isEmpty())
        return QPixmap();
    const QString cacheKey =
        QStringLiteral("asset@%1x%2|").arg(devicePixels.width()).arg(devicePixels.height()) + key;
    QPixmap pm;
    if (QPixmapCache::find(cacheKey, &pm))
        return pm;
    QImageReader reader(assetPath(key));
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() &&
        (full.width() > devicePixels.width() || full.height() > devicePixels.height())) {
        const QSize covering = full.scaled(devicePixels, Qt::KeepAspectRatioByExpanding);
        if (covering.width() < full.width() && covering.height() < full.height()) {
            // The decoder scales as it reads (JPEG at a fraction of the work), smoothly.
            reader.setScaledSize(covering);
            reader.setQuality(100);
        }
    }
    const QImage image = reader.read();
    if (image.isNull())
        return QPixmap();
    pm = QPixmap::fromImage(image);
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
