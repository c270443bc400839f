// A stand-in for the engine library, for the Windows host's tests under Wine. It exists only
// because Qt for Windows cannot be built or run here: it implements the engine's C interface
// with a plain Win32 child window and writes down, line by line, what the host asked of it.
//
// TILMO_TEST_ENGINE_REPORT names the file it appends those lines to (UTF-8).
// TILMO_TEST_ENGINE_FAIL: "create" gives no controller, "view" a controller without a view.

#include "platform/engine/engine_c_api.h"

#include <windows.h>

#include <shellscalingapi.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct TilmoPluginRegistrar
{
    std::string name;
};

struct TilmoView
{
    HWND window = nullptr;
};

struct TilmoEngine
{
    TilmoView *view = nullptr;
    std::vector<std::pair<TilmoFrameCallback, void *>> next_frame;
    std::vector<std::unique_ptr<TilmoPluginRegistrar>> registrars;
    int frames = 0;
};

struct TilmoViewController
{
    TilmoEngine engine;
    std::unique_ptr<TilmoView> view;
};

namespace {

// Posted by a redraw: a hidden view gets no WM_PAINT, so its frame is drawn off screen.
constexpr UINT kOffscreenFrame = WM_APP + 1;
// A top-level message the engine says it handled, with this result.
constexpr const wchar_t kClaimedMessageName[] = L"TilmoTestEngineClaims";
constexpr intptr_t kClaimedResult = 0x7E57;
// WM_DPICHANGED carries a pointer into the receiving process, so a test outside it cannot
// send one; it sends this instead (the DPI in wparam, the suggested rectangle's left, top,
// right and bottom as four 16-bit fields of lparam) and the engine sends the real message.
constexpr const wchar_t kDpiChangedMessageName[] = L"TilmoTestEngineDpiChanged";

std::wstring Environment(const wchar_t *name)
{
    wchar_t value[1024];
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

void Report(const std::string &line)
{
    static FILE *file = [] {
        const std::wstring path = Environment(L"TILMO_TEST_ENGINE_REPORT");
        return path.empty() ? nullptr : _wfopen(path.c_str(), L"ab");
    }();
    if (!file)
        return;
    std::fputs(line.c_str(), file);
    std::fputc('\n', file);
    std::fflush(file);
}

std::string Text(const char *text)
{
    return text ? text : "(null)";
}

bool FileBesideExecutable(const char *relative)
{
    if (!relative)
        return false;
    wchar_t exe[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe, length);
    path.resize(path.find_last_of(L'\\') + 1);
    wchar_t wide[MAX_PATH];
    const int units = MultiByteToWideChar(CP_UTF8, 0, relative, -1, wide, MAX_PATH);
    if (units <= 0)
        return false;
    path += wide;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

HMODULE ThisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

void Draw(HDC dc, const RECT &area)
{
    HBRUSH brush = CreateSolidBrush(RGB(0x14, 0x08, 0x33));
    FillRect(dc, &area, brush);
    DeleteObject(brush);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0xFF, 0xD5, 0x6B));
    RECT text = area;
    DrawTextW(dc, L"test engine", -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

std::string WindowState(HWND window)
{
    RECT outer{}, client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    char line[256];
    std::snprintf(line, sizeof line,
                  "visible=%d zoomed=%d iconic=%d window=%ld,%ld,%ldx%ld client=%ldx%ld",
                  IsWindowVisible(window) ? 1 : 0, IsZoomed(window) ? 1 : 0,
                  IsIconic(window) ? 1 : 0, outer.left, outer.top, outer.right - outer.left,
                  outer.bottom - outer.top, client.right, client.bottom);
    return line;
}

// Where the view is: a child (style and parent) of the host's window, and drawn on the screen.
std::string ViewState(HWND view)
{
    const bool child = (GetWindowLongPtrW(view, GWL_STYLE) & WS_CHILD) != 0;
    const HWND parent = GetAncestor(view, GA_PARENT);
    const bool in_host = parent && parent == GetAncestor(view, GA_ROOT) &&
                         FindWindowW(nullptr, L"tilmo_app") == parent;
    return std::string("view child=") + (child ? "1" : "0") + " in_host=" + (in_host ? "1" : "0") +
           " visible=" + (IsWindowVisible(view) ? "1" : "0");
}

void FrameDone(TilmoEngine *engine)
{
    HWND host = GetAncestor(engine->view->window, GA_ROOT);
    Report("frame " + std::to_string(++engine->frames) +
           " host_visible=" + (IsWindowVisible(host) ? "1" : "0"));
    auto callbacks = std::exchange(engine->next_frame, {});
    for (auto &[callback, user_data] : callbacks)
        callback(user_data);
    if (!callbacks.empty())
        Report("after frame callbacks " + WindowState(host) + " " +
               ViewState(engine->view->window));
}

LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    auto *engine = reinterpret_cast<TilmoEngine *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT area;
        GetClientRect(window, &area);
        Draw(dc, area);
        EndPaint(window, &paint);
        if (engine)
            FrameDone(engine);
        return 0;
    }
    case kOffscreenFrame:
        if (engine && !IsWindowVisible(window)) {
            RECT area;
            GetClientRect(window, &area);
            HDC screen = GetDC(window);
            HDC dc = CreateCompatibleDC(screen);
            HBITMAP bitmap = CreateCompatibleBitmap(screen, area.right + 1, area.bottom + 1);
            HGDIOBJ old = SelectObject(dc, bitmap);
            Draw(dc, area);
            SelectObject(dc, old);
            DeleteObject(bitmap);
            DeleteDC(dc);
            ReleaseDC(window, screen);
            FrameDone(engine);
        }
        return 0;
    case WM_SIZE:
        Report("view size " + std::to_string(LOWORD(lparam)) + "x" +
               std::to_string(HIWORD(lparam)));
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

const wchar_t *ViewClass()
{
    static const wchar_t *name = [] {
        WNDCLASSW view_class{};
        view_class.lpfnWndProc = ViewProc;
        view_class.hInstance = ThisModule();
        view_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        view_class.lpszClassName = L"TilmoTestEngineView";
        RegisterClassW(&view_class);
        return view_class.lpszClassName;
    }();
    return name;
}

// What the real engine does with its view when the host asks for its native window: the view,
// until then a hidden window of its own, becomes a shown child (child style) of this hidden
// window, and waits there until the host makes it its own child.
HWND ParkingWindow()
{
    static HWND parking = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                          ThisModule(), nullptr);
    return parking;
}

const char *MessageName(UINT message)
{
    switch (message) {
    case WM_SIZE:
        return "WM_SIZE";
    case WM_CLOSE:
        return "WM_CLOSE";
    case WM_DESTROY:
        return "WM_DESTROY";
    case WM_FONTCHANGE:
        return "WM_FONTCHANGE";
    case WM_DPICHANGED:
        return "WM_DPICHANGED";
    default:
        return nullptr;
    }
}

} // namespace

