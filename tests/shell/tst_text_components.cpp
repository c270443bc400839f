// The word mark, the extruded text and the marquee line.

#include "platform/ui/animation_controller.h"
#include "shell/marquee_text.h"
#include "shell/text3d.h"
#include "shell/theme.h"
#include "shell/tilmo.h"
#include "tests/support/test_env.h"
#include "tests/support/virtual_clock.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QTest>

#include <chrono>

using namespace tilmo;

class TstTextComponents : public QObject
{
    Q_OBJECT

    // A marquee whose text is `overflow` px wider than its box.
    static std::unique_ptr<DesktopMarqueeText> marqueeOverflowing(qreal overflow)
    {
        MarqueeStyle style{theme::cairo(15, 700), Qt::white};
        const QString text = QStringLiteral("TILMO Velora Lounge with a long name for scrolling");
        auto m = std::make_unique<DesktopMarqueeText>(text, style);
        const qreal textWidth = QFontMetricsF(style.font).horizontalAdvance(text);
        m->resize(int(std::ceil(textWidth - overflow)), 30);
        m->show();
        return m;
    }

private Q_SLOTS:
    void initTestCase() { test::initAppEnvironment(); }

    void brandScalesDownNeverUp_data()
    {
        QTest::addColumn<QSizeF>("box");
        QTest::addColumn<qreal>("scale");
        const QSizeF n = TilmoBrand::naturalSize();
        QTest::newRow("larger box keeps natural size")
            << QSizeF(n.width() * 2, n.height() * 3) << 1.0;
        QTest::newRow("exact box") << n << 1.0;
        QTest::newRow("half as wide") << QSizeF(n.width() / 2, n.height()) << 0.5;
        QTest::newRow("header box 28 high") << QSizeF(1000, 28) << 28 / n.height();
    }

    void brandScalesDownNeverUp()
    {
        QFETCH(QSizeF, box);
        QFETCH(qreal, scale);
        QVERIFY(qAbs(TilmoBrand::scaleFor(TilmoBrand::naturalSize(), box) - scale) < 1e-6);
    }

    void brandDrawsInASmallBox()
    {
        TilmoBrand brand;
        brand.resize(160, 28);
        const QImage img = brand.grab().toImage();
        // Something is drawn in the box, and the box was not enlarged.
        QCOMPARE(img.size() / img.devicePixelRatio(), QSize(160, 28));
        bool inked = false;
        for (int y = 0; y < img.height() && !inked; ++y)
            for (int x = 0; x < img.width() && !inked; ++x)
                inked = qAlpha(img.pixel(x, y)) > 0;
        QVERIFY(inked);
    }

    void text3dOutlineThreshold()
    {
        QCOMPARE(Text3D::outlineWidth(28), 2.2);
        QCOMPARE(Text3D::outlineWidth(28.5), 3.2);
    }

    void text3dExtrudesDownward()
    {
        // The lettering's ink reaches further down with depth, never sideways beyond the outline.
        auto inkBottom = [](int depth) {
            QImage img(400, 120, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter p(&img);
            Text3D::paint(p, QPointF(10, 10), QStringLiteral("VIP"), 48, QColor(0xFF, 0xD5, 0x6B),
                          QStringLiteral("Orbitron"), depth);
            p.end();
            // Opaque ink only: the glows are faint.
            int bottom = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (qAlpha(img.pixel(x, y)) > 200)
                        bottom = y;
            return bottom;
        };
        QVERIFY(inkBottom(8) > inkBottom(0));
    }

    void text3dPaintsInsideItsBox_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("size");
        QTest::addColumn<int>("depth");
        QTest::newRow("nickname") << "TILMO" << 48.0 << 6;
        QTest::newRow("rank title") << "ملك" << 21.0 << 3;
        QTest::newRow("flat") << "VIP" << 28.0 << 0;
    }

    void text3dPaintsInsideItsBox()
    {
        // The widget drawn in the middle of a larger transparent picture: no ink of its
        // glows or shadow may land outside the widget's own box.
        QFETCH(QString, text);
        QFETCH(qreal, size);
        QFETCH(int, depth);
        Text3D widget(text, size, QColor(0xFF, 0xD5, 0x6B), QStringLiteral("Orbitron"), depth);
        const QSize box = widget.sizeHint();
        widget.resize(box);
        const int pad = 80;
        QImage img(box + QSize(2 * pad, 2 * pad), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        Text3D::paint(p, Text3D::origin(size) + QPointF(pad, pad), text, size,
                      QColor(0xFF, 0xD5, 0x6B), QStringLiteral("Orbitron"), depth);
        p.end();
        const QRect inside(QPoint(pad, pad), box);
        int outside = 0, inked = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                if (qAlpha(img.pixel(x, y)) <= 2) // the blur's last rounding
                    continue;
                ++inked;
                if (!inside.contains(x, y))
                    ++outside;
            }
        QVERIFY(inked > 0);
        QCOMPARE(outside, 0);
    }

