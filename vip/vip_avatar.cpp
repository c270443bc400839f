#include "vip/vip_avatar.h"

#include "platform/base/assets.h"
#include "platform/io/network_image.h"
#include "platform/ui/fonts.h"
#include "platform/ui/paint.h"
#include "platform/ui/pixmap_cache.h"
#include "shell/look_helpers.h"
#include "shell/theme.h"
#include "vip/vip_model.h"
#include "vip/vip_sprites.h"

#include <QFontMetricsF>
#include <QImage>
#include <QJsonValue>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tilmo {

namespace {

int decodeWidth(qreal logical, int low, int high)
{
    return std::clamp(int(std::lround(vipavatar::kDecodeFactor * logical)), low, high);
}

// The part of a square-ish picture that covers a square, centred.
QRectF coverSquare(const QSizeF &source)
{
    const qreal side = std::min(source.width(), source.height());
    return QRectF((source.width() - side) / 2, (source.height() - side) / 2, side, side);
}

// A built-in picture as the toolkit would decode it: `width` pixels wide.
QPixmap decodedAt(const QString &key, int width)
{
    const QPixmap full = QPixmap::fromImage(decodeAsset(key));
    if (full.isNull() || full.width() == width)
        return full;
    return full.scaledToWidth(width, Qt::SmoothTransformation);
}

// The same, kept for the sprites built beside this one: a tier's frame goes round every
// avatar of that tier and size. Only the scaled copy is kept, not the full picture beside it.
QPixmap sharedDecodedAt(const QString &key, int width)
{
    return vipsprites::part(QStringLiteral("asset@%1|%2").arg(width).arg(key),
                            [&] { return decodedAt(key, width); });
}

// `photo` covering the circle `box` (device pixels), with an anti-aliased edge.
void paintRoundPhoto(QPainter &p, const QRectF &box, const QPixmap &photo)
{
    if (photo.isNull() || box.isEmpty())
        return;
    const QSize side(int(std::ceil(box.width())), int(std::ceil(box.height())));
    const QPixmap texture = photo.copy(coverSquare(photo.size()).toAlignedRect())
                                .scaled(side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QBrush brush(texture);
    brush.setTransform(QTransform::fromTranslate(box.x(), box.y()));
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawEllipse(box);
}

QRectF scaled(const QRectF &r, qreal k)
{
    return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k);
}

// The picture cache's key for a look, from its parts. A seat grid asks for the same dozen
// looks on every frame, and formatting the key afresh each time cost more than the lookup it
// is for (about three times a plain blit's bookkeeping): the keys made last are kept.
QString pictureKey(const QString &frame, int number, qint64 photo, qreal size, bool framed,
                   qreal dpr)
{
    struct Made
    {
        QString frame;
        int number;
        qint64 photo;
        qreal size;
        bool framed;
        qreal dpr;
        QString key;
    };
    constexpr std::size_t kKept = 64;
    static std::vector<Made> made;
    for (const Made &m : made)
        if (m.number == number && m.photo == photo && m.size == size && m.framed == framed &&
            m.dpr == dpr && m.frame == frame)
            return m.key;
    const QString key = ui::pixmapKey(QStringLiteral("vipAvatar|%1|%2|%3|%4|%5")
                                          .arg(frame)
                                          .arg(number)
                                          .arg(photo)
                                          .arg(size)
                                          .arg(framed),
                                      dpr);
    if (made.size() >= kKept)
        made.erase(made.begin());
    made.push_back({frame, number, photo, size, framed, dpr, key});
    return key;
}

} // namespace

// ---- framed avatar ---------------------------------------------------------------------

TilmoVipAvatar::TilmoVipAvatar(QString tier, int avatar, QString customAvatarUrl, QString baseUrl,
                               qreal size, QWidget *parent)
    : TilmoVipAvatar(VipAvatarLook{std::move(tier), avatar, std::move(customAvatarUrl),
                                   std::move(baseUrl), size},
                     parent)
{
}

TilmoVipAvatar::TilmoVipAvatar(VipAvatarLook look, QWidget *parent)
    : QWidget(parent)
    , look_(std::move(look))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    connect(&NetworkImages::instance(), &NetworkImages::settled, this, [this](const QString &url) {
        if (url == photoUrl(look_))
            update();
    });
}

void TilmoVipAvatar::setLook(const VipAvatarLook &look)
{
    if (look == look_)
        return;
    look_ = look;
    setFixedSize(sizeHint());
    update();
}

QSize TilmoVipAvatar::sizeHint() const
{
    const int side = int(std::ceil(std::max<qreal>(0, look_.size)));
    return QSize(side, side);
}

int TilmoVipAvatar::avatarNumber(int avatar)
{
    return tilmoAvatarNumber(QJsonValue(avatar));
}

QString TilmoVipAvatar::photoUrl(const VipAvatarLook &look)
{
    return resolveTilmoMediaUrl(look.baseUrl, look.customAvatarUrl);
}

