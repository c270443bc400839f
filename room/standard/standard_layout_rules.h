#pragma once

#include <QtGlobal>

#include <optional>

// The standard room layout's size rules: when it is compact, how wide a seat cell is, how
// many cells a line holds, the gaps, the picture and plate sizes and the stage's height cap.
// Pure functions of the window size and the seat count, so every widget of the layout and
// the tests read the same numbers.
namespace tilmo::standardroom {

inline constexpr qreal kDesktopMinWidth = 900; // the desktop layout's width
inline constexpr qreal kCompactBelow = 650;    // 650 itself is not compact
inline constexpr int kKeyboardInsetLimit = 80; // a larger bottom inset means the keyboard is up

inline constexpr int kFewSeats = 8; // up to this count: four cells per line
inline constexpr int kFewSeatsPerLine = 4;
inline constexpr int kManySeatsPerLine = 6;
inline constexpr qreal kCompactWidthReserve = 24;
inline constexpr qreal kStandardWidthReserve = 64;
inline constexpr qreal kCellMin = 48;
inline constexpr qreal kCompactCellMax = 82;
inline constexpr qreal kStandardCellMax = 145;
inline constexpr qreal kCompactGap = 4;
inline constexpr qreal kCompactLineGap = 2;
inline constexpr qreal kFewSeatsGap = 8;
inline constexpr qreal kFewSeatsLineGap = 6;
inline constexpr qreal kManySeatsGap = 2;
inline constexpr qreal kManySeatsLineGap = 4;

inline constexpr qreal kPictureShare = 0.64;
inline constexpr qreal kPictureMin = 44;
inline constexpr qreal kPictureMaxFew = 56;
inline constexpr qreal kPictureMaxMany = 48;
inline constexpr qreal kSquareExtra = 12;    // the picture square is s + 12
inline constexpr qreal kVipAvatarExtra = 14; // the VIP avatar and its rings are s + 14
inline constexpr qreal kLabelGap = 3;
inline constexpr qreal kLabelHeight = 18;
inline constexpr qreal kPlateShare = 0.94;
inline constexpr qreal kPlateMin = 48;
inline constexpr qreal kPlateMax = 88;

inline constexpr int kStageFewSeats = 4;
inline constexpr qreal kStageCapFew = 0.2;
inline constexpr qreal kStageCapMany = 0.29;

bool isCompact(qreal windowWidth);
// Compact, and the bottom inset (the on-screen keyboard) is greater than 80.
bool isKeyboardUp(qreal windowWidth, int bottomInset);

struct SeatGridMetrics
{
    bool compact = false;
    int perLine = kFewSeatsPerLine;
    qreal cellWidth = kCellMin;
    qreal gap = kCompactGap; // between cells of a line
    qreal lineGap = kCompactLineGap;
    qreal picture = kPictureMin; // s
    qreal square = kPictureMin + kSquareExtra;
    qreal vipAvatar = kPictureMin + kVipAvatarExtra;
    qreal plateMaxWidth = kPlateMin;
    qreal cellHeight = kPictureMin + kSquareExtra + kLabelGap + kLabelHeight;
};

SeatGridMetrics seatGridMetrics(qreal windowWidth, int seatCount);

// The seat stage's height limit: only compact layouts have one.
std::optional<qreal> stageHeightCap(qreal windowWidth, qreal windowHeight, int seatCount);

} // namespace tilmo::standardroom
