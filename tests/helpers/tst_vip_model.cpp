// The VIP vocabulary: tier parsing, the four palettes, card themes and effects, media addresses.

#include "platform/base/assets.h"
#include "platform/ui/palette.h"
#include "tests/support/colour_checks.h"
#include "vip/vip_model.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tilmo;
using test::contrast;
using test::over;

namespace {
// Turns a row's text into the JSON value a parser receives. QJsonDocument accepts just an array or
// object at the top level, so the text is wrapped: 3 becomes [3], and its first element is the
// number.
QJsonValue json(const QString &text)
{
    // JSON has no word for a missing value, so this one is mapped by hand to what QJsonObject
    // gives for an absent key. It is distinct from null, which parses normally.
    if (text == QLatin1String("undefined"))
        return QJsonValue(QJsonValue::Undefined);
    // Row text must be valid JSON. A typing slip would parse to an empty array, whose first() is
    // Undefined, and the row would quietly test a missing value instead.
    return QJsonDocument::fromJson("[" + text.toUtf8() + "]").array().first();
}
} // namespace

// Covers the two layers of the VIP vocabulary. The parse functions take raw JSON values, trim
// them, ignore case and fall back to a default; the lookups by code or key compare exactly and
// expect text that has already been parsed. Several rows pin that difference, so loosening a
// lookup or tightening a parser fails here.
class TstVipModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other tests. The frame check in palettesPerTier resolves its files
    // against this root.
    void initTestCase() { setAssetRoot(QStringLiteral(TILMO_TEST_ASSET_DIR)); }

    // The role is looked at first: "owner", trimmed and in any case, wins over whatever tier is
    // stored. Otherwise the trimmed, lowercased tier must be owner, king or queen, and anything
    // else gives none. For example, tier "queen" with role " Owner " gives owner.
    void tierFromStoredTierAndRole_data()
    {
        QTest::addColumn<QString>("tier");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("expected");
        QTest::newRow("king in capitals, admin") << "\"KING\""
                                                 << "\"admin\""
                                                 << "king";
        QTest::newRow("king with spaces, no role") << "\"  king \""
                                                   << "undefined"
                                                   << "king";
        QTest::newRow("queen mixed case") << "\"\\tQueen\""
                                          << "\"visitor\""
                                          << "queen";
        // The stored tier is enough by itself; a visitor role does not take it away.
        QTest::newRow("stored owner, visitor") << "\"owner\""
                                               << "\"visitor\""
                                               << "owner";
        QTest::newRow("stored Owner, no role") << "\" OWNER\""
                                               << "null"
                                               << "owner";
        QTest::newRow("owner role beats the tier") << "\"queen\""
                                                   << "\" Owner \""
                                                   << "owner";
        QTest::newRow("owner role, empty tier") << "\"\""
                                                << "\"OWNER\""
                                                << "owner";
        QTest::newRow("owner role, no tier") << "undefined"
                                             << "\"owner\""
                                             << "owner";
        QTest::newRow("owner role, unknown tier") << "\"diamond\""
                                                  << "\"owner\""
                                                  << "owner";
        // QString::trimmed() does not count U+FEFF as a space, so the parser has to remove the
        // mark in some other way for this row to hold.
        QTest::newRow("byte order mark trimmed") << "\"\\ufeffking\""
                                                 << "\"admin\""
                                                 << "king";
        QTest::newRow("empty tier") << "\"\""
                                    << "\"master\""
                                    << "none";
        QTest::newRow("missing tier") << "undefined"
                                      << "\"admin\""
                                      << "none";
        // An administrative role grants no tier of its own; owner is the role that does.
        QTest::newRow("other word") << "\"vip\""
                                    << "\"super_admin\""
                                    << "none";
        // A value that is not a string counts as no tier; it is not converted to text.
        QTest::newRow("number") << "3"
                                << "\"admin\""
                                << "none";
        // The role must match as a whole word, so a prefix test for "owner" would wrongly pass
        // here.
        QTest::newRow("owners role text") << "\"none\""
                                          << "\"owners\""
                                          << "none";
        QTest::newRow("nothing at all") << "undefined"
                                        << "undefined"
                                        << "none";
    }

    void tierFromStoredTierAndRole()
    {
        QFETCH(QString, tier);
        QFETCH(QString, role);
        QFETCH(QString, expected);
        // Rows hold JSON source rather than values, which lets strings, numbers, null and missing
        // values share one text column.
        QCOMPARE(parseTilmoVipTier(json(tier), json(role)), expected);
    }

    // The four palettes by what they must hold, not by their figures.
    void palettesPerTier_data()
    {
        QTest::addColumn<VipTier>("tier");
        QTest::addColumn<QString>("code");
        // True for the tiers that carry a label and a frame picture. The none tier has neither,
        // and the badge and accent contrast checks are skipped for it.
        QTest::addColumn<bool>("framed");
        QTest::newRow("owner") << VipTier::Owner << "owner" << true;
        QTest::newRow("king") << VipTier::King << "king" << true;
        QTest::newRow("queen") << VipTier::Queen << "queen" << true;
        QTest::newRow("none") << VipTier::None << "none" << false;
    }

    void palettesPerTier()
    {
        QFETCH(VipTier, tier);
        QFETCH(QString, code);
        QFETCH(bool, framed);
        // Kept as a reference, because the address comparison below would fail on a copy.
        const TilmoVipPalette &p = vipPaletteFor(tier);
        QCOMPARE(p.tier, tier);
        QCOMPARE(p.code, code);
        QCOMPARE(vipTierCode(tier), code);
        // Together with the line above this is a round trip: tier to code and back to the same
        // tier.
        QCOMPARE(vipTierFromCode(code), tier);
        QCOMPARE(&vipPaletteFor(code), &p); // one shared instance either way
        QCOMPARE(p.label.isEmpty(), !framed);
        QCOMPARE(p.frameAsset.isEmpty(), !framed);
        if (framed)
            QVERIFY2(QFile::exists(assetPath(p.frameAsset)), qPrintable(p.frameAsset));
        // A gradient needs at least two stops, and the first one doubles as the plain card
        // background that the contrast checks below measure against.
        QVERIFY(p.cardGradient.size() >= 2);
        QCOMPARE(p.cardBg(), p.cardGradient.first());
        QVERIFY(!p.icon.isEmpty());
        // Texts stay readable: the card's light text on the card, the badge's label on the
        // badge as it sits on the card.
        QVERIFY2(contrast(p.lightText, p.cardBg()) >= 4.5, qPrintable(code));
        if (framed) {
            // The badge colour may let the card show through, so it is laid over the card first.
            // Measuring the raw colour would ignore what the eye sees behind the label.
            const QColor badge = over(p.badgeBg, p.cardBg());
            QVERIFY2(contrast(p.badgeText, badge) >= 4.5, qPrintable(code));
            // The accent has a lower floor than the texts: 4.5 and 3 match the WCAG AA ratios for
            // normal text and for large text or graphics.
            QVERIFY2(contrast(p.accent, p.cardBg()) >= 3, qPrintable(code));
        }
    }

    void palettesAreDistinct()
    {
        // Listed by hand, so a new tier must be added here to be compared.
        const QList<VipTier> tiers{VipTier::Owner, VipTier::King, VipTier::Queen, VipTier::None};
        for (int i = 0; i < tiers.size(); ++i) {
            // Starting at i + 1 visits each pair once and never compares a tier with itself: four
            // tiers make six pairs.
            for (int j = i + 1; j < tiers.size(); ++j) {
                const TilmoVipPalette &a = vipPaletteFor(tiers[i]);
                const TilmoVipPalette &b = vipPaletteFor(tiers[j]);
                const QString pair = a.code + QLatin1Char('/') + b.code;
                QVERIFY2(a.accent != b.accent, qPrintable(pair));
                QVERIFY2(a.cardGradient != b.cardGradient, qPrintable(pair));
                QVERIFY2(a.icon != b.icon, qPrintable(pair));
                // The none tier has an empty label, so its three pairs skip these checks and the
                // three pairs among owner, king and queen remain.
                if (!a.label.isEmpty() && !b.label.isEmpty()) {
                    QVERIFY2(a.label != b.label, qPrintable(pair));
                    QVERIFY2(a.frameAsset != b.frameAsset, qPrintable(pair));
                    QVERIFY2(a.badgeBg != b.badgeBg, qPrintable(pair));
                }
            }
        }
        // The owner's tier wears the app's gold.
        QCOMPARE(vipPaletteFor(VipTier::Owner).accent, ui::argb(palette::kGold));
    }

    void paletteSelectionIsExact_data()
    {
        QTest::addColumn<QString>("tier");
        QTest::addColumn<QString>("code");
        // The tier parser would accept this text as king. The palette lookup does not trim, so
        // stored text must go through the parser before it gets here.
        QTest::newRow("leading space") << " king"
                                       << "none";
        QTest::newRow("capitals") << "QUEEN"
                                  << "none";
        QTest::newRow("unknown") << "diamond"
                                 << "none";
        QTest::newRow("empty") << ""
                               << "none";
        QTest::newRow("owner") << "owner"
                               << "owner";
    }

    void paletteSelectionIsExact()
    {
        QFETCH(QString, tier);
        QFETCH(QString, code);
        QCOMPARE(vipPaletteFor(tier).code, code);
    }

    void themes_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("key");
        // velora_velvet is the fallback for missing, unknown and non-string values alike.
        QTest::newRow("missing") << "undefined"
                                 << "velora_velvet";
        QTest::newRow("mixed case, spaces") << "\"  Holo_Glass \""
                                            << "holo_glass";
        QTest::newRow("imperial_gold") << "\"imperial_gold\""
                                       << "imperial_gold";
        QTest::newRow("neon_crystal") << "\"NEON_CRYSTAL\""
                                      << "neon_crystal";
        QTest::newRow("unknown") << "\"galaxy\""
                                 << "velora_velvet";
        QTest::newRow("number") << "4"
                                << "velora_velvet";
    }

    void themes()
    {
        QFETCH(QString, raw);
        QFETCH(QString, key);
        QCOMPARE(parseTilmoVipTheme(json(raw)), key);
    }

    void themeTable()
    {
        const QList<VipCardTheme> &themes = vipCardThemes();
        QCOMPARE(themes.size(), 4);
        // The position is part of what is checked: the fallback theme comes first in the list.
        QCOMPARE(themes[0].key, QStringLiteral("velora_velvet"));
        QCOMPARE(themes[0].label, QStringLiteral("🖤 المخمل الملكي"));
        QCOMPARE(themes[1].label, QStringLiteral("👑 الذهب الإمبراطوري"));
        QCOMPARE(themes[2].label, QStringLiteral("🌈 زجاج هولوجرام"));
        QCOMPARE(themes[3].key, QStringLiteral("neon_crystal"));
        // The heart is U+2764 followed by U+FE0F, the selector that asks for the coloured emoji
        // form. It is invisible in an editor, so the pair is spelled out as code points.
        QVERIFY(themes[3].label.startsWith(QString::fromUcs4(U"\u2764\uFE0F ")));

        const TilmoVipPalette &king = vipPaletteFor(QStringLiteral("king"));
        // Velvet passes the tier's own colours through: gradient and glow as they are, and the
        // accent as the effect colour. The other three themes are checked against fixed figures
        // instead.
        const VipThemeColors velvet = vipThemeColors(QStringLiteral("velora_velvet"), king);
        QCOMPARE(velvet.cardGradient, king.cardGradient);
        QCOMPARE(velvet.glow, king.glow);
        QCOMPARE(velvet.effect, king.accent);
        const VipThemeColors gold = vipThemeColors(QStringLiteral("imperial_gold"), king);
        QCOMPARE(gold.cardGradient.size(), 3);
        // rgba() packs the colour as 0xAARRGGBB, so this is opaque with red 8C, green 60 and blue
        // 11. The u suffix matches the unsigned QRgb type, since QCOMPARE wants the same type on
        // both sides.
        QCOMPARE(gold.cardGradient[1].rgba(), 0xFF8C6011u);
        // The leading AA is an alpha of 170 out of 255, so the glow is about two thirds opaque.
        QCOMPARE(gold.glow.rgba(), 0xAAFFB82Eu);
        QCOMPARE(gold.effect.rgba(), 0xFFFFE57Fu);
        QCOMPARE(vipThemeColors(QStringLiteral("holo_glass"), king).effect.rgba(), 0xFF7CF7FFu);
        QCOMPARE(vipThemeColors(QStringLiteral("neon_crystal"), king).glow.rgba(), 0xAAFF2A7Au);
        // Keys are compared exactly here; callers parse first.
        QCOMPARE(vipThemeColors(QStringLiteral("Imperial_Gold"), king).effect, king.accent);
    }

    void effects_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("tier");
        QTest::addColumn<QString>("key");
        // Three names stand for a key spelled differently: aurora for energy_aura, fire_ice for
        // velora_fire and stardust for cosmic_meteors. They are trimmed and lowercased like the
        // keys themselves.
        QTest::newRow("aurora in capitals") << "\"AURORA\""
                                            << "king"
                                            << "energy_aura";
        QTest::newRow("fire_ice mixed, trailing space") << "\"Fire_Ice \""
                                                        << "none"
                                                        << "velora_fire";
        QTest::newRow("stardust") << "\"stardust\""
                                  << "owner"
                                  << "cosmic_meteors";
        QTest::newRow("current key") << "\" Butterflies\""
                                     << "king"
                                     << "butterflies";
        // With no usable effect the tier decides: queen falls back to butterflies, while king,
        // owner and none fall back to lightning.
        QTest::newRow("unknown for queen") << "\"sparks\""
                                           << "queen"
                                           << "butterflies";
        QTest::newRow("empty for king") << "\"\""
                                        << "king"
                                        << "lightning";
        QTest::newRow("missing for owner") << "undefined"
                                           << "owner"
                                           << "lightning";
        QTest::newRow("missing for none") << "null"
                                          << "none"
                                          << "lightning";
        // The leading space makes vipTierFromCode return None, so the fallback is lightning and
        // not the queen's butterflies.
        QTest::newRow("tier compared exactly") << "\"\""
                                               << " queen"
                                               << "lightning";
    }

    void effects()
    {
        QFETCH(QString, raw);
        QFETCH(QString, tier);
        QFETCH(QString, key);
        QCOMPARE(parseTilmoVipEffect(json(raw), vipTierFromCode(tier)), key);
    }

    void effectTable()
    {
        const QList<VipCardEffect> &effects = vipCardEffects();
        QStringList keys;
        for (const VipCardEffect &e : effects)
            keys << e.key;
        // Comparing the whole list pins the order and the count together, so a key that is added,
        // dropped or moved fails here. The label checks below rely on those positions.
        QCOMPARE(keys, (QStringList{"lightning", "velora_fire", "butterflies", "cosmic_meteors",
                                    "energy_aura"}));
        QCOMPARE(effects[0].label, QStringLiteral("⚡ برق حقيقي"));
        QCOMPARE(effects[4].label, QStringLiteral("💠 هالة الطاقة"));
        QCOMPARE(vipTiers(), (QStringList{"owner", "king", "queen", "none"}));
    }

    void mediaAddresses_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("address");
        const QString base = QStringLiteral("https://api.example");
        QTest::newRow("only spaces") << base << "   "
                                     << "";
        QTest::newRow("empty") << base << ""
                               << "";
        // The spaces around a full address are trimmed; the rest is returned as it stands and the
        // base is not used.
        QTest::newRow("https unchanged") << base << " https://cdn.example/a.png "
                                         << "https://cdn.example/a.png";
        QTest::newRow("http unchanged") << base << "http://cdn.example/a.png"
                                        << "http://cdn.example/a.png";
        // The prefix check is case-sensitive here, so capitals make the text count as relative and
        // it is joined to the base.
        QTest::newRow("scheme in capitals") << base << "HTTPS://cdn.example/a.png"
                                            << "https://api.example/HTTPS://cdn.example/a.png";
        QTest::newRow("relative") << base << "uploads/a.png"
                                  << "https://api.example/uploads/a.png";
        // A leading slash on the path does not double the separator: this gives the same address
        // as the relative row above.
        QTest::newRow("absolute path") << base << "/uploads/a.png"
                                       << "https://api.example/uploads/a.png";
        QTest::newRow("base with a slash") << "https://api.example/"
                                           << "/u/a.png"
                                           << "https://api.example/u/a.png";
        QTest::newRow("base with two slashes") << "https://api.example//"
                                               << "u/a.png"
                                               << "https://api.example//u/a.png";
        // The separator is added even to an empty base, so the result is a path from the root and
        // not the bare relative text.
        QTest::newRow("empty base") << ""
                                    << "u/a.png"
                                    << "/u/a.png";
    }

    void mediaAddresses()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, address);
        // The result is compared as plain text, so a doubled slash or a capital letter counts as a
        // difference.
        QCOMPARE(resolveTilmoMediaUrl(base, path), address);
    }
};

QTEST_MAIN(TstVipModel)
#include "tst_vip_model.moc"
