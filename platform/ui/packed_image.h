#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace tilmo::ui {

// A picture held compressed while it waits to be drawn again: smooth artwork packs to half or
// less, and unpacking costs a fraction of decoding it again.
struct PackedImage
{
    QByteArray bytes;
    QSize size;
    QImage::Format format = QImage::Format_Invalid;
    qsizetype bytesPerLine = 0;
    qreal dpr = 1;

    static PackedImage pack(const QImage &image);
    // The same picture; null if the bytes do not give it back. It owns what it reads.
    QImage unpack() const;
    // What it holds, the buffer's whole room counted.
    qint64 heldBytes() const { return bytes.capacity(); }
};

} // namespace tilmo::ui
