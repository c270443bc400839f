/*
 * Creates the engine's view controller once the native window exists, puts the engine's view
 * inside it and ties the controller's life to the window's. Messages go to the engine first, and
 * to the base window only if the engine leaves them unhandled. The window starts hidden, and the
 * first-frame callback shows it. view_controller is null before creation and after the window's
 * teardown, so the message handler tests it before use.
 */
#include "host/win32/view_host_window.h"

#include "host/win32/native_plugins.h"

#include <cstdio>
#include <vector>

namespace tilmo::host {

namespace {

// The name selects the registrar that register_with then receives.
struct NativePlugin
{
    const char *name;
    void (*register_with)(TilmoPluginRegistrar *registrar);
};

// In the order they register.
constexpr NativePlugin kNativePlugins[] = {
    {"tilmo_audio", tilmo_audio_plugin_register},
    {"tilmo_connectivity", tilmo_connectivity_plugin_register},
    {"tilmo_store", tilmo_store_plugin_register},
    {"tilmo_media", tilmo_media_plugin_register},
    {"tilmo_voice", tilmo_voice_plugin_register},
};

TilmoViewController *CreateViewController(int width, int height, const EngineProject &project)
{
    // The pointers borrow from project and from this vector, so both must stay alive and unchanged
    // until the create call returns.
    std::vector<const char *> arguments;
    for (const std::string &argument : project.entrypoint_arguments)
        arguments.push_back(argument.c_str());
    TilmoEngineProject description{};
    description.assets_path = project.assets_path.c_str();
    description.icu_data_path = project.icu_data_path.c_str();
    description.aot_library_path = project.aot_library_path.c_str();
    description.entrypoint = project.entrypoint.c_str();
    description.entrypoint_argv = arguments.data();
    description.entrypoint_argc = static_cast<int>(arguments.size());
    return tilmo_view_controller_create(width, height, &description);
}

} // namespace

// In project(project) the inner name is the parameter, which hides the member; the member keeps
// its own copy.
ViewHostWindow::ViewHostWindow(const EngineProject &project)
    : project(project)
{
}

// The base destructor can no longer reach this class's OnWindowDestroyed, so a controller still
// held is released here.
ViewHostWindow::~ViewHostWindow()
{
    if (view_controller)
        tilmo_view_controller_destroy(view_controller);
}

LRESULT ViewHostWindow::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Messages sent while the window is being created arrive before there is a controller and skip
    // the engine.
    if (view_controller) {
        intptr_t result = 0;
        if (tilmo_view_controller_handle_top_level_window_message(view_controller, window, message,
                                                                  wparam, lparam, &result))
            return result;
    }
    // There is no return here: the base class still gets the message.
    if (message == WM_FONTCHANGE && view_controller)
        tilmo_engine_reload_system_fonts(tilmo_view_controller_get_engine(view_controller));
    return Win32Window::HandleWindowMessage(window, message, wparam, lparam);
}

bool ViewHostWindow::OnWindowCreated()
{
    if (!Win32Window::OnWindowCreated())
        return false;
    const RECT area = ClientArea();
    TilmoViewController *controller =
        CreateViewController(area.right - area.left, area.bottom - area.top, project);
    if (!controller)
        std::fputs("Failed to create view controller.\n", stderr);
    if (view_controller)
        tilmo_view_controller_destroy(view_controller);
    view_controller = controller;
    TilmoEngine *engine = tilmo_view_controller_get_engine(view_controller);
    TilmoView *view = tilmo_view_controller_get_view(view_controller);
    if (!engine || !view)
        return false;
    RegisterNativePlugins(engine);
    AttachChildContent(static_cast<HWND>(tilmo_view_get_native_window(view)));
    // Set before the redraw is forced, so that the frame it brings about finds the callback in
    // place.
    tilmo_engine_set_next_frame_callback(engine, FirstFrameShowCallback, this);
    tilmo_view_controller_force_redraw(view_controller);
    return true;
}

void ViewHostWindow::OnWindowDestroyed()
{
    if (view_controller) {
        // Cleared first: releasing the engine destroys its view, whose messages come back here.
        TilmoViewController *controller = view_controller;
        view_controller = nullptr;
        tilmo_view_controller_destroy(controller);
    }
    Win32Window::OnWindowDestroyed();
}

void ViewHostWindow::RegisterNativePlugins(TilmoEngine *engine)
{
    for (const NativePlugin &plugin : kNativePlugins)
        plugin.register_with(tilmo_engine_get_registrar_for_plugin(engine, plugin.name));
}

void ViewHostWindow::FirstFrameShowCallback(void *user_data)
{
    static_cast<ViewHostWindow *>(user_data)->ShowNormal();
}

} // namespace tilmo::host
