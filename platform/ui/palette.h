#pragma once

#include <QColor>

// The semantic colours every screen paints with. Paint code and the application style sheet
// take their colours from here, never from bare numbers.
namespace tilmo::palette {

inline QColor color(quint32 argb) { return QColor::fromRgba(argb); }

inline constexpr quint32 kGold = 0xFFFFD56B;
inline constexpr quint32 kGoldSoft = 0x99FFD56B;
inline constexpr quint32 kGoldFaint = 0x66FFD56B;
inline constexpr quint32 kAccent = 0xFF35D9FF;
inline constexpr quint32 kTextPrimary = 0xFFFFFFFF;
inline constexpr quint32 kTextSecondary = 0xB3FFFFFF;
inline constexpr quint32 kTextMuted = 0x99FFFFFF;
inline constexpr quint32 kSuccess = 0xFF32FF7E;
inline constexpr quint32 kDanger = 0xFFFF5252;
inline constexpr quint32 kWarning = 0xFFFF9800;
inline constexpr quint32 kGoldLight = 0xFFFFD86B;
inline constexpr quint32 kAccentLight = 0xFF9BF6FF;
inline constexpr quint32 kPink = 0xFFFF66D9;
inline constexpr quint32 kViolet = 0xFF7209B7;
inline constexpr quint32 kSurfaceDialog = 0xFF14082B;

} // namespace tilmo::palette
