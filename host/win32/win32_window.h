#pragma once

#include <windows.h>

#include <string>

namespace tilmo::host {

// The one top-level window: registers its class, creates itself scaled to the monitor's DPI,
// routes its messages to HandleWindowMessage and keeps a child window over its client area.
class Win32Window
{
public:
    struct Point
    {
        int x;
        int y;
    };
    struct Size
    {
        int width;
        int height;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window hidden, origin and size in logical pixels (96 DPI); the result of
    // OnWindowCreated.
    bool CreateNativeWindow(const std::wstring &title, const Point &origin, const Size &size);
    void DestroyNativeWindow();
    RECT ClientArea() const;
    void AttachChildContent(HWND child);
    void SetQuitWhenClosed(bool value);
    // True when the window was visible before.
    bool ShowNormal();

    static LRESULT CALLBACK StaticWindowProc(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam);

protected:
    virtual LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool OnWindowCreated();
    virtual void OnWindowDestroyed();

private:
    bool quit_on_close = false;
    HWND window_handle = nullptr;
    HWND child_content = nullptr;
};

// A dark title bar when the user's apps use the dark theme, else the system's default.
void ApplySystemThemeToTitleBar(HWND window);

} // namespace tilmo::host
