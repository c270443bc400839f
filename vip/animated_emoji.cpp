#include "vip/animated_emoji.h"
#include "platform/base/image_format.h"

#include "platform/ui/fonts.h"
#include "platform/ui/paint.h"
#include "platform/ui/pixmap_cache.h"
#include "shell/emoji_helpers.h"

#include <QBuffer>
#include <QEasingCurve>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <cmath>

namespace tilmo {

namespace emoji3d {
constexpr qreal kGlyphShare = 0.78;
constexpr qreal kScaleFrom = 0.94;
constexpr qreal kScaleSpan = 0.12;
constexpr qreal kTiltSpan = 0.14; // radians over the whole swing
constexpr qreal kRise = 4;        // pixels over the whole swing
// The circle's two glows: violet around it, a soft shadow under it.
constexpr quint32 kGlow = 0x55A855F7;
constexpr qreal kGlowShare = 0.28; // its blur, of the size
constexpr qreal kGlowSpread = 0.5;
constexpr quint32 kCircleShadow = 0x44000000;
constexpr qreal kCircleShadowBlur = 6;
// The glyph's two shadows: dark below it, a gold haze around it.
constexpr quint32 kShadow = 0xAA000000;
constexpr qreal kShadowBlur = 6;
constexpr quint32 kGoldHaze = 0x66FFD56B;
constexpr qreal kGoldHazeBlur = 10;
constexpr qreal kShadowDrop = 3;
// Half the glyph picture's side, of the size: the glows fade out inside it.
constexpr qreal kPictureHalf = 1.0;
constexpr qint64 kMaxBytes = 4 * 1024 * 1024;
} // namespace emoji3d

using namespace emoji3d;

AnimatedEmojiFrames &AnimatedEmojiFrames::instance()
{
    static AnimatedEmojiFrames frames;
    return frames;
}

AnimatedEmojiFrames::AnimatedEmojiFrames() = default;

QPixmap AnimatedEmojiFrames::frameAt(const QString &url, qint64 elapsedMs)
{
    if (const auto it = loaded_.constFind(url); it != loaded_.constEnd()) {
        const Frames &f = *it;
        if (f.frames.size() == 1 || f.ends.last() <= 0)
            return f.frames.first();
        const qint64 t = elapsedMs % f.ends.last();
        const auto at = std::upper_bound(f.ends.begin(), f.ends.end(), int(t));
        return f.frames[std::min<qsizetype>(at - f.ends.begin(), f.frames.size() - 1)];
    }
    if (url.isEmpty() || offline_ || failed_.contains(url) || pending_.contains(url))
        return {};
    // Only the emoji service's own https pictures are fetched.
    const QUrl address(url);
    if (address.scheme() != QLatin1String("https")) {
        failed_.insert(url);
        return {};
    }
    if (!client_)
        client_ = new QNetworkAccessManager(this);
    pending_.insert(url);
    QNetworkReply *reply = client_->get(QNetworkRequest(address));
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        pending_.remove(url);
        const QByteArray bytes =
            reply->error() == QNetworkReply::NoError ? reply->read(kMaxBytes) : QByteArray();
        decode(url, bytes);
    });
    return {};
}

