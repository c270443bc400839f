#pragma once

#include "platform/ui/fonts.h"
#include "platform/ui/palette.h"

#include <QString>

#include <chrono>

class QApplication;
class QCoreApplication;
class QFrame;
class QLocale;
class QWidget;

// The one dark theme every screen inherits: the standard controls' colours, the application
// style sheet and the process-wide settings. Colours come from the palette.
namespace tilmo::theme {

inline constexpr quint32 kScaffold = palette::kScaffold;
inline constexpr quint32 kPrimary = palette::kPrimary;
inline constexpr quint32 kSurface = palette::kSurface;
inline constexpr quint32 kInputFill = palette::kInputFill;
inline constexpr quint32 kInputBorder = palette::kBorder;
inline constexpr quint32 kInputBorderEnabled = palette::kBorderBright;
inline constexpr quint32 kInputBorderFocused = palette::kAccent;
inline constexpr quint32 kIconButtonBg = palette::kIconButtonFill;
inline constexpr quint32 kIconButtonFg = palette::kIconButtonGlyph;
inline constexpr quint32 kIconButtonBorder = palette::kIconButtonBorder;
inline constexpr quint32 kTextButtonFg = palette::kAccentText;
inline constexpr quint32 kTextButtonBg = palette::kTextButtonFill;
inline constexpr quint32 kTextButtonBorder = palette::kTextButtonBorder;
inline constexpr quint32 kFilledButtonBg = palette::kViolet;
inline constexpr quint32 kFilledButtonBorder = palette::kVioletLight;
// Buttons that confirm a loss (leave, ban): tilmoButton="danger".
inline constexpr quint32 kDangerButtonBg = palette::kDangerFill;
inline constexpr quint32 kDangerButtonBorder = palette::kDangerEdge;

// Top bars: a frame with the property tilmoBar="top" (topBar() builds one).
inline constexpr quint32 kTopBarBg = palette::kTopBar;
inline constexpr int kTopBarHeight = 76;
// Cards: a QFrame with the property tilmoSurface="card"; the margin is outside its fill.
inline constexpr quint32 kCardFill = palette::kSurface;
inline constexpr quint32 kCardBorder = palette::kBorder;
inline constexpr int kCardRadius = 16;
inline constexpr int kCardMarginH = 12;
inline constexpr int kCardMarginV = 5;
// Chips: a button with the property tilmoButton="chip"; checked is selected.
inline constexpr quint32 kChipBg = palette::kChipFill;
inline constexpr quint32 kChipSelectedBg = palette::kChipSelected;
inline constexpr quint32 kChipBorder = palette::kChipBorder;
inline constexpr int kChipRadius = 12;

// How high a button stands over its surface, and the colour of the shadow it casts.
struct Elevation
{
    qreal height = 0;
    quint32 shadow = 0;
};
inline constexpr Elevation kTextButtonElevation{3, palette::kTextButtonShadow};
inline constexpr Elevation kFilledButtonElevation{6, palette::kFilledButtonShadow};

// A change of the app's look fades from the old picture to the new one, linearly.
inline constexpr std::chrono::milliseconds kThemeAnimation{200};

inline constexpr const char *kApplicationTitle = "TILMO – عيش تيلمو";

// The fonts and the style-sheet colour form, under the theme's names.
using ui::cairo;
using ui::css;
using ui::fontFor;
using ui::isAsciiText;
using ui::orbitron;
using ui::setPixelSizeF;

// The application-wide style sheet: the standard controls and every screen's own rules,
// addressed by object name or by a dynamic property; compacted, as the app sets it.
QString styleSheet();
// The same as written, spaced for reading.
QString styleSheetAsWritten();
// `css` without the whitespace that changes nothing: Qt's style sheet parser keeps what it
// read last as a list of tokens for as long as the app runs, one for each run of spaces too
// (the app's sheet held 260 KB of them as written, 130 KB compacted).
QString compactCss(const QString &css);

// Installs the toolkit's translations for `locale`; the number of catalogues loaded.
int loadToolkitTranslations(QCoreApplication &app, const QLocale &locale);

// Locale, direction, toolkit translations, fonts, palette and style sheet for the process.
void apply(QApplication &app);
// The palette and the style sheet alone: what a change of the system's look lays again.
void applyLook(QApplication &app);

// The elevation of a button of this kind ("text" or "filled"; none for any other).
Elevation elevationFor(const QString &kind);
// Gives `button` the shadow of its kind's elevation (its tilmoButton property); a button of
// another kind, or one that already carries an effect, is left as it is.
void elevate(QWidget *button);
// A top bar with `title` centred in it.
QFrame *topBar(const QString &title, QWidget *parent = nullptr);

} // namespace tilmo::theme
