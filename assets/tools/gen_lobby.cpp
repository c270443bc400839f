// The lobby's and the room's pictures: the 34 built-in avatars, the lounge background,
// the two room-card pictures and the slogan.

#include "assets/tools/generator.h"

#include <QConicalGradient>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace tilmo::assetgen {

namespace {

// The figure is laid out in fractions of this side, but pen widths, sparkle sizes and some corner
// radii are plain pixels and would not grow with it.
constexpr int kAvatarSide = 256;
// The number alone decides a face, so raising the count adds new avatars and leaves the existing
// ones as they are.
constexpr int kAvatarCount = 34;

QColor hsv(double h, double s, double v, int a = 255)
{
    return QColor::fromHsvF(float(std::fmod(h, 1.0)), float(s), float(v), float(a / 255.0));
}

// ---- avatars ---------------------------------------------------------------------------

struct Face
{
    QColor skin;
    // Also colours the beard and, lightened, the scarf.
    QColor hair;
    // Also colours the cap of style 4, darkened.
    QColor shirt;
    QColor backA;
    // The backdrop runs from this colour, lightened at its brightest spot, out to backB.
    QColor backB;
    int hairStyle; // 0 short, 1 long, 2 bun, 3 scarf, 4 cap, 5 curly, 6 bald, 7 spiky
    int accessory; // 0 none, 1 glasses, 2 headphones, 3 crown, 4 star earring, 5 sunglasses
    bool beard;
};

// Derives a face from its number alone, so a picture can be regenerated at will. `n` must not be
// negative, as it indexes the tables by remainder. For n = 1: skin 1, hair (5 + 3) % 8 = 0,
// accessory 7 % 6 = 1 (glasses), and no beard, since 1 is not a multiple of 3.
Face faceFor(int n)
{
    Rng rng(quint64(1000 + n * 7919));
    const QColor skins[] = {QColor(0xF6, 0xD3, 0xB3), QColor(0xE8, 0xB9, 0x8E),
                            QColor(0xC9, 0x8E, 0x62), QColor(0x9C, 0x65, 0x3E),
                            QColor(0x6E, 0x44, 0x2A), QColor(0xFF, 0xE0, 0xC4)};
    const QColor hairs[] = {QColor(0x1B, 0x12, 0x0C), QColor(0x3B, 0x24, 0x16),
                            QColor(0x6B, 0x3E, 0x1F), QColor(0xC8, 0x8A, 0x3A),
                            QColor(0xE9, 0xD6, 0xA8), QColor(0x7A, 0x2C, 0xBF),
                            QColor(0x35, 0xB9, 0xE0), QColor(0xB0, 0x1E, 0x4E)};
    Face f;
    f.skin = skins[n % 6];
    // Stepping by 5 through eight colours reaches all of them before repeating. Skins repeat after
    // six, so the same pair of skin and hair returns after 24 numbers.
    f.hair = hairs[(n * 5 + 3) % 8];
    // Neighbouring numbers lie a little under a sixth of the wheel apart. For n = 3 the sum 1.105
    // wraps to 0.105, and the shirt takes the opposite hue, 0.605.
    const double hue = std::fmod(n * 0.161803 + 0.62, 1.0);
    f.shirt = hsv(hue + 0.5, 0.55, 0.85);
    f.backA = hsv(hue, 0.65, 0.55);
    f.backB = hsv(hue + 0.08, 0.8, 0.2);
    // The one trait that uses the random generator: it shifts n * 3 by up to two places, so n = 2
    // can get style 6, 7 or, wrapped round, 0.
    f.hairStyle = (n * 3 + int(rng.next() % 3)) % 8;
    // Since 7 leaves 1 when divided by 6, this equals n % 6, the index of the skin too: each skin
    // tone goes with one accessory.
    f.accessory = int((n * 7) % 6);
    // Long hair, bun and scarf rule a beard out. The rest get one at multiples of 3, so a beard is
    // seen with no accessory or with the crown.
    f.beard = f.hairStyle != 1 && f.hairStyle != 2 && f.hairStyle != 3 && (n % 3 == 0);
    return f;
}

// Paints strictly back to front, so moving a block changes what covers what. Blocks also share the
// painter's state: fills count on there being no pen, and a block that sets one has to clear it
// again.
void drawAvatar(QPainter &p, int n)
{
    const Face f = faceFor(n);
    const qreal s = kAvatarSide;
    const QPointF c(s / 2, s / 2);
    QRadialGradient back(QPointF(s * 0.35, s * 0.3), s * 0.9);
    back.setColorAt(0, f.backA.lighter(130));
    back.setColorAt(0.6, f.backA);
    back.setColorAt(1, f.backB);
    p.fillRect(QRectF(0, 0, s, s), back);

    // Sparkles behind the figure.
    Rng rng(quint64(n * 31 + 5));
    // These draws come from a generator of their own, so changing the sparkles does not alter the
    // traits chosen in faceFor().
    for (int i = 0; i < 14; ++i) {
        const QPointF at(rng.uniform() * s, rng.uniform() * s * 0.7);
        const qreal r = 1.5 + rng.uniform() * 3;
        // Stays in force after the loop; the hair, shoulders and neck below rely on it to be drawn
        // without an outline.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 40 + int(rng.uniform() * 70)));
        p.drawEllipse(at, r, r);
    }

    const QPointF head(c.x(), s * 0.42);
    // The unit for everything on the head: 48.64 pixels here, around a centre at (128, 107.5).
    // Changing it resizes face, hair and accessories together.
    const qreal hr = s * 0.19;

    // Long hair sits behind the shoulders.
    if (f.hairStyle == 1) {
        QPainterPath longHair;
        longHair.addRoundedRect(
            QRectF(head.x() - hr * 1.25, head.y() - hr * 1.1, hr * 2.5, hr * 3.1), hr, hr);
        p.setBrush(f.hair);
        p.drawPath(longHair);
    }
    // The cloth behind the head; the band over the forehead comes later and must use the same
    // lightened colour to look like one piece.
    if (f.hairStyle == 3) {
        QPainterPath scarf;
        scarf.addEllipse(QRectF(head.x() - hr * 1.45, head.y() - hr * 1.4, hr * 2.9, hr * 3.2));
        p.setBrush(f.hair.lighter(140));
        p.drawPath(scarf);
    }

    // Shoulders.
    QPainterPath body;
    // Starts just below the picture, at y = 261 of 256, so the closing edge of the shoulders is
    // out of sight.
    body.moveTo(c.x() - s * 0.36, s * 1.02);
    body.cubicTo(c.x() - s * 0.36, s * 0.7, c.x() - s * 0.2, s * 0.64, c.x(), s * 0.64);
    body.cubicTo(c.x() + s * 0.2, s * 0.64, c.x() + s * 0.36, s * 0.7, c.x() + s * 0.36, s * 1.02);
    body.closeSubpath();
    QLinearGradient shirt(0, s * 0.64, 0, s);
    shirt.setColorAt(0, f.shirt.lighter(115));
    shirt.setColorAt(1, f.shirt.darker(150));
    p.setBrush(shirt);
    p.drawPath(body);
    // Neck.
    p.setBrush(f.skin.darker(112));
    // Reaches up into the head's ellipse and down past the shoulder line at y = 164. The head is
    // painted afterwards and hides the upper end.
    p.drawRoundedRect(QRectF(c.x() - hr * 0.38, head.y() + hr * 0.7, hr * 0.76, hr * 0.8), 6, 6);
    // Collar.
    QPainterPath collar;
    collar.moveTo(c.x() - hr * 0.55, s * 0.655);
    collar.lineTo(c.x(), s * 0.75);
    collar.lineTo(c.x() + hr * 0.55, s * 0.655);
    p.setPen(QPen(f.shirt.darker(170), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The collar is an open line; with a brush set, its V would be filled as a triangle.
    p.setBrush(Qt::NoBrush);
    p.drawPath(collar);
    p.setPen(Qt::NoPen);

    // Head.
    QRadialGradient skin(head - QPointF(hr * 0.3, hr * 0.35), hr * 1.4);
    skin.setColorAt(0, f.skin.lighter(108));
    skin.setColorAt(1, f.skin.darker(115));
    p.setBrush(skin);
    p.drawEllipse(head, hr * 0.95, hr * 1.08);
    // Ears.
    p.setBrush(f.skin.darker(108));
    // Centred right on the head's side edge, 0.95 of the radius out, so half of each ear lies over
    // the head and no gap can show.
    p.drawEllipse(QPointF(head.x() - hr * 0.95, head.y() + hr * 0.1), hr * 0.16, hr * 0.24);
    p.drawEllipse(QPointF(head.x() + hr * 0.95, head.y() + hr * 0.1), hr * 0.16, hr * 0.24);

    // Hair on top.
    p.setBrush(f.hair);
    // Starts with the plain hair colour as brush; the scarf and the cap replace it with their own.
    // Style 6 draws nothing, which leaves the head bald.
    switch (f.hairStyle) {
    case 0: {
        QPainterPath cap;
        cap.moveTo(head.x() - hr * 0.98, head.y() - hr * 0.05);
        cap.cubicTo(head.x() - hr * 1.05, head.y() - hr * 1.35, head.x() + hr * 1.05,
                    head.y() - hr * 1.35, head.x() + hr * 0.98, head.y() - hr * 0.05);
        // Runs back to the starting point as the hairline, making a crescent. The unequal heights
        // of its control points, 0.6 and 0.5, tilt the fringe to one side.
        cap.cubicTo(head.x() + hr * 0.6, head.y() - hr * 0.6, head.x() - hr * 0.5,
                    head.y() - hr * 0.5, head.x() - hr * 0.98, head.y() - hr * 0.05);
        p.drawPath(cap);
        break;
    }
    case 1:
    case 2: {
        QPainterPath top;
        top.moveTo(head.x() - hr * 1.02, head.y() + hr * 0.2);
        top.cubicTo(head.x() - hr * 1.1, head.y() - hr * 1.45, head.x() + hr * 1.1,
                    head.y() - hr * 1.45, head.x() + hr * 1.02, head.y() + hr * 0.2);
        top.cubicTo(head.x() + hr * 0.7, head.y() - hr * 0.55, head.x() - hr * 0.1,
                    head.y() - hr * 0.75, head.x() - hr * 1.02, head.y() + hr * 0.2);
        p.drawPath(top);
        // The bun's ellipse reaches down to 0.85 radii above the centre, into the hair just drawn,
        // so the two join.
        if (f.hairStyle == 2)
            p.drawEllipse(QPointF(head.x(), head.y() - hr * 1.25), hr * 0.45, hr * 0.4);
        break;
    }
    case 3: {
        QPainterPath band;
        band.addEllipse(QRectF(head.x() - hr * 1.15, head.y() - hr * 1.3, hr * 2.3, hr * 1.25));
        p.setBrush(f.hair.lighter(140));
        p.drawPath(band);
        break;
    }
    case 4: {
        p.setBrush(f.shirt.darker(120));
        QPainterPath cap;
        cap.moveTo(head.x() - hr * 1.0, head.y() - hr * 0.25);
        cap.cubicTo(head.x() - hr * 1.0, head.y() - hr * 1.35, head.x() + hr * 1.0,
                    head.y() - hr * 1.35, head.x() + hr * 1.0, head.y() - hr * 0.25);
        cap.closeSubpath();
        p.drawPath(cap);
        // The peak runs from 0.2 radii left of the centre to 1.35 right of it, so the cap points
        // to one side.
        p.drawRoundedRect(QRectF(head.x() - hr * 0.2, head.y() - hr * 0.42, hr * 1.55, hr * 0.26),
                          5, 5);
        break;
    }
    case 5: {
        for (int i = 0; i < 9; ++i) {
            // Runs from 1.05π to 1.93π in nine steps. As y grows downwards, the sine is negative
            // there and the curls lie over the top of the head, from one side to the other.
            const qreal a = M_PI * (1.05 + i * 0.11);
            p.drawEllipse(QPointF(head.x() + std::cos(a) * hr * 0.92,
                                  head.y() - hr * 0.1 + std::sin(a) * hr * 0.95),
                          hr * 0.32, hr * 0.32);
        }
        break;
    }
    case 6:
        break;
    case 7: {
        QPainterPath spikes;
        spikes.moveTo(head.x() - hr * 0.98, head.y() - hr * 0.1);
        // Even points stand 1.1 radii above the centre and odd ones 1.45, which gives three tall
        // spikes, at i = 1, 3 and 5.
        for (int i = 0; i <= 6; ++i) {
            const qreal x = head.x() - hr * 0.98 + i * hr * 0.33;
            spikes.lineTo(x, head.y() - hr * (1.1 + 0.35 * (i % 2)));
        }
        spikes.lineTo(head.x() + hr * 0.98, head.y() - hr * 0.1);
        spikes.cubicTo(head.x() + hr * 0.5, head.y() - hr * 0.6, head.x() - hr * 0.5,
                       head.y() - hr * 0.6, head.x() - hr * 0.98, head.y() - hr * 0.1);
        p.drawPath(spikes);
        break;
    }
    }

    // Face.
    const QColor eye(0x24, 0x18, 0x12);
    p.setBrush(eye);
    // The glasses use this height as well, so the lenses follow when the eyes are moved. Drawing
    // the eyes after the hair keeps a fringe from covering them.
    const qreal eyeY = head.y() + hr * 0.08;
    p.drawEllipse(QPointF(head.x() - hr * 0.36, eyeY), hr * 0.1, hr * 0.13);
    p.drawEllipse(QPointF(head.x() + hr * 0.36, eyeY), hr * 0.1, hr * 0.13);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(QPointF(head.x() - hr * 0.33, eyeY - hr * 0.04), hr * 0.035, hr * 0.035);
    p.drawEllipse(QPointF(head.x() + hr * 0.39, eyeY - hr * 0.04), hr * 0.035, hr * 0.035);
    p.setBrush(QColor(255, 120, 140, 70));
    p.drawEllipse(QPointF(head.x() - hr * 0.6, head.y() + hr * 0.42), hr * 0.18, hr * 0.11);
    p.drawEllipse(QPointF(head.x() + hr * 0.6, head.y() + hr * 0.42), hr * 0.18, hr * 0.11);
    QPainterPath smile;
    smile.moveTo(head.x() - hr * 0.3, head.y() + hr * 0.5);
    // The control point sinks with n % 3, from 0.72 to 0.84 radii, but the curve goes only half
    // the way from 0.5: its lowest point lies between 0.61 and 0.67.
    smile.quadTo(head.x(), head.y() + hr * (0.72 + 0.06 * (n % 3)), head.x() + hr * 0.3,
                 head.y() + hr * 0.5);
    p.setPen(QPen(QColor(0x8A, 0x3B, 0x3B), 3.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(smile);
    p.setPen(Qt::NoPen);
    if (f.beard) {
        QPainterPath beard;
        beard.moveTo(head.x() - hr * 0.92, head.y() + hr * 0.2);
        beard.cubicTo(head.x() - hr * 0.8, head.y() + hr * 1.4, head.x() + hr * 0.8,
                      head.y() + hr * 1.4, head.x() + hr * 0.92, head.y() + hr * 0.2);
        // The upper edge returns at about 0.73 radii below the centre. Bearded faces have n % 3 ==
        // 0 and thus the flattest smile, lowest at 0.61, so the mouth stays free.
        beard.cubicTo(head.x() + hr * 0.6, head.y() + hr * 0.9, head.x() - hr * 0.6,
                      head.y() + hr * 0.9, head.x() - hr * 0.92, head.y() + hr * 0.2);
        QColor b = f.hair;
        b.setAlpha(230);
        p.setBrush(b);
        p.drawPath(beard);
    }

    // Accessories.
    const QColor gold(0xFF, 0xD5, 0x6B);
    switch (f.accessory) {
    case 1:
    case 5: {
        const bool dark = f.accessory == 5;
        p.setPen(QPen(dark ? QColor(20, 20, 30) : QColor(40, 30, 60), 3.5));
        // Clear lenses are barely tinted and let the eyes show through; dark ones, at alpha 230,
        // nearly hide them.
        p.setBrush(dark ? QColor(10, 10, 25, 230) : QColor(255, 255, 255, 40));
        p.drawRoundedRect(QRectF(head.x() - hr * 0.66, eyeY - hr * 0.22, hr * 0.56, hr * 0.42), 7,
                          7);
        p.drawRoundedRect(QRectF(head.x() + hr * 0.1, eyeY - hr * 0.22, hr * 0.56, hr * 0.42), 7,
                          7);
        p.drawLine(QPointF(head.x() - hr * 0.1, eyeY - hr * 0.05),
                   QPointF(head.x() + hr * 0.1, eyeY - hr * 0.05));
        p.setPen(Qt::NoPen);
        break;
    }
    case 2: {
        p.setPen(QPen(QColor(30, 30, 45), 7, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock: this goes
        // from 20° to 160°, over the top of the head.
        p.drawArc(QRectF(head.x() - hr * 1.12, head.y() - hr * 1.28, hr * 2.24, hr * 2.3), 20 * 16,
                  140 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x35, 0xD9, 0xFF));
        p.drawRoundedRect(QRectF(head.x() - hr * 1.25, head.y() - hr * 0.15, hr * 0.4, hr * 0.62),
                          8, 8);
        p.drawRoundedRect(QRectF(head.x() + hr * 0.85, head.y() - hr * 0.15, hr * 0.4, hr * 0.62),
                          8, 8);
        break;
    }
    case 3: {
        QPainterPath crown;
        const qreal top = head.y() - hr * 1.55, base = head.y() - hr * 0.98;
        crown.moveTo(head.x() - hr * 0.55, base);
        crown.lineTo(head.x() - hr * 0.65, top);
        crown.lineTo(head.x() - hr * 0.28, base - hr * 0.3);
        crown.lineTo(head.x(), top - hr * 0.1);
        crown.lineTo(head.x() + hr * 0.28, base - hr * 0.3);
        crown.lineTo(head.x() + hr * 0.65, top);
        crown.lineTo(head.x() + hr * 0.55, base);
        crown.closeSubpath();
        p.setPen(QPen(QColor(0x8A, 0x5A, 0x10), 2));
        p.setBrush(gold);
        p.drawPath(crown);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE1, 0x1D, 0x48));
        p.drawEllipse(QPointF(head.x(), base - hr * 0.18), hr * 0.08, hr * 0.08);
        break;
    }
    case 4:
        p.setBrush(gold);
        // The ears end at 0.34 radii below the centre and the studs begin at 0.33, so they just
        // touch the lobes.
        p.drawEllipse(QPointF(head.x() - hr * 0.95, head.y() + hr * 0.42), hr * 0.09, hr * 0.09);
        p.drawEllipse(QPointF(head.x() + hr * 0.95, head.y() + hr * 0.42), hr * 0.09, hr * 0.09);
        break;
    default:
        break;
    }

    // A soft vignette ties it together inside the round crop.
    QRadialGradient vignette(c, s * 0.72);
    vignette.setColorAt(0.7, QColor(0, 0, 0, 0));
    vignette.setColorAt(1, QColor(0, 0, 0, 90));
    p.fillRect(QRectF(0, 0, s, s), vignette);
}

// Each avatar gets a fresh image and painter, so no pen or brush carries over from one face to the
// next. Numbers in the file names start at 1.
void avatars(const QDir &assets)
{
    for (int n = 1; n <= kAvatarCount; ++n) {
        QImage img(kAvatarSide, kAvatarSide, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        drawAvatar(p, n);
        p.end();
        img.save(assets.filePath(QStringLiteral("avatar_%1.png").arg(n)));
    }
}

// ---- room and card pictures ---------------------------------------------------------------

void bokeh(QPainter &p, const QRectF &box, Rng &rng, int count, const QColor *tints, int tintCount,
           qreal minR, qreal maxR)
{
    // Draws from the caller's generator and so moves it on. Tints are used in turn, which needs
    // `tintCount` to be at least 1 and no larger than the array. On return the painter has no pen
    // and still holds the last spot's gradient as brush.
    for (int i = 0; i < count; ++i) {
        const QPointF at(box.left() + rng.uniform() * box.width(),
                         box.top() + rng.uniform() * box.height());
        const qreal r = minR + rng.uniform() * (maxR - minR);
        QColor tint = tints[i % tintCount];
        QRadialGradient g(at, r);
        g.setColorAt(0, tint);
        // Down to a third of the alpha at 70% of the radius, by whole-number division: 70 becomes
        // 23.
        g.setColorAt(0.7, QColor(tint.red(), tint.green(), tint.blue(), tint.alpha() / 3));
        g.setColorAt(1, QColor(tint.red(), tint.green(), tint.blue(), 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(at, r, r);
    }
}

// Painted back to front in fixed pixel positions for 1920 by 1080; another size would need every
// block adjusted, not just `w` and `h`.
void lounge(const QDir &assets)
{
    const int w = 1920, h = 1080;
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient wall(0, 0, 0, h);
    wall.setColorAt(0, QColor(0x12, 0x07, 0x2E));
    wall.setColorAt(0.62, QColor(0x1E, 0x0B, 0x3F));
    // Two stops only a hundredth apart make a near-sharp edge, from about y = 670 to 680, where
    // wall turns into floor.
    wall.setColorAt(0.63, QColor(0x0C, 0x05, 0x1E));
    wall.setColorAt(1, QColor(0x05, 0x02, 0x0E));
    p.fillRect(img.rect(), wall);

    // Arched windows with a violet city glow, on the left where the picture is anchored.
    for (int i = 0; i < 4; ++i) {
        const QRectF arch(120 + i * 300, 150, 200, 420);
        QPainterPath path;
        path.moveTo(arch.bottomLeft());
        path.lineTo(arch.left(), arch.top() + 100);
        // Sweeps clockwise over the top, from left to right. The box is 200 square, as wide as the
        // window, so the arc begins exactly where the left side ends.
        path.arcTo(QRectF(arch.left(), arch.top(), arch.width(), 200), 180, -180);
        path.lineTo(arch.bottomRight());
        path.closeSubpath();
        QLinearGradient glass(0, arch.top(), 0, arch.bottom());
        glass.setColorAt(0, QColor(0x3A, 0x1A, 0x7A));
        glass.setColorAt(1, QColor(0x7B, 0x2C, 0xBF, 200));
        p.setPen(QPen(QColor(0xFF, 0xD5, 0x6B, 120), 5));
        p.setBrush(glass);
        p.drawPath(path);
        // A seed for each window keeps their lights independent: changing the count in one does
        // not disturb the next.
        Rng city(quint64(40 + i));
        p.setPen(Qt::NoPen);
        for (int k = 0; k < 26; ++k) {
            p.setBrush(
                QColor(255, 220 - int(city.uniform() * 80), 150, 90 + int(city.uniform() * 120)));
            p.drawEllipse(QPointF(arch.left() + 20 + city.uniform() * (arch.width() - 40),
                                  arch.top() + 180 + city.uniform() * (arch.height() - 200)),
                          2.2, 2.2);
        }
        // The centre bar comes after the lights so that it passes in front of them.
        p.setPen(QPen(QColor(0x14, 0x08, 0x2B), 6));
        p.drawLine(QPointF(arch.center().x(), arch.top() + 10),
                   QPointF(arch.center().x(), arch.bottom()));
    }

    // Hanging lights.
    for (int i = 0; i < 9; ++i) {
        const qreal x = 90 + i * 220;
        const qreal y = 90 + (i % 3) * 30;
        p.setPen(QPen(QColor(255, 213, 107, 70), 1.5));
        p.drawLine(QPointF(x, 0), QPointF(x, y));
        QRadialGradient bulb(QPointF(x, y), 90);
        bulb.setColorAt(0, QColor(255, 230, 160, 200));
        bulb.setColorAt(0.15, QColor(255, 200, 110, 120));
        bulb.setColorAt(1, QColor(255, 180, 60, 0));
        // The last lamp leaves this setting in place, and the sofas depend on it to have no
        // outline.
        p.setPen(Qt::NoPen);
        p.setBrush(bulb);
        p.drawEllipse(QPointF(x, y), 90, 90);
    }

    // Sofas along the floor line.
    for (int i = 0; i < 5; ++i) {
        // The fifth sofa starts at x = 1620 and ends at 1940, so the picture's right edge cuts it
        // off.
        const QRectF sofa(60 + i * 390, 640, 320, 150);
        QLinearGradient velvet(0, sofa.top(), 0, sofa.bottom());
        velvet.setColorAt(0, QColor(0x5A, 0x1E, 0x8C));
        velvet.setColorAt(1, QColor(0x24, 0x0A, 0x40));
        p.setBrush(velvet);
        p.drawRoundedRect(sofa.adjusted(0, 0, 0, -60), 40, 40);
        // The seat starts 40 pixels above the lower end of the back, so the two overlap into one
        // shape. It ends at y = 780, and the feet start at 778 to stay attached.
        p.drawRoundedRect(QRectF(sofa.left() - 20, sofa.top() + 50, sofa.width() + 40, 90), 30, 30);
        p.setBrush(QColor(0xFF, 0xD5, 0x6B, 160));
        p.drawRect(QRectF(sofa.left() + 10, sofa.bottom() - 12, 10, 22));
        p.drawRect(QRectF(sofa.right() - 20, sofa.bottom() - 12, 10, 22));
    }
    // Floor reflections.
    QLinearGradient shine(0, 680, 0, h);
    shine.setColorAt(0, QColor(0xA8, 0x3D, 0xFF, 40));
    shine.setColorAt(1, QColor(0, 0, 0, 0));
    // Begins at y = 800, exactly where the sofas' feet end.
    p.fillRect(QRectF(0, 800, w, h - 800), shine);

    Rng rng(99);
    const QColor tints[] = {QColor(255, 213, 107, 55), QColor(168, 61, 255, 60),
                            QColor(53, 217, 255, 40)};
    // Comes last so that the spots of light float in front of the whole room.
    bokeh(p, QRectF(0, 0, w, h), rng, 70, tints, 3, 12, 60);
    p.end();
    img.save(assets.filePath(QStringLiteral("lounge.jpg")), "JPG", 85);
}

// Covers the whole square, which the card pictures rely on: they never clear their new image, so
// `a` and `b` have to be opaque. `n` is the number of tints.
void cardBackdrop(QPainter &p, int side, QColor a, QColor b, quint64 seed, const QColor *tints,
                  int n)
{
    QRadialGradient back(QPointF(side * 0.4, side * 0.35), side * 0.9);
    back.setColorAt(0, a);
    back.setColorAt(1, b);
    p.fillRect(QRectF(0, 0, side, side), back);
    Rng rng(seed);
    bokeh(p, QRectF(0, 0, side, side), rng, 26, tints, n, 10, 46);
}

// Saves into the identity folder without creating it, so the folder must exist beforehand. The
// opaque backdrop suits JPEG, which stores no alpha.
void cafe(const QDir &assets)
{
    const int side = 512;
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor warm[] = {QColor(255, 190, 100, 70), QColor(255, 140, 60, 50),
                           QColor(255, 230, 170, 60)};
    cardBackdrop(p, side, QColor(0x5A, 0x2E, 0x12), QColor(0x16, 0x08, 0x06), 11, warm, 3);

    // Saucer, cup, handle, coffee and steam.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF3, 0xE6, 0xD8));
    p.drawEllipse(QRectF(96, 356, 320, 70));
    p.setBrush(QColor(0xD9, 0xC5, 0xB0));
    p.drawEllipse(QRectF(140, 366, 232, 40));
    QPainterPath cup;
    cup.moveTo(146, 230);
    cup.lineTo(366, 230);
    cup.cubicTo(366, 330, 330, 385, 256, 385);
    cup.cubicTo(182, 385, 146, 330, 146, 230);
    QLinearGradient porcelain(146, 0, 366, 0);
    porcelain.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
    porcelain.setColorAt(1, QColor(0xD8, 0xCC, 0xC0));
    p.setBrush(porcelain);
    p.drawPath(cup);
    p.setPen(QPen(QColor(0xF0, 0xE6, 0xDA), 18, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // From -80° through 170° anticlockwise to 90°: the right half of a circle, open towards the
    // cup.
    p.drawArc(QRectF(336, 250, 80, 80), -80 * 16, 170 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4A, 0x26, 0x12));
    // Four pixels narrower than the cup on each side and centred on its rim, so a thin edge of
    // porcelain remains.
    p.drawEllipse(QRectF(150, 214, 212, 34));
    p.setBrush(QColor(0xC8, 0x8A, 0x50));
    QPainterPath heart;
    heart.moveTo(256, 244);
    // Goes from the lower tip up the left side to the notch at (256, 226); the next curve mirrors
    // it about x = 256 back to the tip.
    heart.cubicTo(226, 226, 236, 214, 256, 226);
    heart.cubicTo(276, 214, 286, 226, 256, 244);
    p.drawPath(heart);
    p.setPen(QPen(QColor(0xFF, 0xD5, 0x6B), 4));
    p.drawLine(QPointF(150, 262), QPointF(362, 262));

    // A layer of its own, because blurring the card itself would soften the cup too.
    QImage steam(img.size(), QImage::Format_ARGB32_Premultiplied);
    steam.fill(Qt::transparent);
    {
        QPainter sp(&steam);
        sp.setRenderHint(QPainter::Antialiasing);
        sp.setPen(QPen(QColor(255, 255, 255, 150), 12, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i) {
            QPainterPath wisp;
            const qreal x = 206 + i * 50;
            wisp.moveTo(x, 200);
            wisp.cubicTo(x - 30, 160, x + 30, 130, x, 80);
            sp.drawPath(wisp);
        }
    }
    boxBlur(steam, 5, 2);
    p.drawImage(0, 0, steam);
    p.end();
    img.save(assets.filePath(QStringLiteral("identity/lobby_cafe.jpg")), "JPG", 88);
}

void publicRoom(const QDir &assets)
{
    const int side = 512;
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor cool[] = {QColor(168, 61, 255, 70), QColor(53, 217, 255, 60),
                           QColor(255, 213, 107, 40)};
    cardBackdrop(p, side, QColor(0x3A, 0x16, 0x7A), QColor(0x0A, 0x04, 0x1E), 23, cool, 3);

    // Sound waves around a studio microphone.
    const QPointF c(256, 236);
    // Each ring is 42 pixels wider and 55 fainter than the one before: radii 120, 162, 204 with
    // alphas 200, 145, 90. A fifth ring would take the alpha below zero.
    for (int i = 0; i < 3; ++i) {
        const qreal r = 120 + i * 42;
        p.setPen(QPen(QColor(0x35, 0xD9, 0xFF, 200 - i * 55), 10, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), -35 * 16, 70 * 16);
        p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 145 * 16, 70 * 16);
    }
    QLinearGradient metal(c.x() - 56, 0, c.x() + 56, 0);
    metal.setColorAt(0, QColor(0xB8, 0x73, 0x00));
    metal.setColorAt(0.5, QColor(0xFF, 0xF2, 0xB2));
    metal.setColorAt(1, QColor(0xB8, 0x73, 0x00));
    p.setPen(Qt::NoPen);
    p.setBrush(metal);
    // A corner radius of half the width gives the capsule fully round ends.
    p.drawRoundedRect(QRectF(c.x() - 56, c.y() - 130, 112, 190), 56, 56);
    p.setPen(QPen(QColor(0x5A, 0x36, 0x05, 150), 3));
    // The outer lines lie 16 pixels into the rounded ends, where the capsule is still about 54
    // wide on each side; at 50 the lines stay inside it.
    for (int i = 0; i < 6; ++i)
        p.drawLine(QPointF(c.x() - 50, c.y() - 90 + i * 22),
                   QPointF(c.x() + 50, c.y() - 90 + i * 22));
    p.setPen(QPen(QColor(0xFF, 0xD5, 0x6B), 12, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The lower half of the ellipse, from the left round the bottom to the right. It ends lowest
    // at 110 below the centre, which is where the stand begins.
    p.drawArc(QRectF(c.x() - 84, c.y() - 40, 168, 150), 180 * 16, 180 * 16);
    p.drawLine(QPointF(c.x(), c.y() + 110), QPointF(c.x(), c.y() + 170));
    p.drawLine(QPointF(c.x() - 60, c.y() + 176), QPointF(c.x() + 60, c.y() + 176));

    // Listeners' heads along the bottom.
    for (int i = 0; i < 7; ++i) {
        const qreal x = 40 + i * 72;
        const qreal y = 470 + (i % 2) * 14;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x14, 0x08, 0x2B, 230));
        p.drawEllipse(QPointF(x, y - 40), 24, 26);
        // The bodies reach past the lower edge of the picture and are cut there. At 80 wide and 72
        // apart, neighbours meet without a gap.
        p.drawRoundedRect(QRectF(x - 40, y - 14, 80, 80), 36, 36);
    }
    p.end();
    img.save(assets.filePath(QStringLiteral("identity/lobby_public.png")));
}

// The text becomes a path so that one shape serves both the glow and the sharp face and the two
// line up exactly.
void slogan(const QDir &assets)
{
    const int w = 560, h = 140;
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QFont font(QStringLiteral("Cairo"));
    font.setPixelSize(76);
    font.setWeight(QFont::Black);
    QPainterPath text;
    text.addText(0, 0, font, QString::fromUtf8("عيش تيلمو"));
    const QRectF tb = text.boundingRect();
    // Subtracting the box's own left and top matters because text laid out at (0, 0) sits on its
    // baseline, with most of its ink above zero.
    text.translate((w - tb.width()) / 2 - tb.left(), (h - tb.height()) / 2 - tb.top());

    QImage glow(img.size(), QImage::Format_ARGB32_Premultiplied);
    glow.fill(Qt::transparent);
    {
        QPainter gp(&glow);
        gp.setRenderHint(QPainter::Antialiasing);
        gp.fillPath(text, QColor(117, 69, 223, 230));
    }
    // Has to happen before the glow is drawn into the picture, while the layer holds nothing else.
    boxBlur(glow, 8, 2);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(0, 0, glow);
    QLinearGradient face(0, tb.top(), 0, tb.bottom());
    face.setColorAt(0, QColor(0xE6, 0xFB, 0xFF));
    face.setColorAt(0.5, QColor(0x35, 0xD9, 0xFF));
    face.setColorAt(1, QColor(0x1C, 0x8F, 0xD6));
    p.setPen(Qt::NoPen);
    p.fillPath(text, face);
    p.end();
    img.save(assets.filePath(QStringLiteral("identity/slogan.png")));
}

Register lobbyArt("lobby", [](const QDir &assets) {
    // Needed first: cafe(), publicRoom() and slogan() save into this folder and do not create it.
    // Each picture seeds its own generators, so the calls after this can change places.
    assets.mkpath(QStringLiteral("identity"));
    avatars(assets);
    lounge(assets);
    cafe(assets);
    publicRoom(assets);
    slogan(assets);
});

} // namespace

} // namespace tilmo::assetgen
