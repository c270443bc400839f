#pragma once

#include <QPixmap>
#include <QString>

#include <functional>

// Pre-rendered pictures of the VIP elements (avatars, badges, aura rings and glows), kept
// in one budget of their own so a busy seat grid does not push the app's other cached
// pictures out, and their pictures do not push these out.
namespace tilmo::vipsprites {

// The picture under `key`, made by `make` on first use.
QPixmap cached(const QString &key, const std::function<QPixmap()> &make);
void clear();
// What the pictures hold now, in KiB (benchmarks, diagnostics).
qsizetype usedKiB();
// Device pixel ratio of what `p` paints on (at least 1).
qreal devicePixelRatio(const class QPainter &p);

} // namespace tilmo::vipsprites
