// The speaking effects: their controllers run only while someone speaks and come back to
// the first frame when speaking clears; the rings show only for VIP tiers; the ripple's
// fade; the figures of rings, disc and sparks; and that every paint stays inside the
// margin the element reports.

#include "tests/support/test_env.h"
#include "tests/vip/vip_test_support.h"
#include "vip/radial_layer.h"
#include "vip/speaking_aura.h"
#include "vip/vip_avatar.h"
#include "vip/vip_model.h"

#include <QElapsedTimer>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

using namespace tilmo;
using tilmo::test::PaintBoard;
using Mode = ui::AnimationController::Mode;

namespace {

// Real animations for the scope of one test.
struct RunningAnimations
{
    RunningAnimations() { ui::AnimationController::setMode(Mode::Normal); }
    ~RunningAnimations() { ui::AnimationController::setMode(Mode::Off); }
};

std::unique_ptr<SpeakingClock> makeClock(const QString &kind, bool speaking)
{
    if (kind == QLatin1String("mic"))
        return std::make_unique<TilmoVipMicAuraState>(speaking);
    return std::make_unique<VeloraSpeakingAuraState>(speaking);
}

bool near(qreal a, qreal b, qreal eps = 1e-9)
{
    return std::abs(a - b) < eps;
}

} // namespace

