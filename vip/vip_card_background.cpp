#include "vip/vip_card_background.h"

#include "platform/base/assets.h"
#include "platform/ui/paint.h"
#include "platform/ui/pixmap_cache.h"
#include "vip/vip_sprites.h"

#include <QConicalGradient>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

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

// ---- slices ----

namespace vipslices {
namespace {
// Rows per slice, in device pixels: a blend touches one span a row, a fill up to six.
constexpr int kBlendRows = 48;
constexpr int kFillRows = 12;
} // namespace

void drawPixmap(QPainter &p, QPointF at, const QPixmap &picture)
{
    if (picture.isNull())
        return;
    const qreal dpr = picture.devicePixelRatio();
    const int w = picture.width();
    // Drawn one to one: a smooth transform would resample the picture on every frame.
    const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int y = 0; y < picture.height(); y += kBlendRows) {
        const int rows = std::min(kBlendRows, picture.height() - y);
        p.drawPixmap(QRectF(at.x(), at.y() + y / dpr, w / dpr, rows / dpr), picture,
                     QRectF(0, y, w, rows));
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

void fillPath(QPainter &p, const QPainterPath &shape, const QBrush &brush, const QRectF &within)
{
    const QRectF area = shape.boundingRect().intersected(within);
    if (area.isEmpty())
        return;
    const qreal step = kFillRows / vipsprites::devicePixelRatio(p);
    for (qreal y = area.top(); y < area.bottom(); y += step) {
        p.save();
        p.setClipRect(QRectF(area.left() - 1, y, area.width() + 2, step), Qt::IntersectClip);
        p.fillPath(shape, brush);
        p.restore();
    }
}
} // namespace vipslices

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
    QImageReader reader(assetPath(key_));
    int at = 0;
    while (reader.canRead()) {
        QImage frame = reader.read();
        if (frame.isNull())
            break;
        if (frame.width() > vipcardbg::kMaxFrameWidth)
            frame = frame.scaledToWidth(vipcardbg::kMaxFrameWidth, Qt::SmoothTransformation);
        frames_ << frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const int delay = reader.nextImageDelay();
        at += delay > 0 ? delay : kDefaultFrameMs;
        endsMs_ << at;
        if (reader.imageCount() > 0 && frames_.size() >= reader.imageCount())
            break;
    }
    loopMs_ = frames_.size() > 1 ? at : 0;
    if (loopMs_ > 0) {
        clock_ = new ui::AnimationController(std::chrono::milliseconds(loopMs_), this);
        connect(clock_, &ui::AnimationController::ticked, this, &VipEffectMovie::showAt);
    }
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
    if (--watchers_ == 0 && clock_)
        clock_->stop(); // keeps its place: the next watcher goes on from this frame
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
    const QString key = QStringLiteral("%1x%2/%3/%4")
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(radius)
                            .arg(opacity);
    auto it = covers_.find(key);
    if (it == covers_.end()) {
        if (covers_.size() >= kCoverSizesKept)
            covers_.clear();
        it = covers_.insert(key, QList<QPixmap>(frameCount()));
    }
    QPixmap &slot = (*it)[current_];
    if (slot.isNull()) {
        const QImage &frame = frames_[current_];
        QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter q(&out);
        q.setRenderHint(QPainter::Antialiasing);
        q.setRenderHint(QPainter::SmoothPixmapTransform);
        q.setClipPath(roundedBox(QRectF(out.rect()), radius));
        q.setOpacity(opacity);
        const QRectF target(out.rect());
        q.drawImage(target, frame, ui::coverSource(QSizeF(frame.size()), target));
        q.end();
        slot = QPixmap::fromImage(std::move(out));
    }
    return slot;
}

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
    return ui::cachedPixmap(look, size, dpr, [&](QPainter &p) {
        const QRectF box(QPointF(), size);
        QLinearGradient fill(box.topLeft(), box.bottomLeft());
        fill.setColorAt(0, shade[0]);
        fill.setColorAt(0.5, shade[1]);
        fill.setColorAt(1, shade[2]);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawPath(roundedBox(box, radius_));
    });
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
    const qreal m = std::fmod(vipsheen::kCycle * t_, vipsheen::kCycle);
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
    const qreal g = std::abs(std::sin(2 * std::numbers::pi * t_));
    return (vipaurora::kBase + vipaurora::kSwing * g) * vipaurora::kScale;
}

void TilmoVipLiveEffectPainter::paint(QPainter &p, const QRectF &box) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintSheen(p, box);
    paintSweep(p, box);
    _paintAurora(p, box);
    p.restore();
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

void TilmoVipLiveEffectPainter::_paintAurora(QPainter &p, const QRectF &box) const
{
    // The blurred stroke is the same picture on every frame; only its alpha breathes.
    const qreal dpr = vipsprites::devicePixelRatio(p);
    const qreal margin = std::ceil(3 * vipaurora::kSigma + auroraWidth());
    const QSizeF size = box.size() + QSizeF(2 * margin, 2 * margin);
    const QString key = QStringLiteral("vipcard-aurora/%1/%2x%3/%4/%5/%6")
                            .arg(QString::number(primary_.rgb(), 16))
                            .arg(box.width())
                            .arg(box.height())
                            .arg(radius_)
                            .arg(auroraWidth())
                            .arg(dpr);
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
    vipslices::drawPixmap(p, box.topLeft() - QPointF(margin, margin), glow);
    p.setOpacity(opacity);
}

} // namespace tilmo
