// The room's own small artwork: the gold crown over the seats of room masters.

#include "assets/tools/generator.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace tilmo::assetgen {

namespace {

// Drawn at four times its 18 × 16 place on the seat, so it stays sharp on dense screens.
constexpr int kCrownW = 72;
constexpr int kCrownH = 64;

void crown(const QDir &assets)
{
    QImage img(kCrownW, kCrownH, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    // The body: a band with three points, the middle one tallest.
    QPainterPath body;
    body.moveTo(8, 52);
    body.lineTo(4, 18);
    body.lineTo(21, 33);
    body.lineTo(36, 6);
    body.lineTo(51, 33);
    body.lineTo(68, 18);
    body.lineTo(64, 52);
    body.closeSubpath();
    QLinearGradient metal(0, 6, 0, 58);
    metal.setColorAt(0, QColor(0xFF, 0xF4, 0xC8));
    metal.setColorAt(0.45, QColor(0xFF, 0xD5, 0x6B));
    metal.setColorAt(1, QColor(0xB8, 0x73, 0x00));
    p.setPen(QPen(QColor(0x7A, 0x4A, 0x08), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(metal);
    p.drawPath(body);

    // The band under the points.
    QLinearGradient band(0, 50, 0, 60);
    band.setColorAt(0, QColor(0xFF, 0xE2, 0x8A));
    band.setColorAt(1, QColor(0x9C, 0x5F, 0x00));
    p.setBrush(band);
    p.drawRoundedRect(QRectF(7, 49, 58, 10), 3, 3);

    // Jewels: a ruby in the middle, pearls on the points.
    auto jewel = [&](QPointF c, qreal r, QColor light, QColor deep) {
        QRadialGradient g(c - QPointF(r / 3, r / 3), r * 1.4);
        g.setColorAt(0, light);
        g.setColorAt(1, deep);
        p.setPen(QPen(QColor(0x5A, 0x32, 0x04), 1.2));
        p.setBrush(g);
        p.drawEllipse(c, r, r);
    };
    jewel(QPointF(36, 40), 6, QColor(0xFF, 0x9E, 0xB5), QColor(0xB0, 0x10, 0x38));
    jewel(QPointF(18, 44), 3.6, QColor(0x9B, 0xF6, 0xFF), QColor(0x0B, 0x6B, 0x99));
    jewel(QPointF(54, 44), 3.6, QColor(0x9B, 0xF6, 0xFF), QColor(0x0B, 0x6B, 0x99));
    jewel(QPointF(36, 6), 4, QColor(0xFF, 0xFF, 0xFF), QColor(0xE8, 0xD8, 0xB0));
    jewel(QPointF(4, 18), 3.4, QColor(0xFF, 0xFF, 0xFF), QColor(0xE8, 0xD8, 0xB0));
    jewel(QPointF(68, 18), 3.4, QColor(0xFF, 0xFF, 0xFF), QColor(0xE8, 0xD8, 0xB0));
    p.end();

    assets.mkpath(QStringLiteral("identity"));
    img.save(assets.filePath(QStringLiteral("identity/v3_crown.png")));
}

const Register kCrown("room_crown", crown);

} // namespace

} // namespace tilmo::assetgen
