// The app's palette and the two room looks by what they must hold: readable texts on the
// surfaces they are drawn on, translucent veils, and light and dark looks that differ.

#include "platform/ui/palette.h"
#include "shell/look_helpers.h"
#include "tests/support/colour_checks.h"

#include <QJsonValue>
#include <QTest>

using namespace tilmo;
using test::contrast;
using test::over;

namespace {
// Turns a palette number into the QColor that `contrast`, `over` and the alpha and rgb checks
// below work on.
QColor c(quint32 v)
{
    return ui::argb(v);
}
} // namespace

// The checks run on constants and look tables alone; no window is shown. A `_data` slot fills the
// rows that the slot of the same name reads back with QFETCH, so column names and types must agree
// between the two.
class TstPalette : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textsAreReadableOnTheirSurfaces_data()
    {
        QTest::addColumn<quint32>("text");
        QTest::addColumn<quint32>("surface");
        // The rows must stream a double here: QTest matches each value's type to its column, which
        // is why the limits below read 3.0 and not 3.
        QTest::addColumn<double>("least");
        using namespace palette;
        const std::pair<const char *, quint32> surfaces[] = {{"backdrop", kBackdrop},
                                                             {"scaffold", kScaffold},
                                                             {"panel", kPanelFill},
                                                             {"surface", kSurface},
                                                             {"input", kInputFill}};
        // Crosses five surfaces with twelve text colours, 60 rows; the four pairs after the loop
        // make 64. A surface added to the table gets all twelve checks.
        for (const auto &[name, surface] : surfaces) {
            const QByteArray on = QByteArray(" on ") + name;
            // Body texts at the usual 4.5:1, secondary texts and accents at 3:1 or more.
            QTest::newRow("primary text" + on) << kTextPrimary << surface << 4.5;
            QTest::newRow("secondary text" + on) << kTextSecondary << surface << 4.5;
            // Muted, success, danger, warning and rose texts are held to 3.0, the other rows to
            // 4.5.
            QTest::newRow("muted text" + on) << kTextMuted << surface << 3.0;
            QTest::newRow("chat text" + on) << kChatText << surface << 4.5;
            QTest::newRow("gold" + on) << kGold << surface << 4.5;
            QTest::newRow("pale gold" + on) << kGoldPale << surface << 4.5;
            QTest::newRow("accent" + on) << kAccent << surface << 4.5;
            QTest::newRow("accent text" + on) << kAccentText << surface << 4.5;
            QTest::newRow("success" + on) << kSuccess << surface << 3.0;
            QTest::newRow("danger" + on) << kDanger << surface << 3.0;
            QTest::newRow("warning" + on) << kWarning << surface << 3.0;
            QTest::newRow("rose text" + on) << kRoseText << surface << 3.0;
        }
        // These pairs stand outside the grid because their grounds are button, gold and snack bar
        // fills. Gold is a text colour in the loop and a ground here.
        QTest::newRow("on-gold text on gold") << kOnGold << kGold << 4.5;
        QTest::newRow("on-gold text on deep gold") << kOnGold << kGoldDeep << 4.5;
        QTest::newRow("white text on violet buttons") << kTextPrimary << kViolet << 4.5;
        QTest::newRow("white snack bar text") << kTextPrimary << kRaised << 4.5;
    }

    void textsAreReadableOnTheirSurfaces()
    {
        QFETCH(quint32, text);
        QFETCH(quint32, surface);
        QFETCH(double, least);
        // Both colours go in unblended. That suits the five grid surfaces because
        // surfacesAreOpaqueAndVeilsAreNot holds them at alpha 255.
        const double ratio = contrast(c(text), c(surface));
        // The limit itself passes. The printed ratio is rounded to two decimals, so a failing
        // 4.497 shows as 4.50.
        QVERIFY2(ratio >= least, qPrintable(QString::number(ratio, 'f', 2)));
    }

    void surfacesAreOpaqueAndVeilsAreNot()
    {
        using namespace palette;
        for (quint32 solid : {kBackdrop, kScaffold, kPanelFill, kSurface, kRaised, kInputFill,
                              kAvatarBackdrop, kBorder, kBorderBright, kGold, kAccent})
            QCOMPARE(c(solid).alpha(), 255);
        // A veil shows what is under it; it is faint, and only a veil.
        for (quint32 veil : {kLine, kGlassRing, kRowFill, kHover, kShade, kGoldEdge, kGoldSoft,
                             kGoldFaint, kGoldHaze, kRoseHaze, kGlassFill})
            QVERIFY(c(veil).alpha() < 255);
        // The order is strict, so equal alphas fail: hover stays below row fill, and the golds
        // climb from haze through faint and edge to soft. The hue check after it can compare whole
        // rgb() values because QColor::rgb() leaves the colour's own alpha out.
        QVERIFY(c(kHover).alpha() < c(kRowFill).alpha());
        QVERIFY(c(kGoldHaze).alpha() < c(kGoldFaint).alpha());
        QVERIFY(c(kGoldFaint).alpha() < c(kGoldEdge).alpha());
        QVERIFY(c(kGoldEdge).alpha() < c(kGoldSoft).alpha());
        // The golds are one hue at different strengths.
        for (quint32 gold : {kGoldEdge, kGoldSoft, kGoldFaint, kGoldHaze})
            QCOMPARE(c(gold).rgb(), c(kGold).rgb());
    }

    void roomLooksFitTheirThemes_data()
    {
        QTest::addColumn<QString>("theme");
        // The row names only label the output; whether a theme counts as light is asked of
        // isLightRoomTheme in the test.
        QTest::newRow("dark default") << "velora_purple";
        QTest::newRow("midnight") << "midnight_black";
        QTest::newRow("emerald") << "emerald_gold";
        QTest::newRow("white") << "velora_white";
        QTest::newRow("cream") << "soft_cream";
        QTest::newRow("gray") << "soft_gray";
    }

    // Over each theme's own background, the look its brightness picks keeps its seat labels,
    // idle icons and composer hint readable.
    void roomLooksFitTheirThemes()
    {
        QFETCH(QString, theme);
        const RoomLookStyle &look = roomLookStyle(QJsonValue(theme));
        // The look picked for a theme and the theme's own brightness test must agree, or a light
        // theme would be drawn with the dark look's colours.
        QCOMPARE(look.light, isLightRoomTheme(QJsonValue(theme)));
        const QColor ground = roomThemeSpec(QJsonValue(theme)).deep;
        QVERIFY2(contrast(c(look.seatFreeLabel), ground) >= 3, "free seat label");
        // The icon sits on a translucent fill, so the fill is first blended onto the ground and
        // the icon is measured against the result. The label above has no fill and is measured
        // against the ground directly.
        QVERIFY2(contrast(c(look.seatFreeIcon), over(c(look.seatFreeFill), ground)) >= 3,
                 "free seat icon");
        QVERIFY2(contrast(c(look.orbIcon), over(c(look.orbIdleFill), ground)) >= 3, "dock icon");
        // Blended once, since the hint and the emoji share the composer box.
        const QColor box = over(c(look.composerBox), ground);
        QVERIFY2(contrast(c(look.composerHint), box) >= 3, "composer hint");
        QVERIFY2(contrast(c(look.composerEmoji), box) >= 3, "composer emoji");
    }

    void roomLooksDiffer()
    {
        QVERIFY(!kDarkRoomLook.light && kLightRoomLook.light);
        // Everything drawn over the room changes with its brightness.
        const quint32 dark[] = {kDarkRoomLook.seatFreeRing,  kDarkRoomLook.seatFreeIcon,
                                kDarkRoomLook.seatFreeLabel, kDarkRoomLook.seatPlateFill,
                                kDarkRoomLook.orbIcon,       kDarkRoomLook.composerBox,
                                kDarkRoomLook.composerHint};
        // Must list the same fields in the same order as `dark`, because the loop pairs them by
        // index and takes its length from `dark`. The raw numbers are compared, so a difference in
        // alpha alone is enough to pass.
        const quint32 light[] = {kLightRoomLook.seatFreeRing,  kLightRoomLook.seatFreeIcon,
                                 kLightRoomLook.seatFreeLabel, kLightRoomLook.seatPlateFill,
                                 kLightRoomLook.orbIcon,       kLightRoomLook.composerBox,
                                 kLightRoomLook.composerHint};
        for (std::size_t i = 0; i < std::size(dark); ++i)
            QVERIFY(dark[i] != light[i]);
    }
};

// The include after this line is needed because the Q_OBJECT class is declared in a .cpp file,
// where its moc code has to be compiled in.
QTEST_MAIN(TstPalette)
#include "tst_palette.moc"
