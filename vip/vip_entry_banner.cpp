/*
 * Draws the banner that announces who joined the room: wings, a card with a passing sheen, a
 * framed avatar, a badge, a shimmering name and a subtitle. The window's width gives a geometry,
 * layoutCard() places the card's contents from it, and paint() stacks the layers back to front.
 * What moves depends on the phase t alone: the widget stores it in setPhase() and hands it to the
 * static paint(), which can also draw on another painter. Pictures that stay the same between
 * frames sit in the sprite cache, and measurements in function statics that assume drawing on one
 * thread.
 */
#include "vip/vip_entry_banner.h"

#include "platform/base/assets.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "shell/theme.h"
#include "vip/vip_avatar.h"
#include "vip/vip_model.h"
#include "vip/vip_sprites.h"

#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tilmo {

using namespace vipbanner;

// Compactness is judged by the raw window width, but the height, the card and the wings' decode
// width follow g.width after its clamp. The width must therefore be settled first; on a very wide
// or very narrow window the other sizes stop changing with it.
VipEntryBannerGeometry vipEntryBannerGeometry(qreal w)
{
    VipEntryBannerGeometry g;
    g.compact = w < kCompactBelow;
    g.width = std::clamp(kWidthShare * w, kMinWidth, kMaxWidth);
    g.height = std::clamp(kHeightShare * g.width, kMinHeight, kMaxHeight);
    g.cardMaxWidth = std::clamp((g.compact ? kCardShareCompact : kCardShare) * g.width,
                                kCardMinWidth, kCardMaxWidth);
    g.cardMaxHeight = g.compact ? kCardMaxHeightCompact : kCardMaxHeight;
    g.wingsDecodeWidth =
        std::clamp(int(std::lround(kWingsDecodeShare * g.width)), kWingsDecodeMin, kWingsDecodeMax);
    g.avatarSize = g.compact ? kAvatarCompact : kAvatar;
    g.nameSize = g.compact ? kNameSizeCompact : kNameSize;
    g.subtitleSize = g.compact ? kSubtitleSizeCompact : kSubtitleSize;
    return g;
}

// An empty result means the tier has no wings; both paintedRect() and paint() test for that before
// asking for a picture.
QString vipEntryWingsAsset(const QString &tier)
{
    if (tier == QLatin1String("owner") || tier == QLatin1String("king") ||
        tier == QLatin1String("queen"))
        return QStringLiteral("assets/vip/wings_") + tier + QStringLiteral(".png");
    return QString();
}

QString vipEntrySubtitle(const QString &tier)
{
    if (tier == QLatin1String("owner"))
        return QStringLiteral("شرّف الغرفة مالك التطبيق");
    if (tier == QLatin1String("king"))
        return QStringLiteral("انضم الملك إلى الغرفة");
    if (tier == QLatin1String("queen"))
        return QStringLiteral("انضمت الملكة إلى الغرفة");
    return QStringLiteral("انضم إلى الغرفة");
}

// Five colours to a tier, one for each entry of shimmer::kStops and in the same order; with fewer,
// the shimmer text draws nothing at all. White stands third, at stop 0.52, as the peak of the
// shine. A tier without a list of its own gets the gold one.
QList<QColor> vipMetallicColors(const QString &tier)
{
    auto list = [](std::initializer_list<quint32> argb) {
        QList<QColor> colors;
        for (quint32 c : argb)
            colors.append(QColor::fromRgba(c));
        return colors;
    };
    if (tier == QLatin1String("king"))
        return list({0xFF38BDF8, 0xFFBAE6FD, 0xFFFFFFFF, 0xFF7BE8FF, 0xFF0284C7});
    if (tier == QLatin1String("queen"))
        return list({0xFFF472B6, 0xFFFCE7F3, 0xFFFFFFFF, 0xFFFFB2C8, 0xFFDB2777});
    return list({0xFFD97706, 0xFFFFE082, 0xFFFFFFFF, palette::kGold, 0xFFB45309});
}

// A triangle wave between 1 and 0 for t from 0 up. With kPulsePeriods * t at 0, 0.5, 1 and 1.5 it
// gives 1, 0.5, 0 and 0.5, so it starts at its peak and has no jump where fmod wraps.
qreal vipEntryPulse(double t)
{
    return std::abs(std::fmod(kPulsePeriods * t, 2.0) - 1);
}

qreal vipEntryWingsScale(double t)
{
    return 1 + kWingsPulse * vipEntryPulse(t);
}

