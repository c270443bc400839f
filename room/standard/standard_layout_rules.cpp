/*
 * Turns the window size and seat count into layout sizes, keeping no state between calls. The
 * compact test drives the rest: it gates the keyboard check and the stage cap, and picks the
 * cell's reserve and upper limit.
 */
#include "room/standard/standard_layout_rules.h"

#include <algorithm>

namespace tilmo::standardroom {

bool isCompact(qreal windowWidth)
{
    return windowWidth < kCompactBelow;
}

bool isKeyboardUp(qreal windowWidth, int bottomInset)
{
    return isCompact(windowWidth) && bottomInset > kKeyboardInsetLimit;
}

SeatGridMetrics seatGridMetrics(qreal windowWidth, int seatCount)
{
    SeatGridMetrics m;
    m.compact = isCompact(windowWidth);
    const bool few = seatCount <= kFewSeats;
    m.perLine = few ? kFewSeatsPerLine : kManySeatsPerLine;
    const qreal reserve = m.compact ? kCompactWidthReserve : kStandardWidthReserve;
    const qreal maxCell = m.compact ? kCompactCellMax : kStandardCellMax;
    // The gaps are not subtracted: the reserve exceeds their sum in each case. At width 400 with 8
    // seats, (400 - 24) / 4 = 94 is cut to 82.
    m.cellWidth = std::clamp((windowWidth - reserve) / m.perLine, kCellMin, maxCell);
    // Six cells a line need the narrow gaps at every width, the compact one included.
    if (!few) {
        m.gap = kManySeatsGap;
        m.lineGap = kManySeatsLineGap;
    } else if (m.compact) {
        m.gap = kCompactGap;
        m.lineGap = kCompactLineGap;
    } else {
        m.gap = kFewSeatsGap;
        m.lineGap = kFewSeatsLineGap;
    }
    // Ten seats at width 400 give about 40.1, raised to 44.
    m.picture = std::clamp(kPictureShare * m.cellWidth, kPictureMin,
                           few ? kPictureMaxFew : kPictureMaxMany);
    m.square = m.picture + kSquareExtra;
    m.vipAvatar = m.picture + kVipAvatarExtra;
    m.plateMaxWidth = std::clamp(kPlateShare * m.cellWidth, kPlateMin, kPlateMax);
    m.cellHeight = m.square + kLabelGap + kLabelHeight;
    return m;
}

std::optional<qreal> stageHeightCap(qreal windowWidth, qreal windowHeight, int seatCount)
{
    if (!isCompact(windowWidth))
        return std::nullopt;
    // In a window 800 high, four seats give 160, five give 232.
    return windowHeight * (seatCount <= kStageFewSeats ? kStageCapFew : kStageCapMany);
}

} // namespace tilmo::standardroom
