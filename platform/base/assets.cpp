#include "platform/base/assets.h"

#include "platform/base/image_format.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QImageReader>
#include <QPixmapCache>
#include <QSet>

#include <iterator>

namespace tilmo {

namespace {
QString &root()
{
    static QString dir;
    return dir;
}

// The pixmap cache keys each asset key was cached under, so that all its sizes can be
// dropped together; entries the cache evicted by itself are pruned as they are met.
QHash<QString, QSet<QString>> &cachedKeys()
{
    static QHash<QString, QSet<QString>> keys;
    return keys;
}

void keep(const QString &key, const QString &cacheKey, const QPixmap &pm)
{
    if (QPixmapCache::insert(cacheKey, pm))
        cachedKeys()[key].insert(cacheKey);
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
    // Not QPixmap::load: it keeps a second cache entry of its own, which forgetAsset misses.
    pm = QPixmap::fromImage(decodeAsset(key));
    if (pm.isNull())
        return QPixmap();
    keep(key, cacheKey, pm);
    return pm;
}

QImage decodeAsset(const QString &key)
{
    QImageReader reader(assetPath(key));
    pinImageFormat(reader);
    reader.setAutoTransform(true);
    return reader.read();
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
    pinImageFormat(reader);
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
    keep(key, cacheKey, pm);
    return pm;
}

void forgetAsset(const QString &key)
{
    const QSet<QString> keys = cachedKeys().take(key);
    for (const QString &cacheKey : keys)
        QPixmapCache::remove(cacheKey);
}

qsizetype cachedAssetBytes(const QString &key)
{
    qsizetype bytes = 0;
    for (auto it = cachedKeys().begin(); it != cachedKeys().end();) {
        for (auto k = it->begin(); k != it->end();) {
            QPixmap pm;
            if (QPixmapCache::find(*k, &pm)) {
                if (key.isEmpty() || it.key() == key)
                    bytes += qsizetype(pm.width()) * pm.height() * pm.depth() / 8;
                ++k;
            } else {
                k = it->erase(k);
            }
        }
        it = it->isEmpty() ? cachedKeys().erase(it) : std::next(it);
    }
    return bytes;
}

int loadBundledFonts()
{
    int loaded = 0;
    const QDir fonts(assetPath(QStringLiteral("fonts")));
    // Suffixes compared by hand: name filters are wildcards, and the first wildcard compiles
    // a regular expression, which maps the PCRE library and its JIT pages for good.
    for (const QString &file : fonts.entryList(QDir::Files, QDir::Name)) {
        if (!file.endsWith(QLatin1String(".ttf"), Qt::CaseInsensitive) &&
            !file.endsWith(QLatin1String(".otf"), Qt::CaseInsensitive))
            continue;
        if (QFontDatabase::addApplicationFont(fonts.filePath(file)) >= 0)
            ++loaded;
    }
    return loaded;
}

} // namespace tilmo