class TstSpeakingAura : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::initAppEnvironment(); }

    // ---- controllers -------------------------------------------------------------------

    void clockRunsOnlyWhileSpeaking_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("period");
        QTest::newRow("mic aura") << "mic" << 1250;
        QTest::newRow("speaking aura") << "ripple" << 1700;
    }

    void clockRunsOnlyWhileSpeaking()
    {
        QFETCH(QString, kind);
        QFETCH(int, period);
        RunningAnimations running;
        auto silent = makeClock(kind, false);
        QCOMPARE(silent->controller().duration().count(), period);
        QVERIFY(!silent->controller().isAnimating());
        QTest::qWait(40);
        QCOMPARE(silent->value(), 0.0);

        auto clock = makeClock(kind, true);
        QVERIFY(clock->controller().isAnimating());
        QVERIFY(test::waitUntil([&] { return clock->value() > 0.02; }, 2000));
        // Again while it runs: nothing restarts.
        const double before = clock->value();
        clock->setSpeaking(true);
        QVERIFY(clock->value() >= before);

        clock->setSpeaking(false);
        QVERIFY(!clock->controller().isAnimating());
        QCOMPARE(clock->value(), 0.0);
        QTest::qWait(40);
        QCOMPARE(clock->value(), 0.0);

        clock->setSpeaking(true);
        QVERIFY(clock->controller().isAnimating());
        QVERIFY(clock->value() < 0.5);
    }

    // With animations off (screenshots) the value is set by hand; clearing speaking still
    // returns it to 0, so the next start shows the first frame (rings at 0 and 0.5).
    void clearingSpeakingResets()
    {
        TilmoVipMicAuraState state(true);
        state.controller().setValue(0.4);
        state.setSpeaking(true);
        QCOMPARE(state.value(), 0.4);
        state.setSpeaking(false);
        QCOMPARE(state.value(), 0.0);
        state.setSpeaking(true);
        const auto phases = TilmoVipMicAura::ringPhases(state.value());
        QCOMPARE(phases[0], 0.0);
        QCOMPARE(phases[1], 0.5);
    }

    // ---- mic aura ----------------------------------------------------------------------

    void ringsShowOnlyForSpeakingVips_data()
    {
        QTest::addColumn<QString>("tier");
        QTest::addColumn<bool>("speaking");
        QTest::addColumn<bool>("rings");
        QTest::newRow("owner speaking") << "owner" << true << true;
        QTest::newRow("king speaking") << "king" << true << true;
        QTest::newRow("queen speaking") << "queen" << true << true;
        QTest::newRow("queen silent") << "queen" << false << false;
        QTest::newRow("none speaking") << "none" << true << false;
        QTest::newRow("none silent") << "none" << false << false;
        // Codes are read exactly: any other text is no tier, and no tier has no rings.
        QTest::newRow("other text speaking") << "None" << true << false;
    }

    void ringsShowOnlyForSpeakingVips()
    {
        QFETCH(QString, tier);
        QFETCH(bool, speaking);
        QFETCH(bool, rings);
        const qreal size = 70;
        auto *avatar = new TilmoVipAvatar(tier, 3, {}, {}, size);
        TilmoVipMicAura aura(vipTierFromCode(tier), speaking, size, avatar);
        QCOMPARE(aura.state().showsRings(tier), rings);
        QCOMPARE(avatar->parentWidget(), &aura);
        QCOMPARE(avatar->geometry(), aura.avatarRect());
        QVERIFY(aura.testAttribute(Qt::WA_TransparentForMouseEvents));
        aura.state().controller().setValue(0.0);
        // The second ring (phase 0.5) is at 1.15 × size, outside the avatar square.
        const QImage img = aura.grab().toImage();
        const QPoint centre = aura.avatarRect().center();
        const QPoint onRing = centre + QPoint(int(0.575 * size) - 1, 0);
        QCOMPARE(qAlpha(img.pixel(onRing)) > 0, rings);
        const QRect square = aura.avatarRect();
        const QRect outside = test::paintedBounds(img).united(square);
        QCOMPARE(outside != square, rings);

        // Speaking clears while the rings show: they go at once.
        aura.setSpeaking(false);
        QCOMPARE(qAlpha(aura.grab().toImage().pixel(onRing)), 0);
        QCOMPARE(aura.state().value(), 0.0);
    }

    void ringFigures_data()
    {
        QTest::addColumn<qreal>("x");
        QTest::addColumn<qreal>("diameter");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("alpha");
        QTest::newRow("start") << 0.0 << 0.94 << 2.2 << 0.85;
        QTest::newRow("half") << 0.5 << 1.15 << 1.65 << 0.425;
        QTest::newRow("end") << 1.0 << 1.36 << 1.1 << 0.0;
    }

    void ringFigures()
    {
        QFETCH(qreal, x);
        QFETCH(qreal, diameter);
        QFETCH(qreal, width);
        QFETCH(qreal, alpha);
        const qreal size = 84;
        const MicAuraRing r = TilmoVipMicAura::ring(x, size);
        QVERIFY(near(r.diameter, diameter * size));
        QVERIFY(near(r.width, width));
        QVERIFY(near(r.alpha, alpha));
        QVERIFY(near(r.glowAlpha, 0.55 * alpha));
    }

    void ringPhases()
    {
        const auto a = TilmoVipMicAura::ringPhases(0.2);
        QVERIFY(near(a[0], 0.2) && near(a[1], 0.7));
        const auto b = TilmoVipMicAura::ringPhases(0.75);
        QVERIFY(near(b[0], 0.75) && near(b[1], 0.25));
    }

    // The rings and their glow stay inside the reported margin, at any phase and size.
    void ringsStayInsideTheirMargin_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("seat tile 58") << 58.0 << 1.0;
        QTest::newRow("seat tile 70") << 70.0 << 1.0;
        QTest::newRow("desktop seat 94 at 150 %") << 94.0 << 1.5;
    }

    void ringsStayInsideTheirMargin()
    {
        QFETCH(qreal, size);
        QFETCH(qreal, dpr);
        const int m = TilmoVipMicAura::overhang(size);
        const int side = int(std::ceil(size)) + 2 * m + 40;
        for (const double t : {0.0, 0.3, 0.499, 0.75, 0.99}) {
            QImage img = test::transparentCanvas(QSize(side, side) * dpr);
            img.setDevicePixelRatio(dpr);
            QPainter p(&img);
            const QPointF centre(side / 2.0, side / 2.0);
            TilmoVipMicAura::paintRings(p, centre, QStringLiteral("owner"), size, t);
            p.end();
            const QRectF allowed(centre.x() - size / 2 - m, centre.y() - size / 2 - m, size + 2 * m,
                                 size + 2 * m);
            const QRect painted = test::paintedBounds(img);
            QVERIFY(!painted.isEmpty());
            const QRectF logical(painted.x() / dpr, painted.y() / dpr, painted.width() / dpr,
                                 painted.height() / dpr);
            QVERIFY2(allowed.adjusted(-1, -1, 1, 1).contains(logical),
                     qPrintable(QStringLiteral("t=%1").arg(t)));
        }
    }

    // ---- speaking ripple ---------------------------------------------------------------

    void rippleAtPhaseZero()
    {
        const auto disc = SpeakingRipplePainter::disc(0);
        QVERIFY(near(disc.radius, 83));
        QCOMPARE(disc.coreAlpha, 213);
        const qreal radii[] = {56, 70, 84};
        const int alphas[] = {245, 163, 82};
        const int whites[] = {208, 139, 70};
        const qreal widths[] = {4.2, 3.57, 2.94};
        for (int i = 0; i < 3; ++i) {
            const auto r = SpeakingRipplePainter::ring(i, 0);
            QVERIFY(near(r.radius, radii[i]));
            QCOMPARE(r.alpha, alphas[i]);
            QCOMPARE(r.whiteAlpha, whites[i]);
            QVERIFY(near(r.width, widths[i]));
        }
        for (int i = 0; i < 8; ++i) {
            const auto s = SpeakingRipplePainter::spark(i, 0);
            QVERIFY(near(s.angle, i * std::numbers::pi / 4));
            QVERIFY(near(s.orbit, 68 + 7 * std::sin(double(i))));
            QCOMPARE(s.alpha,
                     std::clamp(int(std::lround(165 + 85 * std::sin(double(i)))), 60, 250));
        }
    }

    void rippleFigures_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<qreal>("discRadius");
        QTest::addColumn<int>("core");
        QTest::addColumn<qreal>("firstRing");
        QTest::addColumn<int>("firstAlpha");
        QTest::newRow("quarter: disc at its largest") << 0.25 << 90.0 << 240 << 66.5 << 184;
        QTest::newRow("three quarters: smallest") << 0.75 << 76.0 << 185 << 87.5 << 61;
        QTest::newRow("half") << 0.5 << 83.0 << 213 << 77.0 << 123;
    }

    void rippleFigures()
    {
        QFETCH(double, t);
        QFETCH(qreal, discRadius);
        QFETCH(int, core);
        QFETCH(qreal, firstRing);
        QFETCH(int, firstAlpha);
        const auto disc = SpeakingRipplePainter::disc(t);
        QVERIFY(near(disc.radius, discRadius, 1e-6));
        QCOMPARE(disc.coreAlpha, core);
        const auto r = SpeakingRipplePainter::ring(0, t);
        QVERIFY(near(r.radius, firstRing, 1e-6));
        QCOMPARE(r.alpha, firstAlpha);
        // Sparks orbit once per period.
        QVERIFY(near(SpeakingRipplePainter::spark(0, t).angle, 2 * std::numbers::pi * t));
    }

    // The round parts are drawn from their profile: a Gaussian edge, pixel coverage.
    void radialProfileHelpers()
    {
        QVERIFY(near(radial::normalCdf(0), 0.5, 1e-6));
        QVERIFY(near(radial::normalCdf(1), 0.841345, 1e-4));
        QVERIFY(near(radial::normalCdf(-2), 0.022750, 1e-4));
        QCOMPARE(radial::normalCdf(7), 1.0);
        QCOMPARE(radial::normalCdf(-7), 0.0);
        // A band blurred by sigma is symmetric about its middle and loses height.
        QVERIFY(
            near(radial::blurredBand(97, 98, 102, 5), radial::blurredBand(103, 98, 102, 5), 1e-6));
        QVERIFY(radial::blurredBand(100, 98, 102, 5) < 0.35);
        QVERIFY(near(radial::bandCoverage(10, 9, 11, 1), 1));
        QVERIFY(near(radial::bandCoverage(11, 10.75, 20, 1), 0.75));
        QVERIFY(near(radial::bandCoverage(5, 10, 20, 1), 0));
    }

    // A layer reaches only as far as its table, centred as the whole square would be, and a
    // narrow step drawn after a wide one of the same reach shows nothing of it.
    void radialLayersReachOnlyTheirExtent()
    {
        const double reach = 40;
        const double dpr = 2;
        auto disc = [&](double radius) {
            return radial::table(reach, dpr, [=](double r, double) {
                radial::Rgba out;
                if (r < radius)
                    out.over(255, 40, 0, 200);
                return out;
            });
        };
        const radial::Table wide = disc(38);
        const radial::Table narrow = disc(10);
        QVERIFY(narrow.extent >= 10 && narrow.extent < 11);
        QVERIFY(wide.extent >= 38 && wide.extent <= reach);

        const QImage first = radial::render(narrow).copy();
        radial::render(wide);
        const QImage again = radial::render(narrow).copy();
        QCOMPARE(again, first);
        QVERIFY(again.width() < 2 * reach * dpr);
        QVERIFY(radial::render(narrow, 20).width() >= 2 * 20 * dpr);

        // Drawn about a centre, the narrow layer is the whole square's picture.
        auto centred = [&](const QImage &layer) {
            QImage img(QSize(100, 100) * dpr, QImage::Format_ARGB32_Premultiplied);
            img.setDevicePixelRatio(dpr);
            img.fill(Qt::transparent);
            QPainter p(&img);
            p.drawImage(QPointF(50, 50) - QPointF(layer.width(), layer.height()) / (2 * dpr),
                        layer);
            return img;
        };
        const QImage part = centred(radial::render(narrow).copy());
        QCOMPARE(part, centred(radial::render(narrow, reach).copy()));
        QVERIFY(qAlpha(part.pixel(100, 100)) > 150);
        QCOMPARE(qAlpha(part.pixel(100 + 2 * 12, 100)), 0);
    }

    // A layer's pixels are the table's colour at each pixel's distance from the centre, on each
    // instruction set the processor has: the whole square (its quadrant mirrored across and
    // down in one pass) and its quarter, for sides that are not a whole number of vector
    // widths and a table that leaves the square's corners clear.
    void radialLayersFillAlikeOnEveryBlend_data()
    {
        QTest::addColumn<double>("reach");
        QTest::addColumn<double>("dpr");
        QTest::newRow("ratio 2") << 30.0 << 2.0;
        QTest::newRow("ratio 1.5, odd quadrant") << 23.3 << 1.5;
        QTest::newRow("ratio 1, a few pixels") << 5.0 << 1.0;
    }

    void radialLayersFillAlikeOnEveryBlend()
    {
        QFETCH(double, reach);
        QFETCH(double, dpr);
        const radial::Table table = radial::table(reach, dpr, [&](double r, double) {
            radial::Rgba out;
            if (r < reach * 0.9 && int(r * 3) % 5 != 0)
                out.over(40 + 5 * r, 255 - 4 * r, 90, 60 + std::fmod(r * 37, 190));
            return out;
        });
        const int half = int(std::ceil(reach * dpr));
        // The colour a pixel's centre lies at, from its distance in quarter pixels.
        auto expected = [&](const QImage &layer, int x, int y) {
            const int skip = half - layer.width() / 2;
            const double dx = std::abs(x + skip + 0.5 - half);
            const double dy = std::abs(y + skip + 0.5 - half);
            const std::size_t i =
                std::min<std::size_t>(std::size_t(std::lround(std::sqrt(dx * dx + dy * dy) * 4)),
                                      table.colours.size() - 1);
            return table.colours[i];
        };
        const radial::Blend was = radial::blendInUse();
        for (const radial::Blend blend :
             {radial::Blend::Plain, radial::Blend::Avx2, radial::Blend::Avx512}) {
            if (!radial::hasBlend(blend))
                continue;
            radial::useBlend(blend);
            // Fresh pictures each time: one drawn before would hide a pixel left unwritten.
            QImage square;
            QImage corner;
            QImage mirrored;
            const QImage whole = radial::render(table, 0, square).copy();
            radial::renderQuarter(table, 0, corner).whole(mirrored);
            radial::useBlend(was);
            QCOMPARE(mirrored.size(), whole.size());
            int inked = 0;
            for (int y = 0; y < whole.height(); ++y)
                for (int x = 0; x < whole.width(); ++x) {
                    const QRgb want = expected(whole, x, y);
                    inked += want != 0 ? 1 : 0;
                    const auto at = [&](const QImage &img) {
                        return reinterpret_cast<const QRgb *>(img.constScanLine(y))[x];
                    };
                    if (at(whole) != want || at(mirrored) != want)
                        QFAIL(qPrintable(QStringLiteral("pixel %1,%2: %3 and %4, not %5")
                                             .arg(x)
                                             .arg(y)
                                             .arg(at(whole), 8, 16)
                                             .arg(at(mirrored), 8, 16)
                                             .arg(want, 8, 16)));
                }
            QVERIFY(inked > whole.width() * whole.height() / 3);
        }
    }

    // The round layers' own blend gives the toolkit's pixels on each instruction set the
    // processor has: whole layers, quarters (their mirror and patches, two on some rows) and
    // sprites, faded, under a clip and running off the picture, over a backdrop of every alpha.
    void roundLayersBlendAsTheToolkitDoes_data()
    {
        QTest::addColumn<double>("opacity");
        QTest::addColumn<QPointF>("centre");
        QTest::addColumn<QRect>("clip"); // none when empty
        QTest::newRow("opaque") << 1.0 << QPointF(40, 40) << QRect();
        QTest::newRow("faded") << 0.37 << QPointF(40.5, 39.5) << QRect();
        QTest::newRow("almost gone") << 0.01 << QPointF(40, 40) << QRect();
        QTest::newRow("off the edges") << 1.0 << QPointF(7.5, 71) << QRect();
        QTest::newRow("clipped") << 0.8 << QPointF(40, 40) << QRect(23, 17, 31, 29);
    }

    void roundLayersBlendAsTheToolkitDoes()
    {
        QFETCH(double, opacity);
        QFETCH(QPointF, centre);
        QFETCH(QRect, clip);
        const double dpr = 2;
        // Clear gaps, an opaque core and bands of every alpha between.
        const radial::Table table = radial::table(30, dpr, [](double r, double) {
            radial::Rgba out;
            if (r < 4)
                out.over(250, 200, 40, 255);
            else if (int(r) % 6 != 0)
                out.over(40 + 7 * r, 255 - 6 * r, 90, std::fmod(r * 53, 256));
            return out;
        });
        const QImage whole = radial::render(table).copy();
        radial::Quarter quarter = radial::renderQuarter(table);
        for (const QRect &rect : {QRect(9, 50, 13, 7), QRect(30, 53, 21, 9), QRect(80, 2, 5, 90)}) {
            QImage patch(rect.size(), QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < patch.height(); ++y)
                for (int x = 0; x < patch.width(); ++x)
                    patch.setPixel(
                        x, y, qPremultiply(qRgba(x * 19, y * 31, 200, (x * 41 + y * 7) & 255)));
            quarter.patches.push_back({rect, patch});
        }
        QImage mirrored;
        quarter.whole(mirrored);
        mirrored = mirrored.copy();

        QImage backdrop(QSize(80, 80) * dpr, QImage::Format_ARGB32_Premultiplied);
        backdrop.setDevicePixelRatio(dpr);
        for (int y = 0; y < backdrop.height(); ++y)
            for (int x = 0; x < backdrop.width(); ++x)
                backdrop.setPixel(
                    x, y, qPremultiply(qRgba(x * 3, y * 5, (x ^ y) & 255, (x * 7 + y * 13) & 255)));
        auto painted = [&](const std::function<void(QPainter &)> &draw) {
            QImage img = backdrop.copy();
            QPainter p(&img);
            if (!clip.isEmpty())
                p.setClipRect(clip);
            draw(p);
            return img;
        };
        auto byToolkit = [&](const QImage &layer) {
            return painted([&](QPainter &p) {
                p.setOpacity(opacity);
                p.drawImage(centre - QPointF(layer.width(), layer.height()) / (2 * dpr), layer);
            });
        };
        const QImage wantWhole = byToolkit(whole);
        const QImage wantQuarter = byToolkit(mirrored);
        QVERIFY(wantWhole != backdrop);

        const radial::Blend was = radial::blendInUse();
        for (const radial::Blend blend :
             {radial::Blend::Plain, radial::Blend::Avx2, radial::Blend::Avx512}) {
            if (!radial::hasBlend(blend))
                continue;
            radial::useBlend(blend);
            const QImage gotWhole =
                painted([&](QPainter &p) { radial::blitRound(p, centre, whole, opacity); });
            const QImage gotQuarter =
                painted([&](QPainter &p) { radial::blitRound(p, centre, quarter, opacity); });
            // The same as a sprite blended without a painter.
            QImage gotSprite = backdrop.copy();
            const QPointF corner = centre * dpr - QPointF(whole.width(), whole.height()) / 2;
            QVERIFY(radial::blendOnto(gotSprite, corner.toPoint(), whole, opacity));
            radial::useBlend(was);
            QCOMPARE(gotWhole, wantWhole);
            QCOMPARE(gotQuarter, wantQuarter);
            if (clip.isEmpty())
                QCOMPARE(gotSprite, wantWhole);
        }
    }

    // At t = 0 the disc's core is the colour at alpha 213, and the first white ring lies
    // at 56 pixels from the centre.
    void ripplePixels()
    {
        const QColor colour(0xFF2196FF);
        const QRectF box(140, 140, 100, 100);
        QImage img = test::transparentCanvas(QSize(380, 380));
        QPainter p(&img);
        SpeakingRipplePainter(0, colour).paint(p, box);
        p.end();
        const QPoint c = SpeakingRipplePainter::centre(box).toPoint();
        const QColor core = QColor::fromRgba(img.convertToFormat(QImage::Format_ARGB32).pixel(c));
        QVERIFY2(std::abs(core.alpha() - 213) <= 3, qPrintable(QString::number(core.alpha())));
        QVERIFY(std::abs(core.red() - colour.red()) <= 3 &&
                std::abs(core.blue() - colour.blue()) <= 3);
        const QImage plain = img.convertToFormat(QImage::Format_ARGB32);
        auto light = [&](int dy) {
            return QColor::fromRgba(plain.pixel(c + QPoint(0, dy))).lightness();
        };
        QVERIFY(light(-56) > light(-63) + 20);
        QVERIFY(light(56) > light(49) + 20);
    }

    // The shared phase pictures show what the painter draws at the step's phase (at half
    // resolution, so within a few levels), the same picture all through a step, and the fade
    // as the picture at the stepped opacity.
    void rippleFramesShowThePainter_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("first step, ratio 1") << 0.0 << 1.0;
        QTest::newRow("mid period, ratio 1") << 0.52 << 1.0;
        QTest::newRow("last step, ratio 1") << 0.999 << 1.0;
        QTest::newRow("a third in, ratio 2") << 0.34 << 2.0;
    }

    void rippleFramesShowThePainter()
    {
        QFETCH(double, t);
        QFETCH(qreal, dpr);
        const QColor colour(0xFFFF69B4);
        const QRectF box(140, 140, 100, 100);
        auto draw = [&](auto paint) {
            QImage img(QSize(380, 380) * dpr, QImage::Format_ARGB32_Premultiplied);
            img.setDevicePixelRatio(dpr);
            img.fill(Qt::transparent);
            QPainter p(&img);
            paint(p);
            p.end();
            return img;
        };
        const int frame = SpeakingRipplePainter::frameOf(t);
        const double stepT = double(frame) / SpeakingRipplePainter::kFrames;
        const QImage exact =
            draw([&](QPainter &p) { SpeakingRipplePainter(stepT, colour).paint(p, box); });
        const QImage frameImg =
            draw([&](QPainter &p) { SpeakingRipplePainter(t, colour).paintFrame(p, box); });
        double total = 0;
        int worst = 0;
        for (int y = 0; y < exact.height(); ++y) {
            const auto *a = reinterpret_cast<const QRgb *>(exact.constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(frameImg.constScanLine(y));
            for (int x = 0; x < exact.width(); ++x) {
                const int d = std::max(
                    {std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                     std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
                total += d;
                worst = std::max(worst, d);
            }
        }
        const double mean = total / (exact.width() * exact.height());
        // The thin white cores soften at half resolution (up to half their level at a pixel);
        // a shifted, missing or wrongly coloured picture moves the mean many times over.
        QVERIFY2(mean < 1.5 && worst < 128,
                 qPrintable(QStringLiteral("mean %1, worst %2").arg(mean).arg(worst)));

        // The whole step shows one picture; the next step another.
        const double inStep = (frame + 0.9) / SpeakingRipplePainter::kFrames;
        QCOMPARE(
            draw([&](QPainter &p) { SpeakingRipplePainter(inStep, colour).paintFrame(p, box); }),
            frameImg);
        const double next =
            double((frame + 1) % SpeakingRipplePainter::kFrames) / SpeakingRipplePainter::kFrames;
        QVERIFY(draw([&](QPainter &p) {
                    SpeakingRipplePainter(next, colour).paintFrame(p, box);
                }) != frameImg);
        // Half faded: half the alpha at the ripple's centre.
        const QImage half =
            draw([&](QPainter &p) { SpeakingRipplePainter(t, colour).paintFrame(p, box, 0.5); });
        const QPoint c = (SpeakingRipplePainter::centre(box) * dpr).toPoint();
        QVERIFY(std::abs(qAlpha(half.pixel(c)) * 2 - qAlpha(frameImg.pixel(c))) <= 3);
    }

    // What a step's picture shows, against how it was made before: at ratio 1 the step drawn
    // whole, halved and scaled back up by the toolkit (its own rounding, within a level or
    // two); on a dense screen the step drawn afresh, to the pixel.
    void rippleFramesKeepTheirLook_data()
    {
        QTest::addColumn<int>("frame");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("ratio 1, first step") << 0 << 1.0 << 2;
        QTest::newRow("ratio 1, step 23") << 23 << 1.0 << 2;
        QTest::newRow("ratio 1, last step") << 47 << 1.0 << 2;
        QTest::newRow("ratio 1.25, step 7") << 7 << 1.25 << 0;
        QTest::newRow("ratio 2, step 16") << 16 << 2.0 << 0;
        QTest::newRow("ratio 3, step 40") << 40 << 3.0 << 0;
    }

    void rippleFramesKeepTheirLook()
    {
        QFETCH(int, frame);
        QFETCH(qreal, dpr);
        QFETCH(int, tolerance);
        const QColor colour(0xFF2196FF);
        const double t = double(frame) / SpeakingRipplePainter::kFrames;
        const int reach = SpeakingRipplePainter::reach();
        // The box whose ripple centre is the canvas's centre, on whole device pixels.
        const QRectF box(0, reach - ripple::kCentreY * 2 * reach, 2 * reach, 2 * reach);
        const int side = int(std::ceil(2 * reach * dpr));
        auto canvas = [&] {
            QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
            img.setDevicePixelRatio(dpr);
            img.fill(Qt::transparent);
            return img;
        };
        QImage before = canvas();
        {
            QPainter p(&before);
            SpeakingRipplePainter(t, colour).paint(p, box);
        }
        if (dpr <= 1.25) {
            const QImage half =
                before.scaled(before.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            before = canvas();
            QPainter p(&before);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(0, 0, side / dpr, side / dpr), half, QRectF(half.rect()));
        }
        QImage now = canvas();
        {
            QPainter p(&now);
            SpeakingRipplePainter(t + 0.3 / SpeakingRipplePainter::kFrames, colour)
                .paintFrame(p, box);
        }
        int worst = 0;
        for (int y = 0; y < side; ++y) {
            const auto *a = reinterpret_cast<const QRgb *>(before.constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(now.constScanLine(y));
            for (int x = 0; x < side; ++x)
                worst = std::max({worst, std::abs(qRed(a[x]) - qRed(b[x])),
                                  std::abs(qGreen(a[x]) - qGreen(b[x])),
                                  std::abs(qBlue(a[x]) - qBlue(b[x])),
                                  std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
        }
        QVERIFY2(worst <= tolerance, qPrintable(QStringLiteral("worst %1").arg(worst)));
        QVERIFY(now != canvas());
    }

    // On a dense screen a new step is filled over the picture of the step before it: seats of
    // one colour a step or two apart, drawn in turn as their phases advance (one catching up
    // on the other's last picture, one going on from where a step was just refilled), each
    // still show their own step, as the painter draws it afresh.
    void rippleStepsOfOneColourKeepApart_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("ratio 2") << 2.0;
        QTest::newRow("ratio 1.5") << 1.5;
    }

    void rippleStepsOfOneColourKeepApart()
    {
        QFETCH(qreal, dpr);
        const QColor colour(0xFFFF69B4);
        const int reach = SpeakingRipplePainter::reach();
        const QRectF box(0, reach - ripple::kCentreY * 2 * reach, 2 * reach, 2 * reach);
        const int side = int(std::ceil(2 * reach * dpr));
        auto draw = [&](auto paint) {
            QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
            img.setDevicePixelRatio(dpr);
            img.fill(QColor(12, 30, 50));
            QPainter p(&img);
            paint(p);
            return img;
        };
        const int n = SpeakingRipplePainter::kFrames;
        // Three seats at steps s, s - 1 and s - 2, redrawn as s goes on.
        for (int s = 5; s < 12; ++s)
            for (const int lag : {0, 1, 2, 1, 0}) {
                const int step = (s - lag + n) % n;
                const double t = (step + 0.5) / n;
                const QImage got =
                    draw([&](QPainter &p) { SpeakingRipplePainter(t, colour).paintFrame(p, box); });
                const QImage want = draw([&](QPainter &p) {
                    SpeakingRipplePainter(double(step) / n, colour).paint(p, box);
                });
                if (got != want)
                    QFAIL(qPrintable(QStringLiteral("step %1 drawn after %2").arg(step).arg(s)));
            }
    }

    // A repaint of one rectangle draws the ripple's part in it, the same pixels as a whole
    // draw, and nothing outside it.
    void rippleUnderAClipDrawsJustItsPart_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QRect>("clip");
        QTest::newRow("ratio 1, a corner") << 1.0 << QRect(13, 7, 61, 45);
        QTest::newRow("ratio 1, across the centre") << 1.0 << QRect(0, 151, 380, 9);
        QTest::newRow("ratio 2, inside") << 2.0 << QRect(150, 170, 33, 71);
        QTest::newRow("ratio 2, outside") << 2.0 << QRect(0, 0, 20, 20);
    }

    void rippleUnderAClipDrawsJustItsPart()
    {
        QFETCH(qreal, dpr);
        QFETCH(QRect, clip);
        const QColor colour(0xFFFFD700);
        const QRectF box(140.5, 130, 100, 100);
        auto draw = [&](bool clipped) {
            QImage img(QSize(380, 380) * dpr, QImage::Format_ARGB32_Premultiplied);
            img.setDevicePixelRatio(dpr);
            img.fill(QColor(20, 10, 40));
            QPainter p(&img);
            if (clipped)
                p.setClipRect(clip);
            SpeakingRipplePainter(0.61, colour).paintFrame(p, box);
            return img;
        };
        const QImage whole = draw(false);
        const QImage part = draw(true);
        const QImage untouched = [&] {
            QImage img(whole.size(), QImage::Format_ARGB32_Premultiplied);
            img.fill(QColor(20, 10, 40));
            return img;
        }();
        const QRect inPixels(clip.topLeft() * dpr, clip.size() * dpr);
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                const QRgb expected =
                    inPixels.contains(x, y) ? whole.pixel(x, y) : untouched.pixel(x, y);
                if (part.pixel(x, y) != expected)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
            }
    }

    void steps_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<int>("frame");
        QTest::newRow("start") << 0.0 << 0;
        QTest::newRow("just before the second step") << 1.0 / 48 - 1e-9 << 0;
        QTest::newRow("second step") << 1.0 / 48 << 1;
        QTest::newRow("end of the period") << 0.9999 << 47;
        QTest::newRow("one is the last step") << 1.0 << 47;
        QTest::newRow("below zero is the first") << -0.2 << 0;
    }

    void steps()
    {
        QFETCH(double, t);
        QFETCH(int, frame);
        QCOMPARE(SpeakingRipplePainter::frameOf(t), frame);
    }

    void ripplePainterRepaints()
    {
        const SpeakingRipplePainter a(0.3, Qt::red);
        QVERIFY(!a.shouldRepaint(SpeakingRipplePainter(0.3, Qt::red)));
        QVERIFY(a.shouldRepaint(SpeakingRipplePainter(0.31, Qt::red)));
        QVERIFY(a.shouldRepaint(SpeakingRipplePainter(0.3, Qt::white)));
    }

    // The ripple sits low in its box (55 %), reaches past a small seat cell, and stays
    // inside the margin it reports.
    void rippleStaysInsideItsMargin_data()
    {
        QTest::addColumn<QSizeF>("cell");
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("narrow seat cell") << QSizeF(48, 70) << 1.0;
        QTest::newRow("wide seat cell") << QSizeF(145, 130) << 1.0;
        QTest::newRow("preferred box at 200 %") << QSizeF(200, 200) << 2.0;
    }

    void rippleStaysInsideItsMargin()
    {
        QFETCH(QSizeF, cell);
        QFETCH(qreal, dpr);
        const int m = VeloraSpeakingAura::overhang();
        const QRectF box(m + 10, m + 10, cell.width(), cell.height());
        const QSize canvas = (box.size() + QSizeF(2 * m + 20, 2 * m + 20)).toSize();
        for (const double t : {0.0, 0.2, 0.5, 0.66, 0.95}) {
            QImage img = test::transparentCanvas(canvas * dpr);
            img.setDevicePixelRatio(dpr);
            QPainter p(&img);
            SpeakingRipplePainter(t, QColor(0xFF2196FF)).paint(p, box);
            p.end();
            const QRect painted = test::paintedBounds(img);
            const QRectF logical(painted.x() / dpr, painted.y() / dpr, painted.width() / dpr,
                                 painted.height() / dpr);
            QVERIFY2(box.adjusted(-m, -m, m, m).contains(logical),
                     qPrintable(QStringLiteral("t=%1").arg(t)));
            QVERIFY(
                SpeakingRipplePainter::paintedRect(box).adjusted(-1, -1, 1, 1).contains(logical));
            if (cell.width() < 100)
                QVERIFY(logical.width() > box.width()); // not clipped to the cell
            // Centred across, and low: 55 % of the height.
            const QPointF c = SpeakingRipplePainter::centre(box);
            QVERIFY(std::abs(logical.center().x() - c.x()) < 2);
            QVERIFY(near(c.y(), box.y() + 0.55 * box.height()));
        }
    }

    // First built speaking: fully shown at once; silent: invisible and idle.
    void fadeStartsAtItsTarget()
    {
        RunningAnimations running;
        VeloraSpeakingAuraState on(true);
        QCOMPARE(on.opacity(), 1.0);
        VeloraSpeakingAuraState off(false);
        QCOMPARE(off.opacity(), 0.0);
        QVERIFY(!off.isVisible());
        QVERIFY(!off.controller().isAnimating());
        QVERIFY(!off.fade().isAnimating());
    }

    // Later changes fade over 260 ms; stopping shows the still frame of t = 0 meanwhile.
    void fadeFollowsSpeaking()
    {
        RunningAnimations running;
        VeloraSpeakingAuraState state(false);
        QElapsedTimer clock;
        clock.start();
        state.setSpeaking(true);
        QVERIFY(state.opacity() < 0.5);
        QVERIFY(state.controller().isAnimating());
        QVERIFY(test::waitUntil([&] { return state.opacity() >= 1.0; }, 3000));
        QVERIFY(clock.elapsed() >= 240);

        clock.restart();
        state.setSpeaking(false);
        QCOMPARE(state.value(), 0.0);
        QVERIFY(!state.controller().isAnimating());
        QVERIFY(state.opacity() > 0.5);
        QVERIFY(test::waitUntil([&] { return state.opacity() <= 0.0; }, 3000));
        QVERIFY(clock.elapsed() >= 240);
        QCOMPARE(state.value(), 0.0);
    }

    // A change in mid-fade starts from where the fade stands, not from an end.
    void fadeTurnsAroundWithoutAJump()
    {
        RunningAnimations running;
        VeloraSpeakingAuraState state(false);
        state.setSpeaking(true);
        QVERIFY(test::waitUntil([&] { return state.opacity() > 0.2; }, 3000));
        if (state.opacity() >= 1.0)
            QSKIP("the machine was too slow to catch the fade half way");
        const double mid = state.opacity();
        state.setSpeaking(false);
        QVERIFY(std::abs(state.opacity() - mid) < 1e-9);
        QVERIFY(test::waitUntil([&] { return state.opacity() <= 0.0; }, 3000));
    }

    void speakingAuraWidget()
    {
        QWidget parent;
        parent.resize(400, 400);
        VeloraSpeakingAura aura(QColor(0xFFFFD56B), true, &parent);
        const int m = VeloraSpeakingAura::overhang();
        QCOMPARE(aura.sizeHint(), QSize(200 + 2 * m, 200 + 2 * m));
        aura.setCell(QRect(150, 160, 80, 90));
        QCOMPARE(aura.geometry(), QRect(150 - m, 160 - m, 80 + 2 * m, 90 + 2 * m));
        QCOMPARE(aura.cell(), QRect(150, 160, 80, 90));
        QVERIFY(aura.testAttribute(Qt::WA_TransparentForMouseEvents));
        aura.state().controller().setValue(0.0);
        const QImage shown = aura.grab().toImage();
        QVERIFY(qAlpha(shown.pixel(m + 40, m + int(0.55 * 90))) > 150); // the disc's core
        aura.setSpeaking(false); // animations are off: gone at once
        QCOMPARE(test::paintedBounds(aura.grab().toImage()), QRect());
    }

    // ---- screenshots -------------------------------------------------------------------

    void screenshotMicAuras()
    {
        const QStringList tiers{"owner", "king", "queen"};
        const qreal size = 70;
        const QList<double> phases{0.0, 0.25, 0.5, 0.75};
        PaintBoard board(QSize(4 * 150 + 20, 3 * 150 + 20), [&](QPainter &p) {
            for (int row = 0; row < tiers.size(); ++row) {
                for (int col = 0; col < phases.size(); ++col) {
                    const QPointF centre(85 + col * 150, 85 + row * 150);
                    TilmoVipMicAura::paintRings(p, centre, tiers[row], size, phases[col]);
                    TilmoVipAvatar::paint(p, centre - QPointF(size / 2, size / 2),
                                          VipAvatarLook{tiers[row], 3 + col, {}, {}, size});
                }
            }
        });
        // Every cell shows its tier's rings in the tier's accent around the avatar.
        QList<test::KeyRegion> cells;
        for (int row = 0; row < tiers.size(); ++row)
            for (int col = 0; col < phases.size(); ++col)
                cells.append({QRect(85 + col * 150 - 70, 85 + row * 150 - 70, 140, 140),
                              vipPaletteFor(vipTierFromCode(tiers[row])).accent, 40});
        QCOMPARE(test::checkScreenshot(&board, QStringLiteral("vip_mic_aura_phases"), cells),
                 QString());
    }

    void screenshotSpeakingAuras()
    {
        const QList<QColor> colours{QColor(0xFFFFD56B), QColor(0xFF2196FF), QColor(0xFFFF69B4),
                                    QColor(0xFFFFFFFF)};
        const QList<double> phases{0.0, 0.25, 0.5, 0.75};
        const QSizeF cell(82, 96);
        PaintBoard board(QSize(5 * 240, 4 * 240), [&](QPainter &p) {
            for (int row = 0; row < colours.size(); ++row) {
                for (int col = 0; col <= phases.size(); ++col) {
                    const QRectF box(80 + col * 240, 72 + row * 240, cell.width(), cell.height());
                    // The last column: half way through a fade.
                    const double t = col < phases.size() ? phases[col] : 0.0;
                    SpeakingRipplePainter(t, colours[row])
                        .paint(p, box, col < phases.size() ? 1.0 : 0.5);
                    p.setPen(QColor(255, 255, 255, 60));
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(box);
                }
            }
        });
        // Each ripple is drawn in its own colour inside its cell (the fading column at half
        // strength, so further from it).
        QList<test::KeyRegion> cells;
        for (int row = 0; row < colours.size(); ++row)
            for (int col = 0; col <= phases.size(); ++col)
                cells.append({QRect(80 + col * 240 - 60, 72 + row * 240 - 60, 82 + 120, 96 + 120),
                              colours[row], col < phases.size() ? 60 : 120});
        QCOMPARE(test::checkScreenshot(&board, QStringLiteral("vip_speaking_aura_phases"), cells),
                 QString());
    }

    // A seat grid as the room paints it: 12 occupied seats, 4 speaking.
    void screenshotSeatGrid()
    {
        const QStringList tiers{"owner", "king", "queen", "none", "king", "none",
                                "queen", "none", "none",  "king", "none", "owner"};
        const QList<QColor> roles{QColor(0xFFFFD700), QColor(0xFF2196FF), QColor(0xFFFF69B4),
                                  QColor(0xFFFFFFFF), QColor(0xFF32E832), QColor(0xFFFF9800)};
        const qreal cellW = 122, cellH = 120, size = 48 + 14;
        PaintBoard board(QSize(6 * 130 + 40, 2 * 170 + 60), [&](QPainter &p) {
            for (int pass = 0; pass < 2; ++pass) {
                for (int i = 0; i < 12; ++i) {
                    const bool speaking = i % 3 == 0;
                    const QRectF cell(20 + (i % 6) * 130, 40 + (i / 6) * 170, cellW, cellH);
                    const QPointF centre(cell.center().x(), cell.top() + 40);
                    if (pass == 0) {
                        if (speaking)
                            SpeakingRipplePainter(0.1 * i, roles[i % roles.size()]).paint(p, cell);
                        continue;
                    }
                    if (speaking)
                        TilmoVipMicAura::paintRings(p, centre, tiers[i], size, 0.07 * i);
                    TilmoVipAvatar::paint(p, centre - QPointF(size / 2, size / 2),
                                          VipAvatarLook{tiers[i], i + 1, {}, {}, size});
                }
            }
        });
        // Every seat shows its avatar.
        QList<test::KeyRegion> seats;
        for (int i = 0; i < 12; ++i)
            seats.append(
                {QRect(20 + (i % 6) * 130 + 61 - 31, 40 + (i / 6) * 170 + 40 - 31, 62, 62)});
        QCOMPARE(test::checkScreenshot(&board, QStringLiteral("vip_seat_grid"), seats), QString());
    }
};

QTEST_MAIN(TstSpeakingAura)
#include "tst_speaking_aura.moc"
