#pragma once

#include <windows.h>

#include <optional>

namespace tilmo::host {

// Whether the title bar should be dark, from the read of the user's app theme setting
// ("AppsUseLightTheme", a DWORD): its status and the value read. No answer, so the system's
// default look stays, when the read failed (no such value, or not a DWORD).
std::optional<bool> DarkTitleBarFor(LSTATUS read_status, DWORD apps_use_light_theme);

// Reads the setting of the current user and decides.
std::optional<bool> SystemWantsDarkTitleBar();

} // namespace tilmo::host
