/*
 * Downloads pictures by address and serves them as pixmaps, at full size or at a requested width.
 * Both image() overloads go through ensure(), which starts a fetch for an unknown address; the
 * finished handler then files the address under bytes_ or failed_ and emits settled. Decoding
 * waits until a picture is asked for, and its result is cached in images_ or, per width, in the
 * bounded scaled_.
 */
#include "platform/io/network_image.h"

#include "platform/base/image_format.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <cmath>

namespace tilmo {

namespace {
// Pictures are decorations: a stalled transfer gives up instead of holding a socket.
constexpr int kTransferLimitMs = 30000;
// Anything bigger is not a picture we want to decode on the UI thread.
constexpr qint64 kMaxBytes = 16 * 1024 * 1024;
// Budget of the width-decoded copies, in KiB.
constexpr int kScaledBudgetKiB = 24 * 1024;
// A probe decode this small tells a picture from garbage without a full-size decode.
constexpr int kProbeWidth = 16;

QImage decode(const QByteArray &bytes, int width)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    pinImageFormat(reader);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (width > 0 && full.isValid() && full.width() > 0) {
        // Keeps the aspect: 4000x3000 at width 16 gives height 12. A 4000x10 strip would round to
        // 0, so the height is held at 1 or more.
        const int height =
            std::max(1, int(std::lround(double(full.height()) * width / full.width())));
        reader.setScaledSize(QSize(width, height));
    }
    QImage image = reader.read();
    // The scaled size applies before the auto-transform. A 4000x3000 photo stored on its side,
    // asked for at 100, is read as 100x75 and turned to 75x100, so it is scaled again to 100 wide.
    if (width > 0 && !image.isNull() && image.width() != width)
        image = image.scaledToWidth(width, Qt::SmoothTransformation);
    return image;
}
} // namespace

NetworkImages &NetworkImages::instance()
{
    static NetworkImages *images = new NetworkImages;
    return *images;
}

NetworkImages::NetworkImages()
    : client_(new QNetworkAccessManager(this))
    , scaled_(kScaledBudgetKiB)
{
    client_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

bool NetworkImages::ensure(const QString &url)
{
    if (failed_.contains(url))
        return false;
    if (bytes_.contains(url))
        return true;
    if (!pending_.contains(url) && !failed_.contains(url))
        fetch(url);
    return false;
}

QPixmap NetworkImages::image(const QString &url)
{
    const auto it = images_.constFind(url);
    if (it != images_.constEnd())
        return *it;
    if (!ensure(url))
        return QPixmap();
    const QPixmap decoded = QPixmap::fromImage(decode(bytes_.value(url), 0));
    if (decoded.isNull())
        failed_.insert(url); // passed the probe, yet no full picture: stop decoding it
    else
        images_.insert(url, decoded);
    return decoded;
}

QPixmap NetworkImages::image(const QString &url, int decodeWidth)
{
    if (decodeWidth <= 0)
        return image(url);
    if (!ensure(url))
        return QPixmap();
    // One cache entry per address and width, so the same picture can be held at several sizes.
    const QString key = url + QLatin1Char('|') + QString::number(decodeWidth);
    if (const QPixmap *hit = scaled_.object(key))
        return *hit;
    const QImage decoded = decode(bytes_.value(url), decodeWidth);
    if (decoded.isNull()) {
        failed_.insert(url);
        return QPixmap();
    }
    auto *pm = new QPixmap(QPixmap::fromImage(decoded));
    // Copied before the insert: the cache owns pm from then on and deletes it at once if its cost
    // exceeds the whole budget.
    const QPixmap result = *pm;
    // Cost in KiB to match the budget: 64x64 at four bytes a pixel costs 16, while 10x10 divides
    // to 0 and is counted as 1.
    scaled_.insert(key, pm, std::max<qsizetype>(1, decoded.sizeInBytes() / 1024));
    return result;
}

void NetworkImages::clear()
{
    bytes_.clear();
    images_.clear();
    scaled_.clear();
    failed_.clear();
}

void NetworkImages::fetch(const QString &url)
{
    const QUrl address(url);
    if (!address.isValid() || address.host().isEmpty()) {
        failed_.insert(url);
        return;
    }
    // Marked before the request goes out, so repaints during the transfer don't start a second
    // one.
    pending_.insert(url);
    QNetworkRequest request(address);
    request.setTransferTimeout(kTransferLimitMs);
    QNetworkReply *reply = client_->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // Aborting still leads to finished, with an error set, so the handler below records the
        // failure.
        if (received > kMaxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        pending_.remove(url);
        QByteArray body;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
            body = reply->readAll();
        // The body stays empty on a network error or a status outside 200 to 299.
        if (body.isEmpty() || decode(body, kProbeWidth).isNull()) {
            failed_.insert(url);
            Q_EMIT settled(url, false);
            return;
        }
        // Stored before the signal, so a listener calling image() from its slot finds the bytes.
        bytes_.insert(url, body);
        Q_EMIT settled(url, true);
    });
}

} // namespace tilmo