void AnimatedEmojiFrames::decode(const QString &url, const QByteArray &bytes)
{
    if (bytes.isEmpty()) {
        // Nothing came: asking the decoders about no bytes would load every image plugin.
        failed_.insert(url);
        return;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    pinImageFormat(reader);
    reader.setScaledSize(QSize(kDecodeSide, kDecodeSide));
    Frames f;
    int end = 0;
    while (f.frames.size() < kMaxFrames) {
        const QImage frame = reader.read();
        if (frame.isNull())
            break;
        f.frames.append(QPixmap::fromImage(frame));
        end += std::max(reader.nextImageDelay(), 0);
        f.ends.append(end);
        if (!reader.supportsAnimation() || !reader.canRead())
            break;
    }
    if (f.frames.isEmpty()) {
        failed_.insert(url);
        return;
    }
    loaded_.insert(url, std::move(f));
    Q_EMIT ready(url);
}

QRectF tilmo3DEmojiReach(const QRectF &box)
{
    // The glyph's picture is a square of the glow's diameter, drawn turned by up to half the
    // tilt, at up to the largest scale and lifted by up to half the rise; a pixel more for its
    // smooth edges.
    const qreal glowRadius = kPictureHalf * box.width();
    const qreal turn = kTiltSpan / 2;
    const qreal half =
        glowRadius * (kScaleFrom + kScaleSpan) * (std::cos(turn) + std::sin(turn)) + 1;
    const QPointF c = box.center();
    const QRectF glyph(c.x() - half, c.y() - half - kRise / 2, 2 * half, 2 * half + kRise);
    return glyph.united(box);
}

void paintTilmo3DEmojiGlyph(QPainter &p, const QRectF &box, const QString &emoji, double phase)
{
    static const QEasingCurve ease(QEasingCurve::InOutSine);
    const qreal c = ease.valueForProgress(std::clamp(phase, 0.0, 1.0));
    const qreal size = box.width();
    const qreal glowRadius = kPictureHalf * size;
    // The glows and the glyph drawn once upright, at the largest scale of the swing: a frame
    // only turns and scales the picture (a rotated glyph is rendered anew on every draw).
    const qreal side = 2 * glowRadius;
    const qreal zoom = kScaleFrom + kScaleSpan;
    const qreal dpr = ui::devicePixelRatio(p) * zoom;
    const QString look = QStringLiteral("emoji3d|%1|%2").arg(emoji).arg(qRound(size * 100));
    const QPixmap picture = ui::cachedPixmap(look, QSizeF(side, side), dpr, [&](QPainter &q) {
        q.setRenderHint(QPainter::Antialiasing);
        // The circle casts its glows; it has no fill of its own.
        QPainterPath circle;
        circle.addEllipse(QPointF(glowRadius, glowRadius), size / 2, size / 2);
        ui::drawShadow(q, circle, QColor::fromRgba(kGlow), kGlowShare * size, {}, kGlowSpread);
        ui::drawShadow(q, circle, QColor::fromRgba(kCircleShadow), kCircleShadowBlur,
                       QPointF(0, kShadowDrop));
        // The glyph and its soft shadows, blurred from its own shape.
        const qreal scale = ui::devicePixelRatio(q);
        QImage glyph((QSizeF(side, side) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        glyph.setDevicePixelRatio(scale);
        glyph.fill(Qt::transparent);
        {
            QPainter g(&glyph);
            g.setRenderHint(QPainter::Antialiasing);
            g.setFont(ui::cairo(kGlyphShare * size));
            g.setPen(Qt::white);
            g.drawText(QRectF(glowRadius - size / 2, glowRadius - size / 2, size, size),
                       Qt::AlignCenter, emoji);
        }
        auto shadowOf = [&](quint32 color, qreal blur) {
            QImage shadow = glyph.copy();
            {
                QPainter t(&shadow);
                t.setCompositionMode(QPainter::CompositionMode_SourceIn);
                t.fillRect(QRectF(0, 0, side, side), QColor::fromRgba(color));
            }
            ui::blurImage(shadow, ui::blurSigma(blur) * scale);
            return shadow;
        };
        const QRectF whole(0, 0, side, side);
        q.drawImage(whole.translated(0, kShadowDrop), shadowOf(kShadow, kShadowBlur));
        q.drawImage(whole, shadowOf(kGoldHaze, kGoldHazeBlur));
        q.drawImage(whole, glyph);
    });
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = box.center();
    // Scale, then tilt, then the rise, each about the centre.
    p.translate(centre.x(), centre.y() - kRise * (c - 0.5));
    p.rotate(qRadiansToDegrees((c - 0.5) * kTiltSpan));
    p.scale(kScaleFrom + kScaleSpan * c, kScaleFrom + kScaleSpan * c);
    p.drawPixmap(QRectF(-glowRadius, -glowRadius, side, side), picture, QRectF(picture.rect()));
    p.restore();
}

void paintTilmo3DEmoji(QPainter &p, const QRectF &box, const QString &emoji, double phase,
                       qint64 elapsedMs)
{
    const QPixmap frame =
        AnimatedEmojiFrames::instance().frameAt(animatedEmojiUrl(emoji), elapsedMs);
    if (frame.isNull()) {
        paintTilmo3DEmojiGlyph(p, box, emoji, phase);
        return;
    }
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(box, frame, QRectF(frame.rect()));
    p.restore();
}

} // namespace tilmo
