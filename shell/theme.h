#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <chrono>

class QApplication;

// The one dark theme every screen inherits.
namespace tilmo::theme {

inline QColor c(quint32 argb) { return QColor::fromRgba(argb); }

inline constexpr quint32 kScaffold = 0xFF080B20;
inline constexpr quint32 kPrimary = 0xFFAE8AFF;
inline constexpr quint32 kSecondary = 0xFF35D9FF;
inline constexpr quint32 kError = 0xFFCF6679;
inline constexpr quint32 kSurface = 0xFF151A36;
inline constexpr quint32 kAppBar = 0xFF141936;
inline constexpr int kAppBarHeight = 76;
inline constexpr quint32 kCard = 0xFF151A36;
inline constexpr quint32 kCardBorder = 0xFF493C86;
inline constexpr int kCardRadius = 16;
inline constexpr int kCardMarginH = 12;
inline constexpr int kCardMarginV = 5;
inline constexpr quint32 kInputFill = 0xFF10152E;
inline constexpr quint32 kInputBorder = 0xFF493C86;
inline constexpr quint32 kInputBorderEnabled = 0xFF51468A;
inline constexpr quint32 kInputBorderFocused = 0xFF35D9FF;
inline constexpr int kInputRadius = 14;
inline constexpr quint32 kIconButtonBg = 0xFF22234A;
inline constexpr quint32 kIconButtonFg = 0xFF68E8FF;
inline constexpr quint32 kIconButtonBorder = 0xFF5149A0;
inline constexpr quint32 kChipBg = 0xFF1C2244;
inline constexpr quint32 kChipSelected = 0xFF5931A8;
inline constexpr quint32 kChipBorder = 0xFF7662CB;
inline constexpr quint32 kTextButtonFg = 0xFF8DEAFF;
inline constexpr quint32 kTextButtonBg = 0xFF25204B;
inline constexpr quint32 kTextButtonBorder = 0xFF6552B5;
inline constexpr quint32 kTextButtonShadow = 0xFF794CFF;
inline constexpr quint32 kFilledButtonBg = 0xFF7039DC;
inline constexpr quint32 kFilledButtonBorder = 0xFFB38AFF;
inline constexpr quint32 kFilledButtonShadow = 0xFFA15CFF;
inline constexpr std::chrono::milliseconds kThemeAnimation{200};

inline constexpr const char *kApplicationTitle = "TILMO – عيش تيلمو";

// "Cairo" with its fallbacks, at a pixel size and weight (100..900).
QFont cairo(qreal pixelSize, int weight = 400);
QFont orbitron(qreal pixelSize, int weight = 400);
void setPixelSizeF(QFont &font, qreal pixelSize);
// A family for free text: "Orbitron" for plain ASCII text, "Cairo" otherwise.
QFont fontFor(const QString &text, qreal pixelSize, int weight, bool allowSpaces = true);
bool isAsciiText(const QString &text, bool allowSpaces = true);

// "rgba(r,g,b,a)" for style sheets.
QString css(quint32 argb);
QString css(const QColor &color);

// The application-wide style sheet for the standard controls.
QString styleSheet();

// Locale, direction, fonts, palette and style sheet for the whole process.
void apply(QApplication &app);

} // namespace tilmo::theme
