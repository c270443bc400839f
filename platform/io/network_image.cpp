#include "platform/io/network_image.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace tilmo {

namespace {
// Pictures are decorations: a stalled transfer gives up instead of holding a socket.
constexpr int kTransferLimitMs = 30000;
// Anything bigger is not a picture we want to decode on the UI thread.
constexpr qint64 kMaxBytes = 16 * 1024 * 1024;
} // namespace

NetworkImages &NetworkImages::instance()
{
    static NetworkImages *images = new NetworkImages;
    return *images;
}

NetworkImages::NetworkImages()
    : client_(new QNetworkAccessManager(this))
{
    client_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QPixmap NetworkImages::image(const QString &url)
{
    const auto it = images_.constFind(url);
    if (it != images_.constEnd())
        return *it;
    if (!pending_.contains(url) && !failed_.contains(url))
        fetch(url);
    return QPixmap();
}

void NetworkImages::clear()
{
    images_.clear();
    failed_.clear();
}

void NetworkImages::fetch(const QString &url)
{
    const QUrl address(url);
    if (!address.isValid() || address.host().isEmpty()) {
        failed_.insert(url);
        return;
    }
    pending_.insert(url);
    QNetworkRequest request(address);
    request.setTransferTimeout(kTransferLimitMs);
    QNetworkReply *reply = client_->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        pending_.remove(url);
        QImage decoded;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
            decoded = QImage::fromData(reply->readAll());
        if (decoded.isNull()) {
            failed_.insert(url);
            Q_EMIT settled(url, false);
            return;
        }
        images_.insert(url, QPixmap::fromImage(decoded));
        Q_EMIT settled(url, true);
    });
}

} // namespace tilmo
