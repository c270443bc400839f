#include "platform/ui/packed_image.h"

namespace tilmo::ui {

PackedImage PackedImage::pack(const QImage &image)
{
    if (image.isNull())
        return {};
    // The fastest level: the next one packs a few percent tighter at twice the time.
    QByteArray bytes = qCompress(image.constBits(), int(image.sizeInBytes()), 1);
    // Packing writes into room for the worst case, as large as the picture.
    bytes.squeeze();
    return {std::move(bytes), image.size(), image.format(), image.bytesPerLine(),
            image.devicePixelRatio()};
}

QImage PackedImage::unpack() const
{
    if (bytes.isEmpty())
        return {};
    const QByteArray unpacked = qUncompress(bytes);
    if (unpacked.size() != bytesPerLine * size.height())
        return {};
    // The image reads the unpacked buffer in place and lets it go with its last copy.
    auto *held = new QByteArray(unpacked);
    QImage image(
        reinterpret_cast<const uchar *>(held->constData()), size.width(), size.height(),
        bytesPerLine, format, [](void *info) { delete static_cast<QByteArray *>(info); }, held);
    image.setDevicePixelRatio(dpr);
    return image;
}

} // namespace tilmo::ui
