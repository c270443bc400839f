// The moving pictures behind the VIP cards: crystal butterflies drifting, meteors streaking
// over a starfield, and an energy aura pulsing. Each is a seamless loop (every motion runs a
// whole number of turns per loop) over a thin dark wash, so the card's theme shows through.

#include "assets/tools/animated_webp.h"
#include "assets/tools/generator.h"

#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <functional>
#include <numbers>

namespace tilmo::assetgen {

namespace {

constexpr double kTau = 2 * std::numbers::pi;
// A card is about 240 × 70 and the profile's about 360 × 200: this covers both softly.
constexpr QSize kCard{300, 128};
constexpr int kQuality = 60;

// fromRgb ignores the top byte, so plain 0xRRGGBB literals work and the opacity comes from `alpha`
// alone.
QColor rgba(QRgb rgb, int alpha)
{
    QColor c = QColor::fromRgb(rgb);
    c.setAlpha(std::clamp(alpha, 0, 255));
    return c;
}

// The wash every card picture starts from: darker at the bottom, never opaque.
void wash(QPainter &p)
{
    QLinearGradient g(0, 0, 0, kCard.height());
    g.setColorAt(0, QColor(12, 4, 34, 60));
    g.setColorAt(1, QColor(6, 2, 18, 105));
    p.fillRect(QRect(QPoint(), kCard), g);
}

// Twinkling points: fixed places, each brightening `turns` times a loop.
void twinkles(QPainter &p, double phase, quint64 seed, int count, QRgb tint, qreal maxSize)
{
    // Reseeding on each call gives a point the same place, size and offset in every frame; only
    // `level` moves. An extra draw inside the loop would shift all the points after it.
    Rng rng(seed);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const QPointF at(rng.uniform() * kCard.width(), rng.uniform() * kCard.height());
        const qreal size = 0.4 + rng.uniform() * maxSize;
        // The cast keeps the count whole; a fraction would make the brightness jump where the last
        // frame meets the first.
        const int turns = 1 + int(rng.uniform() * 3);
        const double offset = rng.uniform() * kTau;
        const double level = 0.5 + 0.5 * std::sin(turns * phase + offset);
        p.setBrush(rgba(i % 4 == 0 ? tint : 0xFFFFFF, int(40 + 190 * level)));
        p.drawEllipse(at, size, size);
    }
}

// `layer` drawn twice: blurred under itself, as a glow.
void withGlow(QPainter &p, const QImage &layer, int radius)
{
    // boxBlur writes in place, and this copy detaches on the first write, so `layer` stays sharp
    // for the second draw.
    QImage glow = layer;
    boxBlur(glow, radius, 3);
    p.drawImage(0, 0, glow);
    p.drawImage(0, 0, layer);
}

QImage blankLayer()
{
    // Premultiplied colour lets boxBlur average all four channels alike without transparent pixels
    // darkening the edges, and it reads pixels as 32 bits. A new QImage holds uninitialised
    // memory, hence the fill.
    QImage img(kCard, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// ---- butterflies ----

struct Butterfly
{
    QPointF centre; // of its figure-eight path
    QPointF reach;
    double offset;
    int flaps; // wing beats a loop
    qreal size;
    QRgb wing;
    QRgb rim;
};

constexpr Butterfly kButterflies[] = {
    {{62, 44}, {34, 14}, 0.0, 7, 15, 0x7BE8FF, 0xE0F7FF},
    {{150, 82}, {52, 18}, 2.1, 8, 18, 0xFFB2C8, 0xFFF0F6},
    {{236, 50}, {38, 16}, 4.0, 6, 14, 0xC4B5FD, 0xF5F3FF},
    {{112, 30}, {28, 10}, 1.2, 9, 11, 0xFFD56B, 0xFFF8E1},
    {{258, 98}, {30, 12}, 5.1, 7, 12, 0x7BE8FF, 0xFFFFFF},
};

void butterfly(QPainter &p, const Butterfly &b, double phase)
{
    const double a = phase + b.offset;
    // The vertical sine runs twice as fast as the horizontal one, which draws the eight. The first
    // butterfly covers x 28 to 96 and y 30 to 58.
    const QPointF at = b.centre + QPointF(b.reach.x() * std::sin(a), b.reach.y() * std::sin(2 * a));
    // Leans into its drift.
    const double dx = b.reach.x() * std::cos(a);
    const double dy = 2 * b.reach.y() * std::cos(2 * a);
    // dx and dy are the path's derivative. Dropping the sign of dx and adding 1 keeps the angle
    // within a quarter turn, so the tilt has the same sign in either direction of flight. The
    // factor 12 makes a mild tilt in degrees: the first butterfly at phase 0 has 28 over 35, 0.67
    // radians, and leans about 8 degrees.
    const qreal lean = std::clamp(std::atan2(dy, std::abs(dx) + 1) * 12, -18.0, 18.0);
    // Runs from 0.25 to 1, so a closed wing is still a sliver. The absolute value folds the
    // cosine: 7 flaps bring the wings to their narrowest 14 times a loop.
    const qreal open = 0.25 + 0.75 * std::abs(std::cos(b.flaps * phase + b.offset));
    p.save();
    p.translate(at);
    p.rotate(lean);
    const qreal s = b.size;
    for (int side : {-1, 1}) {
        p.save();
        // A negative factor mirrors the right wing to the left, and only the width shrinks,
        // towards the body at x 0. The inner save and restore keep the second side from inheriting
        // the first one's scale.
        p.scale(side * open, 1);
        QRadialGradient fill(QPointF(s * 0.35, -s * 0.2), s * 0.8);
        fill.setColorAt(0, rgba(b.rim, 235));
        fill.setColorAt(0.55, rgba(b.wing, 200));
        fill.setColorAt(1, rgba(b.wing, 60));
        p.setBrush(fill);
        p.setPen(QPen(rgba(b.rim, 200), 0.7));
        QPainterPath upper;
        upper.moveTo(0, 0);
        upper.cubicTo(s * 0.2, -s * 0.9, s * 1.0, -s * 0.85, s * 0.85, -s * 0.1);
        upper.cubicTo(s * 0.7, s * 0.1, s * 0.3, s * 0.05, 0, 0);
        QPainterPath lower;
        lower.moveTo(0, 0);
        lower.cubicTo(s * 0.55, s * 0.05, s * 0.7, s * 0.55, s * 0.4, s * 0.7);
        lower.cubicTo(s * 0.2, s * 0.75, s * 0.05, s * 0.4, 0, 0);
        p.drawPath(upper);
        p.drawPath(lower);
        p.restore();
    }
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(0xFFFFFF, 230));
    p.drawEllipse(QPointF(0, 0), s * 0.07, s * 0.42);
    p.restore();
}

QImage butterfliesFrame(double phase)
{
    QImage img = blankLayer();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    wash(p);
    twinkles(p, phase, 31, 46, 0xFFB2C8, 1.1);
    // The wings get a layer of their own so that the glow blurs them alone. The block below ends
    // its painter before withGlow copies and reads the image.
    QImage wings = blankLayer();
    {
        QPainter w(&wings);
        w.setRenderHint(QPainter::Antialiasing);
        for (const Butterfly &b : kButterflies)
            butterfly(w, b, phase);
    }
    withGlow(p, wings, 3);
    return img;
}

// ---- meteors ----

struct Meteor
{
    QPointF start; // above the right edge
    // A fraction of the loop, not radians as in Butterfly, which is why the caller divides the
    // phase by kTau.
    double offset; // where in the loop it flies
    qreal tail;
    qreal width;
    QRgb tint;
};

constexpr Meteor kMeteors[] = {
    {{250, -14}, 0.00, 70, 2.2, 0x9BF6FF},
    {{330, 8}, 0.27, 90, 2.6, 0xFFFFFF},
    {{190, -20}, 0.52, 56, 1.8, 0xFFD56B},
    {{300, -30}, 0.76, 80, 2.0, 0xC4B5FD},
};
constexpr qreal kFlight = 0.55; // of the loop, the rest is a pause off screen
constexpr qreal kTravel = 330;
// Its length is 1, so kTravel and `tail` are pixels along it. It points left and, as y grows
// downwards, down.
const QPointF kHeading(-std::cos(0.42), std::sin(0.42));

void meteor(QPainter &p, const Meteor &m, double loop)
{
    // Adding 1 keeps fmod's argument positive, so a meteor whose turn has not come gets no
    // negative u. With offset 0.27, loop 0.27 gives 0, loop 0.545 gives 0.5, and loop 0.1 gives
    // 0.83 / 0.55, about 1.5, which draws nothing.
    const double u = std::fmod(loop + 1 - m.offset, 1.0) / kFlight;
    if (u >= 1)
        return;
    const QPointF head = m.start + kHeading * (kTravel * u);
    const QPointF end = head - kHeading * m.tail;
    // At right angles to the heading: the streak is a triangle, `width` across at the head and a
    // point at the tail.
    const QPointF across(-kHeading.y(), kHeading.x());
    QPainterPath streak;
    streak.moveTo(head + across * (m.width / 2));
    streak.lineTo(end);
    streak.lineTo(head - across * (m.width / 2));
    streak.closeSubpath();
    QLinearGradient tail(head, end);
    tail.setColorAt(0, rgba(0xFFFFFF, 240));
    tail.setColorAt(0.25, rgba(m.tint, 170));
    tail.setColorAt(1, rgba(m.tint, 0));
    p.setPen(Qt::NoPen);
    p.fillPath(streak, tail);
    QRadialGradient glow(head, m.width * 2.4);
    glow.setColorAt(0, rgba(0xFFFFFF, 255));
    glow.setColorAt(0.4, rgba(m.tint, 200));
    glow.setColorAt(1, rgba(m.tint, 0));
    p.setBrush(glow);
    p.drawEllipse(head, m.width * 2.4, m.width * 2.4);
}

QImage meteorsFrame(double phase)
{
    QImage img = blankLayer();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    wash(p);
    // A faint nebula the meteors cross.
    for (const auto &[x, y, rgb] :
         {std::tuple{0.3, 0.7, 0x6D28D9}, std::tuple{0.78, 0.3, 0x0EA5E9}}) {
        QRadialGradient cloud(QPointF(kCard.width() * x, kCard.height() * y), kCard.height() * 0.9);
        cloud.setColorAt(0, rgba(QRgb(rgb), 70));
        cloud.setColorAt(1, rgba(QRgb(rgb), 0));
        p.fillRect(QRect(QPoint(), kCard), cloud);
    }
    twinkles(p, phase, 47, 70, 0x9BF6FF, 1.0);
    QImage streaks = blankLayer();
    {
        QPainter s(&streaks);
        s.setRenderHint(QPainter::Antialiasing);
        for (const Meteor &m : kMeteors)
            meteor(s, m, phase / kTau);
    }
    withGlow(p, streaks, 2);
    return img;
}

// ---- aura ----

QImage auraFrame(double phase)
{
    QImage img = blankLayer();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    wash(p);
    const QPointF centre(kCard.width() / 2.0, kCard.height() / 2.0);
    // 1 at the start of the loop and 0 halfway, so the core's radius swings between about 86 and
    // 70 pixels, its opacity with it.
    const double breath = 0.5 + 0.5 * std::cos(phase);
    QRadialGradient core(centre, kCard.height() * (0.55 + 0.12 * breath));
    core.setColorAt(0, rgba(0xE9D5FF, int(90 + 90 * breath)));
    core.setColorAt(0.35, rgba(0xA855F7, int(60 + 60 * breath)));
    core.setColorAt(1, rgba(0x6D28D9, 0));
    p.fillRect(QRect(QPoint(), kCard), core);
    QImage energy = blankLayer();
    {
        QPainter e(&energy);
        e.setRenderHint(QPainter::Antialiasing);
        e.setBrush(Qt::NoBrush);
        // Rings leaving the centre one after another.
        for (int i = 0; i < 3; ++i) {
            // The rings run a third of a loop apart, each growing from 14 to 179 pixels in
            // horizontal radius. The opacity falls to 0 as u nears 1, so a ring has faded out
            // before fmod sends it back to the centre.
            const double u = std::fmod(phase / kTau + i / 3.0, 1.0);
            const qreal rx = 14 + u * kCard.width() * 0.55;
            const int alpha = int(200 * std::pow(1 - u, 1.5));
            e.setPen(QPen(rgba(i % 2 ? 0x35D9FF : 0xC084FC, alpha), 1 + 2.2 * (1 - u)));
            e.drawEllipse(centre, rx, rx * 0.42);
        }
        // Sparks circling, two turns a loop for the inner ones.
        Rng rng(59);
        e.setPen(Qt::NoPen);
        for (int i = 0; i < 14; ++i) {
            const int turns = i % 3 == 0 ? 2 : 1;
            const double a = rng.uniform() * kTau + turns * phase * (i % 2 ? 1 : -1);
            const qreal r = 30 + rng.uniform() * 90;
            const QPointF at = centre + QPointF(std::cos(a) * r, std::sin(a) * r * 0.4);
            const qreal size = 0.8 + rng.uniform() * 1.4;
            e.setBrush(rgba(i % 2 ? 0x9BF6FF : 0xF5D0FE, int(150 + 90 * breath)));
            e.drawEllipse(at, size, size);
        }
    }
    withGlow(p, energy, 2);
    return img;
}

void writeLoop(const QDir &assets, const char *name, int frames, int frameMs,
               const std::function<QImage(double)> &frame)
{
    QList<QImage> images;
    // Stops one step short of a full turn: the last of 36 frames is at 35/36. A frame at kTau
    // would repeat the first and hold the motion still for a moment.
    for (int f = 0; f < frames; ++f)
        images << frame(kTau * f / frames);
    QFile out(assets.filePath(QStringLiteral("vip/%1.webp").arg(QLatin1String(name))));
    if (out.open(QIODevice::WriteOnly))
        out.write(animatedWebp(images, frameMs, kQuality));
}

Register vipMotion("vip_motion", [](const QDir &assets) {
    // Comes before the loops are written because QFile does not create missing folders.
    assets.mkpath(QStringLiteral("vip"));
    writeLoop(assets, "bg_butterflies", 36, 100, butterfliesFrame);
    writeLoop(assets, "bg_meteors", 30, 60, meteorsFrame);
    writeLoop(assets, "bg_aura", 24, 80, auraFrame);
});

} // namespace

} // namespace tilmo::assetgen
