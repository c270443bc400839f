#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QList>

namespace tilmo::test {

// An animated WebP of flat-coloured frames, each shown `frameMs`: single-frame lossless
// pictures from Qt's writer, wrapped as the frames of one animation container.
inline QByteArray animatedWebp(const QList<QColor> &colours, QSize size, int frameMs)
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
    QByteArray frames;
    for (const QColor &c : colours) {
        QImage img(size, QImage::Format_ARGB32);
        img.fill(c);
        QByteArray still;
        QBuffer buffer(&still);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "webp");
        writer.setQuality(100);
        writer.write(img);
        // The picture's own chunks after "RIFF <size> WEBP", the extended header left out.
        QByteArray picture;
        for (int at = 12; at + 8 <= still.size();) {
            const QByteArray fourcc = still.mid(at, 4);
            const quint32 len = quint8(still[at + 4]) | quint8(still[at + 5]) << 8 |
                                quint8(still[at + 6]) << 16 | quint32(quint8(still[at + 7])) << 24;
            const int whole = 8 + int(len) + int(len % 2);
            if (fourcc != "VP8X")
                picture += still.mid(at, whole);
            at += whole;
        }
        QByteArray frame;
        le(frame, 0, 3);
        le(frame, 0, 3);
        le(frame, quint32(size.width() - 1), 3);
        le(frame, quint32(size.height() - 1), 3);
        le(frame, quint32(frameMs), 3);
        frame.append(char(0x02)); // no blending, no disposal
        frames += chunk("ANMF", frame + picture);
    }
    QByteArray header;
    header.append(char(0x12)); // animation and alpha
    le(header, 0, 3);
    le(header, quint32(size.width() - 1), 3);
    le(header, quint32(size.height() - 1), 3);
    QByteArray anim;
    le(anim, 0, 4); // background
    le(anim, 0, 2); // loop forever
    const QByteArray body =
        QByteArray("WEBP") + chunk("VP8X", header) + chunk("ANIM", anim) + frames;
    QByteArray file("RIFF");
    le(file, quint32(body.size()), 4);
    return file + body;
}

} // namespace tilmo::test