    // Each layer's colour, worked out by hand from the rule: layer n of `depth` lies n / depth
    // of the way from the base mixed 45 % toward black to the base mixed 72 % toward black;
    // the outline is the base mixed 65 % toward black. All four channels mix.
    void text3dExtrusionColours_data()
    {
        QTest::addColumn<QColor>("base");
        QTest::addColumn<int>("layer"); // 0: the outline
        QTest::addColumn<int>("depth");
        QTest::addColumn<QColor>("expected");
        const QColor gold(255, 213, 107);
        const QColor cyan(53, 217, 255);
        QTest::newRow("gold, deepest of 6") << gold << 6 << 6 << QColor(71, 60, 30);
        QTest::newRow("gold, middle of 6") << gold << 3 << 6 << QColor(106, 88, 44);
        QTest::newRow("gold, top of 6") << gold << 1 << 6 << QColor(129, 108, 54);
        QTest::newRow("gold, the only layer") << gold << 1 << 1 << QColor(71, 60, 30);
        QTest::newRow("cyan, deepest of 3") << cyan << 3 << 3 << QColor(15, 61, 71);
        QTest::newRow("cyan, top of 3") << cyan << 1 << 3 << QColor(24, 100, 117);
        QTest::newRow("half-clear white, deepest of 2")
            << QColor(255, 255, 255, 128) << 2 << 2 << QColor(71, 71, 71, 219);
        QTest::newRow("gold outline") << gold << 0 << 6 << QColor(89, 75, 37);
    }

    void text3dExtrusionColours()
    {
        QFETCH(QColor, base);
        QFETCH(int, layer);
        QFETCH(int, depth);
        QFETCH(QColor, expected);
        const QColor actual =
            layer == 0 ? Text3D::outlineColor(base) : Text3D::extrusionColor(base, layer, depth);
        const auto near = [](int a, int b) {
            return qAbs(a - b) <= 1;
        };
        QVERIFY2(near(actual.red(), expected.red()) && near(actual.green(), expected.green()) &&
                     near(actual.blue(), expected.blue()) && near(actual.alpha(), expected.alpha()),
                 qPrintable(actual.name(QColor::HexArgb)));
    }

