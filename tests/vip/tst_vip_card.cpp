// The VIP card's layers and the online card: effect pictures, theme colours, the live painter's
// values through its cycle and where it draws, the card's glow, icons, status emoji, taps,
// the shared animated picture and the size its frames are kept at, a card that holds still
// while it is not shown, the moving pictures we ship, and the entrance plaque playing its panel.

#include "assets/tools/animated_webp.h"
#include "platform/base/assets.h"
#include "platform/ui/animation_controller.h"
#include "platform/ui/paint.h"
#include "tests/support/test_env.h"
#include "tests/support/virtual_clock.h"
#include "tests/vip/vip_test_support.h"
#include "vip/owner_entrance.h"
#include "vip/vip_card_background.h"
#include "vip/vip_online_card.h"
#include "vip/vip_sprites.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmapCache>
#include <QTemporaryDir>
#include <QTest>

using namespace tilmo;
using namespace std::chrono_literals;

namespace {

// Sets only the tier, the name and an avatar; the other fields keep their defaults. A test then
// assigns just the fields it is about, so a new default in the struct reaches the whole suite.
TilmoVipOnlineCardFields fields(const QString &tier,
                                const QString &nickname = QStringLiteral("Nova"))
{
    TilmoVipOnlineCardFields f;
    f.tier = tier;
    f.nickname = nickname;
    f.avatar = 3;
    return f;
}

// The row that card geometry is computed from. With these 250 units the body comes out at x 6 to
// 244 and y 8 to 78, so the fixed sample points used below, such as (20, 45), depend on this
// rectangle.
const QRectF kOuter(0, 0, 250, vipcard::kOuterHeight);

// Runs a drawing callback on a transparent canvas with antialiasing on and returns straight (not
// premultiplied) ARGB32. Tests can then read colour channels without undoing the alpha, and
// compare whole images in one known format.
QImage painted(const std::function<void(QPainter &)> &paint, QSize size)
{
    QImage img = test::transparentCanvas(size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    // The painter has to let go of the image before its pixels are converted and handed out.
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

// An animated WebP of flat-coloured frames, each shown `frameMs`.
QByteArray flatWebp(const QList<QColor> &colours, QSize size, int frameMs)
{
    QList<QImage> frames;
    for (const QColor &c : colours) {
        QImage img(size, QImage::Format_ARGB32);
        img.fill(c);
        frames << img;
    }
    return assetgen::animatedWebp(frames, frameMs);
}

// How white a pixel shows over nothing: its least channel times its alpha.
int whiteness(QRgb px)
{
    // Takes straight channels, as painted() returns them. White at alpha 128 gives 255 * 128 / 255
    // = 128, while pure cyan gives 0 at any alpha because its red is 0, so a coloured glow does
    // not pass for the white spot.
    return std::min({qRed(px), qGreen(px), qBlue(px)}) * qAlpha(px) / 255;
}

// A temporary asset folder with the real assets' fonts, where the test puts pictures.
struct AssetFolder
{
    QTemporaryDir dir;
    // Member initialisers run before the constructor body, so this captures the old root before
    // setAssetRoot() replaces it. Moving the assignment into the body after that call would lose
    // the real folder.
    QString previous = assetRoot();
    AssetFolder() { setAssetRoot(dir.path()); }
    // The destructor body runs before the members are destroyed, so the old root is back in force
    // before the temporary folder is deleted.
    ~AssetFolder() { setAssetRoot(previous); }
    // Keys are relative to the asset root and carry no "assets/" prefix: a file put as
    // "vip/bg_test.webp" is asked for as "assets/vip/bg_test.webp".
    void put(const QString &key, const QByteArray &bytes)
    {
        const QString path = dir.filePath(key);
        // QFile does not create missing folders, so the "vip" part of a key has to exist before
        // the file is opened.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // The file is closed, and its buffer written out, when `f` leaves scope at the end of
        // put(), so a reader opened afterwards finds the whole picture.
        f.write(bytes);
    }
};

} // namespace

// Qt Test calls the private slots in turn. A slot named `x_data` builds the table for `x`, which
// then runs once per row and reads its columns by name with QFETCH. Values are streamed in the
// order the columns were added and must have exactly the column's type. Tests of moving parts
// switch the animation mode to Normal, do their work in an inner block under a virtual clock, and
// set the mode back to Off after that block.
class TstVipCard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::initAppEnvironment(); }
    // Runs before each data row, not just before each function. Several tests put different files
    // under the same key, such as vip/bg_butterflies.webp, and rows repeat shapes at other pixel
    // ratios, so a cached picture from an earlier row could otherwise be taken for the current
    // one.
    void init()
    {
        vipsprites::clear();
        QPixmapCache::clear();
    }

    // `stored` is the raw value from the profile and `effect` is what the card turns it into. The
    // rows pin three rules: spaces and capitals are ignored, old names map to current ones ("
    // Fire_Ice " becomes "velora_fire"), and an empty value falls back by tier, to butterflies for
    // a queen and to lightning for a king.
    void effectPictures_data()
    {
        QTest::addColumn<QString>("tier");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("effect");
        QTest::addColumn<QString>("asset");
        QTest::newRow("fire") << "king"
                              << "velora_fire"
                              << "velora_fire"
                              << "assets/entrance_master.webp";
        QTest::newRow("legacy fire_ice") << "owner"
                                         << " Fire_Ice "
                                         << "velora_fire"
                                         << "assets/entrance_master.webp";
        QTest::newRow("butterflies") << "king"
                                     << "butterflies"
                                     << "butterflies"
                                     << "assets/vip/bg_butterflies.webp";
        QTest::newRow("meteors") << "queen"
                                 << "cosmic_meteors"
                                 << "cosmic_meteors"
                                 << "assets/vip/bg_meteors.webp";
        QTest::newRow("legacy aurora") << "king"
                                       << "AURORA"
                                       << "energy_aura"
                                       << "assets/vip/bg_aura.webp";
        QTest::newRow("lightning") << "queen"
                                   << "lightning"
                                   << "lightning"
                                   << "assets/entrance_owner.webp";
        QTest::newRow("none stored, queen") << "queen"
                                            << ""
                                            << "butterflies"
                                            << "assets/vip/bg_butterflies.webp";
        QTest::newRow("none stored, king") << "king"
                                           << ""
                                           << "lightning"
                                           << "assets/entrance_owner.webp";
        // A name that matches no effect is treated like an absent one here: the owner gets
        // lightning, not an error or an empty effect.
        QTest::newRow("unknown, owner") << "owner"
                                        << "sparkle"
                                        << "lightning"
                                        << "assets/entrance_owner.webp";
    }
    void effectPictures()
    {
        QFETCH(QString, tier);
        QFETCH(QString, stored);
        QFETCH(QString, effect);
        QFETCH(QString, asset);
        TilmoVipOnlineCardFields f = fields(tier);
        f.profileEffect = stored;
        TilmoVipOnlineCard card(f);
        // The same choice is checked at three stages: the name the card settles on, the asset that
        // name maps to, and the asset the card's movie really opened. A break between the stages
        // therefore shows which one went wrong.
        QCOMPARE(card.effect(), effect);
        QCOMPARE(TilmoVipAnimatedWebpBg::webpAsset(effect), asset);
        QCOMPARE(card.movie()->assetKey(), asset);
        // Any text outside the keys shows the owner's picture.
        QCOMPARE(TilmoVipAnimatedWebpBg::webpAsset(QStringLiteral("??")),
                 QStringLiteral("assets/entrance_owner.webp"));
    }

    // A stored theme overrides the colours of the tier. The stored text has a leading space and
    // capitals, so this also covers the normalising of theme names. The glow at the end is
    // compared through rgb(), which leaves out alpha, because the alpha belongs to the breathing
    // and not to the theme.
    void imperialGoldOnAKing()
    {
        TilmoVipOnlineCardFields f = fields(QStringLiteral("king"));
        f.profileTheme = QStringLiteral(" Imperial_Gold");
        TilmoVipOnlineCard card(f);
        QCOMPARE(card.theme(), QStringLiteral("imperial_gold"));
        const QList<QColor> g = card.background().gradient();
        QCOMPARE(g, (QList<QColor>{QColor::fromRgba(0xFF422C05), QColor::fromRgba(0xFF8C6011),
                                   QColor::fromRgba(0xFF2D1D04)}));
        // The live painter gets its colours from the card's theme, so both are read back here at
        // phase 0; the phase does not matter to them.
        const TilmoVipLiveEffectPainter painter = card.livePainter(0);
        QCOMPARE(painter.primary(), QColor::fromRgba(0xFFFFE57F));
        QCOMPARE(painter.secondary(), QColor::fromRgba(0xFF818CF8));
        // The breathing shadow takes the theme's glow too.
        QCOMPARE(card.bodyGlow(0.25).color.rgb(), QColor::fromRgba(0xAAFFB82E).rgb());
    }

    // Alphas from top to bottom for the small card and the large profile. In both rows the top is
    // 0.65 of the middle: 0.42 * 0.65 = 0.273 and 0.56 * 0.65 = 0.364.
    void shadeRunsDarkerDownwards_data()
    {
        QTest::addColumn<bool>("large");
        QTest::addColumn<QList<qreal>>("alphas");
        QTest::newRow("card") << false << QList<qreal>{0.273, 0.42, 0.58};
        QTest::newRow("profile") << true << QList<qreal>{0.364, 0.56, 0.72};
    }
    void shadeRunsDarkerDownwards()
    {
        QFETCH(bool, large);
        QFETCH(QList<qreal>, alphas);
        // Held by reference and compared against below, so the expected shade colours follow the
        // palette instead of being written out a second time.
        const TilmoVipPalette &none = vipPaletteFor(VipTier::None);
        const TilmoVipAnimatedWebpBg bg(QStringLiteral("lightning"),
                                        QStringLiteral("velora_velvet"), none, 15, large);
        const auto shade = bg.shadeColors();
        // The tolerance allows for alpha being rounded to 8 bits: 0.273 * 255 = 69.6 is kept as
        // 70, which reads back as about 0.2745.
        for (int i = 0; i < 3; ++i)
            QVERIFY2(std::abs(shade[size_t(i)].alphaF() - alphas[i]) < 0.005,
                     qPrintable(QString::number(i)));
        // The two-colour gradient of "none": middle and bottom are its second colour.
        QCOMPARE(shade[1].rgb(), none.cardGradient[1].rgb());
        QCOMPARE(shade[2].rgb(), none.cardGradient[1].rgb());
        // The large background shows its picture a little fainter, matching its heavier shade.
        QCOMPARE(bg.imageOpacity(), large ? 0.82 : 0.88);
    }