// A sawtooth: it climbs steadily from -kSheenLead, times kSheenScale, and drops back each time
// kSheenSpeed * t passes another kSheenPeriod. The result is a shift in alignment units, where 2
// is the full width of the card.
qreal vipEntrySheen(double t)
{
    return kSheenScale * (std::fmod(kSheenSpeed * t, kSheenPeriod) - kSheenLead);
}

// ---- shimmer text --------------------------------------------------------------------------

namespace shimmer {
constexpr double kSpeed = 3;
constexpr double kPeriod = 2;
constexpr double kLead = 0.5;
constexpr qreal kStops[] = {0, 0.45, 0.52, 0.65, 1.0};
// Alignment coordinates of the gradient's ends, with x moved by kTravel times the shift. The shift
// runs from -0.5 up to 1.5, so the ends go from -2.6 and -1.0 to nearly 2.2 and 3.8. The white
// stop is thus outside the box, which spans -1 to 1, at both ends of the run, and the jump back
// does not show it vanishing in mid-text.
constexpr qreal kFromX = -1.4, kFromY = -0.3, kToX = 0.2, kToY = 0.3, kTravel = 2.4;
} // namespace shimmer

namespace {

QFont spaced(const ShimmerTextStyle &style)
{
    QFont f = style.font;
    if (style.letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
    return f;
}

// Clear space to leave on each side of the text, in logical pixels. Three sigmas hold practically
// all of a Gaussian blur, and one more pixel takes the antialiased edge. shimmerMask(), reach()
// and paint() must all use this same value, or the text shifts against its box.
qreal glowRoom(const ShimmerTextStyle &style)
{
    return style.glow.alpha() > 0 ? std::ceil(ui::blurSigma(style.glowBlur) * 3 + 1) : 1;
}

// A point given as an alignment inside `box`: (-1, -1) its top-left corner, (1, 1) the
// bottom-right one.
QPointF aligned(const QRectF &box, qreal ax, qreal ay)
{
    return QPointF(box.center().x() + ax * box.width() / 2,
                   box.center().y() + ay * box.height() / 2);
}

// What the text paints, glyphs and glow, as coverage only.
QImage shimmerMask(const QString &text, const ShimmerTextStyle &style, qreal dpr)
{
    // Whatever changes the mask's pixels has to be in this key. The shine colours and the phase
    // are left out on purpose: they are applied in paint(), so one mask serves all frames of a
    // name.
    const QString key = QStringLiteral("shimmerMask|%1|%2|%3|%4|%5|%6|%7")
                            .arg(text, style.font.toString())
                            .arg(style.letterSpacing)
                            .arg(style.lineHeight)
                            .arg(style.glow.rgba())
                            .arg(style.glowBlur)
                            .arg(dpr);
    // Pixmaps hold the cache; the mask is read back as an image once per use.
    const QPixmap pm = vipsprites::cached(key, [&] {
        const QFont font = spaced(style);
        const QFontMetricsF fm(font);
        const QSizeF box = TilmoMetallicShimmerText::size(text, style);
        const qreal room = glowRoom(style);
        // At least one pixel each way, since a painter cannot open on an empty image.
        const QSize px =
            ((box + QSizeF(2 * room, 2 * room)) * dpr).toSize().expandedTo(QSize(1, 1));
        // Centres the font's own height in the line box. With a box 30 high and a font height of
        // 40 the offset is -5, so a tight line height lets the glyphs reach beyond the box equally
        // at top and bottom.
        const qreal baseline = room + (box.height() - fm.height()) / 2 + fm.ascent();
        auto draw = [&](QImage &img, const QColor &color) {
            QPainter ip(&img);
            ip.setRenderHint(QPainter::TextAntialiasing);
            ip.scale(dpr, dpr);
            ip.setFont(font);
            ip.setPen(color);
            ip.drawText(QPointF(room, baseline), text);
        };
        QImage img(px, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        if (style.glow.alpha() > 0) {
            draw(img, style.glow);
            // The image is still in plain device pixels here, with the scale applied by the
            // painter, so the blur needs dpr too. The glyphs are drawn after the blur to stay
            // sharp over their own glow.
            ui::blurImage(img, ui::blurSigma(style.glowBlur) * dpr);
        }
        draw(img, Qt::white);
        QPixmap out = QPixmap::fromImage(img);
        out.setDevicePixelRatio(dpr);
        return out;
    });
    return pm.toImage();
}

} // namespace

// The layout box of the text without its glow. A font set in points reports a pixel size of -1,
// and the line height then multiplies the metrics' height instead.
QSizeF TilmoMetallicShimmerText::size(const QString &text, const ShimmerTextStyle &style)
{
    const QFontMetricsF fm(spaced(style));
    return QSizeF(fm.horizontalAdvance(text), style.font.pixelSize() > 0
                                                  ? style.font.pixelSize() * style.lineHeight
                                                  : fm.height() * style.lineHeight);
}

// The box grown by the glow's room, relative to the text's top-left corner, hence the negative
// origin.
QRectF TilmoMetallicShimmerText::reach(const QString &text, const ShimmerTextStyle &style)
{
    const qreal room = glowRoom(style);
    return QRectF(QPointF(-room, -room), size(text, style) + QSizeF(2 * room, 2 * room));
}

qreal TilmoMetallicShimmerText::shift(double t)
{
    return std::fmod(shimmer::kSpeed * t, shimmer::kPeriod) - shimmer::kLead;
}

// Fills a scratch picture with the moving gradient, keeps of it what the mask covers, and blits
// the result. The mask counts by its alpha only, so the glow takes the shine's colours as well,
// and of the style's glow colour just the opacity matters.
void TilmoMetallicShimmerText::paint(QPainter &p, QPointF topLeft, const QString &text,
                                     const ShimmerTextStyle &style, const QList<QColor> &colors,
                                     double t)
{
    if (text.isEmpty() || colors.size() < int(std::size(shimmer::kStops)))
        return;
    const qreal dpr = vipsprites::devicePixelRatio(p);
    const QImage mask = shimmerMask(text, style, dpr);
    const qreal room = glowRoom(style);
    // Offset by the room because the mask has its glow margin before the text. The gradient is
    // measured on the text box, so a wider glow does not change the shine's speed or slant.
    const QRectF box(QPointF(room, room), size(text, style)); // in the mask's logical frame
    const qreal s = shift(t);
    QLinearGradient shine(aligned(box, shimmer::kTravel * s + shimmer::kFromX, shimmer::kFromY),
                          aligned(box, shimmer::kTravel * s + shimmer::kToX, shimmer::kToY));
    for (int i = 0; i < int(std::size(shimmer::kStops)); ++i)
        shine.setColorAt(shimmer::kStops[i], colors[i]);
    // Only where the glow or the glyphs ink: the glow's room is mostly left clear.
    static thread_local qint64 inkedOf = 0; // the mask the bounds are of, not held
    static thread_local QRect inked;
    // Finding the bounds scans the picture, so it is done again only when the mask's cache key
    // changes. Zero is the key of a null image, so the first real mask is measured.
    if (inkedOf != mask.cacheKey()) {
        inkedOf = mask.cacheKey();
        inked = ui::inkedBounds(mask);
    }
    if (inked.isEmpty())
        return;
    const QRectF inkedLogical(QPointF(inked.topLeft()) / dpr, QSizeF(inked.size()) / dpr);
    // One scratch picture reused frame after frame: the shine, cut to the text's coverage;
    // clear outside the inked part.
    static thread_local QImage scratch;
    static thread_local QRect scratchInked;
    // The fill below touches the inked rectangle alone. When that rectangle, the size or the ratio
    // changes, the scratch must start clear, or pieces of the previous text would remain outside
    // the new clip.
    if (scratch.size() != mask.size() || scratch.devicePixelRatio() != dpr ||
        scratchInked != inked) {
        scratch = QImage(mask.size(), QImage::Format_ARGB32_Premultiplied);
        scratch.setDevicePixelRatio(dpr);
        scratch.fill(Qt::transparent);
        scratchInked = inked;
    }
    {
        QPainter sp(&scratch);
        sp.setClipRect(inkedLogical);
        // Source mode overwrites the previous frame instead of blending with it, which is why the
        // scratch needs no clearing between frames. DestinationIn then multiplies the shine by the
        // mask's alpha.
        sp.setCompositionMode(QPainter::CompositionMode_Source);
        sp.fillRect(QRectF(QPointF(0, 0), mask.deviceIndependentSize()), shine);
        sp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        sp.drawImage(QPointF(0, 0), mask);
    }
    p.save();
    // The rest of the scratch is transparent: drawing it would change nothing.
    p.setClipRect(inkedLogical.translated(topLeft - QPointF(room, room)).adjusted(-1, -1, 1, 1),
                  Qt::IntersectClip);
    p.drawImage(topLeft - QPointF(room, room), scratch);
    p.restore();
}

// ---- the banner ----------------------------------------------------------------------------

namespace {

// Where everything on the card goes, in logical pixels from the card's own top-left corner;
// paint() adds the card's position.
struct CardLayout
{
    QSizeF size;
    QRectF avatar;
    QPointF badge; // the pill's top-left corner
    VipBadgeVariant badgeVariant = VipBadgeVariant::Normal;
    QRectF name;
    ShimmerTextStyle nameStyle;
    QRectF subtitle;
    ui::GlowText subtitleText;
};

ShimmerTextStyle nameStyle(const QString &tier, qreal size)
{
    ShimmerTextStyle s;
    s.font = theme::cairo(size, kNameWeight);
    s.letterSpacing = kNameSpacing;
    s.lineHeight = kNameLineHeight;
    s.glow = vipPaletteFor(tier).glow;
    s.glowBlur = kNameGlowBlur;
    return s;
}

ui::GlowText subtitleText(const QString &tier, qreal size)
{
    ui::GlowText g;
    g.text = vipEntrySubtitle(tier);
    g.font = theme::cairo(size, kSubtitleWeight);
    g.color = vipPaletteFor(tier).badgeText;
    g.glow = QColor::fromRgbF(0, 0, 0, float(kSubtitleShadowOpacity));
    g.glowBlur = kSubtitleShadowBlur;
    return g;
}

// The card takes the full cardMaxWidth, however short the name, and its height follows the taller
// of the avatar and the text column. Name and subtitle are measured, and shrunk if needed, before
// the height is worked out, since a smaller font makes a lower column.
CardLayout measureCard(const VipEntryBannerLook &look, const VipEntryBannerGeometry &g)
{
    CardLayout l;
    const qreal padX = g.compact ? kPadXCompact : kPadX;
    const qreal padY = g.compact ? kPadYCompact : kPadY;
    const qreal width = g.cardMaxWidth;
    const qreal column = std::max<qreal>(0, width - 2 * padX - g.avatarSize - kAvatarGap - kEndGap);

    l.badgeVariant = TilmoVipBadge::variantFor(g.compact, false);
    const QSizeF badge = TilmoVipBadge::pillSize(look.tier, l.badgeVariant);

    // Name and subtitle shrink to the column's width, never grow.
    l.nameStyle = nameStyle(look.tier, g.nameSize);
    QSizeF name = TilmoMetallicShimmerText::size(look.nickname, l.nameStyle);
    if (name.width() > column && name.width() > 0) {
        // A name 300 wide in a column of 200 gives k = 2/3. Font size, letter spacing and glow
        // blur shrink together so the name keeps its look; the line height is already a factor of
        // the font size. It is then measured again, because fonts do not scale exactly in
        // proportion.
        const qreal k = column / name.width();
        l.nameStyle = nameStyle(look.tier, g.nameSize * k);
        l.nameStyle.letterSpacing = kNameSpacing * k;
        l.nameStyle.glowBlur = kNameGlowBlur * k;
        name = TilmoMetallicShimmerText::size(look.nickname, l.nameStyle);
    }
    l.subtitleText = subtitleText(look.tier, g.subtitleSize);
    QSizeF subtitle = ui::glowTextSize(l.subtitleText);
    if (subtitle.width() > column && subtitle.width() > 0) {
        l.subtitleText = subtitleText(look.tier, g.subtitleSize * column / subtitle.width());
        subtitle = ui::glowTextSize(l.subtitleText);
    }

    const qreal columnHeight =
        badge.height() + kBadgeGap + name.height() + kNameGap + subtitle.height();
    // The cap wins over the content: a column taller than the card makes the starting y below
    // negative, and the overflow is shared between top and bottom.
    const qreal height = std::min(g.cardMaxHeight, std::max(g.avatarSize, columnHeight) + 2 * padY);
    l.size = QSizeF(width, height);
    // Right to left: the avatar at the right, the column after it, the end gap at the left.
    l.avatar = QRectF(width - padX - g.avatarSize, (height - g.avatarSize) / 2, g.avatarSize,
                      g.avatarSize);
    // The column starts after the left padding and the end gap, and its right end lies kAvatarGap
    // short of the avatar. Badge, name and subtitle are centred on its middle line, not on the
    // card's.
    const qreal columnLeft = padX + kEndGap;
    const qreal centreX = columnLeft + column / 2;
    qreal y = (height - columnHeight) / 2;
    l.badge = QPointF(centreX - badge.width() / 2, y);
    y += badge.height() + kBadgeGap;
    l.name = QRectF(QPointF(centreX - name.width() / 2, y), name);
    y += name.height() + kNameGap;
    l.subtitle = QRectF(QPointF(centreX - subtitle.width() / 2, y), subtitle);
    return l;
}

// Every frame of a banner asks twice (its painted part, its paint); one banner plays at a time.
const CardLayout &layoutCard(const VipEntryBannerLook &look, const VipEntryBannerGeometry &g)
{
    struct Last
    {
        QString tier;
        QString nickname;
        VipEntryBannerGeometry g;
        CardLayout layout;
    };
    static std::optional<Last> last;
    if (!last || last->tier != look.tier || last->nickname != look.nickname || !(last->g == g))
        last = Last{look.tier, look.nickname, g, measureCard(look, g)};
    return last->layout;
}

// The width is part of the key, so a picture wanted at two widths is held twice. A picture that
// fails to decode comes back null, and the callers test for it.
QPixmap decodedPicture(const QString &key, int width)
{
    return vipsprites::cached(QStringLiteral("banner@%1|%2").arg(width).arg(key), [&] {
        // Only the scaled copy is kept: the full picture is not cached beside it.
        const QPixmap full = QPixmap::fromImage(decodeAsset(key));
        if (full.isNull() || full.width() == width)
            return full;
        return full.scaledToWidth(width, Qt::SmoothTransformation);
    });
}

// Where the wings go in `box` at phase t: fitted inside it, breathing with the pulse.
QRectF wingsTarget(const QPixmap &pic, const QRectF &box, double t)
{
    const QSizeF fitted = QSizeF(pic.size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QSizeF drawn = fitted * vipEntryWingsScale(t);
    return QRectF(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
}

// The part of the wings picture that is not transparent, in its pixels; measured once a picture.
QRect wingsInked(const QString &key, const QPixmap &pic)
{
    static QHash<QString, QRect> inked;
    const QString k = key + QStringLiteral("|%1x%2").arg(pic.width()).arg(pic.height());
    if (auto it = inked.constFind(k); it != inked.constEnd())
        return *it;
    return *inked.insert(k, ui::inkedBounds(pic.toImage()));
}

// Names both the cached picture and its opaque core in opaqueCore(). Anything new that alters the
// card's pixels has to be added here, or a core measured on one picture would be used for another.
QString cardBackgroundKey(const QString &tier, QSizeF size, qreal dpr)
{
    return QStringLiteral("bannerCard|%1|%2x%3|%4")
        .arg(tier)
        .arg(size.width())
        .arg(size.height())
        .arg(dpr);
}

// The card's glows, fill and border: the same for every frame of a banner.
QPixmap cardBackground(const QString &tier, QSizeF size, qreal dpr)
{
    const QString key = cardBackgroundKey(tier, size, dpr);
    return vipsprites::cached(key, [&] {
        const TilmoVipPalette &palette = vipPaletteFor(tier);
        // The margin holds the shadows outside the card. paint() places the picture kOverhang up
        // and left of the card, and paintedRect() grows the card by the same amount.
        const qreal room = kOverhang;
        QImage img(((size + QSizeF(2 * room, 2 * room)) * dpr).toSize(),
                   QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        img.setDevicePixelRatio(dpr);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF card(QPointF(room, room), size);
            ui::drawBoxShadow(p, card, kCardRadius, ui::withAlpha(palette.glow, kGlowOpacity),
                              kGlowBlur, {}, kGlowSpread);
            ui::drawBoxShadow(p, card, kCardRadius, ui::argb(kShade), kShadeBlur);
            // Runs from right to left, like the card's layout. Stops are spread evenly, three
            // colours landing at 0, 0.5 and 1; a single colour goes to 0, which avoids dividing by
            // zero.
            QLinearGradient fill(card.topRight(), card.topLeft());
            const QList<QColor> &stops = palette.cardGradient;
            for (qsizetype i = 0; i < stops.size(); ++i)
                fill.setColorAt(stops.size() > 1 ? qreal(i) / (stops.size() - 1) : 0, stops[i]);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(card, kCardRadius, kCardRadius);
            const qreal border = TilmoVipEntryBanner::cardBorder(tier);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(palette.accent, border));
            // A pen is centred on its path, so the path is moved in by half the border to keep the
            // stroke within the card's edge. For a border of 2 the path is 1 inside and the stroke
            // covers 0 to 2; the radius shrinks by the same half.
            p.drawRoundedRect(card.adjusted(border / 2, border / 2, -border / 2, -border / 2),
                              kCardRadius - border / 2, kCardRadius - border / 2);
        }
        QPixmap pm = QPixmap::fromImage(img);
        pm.setDevicePixelRatio(dpr);
        return pm;
    });
}

// The part of a card picture that is wholly opaque, in its pixels: while the banner is at full
// opacity nothing drawn under it shows. Two rectangles, one wide and one tall, that leave
// the rounded corners out.
QRegion opaqueCore(const QString &key, const QPixmap &picture)
{
    constexpr int kMaxInset = 32;
    static QHash<QString, QRegion> found;
    if (auto it = found.constFind(key); it != found.constEnd())
        return *it;
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    const int cx = w / 2;
    const int cy = h / 2;
    // Each row's opaque run through the middle column.
    QList<std::pair<int, int>> runs(h, {0, -1});
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        if (qAlpha(line[cx]) != 255)
            continue;
        int a = cx;
        int b = cx;
        while (a > 0 && qAlpha(line[a - 1]) == 255)
            --a;
        while (b < w - 1 && qAlpha(line[b + 1]) == 255)
            ++b;
        runs[y] = {a, b};
    }
    // The rows about the middle one whose runs cover the middle row's run less k on each side.
    auto coreFor = [&](int k) {
        const int left = runs[cy].first + k;
        const int right = runs[cy].second - k;
        if (right < left)
            return QRect();
        auto covers = [&](int y) {
            return runs[y].first <= left && runs[y].second >= right;
        };
        int top = cy;
        int bottom = cy;
        while (top > 0 && covers(top - 1))
            --top;
        while (bottom < h - 1 && covers(bottom + 1))
            ++bottom;
        return QRect(QPoint(left, top), QPoint(right, bottom));
    };
    auto area = [](const QRegion &r) {
        qint64 a = 0;
        for (const QRect &rect : r)
            a += qint64(rect.width()) * rect.height();
        return a;
    };
    QRegion core;
    if (runs[cy].second >= runs[cy].first) {
        QRect wide;
        // First the largest single rectangle is found, then the second one that adds most to it.
        // Areas are taken from the united region, whose rectangles do not overlap, so the shared
        // part counts once.
        for (int k = 0; k <= kMaxInset; ++k)
            if (const QRect r = coreFor(k); area(QRegion(r)) > area(QRegion(wide)))
                wide = r;
        core = QRegion(wide);
        for (int k = 0; k <= kMaxInset; ++k)
            if (const QRegion both = QRegion(wide) | coreFor(k); area(both) > area(core))
                core = both;
    }
    return *found.insert(key, core);
}

// Where a picture blitted with its top-left corner at `topLeft` lands on `p`'s device, when it
// is a plain copy at full opacity; else nothing.
std::optional<QPoint> plainBlitAt(const QPainter &p, QPointF topLeft, const QPixmap &picture)
{
    const QTransform device = p.deviceTransform();
    const qreal dpr = picture.devicePixelRatio();
    if (p.opacity() < 1 || device.type() > QTransform::TxScale ||
        !qFuzzyCompare(device.m11(), dpr) || !qFuzzyCompare(device.m22(), dpr))
        return std::nullopt;
    // As vipsprites::blit places it.
    const QPointF at = device.map(topLeft);
    return QPoint(int(std::round(at.x())), int(std::round(at.y())));
}

// The sheen's gradient over the card at phase t: transparent, the accent, transparent.
QLinearGradient sheenGradient(const QRectF &card, const QString &tier, double t)
{
    const qreal m = vipEntrySheen(t);
    QLinearGradient sheen(aligned(card, m - 1.5, -0.4), aligned(card, m - 0.7, 0.4));
    const QColor accent = vipPaletteFor(tier).accent;
    QColor clear = accent;
    clear.setAlpha(0);
    sheen.setColorAt(0, clear);
    sheen.setColorAt(0.5, ui::withAlpha(accent, kSheenOpacity));
    sheen.setColorAt(1, clear);
    return sheen;
}

// The card inside its edge, where the sheen passes.
QPainterPath sheenPath(const QRectF &card, const QString &tier)
{
    const qreal border = TilmoVipEntryBanner::cardBorder(tier);
    QPainterPath inner;
    inner.addRoundedRect(card.adjusted(border, border, -border, -border), kCardClipRadius,
                         kCardClipRadius);
    return inner;
}

} // namespace

qreal TilmoVipEntryBanner::cardBorder(const QString &tier)
{
    return tier == QLatin1String("owner") ? kOwnerBorder : kBorder;
}

// The bounds of what paint() draws at this phase: the card with its shadows, joined with the inked
// part of the wings. They hold for t alone, because the wings change size with the pulse.
QRectF TilmoVipEntryBanner::paintedRect(const QRectF &area, const VipEntryBannerLook &look,
                                        double t, const VipEntryBannerGeometry &g)
{
    const QRectF box(area.center() - QPointF(g.width / 2, g.height / 2), QSizeF(g.width, g.height));
    const QRectF card = cardRect(box, look, g);
    QRectF painted = card.adjusted(-kOverhang, -kOverhang, kOverhang, kOverhang);
    const QString wings = vipEntryWingsAsset(look.tier);
    if (!wings.isEmpty()) {
        const QPixmap pic = decodedPicture(wings, g.wingsDecodeWidth);
        const QRect inked = pic.isNull() ? QRect() : wingsInked(wings, pic);
        if (!inked.isEmpty()) {
            const QRectF target = wingsTarget(pic, box, t);
            const qreal kx = target.width() / pic.width();
            const qreal ky = target.height() / pic.height();
            // A smooth scale reaches a source pixel's neighbours.
            painted |= QRectF(target.left() + (inked.left() - 1) * kx,
                              target.top() + (inked.top() - 1) * ky, (inked.width() + 2) * kx,
                              (inked.height() + 2) * ky);
        }
    }
    return painted;
}

// The part of the card the slanted band can touch, empty when the band is off the card. The tier
// affects only the gradient's colours, so an empty one will do here.
QRectF TilmoVipEntryBanner::sheenReach(const QRectF &card, double t)
{
    const QLinearGradient sheen = sheenGradient(card, QString(), t);
    const QPointF from = sheen.start();
    const QPointF d = sheen.finalStop() - from;
    if (d.x() <= 0)
        return card;
    const qreal length2 = QPointF::dotProduct(d, d);
    // Along a row y the gradient goes from 0 at x = from.x - (y - from.y) d.y / d.x to 1 at
    // length2 / d.x further right.
    const qreal left = from.x() - (card.bottom() - from.y()) * d.y() / d.x();
    const qreal right = from.x() + (length2 - (card.top() - from.y()) * d.y()) / d.x();
    return QRectF(QPointF(left - 2, card.top()), QPointF(right + 2, card.bottom())) & card;
}

QRectF TilmoVipEntryBanner::cardRect(const QRectF &box, const VipEntryBannerLook &look,
                                     const VipEntryBannerGeometry &g)
{
    const QSizeF size = layoutCard(look, g).size;
    return QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

// Centres the banner in the area and draws wings, card, sheen and then the row of contents, in
// that order. The painter's state is put back at the end, and the inner saves keep the clips of
// the wings and the sheen away from later layers.
void TilmoVipEntryBanner::paint(QPainter &p, const QRectF &area, const VipEntryBannerLook &look,
                                double t, const VipEntryBannerGeometry &g)
{
    const qreal dpr = vipsprites::devicePixelRatio(p);
    const QRectF box(area.center() - QPointF(g.width / 2, g.height / 2), QSizeF(g.width, g.height));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    const CardLayout l = layoutCard(look, g);
    const QRectF card(box.center() - QPointF(l.size.width() / 2, l.size.height() / 2), l.size);
    const QPixmap background = cardBackground(look.tier, l.size, dpr);
    const QPointF backgroundAt = card.topLeft() - QPointF(kOverhang, kOverhang);

    // Wings, fitted inside the box and breathing with the pulse.
    const QString wings = vipEntryWingsAsset(look.tier);
    if (!wings.isEmpty()) {
        const QPixmap pic = decodedPicture(wings, g.wingsDecodeWidth);
        if (!pic.isNull()) {
            const QRectF target = wingsTarget(pic, box, t);
            p.save();
            // Not where the opaque card goes over them: that part never shows.
            if (const std::optional<QPoint> at = plainBlitAt(p, backgroundAt, background)) {
                // The core is in the picture's pixels, and plainBlitAt() has just confirmed that
                // these equal device pixels, so a plain shift puts it in place.
                const QRegion core =
                    opaqueCore(cardBackgroundKey(look.tier, l.size, dpr), background)
                        .translated(*at);
                if (!core.isEmpty()) {
                    const QTransform world = p.worldTransform();
                    const QTransform toDevice = p.deviceTransform();
                    const QRect reach =
                        toDevice.mapRect(target).toAlignedRect().adjusted(-1, -1, 1, 1);
                    // Set in device pixels, where the card's picture lands.
                    p.setWorldTransform(toDevice.inverted() * world);
                    p.setClipRegion(QRegion(reach) - core, Qt::IntersectClip);
                    p.setWorldTransform(world);
                }
            }
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawPixmap(target, pic, QRectF(pic.rect()));
            p.restore();
        }
    }

    // The card.
    vipsprites::blitWhole(p, backgroundAt, background);

    // The sheen passes over the card inside its edge: filled only where its band is.
    const QPainterPath inner = sheenPath(card, look.tier);
    if (const QRectF reach = sheenReach(card, t) & inner.boundingRect(); !reach.isEmpty()) {
        p.save();
        // Limits the fill to the band's surroundings, which saves work without changing the
        // picture, as the gradient is clear beyond it. The extra pixel keeps the clip's edge off
        // the band.
        p.setClipRect(reach.adjusted(-1, -1, 1, 1), Qt::IntersectClip);
        p.fillPath(inner, sheenGradient(card, look.tier, t));
        p.restore();
    }

    // The row: framed avatar, then the badge, the shining name and the subtitle.
    VipAvatarLook avatar;
    avatar.tier = look.tier;
    avatar.avatar = look.avatar;
    avatar.customAvatarUrl = look.customAvatarUrl;
    avatar.baseUrl = look.baseUrl;
    avatar.size = g.avatarSize;
    TilmoVipAvatar::paint(p, card.topLeft() + l.avatar.topLeft(), avatar);
    TilmoVipBadge::paint(p, card.topLeft() + l.badge, look.tier, l.badgeVariant);
    TilmoMetallicShimmerText::paint(p, card.topLeft() + l.name.topLeft(), look.nickname,
                                    l.nameStyle, vipMetallicColors(look.tier), t);
    ui::drawGlowText(p, card.topLeft() + l.subtitle.topLeft(), l.subtitleText);
    p.restore();
}

// ---- the widget ----------------------------------------------------------------------------

TilmoVipEntryBanner::TilmoVipEntryBanner(VipEntryBannerLook look, QWidget *parent)
    : QWidget(parent)
    , look_(std::move(look))
{
    setObjectName(QStringLiteral("vipEntryBanner"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Starts without a tap handler, which also lets mouse events pass to whatever is under the
    // banner.
    setOnTap({});
}

void TilmoVipEntryBanner::setPhase(double t)
{
    t_ = t;
    update();
}

// An empty function turns tapping off: the widget then ignores the mouse and loses its hand
// cursor. Attribute, cursor and handler change together here, so onTap_ should not be set anywhere
// else.
void TilmoVipEntryBanner::setOnTap(std::function<void()> onTap)
{
    onTap_ = std::move(onTap);
    setAttribute(Qt::WA_TransparentForMouseEvents, !onTap_);
    if (onTap_)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

// The width the geometry is built from: the one set explicitly if positive, else that of the
// window holding the banner. The widget's own width would not do, as it may itself come from
// sizeHint().
qreal TilmoVipEntryBanner::windowWidth() const
{
    if (windowWidth_ > 0)
        return windowWidth_;
    return window() ? window()->width() : width();
}

QSize TilmoVipEntryBanner::sizeHint() const
{
    const VipEntryBannerGeometry g = vipEntryBannerGeometry(windowWidth());
    return QSizeF(g.width, g.height).toSize();
}

// Uses the same geometry as sizeHint(). If the widget is given another size, the banner keeps its
// own and is centred in the widget.
void TilmoVipEntryBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(rect()), look_, t_, vipEntryBannerGeometry(windowWidth()));
}

void TilmoVipEntryBanner::mouseReleaseEvent(QMouseEvent *event)
{
    // Counts as a tap only if the left button is released inside the widget, so dragging off
    // before letting go cancels it. The handler is tested first because calling an empty
    // std::function throws.
    if (onTap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        onTap_();
}

} // namespace tilmo
