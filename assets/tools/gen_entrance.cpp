// The staff entrances' artwork, one set per role with an entrance of its own: a night panel
// with a glow in the role's colours (the plaque's background, a gentle two-second loop), a
// ringed medallion frame with an open centre for the avatar, and a small star badge for the
// ribbon's ends.

#include "assets/tools/animated_webp.h"
#include "assets/tools/generator.h"

#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace tilmo::assetgen {

namespace {

struct RoleArt
{
    const char *code;
    QRgb primary;
    QRgb secondary;
    quint64 seed;
};

constexpr RoleArt kRoles[] = {
    {"owner", 0xFFFFD700, 0xFF35D9FF, 11},
    {"master", 0xFFFF9800, 0xFFFF4500, 12},
    {"male_master", 0xFFFF3030, 0xFFFF6B6B, 13},
    {"female_master", 0xFFFF69B4, 0xFFDF80FF, 14},
};

constexpr QSize kPanel{960, 320};
constexpr QSize kPanelPixels{576, 192};
constexpr int kPanelFrames = 12;
constexpr int kPanelFrameMs = 167;
constexpr int kMedallion = 336; // twice the 168 px it is drawn at
constexpr QPointF kAvatarCentre{168, 178.5};
constexpr qreal kAvatarRadius = 82.7;
constexpr int kBadge = 60;

QColor with(QRgb rgb, int alpha)
{
    QColor c = QColor::fromRgba(rgb);
    c.setAlpha(alpha);
    return c;
}

// One frame of the night panel at `phase` (0 … 2π): the glows breathe in turn, the rays sway
// and the stars twinkle, each a whole number of times a loop, so the loop has no seam.
QImage panelFrame(const RoleArt &r, double phase)
{
    QImage img(kPanelPixels, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn in the panel's own units, then stored smaller: a soft night sky keeps well at this
    // size, and a player keeps every frame decoded.
    p.scale(qreal(kPanelPixels.width()) / kPanel.width(),
            qreal(kPanelPixels.height()) / kPanel.height());
    const QRect area(QPoint(), kPanel);
    QLinearGradient night(0, 0, 0, kPanel.height());
    night.setColorAt(0, QColor(0x12, 0x06, 0x2B));
    night.setColorAt(1, QColor(0x06, 0x02, 0x12));
    p.fillRect(area, night);
    // Two glows in the role's colours, left and right of the centre.
    int turn = 0;
    for (const auto &[x, rgb] : {std::pair{0.72, r.primary}, std::pair{0.25, r.secondary}}) {
        const double breath = 0.8 + 0.2 * std::sin(phase + turn++ * std::numbers::pi);
        QRadialGradient glow(QPointF(kPanel.width() * x, kPanel.height() * 0.55),
                             kPanel.height() * 0.9 * (0.94 + 0.06 * breath));
        glow.setColorAt(0, with(rgb, int(120 * breath)));
        glow.setColorAt(0.45, with(rgb, int(40 * breath)));
        glow.setColorAt(1, with(rgb, 0));
        p.fillRect(area, glow);
    }
    // Light rays from the upper right.
    p.save();
    p.translate(kPanel.width() * 0.8, -40);
    for (int i = 0; i < 7; ++i) {
        p.rotate(9 + 0.8 * std::sin(phase + i * 0.9));
        QLinearGradient ray(0, 0, 0, 420);
        ray.setColorAt(0, with(0xFFFFFFFF, int(34 * (0.7 + 0.3 * std::sin(phase + i * 1.7)))));
        ray.setColorAt(1, with(0xFFFFFFFF, 0));
        p.fillRect(QRectF(-6 - i % 3 * 4, 0, 12 + i % 3 * 8, 420), ray);
    }
    p.restore();
    // Stars.
    Rng rng(r.seed);
    for (int i = 0; i < 140; ++i) {
        const QPointF at(rng.uniform() * kPanel.width(), rng.uniform() * kPanel.height());
        const qreal size = 0.6 + rng.uniform() * 1.8;
        const int base = 90 + int(rng.uniform() * 140);
        const int turns = 1 + i % 2;
        const double level = 0.55 + 0.45 * std::sin(turns * phase + i * 2.39);
        p.setPen(Qt::NoPen);
        p.setBrush(with(i % 5 == 0 ? r.primary : 0xFFFFFFFF, int(base * level)));
        p.drawEllipse(at, size, size);
    }
    p.end();
    return img;
}

void panel(const QDir &assets, const RoleArt &r)
{
    QList<QImage> frames;
    for (int f = 0; f < kPanelFrames; ++f)
        frames << panelFrame(r, 2 * std::numbers::pi * f / kPanelFrames);
    QFile out(assets.filePath(QStringLiteral("entrance_%1.webp").arg(QLatin1String(r.code))));
    if (out.open(QIODevice::WriteOnly))
        out.write(animatedWebp(frames, kPanelFrameMs, 82));
}

void medallion(const QDir &assets, const RoleArt &r)
{
    QImage img(kMedallion, kMedallion, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = QColor::fromRgba(r.primary);
    const QColor secondary = QColor::fromRgba(r.secondary);
    // The rim: a thick metallic ring around the avatar's circle.
    QPainterPath ring;
    ring.addEllipse(kAvatarCentre, kAvatarRadius + 22, kAvatarRadius + 22);
    QPainterPath hole;
    hole.addEllipse(kAvatarCentre, kAvatarRadius + 2, kAvatarRadius + 2);
    ring = ring.subtracted(hole);
    QLinearGradient metal(0, kAvatarCentre.y() - 110, 0, kAvatarCentre.y() + 110);
    metal.setColorAt(0, Qt::white);
    metal.setColorAt(0.3, primary);
    metal.setColorAt(0.6, primary.darker(190));
    metal.setColorAt(1, primary);
    p.fillPath(ring, metal);
    p.strokePath(ring, QPen(with(0xFFFFFFFF, 120), 1.5));
    // Jewels around the rim.
    for (int i = 0; i < 12; ++i) {
        const qreal a = i * std::numbers::pi / 6;
        const QPointF at = kAvatarCentre + QPointF(std::cos(a), std::sin(a)) * (kAvatarRadius + 12);
        QRadialGradient jewel(at - QPointF(2, 2), 8);
        jewel.setColorAt(0, Qt::white);
        jewel.setColorAt(0.4, i % 2 ? secondary : primary.lighter(130));
        jewel.setColorAt(1, (i % 2 ? secondary : primary).darker(220));
        p.setPen(Qt::NoPen);
        p.setBrush(jewel);
        p.drawEllipse(at, 6.5, 6.5);
    }
    // A crown point on top.
    QPainterPath crown;
    const qreal top = kAvatarCentre.y() - kAvatarRadius - 20;
    crown.moveTo(kAvatarCentre.x() - 44, top + 4);
    crown.lineTo(kAvatarCentre.x() - 30, top - 38);
    crown.lineTo(kAvatarCentre.x() - 12, top - 10);
    crown.lineTo(kAvatarCentre.x(), top - 52);
    crown.lineTo(kAvatarCentre.x() + 12, top - 10);
    crown.lineTo(kAvatarCentre.x() + 30, top - 38);
    crown.lineTo(kAvatarCentre.x() + 44, top + 4);
    crown.closeSubpath();
    p.fillPath(crown, metal);
    p.strokePath(crown, QPen(with(0xFFFFFFFF, 150), 1.5));
    p.end();
    img.save(assets.filePath(QStringLiteral("medallion_%1.png").arg(QLatin1String(r.code))));
}

void badge(const QDir &assets, const RoleArt &r)
{
    QImage img(kBadge, kBadge, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath star;
    const QPointF c(kBadge / 2.0, kBadge / 2.0);
    for (int i = 0; i < 10; ++i) {
        const qreal a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const qreal radius = i % 2 ? kBadge * 0.2 : kBadge * 0.47;
        const QPointF at = c + QPointF(std::cos(a), std::sin(a)) * radius;
        i ? star.lineTo(at) : star.moveTo(at);
    }
    star.closeSubpath();
    QLinearGradient face(0, 0, 0, kBadge);
    face.setColorAt(0, Qt::white);
    face.setColorAt(0.35, QColor::fromRgba(r.primary));
    face.setColorAt(1, QColor::fromRgba(r.primary).darker(200));
    p.fillPath(star, face);
    p.strokePath(star, QPen(QColor::fromRgba(r.secondary), 1.6));
    p.end();
    img.save(assets.filePath(QStringLiteral("badge_3d_%1.png").arg(QLatin1String(r.code))));
}

Register entrance("entrance", [](const QDir &assets) {
    for (const RoleArt &r : kRoles) {
        panel(assets, r);
        medallion(assets, r);
        badge(assets, r);
    }
});

} // namespace

} // namespace tilmo::assetgen
