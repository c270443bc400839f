// The splash identity: a starry violet night sky and the TILMO logo.

#include "assets/tools/generator.h"

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace tilmo::assetgen {

namespace {

// Paints back to front: sky, clouds, stars. The picture has no alpha, and a new QImage starts with
// undefined pixels, so the opaque sky fill must come first and cover everything.
void starrySky(const QDir &assets)
{
    const int w = 1920, h = 1080;
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(0x0B, 0x05, 0x24));
    sky.setColorAt(0.55, QColor(0x14, 0x08, 0x33));
    sky.setColorAt(1, QColor(0x05, 0x02, 0x10));
    p.fillRect(img.rect(), sky);

    // One sequence feeds clouds and stars alike. Each cloud takes three draws, so the stars start
    // after 78; adding a cloud or a draw changes every star.
    Rng rng(7);
    // Nebula clouds: soft violet, magenta and teal blooms.
    const QColor tints[] = {QColor(122, 44, 191, 70), QColor(200, 60, 170, 46),
                            QColor(53, 217, 255, 30), QColor(255, 213, 107, 22)};
    for (int i = 0; i < 26; ++i) {
        const QPointF c(rng.uniform() * w, h * (0.15 + rng.uniform() * 0.7));
        const qreal r = 160 + rng.uniform() * 420;
        QRadialGradient g(c, r);
        QColor tint = tints[i % 4];
        g.setColorAt(0, tint);
        tint.setAlpha(0);
        // The last stop also colours everything beyond the radius, so with zero alpha there the
        // fill over the whole picture leaves the rest untouched.
        g.setColorAt(1, tint);
        p.fillRect(img.rect(), g);
    }
    // Stars: many faint, a few bright with a cross glint.
    for (int i = 0; i < 1400; ++i) {
        const QPointF c(rng.uniform() * w, rng.uniform() * h);
        // The sixth power keeps nearly all stars small: a draw of 0.5 gives 0.44, 0.9 gives 1.68,
        // 1 gives 2.8. Passing the 2.2 limit for a glint takes a draw above about 0.953.
        const qreal size = 0.4 + std::pow(rng.uniform(), 6) * 2.4;
        const int alpha = 90 + int(rng.uniform() * 165);
        const QColor colour =
            rng.uniform() < 0.15 ? QColor(255, 225, 160, alpha) : QColor(225, 230, 255, alpha);
        // Reset for each star, because a bright one leaves its glint pen behind.
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(c, size, size);
        if (size > 2.2) {
            QRadialGradient halo(c, size * 6);
            halo.setColorAt(0, QColor(255, 240, 210, 90));
            halo.setColorAt(1, QColor(255, 240, 210, 0));
            p.setBrush(halo);
            p.drawEllipse(c, size * 6, size * 6);
            p.setPen(QPen(QColor(255, 245, 220, 120), 0.8));
            p.drawLine(c - QPointF(size * 5, 0), c + QPointF(size * 5, 0));
            p.drawLine(c - QPointF(0, size * 5), c + QPointF(0, size * 5));
        }
    }
    p.end();
    // Saving does not create folders, so this has to come before it.
    assets.mkpath(QStringLiteral("identity"));
    img.save(assets.filePath(QStringLiteral("identity/velora_starry_bg.jpg")), "JPG", 86);
}

void logo(const QDir &assets)
{
    const int w = 840, h = 400;
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);

    // Qt substitutes another family when this one is not installed; the word is therefore placed
    // by its measured box, not by fixed offsets.
    QFont word(QStringLiteral("Orbitron"));
    word.setPixelSize(150);
    word.setWeight(QFont::Black);
    QPainterPath text;
    text.addText(0, 0, word, QStringLiteral("TILMO"));
    const QRectF tb = text.boundingRect();
    // Centres the ink and rests its bottom on y = 250. A box 700 wide with its left at 8 moves by
    // 70 - 8 = 62 and so spans 70 to 770.
    text.translate((w - tb.width()) / 2 - tb.left(), 250 - tb.bottom());

    // A crowned microphone emblem above the word.
    QPainterPath emblem;
    const QPointF c(w / 2.0, 78);
    emblem.addRoundedRect(QRectF(c.x() - 20, c.y() - 40, 40, 62), 20, 20);
    QPainterPath cradle;
    cradle.moveTo(c.x() - 34, c.y() - 2);
    cradle.cubicTo(c.x() - 34, c.y() + 44, c.x() + 34, c.y() + 44, c.x() + 34, c.y() - 2);
    QPainterPathStroker stroker;
    stroker.setWidth(8);
    stroker.setCapStyle(Qt::RoundCap);
    // The cradle is an open curve; the stroker turns it into an area 8 wide, so it can be filled
    // and given a glow together with the capsule.
    emblem = emblem.united(stroker.createStroke(cradle));
    emblem.addRect(QRectF(c.x() - 4, c.y() + 36, 8, 16));
    emblem.addRoundedRect(QRectF(c.x() - 24, c.y() + 50, 48, 8), 4, 4);

    QImage glow(img.size(), QImage::Format_ARGB32_Premultiplied);
    glow.fill(Qt::transparent);
    {
        // Lives in its own block so that the painter is gone before the blur works on the image.
        QPainter gp(&glow);
        gp.setRenderHint(QPainter::Antialiasing);
        gp.fillPath(text, QColor(168, 61, 255, 210));
        gp.fillPath(emblem, QColor(255, 213, 107, 200));
    }
    // Blurred on its own layer and drawn first, which keeps the letters and emblem painted over it
    // sharp.
    boxBlur(glow, 9, 3);

    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(0, 0, glow);
    QLinearGradient gold(0, tb.top() + 110, 0, 260);
    gold.setColorAt(0, QColor(0xFF, 0xF4, 0xC8));
    gold.setColorAt(0.45, QColor(0xFF, 0xD5, 0x6B));
    gold.setColorAt(0.75, QColor(0xE0, 0x9A, 0x2A));
    gold.setColorAt(1, QColor(0xFF, 0xE2, 0x9A));
    p.setPen(QPen(QColor(0x5A, 0x2A, 0x05), 3));
    p.setBrush(gold);
    p.drawPath(text);
    QLinearGradient emblemFill(0, 30, 0, 140);
    emblemFill.setColorAt(0, QColor(0xE6, 0xEA, 0xFF));
    emblemFill.setColorAt(1, QColor(0x35, 0xD9, 0xFF));
    p.setPen(QPen(QColor(0x20, 0x10, 0x50), 2));
    p.setBrush(emblemFill);
    p.drawPath(emblem);

    QFont slogan(QStringLiteral("Cairo"));
    slogan.setPixelSize(64);
    slogan.setWeight(QFont::ExtraBold);
    p.setFont(slogan);
    p.setPen(QColor(0x35, 0xD9, 0xFF));
    p.drawText(QRectF(0, 262, w, 110), Qt::AlignHCenter | Qt::AlignTop,
               QString::fromUtf8("عيش تيلمو"));
    p.end();
    assets.mkpath(QStringLiteral("identity"));
    img.save(assets.filePath(QStringLiteral("identity/logo.png")));
}

// Built at program start-up, which hands over the name and the callback. The two pictures share
// nothing and each makes the folder itself, so their order is free.
Register identity("identity", [](const QDir &assets) {
    starrySky(assets);
    logo(assets);
});

} // namespace

} // namespace tilmo::assetgen
