#include "vip/vip_card_background.h"

#include "platform/base/assets.h"
#include "platform/io/webp_frames.h"
#include "platform/ui/packed_image.h"
#include "platform/ui/paint.h"
#include "platform/ui/pixmap_cache.h"
#include "vip/vip_sprites.h"

#include <QConicalGradient>
#include <QImageReader>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

namespace tilmo {

namespace {
constexpr int kDefaultFrameMs = 100; // a frame without a delay of its own
constexpr int kCoverSizesKept = 6;   // sizes of scaled frames kept per movie

QString colorsKey(const QList<QColor> &colors)
{
    QString key;
    for (const QColor &c : colors)
        key += QString::number(c.rgba(), 16) + QLatin1Char(',');
    return key;
}

QPainterPath roundedBox(const QRectF &box, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    return path;
}

// The outline of a rounded box as a fill, stroked once per size and width.
QPainterPath strokeOutline(const QRectF &box, qreal radius, qreal width)
{
    static QHash<QString, QPainterPath> outlines;
    const QString key = QStringLiteral("%1,%2,%3x%4/%5/%6")
                            .arg(box.x())
                            .arg(box.y())
                            .arg(box.width())
                            .arg(box.height())
                            .arg(radius)
                            .arg(width);
    auto it = outlines.constFind(key);
    if (it != outlines.constEnd())
        return *it;
    if (outlines.size() > 256)
        outlines.clear();
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setJoinStyle(Qt::MiterJoin);
    return *outlines.insert(key, stroker.createStroke(roundedBox(box, radius)));
}

// The weak registry of movies: one per asset while some card holds it.
QHash<QString, std::weak_ptr<VipEffectMovie>> &movies()
{
    static QHash<QString, std::weak_ptr<VipEffectMovie>> registry;
    return registry;
}
} // namespace

// ---- movie ---------------------------------------------------------------------------------

std::shared_ptr<VipEffectMovie> VipEffectMovie::of(const QString &assetKey)
{
    if (auto alive = movies().value(assetKey).lock())
        return alive;
    std::shared_ptr<VipEffectMovie> movie(new VipEffectMovie(assetKey));
    movies().insert(assetKey, movie);
    return movie;
}

VipEffectMovie::VipEffectMovie(QString assetKey)
    : key_(std::move(assetKey))
{
    if (!assetExists(key_))
        return;
    const QString path = assetPath(key_);
    // A WebP file's timing comes from its container; frames are decoded once the first picture
    // is drawn, straight at its size. Another format is decoded whole at once.
    webp_ = std::make_unique<WebpFrames>(path);
    if (!webp_->isNull()) {
        fileSize_ = webp_->size();
        int at = 0;
        for (const int delay : webp_->delays()) {
            at += delay > 0 ? delay : kDefaultFrameMs;
            endsMs_ << at;
        }
    } else {
        webp_.reset();
        fileSize_ = QImageReader(path).size();
        frames_ = decode({}, &endsMs_);
        keptSize_ = frames_.isEmpty() ? QSize() : frames_.first().size;
        if (!fileSize_.isValid())
            fileSize_ = keptSize_;
    }
    count_ = int(endsMs_.size());
    const int at = endsMs_.isEmpty() ? 0 : endsMs_.last();
    loopMs_ = count_ > 1 ? at : 0;
    if (loopMs_ > 0) {
        clock_ = new ui::AnimationController(std::chrono::milliseconds(loopMs_), this);
        connect(clock_, &ui::AnimationController::ticked, this, &VipEffectMovie::showAt);
    }
}

namespace {
// A decoded frame as it is kept: never wider than a card, three bytes a pixel when opaque (the
// cover adds the alpha when drawn).
QImage keptFrame(QImage frame, bool compact)
{
    if (frame.width() > vipcardbg::kMaxFrameWidth)
        frame = frame.scaledToWidth(vipcardbg::kMaxFrameWidth, Qt::SmoothTransformation);
    // In place where the format keeps its depth: a streamed frame is one picture, not two.
    frame = std::move(frame).convertToFormat(QImage::Format_ARGB32);
    const bool packed = compact && ui::everyPixelOpaque(frame);
    return std::move(frame).convertToFormat(packed ? QImage::Format_RGB888
                                                   : QImage::Format_ARGB32_Premultiplied);
}
} // namespace

QList<ui::PackedImage> VipEffectMovie::decode(QSize size, QList<int> *endsMs) const
{
    QList<ui::PackedImage> frames;
    if (webp_) {
        for (int i = 0; i < webp_->count(); ++i) {
            QImage frame = webp_->frame(i);
            if (frame.isNull())
                break;
            // Scaled as Qt's reader scales to a size it is given.
            if (size.isValid() && frame.size() != size)
                frame = frame.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            frames << ui::PackedImage::pack(keptFrame(std::move(frame), true));
        }
        // The set is kept: neither the file nor a canvas is needed again.
        webp_->release();
        return frames;
    }
    QImageReader reader(assetPath(key_));
    if (size.isValid())
        reader.setScaledSize(size);
    int at = 0;
    while (reader.canRead()) {
        QImage frame = reader.read();
        if (frame.isNull())
            break;
        frames << ui::PackedImage::pack(keptFrame(std::move(frame), true));
        if (endsMs) {
            const int delay = reader.nextImageDelay();
            at += delay > 0 ? delay : kDefaultFrameMs;
            *endsMs << at;
        }
        if (reader.imageCount() > 0 && frames.size() >= reader.imageCount())
            break;
    }
    return frames;
}

void VipEffectMovie::keepFramesAt(QSize size)
{
    if (size == keptSize_ && (streamed_ || !frames_.isEmpty()))
        return;
    if (webp_ && qint64(size.width()) * size.height() * 4 * count_ > vipcardbg::kKeptFramesBytes) {
        // Read from the file as it plays: the kept set would cost more than the reads.
        streamed_ = true;
        frames_.clear();
        keptSize_ = size;
        streamedAt_ = -1;
        streamedFrame_ = QImage();
        framesFitted_ = true;
        covers_.clear();
        return;
    }
    const bool held = !frames_.isEmpty();
    unpacked_ = QImage();
    if (held && size.width() <= frameSize().width() && size.height() <= frameSize().height()) {
        for (ui::PackedImage &frame : frames_)
            frame = ui::PackedImage::pack(
                frame.unpack().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    } else {
        // Not decoded yet, or larger than what is kept: only the file has those pixels.
        QList<ui::PackedImage> again = decode(size, nullptr);
        if (again.size() != count_) {
            if (!held) {
                // The container promised frames the file does not give: no picture.
                count_ = 0;
                loopMs_ = 0;
                endsMs_.clear();
            }
            return;
        }
        frames_ = std::move(again);
    }
    streamed_ = false;
    keptSize_ = frames_.first().size;
    framesFitted_ = true;
    covers_.clear();
}

const QImage *VipEffectMovie::frameOnShow()
{
    if (!streamed_) {
        if (current_ >= frames_.size())
            return nullptr;
        unpacked_ = frames_[current_].unpack();
        return unpacked_.isNull() ? nullptr : &unpacked_;
    }
    if (streamedAt_ == current_ && !streamedFrame_.isNull())
        return &streamedFrame_;
    QImage frame = webp_->frame(current_);
    if (frame.isNull())
        return streamedFrame_.isNull() ? nullptr : &streamedFrame_;
    // Scaled as the kept set is, so a frame shows the same either way.
    if (frame.size() != keptSize_)
        frame = frame.scaled(keptSize_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    streamedFrame_ = QImage(); // the frame before goes first: one picture held, not two
    streamedFrame_ = keptFrame(std::move(frame), false);
    streamedAt_ = current_;
    return &streamedFrame_;
}

qint64 VipEffectMovie::heldBytes() const
{
    qint64 bytes = 0;
    for (const ui::PackedImage &frame : frames_)
        bytes += frame.heldBytes();
    bytes += unpacked_.sizeInBytes() + streamedFrame_.sizeInBytes();
    if (webp_)
        bytes += webp_->heldBytes();
    for (const Cover &cover : covers_)
        bytes += qint64(cover.picture.width()) * cover.picture.height() * 4;
    return bytes;
}

VipEffectMovie::~VipEffectMovie()
{
    auto &registry = movies();
    auto it = registry.find(key_);
    if (it != registry.end() && it->expired())
        registry.erase(it);
}

void VipEffectMovie::watch()
{
    if (++watchers_ == 1 && clock_)
        clock_->repeat();
}

void VipEffectMovie::unwatch()
{
    if (watchers_ == 0)
        return;
    if (--watchers_ > 0)
        return;
    if (clock_)
        clock_->stop(); // keeps its place: the next watcher goes on from this frame
    if (webp_)
        webp_->release(); // a streamed picture's file and canvas, opened again when it shows
}

void VipEffectMovie::showAt(double loopValue)
{
    const int ms = std::clamp(int(loopValue * loopMs_), 0, std::max(0, loopMs_ - 1));
    const int frame = int(std::upper_bound(endsMs_.begin(), endsMs_.end(), ms) - endsMs_.begin());
    const int clamped = std::clamp(frame, 0, frameCount() - 1);
    if (clamped == current_)
        return;
    current_ = clamped;
    Q_EMIT frameChanged(current_);
}

QPixmap VipEffectMovie::coverFrame(QSize pixels, qreal radius, qreal opacity)
{
    if (isNull() || pixels.isEmpty())
        return {};
    // The smallest frames that still cover `pixels` at one frame pixel to one drawn pixel,
    // never above the file's own size.
    const QSizeF file(fileSize_);
    const qreal most = std::min<qreal>(1.0, vipcardbg::kMaxFrameWidth / file.width());
    const qreal scale = std::min<qreal>(
        most, std::max(pixels.width() / file.width(), pixels.height() / file.height()));
    const QSize wanted((file * scale).toSize().expandedTo(QSize(1, 1)));
    // The first picture drawn fits the frames to it. A larger one later takes the file's own
    // frames again, so a growing window decodes once, not on every step; a pixel of rounding
    // is not worth a decode.
    if (!framesFitted_)
        keepFramesAt(wanted);
    else if (wanted.width() > frameSize().width() + 1 || wanted.height() > frameSize().height() + 1)
        keepFramesAt((file * most).toSize());
    if (!streamed_ && frames_.isEmpty())
        return {};

    const QString key = QStringLiteral("%1x%2/%3/%4")
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(radius)
                            .arg(opacity);
    auto it = covers_.find(key);
    if (it == covers_.end()) {
        if (covers_.size() >= kCoverSizesKept)
            covers_.clear();
        it = covers_.insert(key, Cover{});
    }
    if (it->frame != current_) {
        const QImage *shown = frameOnShow();
        if (!shown)
            return it->picture;
        const QImage &frame = *shown;
        // Drawn into the picture of the frame before when no one holds that any more: a
        // fresh picture of this size a frame would cost its pages' faults on every frame.
        QPixmap &out = it->picture;
        if (out.size() != pixels || !out.isDetached())
            out = QPixmap(pixels);
        out.setDevicePixelRatio(1);
        out.fill(Qt::transparent);
        QPainter q(&out);
        q.setRenderHint(QPainter::Antialiasing);
        q.setRenderHint(QPainter::SmoothPixmapTransform);
        q.setClipPath(roundedBox(QRectF(out.rect()), radius));
        q.setOpacity(opacity);
        const QRectF target(out.rect());
        q.drawImage(target, frame, ui::coverSource(QSizeF(frame.size()), target));
        q.end();
        // The cover holds the frame now; the next one is unpacked when it shows.
        unpacked_ = QImage();
        it->frame = current_;
    }
    return it->picture;
}

qint64 VipEffectMovie::allHeldBytes()
{
    qint64 bytes = 0;
    for (const std::weak_ptr<VipEffectMovie> &held : std::as_const(movies()))
        if (const auto movie = held.lock())
            bytes += movie->heldBytes();
    return bytes;
}

QList<std::shared_ptr<VipEffectMovie>> VipEffectMovie::alive()
{
    QList<std::shared_ptr<VipEffectMovie>> out;
    for (const std::weak_ptr<VipEffectMovie> &held : std::as_const(movies()))
        if (auto movie = held.lock())
            out.append(std::move(movie));
    return out;
}

// ---- edges ---------------------------------------------------------------------------------

namespace vipedges {
namespace {
// `rows` of `image`, one after the other, into a picture of their own.
QPixmap copyRows(const QImage &image, std::initializer_list<std::pair<int, int>> rows, qreal dpr)
{
    int height = 0;
    for (const auto &[from, count] : rows)
        height += count;
    if (height <= 0 || image.width() <= 0)
        return {};
    QImage out(image.width(), height, image.format());
    int at = 0;
    for (const auto &[from, count] : rows)
        for (int y = from; y < from + count; ++y)
            std::memcpy(out.scanLine(at++), image.constScanLine(y), size_t(image.bytesPerLine()));
    QPixmap pm = QPixmap::fromImage(std::move(out));
    pm.setDevicePixelRatio(dpr);
    return pm;
}

// `part` of `picture` (its device pixels, cut to what holds ink) drawn with the whole
// picture's pixel `whole` at `at` (logical). A narrow side goes in one draw: cut in slices of
// rows, each slice's own cost would outweigh its few pixels.
void drawPart(QPainter &p, QPointF at, const QPixmap &picture, const QRect &part, QPoint whole,
              bool narrow = false)
{
    if (picture.isNull())
        return;
    const QRect inked = part & vipsprites::inkedPart(picture);
    if (inked.isEmpty())
        return;
    const qreal dpr = picture.devicePixelRatio();
    const QPointF to = at + QPointF(inked.topLeft() + whole - part.topLeft()) / dpr;
    if (!narrow) {
        vipslices::drawPixmap(p, to, picture, inked);
        return;
    }
    const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawPixmap(QRectF(to, QSizeF(inked.size()) / dpr), picture, QRectF(inked));
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}
} // namespace

QPixmap rowsOf(const QPixmap &whole, const QRect &middle)
{
    const QImage image = whole.toImage();
    const int below = middle.bottom() + 1;
    return copyRows(image, {{0, middle.top()}, {below, image.height() - below}},
                    whole.devicePixelRatio());
}

QPixmap sidesOf(const QPixmap &whole, const QRect &middle)
{
    const QImage image = whole.toImage();
    const int left = middle.left();
    const int right = image.width() - middle.right() - 1;
    if (left + right <= 0 || middle.height() <= 0)
        return {};
    QImage out(left + right, middle.height(), image.format());
    const int bytes = image.depth() / 8;
    for (int y = 0; y < middle.height(); ++y) {
        const uchar *from = image.constScanLine(middle.top() + y);
        uchar *to = out.scanLine(y);
        std::memcpy(to, from, size_t(left * bytes));
        std::memcpy(to + left * bytes, from + (middle.right() + 1) * bytes, size_t(right * bytes));
    }
    QPixmap pm = QPixmap::fromImage(std::move(out));
    pm.setDevicePixelRatio(whole.devicePixelRatio());
    return pm;
}

void draw(QPainter &p, QPointF at, const QPixmap &rows, const QPixmap &sides, const QRect &middle)
{
    const int above = middle.top();
    const int below = rows.height() - above;
    const int left = middle.left();
    const int right = sides.width() - left;
    drawPart(p, at, rows, QRect(0, 0, rows.width(), above), QPoint(0, 0));
    drawPart(p, at, sides, QRect(0, 0, left, middle.height()), QPoint(0, above), true);
    drawPart(p, at, sides, QRect(left, 0, right, middle.height()),
             QPoint(middle.right() + 1, above), true);
    drawPart(p, at, rows, QRect(0, above, rows.width(), below), QPoint(0, middle.bottom() + 1));
}

} // namespace vipedges

// ---- background ----------------------------------------------------------------------------

TilmoVipAnimatedWebpBg::TilmoVipAnimatedWebpBg(QString effect, QString theme,
                                               const TilmoVipPalette &palette, qreal radius,
                                               bool large)
    : effect_(std::move(effect))
    , theme_(std::move(theme))
    , palette_(&palette)
    , radius_(radius)
    , large_(large)
{
}

QString TilmoVipAnimatedWebpBg::webpAsset(const QString &effect)
{
    if (effect == QLatin1String("velora_fire"))
        return QStringLiteral("assets/entrance_master.webp");
    if (effect == QLatin1String("butterflies"))
        return QStringLiteral("assets/vip/bg_butterflies.webp");
    if (effect == QLatin1String("cosmic_meteors"))
        return QStringLiteral("assets/vip/bg_meteors.webp");
    if (effect == QLatin1String("energy_aura"))
        return QStringLiteral("assets/vip/bg_aura.webp");
    return QStringLiteral("assets/entrance_owner.webp");
}

QList<QColor> TilmoVipAnimatedWebpBg::gradient() const
{
    return vipThemeColors(theme_, *palette_).cardGradient;
}

qreal TilmoVipAnimatedWebpBg::shadeAlpha() const
{
    return large_ ? vipcardbg::kShadeAlphaLarge : vipcardbg::kShadeAlpha;
}

std::array<QColor, 3> TilmoVipAnimatedWebpBg::shadeColors() const
{
    const QList<QColor> g = gradient();
    const qreal a = shadeAlpha();
    const qreal bottom =
        std::max<qreal>(0, std::min(a + vipcardbg::kShadeBottomRise, vipcardbg::kShadeBottomMax));
    return {ui::withAlpha(g.first(), vipcardbg::kShadeTopShare * a),
            ui::withAlpha(g.value(1, g.last()), a), ui::withAlpha(g.last(), bottom)};
}

qreal TilmoVipAnimatedWebpBg::imageOpacity() const
{
    return large_ ? vipcardbg::kImageOpacityLarge : vipcardbg::kImageOpacity;
}

QPixmap TilmoVipAnimatedWebpBg::gradientLayer(QSizeF size, qreal dpr) const
{
    const QList<QColor> g = gradient();
    const QString look = QStringLiteral("vipcard-grad/%1/%2x%3/%4")
                             .arg(colorsKey(g))
                             .arg(size.width())
                             .arg(size.height())
                             .arg(radius_);
    return ui::cachedPixmap(look, size, dpr, [&](QPainter &p) {
        const QRectF box(QPointF(), size);
        QLinearGradient fill(box.topRight(), box.bottomLeft());
        for (int i = 0; i < g.size(); ++i)
            fill.setColorAt(g.size() > 1 ? qreal(i) / (g.size() - 1) : 0, g[i]);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawPath(roundedBox(box, radius_));
    });
}

QPixmap TilmoVipAnimatedWebpBg::shadeLayer(QSizeF size, qreal dpr) const
{
    const auto shade = shadeColors();
    const QString look = QStringLiteral("vipcard-shade/%1/%2x%3/%4")
                             .arg(colorsKey({shade[0], shade[1], shade[2]}))
                             .arg(size.width())
                             .arg(size.height())
                             .arg(radius_);
    return ui::cachedPixmap(look, size, dpr, [&](QPainter &p) { paintShade(p, size); });
}

void TilmoVipAnimatedWebpBg::paintShade(QPainter &p, QSizeF size) const
{
    const auto shade = shadeColors();
    const QRectF box(QPointF(), size);
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, shade[0]);
    fill.setColorAt(0.5, shade[1]);
    fill.setColorAt(1, shade[2]);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(roundedBox(box, radius_));
    p.restore();
}

void TilmoVipAnimatedWebpBg::paintUnderShade(QPainter &p, const QRectF &box,
                                             VipEffectMovie *movie) const
{
    const qreal dpr = vipsprites::devicePixelRatio(p);
    vipslices::drawPixmap(p, box.topLeft(), gradientLayer(box.size(), dpr));
    if (movie && !movie->isNull()) {
        const QSize pixels = (box.size() * dpr).toSize();
        QPixmap frame = movie->coverFrame(pixels, radius_ * dpr, imageOpacity());
        frame.setDevicePixelRatio(dpr);
        vipslices::drawPixmap(p, box.topLeft(), frame);
    }
}

void TilmoVipAnimatedWebpBg::paint(QPainter &p, const QRectF &box, VipEffectMovie *movie) const
{
    paintUnderShade(p, box, movie);
    vipslices::drawPixmap(p, box.topLeft(),
                          shadeLayer(box.size(), vipsprites::devicePixelRatio(p)));
}

// ---- live painter --------------------------------------------------------------------------

QPointF TilmoVipLiveEffectPainter::alignmentPoint(const QRectF &box, QPointF a)
{
    return QPointF(box.center().x() + a.x() * box.width() / 2,
                   box.center().y() + a.y() * box.height() / 2);
}

TilmoVipLiveEffectPainter::Sheen TilmoVipLiveEffectPainter::sheen() const
{
    const double t = sheenT_ >= 0 ? sheenT_ : t_;
    const qreal m = std::fmod(vipsheen::kCycle * t, vipsheen::kCycle);
    const qreal x = vipsheen::kTravel * (m - vipsheen::kOffset);
    Sheen s;
    s.from = QPointF(x + vipsheen::kFrom.x(), vipsheen::kFrom.y());
    s.to = QPointF(x + vipsheen::kTo.x(), vipsheen::kTo.y());
    s.colors = {
        QColor::fromRgba(0x00000000),
        ui::withAlpha(primary_, large_ ? vipsheen::kPrimaryAlphaLarge : vipsheen::kPrimaryAlpha),
        ui::withAlpha(Qt::white, large_ ? vipsheen::kWhiteAlphaLarge : vipsheen::kWhiteAlpha),
        QColor::fromRgba(0x00000000)};
    return s;
}

qreal TilmoVipLiveEffectPainter::sweepTurn() const
{
    return std::fmod(t_, 1.0);
}

qreal TilmoVipLiveEffectPainter::sweepWhiteAt() const
{
    return std::fmod(vipsweep::kWhiteStop + sweepTurn(), 1.0);
}

qreal TilmoVipLiveEffectPainter::auroraAlpha() const
{
    return auroraAlpha_ >= 0 ? auroraAlpha_
                             : auroraAlphaAt(std::abs(std::sin(2 * std::numbers::pi * t_)));
}

qreal TilmoVipLiveEffectPainter::auroraAlphaAt(qreal breath)
{
    return (vipaurora::kBase + vipaurora::kSwing * breath) * vipaurora::kScale;
}

void TilmoVipLiveEffectPainter::paint(QPainter &p, const QRectF &box) const
{
    paint(p, box, QRegion());
}

void TilmoVipLiveEffectPainter::paint(QPainter &p, const QRectF &box, const QRegion &within) const
{
    p.save();
    const QList<QRect> parts = vipparts::paintParts(p, within);
    if (!paintComposed(p, box, parts)) {
        if (!within.isEmpty())
            p.setClipRegion(within, Qt::IntersectClip);
        paintStroked(p, box);
    } else {
        p.setRenderHint(QPainter::Antialiasing);
        _paintAurora(p, box, parts);
    }
    p.restore();
}

namespace {
// The four strips `inset` deep along the edges of `box`, grown to whole pixels.
QRegion borderStrips(const QRectF &box, qreal inset)
{
    const QRect outer = box.toAlignedRect();
    const int d = int(std::ceil(inset));
    if (2 * d >= outer.width() || 2 * d >= outer.height())
        return QRegion(outer);
    QRegion region(outer.left(), outer.top(), outer.width(), d);
    region += QRect(outer.left(), outer.bottom() + 1 - d, outer.width(), d);
    region += QRect(outer.left(), outer.top() + d, d, outer.height() - 2 * d);
    region += QRect(outer.right() + 1 - d, outer.top() + d, d, outer.height() - 2 * d);
    return region;
}

// How far in from an edge a rounded corner of `radius` bends a line that runs `from` inside
// the box: the corner's arc leaves the edges by up to radius × (1 − 1/√2).
qreal cornerDepth(qreal radius)
{
    return radius * (1 - std::numbers::sqrt2 / 2);
}
} // namespace

QRegion TilmoVipLiveEffectPainter::sweepRegion(const QRectF &box) const
{
    // The ring is the inset outline stroked: half its width each side, and a pixel of
    // antialiasing.
    return borderStrips(box.adjusted(-2, -2, 2, 2),
                        2 + vipsheen::kInset + sweepWidth() / 2 + cornerDepth(radius_) + 1);
}

QRegion TilmoVipLiveEffectPainter::auroraRegion(const QRectF &box) const
{
    // The blurred stroke reaches three sigmas past its edges.
    const qreal reach = 3 * vipaurora::kSigma + auroraWidth() / 2;
    return borderStrips(box.adjusted(-reach, -reach, reach, reach),
                        2 * reach + vipsheen::kInset + cornerDepth(radius_) + 1);
}

QRegion TilmoVipLiveEffectPainter::sheenRegion(const QRectF &box) const
{
    const Sheen s = sheen();
    const QPointF p1 = alignmentPoint(box, s.from);
    const QPointF d = alignmentPoint(box, s.to) - p1;
    const qreal dd = QPointF::dotProduct(d, d);
    if (dd <= 0 || d.x() <= 0)
        return {};
    // Along a row the band runs from where its first point's line crosses it, dd / d.x wide;
    // the rows are taken in bands, each as wide as the band over its rows.
    constexpr int kRows = 48;
    const QRect outer = box.toAlignedRect();
    QRegion region;
    for (int y = outer.top(); y <= outer.bottom(); y += kRows) {
        const int bottom = std::min(outer.bottom() + 1, y + kRows);
        auto startAt = [&](qreal row) {
            return p1.x() - (row - p1.y()) * d.y() / d.x();
        };
        const qreal a = std::min(startAt(y), startAt(bottom));
        const qreal b = std::max(startAt(y), startAt(bottom)) + dd / d.x();
        const int left = std::max(outer.left(), int(std::floor(a)) - 1);
        const int right = std::min(outer.right() + 1, int(std::ceil(b)) + 1);
        if (left < right)
            region += QRect(left, y, right - left, bottom - y);
    }
    return region;
}

void TilmoVipLiveEffectPainter::paintStroked(QPainter &p, const QRectF &box) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintSheen(p, box);
    paintSweep(p, box);
    _paintAurora(p, box, {});
    p.restore();
}

namespace {
// Qt's raster engine looks gradients up in a table of this many colours.
constexpr int kStops = 1024;
using GradientTable = std::array<QRgb, kStops>;

// The premultiplied colours Qt paints for `gradient`'s stops, entry i at position i/(kStops−1).
GradientTable gradientTable(const QGradientStops &stops)
{
    QImage strip(kStops, 1, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    {
        QPainter q(&strip);
        QLinearGradient line(0.5, 0, kStops - 0.5, 0);
        line.setStops(stops);
        q.setCompositionMode(QPainter::CompositionMode_Source);
        q.fillRect(strip.rect(), line);
    }
    GradientTable table;
    const auto *row = reinterpret_cast<const QRgb *>(strip.constScanLine(0));
    std::copy(row, row + kStops, table.begin());
    return table;
}

// Tables by kind and the two colours that set them. Each table on its own: a hash of the
// tables themselves would reserve room for dozens of 4 KB entries before the first is read.
const GradientTable &cachedTable(int kind, QRgb a, QRgb b, const QGradientStops &stops)
{
    static QHash<quint64, std::shared_ptr<const GradientTable>> tables;
    const quint64 key = (quint64(a) << 32 | b) ^ quint64(kind) << 62;
    auto it = tables.constFind(key);
    if (it != tables.constEnd())
        return **it;
    if (tables.size() > 64)
        tables.clear();
    return **tables.insert(key, std::make_shared<const GradientTable>(gradientTable(stops)));
}

// Premultiplied `c` scaled by `a`/255.
inline QRgb scaled(QRgb c, uint a)
{
    if (a == 255)
        return c;
    const quint32 rb = (c & 0x00FF00FF) * a + 0x00800080;
    const quint32 ag = ((c >> 8) & 0x00FF00FF) * a + 0x00800080;
    return (((rb + ((rb >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF) |
           ((ag + ((ag >> 8) & 0x00FF00FF)) & 0xFF00FF00);
}

// Premultiplied `top` over `under`.
inline QRgb over(QRgb top, QRgb under)
{
    return top + scaled(under, 255 - qAlpha(top));
}

// The sheen band along a row, from one pixel before it begins, at kShares shares of a pixel:
// a row's run inside the box is a copy of one line. A share of 1/16 pixel moves a colour by a
// fraction of a level.
constexpr int kShares = 16;
struct BandLines
{
    std::pair<QRgb, QRgb> look; // the band's two colours
    qreal stepX;
    int width;
    std::vector<QRgb> colors; // kShares lines of width + 2

    const QRgb *at(int share) const { return colors.data() + size_t(share) * size_t(width + 2); }
};

const BandLines &bandLines(std::pair<QRgb, QRgb> look, const GradientTable &band, qreal stepX,
                           int width)
{
    static std::vector<std::unique_ptr<BandLines>> kept;
    for (const auto &k : kept)
        if (k->look == look && k->stepX == stepX && k->width == width)
            return *k;
    if (kept.size() > 16)
        kept.clear();
    auto lines = std::make_unique<BandLines>(BandLines{look, stepX, width, {}});
    lines->colors.resize(size_t(kShares) * size_t(width + 2));
    for (int share = 0; share < kShares; ++share) {
        QRgb *line = lines->colors.data() + size_t(share) * size_t(width + 2);
        for (int j = 0; j < width + 2; ++j) {
            const qreal pos = (j - 1 + qreal(share) / kShares) * stepX + 0.5;
            line[j] = band[size_t(std::clamp(int(pos), 0, kStops - 1))];
        }
    }
    kept.push_back(std::move(lines));
    return *kept.back();
}

// What does not move in the sheen and the sweep for one box size on one device pixel grid:
// the rounded box's coverage, and for every pixel of the border ring its coverage and where
// it sits on the conical gradient's turn. Each frame only looks colours up in a table.
struct LiveShapes
{
    QImage scratch;       // the frame's sheen and sweep, premultiplied
    QList<quint8> inside; // coverage of the sheen's rounded box, one byte a pixel
    // Per row, the columns [first, second) the box covers whole: there the band is copied
    // without weighing its coverage.
    QList<std::pair<int, int>> whole;
    struct RingPixel
    {
        int at;
        float turn; // gradient position at turn 0, in table steps
        quint8 cover;
    };
    QList<RingPixel> ring;
    QList<qsizetype> ringRows; // where each row's ring pixels begin in `ring`, and the end
    // The ring cut into square cells: each cell's ring pixels, their box and the turn
    // positions they span, so a step can tell which parts of the ring it changes.
    static constexpr int kCell = 64;
    struct RingCell
    {
        QRect box;
        float lowest;
        float highest;
    };
    QList<RingCell> cells;
};

std::shared_ptr<LiveShapes> liveShapes(QSizeF box, qreal radius, qreal width, qreal scale,
                                       QPointF offset)
{
    // Looked up on every frame of every card: the figures themselves are the key.
    struct Kept
    {
        std::array<qreal, 7> key;
        std::shared_ptr<LiveShapes> shapes;
    };
    static std::vector<Kept> kept;
    const std::array<qreal, 7> key{box.width(), box.height(), radius,    width,
                                   scale,       offset.x(),   offset.y()};
    for (const Kept &k : kept)
        if (k.key == key)
            return k.shapes;
    if (kept.size() > 32)
        kept.clear();
    auto s = std::make_shared<LiveShapes>();
    const QSize pixels(int(std::ceil(2 * offset.x() + box.width() * scale)) + 1,
                       int(std::ceil(2 * offset.y() + box.height() * scale)) + 1);
    s->scratch = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    const QRectF local(QPointF(), box);
    const QRectF inner =
        local.adjusted(vipsheen::kInset, vipsheen::kInset, -vipsheen::kInset, -vipsheen::kInset);
    auto coverage = [&](const QPainterPath &path) {
        QImage img(pixels, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter q(&img);
        q.setRenderHint(QPainter::Antialiasing);
        q.translate(offset);
        q.scale(scale, scale);
        q.fillPath(path, Qt::white);
        return img;
    };
    const QImage insideImg = coverage(roundedBox(inner, radius));
    const QImage ringImg = coverage(strokeOutline(inner, radius, width));
    s->inside.resize(qsizetype(pixels.width()) * pixels.height());
    s->whole.resize(pixels.height());
    const QPointF centre = offset + QPointF(box.width(), box.height()) * scale / 2;
    s->ringRows.reserve(pixels.height() + 1);
    for (int y = 0; y < pixels.height(); ++y) {
        s->ringRows.append(s->ring.size());
        const auto *in = reinterpret_cast<const QRgb *>(insideImg.constScanLine(y));
        const auto *rn = reinterpret_cast<const QRgb *>(ringImg.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            const int at = y * pixels.width() + x;
            s->inside[at] = quint8(qAlpha(in[x]));
            if (const int a = qAlpha(rn[x]); a > 0) {
                // As Qt's conical gradient reads it: 1 − angle/2π, angle clockwise on screen.
                const qreal angle = std::atan2(y + 0.5 - centre.y(), x + 0.5 - centre.x());
                const qreal pos = 1 - angle / (2 * std::numbers::pi);
                s->ring.append({at, float(pos * (kStops - 1) + 0.5), quint8(a)});
            }
        }
        const quint8 *row = s->inside.constData() + y * pixels.width();
        const auto full = std::find(row, row + pixels.width(), quint8(255));
        const auto past =
            std::find_if(full, row + pixels.width(), [](quint8 c) { return c != 255; });
        s->whole[y] = {int(full - row), int(past - row)};
    }
    s->ringRows.append(s->ring.size());
    const int columns = (pixels.width() + LiveShapes::kCell - 1) / LiveShapes::kCell;
    const int rows = (pixels.height() + LiveShapes::kCell - 1) / LiveShapes::kCell;
    QList<LiveShapes::RingCell> cells(qsizetype(columns) * rows,
                                      LiveShapes::RingCell{QRect(), 0.0f, 0.0f});
    for (const LiveShapes::RingPixel &r : std::as_const(s->ring)) {
        const int x = r.at % pixels.width();
        const int y = r.at / pixels.width();
        LiveShapes::RingCell &cell =
            cells[qsizetype(y / LiveShapes::kCell) * columns + x / LiveShapes::kCell];
        if (cell.box.isNull()) {
            cell = {QRect(x, y, 1, 1), r.turn, r.turn};
        } else {
            cell.box |= QRect(x, y, 1, 1);
            cell.lowest = std::min(cell.lowest, r.turn);
            cell.highest = std::max(cell.highest, r.turn);
        }
    }
    for (const LiveShapes::RingCell &cell : std::as_const(cells))
        if (!cell.box.isNull())
            s->cells.append(cell);
    kept.push_back({key, s});
    return s;
}

// Where the composed layer's pixels lie for a box whose top left corner falls on device pixel
// `at`: the first pixel of its scratch picture, and the shapes' share of a pixel.
struct LayerPlace
{
    QPoint origin;
    QPointF offset;
};
LayerPlace layerPlace(QPointF at, qreal sweepWidth, qreal scale)
{
    // The ring reaches a little past the box; a margin of whole pixels keeps it.
    const int margin = int(std::ceil(sweepWidth * scale)) + 1;
    const QPoint origin(int(std::floor(at.x())) - margin, int(std::floor(at.y())) - margin);
    return {origin, QPointF(std::round((at.x() - origin.x()) * 16) / 16,
                            std::round((at.y() - origin.y()) * 16) / 16)};
}

// The sweep's colours round the turn, as the conical gradient is drawn clockwise.
const GradientTable &sweepTable(QColor primary, QColor secondary)
{
    QGradientStops ringStops;
    const QColor faint = ui::withAlpha(primary, vipsweep::kFaintAlpha);
    ringStops << QGradientStop(0.0, faint) << QGradientStop(1.0 - vipsweep::kFaintStop, faint)
              << QGradientStop(1.0 - vipsweep::kSecondaryStop, secondary)
              << QGradientStop(1.0 - vipsweep::kWhiteStop,
                               ui::withAlpha(Qt::white, vipsweep::kWhiteAlpha))
              << QGradientStop(1.0 - vipsweep::kPrimaryStop, primary) << QGradientStop(1.0, faint);
    return cachedTable(1, primary.rgba(), secondary.rgba(), ringStops);
}

// The longest run of one colour in `table`, which may wrap round its end: its first entry and
// its length.
std::pair<int, int> flatRun(const GradientTable &table)
{
    int bestStart = 0;
    int best = 0;
    for (int i = 0; i < kStops;) {
        int n = 1;
        while (n < kStops && table[size_t((i + n) % kStops)] == table[size_t(i)])
            ++n;
        if (n > best) {
            best = n;
            bestStart = i;
        }
        i += n;
    }
    // A run that wraps: the entries at the end lead into those at the start.
    if (best < kStops && table.front() == table.back()) {
        int head = 0;
        while (table[size_t(head)] == table.front())
            ++head;
        int tail = 0;
        while (table[size_t(kStops - 1 - tail)] == table.back())
            ++tail;
        if (head + tail > best)
            return {kStops - tail, head + tail};
    }
    return {bestStart, best};
}

qint64 areaOf(const QRect &r)
{
    return qint64(r.width()) * r.height();
}
} // namespace

namespace vipparts {
QList<QRect> paintParts(const QPainter &p, const QRegion &within)
{
    QList<QRect> rects(within.begin(), within.end());
    const QTransform device = p.deviceTransform();
    const QPaintEngine *engine = p.paintEngine();
    if (rects.size() < 2 || !engine || device.type() > QTransform::TxScale ||
        std::abs(device.m11() - std::round(device.m11())) > 1e-9 || device.m11() != device.m22())
        return rects;
    const QRegion clip = engine->systemClip();
    if (clip.isEmpty() || !(clip - device.map(within)).isEmpty())
        return rects;
    constexpr qint64 kSlack = 1024; // pixels a join may add outside the region
    QList<QRect> parts;
    QList<qsizetype> partOf(rects.size(), -1); // the part each rectangle went into
    for (qsizetype k = 0; k < rects.size(); ++k) {
        const QRect &r = rects[k];
        bool joined = false;
        // Rectangles come row band by row band: a neighbour is one of the last parts.
        for (qsizetype i = parts.size() - 1; i >= 0 && i >= parts.size() - 3 && !joined; --i) {
            const QRect u = parts[i] | r;
            if (areaOf(u) > areaOf(parts[i]) + areaOf(r) + kSlack)
                continue;
            // What the join adds must hold no other rectangle, or that one would be blended
            // twice.
            bool clear = true;
            for (qsizetype j = 0; j < rects.size() && clear && rects[j].top() <= u.bottom(); ++j)
                clear = j == k || partOf[j] == i || !rects[j].intersects(u);
            if (!clear)
                continue;
            parts[i] = u;
            partOf[k] = i;
            joined = true;
        }
        if (!joined) {
            partOf[k] = parts.size();
            parts.append(r);
        }
    }
    return parts;
}
} // namespace vipparts

bool TilmoVipLiveEffectPainter::paintComposed(QPainter &p, const QRectF &box,
                                              const QList<QRect> &within) const
{
    const QTransform device = p.deviceTransform();
    if (device.type() > QTransform::TxScale || !qFuzzyCompare(device.m11(), device.m22()) ||
        device.m11() <= 0 || box.isEmpty())
        return false;
    const qreal scale = device.m11();
    // The layer sits on whole device pixels; the box's share of a pixel is part of its shape.
    const LayerPlace place = layerPlace(device.map(box.topLeft()), sweepWidth(), scale);
    const QPoint origin = place.origin;
    const QPointF offset = place.offset;
    const auto shapes = liveShapes(box.size(), radius_, sweepWidth(), scale, offset);
    QImage &out = shapes->scratch;
    const int w = out.width();
    auto *px = reinterpret_cast<QRgb *>(out.bits());

    // The sheen: a linear band between its two points, inside the rounded box.
    const Sheen s = sheen();
    const QRectF local(QPointF(), box.size());
    const QPointF p1 = offset + alignmentPoint(local, s.from) * scale;
    const QPointF d = (alignmentPoint(local, s.to) - alignmentPoint(local, s.from)) * scale;
    const qreal dd = QPointF::dotProduct(d, d);
    const bool banded = dd > 0 && d.x() > 0;
    const GradientTable *band = nullptr;
    const BandLines *bandLinesAt = nullptr;
    qreal stepX = 0;
    if (banded) {
        QGradientStops stops;
        for (int i = 0; i < 4; ++i)
            stops << QGradientStop(i / 3.0, s.colors[size_t(i)]);
        band = &cachedTable(0, s.colors[1].rgba(), s.colors[2].rgba(), stops);
        stepX = d.x() / dd * (kStops - 1);
        // Keyed by the band's width alone: the two points move together, and the difference
        // of the moving points would change in its last bits from frame to frame.
        const qreal keyX = (vipsheen::kTo.x() - vipsheen::kFrom.x()) * box.width() / 2 * scale;
        const qreal keyY = (vipsheen::kTo.y() - vipsheen::kFrom.y()) * box.height() / 2 * scale;
        // A row's run starts where the band begins or, on a row the band entered left of the
        // box, that far into it: a line holds the band's whole span along a row, which on a box
        // taller than about 0.83 of its width is longer than the row.
        const int span = int(std::ceil((keyX * keyX + keyY * keyY) / keyX)) + 4;
        bandLinesAt =
            &bandLines({s.colors[1].rgba(), s.colors[2].rgba()}, *band,
                       keyX / (keyX * keyX + keyY * keyY) * (kStops - 1), std::max(w, span));
    }

    // The sweep: the ring's colours turn, its shape does not.
    const GradientTable &sweep = sweepTable(primary_, secondary_);
    const float turn = float(sweepTurn() * (kStops - 1));

    // The parts of the layer to make, in its pixels: all of it, or what `within` covers.
    // Each part is drawn under a clip of its own rectangle, so a device pixel two parts share
    // is blended once.
    QList<std::pair<QRect, QRect>> parts; // in the layer's pixels, and as given
    if (within.isEmpty())
        parts.append({out.rect(), QRect()});
    else
        for (const QRect &r : within)
            if (const QRect part =
                    device.mapRect(QRectF(r)).toAlignedRect().translated(-origin) & out.rect();
                !part.isEmpty())
                parts.append({part, r});

    // On a whole pixel ratio the parts meet on pixel edges: no clip is needed.
    const bool wholeRatio = std::abs(scale - std::round(scale)) < 1e-9;
    const QTransform world = p.worldTransform();
    for (const auto &[part, given] : parts) {
        // Nothing to make where neither the band nor the ring reaches.
        const bool ringIn = shapes->ringRows[part.bottom() + 1] > shapes->ringRows[part.top()];
        bool bandIn = false;
        if (banded) {
            const qreal a = p1.x() - (part.top() + 0.5 - p1.y()) * d.y() / d.x();
            const qreal b = p1.x() - (part.bottom() + 0.5 - p1.y()) * d.y() / d.x();
            bandIn = std::max(a, b) + dd / d.x() + 1 >= part.left() &&
                     std::min(a, b) - 1 <= part.right() + 1;
        }
        if (!ringIn && !bandIn)
            continue;
        for (int y = part.top(); y <= part.bottom(); ++y)
            std::fill_n(px + y * w + part.left(), part.width(), QRgb(0));
        for (int y = part.top(); bandIn && y <= part.bottom(); ++y) {
            const GradientTable &table = *band;
            const BandLines &lines = *bandLinesAt;
            // Past both points the band is transparent: only the columns between them.
            const qreal x0 = p1.x() - (y + 0.5 - p1.y()) * d.y() / d.x();
            const int from = std::max(part.left(), int(std::floor(x0 - 0.5)));
            const int to = std::min(part.right() + 1, int(std::ceil(x0 + dd / d.x())) + 1);
            qreal pos = ((from + 0.5 - x0) * d.x() / dd) * (kStops - 1) + 0.5;
            const quint8 *inside = shapes->inside.constData() + y * w;
            QRgb *row = px + y * w;
            const auto [wholeFrom, wholeTo] = shapes->whole[size_t(y)];
            int x = from;
            auto weighed = [&](auto more) {
                for (; x < to && more(); ++x, pos += stepX) {
                    if (inside[x] == 0 || pos < 0)
                        continue;
                    row[x] = scaled(table[std::min(int(pos), kStops - 1)], inside[x]);
                }
            };
            // Up to where the box covers whole and the band has begun, then the run that
            // copies the band as it is, then the rest.
            weighed([&] { return x < wholeFrom || pos < 0; });
            if (const int run = std::min(to, wholeTo); x < run) {
                // Every pixel of a row sits at the same share of a pixel on the band: the run
                // is a copy of the band's line at that share.
                const qreal u = x + 0.5 - x0;
                int n = int(std::floor(u));
                int share = int(std::lround((u - n) * kShares));
                if (share == kShares) {
                    share = 0;
                    ++n;
                }
                // Never past the line's end: what the line does not hold is weighed below.
                const int count = std::min(run - x, lines.width + 1 - n);
                if (n >= -1 && count > 0) {
                    const QRgb *line = lines.at(share) + n + 1;
                    std::copy(line, line + count, row + x);
                    pos += count * stepX;
                    x += count;
                }
            }
            weighed([] { return true; });
        }

        // The ring's pixels of the part's rows, row by row; a row's pixels run left to right,
        // so only those from the part's left edge are looked at.
        const LiveShapes::RingPixel *ring = std::as_const(shapes->ring).constData();
        for (int y = part.top(); ringIn && y <= part.bottom(); ++y) {
            const LiveShapes::RingPixel *rowEnd = ring + shapes->ringRows[y + 1];
            const LiveShapes::RingPixel *first =
                std::lower_bound(ring + shapes->ringRows[y], rowEnd, y * w + part.left(),
                                 [](const LiveShapes::RingPixel &r, int at) { return r.at < at; });
            for (const LiveShapes::RingPixel *it = first; it != rowEnd; ++it) {
                const LiveShapes::RingPixel &r = *it;
                const int x = r.at - y * w;
                if (x > part.right())
                    break;
                // The turn is never negative: a mask wraps it as the modulo would.
                const QRgb c = scaled(sweep[int(r.turn + turn) & (kStops - 1)], r.cover);
                QRgb &under = px[r.at];
                // Mostly nothing of the sheen lies under the ring.
                under = under ? over(c, under) : c;
            }
        }

        // Drawn in slices, as every layer here is.
        p.save();
        if (!given.isNull() && !wholeRatio)
            p.setClipRect(given, Qt::IntersectClip);
        p.setWorldTransform(device.inverted() * world);
        constexpr int kRows = 48;
        for (int y = part.top(); y <= part.bottom(); y += kRows) {
            const int rows = std::min(kRows, part.bottom() + 1 - y);
            const QImage slice(out.constScanLine(y) + part.left() * 4, part.width(), rows,
                               out.bytesPerLine(), out.format());
            p.drawImage(QPointF(origin.x() + part.left(), origin.y() + y), slice);
        }
        p.restore();
    }
    return true;
}

QRegion TilmoVipLiveEffectPainter::sweepRegionSince(const TilmoVipLiveEffectPainter &before,
                                                    const QRectF &box, qreal dpr,
                                                    QPointF deviceAt) const
{
    if (before.primary_ != primary_ || before.secondary_ != secondary_ ||
        before.radius_ != radius_ || before.large_ != large_ || box.isEmpty() || dpr <= 0)
        return sweepRegion(box);
    const LayerPlace place = layerPlace(deviceAt, sweepWidth(), dpr);
    const auto shapes = liveShapes(box.size(), radius_, sweepWidth(), dpr, place.offset);
    const auto [runStart, runLength] = flatRun(sweepTable(primary_, secondary_));
    const float turns[2] = {float(before.sweepTurn() * (kStops - 1)),
                            float(sweepTurn() * (kStops - 1))};
    // A cell whose pixels all look the table up inside its one-colour run, before and after,
    // shows the same: the run of faint colour that trails the bright spot.
    auto flatAt = [&](const LiveShapes::RingCell &cell, float turn) {
        const int first = int(cell.lowest + turn);
        const int span = int(cell.highest + turn) - first;
        return ((first - runStart) & (kStops - 1)) + span < runLength;
    };
    QRegion region;
    for (const LiveShapes::RingCell &cell : std::as_const(shapes->cells)) {
        if (flatAt(cell, turns[0]) && flatAt(cell, turns[1]))
            continue;
        const QRectF onDevice(cell.box.translated(place.origin));
        region +=
            QRectF(box.topLeft() + (onDevice.topLeft() - deviceAt) / dpr, onDevice.size() / dpr)
                .toAlignedRect();
    }
    return region;
}

void TilmoVipLiveEffectPainter::paintSheen(QPainter &p, const QRectF &box) const
{
    const QRectF inner =
        box.adjusted(vipsheen::kInset, vipsheen::kInset, -vipsheen::kInset, -vipsheen::kInset);
    const Sheen s = sheen();
    const QPointF p1 = alignmentPoint(box, s.from);
    const QPointF p2 = alignmentPoint(box, s.to);
    // Past its two points the band is transparent: only the strip between them is filled.
    const QPointF d = p2 - p1;
    const qreal dd = QPointF::dotProduct(d, d);
    if (dd <= 0 || d.x() <= 0)
        return;
    qreal left = inner.right();
    qreal right = inner.left();
    for (qreal k : {0.0, dd})
        for (qreal y : {inner.top(), inner.bottom()}) {
            const qreal x = p1.x() + (k - (y - p1.y()) * d.y()) / d.x();
            left = std::min(left, x);
            right = std::max(right, x);
        }
    const QRectF strip =
        QRectF(QPointF(left, inner.top()), QPointF(right, inner.bottom())).intersected(inner);
    if (strip.isEmpty())
        return;
    QLinearGradient band(p1, p2);
    for (int i = 0; i < 4; ++i)
        band.setColorAt(i / 3.0, s.colors[size_t(i)]);
    vipslices::fillPath(p, roundedBox(inner, radius_), QBrush(band), strip.adjusted(-1, 0, 1, 0));
}

void TilmoVipLiveEffectPainter::paintSweep(QPainter &p, const QRectF &box) const
{
    const QRectF inner =
        box.adjusted(vipsheen::kInset, vipsheen::kInset, -vipsheen::kInset, -vipsheen::kInset);
    // Qt's conical gradient runs counter-clockwise from its angle: stops are mirrored and the
    // start turned back, so the colours run clockwise from angle 0 turned by the phase.
    QConicalGradient sweep(box.center(), -360.0 * sweepTurn());
    const QColor faint = ui::withAlpha(primary_, vipsweep::kFaintAlpha);
    sweep.setColorAt(1.0, faint);
    sweep.setColorAt(1.0 - vipsweep::kPrimaryStop, primary_);
    sweep.setColorAt(1.0 - vipsweep::kWhiteStop, ui::withAlpha(Qt::white, vipsweep::kWhiteAlpha));
    sweep.setColorAt(1.0 - vipsweep::kSecondaryStop, secondary_);
    sweep.setColorAt(1.0 - vipsweep::kFaintStop, faint);
    sweep.setColorAt(0.0, faint);
    vipslices::fillPath(p, strokeOutline(inner, radius_, sweepWidth()), QBrush(sweep),
                        box.adjusted(-4, -4, 4, 4));
}

void TilmoVipLiveEffectPainter::_paintAurora(QPainter &p, const QRectF &box,
                                             const QList<QRect> &within) const
{
    // The blurred stroke is the same picture on every frame; only its alpha breathes.
    const qreal dpr = vipsprites::devicePixelRatio(p);
    const qreal margin = std::ceil(3 * vipaurora::kSigma + auroraWidth());
    const QSizeF size = box.size() + QSizeF(2 * margin, 2 * margin);
    // The key's text, made once per look: every card asks for it on every frame.
    struct Named
    {
        std::array<qreal, 6> look;
        QString key;
    };
    static std::vector<Named> named;
    const std::array<qreal, 6> look{qreal(primary_.rgb()), box.width(), box.height(), radius_,
                                    auroraWidth(),         dpr};
    auto it =
        std::find_if(named.begin(), named.end(), [&](const Named &n) { return n.look == look; });
    if (it == named.end()) {
        if (named.size() > 32)
            named.clear();
        named.push_back({look, QStringLiteral("vipcard-aurora/%1/%2x%3/%4/%5/%6")
                                   .arg(QString::number(primary_.rgb(), 16))
                                   .arg(box.width())
                                   .arg(box.height())
                                   .arg(radius_)
                                   .arg(auroraWidth())
                                   .arg(dpr)});
        it = std::prev(named.end());
    }
    const QString &key = it->key;
    const QPixmap glow = vipsprites::cached(key, [&] {
        QImage img((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter q(&img);
            q.setRenderHint(QPainter::Antialiasing);
            q.scale(dpr, dpr);
            QColor solid = primary_;
            solid.setAlpha(255);
            q.setPen(QPen(solid, auroraWidth()));
            q.setBrush(Qt::NoBrush);
            const QRectF local(QPointF(margin, margin), box.size());
            q.drawRoundedRect(local.adjusted(vipsheen::kInset, vipsheen::kInset, -vipsheen::kInset,
                                             -vipsheen::kInset),
                              radius_, radius_);
        }
        ui::blurImage(img, vipaurora::kSigma * dpr);
        QPixmap pm = QPixmap::fromImage(std::move(img));
        pm.setDevicePixelRatio(dpr);
        return pm;
    });
    const qreal opacity = p.opacity();
    p.setOpacity(opacity * auroraAlpha());
    const QRect inked = vipsprites::inkedPart(glow);
    // On whole device pixels: drawn in slices from half a pixel, rounding would leave a row
    // of the glow out where one slice ends and the next begins. A blur moved by half a pixel
    // is the same blur.
    QPointF at = box.topLeft() - QPointF(margin, margin);
    if (const QTransform device = p.deviceTransform();
        device.type() <= QTransform::TxScale && device.m11() > 0 && device.m22() > 0) {
        const QPointF onDevice = device.map(at);
        at = device.inverted().map(QPointF(std::round(onDevice.x()), std::round(onDevice.y())));
    }
    if (within.isEmpty()) {
        vipslices::drawPixmap(p, at + QPointF(inked.topLeft()) / dpr, glow, inked);
    } else {
        // Only the glow's pixels under each part, and only where the glow lies, each part
        // under a clip of its own, so a device pixel two parts share is blended once. On a
        // whole ratio the parts meet on pixel edges and need no clip.
        const bool wholeRatio = std::abs(dpr - std::round(dpr)) < 1e-9;
        const QRegion glowAt = auroraRegion(box);
        for (const QRect &part : within)
            for (const QRect &strip : glowAt) {
                const QRect r = part & strip;
                const QRect source =
                    QRectF((QPointF(r.topLeft()) - at) * dpr, QSizeF(r.size()) * dpr)
                        .toAlignedRect() &
                    inked;
                if (r.isEmpty() || source.isEmpty())
                    continue;
                if (wholeRatio) {
                    vipslices::drawPixmap(p, at + QPointF(source.topLeft()) / dpr, glow, source);
                    continue;
                }
                p.save();
                p.setClipRect(r, Qt::IntersectClip);
                vipslices::drawPixmap(p, at + QPointF(source.topLeft()) / dpr, glow, source);
                p.restore();
            }
    }
    p.setOpacity(opacity);
}

} // namespace tilmo
