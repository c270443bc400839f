/*
 * Turns a reaction's id text and JSON record into what is shown and where it flies. The id text is
 * hashed to a seed, and the seed with a flight value gives one frame, so the same pair gives the
 * same place, size and opacity with no state kept between frames. The look is read from the record
 * separately and is returned without the emoji check, which is a call of its own.
 */
#include "vip/reaction_rules.h"

#include "platform/base/json_text.h"
#include "platform/ui/curves.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tilmo {

using namespace floating;

// ---- reading a record ----------------------------------------------------------------------

quint32 floatingReactionSeed(const QString &idText)
{
    constexpr quint32 kOffset = 2166136261u;
    constexpr quint32 kPrime = 16777619u;
    quint32 hash = kOffset;
    for (const char byte : idText.toUtf8()) {
        // The cast through quint8 keeps bytes from 0x80 up from being sign-extended where char is
        // signed; 0xE2 must enter the hash as 226.
        hash ^= quint32(quint8(byte));
        hash *= kPrime;
    }
    return hash;
}

namespace {

bool isEmojiPicture(char32_t cp)
{
    struct Range
    {
        char32_t first, last;
    };
    // Pictographs, symbols and dingbats that render as emoji, by block.
    static constexpr Range kRanges[] = {
        {0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x203C, 0x203C},   {0x2049, 0x2049}, {0x2122, 0x2122},
        {0x2139, 0x2139}, {0x2194, 0x21AA}, {0x231A, 0x23FF},   {0x24C2, 0x24C2}, {0x25AA, 0x25FE},
        {0x2600, 0x27BF}, {0x2934, 0x2935}, {0x2B05, 0x2B55},   {0x3030, 0x3030}, {0x303D, 0x303D},
        {0x3297, 0x3297}, {0x3299, 0x3299}, {0x1F000, 0x1FAFF},
    };
    return std::any_of(std::begin(kRanges), std::end(kRanges),
                       [cp](const Range &r) { return cp >= r.first && cp <= r.last; });
}

// Joiners, variation selectors, the keycap mark and the tag characters of flag sequences.
bool isEmojiMark(char32_t cp)
{
    return cp == 0x200D || cp == 0xFE0E || cp == 0xFE0F || cp == 0x20E3 ||
           (cp >= 0xE0020 && cp <= 0xE007F);
}

bool isKeycapBase(char32_t cp)
{
    return (cp >= U'0' && cp <= U'9') || cp == U'#' || cp == U'*';
}

} // namespace

// The length limit counts UTF-16 units, not characters. Marks alone are refused, since at least
// one picture or keycap base is needed.
bool isReactionEmoji(const QString &text)
{
    if (text.isEmpty() || text.size() > kMaxEmojiUnits)
        return false;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.toNextBoundary();
    if (graphemes.position() != text.size())
        return false; // more than one picture
    const QList<uint> points = text.toUcs4();
    // Digits, # and * count only when the keycap mark is present: "1" alone fails, while 1,
    // U+FE0F, U+20E3 passes.
    const bool keycap = points.contains(uint(0x20E3));
    bool picture = false;
    for (const uint cp : points) {
        if (isEmojiPicture(cp) || (keycap && isKeycapBase(cp)))
            picture = true;
        else if (!isEmojiMark(cp))
            return false;
    }
    return picture;
}

FloatingReactionLook floatingReactionLook(const QJsonObject &record)
{
    auto textOr = [&](const char *key, const QString &fallback) {
        const QJsonValue v = record.value(QLatin1String(key));
        // Only a missing or null key takes the fallback.
        return v.isUndefined() || v.isNull() ? fallback : jsonText(v);
    };
    return {textOr("emoji", QString::fromUtf8(kDefaultEmoji)), textOr("nickname", QString()),
            textOr("vipTier", QString::fromLatin1(kNoTier))};
}

// ---- the path ------------------------------------------------------------------------------

FloatingReactionFrame floatingReactionFrame(double t, quint32 seed)
{
    static const QEasingCurve rising = ui::curves::easeOutCubic();
    t = std::clamp(t, 0.0, 1.0);
    // Seed 100 gives base 16 + 14 = 30, amplitude 2 + 12 = 14 and direction 1. Since 14 and 2 both
    // divide 42, seed % 42 settles all three, so there are 42 distinct paths. The base exceeds the
    // amplitude by at least 2, which keeps the sway left of the resting place.
    const qreal base = qreal(seed % kBaseSpread) + kBaseMin;
    const qreal amplitude = qreal(seed % kSwaySpread) + kSwayMin;
    const qreal direction = seed % 2 == 1 ? -1 : 1;
    const qreal rise = rising.valueForProgress(t);
    const qreal sway = std::sin(std::numbers::pi * t * kSwayWaves);

    FloatingReactionFrame f;
    // Both branches meet at 1.17 when t is 0.16, so the size does not jump; it then shrinks to
    // 0.96 at t = 1.
    f.scale = t < kGrowEnd
                  ? kScaleStart + kScaleGrowth * t / kGrowEnd
                  : std::clamp(kScalePeak - kScaleShrink * (t - kGrowEnd), kScaleMin, kScaleMax);
    if (t < kFadeInEnd)
        f.opacity = t / kFadeInEnd;
    else if (t <= kFadeOutStart)
        f.opacity = 1;
    else
        f.opacity = std::clamp(1 - (t - kFadeOutStart) / (1 - kFadeOutStart), 0.0, 1.0);
    // Negative values move left and up: y runs from -18 at the start to -278 at the end.
    f.offset =
        QPointF(-(base + sway * amplitude * direction), -(kRiseStart + kRiseDistance * rise));
    return f;
}

} // namespace tilmo
