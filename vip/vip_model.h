#pragma once

#include <QColor>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

// The VIP vocabulary: tier codes, each tier's colours, the profile card themes and
// effects, and the rule that turns a stored media path into an address.
namespace tilmo {

// "owner", "king", "queen", "none".
const QStringList &vipTiers();

// The tier of a user from the stored tier and the role; an owner is always "owner".
QString parseTilmoVipTier(const QJsonValue &rawTier, const QJsonValue &role = QJsonValue());

// The colour set of one tier. Exactly four instances exist (see vipPaletteFor).
struct TilmoVipPalette
{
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

// The instance of a tier code, matched exactly (no trimming, case-sensitive);
// anything else is the "none" instance.
const TilmoVipPalette &vipPaletteFor(const QString &tier);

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
QString parseTilmoVipEffect(const QJsonValue &raw, const QString &tier);

// A stored media path as an address against the backend's base; "" for a blank path.
QString resolveTilmoMediaUrl(const QString &baseUrl, const QString &path);

} // namespace tilmo
