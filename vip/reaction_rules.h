#pragma once

#include <QJsonObject>
#include <QPointF>
#include <QString>

#include <chrono>

// How a live reaction is read and where it flies: the rules of a reaction record, the seed of
// its path, and its place, size and fading at each moment of its flight. Pure functions, for
// the room's logic and for the layer that draws the reactions.
namespace tilmo {

namespace floating {
inline constexpr std::chrono::milliseconds kFlight{2600};
inline constexpr const char *kDefaultEmoji = "\u2764\uFE0F";
inline constexpr const char *kNoTier = "none";

// The path, from the seed.
inline constexpr quint32 kBaseSpread = 42;
inline constexpr qreal kBaseMin = 14;
inline constexpr quint32 kSwaySpread = 14;
inline constexpr qreal kSwayMin = 12;
inline constexpr qreal kSwayWaves = 2.5; // half waves over the flight
inline constexpr qreal kRiseStart = 18;
inline constexpr qreal kRiseDistance = 260;

// Size and fading over the flight.
inline constexpr qreal kGrowEnd = 0.16;
inline constexpr qreal kScaleStart = 0.45;
inline constexpr qreal kScaleGrowth = 0.72;
inline constexpr qreal kScalePeak = 1.17;
inline constexpr qreal kScaleShrink = 0.25;
inline constexpr qreal kScaleMin = 0.75;
inline constexpr qreal kScaleMax = 1.18;
inline constexpr qreal kFadeInEnd = 0.12;
inline constexpr qreal kFadeOutStart = 0.72;

// The look.
inline constexpr qreal kEmojiSize = 25;
inline constexpr qreal kVipEmojiSize = 28;
inline constexpr qreal kPad = 3;
inline constexpr qreal kVipPad = 6;
inline constexpr qreal kBubbleFillAlpha = 0.78;
inline constexpr qreal kBubbleBorder = 1.3;
inline constexpr qreal kBubbleBorderAlpha = 0.85;
inline constexpr qreal kBubbleGlowAlpha = 0.55;
inline constexpr qreal kBubbleGlowBlur = 14;
inline constexpr qreal kTagGap = 2;
inline constexpr qreal kTagPadX = 6;
inline constexpr qreal kTagPadY = 1;
inline constexpr qreal kTagRadius = 8;
inline constexpr quint32 kTagFill = 0xCC090B16;
inline constexpr qreal kTagBorder = 0.8;
inline constexpr qreal kTagBorderAlpha = 0.65;
inline constexpr qreal kTagTextSize = 9.5;
inline constexpr int kTagTextWeight = 900;
inline constexpr qreal kTagMaxText = 110; // a longer name is cut with an ellipsis

// A reaction is drawn from one of its pictures at this step of scale, so a frame only blits.
inline constexpr qreal kScaleStep = 0.02;

// What a received reaction may carry as its emoji.
inline constexpr int kMaxEmojiUnits = 32;
} // namespace floating

// The seed of a reaction's path: an unsigned 32-bit FNV-1a hash of the UTF-8 bytes of its
// id text, the same on every machine and in every run.
quint32 floatingReactionSeed(const QString &idText);

// Whether a text is one emoji (a single grapheme of emoji code points, with its joiners,
// variation selectors, skin tones, keycap or tag marks) and short. A received reaction must
// carry one: anything else is not drawn.
bool isReactionEmoji(const QString &text);

// What one record shows, each key read as text with its default.
struct FloatingReactionLook
{
    QString emoji;
    QString nickname;
    QString vipTier;

    // Any tier text but exactly "none" takes the bubble; an unknown one the neutral colours.
    bool vip() const { return vipTier != QLatin1String(floating::kNoTier); }
    bool hasTag() const { return vip() && !nickname.isEmpty(); }
    bool operator==(const FloatingReactionLook &) const = default;
};
FloatingReactionLook floatingReactionLook(const QJsonObject &record);

// Where a reaction stands at flight value t (0 … 1).
struct FloatingReactionFrame
{
    qreal scale = 1;
    qreal opacity = 1;
    QPointF offset; // from the content's resting place at the bottom-right corner
};
FloatingReactionFrame floatingReactionFrame(double t, quint32 seed);

} // namespace tilmo