extern "C" {

TilmoViewController *tilmo_view_controller_create(int width, int height,
                                                  const TilmoEngineProject *project)
{
    Report("create " + std::to_string(width) + "x" + std::to_string(height));
    Report("assets " + Text(project->assets_path));
    Report("icu " + Text(project->icu_data_path));
    Report("app " + Text(project->aot_library_path));
    Report("entrypoint " + Text(project->entrypoint));
    Report("arguments " + std::to_string(project->entrypoint_argc));
    for (int i = 0; i < project->entrypoint_argc; ++i)
        Report("argument " + Text(project->entrypoint_argv[i]));
    // As the real engine does: the paths lie in the executable's folder, whatever the working
    // folder; a missing file is an engine that cannot start.
    for (const char *path : {project->icu_data_path, project->aot_library_path}) {
        if (!FileBesideExecutable(path)) {
            Report("missing " + Text(path));
            return nullptr;
        }
    }
    const std::wstring fail = Environment(L"TILMO_TEST_ENGINE_FAIL");
    if (fail == L"create") {
        Report("no controller");
        return nullptr;
    }
    auto controller = std::make_unique<TilmoViewController>();
    if (fail == L"view") {
        Report("no view");
        return controller.release();
    }
    controller->view = std::make_unique<TilmoView>();
    controller->engine.view = controller->view.get();
    HWND view = CreateWindowExW(0, ViewClass(), L"", WS_POPUP | WS_CLIPCHILDREN, 0, 0, width,
                                height, nullptr, nullptr, ThisModule(), nullptr);
    SetWindowLongPtrW(view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&controller->engine));
    controller->view->window = view;
    return controller.release();
}