VipAvatarGeometry TilmoVipAvatar::geometryFor(VipTier tier, qreal size)
{
    using namespace vipavatar;
    VipAvatarGeometry g;
    g.framed = !vipPaletteFor(tier).frameAsset.isEmpty();
    const qreal d = (g.framed ? kFramedPhoto : kPlainPhoto) * size;
    const qreal top = g.framed ? kFramedCentreY * size - d / 2 : (size - d) / 2;
    g.photoBox = QRectF((size - d) / 2, top, d, d);
    g.photoDecodeWidth = decodeWidth(d, kPhotoDecodeMin, kPhotoDecodeMax);
    g.frameDecodeWidth = g.framed ? decodeWidth(size, kFrameDecodeMin, kFrameDecodeMax) : 0;
    return g;
}

TilmoVipAvatar::Photo TilmoVipAvatar::photoState(const VipAvatarLook &look)
{
    const QString url = photoUrl(look);
    if (url.isEmpty())
        return Photo::BuiltIn;
    NetworkImages &images = NetworkImages::instance();
    const int width = geometryFor(vipTierFromCode(look.tier), look.size).photoDecodeWidth;
    if (!images.image(url, width).isNull())
        return Photo::Remote;
    return images.hasFailed(url) ? Photo::BuiltIn : Photo::Loading;
}

QPixmap TilmoVipAvatar::render(const VipAvatarLook &look, qreal dpr)
{
    const VipTier tier = vipTierFromCode(look.tier);
    const VipAvatarGeometry g = geometryFor(tier, look.size);
    const int number = avatarNumber(look.avatar);
    const Photo state = photoState(look);
    QPixmap remote;
    if (state == Photo::Remote)
        remote = NetworkImages::instance().image(photoUrl(look), g.photoDecodeWidth);
    const QString frameKey = vipPaletteFor(tier).frameAsset;
    const QString key =
        pictureKey(frameKey, number, state == Photo::Remote ? remote.cacheKey() : qint64(state),
                   look.size, g.framed, dpr);
    return vipsprites::cached(key, [&] {
        const int side = std::max(1, int(std::ceil(look.size * dpr)));
        QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPixmap photo;
        if (state == Photo::Remote)
            photo = remote;
        else if (state == Photo::BuiltIn)
            // Not kept: one photo rarely goes round more than one sprite (one per tier and
            // size a user shows at), and a screen of them held for a moment cost 0.4 MB.
            photo = decodedAt(tilmoAvatarAsset(QJsonValue(number)), g.photoDecodeWidth);
        // Everything is laid out in device pixels, so edges land where they will be seen.
        QRectF circle = scaled(g.photoBox, dpr);
        if (!g.framed) {
            const qreal border = vipavatar::kPlainBorderWidth * dpr;
            p.setPen(QPen(ui::argb(vipavatar::kPlainBorder), border));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(circle.adjusted(border / 2, border / 2, -border / 2, -border / 2));
            circle.adjust(border, border, -border, -border);
        }
        paintRoundPhoto(p, circle, photo);
        if (g.framed) {
            const QPixmap frame = sharedDecodedAt(frameKey, g.frameDecodeWidth);
            if (!frame.isNull()) {
                QSizeF fit = QSizeF(frame.size())
                                 .scaled(look.size * dpr, look.size * dpr, Qt::KeepAspectRatio);
                const QRectF target((look.size * dpr - fit.width()) / 2,
                                    (look.size * dpr - fit.height()) / 2, fit.width(),
                                    fit.height());
                p.drawPixmap(target, frame, frame.rect());
            }
        }
        p.end();
        QPixmap pm = QPixmap::fromImage(img);
        pm.setDevicePixelRatio(dpr);
        return pm;
    });
}

void TilmoVipAvatar::paint(QPainter &p, QPointF topLeft, const VipAvatarLook &look)
{
    if (look.size <= 0)
        return;
    // A plain blit: a smooth transform would resample the whole picture every frame.
    vipsprites::blit(p, topLeft, render(look, vipsprites::devicePixelRatio(p)));
}

void TilmoVipAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QPointF(0, 0), look_);
}

// ---- tier badge ------------------------------------------------------------------------

namespace {

QFont badgeFont(VipBadgeVariant variant)
{
    QFont f = theme::orbitron(TilmoVipBadge::style(variant).fontSize, vipbadge::kWeight);
    f.setLetterSpacing(QFont::AbsoluteSpacing, vipbadge::kLetterSpacing);
    return f;
}

int variantIndex(VipBadgeVariant v)
{
    return int(v);
}

} // namespace

TilmoVipBadge::TilmoVipBadge(VipTier tier, bool compact, bool large, QWidget *parent)
    : QWidget(parent)
    , tier_(tier)
    , variant_(variantFor(compact, large))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setTier(tier_);
}

