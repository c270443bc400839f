// The VIP vocabulary: tier parsing, the four palettes, card themes and effects, media addresses.

#include "vip/vip_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tilmo;

namespace {
QJsonValue json(const QString &text)
{
    if (text == QLatin1String("undefined"))
        return QJsonValue(QJsonValue::Undefined);
    return QJsonDocument::fromJson("[" + text.toUtf8() + "]").array().first();
}
} // namespace

class TstVipModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
        QTest::newRow("byte order mark trimmed") << "\"\\ufeffking\""
                                                 << "\"admin\""
                                                 << "king";
        QTest::newRow("empty tier") << "\"\""
                                    << "\"master\""
                                    << "none";
        QTest::newRow("missing tier") << "undefined"
                                      << "\"admin\""
                                      << "none";
        QTest::newRow("other word") << "\"vip\""
                                    << "\"super_admin\""
                                    << "none";
        QTest::newRow("number") << "3"
                                << "\"admin\""
                                << "none";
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
        QCOMPARE(parseTilmoVipTier(json(tier), json(role)), expected);
    }

    void palettes_data()
    {
        QTest::addColumn<QString>("tier");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QList<quint32>>("gradient");
        QTest::addColumn<QList<quint32>>(
            "colours"); // accent glow lightText badgeBg badgeText gradStart gradEnd
        QTest::newRow("owner") << "owner"
                               << "APP OWNER"
                               << "assets/vip/frame_owner.png"
                               << QList<quint32>{0xFF0A0B10, 0xFF1F1608, 0xFF090A0E}
                               << QList<quint32>{0xFFFFD56B, 0x88FFB82E, 0xFFFFE494, 0xEE171208,
                                                 0xFFFFD56B, 0xFFFFC947, 0xFFFF8C00};
        QTest::newRow("king") << "king"
                              << "KING VIP"
                              << "assets/vip/frame_king.png"
                              << QList<quint32>{0xFF07192E, 0xFF12466E, 0xFF081629}
                              << QList<quint32>{0xFF7BE8FF, 0x7738BDF8, 0xFFD9F8FF, 0xEE0A2440,
                                                0xFF9EEFFF, 0xFF38BDF8, 0xFF818CF8};
        QTest::newRow("queen") << "queen"
                               << "QUEEN VIP"
                               << "assets/vip/frame_queen.png"
                               << QList<quint32>{0xFF2B0A1F, 0xFF611942, 0xFF210817}
                               << QList<quint32>{0xFFFFB2C8, 0x77F472B6, 0xFFFFE0EB, 0xEE3F102A,
                                                 0xFFFFC7D8, 0xFFF472B6, 0xFFFFD56B};
        QTest::newRow("none") << "none"
                              << ""
                              << "" << QList<quint32>{0xFF171B2A, 0xFF131724}
                              << QList<quint32>{0x28FFFFFF, 0x00000000, 0xFFFFFFFF, 0x33000000,
                                                0xB3FFFFFF, 0xFF8B5CF6, 0xFF38BDF8};
    }

    void palettes()
    {
        QFETCH(QString, tier);
        QFETCH(QString, label);
        QFETCH(QString, frame);
        QFETCH(QList<quint32>, gradient);
        QFETCH(QList<quint32>, colours);
        const TilmoVipPalette &p = vipPaletteFor(tier);
        QCOMPARE(p.code, tier);
        QCOMPARE(p.label, label);
        QCOMPARE(p.frameAsset, frame);
        QList<quint32> got;
        for (const QColor &c : p.cardGradient)
            got << c.rgba();
        QCOMPARE(got, gradient);
        const QList<quint32> fields{p.accent.rgba(),  p.glow.rgba(),      p.lightText.rgba(),
                                    p.badgeBg.rgba(), p.badgeText.rgba(), p.gradStart.rgba(),
                                    p.gradEnd.rgba()};
        QCOMPARE(fields, colours);
        QCOMPARE(p.cardBg().rgba(), gradient.first());
        QVERIFY(!p.icon.isEmpty());
        QCOMPARE(&vipPaletteFor(tier), &p); // one shared instance
    }

    void paletteSelectionIsExact_data()
    {
        QTest::addColumn<QString>("tier");
        QTest::addColumn<QString>("code");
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
        QCOMPARE(themes[0].key, QStringLiteral("velora_velvet"));
        QCOMPARE(themes[0].label, QStringLiteral("🖤 المخمل الملكي"));
        QCOMPARE(themes[1].label, QStringLiteral("👑 الذهب الإمبراطوري"));
        QCOMPARE(themes[2].label, QStringLiteral("🌈 زجاج هولوجرام"));
        QCOMPARE(themes[3].key, QStringLiteral("neon_crystal"));
        QVERIFY(themes[3].label.startsWith(QString::fromUcs4(U"\u2764\uFE0F ")));

        const TilmoVipPalette &king = vipPaletteFor(QStringLiteral("king"));
        const VipThemeColors velvet = vipThemeColors(QStringLiteral("velora_velvet"), king);
        QCOMPARE(velvet.cardGradient, king.cardGradient);
        QCOMPARE(velvet.glow, king.glow);
        QCOMPARE(velvet.effect, king.accent);
        const VipThemeColors gold = vipThemeColors(QStringLiteral("imperial_gold"), king);
        QCOMPARE(gold.cardGradient.size(), 3);
        QCOMPARE(gold.cardGradient[1].rgba(), 0xFF8C6011u);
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
        QTest::newRow("https unchanged") << base << " https://cdn.example/a.png "
                                         << "https://cdn.example/a.png";
        QTest::newRow("http unchanged") << base << "http://cdn.example/a.png"
                                        << "http://cdn.example/a.png";
        QTest::newRow("scheme in capitals") << base << "HTTPS://cdn.example/a.png"
                                            << "https://api.example/HTTPS://cdn.example/a.png";
        QTest::newRow("relative") << base << "uploads/a.png"
                                  << "https://api.example/uploads/a.png";
        QTest::newRow("absolute path") << base << "/uploads/a.png"
                                       << "https://api.example/uploads/a.png";
        QTest::newRow("base with a slash") << "https://api.example/"
                                           << "/u/a.png"
                                           << "https://api.example/u/a.png";
        QTest::newRow("base with two slashes") << "https://api.example//"
                                               << "u/a.png"
                                               << "https://api.example//u/a.png";
        QTest::newRow("empty base") << ""
                                    << "u/a.png"
                                    << "/u/a.png";
    }

    void mediaAddresses()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, address);
        QCOMPARE(resolveTilmoMediaUrl(base, path), address);
    }
};

QTEST_MAIN(TstVipModel)
#include "tst_vip_model.moc"
