#include "vip/vip_sprites.h"
#include "platform/base/memory.h"
#include "platform/ui/packed_image.h"
#include "platform/ui/paint.h"
#include "platform/ui/pixmap_cache.h"

#include <QCache>
#include <QCoreApplication>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <type_traits>

namespace tilmo::vipsprites {

namespace {
// Avatars, badges and sparks of a full room at 200 % fit many times over.
constexpr qsizetype kBudgetKiB = 32 * 1024;

// The parts of the sprites of a full seat grid and a screen of cards; they go once no sprite
// was built for this long.
constexpr qsizetype kPartsBudgetKiB = 2 * 1024;
constexpr auto kPartsKeptFor = std::chrono::seconds(1);

QCache<QString, QPixmap> &store()
{
    static QCache<QString, QPixmap> cache(kBudgetKiB);
    return cache;
}

// Parts are kept compressed: a tier's frame, gold around an empty middle, packs to a quarter,
// and is unpacked in a tenth of a millisecond for each sprite built from it (decoding the
// artwork again takes four).
QCache<QString, ui::PackedImage> &parts()
{
    static QCache<QString, ui::PackedImage> cache(kPartsBudgetKiB);
    return cache;
}

QTimer &partsTimer()
{
    static QTimer *timer = [] {
        auto *t = new QTimer;
        t->setSingleShot(true);
        QObject::connect(t, &QTimer::timeout, t, [] {
            parts().clear();
            // Small pictures free into the heap's holes: hand the pages back.
            releaseFreedMemory();
        });
        return t;
    }();
    return *timer;
}

QPixmap cachedIn(QCache<QString, QPixmap> &cache, const QString &key,
                 const std::function<QPixmap()> &make)
{
    if (const QPixmap *hit = cache.object(key))
        return *hit;
    auto *pm = new QPixmap(make());
    const QPixmap result = *pm;
    const qsizetype kib = std::max<qsizetype>(1, qsizetype(pm->width()) * pm->height() * 4 / 1024);
    cache.insert(key, pm, kib);
    return result;
}
} // namespace

QRect inkedPart(const QPixmap &picture)
{
    // Keyed by the picture's identity: a cached sprite keeps it while it lives.
    static QHash<qint64, QRect> found;
    const qint64 key = picture.cacheKey();
    if (auto it = found.constFind(key); it != found.constEnd())
        return *it;
    if (found.size() > 256)
        found.clear();
    return *found.insert(key, ui::inkedBounds(picture.toImage()));
}

QPixmap cached(const QString &key, const std::function<QPixmap()> &make)
{
    return cachedIn(store(), key, make);
}

QPixmap part(const QString &key, const std::function<QPixmap()> &make)
{
    if (QCoreApplication::instance())
        partsTimer().start(kPartsKeptFor);
    if (const ui::PackedImage *hit = parts().object(key))
        return QPixmap::fromImage(hit->unpack());
    QPixmap made = make();
    auto *kept = new ui::PackedImage(ui::PackedImage::pack(made.toImage()));
    const qsizetype kib = std::max<qsizetype>(1, kept->heldBytes() / 1024);
    parts().insert(key, kept, kib);
    return made;
}

void clear()
{
    store().clear();
    parts().clear();
}

qsizetype usedKiB()
{
    return store().totalCost() + parts().totalCost();
}

qreal devicePixelRatio(const QPainter &p)
{
    return ui::devicePixelRatio(p);
}

namespace {
constexpr int kSliceRows = 48;

template<typename Picture>
void blitPicture(QPainter &p, QPointF topLeft, const Picture &picture, qreal opacity)
{
    if (picture.isNull() || opacity <= 0)
        return;
    const qreal base = p.opacity();
    p.setOpacity(base * std::min<qreal>(1.0, opacity));
    const QTransform device = p.deviceTransform();
    const qreal dpr = picture.devicePixelRatio();
    if (device.type() <= QTransform::TxScale && qFuzzyCompare(device.m11(), dpr) &&
        qFuzzyCompare(device.m22(), dpr)) {
        const QPointF at = device.map(topLeft);
        const QRectF target(QPointF(std::round(at.x()), std::round(at.y())),
                            QSizeF(picture.size()));
        const QTransform world = p.worldTransform();
        // Logical coordinates are then device pixels, one to one.
        p.setWorldTransform(device.inverted() * world);
        // In slices of rows: the raster engine hands a taller blend to its thread pool, and
        // the hand-over costs more than a sprite's blend.
        for (int y = 0; y < picture.height(); y += kSliceRows) {
            const int rows = std::min(kSliceRows, picture.height() - y);
            const QRectF slice(target.x(), target.y() + y, target.width(), rows);
            if constexpr (std::is_same_v<Picture, QImage>)
                p.drawImage(slice, picture, QRectF(0, y, picture.width(), rows));
            else
                p.drawPixmap(slice, picture, QRectF(0, y, picture.width(), rows));
        }
        p.setWorldTransform(world);
    } else {
        const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        if constexpr (std::is_same_v<Picture, QImage>)
            p.drawImage(topLeft, picture);
        else
            p.drawPixmap(topLeft, picture);
        p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    }
    p.setOpacity(base);
}

template<typename Picture> QPointF cornerFor(QPointF centre, const Picture &picture)
{
    const QSizeF half = picture.deviceIndependentSize() / 2;
    return centre - QPointF(half.width(), half.height());
}
} // namespace

void blit(QPainter &p, QPointF topLeft, const QPixmap &picture, qreal opacity)
{
    blitPicture(p, topLeft, picture, opacity);
}

void blit(QPainter &p, QPointF topLeft, const QImage &picture, qreal opacity)
{
    blitPicture(p, topLeft, picture, opacity);
}

void blitCentred(QPainter &p, QPointF centre, const QPixmap &picture, qreal opacity)
{
    blitPicture(p, cornerFor(centre, picture), picture, opacity);
}

void blitCentred(QPainter &p, QPointF centre, const QImage &picture, qreal opacity)
{
    blitPicture(p, cornerFor(centre, picture), picture, opacity);
}

void blitWhole(QPainter &p, QPointF topLeft, const QPixmap &picture, qreal opacity,
               const QRect &part)
{
    if (picture.isNull() || opacity <= 0)
        return;
    const QTransform device = p.deviceTransform();
    const qreal dpr = picture.devicePixelRatio();
    if (device.type() > QTransform::TxScale || !qFuzzyCompare(device.m11(), dpr) ||
        !qFuzzyCompare(device.m22(), dpr)) {
        blit(p, topLeft, picture, opacity);
        return;
    }
    const qreal base = p.opacity();
    p.setOpacity(base * std::min<qreal>(1.0, opacity));
    const QPointF at = device.map(topLeft);
    const QTransform world = p.worldTransform();
    // Logical coordinates are then device pixels, one to one.
    p.setWorldTransform(device.inverted() * world);
    // In device pixels whatever the picture's own ratio; a copy one to one, so a part of it
    // lands as it would in the whole.
    const QRect source = part.isNull() ? picture.rect() : part & picture.rect();
    p.drawPixmap(QRectF(QPointF(std::round(at.x()), std::round(at.y())) + QPointF(source.topLeft()),
                        QSizeF(source.size())),
                 picture, QRectF(source));
    p.setWorldTransform(world);
    p.setOpacity(base);
}

void inBands(QPainter &p, const QRectF &target, const std::function<void()> &draw)
{
    const QTransform world = p.worldTransform();
    const QTransform toDevice = p.deviceTransform();
    const QRect device = toDevice.mapRect(target).toAlignedRect();
    for (int y = device.top(); y <= device.bottom(); y += kSliceRows) {
        p.save();
        // Set in device pixels, so neighbouring bands neither overlap nor part.
        p.setWorldTransform(toDevice.inverted() * world);
        p.setClipRect(QRect(device.left(), y, device.width(), kSliceRows), Qt::IntersectClip);
        p.setWorldTransform(world);
        draw();
        p.restore();
    }
}

} // namespace tilmo::vipsprites
