/*
 * Turns a registry read into a dark, light or no-answer result: a setting of 0 gives true, another
 * number false.
 */
#include "host/win32/title_bar_theme.h"

namespace tilmo::host {

std::optional<bool> DarkTitleBarFor(LSTATUS read_status, DWORD apps_use_light_theme)
{
    if (read_status != ERROR_SUCCESS)
        return std::nullopt;
    return apps_use_light_theme == 0;
}

std::optional<bool> SystemWantsDarkTitleBar()
{
    DWORD light_theme = 0;
    // Holds the buffer's size going in; the call overwrites it with the bytes stored.
    DWORD size = sizeof(light_theme);
    const LSTATUS status = RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light_theme, &size);
    return DarkTitleBarFor(status, light_theme);
}

} // namespace tilmo::host