void tilmo_view_controller_destroy(TilmoViewController *controller)
{
    if (!controller)
        return;
    // A host that releases the engine only after its window is gone has let Windows destroy
    // the view under the engine.
    const bool view_gone = controller->view && !IsWindow(controller->view->window);
    Report(view_gone ? "released after its view was destroyed" : "released");
    if (controller->view && !view_gone)
        DestroyWindow(controller->view->window);
    delete controller;
}

TilmoEngine *tilmo_view_controller_get_engine(TilmoViewController *controller)
{
    return controller ? &controller->engine : nullptr;
}

TilmoView *tilmo_view_controller_get_view(TilmoViewController *controller)
{
    return controller ? controller->view.get() : nullptr;
}

void tilmo_view_controller_force_redraw(TilmoViewController *controller)
{
    Report("redraw");
    HWND view = controller->view->window;
    InvalidateRect(view, nullptr, FALSE);
    PostMessageW(view, kOffscreenFrame, 0, 0);
}

bool tilmo_view_controller_handle_top_level_window_message(TilmoViewController *, void *window,
                                                           unsigned message, uintptr_t wparam,
                                                           intptr_t lparam, intptr_t *result)
{
    static const UINT claimed = RegisterWindowMessageW(kClaimedMessageName);
    static const UINT dpi_changed = RegisterWindowMessageW(kDpiChangedMessageName);
    if (message == claimed) {
        Report("message claimed");
        *result = kClaimedResult;
        return true;
    }
    if (message == dpi_changed) {
        const auto fields = static_cast<uint64_t>(lparam);
        RECT suggested{static_cast<LONG>(fields & 0xFFFF),
                       static_cast<LONG>((fields >> 16) & 0xFFFF),
                       static_cast<LONG>((fields >> 32) & 0xFFFF), static_cast<LONG>(fields >> 48)};
        HWND host = static_cast<HWND>(window);
        SendMessageW(host, WM_DPICHANGED, wparam, reinterpret_cast<LPARAM>(&suggested));
        Report("after WM_DPICHANGED " + WindowState(host));
        *result = 0;
        return true;
    }
    if (const char *name = MessageName(message)) {
        std::string line = "message ";
        line += name;
        if (message == WM_SIZE)
            line += " " + std::to_string(LOWORD(lparam)) + "x" + std::to_string(HIWORD(lparam));
        Report(line);
    }
    return false;
}

void *tilmo_view_get_native_window(TilmoView *view)
{
    Report("native window");
    HWND window = view->window;
    if (GetAncestor(window, GA_PARENT) == GetDesktopWindow()) {
        SetParent(window, ParkingWindow());
        const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
        SetWindowLongPtrW(window, GWL_STYLE,
                          (style & ~LONG_PTR(WS_POPUP)) | WS_CHILD | WS_CLIPSIBLINGS);
        ShowWindow(window, SW_SHOWNOACTIVATE);
    }
    return window;
}

void tilmo_engine_reload_system_fonts(TilmoEngine *)
{
    Report("fonts reloaded");
}

void tilmo_engine_set_next_frame_callback(TilmoEngine *engine, TilmoFrameCallback callback,
                                          void *user_data)
{
    // Only stored: the frame that runs it is the one the host asks for with a redraw.
    Report("next frame callback");
    engine->next_frame.emplace_back(callback, user_data);
}

TilmoPluginRegistrar *tilmo_engine_get_registrar_for_plugin(TilmoEngine *engine,
                                                            const char *plugin_name)
{
    Report("registrar " + Text(plugin_name));
    engine->registrars.push_back(std::make_unique<TilmoPluginRegistrar>());
    engine->registrars.back()->name = Text(plugin_name);
    return engine->registrars.back().get();
}

void tilmo_plugin_registrar_register_plugin(TilmoPluginRegistrar *registrar)
{
    Report("registered " + (registrar ? registrar->name : std::string("(null)")));
}

unsigned tilmo_engine_get_dpi_for_monitor(void *monitor)
{
    UINT x = 96, y = 96;
    if (GetDpiForMonitor(static_cast<HMONITOR>(monitor), MDT_EFFECTIVE_DPI, &x, &y) != S_OK)
        x = 96;
    Report("dpi " + std::to_string(x) + " awareness " +
           std::to_string(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext())));
    return x;
}

void tilmo_engine_resync_output_streams(void)
{
    Report("resync output streams");
}

} // extern "C"