    // Expected values a quarter cycle apart. The sheen moves 1.16 per quarter and stays 0.9 wide:
    // -2.304 + 1.16 = -1.144, and -1.144 + 0.9 = -0.244. The white spot is the phase plus 0.28,
    // wrapped at 1, so t = 0.75 gives 1.03 and then 0.03. The aurora swells twice in a cycle,
    // peaking at 0.25 and 0.75.
    void painterThroughItsCycle_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<qreal>("sheenFromX");
        QTest::addColumn<qreal>("sheenToX");
        QTest::addColumn<qreal>("whiteAt");
        QTest::addColumn<qreal>("aurora");
        QTest::newRow("t=0") << 0.0 << -2.304 << -1.404 << 0.28 << 0.1;
        QTest::newRow("t=0.25") << 0.25 << -1.144 << -0.244 << 0.53 << 0.25;
        QTest::newRow("t=0.5") << 0.5 << 0.016 << 0.916 << 0.78 << 0.1;
        QTest::newRow("t=0.75") << 0.75 << 1.176 << 2.076 << 0.03 << 0.25;
    }
    void painterThroughItsCycle()
    {
        QFETCH(double, t);
        QFETCH(qreal, sheenFromX);
        QFETCH(qreal, sheenToX);
        QFETCH(qreal, whiteAt);
        QFETCH(qreal, aurora);
        const TilmoVipLiveEffectPainter painter(t, Qt::cyan, Qt::magenta, 15, false);
        const auto sheen = painter.sheen();
        // The moving values come out of sums and a wrap, so they are compared with an absolute
        // tolerance. The sheen's y values do not depend on the phase and are compared directly.
        QVERIFY(std::abs(sheen.from.x() - sheenFromX) < 1e-9);
        QVERIFY(std::abs(sheen.to.x() - sheenToX) < 1e-9);
        QCOMPARE(sheen.from.y(), -0.6);
        QCOMPARE(sheen.to.y(), 0.6);
        QVERIFY(std::abs(painter.sweepWhiteAt() - whiteAt) < 1e-9);
        QVERIFY(std::abs(painter.auroraAlpha() - aurora) < 1e-9);
    }

    // Each row after "same" changes one input of the reference painter built in the test (0.3,
    // cyan, red, 15, small). Only the phase and the primary colour count: a painter that differs
    // just in its secondary colour, radius or size answers that no repaint is needed.
    void repaintOnlyForPhaseOrPrimary_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<QColor>("primary");
        QTest::addColumn<QColor>("secondary");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<bool>("large");
        QTest::addColumn<bool>("repaint");
        QTest::newRow("same") << 0.3 << QColor(Qt::cyan) << QColor(Qt::red) << 15.0 << false
                              << false;
        QTest::newRow("phase") << 0.31 << QColor(Qt::cyan) << QColor(Qt::red) << 15.0 << false
                               << true;
        QTest::newRow("primary") << 0.3 << QColor(Qt::green) << QColor(Qt::red) << 15.0 << false
                                 << true;
        QTest::newRow("secondary only")
            << 0.3 << QColor(Qt::cyan) << QColor(Qt::blue) << 15.0 << false << false;
        QTest::newRow("radius only")
            << 0.3 << QColor(Qt::cyan) << QColor(Qt::red) << 26.0 << false << false;
        QTest::newRow("large only")
            << 0.3 << QColor(Qt::cyan) << QColor(Qt::red) << 15.0 << true << false;
    }
    void repaintOnlyForPhaseOrPrimary()
    {
        QFETCH(double, t);
        QFETCH(QColor, primary);
        QFETCH(QColor, secondary);
        QFETCH(qreal, radius);
        QFETCH(bool, large);
        QFETCH(bool, repaint);
        // The direction matters: the new painter is asked and the old one is passed in.
        const TilmoVipLiveEffectPainter old(0.3, Qt::cyan, Qt::red, 15, false);
        QCOMPARE(TilmoVipLiveEffectPainter(t, primary, secondary, radius, large).shouldRepaint(old),
                 repaint);
    }

    // Where the layers land on a 250 × 70 box: the sheen off the card at t = 0 and across
    // its middle later; the sweep's white spot on the lower edge (28 % of a clockwise turn
    // from pointing right), not the upper one.
    void painterDrawsWhereItsValuesSay()
    {
        // The box starts at the origin and the canvas has the same size, so box coordinates are
        // also pixel coordinates in the checks below.
        const QRectF box(0, 0, 250, 70);
        auto paintAt = [&](double t) {
            return painted(
                [&](QPainter &p) {
                    TilmoVipLiveEffectPainter(t, QColor(0xFF35D9FF), QColor(0xFF818CF8), 15, false)
                        .paint(p, box);
                },
                QSize(250, 70));
        };
        const QImage start = paintAt(0);
        // The alpha at the centre must be exactly 0, which shows that at t = 0 neither the sheen
        // nor the other layers reach the middle of the card.
        QCOMPARE(qAlpha(start.pixel(125, 35)), 0);
        // The band's middle crosses the centre near t = 0.4.
        const QImage crossing = paintAt(0.399);
        // At t = 0.399 the sheen runs from about -0.453 to 0.447, so its middle is at about
        // -0.003, where 0 is the centre of the box. A point in the centre must then carry visible
        // ink.
        QVERIFY(qAlpha(crossing.pixel(125, 35)) > 10);

        // The ray at 100.8° meets the lower edge a little left of the middle.
        const int lower = whiteness(start.pixel(118, 69));
        const int upper = whiteness(start.pixel(118, 1));
        QVERIFY2(lower > upper + 40, qPrintable(QStringLiteral("%1 vs %2").arg(lower).arg(upper)));
        // Half a turn later the spot is on the upper edge.
        const QImage half = paintAt(0.5);
        // Phase 0.5 puts the spot at 0.78 of a turn, 280.8 degrees. The ray now goes up and about
        // 6.7 to the right, which gives column 132 in place of 118.
        QVERIFY(whiteness(half.pixel(132, 1)) > whiteness(half.pixel(132, 69)) + 40);
    }

    // The layer drawn from its cached shapes is the picture the gradients draw stroke by
    // stroke, at any phase, pixel ratio and place on the pixel grid.
    void composedLayerMatchesStrokes_data()
    {
        // The offsets and ratios are mixed so that cached shapes meet the pixel grid in different
        // ways. At 1x an origin of (4.5, 2.25) falls between pixels, and at 1.5x the origin (1, 1)
        // lands at 1.5 device pixels.
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<QColor>("primary");
        QTest::addColumn<bool>("large");
        QTest::newRow("1x") << 1.0 << QPointF(0, 0) << QColor(0xFF35D9FF) << false;
        QTest::newRow("2x, large") << 2.0 << QPointF(3, 5) << QColor(0xFFFFC93C) << true;
        QTest::newRow("off the pixel grid")
            << 1.0 << QPointF(4.5, 2.25) << QColor(0xFFE879F9) << false;
        QTest::newRow("1.5x") << 1.5 << QPointF(1, 1) << QColor(0xFF35D9FF) << false;
    }
    void composedLayerMatchesStrokes()
    {
        QFETCH(qreal, dpr);
        QFETCH(QPointF, at);
        QFETCH(QColor, primary);
        QFETCH(bool, large);
        const QRectF box(at, QSizeF(230, 66));
        // Four units are added beyond the right and bottom of the box, then the size is scaled to
        // device pixels and rounded up, so ink that spills past the box on those sides is compared
        // too.
        const QSize size(int(std::ceil((box.right() + 4) * dpr)),
                         int(std::ceil((box.bottom() + 4) * dpr)));
        // The phases include the quarter points, 0.399 with the sheen over the middle, and values
        // in between, so agreement at a few convenient phases is not enough to pass.
        for (const double t : {0.0, 0.13, 0.25, 0.399, 0.5, 0.75, 0.92}) {
            const TilmoVipLiveEffectPainter painter(t, primary, QColor(0xFF818CF8), 15, large);
            // Draws the same painter into the same kind of image by one of two routes: paint(),
            // which uses cached shapes, or paintStroked(), which is the reference. Anything else
            // that differed between the two would make the comparison worthless.
            auto draw = [&](bool composed) {
                QImage img(size, QImage::Format_ARGB32_Premultiplied);
                // The ground is opaque, so alpha stays at 255 throughout and comparing the three
                // colour channels below is enough.
                img.fill(QColor(0x10, 0x08, 0x28));
                // Set before the painter begins, so that the painter works in logical units and
                // `box` needs no scaling of its own.
                img.setDevicePixelRatio(dpr);
                QPainter p(&img);
                p.setRenderHint(QPainter::Antialiasing);
                if (composed)
                    painter.paint(p, box);
                else
                    painter.paintStroked(p, box);
                p.end();
                return img.convertToFormat(QImage::Format_ARGB32);
            };
            const QImage fast = draw(true);
            const QImage exact = draw(false);
            int worst = 0;
            qint64 total = 0;
            QPoint where;
            // The loops go over device pixels: QImage::pixel() ignores the device pixel ratio, and
            // `size` was already scaled by it.
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x) {
                    const QRgb a = fast.pixel(x, y);
                    const QRgb b = exact.pixel(x, y);
                    // A pixel's difference is its largest channel difference, not the sum, so the
                    // limit below reads directly as levels out of 255.
                    const int diff =
                        std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
                    total += diff;
                    if (diff > worst) {
                        worst = diff;
                        where = QPoint(x, y);
                    }
                }
            // Rounding and edge antialiasing only: a few levels here and there, never a
            // misplaced band or spot.
            const double mean = double(total) / (size.width() * size.height());
            // The two limits catch different failures. A misplaced band shows as a large
            // difference in a few places, while a slight shift of the whole layer shows in the
            // mean: being one level off on one pixel in twenty already reaches 0.05. On the 234 by
            // 70 canvas of the 1x row the differences must add up to less than 819.
            QVERIFY2(worst <= 3 && mean < 0.05,
                     qPrintable(QStringLiteral("t %1: worst %2 at %3,%4, mean %5")
                                    .arg(t)
                                    .arg(worst)
                                    .arg(where.x())
                                    .arg(where.y())
                                    .arg(mean)));
        }
    }

    // The profile's large layer on the boxes the dialog and the sheet give it, taller than
    // wide among them, over nothing: the composed picture is the stroked one, and every pixel
    // is a colour the layer can make (premultiplied: no channel above its alpha).
    void largeLayerOnTallBoxesMatchesStrokes_data()
    {
        // The first two boxes are wider than tall and the last two taller than wide, so a shape
        // cached for one orientation and wrongly reused for the other would show.
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("dialog 1280x720") << QSizeF(840, 688);
        QTest::newRow("dialog at its largest") << QSizeF(840, 790);
        QTest::newRow("dialog 760 wide") << QSizeF(712, 728);
        QTest::newRow("sheet 420x800") << QSizeF(420, 752);
    }
    void largeLayerOnTallBoxesMatchesStrokes()
    {
        QFETCH(QSizeF, size);
        const QRectF box(QPointF(0, 0), size);
        // Together with the translation by 4 in draw(), this leaves a margin of 4 pixels on each
        // of the four sides, so ink outside the box is compared as well.
        const QSize canvas(int(size.width()) + 8, int(size.height()) + 8);
        for (const double t : {0.0, 0.12, 0.25, 0.33, 0.47, 0.6, 0.78, 0.95}) {
            const TilmoVipLiveEffectPainter painter(t, QColor(0xFFFFC93C), QColor(0xFF818CF8), 26,
                                                    true);
            auto draw = [&](bool composed) {
                // The result stays premultiplied and is not converted afterwards. A conversion to
                // straight colour would change the stored values that the validity check below has
                // to see.
                QImage img(canvas, QImage::Format_ARGB32_Premultiplied);
                // With nothing underneath, the layer's own alpha ends up in the image, so alpha is
                // part of the comparison here, unlike in the test on an opaque ground.
                img.fill(Qt::transparent);
                QPainter p(&img);
                p.translate(4, 4);
                p.setRenderHint(QPainter::Antialiasing);
                if (composed)
                    painter.paint(p, box);
                else
                    painter.paintStroked(p, box);
                p.end();
                return img;
            };
            const QImage fast = draw(true);
            const QImage exact = draw(false);
            int worst = 0;
            int invalid = 0;
            QPoint where;
            for (int y = 0; y < canvas.height(); ++y) {
                // Scan lines give the stored premultiplied words directly and keep the loop quick:
                // the largest canvas here is 848 by 798, about 677,000 pixels for each of eight
                // phases.
                const auto *a = reinterpret_cast<const QRgb *>(fast.constScanLine(y));
                const auto *b = reinterpret_cast<const QRgb *>(exact.constScanLine(y));
                for (int x = 0; x < canvas.width(); ++x) {
                    const int alpha = qAlpha(a[x]);
                    // Counts a pixel at most once, whichever channel is too high. Alpha 10 with
                    // red 12, for example, is no possible colour in premultiplied form, and
                    // blending it later could push a channel past its range.
                    invalid += qRed(a[x]) > alpha || qGreen(a[x]) > alpha || qBlue(a[x]) > alpha;
                    const int diff = std::max(
                        {std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                         std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(alpha - qAlpha(b[x]))});
                    if (diff > worst) {
                        worst = diff;
                        where = QPoint(x, y);
                    }
                }
            }
            // Both conditions are needed: a picture can lie within 3 levels of the reference and
            // still hold pixels with a channel above their alpha.
            QVERIFY2(invalid == 0 && worst <= 3,
                     qPrintable(QStringLiteral("t %1: %2 pixels not premultiplied, worst %3 at "
                                               "%4,%5")
                                    .arg(t)
                                    .arg(invalid)
                                    .arg(worst)
                                    .arg(where.x())
                                    .arg(where.y())));
        }
    }

    // A layer painted again in parts paints, inside them, what it paints whole, and nothing
    // outside them; the regions it names for its sweep, glow and sheen hold all they paint.
    void layerPaintedInPartsIsTheWhole_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("1.5x") << 1.5;
        QTest::newRow("2x") << 2.0;
    }
    // Paints the layer once whole and once limited to a region, then judges the second picture
    // pixel by pixel against the first. The whole picture also serves to check that the three
    // named regions cover whatever the layer paints.
    void layerPaintedInPartsIsTheWhole()
    {
        QFETCH(qreal, dpr);
        const QRectF box(0, 0, 420, 752);
        const QSize size(int(std::ceil(box.width() * dpr)), int(std::ceil(box.height() * dpr)));
        // `within` is in logical units like the box. An empty region means no limit, not "paint
        // nothing", and that is how the whole picture is made below.
        auto draw = [&](const TilmoVipLiveEffectPainter &painter, const QRegion &within) {
            QImage img(size, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            img.setDevicePixelRatio(dpr);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            painter.paint(p, box, within);
            p.end();
            return img;
        };
        // Where a region lies on the device: a pixel a rectangle covers whole belongs to it;
        // one the rectangles only touch is not judged.
        auto onDevice = [&](const QRegion &r) {
            // Regions hold whole logical pixels, but scaled edges can fall inside a device pixel.
            // At 1.5x a left edge at 239 lands at 358.5, so device column 358 is touched but not
            // covered. The rectangles are therefore kept as floating point and not rounded.
            QList<QRectF> rects;
            for (const QRect &rect : r)
                rects << QRectF(QPointF(rect.topLeft()) * dpr, QSizeF(rect.size()) * dpr);
            return rects;
        };
        // Asks for one rectangle that holds the whole pixel. A pixel shared between two
        // neighbouring rectangles fails this test but passes touches(), so it is simply not
        // judged.
        auto holds = [](const QList<QRectF> &rects, const QRectF &pixel) {
            return std::any_of(rects.begin(), rects.end(),
                               [&](const QRectF &r) { return r.contains(pixel); });
        };
        // QRectF::intersects() needs a real overlap, so a pixel that just shares an edge with a
        // rectangle counts as outside and must stay empty.
        auto touches = [](const QList<QRectF> &rects, const QRectF &pixel) {
            return std::any_of(rects.begin(), rects.end(),
                               [&](const QRectF &r) { return r.intersects(pixel); });
        };
        for (const double t : {0.1, 0.3, 0.45, 0.7}) {
            const TilmoVipLiveEffectPainter painter(t, QColor(0xFF35D9FF), QColor(0xFF818CF8), 26,
                                                    true);
            const QImage whole = draw(painter, QRegion());
            // The union of the three regions a caller would repaint for the moving layers. If one
            // of them were too small, a step of the animation would leave old pixels on screen.
            const QList<QRectF> named = onDevice(
                painter.sweepRegion(box) + painter.auroraRegion(box) + painter.sheenRegion(box));
            // The two added rectangles overlap in column 239, rows 320 to 332. Painting that strip
            // once per rectangle would blend the translucent layer twice and make it too strong,
            // which the comparison inside the parts would show.
            const QRegion parts =
                painter.sweepRegion(box) + QRect(40, 300, 200, 33) + QRect(239, 320, 90, 70);
            const QImage inParts = draw(painter, parts);
            const QList<QRectF> partRects = onDevice(parts);
            int wrong = 0;
            int unnamed = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x) {
                    const QRgb a = whole.pixel(x, y);
                    const QRgb b = inParts.pixel(x, y);
                    // Pixels fall into three groups: fully covered ones must match the whole
                    // picture within one level, untouched ones must be fully transparent, and
                    // those on a fractional edge are skipped.
                    if (holds(partRects, QRectF(x, y, 1, 1))) {
                        const int diff = std::max(
                            {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                             std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                        wrong += diff > 1;
                    } else if (!touches(partRects, QRectF(x, y, 1, 1))) {
                        wrong += qAlpha(b) != 0;
                    }
                    // This looks at the whole picture, not the partial one. A pixel with any alpha
                    // at all has to touch a named region, so even a trace of ink outside them
                    // counts.
                    unnamed += qAlpha(a) != 0 && !touches(named, QRectF(x, y, 1, 1));
                }
            QVERIFY2(wrong == 0 && unnamed == 0,
                     qPrintable(QStringLiteral("t %1: %2 pixels wrong, %3 painted outside the "
                                               "named regions")
                                    .arg(t)
                                    .arg(wrong)
                                    .arg(unnamed)));
        }
    }

    // A step of the sweep names every pixel it changes: the same layer at two times, with the
    // sheen and the glow held still, differs only inside the region the later one gives for
    // the step, and that region leaves out the faint run behind the bright spot.
    void sweepStepNamesWhatItChanges_data()
    {
        QTest::addColumn<QSizeF>("box");
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("dialog 1x") << QSizeF(840, 688) << 1.0;
        QTest::newRow("dialog 1.5x") << QSizeF(840, 688) << 1.5;
        QTest::newRow("sheet 2x") << QSizeF(420, 752) << 2.0;
    }
    void sweepStepNamesWhatItChanges()
    {
        QFETCH(QSizeF, box);
        QFETCH(qreal, dpr);
        const QRectF at(QPointF(0, 0), box);
        // The boxes and ratios are chosen so that this comes out whole: 840 by 688 at 1.5 is
        // exactly 1260 by 1032.
        const QSize size = (box * dpr).toSize();
        // The sheen and the glow move with the phase as well. Fixing both leaves the sweep as the
        // one thing that differs between two phases, so each changed pixel can be put down to it.
        auto layerAt = [&](double t) {
            return TilmoVipLiveEffectPainter(t, QColor(0xFF35D9FF), QColor(0xFF818CF8), 26, true)
                .withSheenAt(0.9)
                .withAuroraAlpha(0.2);
        };
        auto draw = [&](const TilmoVipLiveEffectPainter &painter) {
            QImage img(size, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            img.setDevicePixelRatio(dpr);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            painter.paint(p, at, QRegion());
            return img;
        };
        // The area of the full sweep region in logical square units, used as the yardstick for the
        // steps. The rectangles of a QRegion do not overlap, so their areas can simply be added.
        const qint64 ringArea = [&] {
            qint64 n = 0;
            for (const QRect &r : layerAt(0).sweepRegion(at))
                n += qint64(r.width()) * r.height();
            return n;
        }();
        // Two small steps of 1/288 of a turn (1.25 degrees), one longer step of 0.03 (10.8
        // degrees), and one across the end of the cycle. In the last, `to` is smaller than `from`,
        // and the step must be taken as 0.003 forward, not as almost a full turn back.
        for (const auto &[from, to] : {std::pair{0.0, 1.0 / 288}, std::pair{0.3, 0.3 + 1.0 / 288},
                                       std::pair{0.61, 0.64}, std::pair{0.999, 0.002}}) {
            const TilmoVipLiveEffectPainter before = layerAt(from);
            const TilmoVipLiveEffectPainter after = layerAt(to);
            // The later painter is asked and given the earlier one. The pixel ratio is passed too,
            // since which logical pixels a change touches depends on the device grid.
            const QRegion step = after.sweepRegionSince(before, at, dpr, QPointF(0, 0));
            QList<QRectF> onDevice;
            qint64 area = 0;
            for (const QRect &r : step) {
                onDevice << QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr);
                area += qint64(r.width()) * r.height();
            }
            const QImage a = draw(before);
            const QImage b = draw(after);
            int unnamed = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x) {
                    // Exact equality is meant here: a change of a single level outside the region
                    // would stay on screen as a stale pixel, and such traces would build up step
                    // after step.
                    if (a.pixel(x, y) == b.pixel(x, y))
                        continue;
                    const QRectF pixel(x, y, 1, 1);
                    unnamed += std::none_of(onDevice.begin(), onDevice.end(),
                                            [&](const QRectF &r) { return r.intersects(pixel); });
                }
            QVERIFY2(unnamed == 0, qPrintable(QStringLiteral("%1 -> %2: %3 changed pixels outside")
                                                  .arg(from)
                                                  .arg(to)
                                                  .arg(unnamed)));
            // Without this limit, naming the whole ring at each step would pass the check above.
            // The step has to stay under three quarters of the ring's area to be worth computing.
            QVERIFY2(area < ringArea * 3 / 4, qPrintable(QStringLiteral("%1 -> %2: %3 of %4")
                                                             .arg(from)
                                                             .arg(to)
                                                             .arg(area)
                                                             .arg(ringArea)));
        }
        // Another look repaints the whole ring.
        const TilmoVipLiveEffectPainter other(0.1, QColor(0xFFFFE57F), QColor(0xFF818CF8), 26,
                                              true);
        // The phase is equal, so a comparison of phases alone would find nothing to repaint. The
        // colours differ, though, and the answer must be the same region that sweepRegion() gives.
        QCOMPARE(other.sweepRegionSince(layerAt(0.1), at, dpr, QPointF()), other.sweepRegion(at));
    }

    // Under a painter clipped to the part to repaint (as a widget's paint is), the layer joins
    // the many thin rectangles a rounded mask cuts into few parts, never two overlapping, and
    // paints inside the clip what it paints whole.
    void layerPaintedUnderAClipJoinsItsParts_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
    }
    // Imitates a widget repaint: an image with a system clip and a region of many rectangles. It
    // checks how the region is split into parts, and then that painting with that region gives the
    // same pixels as painting the layer whole.
    void layerPaintedUnderAClipJoinsItsParts()
    {
        QFETCH(qreal, dpr);
        const QRectF box(0, 0, 840, 688);
        const QSize size = (box.size() * dpr).toSize();
        QPainterPath rounded;
        rounded.addRoundedRect(box, 26, 26);
        // The curved corners become steps, about one thin rectangle per row, which is where the
        // many small rectangles in `dirty` come from.
        const QRegion mask(rounded.toFillPolygon().toPolygon());
        const TilmoVipLiveEffectPainter painter(0.37, QColor(0xFF35D9FF), QColor(0xFF818CF8), 26,
                                                true);
        // The sweep's ring plus a block in the middle, cut by the mask: long thin strips and a
        // solid area together, so the joining has to deal with both.
        const QRegion dirty = (painter.sweepRegion(box) + QRect(300, 200, 120, 90)) & mask;
        QImage whole(size, QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        whole.setDevicePixelRatio(dpr);
        {
            QPainter p(&whole);
            p.setRenderHint(QPainter::Antialiasing);
            painter.paint(p, box, QRegion());
        }
        QImage clipped(size, QImage::Format_ARGB32_Premultiplied);
        clipped.fill(Qt::transparent);
        clipped.setDevicePixelRatio(dpr);
        // The system clip is in device pixels while `dirty` stays in logical units, so the clip
        // gets its own scaled copy.
        const QRegion onDevice = QTransform::fromScale(dpr, dpr).map(dirty);
        // The clip is put on the image's paint engine before a painter begins, because it is not a
        // clip the painter set itself. It is cleared again after the painting is done.
        clipped.paintEngine()->setSystemClip(onDevice);
        QList<QRect> parts;
        {
            QPainter p(&clipped);
            p.setRenderHint(QPainter::Antialiasing);
            // Asked with the painter and the region that the paint call after it receives, so the
            // list shows the split for exactly this clip and scale.
            parts = vipparts::paintParts(p, dirty);
            painter.paint(p, box, dirty);
        }
        clipped.paintEngine()->setSystemClip(QRegion());
        // The parts must number less than a quarter of the region's rectangles. With 100
        // rectangles, 24 parts pass and 25 do not.
        QVERIFY2(
            parts.size() * 4 < dirty.rectCount(),
            qPrintable(QStringLiteral("%1 parts of %2").arg(parts.size()).arg(dirty.rectCount())));
        // Two conditions on the split: no two parts overlap, since a translucent layer drawn twice
        // would be too strong, and together they leave nothing of `dirty` uncovered. They may
        // cover more than `dirty`, because the clip holds back the excess.
        QRegion covered;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            for (qsizetype j = i + 1; j < parts.size(); ++j)
                QVERIFY(!parts[i].intersects(parts[j]));
            covered += parts[i];
        }
        QVERIFY((dirty - covered).isEmpty());
        int wrong = 0;
        // The ratios are whole numbers here, so each device pixel lies entirely inside or outside
        // the clip and can be judged, with no skipped edge pixels as there are at 1.5x.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = whole.pixel(x, y);
                const QRgb b = clipped.pixel(x, y);
                if (onDevice.contains(QPoint(x, y)))
                    wrong += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                       std::abs(qBlue(a) - qBlue(b)),
                                       std::abs(qAlpha(a) - qAlpha(b))}) > 1;
                else
                    wrong += qAlpha(b) != 0;
            }
        QCOMPARE(wrong, 0);
    }

    // Alpha and blur follow one breath factor: 1 at t = 0.25, 0.65 at 0 and 0.3 at 0.75. Alpha is
    // the tier's peak times the factor, and blur is 16 + 5 times the factor. A queen at the start
    // therefore has 0.44 * 0.65 = 0.286 and 16 + 3.25 = 19.25. The owner's peak is higher, 0.58
    // against 0.44.
    void bodyGlowBreathes_data()
    {
        QTest::addColumn<QString>("tier");
        QTest::addColumn<double>("t");
        QTest::addColumn<qreal>("alpha");
        QTest::addColumn<qreal>("blur");
        QTest::newRow("owner peak") << "owner" << 0.25 << 0.58 << 21.0;
        QTest::newRow("king peak") << "king" << 0.25 << 0.44 << 21.0;
        QTest::newRow("owner trough") << "owner" << 0.75 << 0.58 * 0.3 << 17.5;
        QTest::newRow("queen start") << "queen" << 0.0 << 0.44 * 0.65 << 16 + 5 * 0.65;
    }
    void bodyGlowBreathes()
    {
        QFETCH(QString, tier);
        QFETCH(double, t);
        QFETCH(qreal, alpha);
        QFETCH(qreal, blur);
        TilmoVipOnlineCard card(fields(tier));
        const auto glow = card.bodyGlow(t);
        // Alpha passes through a QColor and is rounded there, so it gets a looser tolerance than
        // the blur radius below, which is a plain number.
        QVERIFY2(std::abs(glow.color.alphaF() - alpha) < 0.005,
                 qPrintable(QString::number(glow.color.alphaF())));
        QVERIFY(std::abs(glow.blurRadius - blur) < 1e-6);
    }

    void statusEmoji_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("emoji");
        QTest::newRow("busy") << "busy" << QStringLiteral("⛔");
        QTest::newRow("away") << "away" << QStringLiteral("🌙");
        // Built from code points so that the variation selector U+FE0F after the plate is certain
        // to be there. The selector asks for the colour form of the sign, and a string without it
        // would look much the same in an editor but fail the comparison.
        QTest::newRow("eating, with its selector")
            << "eating" << QString::fromUcs4(U"\U0001F37D\uFE0F");
        QTest::newRow("driving") << "driving" << QStringLiteral("🚗");
        QTest::newRow("sleeping") << "sleeping" << QStringLiteral("💤");
        QTest::newRow("online") << "online" << QString();
        // Unlike effects and themes, a status is matched as it stands, with no folding of
        // capitals.
        QTest::newRow("exact match only") << "Busy" << QString();
        QTest::newRow("unknown") << "gaming" << QString();
    }
    void statusEmoji()
    {
        QFETCH(QString, status);
        QFETCH(QString, emoji);
        QCOMPARE(TilmoVipOnlineCard::statusEmoji(status), emoji);
        TilmoVipOnlineCardFields f = fields(QStringLiteral("king"));
        f.userStatus = status;
        // Ties the lookup to the layout: the card reserves a place for the emoji exactly when
        // there is one to draw.
        QCOMPARE(TilmoVipOnlineCard(f).geometry(kOuter).emoji.isEmpty(), emoji.isEmpty());
    }

    // The rows spell out the two rules. The microphone shows when the user is on a seat or is
    // muted; the speaker shows just when the sound is off, whatever the seat or microphone.
    void microphoneAndSpeakerIcons_data()
    {
        QTest::addColumn<bool>("onSeat");
        QTest::addColumn<bool>("micMuted");
        QTest::addColumn<bool>("soundMuted");
        QTest::addColumn<bool>("mic");
        QTest::addColumn<bool>("sound");
        QTest::newRow("muted off the seats") << false << true << false << true << false;
        QTest::newRow("unmuted off the seats") << false << false << false << false << false;
        QTest::newRow("on a seat") << true << false << false << true << false;
        QTest::newRow("sound and mic off") << true << true << true << true << true;
        QTest::newRow("sound off only") << false << false << true << false << true;
    }
    void microphoneAndSpeakerIcons()
    {
        QFETCH(bool, onSeat);
        QFETCH(bool, micMuted);
        QFETCH(bool, soundMuted);
        QFETCH(bool, mic);
        QFETCH(bool, sound);
        TilmoVipOnlineCardFields f = fields(QStringLiteral("queen"));
        f.onSeat = onSeat;
        f.micMuted = micMuted;
        f.soundMuted = soundMuted;
        const auto g = TilmoVipOnlineCard(f).geometry(kOuter);
        // An icon that is not shown has an empty rectangle in the geometry, so emptiness stands
        // for visibility in this test.
        QCOMPARE(!g.mic.isEmpty(), mic);
        QCOMPARE(!g.sound.isEmpty(), sound);
        // The muted microphone is the smaller icon; the speaker comes first, then the badge.
        if (mic)
            QCOMPARE(g.mic.width(), micMuted ? vipcard::kMutedIconSize : vipcard::kMicIconSize);
        // The order of the two icons can be compared only when both are present; the other rows
        // have no second edge to measure against.
        if (mic && sound)
            QVERIFY(g.sound.right() <= g.mic.left());
        QVERIFY(!g.badge.isEmpty());
        // The badge is checked against whichever icon reaches further right, so it has to stay
        // clear with one icon or two.
        QVERIFY(g.badge.left() >= std::max(g.mic.right(), g.sound.right()));
    }

    // Each row gives a place and which of the two callbacks must run, never both. With a profile
    // callback the avatar opens the profile; without one, the avatar and the spot where the button
    // would sit act like the rest of the body. The outer margin reacts to nothing.
    void tapsByWhereAndProfile_data()
    {
        QTest::addColumn<bool>("hasProfile");
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("taps");
        QTest::addColumn<int>("profiles");
        QTest::newRow("body") << true << "body" << 1 << 0;
        QTest::newRow("profile button") << true << "profile" << 0 << 1;
        QTest::newRow("avatar with profile") << true << "avatar" << 0 << 1;
        QTest::newRow("avatar without profile") << false << "avatar" << 1 << 0;
        QTest::newRow("where the button would be") << false << "profile" << 1 << 0;
        QTest::newRow("outer margin") << true << "margin" << 0 << 0;
    }
    void tapsByWhereAndProfile()
    {
        QFETCH(bool, hasProfile);
        QFETCH(QString, where);
        QFETCH(int, taps);
        QFETCH(int, profiles);
        // The callbacks capture these counters by reference, so they are declared before the card
        // and outlive it.
        int tapped = 0, opened = 0;
        TilmoVipOnlineCardFields f = fields(QStringLiteral("owner"));
        f.onTap = [&] {
            ++tapped;
        };
        // The presence of this callback is what makes the card lay out a profile button, so it is
        // left unset, not set to an empty lambda, for the rows without a profile.
        if (hasProfile)
            f.onProfile = [&] {
                ++opened;
            };
        TilmoVipOnlineCard card(f);
        const auto g = card.geometry(kOuter);
        QCOMPARE(g.profile.isEmpty(), !hasProfile);
        // Points are chosen to hit one thing each. The body point lies 6 above the lower edge,
        // halfway across. The button's point is built from the margin and padding constants, since
        // its rectangle is empty in the rows without a profile. The point (2, 40) lies left of the
        // body, which starts at x = 6.
        const QPointF at =
            where == "body" ? QPointF(g.body.center().x(), g.body.bottom() - 6)
            : where == "profile"
                ? QPointF(kOuter.left() + vipcard::kMarginLeft + vipcard::kPadLeft + 15,
                          g.body.center().y())
            : where == "avatar" ? g.avatar.center()
                                : QPointF(2, 40);
        card.tap(kOuter, at);
        QCOMPARE(tapped, taps);
        QCOMPARE(opened, profiles);
        // The tooltip belongs to the button alone. The avatar opens the same profile but has no
        // tooltip, and a body point has none either.
        QCOMPARE(card.toolTipAt(kOuter, at).isEmpty(), !(hasProfile && where == "profile"));
    }

    // Pins the layout in numbers. The body keeps 6 units free on each side of the 250 (238 wide)
    // and starts 8 down. The avatar's right edge is 3 inside the body's right edge at 244, so it
    // begins at x = 169, and its top at y = 1 rises 7 above the body.
    void avatarStandsOutAtTheRight()
    {
        TilmoVipOnlineCard card(fields(QStringLiteral("king")));
        const auto g = card.geometry(kOuter);
        QCOMPARE(g.body, QRectF(6, 8, 238, 70));
        QCOMPARE(g.avatar, QRectF(244 - 3 - 72, 1, 72, 72));
    }

    void longNameIsCutAndPushesNothing()
    {
        // An Arabic name, so the cut is tested on right-to-left text too. The ellipsis is still
        // the last character of the string, since strings are stored in reading order.
        const QString longName =
            QStringLiteral("نجم الغرفة الذي لا ينتهي اسمه أبدا ولا يقف عند حد");
        TilmoVipOnlineCardFields f = fields(QStringLiteral("king"), QStringLiteral("Nova"));
        // The hand, the status and the profile button all claim room in the row, so the name is
        // left with little space.
        f.handOrder = 2;
        f.userStatus = QStringLiteral("away");
        f.onProfile = [] {
        };
        // The same card with a short name is the reference: whatever moves between the two layouts
        // was pushed by the name.
        const auto shortG = TilmoVipOnlineCard(f).geometry(kOuter);
        f.nickname = longName;
        TilmoVipOnlineCard card(f);
        const auto g = card.geometry(kOuter);
        // The hundredth of a unit allows for rounding in the measured text width.
        QVERIFY(g.name.right() <= g.body.right() - vipcard::kPadRight + 0.01);
        QVERIFY(g.hand.left() >= g.profile.right());
        QVERIFY(card.shownName(g.name.width()).endsWith(QChar(0x2026)));
        QCOMPARE(g.badge, shortG.badge);
        QCOMPARE(g.avatar, shortG.avatar);
        // An equal height shows that the long name stays on one line and does not wrap.
        QCOMPARE(g.name.height(), shortG.name.height());
    }

    // The card holds still while not shown and goes on from where it stood.
    void pausedWhileNotShown()
    {
        // The mode is static, so it is shared by the tests in this program and is set back to Off
        // at the end. The inner block makes sure the card and the clock are gone by then.
        ui::AnimationController::setMode(ui::AnimationController::Mode::Normal);
        {
            // Declared before the card, so it is destroyed after it and the card never outlives
            // the clock that drives it. Time moves only by advance(), which keeps the phases below
            // exact and the test quick.
            test::VirtualAnimationClock clock;
            TilmoVipOnlineCard card(fields(QStringLiteral("queen")));
            int frames = 0;
            connect(&card, &TilmoVipOnlineCard::changed, [&] { ++frames; });
            // A new card is not active: half a second passes without a change signal and without
            // any move from phase 0.
            clock.advance(500ms);
            QCOMPARE(frames, 0);
            QCOMPARE(card.t(), 0.0);

            card.setActive(true);
            // A cycle lasts 3800 ms, so 950 ms is a quarter of it and the phase must be 0.25.
            clock.advance(950ms);
            QVERIFY(std::abs(card.t() - 0.25) < 0.01);
            QVERIFY(frames > 10);

            card.setActive(false);
            const double held = card.t();
            frames = 0;
            // Long enough to be noticed: 2000 ms counted by mistake would move the phase on by
            // more than half a cycle.
            clock.advance(2000ms);
            QCOMPARE(card.t(), held);
            QCOMPARE(frames, 0);
            QVERIFY(!card.controller().isAnimating());

            card.setActive(true);
            // The second quarter ends at 0.5, because the phase goes on from the held 0.25. Had
            // the pause counted, 3900 ms would have passed and the phase would stand near 0.03.
            clock.advance(950ms);
            QVERIFY(std::abs(card.t() - 0.5) < 0.01);
            // The cycle repeats.
            clock.advance(3800ms);
            QVERIFY(std::abs(card.t() - 0.5) < 0.01);
        }
        ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
    }

    // One picture per effect, running on the clock while some card shows it; a rebuild with
    // the same effect goes on with the same frames.
    void animatedPictureIsSharedAndNeverRestarted()
    {
        AssetFolder assets;
        // Three flat frames of 200 ms make a loop of 600 ms, and the colour alone tells which
        // frame is on show.
        assets.put(QStringLiteral("vip/bg_butterflies.webp"),
                   flatWebp({Qt::red, Qt::green, Qt::blue}, QSize(40, 20), 200));
        ui::AnimationController::setMode(ui::AnimationController::Mode::Normal);
        {
            test::VirtualAnimationClock clock;
            TilmoVipOnlineCard a(fields(QStringLiteral("queen"), QStringLiteral("A")));
            TilmoVipOnlineCard b(fields(QStringLiteral("queen"), QStringLiteral("B")));
            // A plain pointer kept to compare identity: the second card, and later the changed
            // first card, must hand out the very same object and not an equal one.
            VipEffectMovie *movie = a.movie();
            QCOMPARE(b.movie(), movie);
            QCOMPARE(movie->frameCount(), 3);
            QCOMPARE(movie->loopMs(), 600);
            QCOMPARE(movie->currentFrame(), 0);

            a.setActive(true);
            b.setActive(true);
            // Each active card counts as one watcher, and the shared picture runs as long as the
            // count is above zero.
            QCOMPARE(movie->watchers(), 2);
            // At 250 ms the loop is inside its second frame, which lasts from 200 to 400. The next
            // step of 200 ms goes to 450, inside the third, so no check falls on a frame boundary.
            clock.advance(250ms);
            QCOMPARE(movie->currentFrame(), 1);

            // Fields are changed on a copy and set in one go, as a rebuild does. The effect stays
            // the same, so the picture must be neither replaced nor set back to its first frame.
            TilmoVipOnlineCardFields changed = a.fields();
            changed.nickname = QStringLiteral("A2");
            changed.handOrder = 1;
            a.setFields(changed);
            QCOMPARE(a.movie(), movie);
            QCOMPARE(movie->currentFrame(), 1);
            clock.advance(200ms);
            QCOMPARE(movie->currentFrame(), 2);

            // Nobody shows it: it holds its frame.
            a.setActive(false);
            b.setActive(false);
            QCOMPARE(movie->watchers(), 0);
            // Chosen so that running on would show: 450 + 1000 = 1450 ms is 250 into a loop, which
            // would be frame 1 and not the held frame 2.
            clock.advance(1000ms);
            QCOMPARE(movie->currentFrame(), 2);

            // The picture's colour shows in the card's body (under the shade).
            const QImage img =
                painted([&](QPainter &p) { a.paint(p, kOuter); }, kOuter.size().toSize());
            // The held frame is the blue one, and the point lies within the body near its left
            // end, so blue has to stand out clearly over red despite the shade on top.
            const QColor body = img.pixelColor(20, 45);
            QVERIFY2(body.blue() > body.red() + 20, qPrintable(body.name()));
        }
        ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
    }

    // Nothing is decoded before a picture is drawn; frames are kept at the size of the first one;
    // a larger picture later takes the file's own size; every picture shows the frame on show.
    void framesKeptAtTheDrawnSize_data()
    {
        // The kept size has the file's proportions and covers the first size drawn: 80 by 10 from
        // a 100 by 40 file needs 80 by 32. A later, clearly larger request moves straight to the
        // file's size and not to some size between, so growth happens once. One extra pixel is
        // tolerated without decoding again, and no request goes beyond the file's own size.
        QTest::addColumn<QList<QSize>>("drawn");
        QTest::addColumn<QSize>("kept");
        QTest::newRow("not drawn yet: nothing decoded") << QList<QSize>{} << QSize();
        QTest::newRow("one small card") << QList<QSize>{{50, 20}} << QSize(50, 20);
        QTest::newRow("a wide strip covers by its width")
            << QList<QSize>{{80, 10}} << QSize(80, 32);
        QTest::newRow("smaller after larger") << QList<QSize>{{80, 32}, {40, 16}} << QSize(80, 32);
        QTest::newRow("larger after smaller") << QList<QSize>{{40, 16}, {60, 12}} << QSize(100, 40);
        QTest::newRow("a pixel larger") << QList<QSize>{{50, 20}, {51, 20}} << QSize(50, 20);
        QTest::newRow("larger than the file") << QList<QSize>{{300, 100}} << QSize(100, 40);
        QTest::newRow("file size, then larger")
            << QList<QSize>{{100, 40}, {200, 40}} << QSize(100, 40);
    }

    void framesKeptAtTheDrawnSize()
    {
        QFETCH(QList<QSize>, drawn);
        QFETCH(QSize, kept);
        AssetFolder assets;
        assets.put(QStringLiteral("vip/bg_test.webp"),
                   flatWebp({Qt::red, Qt::green, Qt::blue}, QSize(100, 40), 200));
        ui::AnimationController::setMode(ui::AnimationController::Mode::Normal);
        {
            test::VirtualAnimationClock clock;
            const auto movie = VipEffectMovie::of(QStringLiteral("assets/vip/bg_test.webp"));
            // The file's size and frame count are known before any drawing, while the kept frame
            // size is still unset in the row that draws nothing.
            QCOMPARE(movie->fileSize(), QSize(100, 40));
            QCOMPARE(movie->frameCount(), 3);
            movie->watch();
            const QList<Qt::GlobalColor> colours{Qt::red, Qt::green, Qt::blue};
            // Checks a drawn picture against the frame the movie itself reports, so the caller
            // need not work out which one is due. The middle pixel is used because it lies far
            // from any edge. A failed check returns from this lambda only; the row is marked
            // failed but the test goes on.
            auto shows = [&](QSize pixels) {
                const QImage cover = movie->coverFrame(pixels, 2, 1.0).toImage();
                QCOMPARE(cover.size(), pixels);
                const QColor c = cover.pixelColor(pixels.width() / 2, pixels.height() / 2);
                const QColor want(colours[movie->currentFrame()]);
                QVERIFY2(std::abs(c.red() - want.red()) < 8 &&
                             std::abs(c.green() - want.green()) < 8 &&
                             std::abs(c.blue() - want.blue()) < 8,
                         qPrintable(c.name()));
            };
            // Each size is drawn, then drawn again after exactly one frame's time. The second
            // drawing would fail if the picture made for that size were reused without regard to
            // the frame.
            for (const QSize &pixels : drawn) {
                shows(pixels);
                // The next frame, at the same size: the picture follows it.
                clock.advance(200ms);
                shows(pixels);
            }
            QCOMPARE(movie->frameSize(), kept);
            // Frames at the kept size and one picture per size drawn, no more.
            qint64 most = kept.isValid() ? 3 * qint64(kept.width()) * kept.height() * 4 : 0;
            // The memory limit is three raw frames at the kept size plus one picture per size
            // drawn, at 4 bytes a pixel. For 40 by 16 followed by 60 by 12 that is 3 * 16000 +
            // 2560 + 2880 = 53440 bytes. With nothing drawn it is 0, so not a single frame may
            // have been decoded.
            for (const QSize &pixels : drawn)
                most += qint64(pixels.width()) * pixels.height() * 4;
            QVERIFY2(movie->heldBytes() <= most, qPrintable(QString::number(movie->heldBytes())));
            movie->unwatch();
        }
        ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
    }

    // Kept frames are held packed: a picture of flat areas holds well under its raw frames, and
    // every frame, shown in and out of order and after the loop restarts, draws exactly the file's
    // pixels (opaque frames; a frame with alpha, kept premultiplied).
    void keptFramesArePackedAndShowTheFilesPixels_data()
    {
        QTest::addColumn<bool>("opaque");
        QTest::newRow("opaque") << true;
        QTest::newRow("with alpha") << false;
    }

    void keptFramesArePackedAndShowTheFilesPixels()
    {
        QFETCH(bool, opaque);
        const QSize side(96, 40);
        QList<QImage> frames;
        for (int f = 0; f < 4; ++f) {
            QImage img(side, QImage::Format_ARGB32);
            // Red steps every 8 columns, green every 8 rows and blue along diagonals, with a shift
            // of 60 per frame. The areas are flat enough to pack well, yet a swapped row, column
            // or frame changes the pixels. In the row with alpha the frames have alpha 64, 104,
            // 144 and 184.
            for (int y = 0; y < side.height(); ++y)
                for (int x = 0; x < side.width(); ++x)
                    img.setPixel(x, y,
                                 qRgba(x / 8 * 20, y / 8 * 50, (f * 60 + (x + y) / 16 * 9) % 256,
                                       opaque ? 255 : 64 + 40 * f));
            frames << img;
        }
        AssetFolder assets;
        assets.put(QStringLiteral("vip/bg_packed.webp"), assetgen::animatedWebp(frames, 100));
        // The expected pixels are read back from the encoded file and not taken from the source
        // images, so anything the encoder changed does not count against the movie.
        QList<QImage> file;
        QImageReader reader(QDir(assetRoot()).filePath(QStringLiteral("vip/bg_packed.webp")));
        while (file.size() < frames.size() && reader.canRead())
            file << reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(file.size(), frames.size());
        ui::AnimationController::setMode(ui::AnimationController::Mode::Normal);
        {
            test::VirtualAnimationClock clock;
            const auto movie = VipEffectMovie::of(QStringLiteral("assets/vip/bg_packed.webp"));
            movie->watch();
            // Moves to the middle of the first frame. Later advances are multiples of 100 ms and
            // so land mid-frame as well, away from the moment when frames change.
            clock.advance(50ms);
            for (const int frame : {0, 1, 3, 2, 0, 1}) {
                // The clock only goes forward, so an earlier frame is reached by going round the
                // loop: from 3 to 2 takes (2 - 3 + 4) % 4 = 3 steps.
                const int steps = (frame - movie->currentFrame() + 4) % 4;
                clock.advance(std::chrono::milliseconds(100 * steps));
                QCOMPARE(movie->currentFrame(), frame);
                const QImage cover = movie->coverFrame(side, 0, 1.0)
                                         .toImage()
                                         .convertToFormat(QImage::Format_ARGB32_Premultiplied);
                // An exact match is possible because the picture is drawn at the file's own size
                // and a ratio of 1, so no scaling comes between the file and the result.
                QCOMPARE(cover, file[frame]);
            }
            // Confirms that the frames really were kept. If they were read again from the file at
            // each step, the memory check below would say nothing about packing.
            QVERIFY(!movie->streamed());
            QCOMPARE(movie->frameSize(), side);
            const qint64 raw = qint64(side.width()) * side.height() * 4 * frames.size();
            const qint64 cover = qint64(side.width()) * side.height() * 4;
            // The drawn picture is held unpacked beside the frames, so it is taken off first. The
            // raw frames come to 96 * 40 * 4 * 4 = 61440 bytes, and what is left must be under
            // 30720.
            QVERIFY2(movie->heldBytes() - cover < raw / 2,
                     qPrintable(QString::number(movie->heldBytes())));
            movie->unwatch();
        }
        ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
    }

    // A picture whose frames would hold too much at the drawn size keeps none: each frame is
    // read from the file as it shows, in order, across skipped frames and the loop's restart,
    // and when it shows again after nobody watched.
    void longPictureIsReadAsItPlays()
    {
        const QList<Qt::GlobalColor> colours{Qt::red,  Qt::green,   Qt::blue,
                                             Qt::cyan, Qt::magenta, Qt::yellow};
        const QSize side(300, 300);
        // Guards the premise of the test: six frames of 360,000 bytes make 2,160,000. Should the
        // limit be raised past that, the test stops here instead of quietly checking the
        // kept-frames route.
        QVERIFY(colours.size() * qint64(side.width()) * side.height() * 4 >
                vipcardbg::kKeptFramesBytes);
        AssetFolder assets;
        assets.put(QStringLiteral("vip/bg_long.webp"),
                   flatWebp(QList<QColor>(colours.begin(), colours.end()), side, 100));
        ui::AnimationController::setMode(ui::AnimationController::Mode::Normal);
        {
            test::VirtualAnimationClock clock;
            const auto movie = VipEffectMovie::of(QStringLiteral("assets/vip/bg_long.webp"));
            QCOMPARE(movie->frameCount(), 6);
            movie->watch();
            // Takes the expected frame from the caller and checks both the reported index and the
            // colour drawn, so a movie that counts correctly but reads the wrong frame from the
            // file fails.
            auto shows = [&](int frame) {
                QCOMPARE(movie->currentFrame(), frame);
                const QImage cover = movie->coverFrame(side, 2, 1.0).toImage();
                QCOMPARE(cover.pixelColor(150, 150), QColor(colours[frame]));
            };
            clock.advance(50ms); // steps land mid-frame from here on
            shows(0);
            // Asked after the first drawing, because the choice between keeping and streaming
            // depends on the size drawn.
            QVERIFY(movie->streamed());
            QCOMPARE(movie->frameSize(), side);
            const qint64 oneFrame = qint64(side.width()) * side.height() * 4;
            // The order covers the hard cases for a reader that goes through a file from front to
            // back: 2 to 4 skips a frame, 5 to 0 starts the file again, and 0 to 3 skips two at
            // once.
            for (const int frame : {1, 2, 4, 5, 0, 3}) {
                const int steps = (frame - movie->currentFrame() + 6) % 6;
                clock.advance(std::chrono::milliseconds(100 * steps));
                shows(frame);
                // The frame on show and the picture drawn from it, nothing more.
                QVERIFY2(movie->heldBytes() <= 2 * oneFrame,
                         qPrintable(QString::number(movie->heldBytes())));
            }
            movie->unwatch();
            // With no watcher the picture can still be drawn and shows the frame it stopped at.
            // Watching again goes on from there, so 200 ms later frame 5 is due.
            shows(3);
            movie->watch();
            clock.advance(200ms);
            shows(5);
            movie->unwatch();
        }
        ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
    }

    // A card drawn again after a change shows what a card built fresh with that state shows:
    // nothing of what it drew before stays (the picture's next frame, new fields, a new size).
    void drawnAgainFollowsWhatChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("the picture's next frame") << "frame";
        QTest::newRow("a raised hand and a new name") << "fields";
        QTest::newRow("muted, off the seat") << "microphone";
        QTest::newRow("a narrower row") << "width";
        QTest::newRow("another theme") << "theme";
    }

    // Draws a card, changes one thing, draws it again and compares the result with a card built
    // new from the same fields. The new card has no earlier drawing to reuse, so a difference
    // means that something stale survived in the first one.
    void drawnAgainFollowsWhatChanged()
    {
        QFETCH(QString, change);
        AssetFolder assets;
        assets.put(QStringLiteral("vip/bg_butterflies.webp"),
                   flatWebp({Qt::red, Qt::green, Qt::blue}, QSize(40, 20), 200));
        ui::AnimationController::setMode(ui::AnimationController::Mode::Normal);
        {
            test::VirtualAnimationClock clock;
            TilmoVipOnlineCardFields f = fields(QStringLiteral("queen"));
            // Starting on a seat gives the "microphone" row its case: the icon is there before and
            // after, but goes from the seated one to the smaller muted one, so a cached icon would
            // show.
            f.onSeat = true;
            TilmoVipOnlineCard card(f);
            card.setActive(true);
            QRectF outer = kOuter;
            // `outer` is captured by reference, so the "width" row changes the drawing just by
            // changing the rectangle. The canvas keeps its full size, which keeps the images
            // comparable.
            auto draw = [&](const TilmoVipOnlineCard &c) {
                return painted([&](QPainter &p) { c.paint(p, outer); }, kOuter.size().toSize());
            };
            // This first drawing is needed for more than the comparison: it is what gives the card
            // something to have cached before the change.
            const QImage before = draw(card);
            if (change == QLatin1String("frame")) {
                clock.advance(250ms);
                QCOMPARE(card.movie()->currentFrame(), 1);
            } else if (change == QLatin1String("width")) {
                outer.setWidth(190);
            } else {
                if (change == QLatin1String("fields")) {
                    f.nickname = QStringLiteral("Orion Vale");
                    f.handOrder = 2;
                } else if (change == QLatin1String("microphone")) {
                    f.onSeat = false;
                    f.micMuted = true;
                } else {
                    f.profileTheme = QStringLiteral("neon_crystal");
                }
                card.setFields(f);
            }
            // The phase is part of what is drawn. The first card may have moved on with the clock
            // while the new one starts at 0, so both are set to the same value.
            card.controller().setValue(0.4);
            TilmoVipOnlineCard fresh(card.fields());
            fresh.controller().setValue(0.4);
            const QImage again = draw(card);
            QVERIFY(again != before);
            // The new card shares the moving picture through its effect, so it shows the same
            // frame without being active, and the two images can be required to match exactly.
            QCOMPARE(again, draw(fresh));
        }
        ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
    }

    // Without its picture the card still shows the theme gradient and the shade.
    void missingPictureLeavesGradientAndShade()
    {
        AssetFolder empty;
        TilmoVipOnlineCard card(fields(QStringLiteral("king")));
        // A missing file still gives the card a movie object, one that reports itself as null, so
        // callers ask isNull() and do not test the pointer.
        QVERIFY(card.movie()->isNull());
        const QImage img =
            painted([&](QPainter &p) { card.paint(p, kOuter); }, kOuter.size().toSize());
        // A point of the body away from text and icons: opaque, in the king's blue.
        const QColor c = img.pixelColor(20, 70);
        // Full opacity at this point shows that the gradient fills the body by itself, since there
        // is no picture to do it.
        QCOMPARE(c.alpha(), 255);
        QVERIFY2(c.blue() > c.red() && c.blue() > 20, qPrintable(c.name()));
    }

    // The moving pictures we ship: several frames of one size within what a card keeps, a loop
    // of a second or more, and no jump where the loop starts again (the last frame is as close
    // to the first as neighbours are to each other).
    void shippedPicturesLoopSeamlessly_data()
    {
        QTest::addColumn<QString>("asset");
        // The row name is the asset key, so a failure names the picture at once. The files come
        // from the real asset folder, as no AssetFolder is in force here.
        for (const char *key : {"assets/vip/bg_butterflies.webp", "assets/vip/bg_meteors.webp",
                                "assets/vip/bg_aura.webp", "assets/entrance_owner.webp",
                                "assets/entrance_master.webp", "assets/entrance_male_master.webp",
                                "assets/entrance_female_master.webp"})
            QTest::newRow(key) << QString::fromLatin1(key);
    }

    void shippedPicturesLoopSeamlessly()
    {
        QFETCH(QString, asset);
        QImageReader reader(assetPath(asset));
        QList<QImage> frames;
        int loopMs = 0;
        // The limit of 200 ends the loop for a reader that starts over at the end of an animation.
        // Normally the check against imageCount() ends it, but that count can be 0 when a format
        // does not report it.
        while (reader.canRead() && frames.size() < 200) {
            const QImage frame = reader.read();
            if (frame.isNull())
                break;
            frames << frame.convertToFormat(QImage::Format_ARGB32);
            // The delay is read after its frame, since it tells how long to wait before the next
            // one. The sum is the length of the whole loop.
            loopMs += reader.nextImageDelay();
            if (reader.imageCount() > 0 && frames.size() >= reader.imageCount())
                break;
        }
        QVERIFY2(frames.size() >= 12, qPrintable(QString::number(frames.size())));
        QVERIFY2(loopMs >= 1000 && loopMs <= 6000, qPrintable(QString::number(loopMs)));
        QVERIFY(frames.first().width() <= vipcardbg::kMaxFrameWidth);
        // The mean difference per pixel, summed over four channels, so it runs from 0 to 1020. It
        // walks both images by the size of the first, and the loop below therefore checks that
        // sizes agree before calling it.
        auto distance = [](const QImage &a, const QImage &b) {
            qint64 sum = 0;
            for (int y = 0; y < a.height(); ++y) {
                const QRgb *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
                const QRgb *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
                for (int x = 0; x < a.width(); ++x)
                    sum += std::abs(qRed(pa[x]) - qRed(pb[x])) +
                           std::abs(qGreen(pa[x]) - qGreen(pb[x])) +
                           std::abs(qBlue(pa[x]) - qBlue(pb[x])) +
                           std::abs(qAlpha(pa[x]) - qAlpha(pb[x]));
            }
            return double(sum) / (a.width() * a.height());
        };
        // The sum serves to show that there is movement at all; the largest step becomes the
        // measure for the seam.
        double steps = 0;
        double largest = 0;
        for (int i = 1; i < frames.size(); ++i) {
            QCOMPARE(frames[i].size(), frames.first().size());
            const double d = distance(frames[i - 1], frames[i]);
            steps += d;
            largest = std::max(largest, d);
        }
        // It moves at all.
        QVERIFY2(steps / (frames.size() - 1) > 0.05, qPrintable(QString::number(steps)));
        // The jump from the last frame back to the first is held against the largest ordinary
        // step, not the average. With a largest step of 4, a seam of up to 6 passes, so a lively
        // picture is allowed a proportionally larger seam.
        const double seam = distance(frames.last(), frames.first());
        QVERIFY2(seam <= 1.5 * largest,
                 qPrintable(QStringLiteral("seam %1, largest step %2").arg(seam).arg(largest)));
    }

    // The staff plaque plays its night panel's frames behind the content on the clock.
    void entrancePlaquePlaysItsPanel()
    {
        AssetFolder assets;
        // The role "master" in the entrance below is what selects this file. The tier is "none",
        // so the panel comes from the role and the VIP look stays off.
        assets.put(QStringLiteral("entrance_master.webp"),
                   flatWebp({Qt::red, Qt::green, Qt::blue}, QSize(60, 20), 200));
        ui::AnimationController::setMode(ui::AnimationController::Mode::Normal);
        {
            test::VirtualAnimationClock clock;
            OwnerEntrance e(
                QJsonObject{
                    {"id", "e1"}, {"nickname", "Ali"}, {"role", "master"}, {"vipTier", "none"}},
                {}, nullptr);
            // Set before sizeHint() is asked, so the height used in the next line is worked out
            // for this window width.
            e.setWindowWidth(1000);
            e.resize(1000, e.sizeHint().height());
            e.show();
            QVERIFY(!e.vipLook());
            // Past the slide and the fade-in, then a frame apart three times.
            clock.advance(1100ms);
            // Collects which colour channel dominates in each grab. A set ignores order, so the
            // test need not know the frame on show after the entrance: three grabs one frame apart
            // must give three different channels.
            QSet<int> shown;
            for (int i = 0; i < 3; ++i) {
                if (i > 0)
                    clock.advance(200ms);
                const QImage img = e.grab().toImage();
                // Near the left edge: the picture alone, outside the content and the vignette.
                const QColor c = img.pixelColor(40, img.height() / 2);
                const int channels[] = {c.red(), c.green(), c.blue()};
                // The index of the largest channel, 0 for red, 1 for green and 2 for blue, which
                // is also the position of the frame in the file.
                const int strongest = int(std::max_element(channels, channels + 3) - channels);
                QVERIFY2(channels[strongest] > 100, qPrintable(c.name()));
                shown.insert(strongest);
            }
            QCOMPARE(shown.size(), 3);
        }
        ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
    }

    // A picture kept as its edges draws as the whole would, less its middle, which is left as it
    // was: whether the middle holds ink (a shadow under a body) or none (a ring). At any ratio,
    // opacity and place between pixels.
    void edgesDrawAsTheWhole_data()
    {
        // The "ring" rows have nothing in the part left out, while the "shadow" rows have ink
        // there that must not be drawn. The offsets are fractional in logical units in some rows
        // but come to whole device pixels in each: (3.5, 2.5) at 2x is (7, 5).
        QTest::addColumn<QString>("shape");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<qreal>("opacity");
        QTest::addColumn<QPointF>("at");
        QTest::newRow("blurred ring, 1x") << "ring" << 1.0 << 0.25 << QPointF(4, 6);
        QTest::newRow("blurred ring, 2x between pixels")
            << "ring" << 2.0 << 1.0 << QPointF(3.5, 2.5);
        QTest::newRow("blurred ring, 1.5x") << "ring" << 1.5 << 0.6 << QPointF(2, 2);
        QTest::newRow("shadow, 1x") << "shadow" << 1.0 << 0.7 << QPointF(2, 3);
        QTest::newRow("shadow, 2x") << "shadow" << 2.0 << 0.4 << QPointF(2.5, 1);
    }
    void edgesDrawAsTheWhole()
    {
        QFETCH(QString, shape);
        QFETCH(qreal, dpr);
        QFETCH(qreal, opacity);
        QFETCH(QPointF, at);
        const QSize size(96, 64);
        QImage img(size * dpr, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter q(&img);
            q.setRenderHint(QPainter::Antialiasing);
            // The image has no pixel ratio yet, so the painter scales itself. The ratio is set
            // further down on the pixmap made from it; setting it here as well would scale the
            // shape twice.
            q.scale(dpr, dpr);
            const QRectF box(16, 14, 64, 36);
            if (shape == QLatin1String("ring")) {
                q.setPen(QPen(QColor(0xFF35D9FF), 3));
                q.drawRoundedRect(box, 10, 10);
            } else {
                q.setPen(Qt::NoPen);
                q.setBrush(QColor(0xFFE0B040));
                q.drawRoundedRect(box.translated(0, 3), 10, 10);
            }
        }
        // The radius is in device pixels, so it grows with the ratio and the blur looks equally
        // wide at 1x and 2x.
        ui::blurImage(img, 4 * dpr);
        QPixmap whole = QPixmap::fromImage(img);
        whole.setDevicePixelRatio(dpr);
        // Not centred: the rows above and below, the columns left and right differ in number.
        const QRect middle(QPoint(30, 20) * dpr, QPoint(60, 44) * dpr);
        const QPixmap rows = vipedges::rowsOf(whole, middle);
        const QPixmap sides = vipedges::sidesOf(whole, middle);
        QCOMPARE(rows.devicePixelRatio(), dpr);
        // Counting pixels shows that the two pieces split the picture without loss or overlap. At
        // 1x the middle is 31 by 25: the rows hold 96 * 39 = 3744, the sides 65 * 25 = 1625,
        // together 5369, which is 6144 - 775.
        QCOMPARE(qint64(rows.width()) * rows.height() + qint64(sides.width()) * sides.height(),
                 qint64(img.width()) * img.height() - qint64(middle.width()) * middle.height());
        auto draw = [&](bool edges) {
            QImage out(QSize(110, 80) * dpr, QImage::Format_ARGB32_Premultiplied);
            out.setDevicePixelRatio(dpr);
            // Gives nearly every pixel its own ground colour, so both a shift by one pixel and any
            // paint in the middle change the result. On a flat ground some of that could go
            // unnoticed.
            for (int y = 0; y < out.height(); ++y)
                for (int x = 0; x < out.width(); ++x)
                    out.setPixel(x, y, qRgb(x * 7 % 256, y * 5 % 256, (x + y) % 256));
            QPainter p(&out);
            p.setOpacity(opacity);
            if (edges) {
                vipedges::draw(p, at, rows, sides, middle);
                p.end();
            } else {
                // The whole picture, but under its middle what was there before.
                const QImage before = out.copy();
                // The reference is made the simple way: draw everything, then put the saved ground
                // back under the middle. The painter has to end first, because the pixels are
                // written directly afterwards.
                vipslices::drawPixmap(p, at, whole);
                p.end();
                const QPoint shift = (at * dpr).toPoint(); // whole device pixels in every case
                // QRect's right() and bottom() are the last pixels inside the rectangle, so the
                // loops run up to and including them.
                for (int y = middle.top(); y <= middle.bottom(); ++y)
                    for (int x = middle.left(); x <= middle.right(); ++x)
                        out.setPixel(x + shift.x(), y + shift.y(),
                                     before.pixel(x + shift.x(), y + shift.y()));
            }
            return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        // Exact equality, with no tolerance: a seam between the pieces would show as a line one
        // pixel wide.
        QCOMPARE(draw(true), draw(false));
    }

    // A sheet of cards, one per tier and theme, for a person to look at.
    // A picture drawn through its inked part ends as the whole picture drawn: the part keeps
    // every pixel with any ink, at any ratio, opacity and place between pixels.
    void inkedPartDrawsAsTheWhole_data()
    {
        QTest::addColumn<QString>("ink");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<qreal>("opacity");
        QTest::addColumn<QPointF>("at");
        QTest::newRow("blurred glow, 1x") << "glow" << 1.0 << 0.3 << QPointF(4, 6);
        QTest::newRow("blurred glow, 2x between pixels")
            << "glow" << 2.0 << 1.0 << QPointF(3.5, 2.25);
        // The offset (1, 1) at 1.5x lands half a pixel off the grid, so this row also covers a
        // part drawn between device pixels.
        QTest::newRow("faint corner dots, 1.5x") << "dots" << 1.5 << 0.58 << QPointF(1, 1);
        QTest::newRow("no ink") << "none" << 1.0 << 1.0 << QPointF(0, 0);
        QTest::newRow("ink to the edges") << "full" << 2.0 << 0.44 << QPointF(2, 3);
    }
    void inkedPartDrawsAsTheWhole()
    {
        QFETCH(QString, ink);
        QFETCH(qreal, dpr);
        QFETCH(qreal, opacity);
        QFETCH(QPointF, at);
        QImage img(QSize(90, 60) * dpr, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        if (ink == QLatin1String("glow")) {
            QPainter q(&img);
            q.setRenderHint(QPainter::Antialiasing);
            q.setPen(QPen(QColor(0xFF35D9FF), 4));
            // Scales the shape by hand, as the image carries no ratio of its own; the pen width of
            // 4 is scaled with it.
            q.scale(dpr, dpr);
            q.drawRoundedRect(QRectF(30, 22, 30, 16), 6, 6);
            q.end();
            ui::blurImage(img, 5 * dpr);
        } else if (ink == QLatin1String("dots")) {
            // Pixels with alpha 1 and 2, the faintest there are, near opposite corners. A search
            // for ink that used any threshold above zero would cut them off. The values are
            // written premultiplied, so no channel exceeds its alpha.
            img.setPixel(7, 3, qRgba(1, 0, 0, 1));
            img.setPixel(img.width() - 2, img.height() - 5, qRgba(0, 2, 1, 2));
        } else if (ink == QLatin1String("full")) {
            img.fill(QColor(0x66, 0x22, 0x11, 0x80));
        }
        QPixmap picture = QPixmap::fromImage(img);
        picture.setDevicePixelRatio(dpr);
        // The rectangle is in the pixmap's device pixels, which is why its corner is divided by
        // the ratio below before being added to the logical position.
        const QRect inked = vipsprites::inkedPart(picture);
        // An empty rectangle must mean that there is no ink at all, since a caller may skip
        // drawing on the strength of it.
        QCOMPARE(inked.isEmpty(), ink == QLatin1String("none"));
        // Draws either the whole pixmap or just its inked part, moved by the part's own offset so
        // that the ink lands in the same place. Ground and opacity are the same in both.
        auto draw = [&](bool throughInk) {
            QImage out(QSize(100, 70) * dpr, QImage::Format_ARGB32_Premultiplied);
            out.setDevicePixelRatio(dpr);
            out.fill(QColor(0x10, 0x08, 0x28));
            QPainter p(&out);
            p.setOpacity(opacity);
            if (throughInk)
                vipslices::drawPixmap(p, at + QPointF(inked.topLeft()) / dpr, picture, inked);
            else
                vipslices::drawPixmap(p, at, picture);
            p.end();
            return out;
        };
        // The match must be exact, in the row without ink too, where both ways have to leave the
        // plain ground as it was.
        QCOMPARE(draw(true), draw(false));
    }

    // Spreads the card's variations over four cards: seats on the first and third, a muted
    // microphone on the third, sound off on the fourth, a raised hand on the second, a status
    // emoji on the third, and no profile button on the fourth. The names mix Arabic and Latin.
    void screenshotOfCards()
    {
        const QStringList tiers{"owner", "king", "queen", "king"};
        const QStringList themes{"velora_velvet", "imperial_gold", "neon_crystal", "holo_glass"};
        // Held by pointer, since a QObject cannot be copied or moved inside a vector. The board's
        // callback refers to this vector, so it has to be declared before the board and outlive
        // it.
        std::vector<std::unique_ptr<TilmoVipOnlineCard>> cards;
        for (int i = 0; i < tiers.size(); ++i) {
            TilmoVipOnlineCardFields f =
                fields(tiers[i], QStringList{"المالك", "Nova King", "ملكة الليل", "Holo"}[i]);
            f.profileTheme = themes[i];
            f.onSeat = i % 2 == 0;
            f.micMuted = i == 2;
            f.soundMuted = i == 3;
            f.handOrder = i == 1 ? std::optional<int>(3) : std::nullopt;
            f.userStatus = i == 2 ? QStringLiteral("eating") : QStringLiteral("online");
            if (i != 3)
                f.onProfile = [] {
                };
            cards.push_back(std::make_unique<TilmoVipOnlineCard>(f));
            // Fixed phases of 0.1, 0.3, 0.5 and 0.7 show four moments of the cycle in one picture
            // and keep the result the same from run to run.
            cards.back()->controller().setValue(0.1 + 0.2 * i);
        }
        // Cards are placed 90 apart from y = 10, and the board's height of 370 follows from that.
        // A fifth card needs a taller board.
        test::PaintBoard board(QSize(280, 4 * 90 + 10), [&](QPainter &p) {
            for (size_t i = 0; i < cards.size(); ++i)
                cards[i]->paint(p, QRectF(15, 10 + 90 * qreal(i), 250, vipcard::kOuterHeight));
        });
        // The areas to check lie inside the bodies of the first three cards. Card i has its body
        // at y 18 + 90i to 88 + 90i, so the areas have to move if the spacing changes. The
        // returned text is empty when nothing is wrong and otherwise serves as the failure
        // message.
        const QString fault = test::checkScreenshot(
            &board, QStringLiteral("vip_online_cards"),
            {{QRect(30, 30, 120, 40)}, {QRect(30, 120, 120, 40)}, {QRect(30, 210, 120, 40)}});
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

// Provides main() with an application object, which the pixmaps and the entrance widget need. The
// moc file is included below because a class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_MAIN(TstVipCard)
#include "tst_vip_card.moc"
