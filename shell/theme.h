#pragma once

#include "platform/ui/fonts.h"
#include "platform/ui/palette.h"

#include <QString>

class QApplication;

// The one dark theme every screen inherits: the standard controls' colours, the application
// style sheet and the process-wide settings. Colours come from the palette.
namespace tilmo::theme {

inline constexpr quint32 kScaffold = palette::kScaffold;
inline constexpr quint32 kPrimary = 0xFFAE8AFF; // selection and highlight
inline constexpr quint32 kSurface = palette::kSurface;
inline constexpr quint32 kInputFill = palette::kInputFill;
inline constexpr quint32 kInputBorder = palette::kBorder;
inline constexpr quint32 kInputBorderEnabled = palette::kBorderBright;
inline constexpr quint32 kInputBorderFocused = palette::kAccent;
inline constexpr quint32 kIconButtonBg = 0xFF22234A;
inline constexpr quint32 kIconButtonFg = 0xFF68E8FF;
inline constexpr quint32 kIconButtonBorder = 0xFF5149A0;
inline constexpr quint32 kTextButtonFg = palette::kAccentText;
inline constexpr quint32 kTextButtonBg = 0xFF25204B;
inline constexpr quint32 kTextButtonBorder = 0xFF6552B5;
inline constexpr quint32 kFilledButtonBg = palette::kViolet;
inline constexpr quint32 kFilledButtonBorder = palette::kVioletLight;

inline constexpr const char *kApplicationTitle = "TILMO – عيش تيلمو";

// The fonts and the style-sheet colour form, under the theme's names.
using ui::cairo;
using ui::css;
using ui::fontFor;
using ui::isAsciiText;
using ui::orbitron;
using ui::setPixelSizeF;

// The application-wide style sheet: the standard controls and every screen's own rules,
// addressed by object name or by a dynamic property.
QString styleSheet();

// Locale, direction, fonts, palette and style sheet for the whole process.
void apply(QApplication &app);

} // namespace tilmo::theme