void TilmoVipBadge::setTier(VipTier tier)
{
    tier_ = tier;
    setFixedSize(sizeHint());
    // No label: no box and no layout spacing either. Only undo our own hiding, and never
    // turn a parentless badge into a window.
    const bool empty = pillSize(tier_, variant_).isEmpty();
    if (empty && !hiddenForNoLabel_) {
        hide();
        hiddenForNoLabel_ = true;
    } else if (!empty && hiddenForNoLabel_) {
        hiddenForNoLabel_ = false;
        if (parentWidget())
            show();
    }
    update();
}

VipBadgeVariant TilmoVipBadge::variantFor(bool compact, bool large)
{
    if (large)
        return VipBadgeVariant::Large;
    return compact ? VipBadgeVariant::Compact : VipBadgeVariant::Normal;
}

const vipbadge::VariantStyle &TilmoVipBadge::style(VipBadgeVariant variant)
{
    switch (variant) {
    case VipBadgeVariant::Large:
        return vipbadge::kLarge;
    case VipBadgeVariant::Compact:
        return vipbadge::kCompact;
    case VipBadgeVariant::Normal:
        break;
    }
    return vipbadge::kNormal;
}

QSizeF TilmoVipBadge::pillSize(VipTier tier, VipBadgeVariant variant)
{
    const TilmoVipPalette &palette = vipPaletteFor(tier);
    if (palette.label.isEmpty())
        return QSizeF();
    // A chat row asks for it twice as it is drawn: the label is shaped once.
    const vipbadge::VariantStyle &s = style(variant);
    return QSizeF(ui::textAdvance(palette.label, badgeFont(variant)) + 2 * s.padX,
                  s.fontSize * vipbadge::kLineHeight + 2 * s.padY);
}

int TilmoVipBadge::overhang()
{
    // drawShadow's own reach: three sigmas of the blur and a pixel.
    return int(std::ceil(ui::blurSigma(vipbadge::kGlowBlur) * 3 + 1));
}

QColor TilmoVipBadge::fillEnd(VipTier tier)
{
    const TilmoVipPalette &palette = vipPaletteFor(tier);
    return ui::lerpColor(palette.badgeBg, palette.gradStart, vipbadge::kFillReach);
}

QPixmap TilmoVipBadge::render(VipTier tier, VipBadgeVariant variant, qreal dpr)
{
    const QSizeF pill = pillSize(tier, variant);
    if (pill.isEmpty())
        return QPixmap();
    const TilmoVipPalette &palette = vipPaletteFor(tier);
    const QString key = ui::pixmapKey(
        QStringLiteral("vipBadge|%1|%2").arg(palette.code).arg(variantIndex(variant)), dpr);
    return vipsprites::cached(key, [&] {
        using namespace vipbadge;
        const int m = overhang();
        const QSizeF box(pill.width() + 2 * m, pill.height() + 2 * m);
        QImage img((box * dpr).toSize().expandedTo(QSize(1, 1)),
                   QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QRectF rect(QPointF(m, m), pill);
        ui::drawBoxShadow(p, rect, kRadius, ui::withAlpha(palette.glow, kGlowAlpha), kGlowBlur);
        QLinearGradient fill(rect.topLeft(), rect.topRight());
        fill.setColorAt(0, palette.badgeBg);
        fill.setColorAt(1, fillEnd(tier));
        QPainterPath shape;
        shape.addRoundedRect(rect, kRadius, kRadius);
        p.fillPath(shape, fill);
        const qreal inset = kBorderWidth / 2;
        p.setPen(QPen(ui::withAlpha(palette.accent, kBorderAlpha), kBorderWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), kRadius - inset,
                          kRadius - inset);
        const QFont font = badgeFont(variant);
        const QFontMetricsF fm(font);
        const vipbadge::VariantStyle &s = style(variant);
        // The line box is 1.15 × the font size; the glyphs sit centred in it.
        const qreal lineBox = s.fontSize * kLineHeight;
        const qreal baseline = rect.top() + s.padY + (lineBox - fm.height()) / 2 + fm.ascent();
        p.setFont(font);
        p.setPen(palette.badgeText);
        p.drawText(QPointF(rect.left() + s.padX, baseline), palette.label);
        p.end();
        return QPixmap::fromImage(img);
    });
}

void TilmoVipBadge::paint(QPainter &p, QPointF pillTopLeft, VipTier tier, VipBadgeVariant variant)
{
    const QPixmap pm = render(tier, variant, vipsprites::devicePixelRatio(p));
    if (pm.isNull())
        return;
    const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawPixmap(pillTopLeft - QPointF(overhang(), overhang()), pm);
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

QRectF TilmoVipBadge::pillRect() const
{
    return QRectF(QPointF(overhang(), overhang()), pillSize(tier_, variant_));
}

QSize TilmoVipBadge::sizeHint() const
{
    const QSizeF pill = pillSize(tier_, variant_);
    if (pill.isEmpty())
        return QSize(0, 0);
    return QSize(int(std::ceil(pill.width())) + 2 * overhang(),
                 int(std::ceil(pill.height())) + 2 * overhang());
}

void TilmoVipBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, pillRect().topLeft(), tier_, variant_);
}

} // namespace tilmo
