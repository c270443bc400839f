#include "vip/vip_sprites.h"
#include "platform/ui/pixmap_cache.h"

#include <QCache>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace tilmo::vipsprites {

namespace {
// Avatars, badges and sparks of a full room at 200 % fit many times over.
constexpr qsizetype kBudgetKiB = 32 * 1024;

QCache<QString, QPixmap> &store()
{
    static QCache<QString, QPixmap> cache(kBudgetKiB);
    return cache;
}
} // namespace

QPixmap cached(const QString &key, const std::function<QPixmap()> &make)
{
    if (const QPixmap *hit = store().object(key))
        return *hit;
    auto *pm = new QPixmap(make());
    const QPixmap result = *pm;
    const qsizetype kib = std::max<qsizetype>(1, qsizetype(pm->width()) * pm->height() * 4 / 1024);
    store().insert(key, pm, kib);
    return result;
}

void clear()
{
    store().clear();
}

qsizetype usedKiB()
{
    return store().totalCost();
}

qreal devicePixelRatio(const QPainter &p)
{
    return ui::devicePixelRatio(p);
}

} // namespace tilmo::vipsprites
