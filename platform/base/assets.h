#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

// Built-in assets are files under the engine's asset directory, addressed by keys
// such as "assets/avatar_3.png".
namespace tilmo {

void setAssetRoot(const QString &directory);
QString assetRoot();
// The file of an asset key; the key may start with "assets/" or not.
QString assetPath(const QString &key);
bool assetExists(const QString &key);
// The picture of an asset key, cached; a null pixmap when it is missing (never fails).
QPixmap assetPixmap(const QString &key);
// The picture of an asset key decoded now and not cached, for a caller that keeps only a
// picture made from it (a scaled copy, a sprite). A null image when it is missing.
QImage decodeAsset(const QString &key);
// The picture decoded straight at the size it is drawn: the smallest size, aspect kept, that
// covers `devicePixels` (never larger than the file). Only that size is kept, not the full
// picture. A null pixmap when the asset is missing.
QPixmap assetPixmapCovering(const QString &key, QSize devicePixels);
// Drops every cached picture of an asset key (the full one and each decoded size), for a
// caller that has drawn it into a picture of its own and will not draw it again soon.
// Pictures handed out before stay valid; the next call decodes the file again.
void forgetAsset(const QString &key);
// What the cached pictures of assets hold now, in bytes: of one key, or of all when it is
// empty (benchmarks, diagnostics).
qsizetype cachedAssetBytes(const QString &key = QString());

// Loads the bundled font files from "<asset root>/fonts". Returns how many loaded.
int loadBundledFonts();

} // namespace tilmo
