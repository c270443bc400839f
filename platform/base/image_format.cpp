/*
 * Recognises a picture by its signature bytes and fixes the reader to that one decoder.
 */
#include "platform/base/image_format.h"

#include <QIODevice>
#include <QImageReader>

namespace tilmo {

namespace {
constexpr int kHeadBytes = 12;
} // namespace

QByteArray imageFormatOf(QByteArrayView head)
{
    if (head.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8)))
        return QByteArrayLiteral("png");
    if (head.startsWith(QByteArrayView("\xff\xd8\xff", 3)))
        return QByteArrayLiteral("jpeg");
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return QByteArrayLiteral("gif");
    // The size check comes first because sliced(8, 4) needs 12 bytes. Bytes 4 to 7 hold the RIFF
    // length, which varies, so they are not compared.
    if (head.size() >= kHeadBytes && head.startsWith("RIFF") && head.sliced(8, 4) == "WEBP")
        return QByteArrayLiteral("webp");
    return {};
}

bool pinImageFormat(QImageReader &reader)
{
    QIODevice *device = reader.device();
    if (!device || (!device->isOpen() && !device->open(QIODevice::ReadOnly)))
        return false;
    // Peeking leaves the device's position alone, so the decoder still reads the picture from its
    // first byte.
    const QByteArray format = imageFormatOf(device->peek(kHeadBytes));
    if (format.isEmpty())
        return false;
    reader.setFormat(format);
    // With the format fixed and no detection, the reader goes straight to that decoder.
    reader.setAutoDetectImageFormat(false);
    return true;
}

} // namespace tilmo
