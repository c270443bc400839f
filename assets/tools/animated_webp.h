#pragma once

// Qt writes only single-frame WebP pictures: this wraps such pictures, one per frame, as the
// frames of one looping animation container. Used by the artwork tool and by tests that need
// an animated picture of their own.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QPoint>

namespace tilmo::assetgen {

// One frame of an animation: its picture placed at `at` (even coordinates, as the container
// stores halves) on the canvas, shown `ms`; drawn over what lies under it or in its place,
// and its rectangle cleared before the next frame or not.
struct WebpFrame
{
    QImage image;
    QPoint at;
    int ms = 100;
    bool blend = false;
    bool clearAfter = false;
};

// `frames` on a canvas of `canvas`, looping forever; `alpha` sets the file's alpha flag. A
// quality of 100 keeps every frame lossless; below it the colours are compressed (the alpha of
// a translucent frame always stays exact).
inline QByteArray animatedWebp(const QList<WebpFrame> &frames, QSize canvas, int quality = 100,
                               bool alpha = true)
{
    auto le = [](QByteArray &out, quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
    };
    auto chunk = [&](const char *fourcc, const QByteArray &data) {
        QByteArray out(fourcc, 4);
        le(out, quint32(data.size()), 4);
        out += data;
        if (data.size() % 2)
            out.append('\0');
        return out;
    };
    if (frames.isEmpty())
        return {};
    QByteArray body;
    for (const WebpFrame &f : frames) {
        QByteArray still;
        QBuffer buffer(&still);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "webp");
        writer.setQuality(quality);
        if (!writer.write(f.image))
            return {};
        // The picture's own chunks after "RIFF <size> WEBP", the extended header left out.
        QByteArray picture;
        for (qsizetype at = 12; at + 8 <= still.size();) {
            const QByteArray fourcc = still.mid(at, 4);
            const quint32 len = quint8(still[at + 4]) | quint8(still[at + 5]) << 8 |
                                quint8(still[at + 6]) << 16 | quint32(quint8(still[at + 7])) << 24;
            const qsizetype whole = 8 + qsizetype(len) + qsizetype(len % 2);
            if (fourcc != "VP8X")
                picture += still.mid(at, whole);
            at += whole;
        }
        QByteArray frame;
        le(frame, quint32(f.at.x() / 2), 3);
        le(frame, quint32(f.at.y() / 2), 3);
        le(frame, quint32(f.image.width() - 1), 3);
        le(frame, quint32(f.image.height() - 1), 3);
        le(frame, quint32(f.ms), 3);
        frame.append(char((f.blend ? 0 : 0x02) | (f.clearAfter ? 0x01 : 0)));
        body += chunk("ANMF", frame + picture);
    }
    QByteArray header;
    header.append(char(alpha ? 0x12 : 0x02)); // animation, and alpha
    le(header, 0, 3);
    le(header, quint32(canvas.width() - 1), 3);
    le(header, quint32(canvas.height() - 1), 3);
    QByteArray anim;
    le(anim, 0, 4); // background
    le(anim, 0, 2); // loop forever
    const QByteArray whole =
        QByteArray("WEBP") + chunk("VP8X", header) + chunk("ANIM", anim) + body;
    QByteArray file("RIFF");
    le(file, quint32(whole.size()), 4);
    return file + whole;
}

// `frames` (all of the first frame's size), each shown `frameMs`, each whole: no blending, no
// disposal.
inline QByteArray animatedWebp(const QList<QImage> &frames, int frameMs, int quality = 100)
{
    if (frames.isEmpty())
        return {};
    const QSize size = frames.first().size();
    QList<WebpFrame> whole;
    for (const QImage &img : frames)
        whole.append({img.size() == size ? img : img.scaled(size), QPoint(), frameMs});
    return animatedWebp(whole, size, quality);
}

} // namespace tilmo::assetgen
