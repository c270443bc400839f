#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>

class QNetworkAccessManager;

namespace tilmo {

// Pictures fetched by address, kept for the run. Asking starts the fetch once; a widget
// listens to `settled` and repaints. A failed address stays failed (no retry loop).
class NetworkImages : public QObject
{
    Q_OBJECT
public:
    static NetworkImages &instance();

    // The decoded picture, or a null pixmap while it loads or when it failed.
    QPixmap image(const QString &url);
    // The same picture decoded at `decodeWidth` pixels wide (aspect kept), so a small
    // avatar never holds a photo at its full stored size.
    QPixmap image(const QString &url, int decodeWidth);
    bool hasFailed(const QString &url) const { return failed_.contains(url); }
    // Drops everything (tests).
    void clear();

Q_SIGNALS:
    void settled(const QString &url, bool ok);

private:
    NetworkImages();
    void fetch(const QString &url);
    // Starts the fetch when needed; true when the bytes are here.
    bool ensure(const QString &url);

    QNetworkAccessManager *client_;
    // The encoded bytes stay: every decode width is made from them.
    QHash<QString, QByteArray> bytes_;
    QHash<QString, QPixmap> images_;
    QCache<QString, QPixmap> scaled_;
    QSet<QString> pending_;
    QSet<QString> failed_;
};

} // namespace tilmo