    void text3dPaintsTheDeepestLayerBelowTheFace()
    {
        // Under the face's bottom edge, past the outline, only the deepest layers reach.
        const QColor gold(255, 213, 107);
        const int depth = 8;
        QImage img(200, 160, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        Text3D::paint(p, QPointF(20, 20), QStringLiteral("I"), 64, gold, QStringLiteral("Orbitron"),
                      depth);
        p.end();
        // The face's lowest opaque row: scan the stem's column for the last face-bright pixel.
        int column = -1;
        for (int x = 0; x < img.width() && column < 0; ++x)
            for (int y = 0; y < img.height(); ++y)
                if (qAlpha(img.pixel(x, y)) == 255 && qGray(img.pixel(x, y)) > 200) {
                    column = x + 4; // inside the stem
                    break;
                }
        QVERIFY(column > 0);
        int faceBottom = -1;
        for (int y = 0; y < img.height(); ++y)
            if (qGray(img.pixel(column, y)) > 120 && qAlpha(img.pixel(column, y)) == 255)
                faceBottom = y;
        QVERIFY(faceBottom > 0);
        // That row is shared by the two deepest layers (the glyph's edge is fractional), so its
        // colour lies between theirs.
        const QColor below = QColor::fromRgba(img.pixel(column, faceBottom + depth - 1));
        const QColor deepest = Text3D::extrusionColor(gold, depth, depth);
        const QColor next = Text3D::extrusionColor(gold, depth - 1, depth);
        const auto between = [](int v, int a, int b) {
            return v >= std::min(a, b) - 2 && v <= std::max(a, b) + 2;
        };
        QVERIFY2(between(below.red(), deepest.red(), next.red()) &&
                     between(below.green(), deepest.green(), next.green()) &&
                     between(below.blue(), deepest.blue(), next.blue()),
                 qPrintable(below.name()));
    }

    // The glide's period: one 1.2-px step every 45 ms of the animation clock, at the
    // screen's own frame rate (a frame is 16 ms, so most ticks fall between frames).
    void marqueeTicksEvery45ms_data()
    {
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<int>("steps");
        QTest::newRow("before the first tick") << 44 << 0;
        QTest::newRow("the first tick") << 45 << 1;
        QTest::newRow("two ticks") << 90 << 2;
        QTest::newRow("1 ms before the tenth") << 449 << 9;
        QTest::newRow("ten ticks") << 450 << 10;
        QTest::newRow("a hundred ticks") << 4500 << 100;
    }

    void marqueeTicksEvery45ms()
    {
        QFETCH(int, elapsed);
        QFETCH(int, steps);
        ui::AnimationController::setMode(ui::AnimationController::Mode::Normal);
        test::VirtualAnimationClock clock;
        auto m = marqueeOverflowing(200);
        QVERIFY(test::waitUntil([&] { return m->ticking(); }, 1000));
        clock.advance(std::chrono::milliseconds(elapsed));
        const qreal offset = m->offset();
        ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
        QVERIFY2(qAbs(offset - steps * DesktopMarqueeText::kStep) < 1e-6,
                 qPrintable(QString::number(offset)));
    }

    void marqueeMovesOnlyPastTwoPixels_data()
    {
        QTest::addColumn<qreal>("overflow");
        QTest::addColumn<bool>("moves");
        QTest::newRow("fits") << -40.0 << false;
        QTest::newRow("2 px over") << 2.0 << false;
        QTest::newRow("3 px over") << 3.0 << true;
    }

    void marqueeMovesOnlyPastTwoPixels()
    {
        QFETCH(qreal, overflow);
        QFETCH(bool, moves);
        auto m = marqueeOverflowing(overflow);
        for (int i = 0; i < 5; ++i)
            m->tick();
        QCOMPARE(m->offset() > 0, moves);
    }

    void marqueeGlidesToTheEndAndBack()
    {
        auto m = marqueeOverflowing(120);
        const qreal max = m->overflow();
        QVERIFY(max > 119 && max <= 121);
        int ticks = 0;
        while (m->direction() > 0 && ticks < 1000) {
            m->tick();
            ++ticks;
        }
        QVERIFY2(qAbs(ticks - 100) <= 1, qPrintable(QString::number(ticks)));
        QVERIFY(m->offset() >= max - 0.5);
        int back = 0;
        while (m->direction() < 0 && back < 1000) {
            m->tick();
            ++back;
        }
        QVERIFY(qAbs(back - 100) <= 1);
        QVERIFY(m->offset() <= 0.5);
    }

    void marqueeTicksAfterFirstFrameAndStopsWhenRemoved()
    {
        ui::AnimationController::setMode(ui::AnimationController::Mode::Normal);
        auto m = marqueeOverflowing(50);
        QVERIFY(test::waitUntil([&] { return m->ticking(); }, 1000));
        QVERIFY(test::waitUntil([&] { return m->offset() > 0; }, 2000));
        QPointer<DesktopMarqueeText> guard = m.get();
        m.reset();
        QVERIFY(!guard); // its clock went with it
        ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
    }

    void marqueeFollowsTheAnimationSwitch()
    {
        // Off: the line stays at its start, so a screenshot shows the same frame every time.
        auto frozen = marqueeOverflowing(50);
        QTest::qWait(200);
        QVERIFY(!frozen->ticking());
        QCOMPARE(frozen->offset(), 0.0);
        // Slow: it still glides, on the slowed clock.
        ui::AnimationController::setMode(ui::AnimationController::Mode::Slow, 5.0);
        auto slow = marqueeOverflowing(50);
        QVERIFY(test::waitUntil([&] { return slow->ticking(); }, 1000));
        QVERIFY(test::waitUntil([&] { return slow->offset() > 0; }, 3000));
        ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
    }

    void marqueeNewTextKeepsOffset()
    {
        auto m = marqueeOverflowing(80);
        for (int i = 0; i < 20; ++i)
            m->tick();
        const qreal before = m->offset();
        m->setText(QStringLiteral("short"));
        QCOMPARE(m->offset(), before);
        m->tick();
        QCOMPARE(m->offset(), 0.0); // clamped to the new, absent overflow
    }

    void screenshot()
    {
        QWidget w;
        w.setStyleSheet(QStringLiteral("background: #080B20;"));
        auto *row = new QHBoxLayout(&w);
        row->addWidget(new Text3D(QStringLiteral("TILMO"), 48, QColor(0xFF, 0xD5, 0x6B),
                                  QStringLiteral("Orbitron"), 6));
        row->addWidget(new Text3D(QStringLiteral("ملك"), 48, QColor(0xFF, 0x35, 0xD9, 0xFF),
                                  QStringLiteral("Cairo"), 6));
        auto *brand = new TilmoBrand;
        brand->setMinimumSize(330, 60);
        row->addWidget(brand);
        w.resize(900, 130);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Each piece is drawn in its own colour where the row put it.
        const auto *gold = qobject_cast<Text3D *>(row->itemAt(0)->widget());
        const auto *pink = qobject_cast<Text3D *>(row->itemAt(1)->widget());
        QCOMPARE(test::checkScreenshot(&w, QStringLiteral("text_components"),
                                       {{test::regionOf(gold, &w), QColor(0xFF, 0xD5, 0x6B)},
                                        {test::regionOf(pink, &w), QColor(0xFF, 0x35, 0xD9)},
                                        {test::regionOf(brand, &w)}}),
                 QString());
    }
};

QTEST_MAIN(TstTextComponents)
#include "tst_text_components.moc"
