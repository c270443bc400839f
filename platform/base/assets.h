#pragma once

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
// The picture decoded straight at the size it is drawn: the smallest size, aspect kept, that
// covers `devicePixels` (never larger than the file). Only that size is kept, not the full
// picture. A null pixmap when the asset is missing.
QPixmap assetPixmapCovering(const QString &key, QSize devicePixels);

// Loads the bundled font files from "<asset root>/fonts". Returns how many loaded.
int loadBundledFonts();

} // namespace tilmo
