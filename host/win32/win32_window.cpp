/*
 * Wraps one top-level Win32 window: registers the shared window class, creates the window scaled
 * to its monitor and routes its messages to a C++ object. The object's pointer travels through
 * CreateWindowExW into the window's user data, where StaticWindowProc finds it for later messages.
 * Subclasses hook in through OnWindowCreated, OnWindowDestroyed and HandleWindowMessage. Teardown
 * can start from the object or from WM_DESTROY, and both meet in DestroyNativeWindow. The class is
 * unregistered when the last object goes.
 */
#include "host/win32/win32_window.h"

#include "host/win32/resources/resource.h"
#include "host/win32/title_bar_theme.h"
#include "platform/engine/engine_c_api.h"

#include <dwmapi.h>

namespace tilmo::host {

namespace {

constexpr const wchar_t kWindowClassName[] = L"TILMO_APP_WINDOW";

// Not in every SDK's headers under this name; the value is what Windows 10 20H1 and later read.
constexpr DWORD kImmersiveDarkModeAttribute = 20;

// Counts Win32Window objects, not open windows: an object whose window has closed still keeps the
// class registered.
int ActiveWindowCount = 0;

class WindowClassRegistrar
{
public:
    // Created on first use and never freed: windows may be torn down during static destruction.
    static WindowClassRegistrar &Instance()
    {
        static auto *registrar = new WindowClassRegistrar;
        return *registrar;
    }

    const wchar_t *WindowClass()
    {
        // A failed registration leaves the flag false, so the next call tries again.
        if (!registered) {
            WNDCLASSW window_class{};
            window_class.style = CS_HREDRAW | CS_VREDRAW;
            window_class.lpfnWndProc = Win32Window::StaticWindowProc;
            window_class.hInstance = GetModuleHandleW(nullptr);
            window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(IDI_TILMO_APP));
            window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            window_class.lpszClassName = kWindowClassName;
            registered = RegisterClassW(&window_class) != 0;
        }
        return kWindowClassName;
    }

    void UnregisterWindowClass()
    {
        // Fails while a window of the class still exists (the nested call from WM_DESTROY);
        // the class then stays marked, and the outer call unregisters it.
        if (registered && UnregisterClassW(kWindowClassName, GetModuleHandleW(nullptr)))
            registered = false;
    }

private:
    WindowClassRegistrar() = default;
    bool registered = false;
};

void FillClientArea(HWND parent, HWND child)
{
    RECT area{};
    GetClientRect(parent, &area);
    MoveWindow(child, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
}

// Scales the title bar and the frame with the monitor's DPI (Windows 10 1607 and later only).
void EnableFrameDpiScaling(HWND window)
{
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32)
        return;
    using EnableNonClientDpiScaling = BOOL(WINAPI *)(HWND);
    // Through void(*)(): GetProcAddress's own type differs from every function's.
    if (auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
            reinterpret_cast<void (*)()>(GetProcAddress(user32, "EnableNonClientDpiScaling"))))
        enable(window);
    // Gives back only the reference taken above; User32 stays loaded for the rest of the window
    // code.
    FreeLibrary(user32);
}

} // namespace

Win32Window::Win32Window()
{
    ++ActiveWindowCount;
}

Win32Window::~Win32Window()
{
    // Lowered first, so that DestroyNativeWindow sees zero for the last object and unregisters the
    // class.
    --ActiveWindowCount;
    DestroyNativeWindow();
}

bool Win32Window::CreateNativeWindow(const std::wstring &title, const Point &origin,
                                     const Size &size)
{
    // Closes a window left from an earlier call before its handle is replaced.
    DestroyNativeWindow();
    const wchar_t *window_class = WindowClassRegistrar::Instance().WindowClass();
    HMONITOR monitor = MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
    // 96 DPI is scale 1. At 144 the scale is 1.5: an origin of 10 becomes 15, and 1280 x 720
    // becomes 1920 x 1080.
    const double scale = tilmo_engine_get_dpi_for_monitor(monitor) / 96.0;
    HWND window = CreateWindowExW(
        0, window_class, title.c_str(), WS_OVERLAPPEDWINDOW, static_cast<int>(origin.x * scale),
        static_cast<int>(origin.y * scale), static_cast<int>(size.width * scale),
        static_cast<int>(size.height * scale), nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    ApplySystemThemeToTitleBar(window);
    return OnWindowCreated();
}

// DestroyWindow sends WM_DESTROY before it returns, and the handler calls this method again. It
// has cleared window_handle by then, so the nested call does not destroy the window twice, but
// OnWindowDestroyed runs a second time and must allow for that.
void Win32Window::DestroyNativeWindow()
{
    OnWindowDestroyed();
    if (window_handle) {
        DestroyWindow(window_handle);
        window_handle = nullptr;
    }
    if (ActiveWindowCount == 0)
        WindowClassRegistrar::Instance().UnregisterWindowClass();
}

RECT Win32Window::ClientArea() const
{
    RECT area{};
    GetClientRect(window_handle, &area);
    return area;
}

void Win32Window::AttachChildContent(HWND child)
{
    child_content = child;
    SetParent(child, window_handle);
    FillClientArea(window_handle, child);
    SetFocus(child);
}

void Win32Window::SetQuitWhenClosed(bool value)
{
    quit_on_close = value;
}

// The result is ShowWindow's: whether the window was visible before, not whether the call worked.
// The first show of a hidden window gives false.
bool Win32Window::ShowNormal()
{
    return ShowWindow(window_handle, SW_SHOWNORMAL);
}

LRESULT CALLBACK Win32Window::StaticWindowProc(HWND window, UINT message, WPARAM wparam,
                                               LPARAM lparam)
{
    // WM_NCCREATE comes while CreateWindowExW is still running, so window_handle is stored here
    // for handlers that run before that call returns. Messages that come earlier find no user data
    // and get the default handling.
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        EnableFrameDpiScaling(window);
        self->window_handle = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->HandleWindowMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        window_handle = nullptr;
        DestroyNativeWindow();
        if (quit_on_close)
            PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        if (child_content)
            FillClientArea(window, child_content);
        return 0;
    case WM_ACTIVATE:
        // Activation would otherwise leave the keyboard focus on the frame instead of the child.
        if (child_content)
            SetFocus(child_content);
        return 0;
    case WM_DPICHANGED: {
        // Windows passes a rectangle already sized for the new DPI. Applying it changes the size,
        // and WM_SIZE then refits the child.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplySystemThemeToTitleBar(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

bool Win32Window::OnWindowCreated()
{
    return true;
}

void Win32Window::OnWindowDestroyed() {}

void ApplySystemThemeToTitleBar(HWND window)
{
    const std::optional<bool> dark = SystemWantsDarkTitleBar();
    // With no answer the attribute is left untouched, so the look already in place stays.
    if (!dark)
        return;
    const BOOL value = *dark ? TRUE : FALSE;
    DwmSetWindowAttribute(window, kImmersiveDarkModeAttribute, &value, sizeof(value));
}

} // namespace tilmo::host
