/*
 * Turns loosely typed JSON values for a VIP user's tier, card theme and card effect into known
 * keys, and maps those keys to the colours, labels and asset paths the interface draws with. Raw
 * input goes through the parse functions, which fold it and fall back to a default, so their
 * results suit the exact-match lookups. The tables behind the lookups are function-local statics,
 * built on first use and then shared read-only. Media paths are joined to a base URL separately,
 * without touching the tables.
 */
#include "vip/vip_model.h"

#include "platform/base/json_text.h"
#include "platform/ui/palette.h"

namespace tilmo {

namespace {

// Trims and lower-cases the value's text, so " King " compares equal to "king". The parsers below
// rely on this because their tables hold lower-case keys.
QString folded(const QJsonValue &value)
{
    return trimUnicode(jsonText(value)).toLower();
}

using ui::argb;

struct Palettes
{
    // The initialisers are positional: reordering the fields of TilmoVipPalette would swap
    // neighbouring colours without a compile error, as they share a type.
    TilmoVipPalette owner{VipTier::Owner,
                          QStringLiteral("owner"),
                          QStringLiteral("APP OWNER"),
                          QStringLiteral("assets/vip/frame_owner.png"),
                          {argb(0xFF0A0B10), argb(0xFF1F1608), argb(0xFF090A0E)},
                          argb(palette::kGold),
                          argb(0x88FFB82E),
                          argb(0xFFFFE494),
                          argb(0xEE171208),
                          argb(palette::kGold),
                          argb(0xFFFFC947),
                          argb(0xFFFF8C00),
                          QStringLiteral("workspace_premium")};
    TilmoVipPalette king{VipTier::King,
                         QStringLiteral("king"),
                         QStringLiteral("KING VIP"),
                         QStringLiteral("assets/vip/frame_king.png"),
                         {argb(0xFF07192E), argb(0xFF12466E), argb(0xFF081629)},
                         argb(0xFF7BE8FF),
                         argb(0x7738BDF8),
                         argb(0xFFD9F8FF),
                         argb(0xEE0A2440),
                         argb(0xFF9EEFFF),
                         argb(0xFF38BDF8),
                         argb(0xFF818CF8),
                         QStringLiteral("diamond")};
    TilmoVipPalette queen{VipTier::Queen,
                          QStringLiteral("queen"),
                          QStringLiteral("QUEEN VIP"),
                          QStringLiteral("assets/vip/frame_queen.png"),
                          {argb(0xFF2B0A1F), argb(0xFF611942), argb(0xFF210817)},
                          argb(0xFFFFB2C8),
                          argb(0x77F472B6),
                          argb(0xFFFFE0EB),
                          argb(0xEE3F102A),
                          argb(0xFFFFC7D8),
                          argb(0xFFF472B6),
                          argb(palette::kGold),
                          QStringLiteral("auto_awesome")};
    // The label and the frame path are empty here, and the gradient has two stops where the other
    // tiers have three, so code that draws it must not assume a third.
    TilmoVipPalette none{VipTier::None,
                         QStringLiteral("none"),
                         QString(),
                         QString(),
                         {argb(0xFF171B2A), argb(0xFF131724)},
                         argb(palette::kGlassRing),
                         argb(0x00000000),
                         argb(palette::kTextPrimary),
                         argb(palette::kShade),
                         argb(palette::kTextSecondary),
                         argb(0xFF8B5CF6),
                         argb(0xFF38BDF8),
                         QStringLiteral("person")};
};

const Palettes &palettes()
{
    // Built once and kept until the program ends, which is why vipPaletteFor can hand out
    // references into it.
    static const Palettes instances;
    return instances;
}

} // namespace

const QStringList &vipTiers()
{
    static const QStringList tiers{QStringLiteral("owner"), QStringLiteral("king"),
                                   QStringLiteral("queen"), QStringLiteral("none")};
    return tiers;
}

// Reads the code stored in the palette, so it stays the inverse of vipTierFromCode as long as both
// use the same strings.
QString vipTierCode(VipTier tier)
{
    return vipPaletteFor(tier).code;
}

// The match is exact and case-sensitive: "King" or an empty string gives None. Fold raw input
// first, as parseVipTier does.
VipTier vipTierFromCode(const QString &code)
{
    if (code == QLatin1String("owner"))
        return VipTier::Owner;
    if (code == QLatin1String("king"))
        return VipTier::King;
    if (code == QLatin1String("queen"))
        return VipTier::Queen;
    return VipTier::None;
}

VipTier parseVipTier(const QJsonValue &rawTier, const QJsonValue &role)
{
    // The role is tested before the stored tier and wins over it: role "Owner" with tier "king"
    // gives Owner.
    if (folded(role) == QLatin1String("owner"))
        return VipTier::Owner;
    // The stored tier is folded; "none" and anything unknown are no tier.
    return vipTierFromCode(folded(rawTier));
}

QString parseTilmoVipTier(const QJsonValue &rawTier, const QJsonValue &role)
{
    return vipTierCode(parseVipTier(rawTier, role));
}

const TilmoVipPalette &vipPaletteFor(VipTier tier)
{
    const Palettes &all = palettes();
    // Without a default label the compiler can warn when a new tier is not handled. None, and a
    // value outside the enum, end at the shared return below.
    switch (tier) {
    case VipTier::Owner:
        return all.owner;
    case VipTier::King:
        return all.king;
    case VipTier::Queen:
        return all.queen;
    case VipTier::None:
        break;
    }
    return all.none;
}

const TilmoVipPalette &vipPaletteFor(const QString &code)
{
    return vipPaletteFor(vipTierFromCode(code));
}

const QList<VipCardTheme> &vipCardThemes()
{
    static const QList<VipCardTheme> themes{
        {QStringLiteral("velora_velvet"), QStringLiteral("🖤 المخمل الملكي")},
        {QStringLiteral("imperial_gold"), QStringLiteral("👑 الذهب الإمبراطوري")},
        {QStringLiteral("holo_glass"), QStringLiteral("🌈 زجاج هولوجرام")},
        {QStringLiteral("neon_crystal"), QStringLiteral("\u2764\uFE0F الياقوت والنيون")},
    };
    return themes;
}

// Returns a key from vipCardThemes in every case; empty or unknown input gives "velora_velvet", so
// that key has to stay in the list.
QString parseTilmoVipTheme(const QJsonValue &raw)
{
    const QString key = folded(raw);
    for (const VipCardTheme &theme : vipCardThemes())
        if (theme.key == key)
            return key;
    return QStringLiteral("velora_velvet");
}

// Three themes bring fixed colours that ignore the tier. Any other key, "velora_velvet" included,
// takes the tier's own gradient, glow and accent, so a king and a queen differ there but look
// alike under "imperial_gold".
VipThemeColors vipThemeColors(const QString &themeKey, const TilmoVipPalette &palette)
{
    if (themeKey == QLatin1String("imperial_gold"))
        return {{argb(0xFF422C05), argb(0xFF8C6011), argb(0xFF2D1D04)},
                argb(0xAAFFB82E),
                argb(0xFFFFE57F)};
    if (themeKey == QLatin1String("holo_glass"))
        return {{argb(0xFF221352), argb(0xFF114B6E), argb(0xFF4A1859)},
                argb(0x9938BDF8),
                argb(0xFF7CF7FF)};
    if (themeKey == QLatin1String("neon_crystal"))
        return {{argb(0xFF4A0620), argb(0xFF8C0D3E), argb(0xFF2D0414)},
                argb(0xAAFF2A7A),
                argb(0xFFFF4D94)};
    return {palette.cardGradient, palette.glow, palette.accent};
}

const QList<VipCardEffect> &vipCardEffects()
{
    // The third field is an alternative key that parseTilmoVipEffect also accepts; empty means the
    // effect has none.
    static const QList<VipCardEffect> effects{
        {QStringLiteral("lightning"), QStringLiteral("⚡ برق حقيقي"), QString()},
        {QStringLiteral("velora_fire"), QStringLiteral("🔥 نار ملكية"), QStringLiteral("fire_ice")},
        {QStringLiteral("butterflies"), QStringLiteral("🦋 فراشات كريستال"),
         QString()},
        {QStringLiteral("cosmic_meteors"), QStringLiteral("🌌 شهب المجرة"),
         QStringLiteral("stardust")},
        {QStringLiteral("energy_aura"), QStringLiteral("💠 هالة الطاقة"), QStringLiteral("aurora")},
    };
    return effects;
}

QString parseTilmoVipEffect(const QJsonValue &raw, VipTier tier)
{
    const QString key = folded(raw);
    // Alternative keys are translated to the current one, so "fire_ice" returns "velora_fire". The
    // isEmpty test matters: without it, empty input would match the empty field of "lightning" and
    // a queen would never reach her own default below.
    for (const VipCardEffect &effect : vipCardEffects())
        if (!effect.legacyKey.isEmpty() && effect.legacyKey == key)
            return effect.key;
    for (const VipCardEffect &effect : vipCardEffects())
        if (effect.key == key)
            return key;
    // Reached for empty or unknown input, the one case where the tier affects the result.
    return tier == VipTier::Queen ? QStringLiteral("butterflies") : QStringLiteral("lightning");
}

QString resolveTilmoMediaUrl(const QString &baseUrl, const QString &path)
{
    const QString trimmed = trimUnicode(path);
    if (trimmed.isEmpty())
        return QString();
    // An absolute URL is returned as it is, trimmed, and the base is ignored.
    if (trimmed.startsWith(QLatin1String("http://")) ||
        trimmed.startsWith(QLatin1String("https://")))
        return trimmed;
    QString base = baseUrl;
    // Drops one trailing slash so that the join yields a single one: base "host/" with "a.png" or
    // "/a.png" gives "host/a.png" either way.
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + (trimmed.startsWith(QLatin1Char('/')) ? trimmed : QLatin1Char('/') + trimmed);
}

} // namespace tilmo
