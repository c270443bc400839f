// The shared painting and input helpers: the right-to-left mirror, long press, cached pictures
// keyed by device pixel ratio and by the widget keeping them, the panel painter, pixels
// written by hand where the painter would put them, and the animation switch.

#include "platform/ui/animation_controller.h"
#include "platform/ui/long_press.h"
#include "platform/ui/paint.h"
#include "platform/ui/panel_painter.h"
#include "platform/ui/pixmap_cache.h"
#include "platform/ui/raster_target.h"
#include "platform/ui/rtl.h"
#include "platform/ui/sliced_paint.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdlib>

using namespace tilmo;
using namespace std::chrono_literals;

class TstHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mirror_data()
    {
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<qreal>("left"); // where the outer box starts
        QTest::addColumn<QRectF>("logical");
        QTest::addColumn<QRectF>("placed");
        QTest::newRow("left to right keeps it")
            << false << 0.0 << QRectF(10, 5, 30, 20) << QRectF(10, 5, 30, 20);
        QTest::newRow("right to left from the right edge")
            << true << 0.0 << QRectF(10, 5, 30, 20) << QRectF(160, 5, 30, 20);
        QTest::newRow("full width stays")
            << true << 0.0 << QRectF(0, 0, 200, 8) << QRectF(0, 0, 200, 8);
        QTest::newRow("past the edge mirrors past the other")
            << true << 0.0 << QRectF(190, 0, 20, 8) << QRectF(-10, 0, 20, 8);
        // A delegate's row that starts further right: mirrored inside the row, not the view.
        QTest::newRow("a box further right")
            << true << 40.0 << QRectF(50, 5, 30, 20) << QRectF(200, 5, 30, 20);
        QTest::newRow("a box further right, left to right")
            << false << 40.0 << QRectF(50, 5, 30, 20) << QRectF(50, 5, 30, 20);
    }

    void mirror()
    {
        QFETCH(bool, rtl);
        QFETCH(qreal, left);
        QFETCH(QRectF, logical);
        QFETCH(QRectF, placed);
        const ui::Mirror place(rtl, 200, left);
        QCOMPARE(place(logical), placed);
        // Whole-pixel boxes land on the same pixels.
        QCOMPARE(place(logical.toRect()), placed.toRect());
        // Twice is the identity, and points follow the same rule.
        QCOMPARE(ui::Mirror(rtl, 200, left)(place(logical)), logical);
        QCOMPARE(place(logical.topLeft()).x(),
                 rtl ? 2 * left + 200 - logical.left() : logical.left());
        QCOMPARE(place.start() & Qt::AlignHorizontal_Mask,
                 (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    }

    void mirrorReadsTheWidget()
    {
        QWidget w;
        w.resize(120, 40);
        w.setLayoutDirection(Qt::RightToLeft);
        QCOMPARE(ui::Mirror(&w)(QRectF(0, 0, 20, 10)), QRectF(100, 0, 20, 10));
        w.setLayoutDirection(Qt::LeftToRight);
        QCOMPARE(ui::Mirror(&w)(QRectF(0, 0, 20, 10)), QRectF(0, 0, 20, 10));
    }

    void longPress_data()
    {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<int>("dragPx");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("clicked");
        QTest::newRow("held long enough") << 120 << 0 << true << true << false;
        QTest::newRow("a tap") << 0 << 0 << true << false << true;
        // A drag cancels the hold; the release, still on the button, is its click.
        QTest::newRow("dragged away first") << 120 << 40 << true << false << true;
        QTest::newRow("a press the filter refuses") << 120 << 0 << false << false << true;
    }

    // A press held past the hold time fires once and eats its release; anything else is the
    // button's own.
    void longPress()
    {
        QFETCH(int, holdMs);
        QFETCH(int, dragPx);
        QFETCH(bool, accepted);
        QFETCH(bool, held);
        QFETCH(bool, clicked);
        QPushButton button(QStringLiteral("hold"));
        button.resize(200, 40);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        ui::LongPress press(&button, 40ms);
        press.setFilter([accepted](QPoint) { return accepted; });
        QSignalSpy heldSpy(&press, &ui::LongPress::held);
        QSignalSpy clickedSpy(&button, &QPushButton::clicked);
        const QPoint at(20, 20);
        QTest::mousePress(&button, Qt::LeftButton, {}, at);
        if (dragPx > 0)
            QTest::mouseMove(&button, at + QPoint(dragPx, 0));
        if (holdMs > 0) {
            QTest::qWait(holdMs);
            QCoreApplication::processEvents(); // the hold timer, due by now, gets its turn
        }
        QTest::mouseRelease(&button, Qt::LeftButton, {}, dragPx > 0 ? at + QPoint(dragPx, 0) : at);
        QCOMPARE(heldSpy.count(), held ? 1 : 0);
        if (held)
            QCOMPARE(heldSpy.first().first().toPoint(), at);
        QCOMPARE(clickedSpy.count() > 0, clicked);
        QCOMPARE(press.fired(), held);
        QVERIFY(!button.isDown());
    }

    void cachedPixmapKeysTheRatio()
    {
        int paints = 0;
        auto draw = [&](QPainter &p) {
            ++paints;
            p.fillRect(QRectF(0, 0, 10, 6), Qt::red);
        };
        const QPixmap one = ui::cachedPixmap(QStringLiteral("test|box"), QSizeF(10, 6), 1.0, draw);
        const QPixmap again =
            ui::cachedPixmap(QStringLiteral("test|box"), QSizeF(10, 6), 1.0, draw);
        const QPixmap two = ui::cachedPixmap(QStringLiteral("test|box"), QSizeF(10, 6), 2.0, draw);
        QCOMPARE(paints, 2); // the second ask at ratio 1 was a hit
        QCOMPARE(again.cacheKey(), one.cacheKey());
        QCOMPARE(one.size(), QSize(10, 6));
        QCOMPARE(two.size(), QSize(20, 12));
        QCOMPARE(two.devicePixelRatio(), 2.0);
        // Drawn in logical coordinates: the ratio-2 picture is filled to its corner.
        QCOMPARE(two.toImage().pixelColor(19, 11), QColor(Qt::red));
        QVERIFY(ui::pixmapKey(QStringLiteral("a"), 1.0) != ui::pixmapKey(QStringLiteral("a"), 1.5));

        QPixmap source(40, 20);
        source.fill(Qt::blue);
        const QPixmap scaled = ui::scaledToHeight(source, 10, 2.0);
        QCOMPARE(scaled.size(), QSize(40, 20));
        QCOMPARE(scaled.devicePixelRatio(), 2.0);
        QVERIFY(ui::scaledToHeight(QPixmap(), 10, 1.0).isNull());
    }

    // A widget's own picture goes once the widget keeps one under another key; the picture
    // drawn without keeping it has the kept one's pixels.
    void keptKeyLetsTheOldPictureGo()
    {
        auto draw = [](QPainter &p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(Qt::green);
            p.drawEllipse(QRectF(1, 1, 9, 5));
        };
        const QPixmap first = ui::cachedPixmap(QStringLiteral("test|a"), QSizeF(11, 7), 2, draw);
        ui::cachedPixmap(QStringLiteral("test|b"), QSizeF(11, 7), 2, draw);
        const QString a = ui::pixmapKey(QStringLiteral("test|a"), 2);
        const QString b = ui::pixmapKey(QStringLiteral("test|b"), 2);
        ui::KeptKey kept;
        QPixmap found;
        kept.set(a);
        kept.set(a);
        QVERIFY(QPixmapCache::find(a, &found));
        kept.set(b);
        QVERIFY(!QPixmapCache::find(a, &found));
        QVERIFY(QPixmapCache::find(b, &found));

        const QPixmap drawn = ui::drawnPixmap(QSizeF(11, 7), 2, draw);
        QCOMPARE(drawn.devicePixelRatio(), first.devicePixelRatio());
        QCOMPARE(drawn.toImage(), first.toImage());
    }

    // Drawn in slices of rows, a picture lands exactly where and as a plain draw puts it,
    // under a clip of several rectangles too, whole or a part of it.
    void slicedDrawsMatchAPlainDraw_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QRect>("source");
        QTest::addColumn<bool>("opaqueImage");
        QTest::newRow("whole, ratio 1") << 1.0 << QRect() << false;
        QTest::newRow("whole, ratio 2") << 2.0 << QRect() << false;
        QTest::newRow("a part, ratio 1") << 1.0 << QRect(7, 13, 90, 101) << false;
        QTest::newRow("a part, ratio 2") << 2.0 << QRect(10, 50, 200, 150) << false;
        QTest::newRow("opaque image, a part") << 1.0 << QRect(7, 13, 90, 101) << true;
        QTest::newRow("opaque image, whole, ratio 2") << 2.0 << QRect() << true;
    }

    void slicedDrawsMatchAPlainDraw()
    {
        QFETCH(qreal, dpr);
        QFETCH(QRect, source);
        QFETCH(bool, opaqueImage);
        QPixmap picture(QSize(120, 130) * dpr);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        {
            QPainter p(&picture);
            QLinearGradient g(0, 0, 120, 130);
            g.setColorAt(0, QColor(255, 0, 0, 200));
            g.setColorAt(1, QColor(0, 0, 255, 90));
            p.fillRect(QRect(0, 0, 120, 130), g);
        }
        QImage image = picture.toImage().convertToFormat(QImage::Format_RGB888);
        image.setDevicePixelRatio(dpr);
        const QRect part = source.isNull() ? picture.rect() : source;
        auto draw = [&](bool sliced) {
            QImage canvas(QSize(200, 200) * dpr, QImage::Format_ARGB32_Premultiplied);
            canvas.setDevicePixelRatio(dpr);
            canvas.fill(QColor(20, 10, 40));
            QPainter p(&canvas);
            p.setClipRegion(QRegion(0, 0, 200, 60) + QRegion(30, 90, 140, 100));
            const QPointF at(11, 9);
            const QRectF target(at, QSizeF(part.size()) / dpr);
            if (opaqueImage && sliced)
                ui::slices::drawImage(p, at, image, part);
            else if (opaqueImage)
                p.drawImage(target, image, QRectF(part));
            else if (sliced)
                ui::slices::drawPixmap(p, at, picture, part);
            else
                p.drawPixmap(target, picture, QRectF(part));
            return canvas;
        };
        QCOMPARE(draw(true), draw(false));
    }

    // Pictures of three bytes a pixel copied by hand are what the raster engine draws of them,
    // at any width (the copy goes sixteen, eight, then four pixels a step and stops short of
    // the end).
    void handCopiesAreTheToolkits()
    {
        std::srand(7);
        for (int width : {1, 5, 6, 7, 10, 11, 12, 18, 19, 20, 21, 22, 23, 37, 38, 39, 64, 301}) {
            QImage rgb(width, 3, QImage::Format_RGB888);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < width; ++x)
                    rgb.setPixel(x, y, qRgb(std::rand() % 256, std::rand() % 256, x % 256));
            QImage drawn(width, 3, QImage::Format_RGB32);
            drawn.fill(Qt::black);
            {
                QPainter p(&drawn);
                p.drawImage(0, 0, rgb);
            }
            QImage copied(width, 3, QImage::Format_RGB32);
            for (int y = 0; y < 3; ++y)
                ui::copyRgb888(reinterpret_cast<quint32 *>(copied.scanLine(y)),
                               rgb.constScanLine(y), width);
            QCOMPARE(copied, drawn);
        }
    }

    // The inked bounds of a picture, found eight pixels at a time through its clear parts:
    // those a pixel by pixel search finds, for widths around the step and ink anywhere, a
    // pixel with only a colour and no alpha counting as clear.
    void inkedBoundsFindEveryPixel()
    {
        std::srand(11);
        auto naive = [](const QImage &image) {
            QRect found;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) != 0)
                        found |= QRect(x, y, 1, 1);
            return found;
        };
        for (int width : {1, 7, 8, 9, 15, 16, 17, 31, 100}) {
            for (int round = 0; round < 40; ++round) {
                QImage image(width, 6, QImage::Format_ARGB32);
                image.fill(Qt::transparent);
                for (int dots = round % 4; dots > 0; --dots)
                    image.setPixel(std::rand() % width, std::rand() % 6,
                                   qRgba(9, 9, 9, 1 + std::rand() % 255));
                image.setPixel(std::rand() % width, std::rand() % 6, qRgba(200, 0, 0, 0));
                QCOMPARE(ui::inkedBounds(image), naive(image));
            }
        }
    }

    // What a painter may be written through by hand: its own raster picture under a plain
    // offset and a whole scale, nothing else.
    void rasterTargetOnlyWhenExact()
    {
        QImage image(QSize(100, 80) * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        QPainter p(&image);
        p.translate(7, 3);
        const std::optional<ui::RasterTarget> plain = ui::rasterTarget(p);
        QVERIFY(plain);
        QCOMPARE(plain->scale, 2);
        QCOMPARE(plain->origin, QPoint(14, 6));
        QCOMPARE(plain->place(QRect(1, 1, 10, 10)), QRect(16, 8, 20, 20));
        p.translate(0.25, 0);
        QVERIFY(!ui::rasterTarget(p));
        p.translate(-0.25, 0);
        p.setOpacity(0.5);
        QVERIFY(!ui::rasterTarget(p));
        p.setOpacity(1);
        p.setClipRect(0, 0, 10, 10);
        QVERIFY(!ui::rasterTarget(p));
        p.setClipping(false);
        p.rotate(10);
        QVERIFY(!ui::rasterTarget(p));
    }

    // Blitted corners and flat fills give the pixels an antialiased drawRoundedRect gives,
    // for the whole box or the part a repaint asks for.
    void roundedFillMatchesAPlainDraw_data()
    {
        QTest::addColumn<QRect>("box");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<QRect>("within");
        QTest::addColumn<qreal>("dpr");
        const QRect all(0, 0, 300, 300);
        QTest::newRow("panel") << QRect(10, 20, 280, 240) << 18.0 << all << 1.0;
        QTest::newRow("fractional radius") << QRect(3, 5, 101, 77) << 7.5 << all << 1.0;
        QTest::newRow("radius past half the height") << QRect(0, 0, 120, 30) << 40.0 << all << 1.0;
        QTest::newRow("radius past half an odd side") << QRect(4, 4, 31, 90) << 40.0 << all << 1.0;
        QTest::newRow("a repaint over a corner")
            << QRect(10, 20, 280, 240) << 18.0 << QRect(270, 240, 50, 50) << 1.0;
        QTest::newRow("a repaint across an edge")
            << QRect(10, 20, 280, 240) << 18.0 << QRect(0, 100, 60, 40) << 1.0;
        QTest::newRow("panel, ratio 2") << QRect(10, 20, 280, 240) << 18.0 << all << 2.0;
        QTest::newRow("a repaint over a corner, ratio 2")
            << QRect(10, 20, 280, 240) << 18.0 << QRect(270, 240, 50, 50) << 2.0;
        QTest::newRow("a repaint inside")
            << QRect(10, 20, 280, 240) << 18.0 << QRect(100, 100, 30, 30) << 1.0;
    }
    void roundedFillMatchesAPlainDraw()
    {
        QFETCH(QRect, box);
        QFETCH(qreal, radius);
        QFETCH(QRect, within);
        QFETCH(qreal, dpr);
        const QColor fill = QColor::fromRgba(0xEE0C0E1A);
        auto draw = [&](bool sliced) {
            QImage canvas(QSize(300, 300) * dpr, QImage::Format_ARGB32_Premultiplied);
            canvas.setDevicePixelRatio(dpr);
            canvas.fill(QColor(90, 40, 160));
            QPainter p(&canvas);
            p.setClipRect(within);
            if (sliced) {
                ui::slices::fillRoundedRect(p, box, radius, fill, within);
            } else {
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(fill);
                p.drawRoundedRect(box, radius, radius);
            }
            return canvas;
        };
        const QImage sliced = draw(true);
        const QImage plain = draw(false);
        int worst = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x) {
                const QRgb a = sliced.pixel(x, y);
                const QRgb b = plain.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        // An edge pixel is blended once from the corner picture instead of at once: a step
        // of rounding at most.
        QVERIFY2(worst <= 1, qPrintable(QStringLiteral("off by %1").arg(worst)));
    }

    void panelBorderLiesInsideTheBox()
    {
        QImage img(60, 40, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            ui::paintPanel(p, QRectF(10, 10, 40, 20),
                           {QColor(Qt::blue), {}, QColor(Qt::white), 2, 0});
        }
        QCOMPARE(img.pixelColor(9, 20).alpha(), 0);          // nothing outside
        QCOMPARE(img.pixelColor(10, 20), QColor(Qt::white)); // the border at the edge
        QCOMPARE(img.pixelColor(30, 20), QColor(Qt::blue));  // the fill inside
        // A shaded fill runs top to bottom.
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            ui::paintPanel(p, img.rect(), {QColor(Qt::black), QColor(Qt::white), {}, 0, -1});
        }
        QVERIFY(img.pixelColor(30, 3).lightness() < img.pixelColor(30, 36).lightness());
        QCOMPARE(img.pixelColor(0, 0).alpha(), 0); // a pill's rounded corner
    }

    void animationSwitch()
    {
        using Mode = ui::AnimationController::Mode;
        ui::AnimationController::setMode(Mode::Off);
        ui::AnimationController clock(100ms);
        QSignalSpy completed(&clock, &ui::AnimationController::completed);
        QSignalSpy repeated(&clock, &ui::AnimationController::repeated);
        clock.forward(); // off: straight to the end
        QCOMPARE(completed.count(), 1);
        QCOMPARE(clock.value(), 1.0);
        clock.reset();
        clock.repeat(); // off: a frozen frame
        QTest::qWait(30);
        QCOMPARE(repeated.count(), 0);
        QVERIFY(!clock.isAnimating());

        ui::AnimationController::setMode(Mode::Normal);
        ui::AnimationController cycle(10ms);
        QSignalSpy cycles(&cycle, &ui::AnimationController::repeated);
        cycle.repeat();
        QTRY_VERIFY_WITH_TIMEOUT(cycles.count() >= 2, 2000);
        cycle.stop();
        ui::AnimationController::setMode(Mode::Off);
    }
};

QTEST_MAIN(TstHelpers)
#include "tst_helpers.moc"
