/*
 * Helpers for tests that fetch pictures or examine painted output. A test registers bodies with
 * answer(), hands url() to the code it drives and later reads paths to see what was requested;
 * each connection gets one reply and is then closed. The server works through signals, so the
 * event loop must run while a test waits for it. For painting, one function supplies a clear
 * canvas and another reports where paint landed on an image.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWidget>

#include <functional>

namespace tilmo::test {

// A loopback HTTP server with fixed answers per path (404 for the rest) that records
// every path asked for.
class PictureServer : public QObject
{
public:
    PictureServer()
    {
        // Port 0 lets the system pick a free port, which url() reads back.
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    buffer_[socket] += socket->readAll();
                    const QByteArray &in = buffer_[socket];
                    // A request can arrive in pieces, so they are gathered per socket until the
                    // blank line that ends the headers.
                    if (!in.contains("\r\n\r\n"))
                        return;
                    // "GET /a.png HTTP/1.1" splits into three words and the second is the path;
                    // value(1) gives an empty one if there is no second word. It is taken before
                    // the removal below, which leaves the reference into the buffer invalid.
                    const QByteArray path = in.split(' ').value(1);
                    buffer_.remove(socket);
                    paths << QString::fromUtf8(path);
                    const auto it = answers_.constFind(path);
                    QByteArray reply;
                    if (it == answers_.constEnd())
                        reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                                "Connection: close\r\n\r\n";
                    else
                        reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                "Content-Length: " +
                                QByteArray::number(it->size()) + "\r\nConnection: close\r\n\r\n" +
                                *it;
                    socket->write(reply);
                    // Closes only after the written reply has gone out.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    void answer(const QByteArray &path, const QByteArray &body) { answers_.insert(path, body); }

    QStringList paths;

private:
    QTcpServer server_;
    QHash<QByteArray, QByteArray> answers_;
    QHash<QTcpSocket *, QByteArray> buffer_;
};

// A widget that paints with a function: sheets of painted elements for screenshots.
class PaintBoard : public QWidget
{
public:
    PaintBoard(QSize size, std::function<void(QPainter &)> paint)
        : paint_(std::move(paint))
    {
        setFixedSize(size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The background goes down first, since the callback paints over it.
        p.fillRect(rect(), QColor(0xFF0B0E24));
        p.setRenderHint(QPainter::Antialiasing);
        paint_(p);
    }

private:
    std::function<void(QPainter &)> paint_;
};

// The box of all pixels with more than `threshold` alpha; empty when there are none.
inline QRect paintedBounds(const QImage &image, int threshold = 0)
{
    // Gives every pixel 32 bits with plain alpha, as the QRgb access below requires.
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    // The box starts inside out, so the first pixel found sets all four sides. A single one at (3,
    // 5) gives a box of 1 by 1, as both corners count as inside.
    int left = img.width(), top = img.height(), right = -1, bottom = -1;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if (qAlpha(line[x]) > threshold) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return QRect();
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

inline QImage transparentCanvas(QSize size)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled.
    img.fill(Qt::transparent);
    return img;
}

} // namespace tilmo::test
