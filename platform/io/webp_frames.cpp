#include "platform/io/webp_frames.h"

#include <QPainter>

#include <algorithm>

#include <webp/decode.h>
#include <webp/demux.h>

namespace tilmo {

WebpFrames::WebpFrames(const QString &path)
    : path_(path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // The whole file once, for the container; each frame's bytes are read again when it shows.
    const QByteArray data = file.readAll();
    const auto *bytes = reinterpret_cast<const uint8_t *>(data.constData());
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(bytes, size_t(data.size()), &features) != VP8_STATUS_OK)
        return;
    const WebPData whole{bytes, size_t(data.size())};
    WebPDemuxer *demux = WebPDemux(&whole);
    if (!demux)
        return;
    size_ = QSize(int(WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH)),
                  int(WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT)));
    alpha_ = features.has_alpha;
    animated_ = features.has_animation;
    const QRect picture(QPoint(0, 0), size_);
    WebPIterator it;
    if (WebPDemuxGetFrame(demux, 1, &it)) {
        do {
            Frame f;
            f.at = it.fragment.bytes - bytes;
            f.bytes = int(it.fragment.size);
            f.rect = QRect(it.x_offset, it.y_offset, it.width, it.height);
            f.delay = it.duration;
            f.alpha = it.has_alpha;
            f.blend = it.blend_method == WEBP_MUX_BLEND;
            f.clearAfter = it.has_alpha && it.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND;
            // As Qt's reader draws it: a frame of the whole picture drawn without blending, or
            // in a file without alpha, replaces every pixel.
            f.whole = f.rect == picture && (!f.blend || !alpha_);
            if (!picture.contains(f.rect) || f.rect.isEmpty()) {
                frames_.clear();
                break;
            }
            frames_.append(f);
        } while (WebPDemuxNextFrame(&it));
        WebPDemuxReleaseIterator(&it);
    }
    WebPDemuxDelete(demux);
    allWhole_ =
        std::all_of(frames_.cbegin(), frames_.cend(), [](const Frame &f) { return f.whole; });
}

WebpFrames::~WebpFrames() = default;

QList<int> WebpFrames::delays() const
{
    QList<int> out;
    out.reserve(frames_.size());
    for (const Frame &f : frames_)
        out << f.delay;
    return out;
}

void WebpFrames::release()
{
    file_.reset();
    canvas_ = QImage();
    canvasAt_ = -1;
}

bool WebpFrames::decodeInto(const Frame &f, QImage &into)
{
    if (!file_) {
        // Unbuffered: a frame's bytes are read once, straight into their own buffer.
        file_ = std::make_unique<QFile>(path_);
        if (!file_->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            file_.reset();
            return false;
        }
    }
    if (!file_->seek(f.at))
        return false;
    const QByteArray bytes = file_->read(f.bytes);
    if (bytes.size() != f.bytes)
        return false;
    // Little-endian ARGB32 is B, G, R, A in memory.
    return WebPDecodeBGRAInto(reinterpret_cast<const uint8_t *>(bytes.constData()),
                              size_t(bytes.size()), into.bits(), size_t(into.sizeInBytes()),
                              int(into.bytesPerLine())) != nullptr;
}

bool WebpFrames::compose(int index)
{
    int last = -1; // the last frame at or before `index` that covers everything
    for (int i = index; i >= 0 && last < 0; --i)
        if (frames_[i].whole)
            last = i;
    int from = 0;
    if (!canvas_.isNull() && canvasAt_ >= 0 && canvasAt_ < index && canvasAt_ >= last) {
        from = canvasAt_ + 1;
    } else {
        if (canvas_.isNull())
            canvas_ = QImage(size_, QImage::Format_ARGB32);
        if (canvas_.isNull())
            return false;
        if (last >= 0) {
            from = last;
        } else {
            canvas_.fill(Qt::transparent);
            from = 0;
        }
    }
    canvasAt_ = -1;
    for (int i = from; i <= index; ++i) {
        const Frame &f = frames_[i];
        if (f.whole) {
            if (!decodeInto(f, canvas_))
                return false;
            continue;
        }
        // As Qt's reader composes a frame: the one before cleared if it says so, then this one
        // drawn over or in place of what lies under it.
        QImage part(f.rect.size(), alpha_ ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (part.isNull() || !decodeInto(f, part))
            return false;
        QPainter p(&canvas_);
        if (i > 0 && frames_[i - 1].clearAfter) {
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            p.fillRect(frames_[i - 1].rect, Qt::black);
        }
        if (alpha_)
            p.setCompositionMode(f.blend ? QPainter::CompositionMode_SourceOver
                                         : QPainter::CompositionMode_Source);
        else
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawImage(f.rect, part);
    }
    canvasAt_ = index;
    return true;
}

QImage WebpFrames::frame(int index)
{
    if (index < 0 || index >= frames_.size())
        return {};
    if (!animated_ || allWhole_) {
        // Nothing builds on what came before: each frame in a picture of its own.
        const bool translucent = animated_ || alpha_;
        QImage out(size_, translucent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (out.isNull() || !decodeInto(frames_[index], out))
            return {};
        return out;
    }
    if (!compose(index)) {
        canvas_ = QImage();
        canvasAt_ = -1;
        return {};
    }
    return canvas_;
}

} // namespace tilmo
