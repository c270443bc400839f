#pragma once

#include <QColor>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// The entrance table of the roles with an entrance of their own, and the timeline of one
// entrance: how long it runs, and where each look stands at each moment.
namespace tilmo {

struct EntranceSpec
{
    QString role;
    QString title; // the plaque's English title
    std::chrono::milliseconds duration;
    QColor primary;
    QColor secondary;
};

// "owner", "master", "male_master", "female_master", in this order.
const QList<EntranceSpec> &veloraEntranceSpecs();
// The row of a role code (text, exactly); nothing for any other value.
const EntranceSpec *findEntranceSpec(const QJsonValue &role);
// The row an entrance runs by: its role's, else the owner's.
const EntranceSpec &entranceSpecFor(const QJsonValue &role);

namespace entrance {
// Every entrance ends with a 700 ms tail (the plaque fades and closes its space).
inline constexpr std::chrono::milliseconds kTail{700};
inline constexpr const char *kOwnerRole = "owner";

// The VIP look drops in, then fades and shrinks at the end.
inline constexpr double kVipIn = 0.14;
inline constexpr qreal kVipDrop = 42;
inline constexpr qreal kVipStartScale = 0.82;
inline constexpr double kVipFadeFrom = 0.85;
inline constexpr double kVipFadeSpan = 0.15;
inline constexpr double kVipShrinkFrom = 0.88;
inline constexpr double kVipShrinkSpan = 0.12;
inline constexpr qreal kVipShrink = 0.08;
inline constexpr qreal kVipMinScale = 0.7;
inline constexpr qreal kVipMaxScale = 1.08;
inline constexpr qreal kVipTopGap = 6;

// The staff plaque slides in, pops its medallion, sweeps a light across, then closes.
inline constexpr double kPlaqueFadeIn = 0.14;
inline constexpr double kPlaqueSlideIn = 0.2;
inline constexpr qreal kPlaqueSlide = 70;
inline constexpr double kPopFrom = 0.08;
inline constexpr double kPopSpan = 0.26;
inline constexpr qreal kPopStart = 0.72;
inline constexpr double kSweepSpeed = 2.2;
inline constexpr double kSweepPeriod = 1.6;
inline constexpr double kSweepLead = 0.3;
inline constexpr qreal kCompactHeight = 112;
inline constexpr qreal kHeight = 186;
inline constexpr qreal kHeightMargin = 12;
inline constexpr qreal kCompactWidth = 650; // window width below which the plaque is compact
} // namespace entrance

// The whole run of an entrance: its row's duration and the tail.
std::chrono::milliseconds entranceRunTime(const EntranceSpec &spec);

// The role text the plaque's pictures are named after: the role, or "owner" when none came.
// Only a role of the table names a picture; for any other the pictures' fallbacks stand.
std::optional<QString> entranceArtworkRole(const QJsonValue &role);

struct VipEntranceFrame
{
    qreal opacity = 1;
    qreal offsetY = 0;
    qreal scale = 1;
};
// The VIP banner's place at controller value v (0 … 1).
VipEntranceFrame vipEntranceFrame(double v);

struct PlaqueFrame
{
    qreal opacity = 1;
    qreal slide = 0; // pixels to the right, in screen coordinates
    qreal medallionScale = 1;
    qreal sweep = -1; // the light band's horizontal alignment (-1 left edge … 1 right)
    qreal height = 0; // the space the plaque takes
};
// The staff plaque at `elapsedMs` into an entrance whose row lasts `durationMs`.
PlaqueFrame plaqueFrame(double elapsedMs, double durationMs, bool compact);

// Entrance nicknames in plain ASCII take "Orbitron", all others (and an empty one) "Cairo".
bool entranceNameUsesOrbitron(const QString &nickname);

} // namespace tilmo
