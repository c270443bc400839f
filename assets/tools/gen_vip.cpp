// The VIP tiers' avatar frames and entrance wings: owner in gold with a jewelled crown,
// king in ice blue with a crystal crown, queen in rose with a pearl tiara.

#include "assets/tools/generator.h"

#include <QConicalGradient>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>

#include <cmath>
#include <numbers>

namespace tilmo::assetgen {

namespace {

// Paints two transparent PNGs for each row of a tier table: a round photo frame and a pair of
// wings. A registered callback walks the table and hands the same row to both painters, which take
// their colours, crown shape and file name from it. Each painter first gathers its outlines as
// paths, lays a blurred glow of them on the empty canvas, then paints the shapes from back to
// front over it. Small helpers build the outlines or draw jewels; those that draw leave their own
// pen and brush set on the painter, so later steps set theirs again.
constexpr double kPi = std::numbers::pi;

// The photo shows through a circle of 59 % of the side, centred at 56.2 % of the height.
constexpr int kFrameSide = 512;
// Both are fractions of kFrameSide: 512 puts the centre at y = 287.7 and gives a radius of 151
// pixels.
constexpr qreal kHoleCentreY = 0.562;
constexpr qreal kHoleRadius = 0.295;
// Ornament heights in frame pixels. frame() uses each one twice, for the outline and again to
// place its jewels, so the two stay in step.
constexpr qreal kJewelledH = 110;
constexpr qreal kCrystalH = 106;
constexpr qreal kTiaraH = 92;
constexpr int kWingsW = 960;
constexpr int kWingsH = 364;

struct TierArt
{
    // Goes into the file names, and its first letter seeds the twinkles on the wings, so it must
    // not be empty.
    const char *code;
    QColor light;  // highlights
    QColor mid;    // body of the metal
    QColor deep;   // shadows and outlines
    QColor accent; // second metal or warm tint
    QColor gem;    // main jewels
    QColor gemLight;
    QColor glow;
    // Picks the top ornament, and also the jewels: pearls for Tiara, diamond cuts for Crystal,
    // round stones for Jewelled.
    enum Crown { Jewelled, Crystal, Tiara } crown;
};

// The values are matched to the fields by position, and seven neighbours share one type, so
// swapped colours still compile.
const TierArt kTiers[] = {
    {"owner", QColor(0xFF, 0xF4, 0xC8), QColor(0xFF, 0xD5, 0x6B), QColor(0x7A, 0x4A, 0x08),
     QColor(0xFF, 0x8C, 0x00), QColor(0xE1, 0x1D, 0x48), QColor(0xFF, 0x9E, 0xB5),
     QColor(0xFF, 0xB8, 0x2E), TierArt::Jewelled},
    {"king", QColor(0xEC, 0xFD, 0xFF), QColor(0x7B, 0xE8, 0xFF), QColor(0x0B, 0x3B, 0x66),
     QColor(0x81, 0x8C, 0xF8), QColor(0x38, 0xBD, 0xF8), QColor(0xE0, 0xF7, 0xFF),
     QColor(0x38, 0xBD, 0xF8), TierArt::Crystal},
    {"queen", QColor(0xFF, 0xF0, 0xF6), QColor(0xFF, 0xB2, 0xC8), QColor(0x83, 0x14, 0x43),
     QColor(0xFF, 0xD5, 0x6B), QColor(0xF4, 0x72, 0xB6), QColor(0xFF, 0xE0, 0xEB),
     QColor(0xF4, 0x72, 0xB6), TierArt::Tiara},
};

// A soft glow of `shape` in `colour` under whatever is drawn next.
void glowUnder(QPainter &p, const QSize &size, const QPainterPath &shape, const QColor &colour,
               int radius)
{
    // The blur needs a layer of its own; run on the canvas, it would smear whatever is already
    // there.
    QImage glow(size, QImage::Format_ARGB32_Premultiplied);
    glow.fill(Qt::transparent);
    {
        // The inner scope ends this painter before boxBlur works on the image's pixels.
        QPainter gp(&glow);
        gp.setRenderHint(QPainter::Antialiasing);
        gp.fillPath(shape, colour);
    }
    boxBlur(glow, radius, 3);
    p.drawImage(0, 0, glow);
}

QColor alpha(QColor c, int a)
{
    // Works on a copy, so the colours in the tier table keep their own opacity.
    c.setAlpha(a);
    return c;
}

// Polished metal: a top-lit vertical sweep with a bright band.
QLinearGradient metal(const TierArt &t, qreal top, qreal bottom)
{
    // The ends are canvas coordinates, not fractions of the shape, so callers pass the shape's own
    // top and bottom; outside them the end colours simply continue.
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0, t.light);
    g.setColorAt(0.35, t.mid);
    g.setColorAt(0.55, t.deep.lighter(170));
    g.setColorAt(0.7, t.mid);
    g.setColorAt(1, t.deep);
    return g;
}

// A round stone has radius r; a diamond is r to each side but 1.25 r up and down. The painter is
// left with no pen and a white brush.
void gem(QPainter &p, QPointF c, qreal r, const TierArt &t, bool diamond)
{
    QPainterPath shape;
    if (diamond) {
        shape.moveTo(c + QPointF(0, -r * 1.25));
        shape.lineTo(c + QPointF(r, 0));
        shape.lineTo(c + QPointF(0, r * 1.25));
        shape.lineTo(c + QPointF(-r, 0));
        shape.closeSubpath();
    } else {
        shape.addEllipse(c, r, r);
    }
    // Centred up and to the left, as if lit from there. The far edge of a round stone is about
    // 1.53 r away, so a reach of 1.6 r brings it almost to the darkest stop.
    QRadialGradient fill(c - QPointF(r * 0.35, r * 0.4), r * 1.6);
    fill.setColorAt(0, t.gemLight);
    fill.setColorAt(0.45, t.gem);
    fill.setColorAt(1, t.gem.darker(260));
    // The outline grows with the stone but stops thinning below r = 7.5: a radius of 15 gives 2.4,
    // while 6.5 would give 1.04 and gets 1.2.
    p.setPen(QPen(t.deep, std::max<qreal>(1.2, r * 0.16)));
    p.setBrush(fill);
    p.drawPath(shape);
    // Sparkle.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawEllipse(c - QPointF(r * 0.35, r * 0.42), r * 0.26, r * 0.22);
}

// Takes no tier, because its colours are fixed; the gold crown and the tiara share it.
void pearl(QPainter &p, QPointF c, qreal r)
{
    QRadialGradient fill(c - QPointF(r * 0.4, r * 0.4), r * 1.5);
    fill.setColorAt(0, QColor(255, 255, 255));
    fill.setColorAt(0.5, QColor(0xFF, 0xE8, 0xF0));
    fill.setColorAt(1, QColor(0xC9, 0x8E, 0xA8));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(c, r, r);
}

// A four-pointed twinkle.
void twinkle(QPainter &p, QPointF c, qreal r, const QColor &colour)
{
    // Using the centre as control point pulls the sides inwards: the middle of a side lies 0.35 r
    // from the centre, where a straight edge would lie 0.71 r away.
    QPainterPath star;
    star.moveTo(c + QPointF(0, -r));
    star.quadTo(c, c + QPointF(r, 0));
    star.quadTo(c, c + QPointF(0, r));
    star.quadTo(c, c + QPointF(-r, 0));
    star.quadTo(c, c + QPointF(0, -r));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(star);
}

// y grows downwards, so base is the lower edge and base - height the middle tip. The five tip
// positions are written out again in frame() for the pearls, so a change here must be made there
// too.
QPainterPath jewelledCrown(qreal cx, qreal base, qreal height, qreal half)
{
    QPainterPath crown;
    // Lifts the valleys between the points clear of the base: they end up 0.42 and 0.46 of the
    // height above it.
    const qreal band = height * 0.24;
    crown.moveTo(cx - half, base);
    crown.lineTo(cx - half * 1.08, base - height * 0.78);
    crown.lineTo(cx - half * 0.55, base - band - height * 0.18);
    crown.lineTo(cx - half * 0.42, base - height * 0.92);
    crown.lineTo(cx - half * 0.18, base - band - height * 0.22);
    crown.lineTo(cx, base - height);
    crown.lineTo(cx + half * 0.18, base - band - height * 0.22);
    crown.lineTo(cx + half * 0.42, base - height * 0.92);
    crown.lineTo(cx + half * 0.55, base - band - height * 0.18);
    crown.lineTo(cx + half * 1.08, base - height * 0.78);
    crown.lineTo(cx + half, base);
    // A quadratic curve reaches half way to its control point, so the lower edge sags by 0.05 of
    // the height, 5.5 pixels for 110.
    crown.quadTo(cx, base + height * 0.1, cx - half, base);
    crown.closeSubpath();
    return crown;
}

QPainterPath crystalCrown(qreal cx, qreal base, qreal height, qreal half)
{
    QPainterPath crown;
    crown.moveTo(cx - half, base);
    // frame() places its crystals with the matching numbers 14 and 7. An odd count puts a tip in
    // the middle; an even one would put a valley there.
    const int spikes = 7;
    // Fifteen evenly spaced points, 0 to 14, alternate between valley and tip, starting and ending
    // on a valley right above the corners of the base.
    for (int i = 0; i <= spikes * 2; ++i) {
        const qreal x = cx - half + 2 * half * i / (spikes * 2);
        const int k = std::abs(i - spikes);
        const bool tip = i % 2 == 1;
        // Tips drop by 0.09 of the height per step from the middle: full height at i = 7, 0.46 at
        // i = 1. Valleys stay at 0.32, so nine spikes would sink the outermost tips (0.28) below
        // them.
        const qreal y = tip ? base - height * (1.0 - 0.09 * k) : base - height * 0.32;
        crown.lineTo(x, y);
    }
    crown.lineTo(cx + half, base);
    crown.quadTo(cx, base + height * 0.1, cx - half, base);
    crown.closeSubpath();
    return crown;
}

QPainterPath tiara(qreal cx, qreal base, qreal height, qreal half)
{
    // A low arch with scalloped peaks and a heart in the middle.
    QPainterPath t;
    t.moveTo(cx - half, base);
    const int peaks = 5;
    for (int i = 0; i < peaks; ++i) {
        const qreal x0 = cx - half + 2 * half * i / peaks;
        const qreal x1 = cx - half + 2 * half * (i + 1) / peaks;
        // Half a sine wave over the five peaks makes the arch: 0.62 of the height at the ends, 0.9
        // beside the middle and the full height at it.
        const qreal lift = height * (0.45 + 0.55 * std::sin(kPi * (i + 0.5) / peaks));
        // Both control points sit at the lift, which the curve does not reach: the middle scallop
        // of a 92-pixel tiara tops out near 72. Neighbours meet at 0.12 of the height.
        t.cubicTo(x0 + (x1 - x0) * 0.1, base - lift, x1 - (x1 - x0) * 0.1, base - lift, x1,
                  base - height * 0.12);
    }
    t.lineTo(cx + half, base);
    t.quadTo(cx, base + height * 0.12, cx - half, base);
    t.closeSubpath();
    return t;
}

QPainterPath heart(QPointF c, qreal r)
{
    QPainterPath h;
    // Starts at the lower tip, climbs the left lobe to the notch and returns down the right one to
    // the same point, so the outline is closed without a further call.
    h.moveTo(c + QPointF(0, r * 0.9));
    h.cubicTo(c + QPointF(-r * 1.3, 0), c + QPointF(-r * 0.7, -r * 1.05),
              c + QPointF(0, -r * 0.35));
    h.cubicTo(c + QPointF(r * 0.7, -r * 1.05), c + QPointF(r * 1.3, 0), c + QPointF(0, r * 0.9));
    return h;
}

// A leaf (or feather vane) from `root` towards `angle`, `length` long.
QPainterPath leaf(QPointF root, qreal angle, qreal length, qreal width)
{
    QPainterPath l;
    l.moveTo(0, 0);
    // width is the reach of the control points, not the leaf's size: about 0.68 of it shows on
    // either side, some 9 pixels for a width of 13.
    l.cubicTo(length * 0.3, -width, length * 0.75, -width * 0.8, length, 0);
    l.cubicTo(length * 0.75, width * 0.8, length * 0.3, width, 0, 0);
    QTransform tr;
    // The call made last acts on the points first, so the leaf turns about its own root at the
    // origin and then moves into place. Swapping the calls would swing it around the canvas
    // corner.
    tr.translate(root.x(), root.y());
    tr.rotateRadians(angle);
    return tr.map(l);
}

void frame(const QDir &assets, const TierArt &t)
{
    const int s = kFrameSide;
    QImage img(s, s, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    // For the 512-pixel canvas the centre is (256, 287.7), and the ring below runs from radius 146
    // to 173.
    const QPointF c(s / 2.0, s * kHoleCentreY);
    const qreal hole = s * kHoleRadius;
    const qreal inner = hole - 5; // covers the photo's own edge
    const qreal outer = hole + 22;

    QPainterPath ring;
    ring.addEllipse(c, outer, outer);
    QPainterPath holePath;
    holePath.addEllipse(c, inner, inner);
    // The sprays, crown and bow are cut with the same circle, so none of these shapes can cover
    // the photo.
    ring = ring.subtracted(holePath);

    // Side sprays of leaves hugging the ring.
    QPainterPath sprays;
    for (int side = -1; side <= 1; side += 2) {
        for (int i = 0; i < 6; ++i) {
            // Angles run clockwise from the right because y points down, so side = 1 is the left
            // half: 126° near the bottom up to 225° at the upper left. The gaps leave room for
            // pendant and crown.
            const qreal a = kPi / 2 + side * (kPi * (0.2 + 0.11 * i));
            // Rooted 4 pixels inside the outer edge, so the ring painted later hides the leaf's
            // start.
            const QPointF root = c + QPointF(std::cos(a) * (outer - 4), std::sin(a) * (outer - 4));
            // Tilts the leaf about 32° from straight outwards, back towards the bottom of the
            // ring.
            const qreal out = a + side * (-0.55);
            sprays.addPath(leaf(root, out - kPi / 2 * side * 0.0, 44 - i * 3, 11 - i * 0.6));
        }
    }
    sprays = sprays.subtracted(holePath);

    // Top ornament.
    const qreal crownBase = c.y() - outer + 14;
    QPainterPath crown;
    switch (t.crown) {
    case TierArt::Jewelled:
        // The half-widths 92, 96 and 100 appear again where the crown details are placed, so
        // change both together.
        crown = jewelledCrown(c.x(), crownBase, kJewelledH, 92);
        break;
    case TierArt::Crystal:
        crown = crystalCrown(c.x(), crownBase, kCrystalH, 96);
        break;
    case TierArt::Tiara:
        crown = tiara(c.x(), crownBase, kTiaraH, 100);
        break;
    }
    crown = crown.subtracted(holePath);

    // Bottom pendant.
    const QPointF pendant(c.x(), c.y() + outer + 6);
    QPainterPath drop;
    // The centre lies 6 pixels outside the ring, so a radius of 20 overlaps the metal by 14 and
    // the pendant looks attached.
    drop.addEllipse(pendant, 20, 20);
    QPainterPath bow;
    bow.addPath(leaf(pendant, kPi - 0.25, 58, 13));
    bow.addPath(leaf(pendant, 0.25, 58, 13));
    bow = bow.subtracted(holePath);

    QPainterPath all = ring.united(sprays).united(crown).united(bow).united(drop);
    glowUnder(p, img.size(), all, alpha(t.glow, 210), 9);

    // Leaves and bow first, the ring over their roots.
    QLinearGradient leafFill(0, c.y() - outer, 0, c.y() + outer);
    leafFill.setColorAt(0, t.light);
    leafFill.setColorAt(0.5, t.accent);
    leafFill.setColorAt(1, t.mid.darker(140));
    p.setPen(QPen(t.deep, 2));
    p.setBrush(leafFill);
    p.drawPath(sprays);
    p.drawPath(bow);

    // The sweep starts and ends at the top. Stops 0 and 8 are both even and so both light, which
    // leaves no visible seam where they meet.
    QConicalGradient shine(c, 90);
    for (int i = 0; i <= 8; ++i)
        shine.setColorAt(i / 8.0, i % 2 ? t.mid : t.light);
    p.setPen(QPen(t.deep, 2.4));
    p.setBrush(shine);
    p.drawPath(ring);
    // Engraved grooves along the band.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(alpha(t.deep, 150), 1.6));
    p.drawEllipse(c, outer - 7, outer - 7);
    p.setPen(QPen(alpha(t.light, 200), 1.2));
    p.drawEllipse(c, outer - 9, outer - 9);
    // A dark lip where the photo meets the metal.
    p.setPen(QPen(alpha(t.deep.darker(150), 220), 3));
    // A 3-pixel pen centred 1.5 outside the inner radius covers exactly the innermost 3 pixels of
    // the ring.
    p.drawEllipse(c, inner + 1.5, inner + 1.5);

    const QRectF crownBox = crown.boundingRect();
    p.setPen(QPen(t.deep, 2.6));
    p.setBrush(metal(t, crownBox.top(), crownBox.bottom()));
    p.drawPath(crown);

    // Jewels around the band.
    for (int i = 0; i < 10; ++i) {
        // The half step keeps jewels off the very top and bottom, where crown and pendant sit:
        // they start at -72° and follow every 36°.
        const qreal a = -kPi / 2 + 2 * kPi * (i + 0.5) / 10;
        const QPointF at = c + QPointF(std::cos(a) * (outer - 8), std::sin(a) * (outer - 8));
        if (t.crown == TierArt::Tiara)
            pearl(p, at, 6.5);
        else
            gem(p, at, 6.5, t, t.crown == TierArt::Crystal);
    }

    // Crown details.
    switch (t.crown) {
    case TierArt::Jewelled: {
        const qreal h = kJewelledH, half = 92;
        // The same factors as the tips in jewelledCrown(), so a pearl lands on each point.
        const QPointF tips[] = {{c.x() - half * 1.08, crownBase - h * 0.78},
                                {c.x() - half * 0.42, crownBase - h * 0.92},
                                {c.x(), crownBase - h},
                                {c.x() + half * 0.42, crownBase - h * 0.92},
                                {c.x() + half * 1.08, crownBase - h * 0.78}};
        for (const QPointF &tip : tips)
            pearl(p, tip, 8);
        gem(p, QPointF(c.x(), crownBase - h * 0.36), 15, t, false);
        gem(p, QPointF(c.x() - half * 0.55, crownBase - h * 0.2), 9, t, false);
        gem(p, QPointF(c.x() + half * 0.55, crownBase - h * 0.2), 9, t, false);
        break;
    }
    case TierArt::Crystal: {
        const qreal h = kCrystalH, half = 96;
        // Visits the tips of crystalCrown() by its own formula, hanging a stone 14 pixels below
        // each, with a larger one in the middle.
        for (int i = 1; i < 14; i += 2) {
            const qreal x = c.x() - half + 2 * half * i / 14;
            const int k = std::abs(i - 7);
            const qreal y = crownBase - h * (1.0 - 0.09 * k);
            gem(p, QPointF(x, y + 14), 5 + (k == 0 ? 3 : 0), t, true);
            // Must be set on every pass, since gem() leaves the painter without a pen and the line
            // would not show.
            p.setPen(QPen(alpha(t.light, 200), 1.4));
            p.drawLine(QPointF(x, y + 4), QPointF(x, crownBase - h * 0.34));
        }
        gem(p, QPointF(c.x(), crownBase - h * 0.2), 13, t, true);
        break;
    }
    case TierArt::Tiara: {
        const qreal h = kTiaraH;
        QPainterPath hp = heart(QPointF(c.x(), crownBase - h * 0.55), 24);
        QRadialGradient hf(QPointF(c.x() - 8, crownBase - h * 0.65), 36);
        hf.setColorAt(0, t.gemLight);
        hf.setColorAt(0.5, t.gem);
        hf.setColorAt(1, t.gem.darker(220));
        p.setPen(QPen(t.accent, 3));
        p.setBrush(hf);
        p.drawPath(hp);
        for (int i = 0; i < 5; ++i) {
            // The heart already fills the middle scallop.
            if (i == 2)
                continue;
            const qreal x = c.x() - 100 + 200 * (i + 0.5) / 5;
            // The lift formula of tiara(). The curve rises to roughly three quarters of the lift,
            // so 0.72 sets the pearl just under its top edge.
            const qreal lift = h * (0.45 + 0.55 * std::sin(kPi * (i + 0.5) / 5));
            pearl(p, QPointF(x, crownBase - lift * 0.72), 8);
        }
        break;
    }
    }

    // Pendant jewel and its setting.
    p.setPen(QPen(t.deep, 2.4));
    p.setBrush(metal(t, pendant.y() - 20, pendant.y() + 20));
    p.drawPath(drop);
    gem(p, pendant, 11, t, t.crown == TierArt::Crystal);

    // A few twinkles on the metal.
    twinkle(p, c + QPointF(-outer * 0.72, -outer * 0.7), 11, QColor(255, 255, 255, 235));
    twinkle(p, c + QPointF(outer * 0.8, outer * 0.52), 8, QColor(255, 255, 255, 210));
    twinkle(p, QPointF(c.x() + 40, crownBase - 70), 7, QColor(255, 255, 255, 220));
    // Painting has to be finished before the image is saved.
    p.end();

    // Saving an image does not create missing folders.
    assets.mkpath(QStringLiteral("vip"));
    img.save(assets.filePath(QStringLiteral("vip/frame_%1.png").arg(QLatin1String(t.code))));
}

// One feather: a curved vane with a quill, from `root` along `angle`.
QPainterPath feather(QPointF root, qreal angle, qreal length, qreal width, qreal curl)
{
    QPainterPath f;
    f.moveTo(0, 0);
    // Built along the x axis and then placed, as in leaf(), but the tip is shifted sideways by
    // curl, which bends the whole vane.
    f.cubicTo(length * 0.25, -width * 1.1, length * 0.7, -width + curl, length, curl);
    f.cubicTo(length * 0.8, width * 0.5 + curl, length * 0.35, width * 0.9, 0, 0);
    QTransform tr;
    tr.translate(root.x(), root.y());
    tr.rotateRadians(angle);
    return tr.map(f);
}

void wings(const QDir &assets, const TierArt &t)
{
    const int w = kWingsW, h = kWingsH;
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    struct Row
    {
        int count;
        qreal length;
        qreal width;
        qreal spreadFrom; // angle of the first feather above the horizontal
        qreal spreadTo;
        int shade; // 0 back row (darker) … 2 front row (lightest)
    };
    // Listed back to front, because the feathers are painted in this order and the shorter,
    // lighter rows must lie on top.
    const Row rows[] = {
        {9, 360, 36, 0.52, -0.3, 0},
        {8, 265, 32, 0.44, -0.24, 1},
        {7, 170, 28, 0.36, -0.18, 2},
    };

    QPainterPath silhouette;
    // Keeps the feathers with their shades until the glow, which needs the complete silhouette,
    // has been painted.
    std::vector<std::pair<QPainterPath, int>> pieces;
    for (int side = -1; side <= 1; side += 2) {
        const QPointF root(w / 2.0 + side * 96, h * 0.56);
        for (const Row &row : rows) {
            for (int i = 0; i < row.count; ++i) {
                // Runs from 0 for the top feather to 1 for the lowest; the test avoids dividing by
                // zero in a row of one.
                const qreal k = row.count == 1 ? 0 : qreal(i) / (row.count - 1);
                const qreal lift = row.spreadFrom + (row.spreadTo - row.spreadFrom) * k;
                // Feathers point outwards: angle from the horizontal, mirrored per side.
                const qreal angle = side > 0 ? -lift : kPi + lift;
                // The longest feather is a quarter of the way down. In the back row that one is
                // 360 pixels, the top one about 335 and the lowest about 284.
                const qreal length = row.length * (1.0 - 0.28 * std::abs(k - 0.25));
                const QPointF at = root + QPointF(side * 10 * k, 26 * k);
                // The left wing's feathers are turned by half a circle, so the sign flips to make
                // the tips bend upwards on both sides.
                const qreal curl = (side > 0 ? -1 : 1) * row.width * 0.3;
                QPainterPath f = feather(at, angle, length, row.width, curl);
                silhouette.addPath(f);
                pieces.emplace_back(f, row.shade);
            }
        }
    }
    glowUnder(p, img.size(), silhouette, alpha(t.glow, 200), 12);

    for (const auto &[path, shade] : pieces) {
        const QRectF b = path.boundingRect();
        // Runs from the upper corner nearest the middle to the lower outer one; the feather's
        // centre tells which wing it belongs to.
        QLinearGradient g(b.center().x() < w / 2.0 ? b.topRight() : b.topLeft(),
                          b.center().x() < w / 2.0 ? b.bottomLeft() : b.bottomRight());
        const QColor base = shade == 0 ? t.deep.lighter(150) : shade == 1 ? t.mid : t.light;
        g.setColorAt(0, alpha(base, 250));
        g.setColorAt(0.6, alpha(shade == 2 ? t.mid : t.accent, 235));
        g.setColorAt(1, alpha(t.deep, 120));
        p.setPen(QPen(alpha(t.deep, 200), 1.6));
        p.setBrush(g);
        p.drawPath(path);
        // The quill.
        p.setPen(QPen(alpha(t.light, 170), 1.2));
        const QPointF start = path.pointAtPercent(0);
        // The outline runs out to the tip and back, so half its length is roughly the tip. The
        // quill stops at 85 % of the way there.
        const QPointF tip = path.pointAtPercent(0.5);
        p.drawLine(start, start + (tip - start) * 0.85);
    }

    // The seed depends on the first letter alone: 'o' is 111 and gives 3446. Codes starting with
    // the same letter would share a seed.
    Rng rng(quint64(t.code[0]) * 31 + 5);
    for (int i = 0; i < 26; ++i) {
        const qreal side = rng.uniform() < 0.5 ? -1 : 1;
        // With draws between 0 and 1, twinkles fall 140 to 460 pixels from the middle and 30 to
        // 280 down, leaving the centre free.
        const QPointF at(w / 2.0 + side * (140 + rng.uniform() * 320), 30 + rng.uniform() * 250);
        twinkle(p, at, 3 + rng.uniform() * 7,
                QColor(255, 255, 255, 150 + int(rng.uniform() * 100)));
    }
    p.end();

    assets.mkpath(QStringLiteral("vip"));
    img.save(assets.filePath(QStringLiteral("vip/wings_%1.png").arg(QLatin1String(t.code))));
}

// A new row in kTiers gets its two images without a change here; a new crown shape also needs a
// case in both switches of frame().
Register vip("vip", [](const QDir &assets) {
    for (const TierArt &t : kTiers) {
        frame(assets, t);
        wings(assets, t);
    }
});

} // namespace

} // namespace tilmo::assetgen
