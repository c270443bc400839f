// The word mark, the extruded text and the marquee line.

#include "platform/ui/animation_controller.h"
#include "shell/marquee_text.h"
#include "shell/text3d.h"
#include "shell/theme.h"
#include "shell/tilmo.h"
#include "tests/support/test_env.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QTest>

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
        QTest::newRow("larger box keeps natural size") << QSizeF(n.width() * 2, n.height() * 3) << 1.0;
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
        row->addWidget(new Text3D(QStringLiteral("TILMO"), 48, QColor(0xFF, 0xD5, 0x6B), QStringLiteral("Orbitron"), 6));
        row->addWidget(new Text3D(QStringLiteral("ملك"), 48, QColor(0xFF, 0x35, 0xD9, 0xFF), QStringLiteral("Cairo"), 6));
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
