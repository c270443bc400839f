/*
 * Cached pictures share one path: build a key, look in QPixmapCache, and on a miss draw or scale
 * at device resolution, set the ratio and insert. Callers get their own implicitly shared pixmap,
 * so a later eviction does not affect it.
 */
#include "platform/ui/pixmap_cache.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPixmapCache>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tilmo::ui {

qreal devicePixelRatio(const QPainter &p)
{
    return std::max<qreal>(1.0, p.device() ? p.device()->devicePixelRatioF() : 1.0);
}

qreal devicePixelRatio(const QWidget *w)
{
    return std::max<qreal>(1.0, w ? w->devicePixelRatioF() : 1.0);
}

QString pixmapKey(const QString &look, qreal dpr)
{
    return look + QStringLiteral("|@") + QString::number(dpr);
}

QPixmap drawnPixmap(QSizeF logicalSize, qreal dpr, const std::function<void(QPainter &p)> &paint)
{
    // At least one device pixel a side, so the painter never gets a null pixmap; 10.5 wide at
    // ratio 1.5 is 15.75, rounded to 16.
    const QSize device(std::max(1, int(std::lround(logicalSize.width() * dpr))),
                       std::max(1, int(std::lround(logicalSize.height() * dpr))));
    QPixmap pm(device);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        paint(p);
    }
    return pm;
}

QPixmap cachedPixmap(const QString &look, QSizeF logicalSize, qreal dpr,
                     const std::function<void(QPainter &p)> &paint)
{
    const QString key = pixmapKey(look, dpr);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    pm = drawnPixmap(logicalSize, dpr, paint);
    QPixmapCache::insert(key, pm);
    return pm;
}

const QString &KeptKey::set(const QString &key)
{
    // The same key again leaves the picture in the cache; the first key has nothing to remove.
    if (key != key_) {
        if (!key_.isEmpty())
            QPixmapCache::remove(key_);
        key_ = key;
    }
    return key_;
}

QPixmap scaledToHeight(const QPixmap &picture, int height, qreal dpr)
{
    if (picture.isNull() || height <= 0)
        return QPixmap();
    const QString key =
        pixmapKey(QStringLiteral("scaledToHeight|%1|%2").arg(picture.cacheKey()).arg(height), dpr);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    // Scaled in device pixels: height 40 at ratio 1.5 makes 60 rows, which the ratio set next
    // turns back into 40 logical ones.
    pm = picture.scaledToHeight(qRound(height * dpr), Qt::SmoothTransformation);
    pm.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, pm);
    return pm;
}

} // namespace tilmo::ui
