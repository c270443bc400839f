#pragma once

#include <QColor>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

// The VIP vocabulary: tier codes, each tier's colours, the profile card themes and
// effects, and the rule that turns a stored media path into an address.
namespace tilmo {

enum class VipTier { Owner, King, Queen, None };

// The tier codes as the backend writes them: "owner", "king", "queen", "none". Text is only
// the records' and the backend's; the VIP code works with VipTier.
const QStringList &vipTiers();
QString vipTierCode(VipTier tier);
// A code matched exactly (no trimming, case-sensitive); any other text is None.
VipTier vipTierFromCode(const QString &code);

// The tier of a user from the stored tier and the role; an owner is always Owner.
VipTier parseVipTier(const QJsonValue &rawTier, const QJsonValue &role = QJsonValue());
// The same as its code, for the records and views that carry codes.
QString parseTilmoVipTier(const QJsonValue &rawTier, const QJsonValue &role = QJsonValue());

// The colour set of one tier. Exactly four instances exist (see vipPaletteFor).
struct TilmoVipPalette
{
    VipTier tier;
    QString code;
    QString label;      // badge label; empty for "none"
    QString frameAsset; // avatar frame; empty: no frame
    QList<QColor> cardGradient;
    QColor accent;
    QColor glow;
    QColor lightText;
    QColor badgeBg;
    QColor badgeText;
    QColor gradStart;
    QColor gradEnd;
    QString icon; // icon ligature (rounded set)

    QColor cardBg() const { return cardGradient.first(); }
};

const TilmoVipPalette &vipPaletteFor(VipTier tier);
// The instance of a tier code (vipTierFromCode); anything else is the "none" instance.
const TilmoVipPalette &vipPaletteFor(const QString &code);

struct VipCardTheme
{
    QString key;
    QString label;
};
// In the editor's order; "velora_velvet" is the default.
const QList<VipCardTheme> &vipCardThemes();
QString parseTilmoVipTheme(const QJsonValue &raw);

// The colours a card theme puts in place of the palette's.
struct VipThemeColors
{
    QList<QColor> cardGradient;
    QColor glow;
    QColor effect; // first colour of the card's live border
};
VipThemeColors vipThemeColors(const QString &themeKey, const TilmoVipPalette &palette);

struct VipCardEffect
{
    QString key;
    QString label;
    QString legacyKey; // an older key still read as this one; empty when none
};
// In the editor's order.
const QList<VipCardEffect> &vipCardEffects();
QString parseTilmoVipEffect(const QJsonValue &raw, VipTier tier);

// A stored media path as an address against the backend's base; "" for a blank path.
QString resolveTilmoMediaUrl(const QString &baseUrl, const QString &path);

} // namespace tilmo
