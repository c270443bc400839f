/*
 * Turns a server-sent role value into a row of a fixed table, and a moment in an entrance into the
 * opacity, position and scale to draw. The role lookups share one exact-match search but differ on
 * a miss: the spec falls back to the first row, while the artwork role stays empty. The frame
 * functions keep no state between calls, so a caller may ask for moments in any order.
 */
#include "vip/entrance_specs.h"

#include "platform/base/json_text.h"
#include "platform/ui/curves.h"
#include "platform/ui/palette.h"

#include <algorithm>
#include <cmath>

namespace tilmo {

using namespace entrance;

const QList<EntranceSpec> &veloraEntranceSpecs()
{
    using std::chrono::milliseconds;
    // Built on the first call and kept until exit, so pointers and references to its rows stay
    // valid. The owner's row must stay first, because entranceSpecFor falls back to it by
    // position.
    static const QList<EntranceSpec> rows{
        {QStringLiteral("owner"), QStringLiteral("Velora Entry \u2014 App Owner"),
         milliseconds(6800), QColor::fromRgba(0xFFFFD700), QColor::fromRgba(palette::kAccent)},
        {QStringLiteral("master"), QStringLiteral("Velora Entry \u2014 Room Master"),
         milliseconds(6800), QColor::fromRgba(palette::kWarning), QColor::fromRgba(0xFFFF4500)},
        {QStringLiteral("male_master"), QStringLiteral("Velora Entry \u2014 Velora Master"),
         milliseconds(5200), QColor::fromRgba(0xFFFF3030), QColor::fromRgba(0xFFFF6B6B)},
        {QStringLiteral("female_master"), QStringLiteral("Velora Entry \u2014 Lady Master"),
         milliseconds(5200), QColor::fromRgba(0xFFFF69B4), QColor::fromRgba(0xFFDF80FF)},
    };
    return rows;
}

const EntranceSpec *findEntranceSpec(const QJsonValue &role)
{
    if (!role.isString())
        return nullptr;
    const QString code = role.toString();
    for (const EntranceSpec &row : veloraEntranceSpecs())
        if (row.role == code)
            return &row;
    return nullptr;
}

const EntranceSpec &entranceSpecFor(const QJsonValue &role)
{
    if (const EntranceSpec *row = findEntranceSpec(role))
        return *row;
    return veloraEntranceSpecs().first();
}

std::chrono::milliseconds entranceRunTime(const EntranceSpec &spec)
{
    return spec.duration + kTail;
}

std::optional<QString> entranceArtworkRole(const QJsonValue &role)
{
    // Only an absent or null role means the owner; a number or an unknown code gives no name.
    if (role.isUndefined() || role.isNull())
        return QString::fromLatin1(kOwnerRole);
    // A picture's name is never built from text the server made up.
    if (const EntranceSpec *row = findEntranceSpec(role))
        return row->role;
    return std::nullopt;
}

namespace {
double clamp01(double x)
{
    return std::clamp(x, 0.0, 1.0);
}
} // namespace

VipEntranceFrame vipEntranceFrame(double v)
{
    static const QEasingCurve back = ui::curves::easeOutBack();
    VipEntranceFrame f;
    if (v < kVipIn) {
        // The back curve can pass 1 before settling, which carries the banner briefly below its
        // rest and above full size.
        const double k = back.valueForProgress(clamp01(v / kVipIn));
        f.opacity = v / kVipIn;
        f.offsetY = -kVipDrop * (1 - k);
        f.scale = kVipStartScale + (1 - kVipStartScale) * k;
    } else {
        // At v = 0.94 opacity is 0.06 / 0.15 = 0.4 and scale is 1 - 0.08 * 0.06 / 0.12 = 0.96.
        f.opacity = v > kVipFadeFrom ? (1 - v) / kVipFadeSpan : 1;
        f.scale = v > kVipShrinkFrom ? 1 - kVipShrink * (v - kVipShrinkFrom) / kVipShrinkSpan : 1;
    }
    f.opacity = clamp01(f.opacity);
    f.scale = std::clamp(f.scale, kVipMinScale, kVipMaxScale);
    return f;
}

PlaqueFrame plaqueFrame(double elapsedMs, double durationMs, bool compact)
{
    static const QEasingCurve cubic = ui::curves::easeOutCubic();
    static const QEasingCurve back = ui::curves::easeOutBack();
    const double tail = double(kTail.count());
    const double p = durationMs > 0 ? clamp01(elapsedMs / durationMs) : 1.0;
    PlaqueFrame f;
    const double fadeIn = cubic.valueForProgress(clamp01(p / kPlaqueFadeIn));
    // Stays 1 until the row's duration is over, then falls through the tail: 350 ms in, it is 0.5
    // and a full plaque's height is 198 * 0.5 = 99.
    const double fadeOut = clamp01(1 - (elapsedMs - durationMs) / tail);
    f.opacity = std::min(fadeIn, fadeOut);
    f.slide = kPlaqueSlide * (1 - cubic.valueForProgress(clamp01(p / kPlaqueSlideIn)));
    f.medallionScale =
        kPopStart + (1 - kPopStart) * back.valueForProgress(clamp01((p - kPopFrom) / kPopSpan));
    // Runs from -1.6 to 1.6, past both edges, and starts again at p = 1.6 / 2.2, about 0.73; at p
    // = 1 the second pass has reached -0.4.
    f.sweep = 2 * (std::fmod(kSweepSpeed * p, kSweepPeriod) - kSweepLead) - 1;
    f.height = ((compact ? kCompactHeight : kHeight) + kHeightMargin) * fadeOut;
    return f;
}

bool entranceNameUsesOrbitron(const QString &nickname)
{
    // The empty check is needed because all_of is true for an empty range.
    return !nickname.isEmpty() && std::all_of(nickname.begin(), nickname.end(),
                                              [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace tilmo
