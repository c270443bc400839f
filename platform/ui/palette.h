#pragma once

#include <QColor>
#include <QString>

// The semantic colours every screen paints with. Paint code, style tables and the application
// style sheet take their colours from here; a colour that more than one screen uses is written
// here once. Values are 0xAARRGGBB.
namespace tilmo::palette {

// ---- gold, the accent ----------------------------------------------------------------------
inline constexpr quint32 kGold = 0xFFFFD56B;
inline constexpr quint32 kGoldEdge = 0x88FFD56B;  // thin edge of dialogs and sheets
inline constexpr quint32 kGoldSoft = 0x99FFD56B;  // chip borders, the edition line
inline constexpr quint32 kGoldFaint = 0x66FFD56B; // dividers, pill and card edges
inline constexpr quint32 kGoldHaze = 0x33FFD56B;  // chip fills, bottom edges
inline constexpr quint32 kGoldDeep = 0xFFFFB800;  // gold buttons, the deep end of gold ramps
inline constexpr quint32 kGoldPale = 0xFFFFE28A;  // pale gold titles and chip texts
inline constexpr quint32 kGoldCream = 0xFFFFE6A0; // cream icons on dark buttons
inline constexpr quint32 kGoldLight = 0xFFFFD86B; // word marks and titles of the music player
inline constexpr quint32 kGoldDusk = 0xFF8C5812;  // the dark middle of gold pill edges
inline constexpr quint32 kOnGold = 0xFF140726;    // text and icons on a gold fill

// ---- the cool second accent ----------------------------------------------------------------
inline constexpr quint32 kAccent = 0xFF35D9FF;
inline constexpr quint32 kAccentText = 0xFF8DEAFF; // text buttons and links
inline constexpr quint32 kAccentPale = 0xFF9BF6FF; // notices and people icons
inline constexpr quint32 kAccentEdge = 0x4D9BF6FF; // text fields on cyan-edged dialogs

// ---- violets -------------------------------------------------------------------------------
inline constexpr quint32 kViolet = 0xFF7039DC; // filled buttons, selected segments
inline constexpr quint32 kVioletLight = 0xFFB38AFF;
inline constexpr quint32 kVioletNeon = 0xFF7209B7; // the music player's round play button
inline constexpr quint32 kVioletGlow = 0xB39C4DFF;
inline constexpr quint32 kMagentaGlow = 0xFFA83DFF;

// ---- texts on dark -------------------------------------------------------------------------
inline constexpr quint32 kTextPrimary = 0xFFFFFFFF;
inline constexpr quint32 kTextSecondary = 0xB3FFFFFF;
inline constexpr quint32 kTextMuted = 0x99FFFFFF;
inline constexpr quint32 kTextDisabled = 0x3DFFFFFF;
inline constexpr quint32 kChatText = 0xFFEEF0FF; // the default chat text colour

// ---- texts and icons on light room themes --------------------------------------------------
inline constexpr quint32 kSlate = 0xFF475569;
inline constexpr quint32 kSlateDeep = 0xFF334155;

// ---- states --------------------------------------------------------------------------------
inline constexpr quint32 kSuccess = 0xFF32FF7E;
inline constexpr quint32 kDanger = 0xFFFF5252;
inline constexpr quint32 kDangerFill = 0xFFE53935; // buttons that confirm a loss
inline constexpr quint32 kDangerEdge = 0xFFFF8A80;
inline constexpr quint32 kWarning = 0xFFFF9800;
inline constexpr quint32 kRose = 0xFFFF4D6D;     // error dots, busy, microphone off
inline constexpr quint32 kRoseHaze = 0x33FF4D6D; // fills behind rose texts
inline constexpr quint32 kRoseText = 0xFFFF8FA3; // closed rooms, error icons
inline constexpr quint32 kAmber = 0xFFFFC107;
inline constexpr quint32 kAmberDeep = 0xFFFFB300; // locks
inline constexpr quint32 kAmberSun = 0xFFF59E0B;
inline constexpr quint32 kCrimson = 0xFFE11D48; // count badges
inline constexpr quint32 kPink = 0xFFFF66D9;
inline constexpr quint32 kPinkGlow = 0x66FF66D9; // the music card's glow

// ---- surfaces ------------------------------------------------------------------------------
inline constexpr quint32 kBackdrop = 0xFF070314;  // behind the splash, lobby and sign-in
inline constexpr quint32 kScaffold = 0xFF080B20;  // the window
inline constexpr quint32 kPanelFill = 0xFF14082B; // dialogs and sheets
inline constexpr quint32 kSurface = 0xFF151A36;   // cards, tool tips, buttons
inline constexpr quint32 kRaised = 0xFF2A2F55;    // snack bars, switch tracks
inline constexpr quint32 kInputFill = 0xFF10152E;
inline constexpr quint32 kAvatarBackdrop = 0xFF171C38;
inline constexpr quint32 kGlassFill = 0x88241F3D; // translucent round buttons and chips
inline constexpr quint32 kPlayerTop = 0xF2200C3D; // the music players' body, top to bottom
inline constexpr quint32 kPlayerEnd = 0xF20E0622;
inline constexpr quint32 kPillFill = 0xCC160B30; // inside gold pills
inline constexpr quint32 kBorder = 0xFF493C86;
inline constexpr quint32 kBorderBright = 0xFF51468A;

// ---- the dark theme's standard controls ---------------------------------------------------
inline constexpr quint32 kPrimary = 0xFFAE8AFF; // selection and highlight; black text on it
inline constexpr quint32 kError = 0xFFCF6679;
inline constexpr quint32 kTopBar = 0xFF141936;
inline constexpr quint32 kChipFill = 0xFF1C2244;
inline constexpr quint32 kChipSelected = 0xFF5931A8;
inline constexpr quint32 kChipBorder = 0xFF7662CB;
inline constexpr quint32 kIconButtonFill = 0xFF22234A;
inline constexpr quint32 kIconButtonGlyph = 0xFF68E8FF;
inline constexpr quint32 kIconButtonBorder = 0xFF5149A0;
inline constexpr quint32 kTextButtonFill = 0xFF25204B;
inline constexpr quint32 kTextButtonBorder = 0xFF6552B5;
inline constexpr quint32 kTextButtonShadow = 0xFF794CFF;
inline constexpr quint32 kFilledButtonShadow = 0xFFA15CFF;

// ---- veils over any surface ----------------------------------------------------------------
inline constexpr quint32 kLine = 0x33FFFFFF;      // dividers, tracks, faint rings
inline constexpr quint32 kGlassRing = 0x28FFFFFF; // ring of glass buttons
inline constexpr quint32 kRowFill = 0x1AFFFFFF;
inline constexpr quint32 kHover = 0x14FFFFFF;
inline constexpr quint32 kShade = 0x33000000;

} // namespace tilmo::palette

namespace tilmo::ui {

// The one way a 0xAARRGGBB constant becomes a colour.
inline QColor argb(quint32 v)
{
    return QColor::fromRgba(v);
}

// "rgba(r,g,b,a)" for style sheets.
inline QString css(const QColor &color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}
inline QString css(quint32 v)
{
    return css(argb(v));
}

} // namespace tilmo::ui
