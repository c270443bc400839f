// The C interface over the engine's C++ one: handles are the C++ objects themselves.

#include "platform/engine/engine_c_api.h"

#include "platform/engine/engine.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#if defined(_WIN32)
#include <windows.h>

#include <shellscalingapi.h>
#endif

namespace {

namespace engine = tilmo::engine;

// A cast only: the handle is the object's own address, so null stays null and a handle kept after
// its object is destroyed dangles.
engine::ViewController *fromHandle(TilmoViewController *controller)
{
    return reinterpret_cast<engine::ViewController *>(controller);
}

engine::Engine *fromHandle(TilmoEngine *e)
{
    return reinterpret_cast<engine::Engine *>(e);
}

// An entrypoint left NULL becomes an empty string here, which createViewController() takes as the
// default entry.
QString fromUtf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// A host with no Qt of its own (the Win32 one) starts the engine without calling
// initialize(); Qt then gets the program name alone, never the host's arguments.
void initializeOnce()
{
    if (QCoreApplication::instance())
        return;
    // Static because QApplication keeps references to argc and argv for as long as it lives.
    static char programName[] = "tilmo_app";
    static char *argv[] = {programName, nullptr};
    static int argc = 1;
    engine::initialize(argc, argv);
}

} // namespace

extern "C" {

TilmoViewController *tilmo_view_controller_create(int width, int height,
                                                  const TilmoEngineProject *project)
{
    if (!project)
        return nullptr;
    // Must come first: createViewController() returns null when no application object exists.
    initializeOnce();
    engine::EngineProject p;
    p.assetsPath = fromUtf8(project->assets_path);
    p.icuDataPath = fromUtf8(project->icu_data_path);
    p.aotLibraryPath = fromUtf8(project->aot_library_path);
    p.entrypoint = fromUtf8(project->entrypoint);
    // With a count of zero or less the argument array is not touched, so it may be NULL then.
    for (int i = 0; i < project->entrypoint_argc; ++i)
        p.entrypointArguments << fromUtf8(project->entrypoint_argv[i]);
    return reinterpret_cast<TilmoViewController *>(engine::createViewController(width, height, p));
}

void tilmo_view_controller_destroy(TilmoViewController *controller)
{
    // Engine and view handles got from this controller die with it. Releasing the last controller
    // also deletes the application that initializeOnce() had made.
    engine::releaseViewController(fromHandle(controller));
}

TilmoEngine *tilmo_view_controller_get_engine(TilmoViewController *controller)
{
    return reinterpret_cast<TilmoEngine *>(engine::controllerEngine(fromHandle(controller)));
}

TilmoView *tilmo_view_controller_get_view(TilmoViewController *controller)
{
    // The view stays owned by its controller; the result is NULL once the view is gone.
    return reinterpret_cast<TilmoView *>(engine::controllerView(fromHandle(controller)));
}

void tilmo_view_controller_force_redraw(TilmoViewController *controller)
{
    engine::forceRedraw(fromHandle(controller));
}

bool tilmo_view_controller_handle_top_level_window_message(TilmoViewController *, void *, unsigned,
                                                           uintptr_t, intptr_t, intptr_t *)
{
    // The view is a native window of its own: Qt gets its input there, and nothing that
    // reaches the host's window is the engine's.
    return false;
}

void *tilmo_view_get_native_window(TilmoView *view)
{
    // The first call has a side effect: it creates the native window, puts it under a hidden
    // parent and shows it. Later calls only return the same view's window id. A null view gives 0,
    // hence NULL.
    return reinterpret_cast<void *>(
        engine::viewChildWindow(reinterpret_cast<engine::View *>(view)));
}

void tilmo_engine_reload_system_fonts(TilmoEngine *e)
{
    engine::reloadSystemFonts(fromHandle(e));
}

void tilmo_engine_set_next_frame_callback(TilmoEngine *e, TilmoFrameCallback callback,
                                          void *user_data)
{
    // Only the pointer is captured, so user_data must stay valid until the callback has run. A
    // null callback is dropped here, before it could be wrapped and called.
    if (callback)
        engine::setNextFrameCallback(fromHandle(e), [callback, user_data] { callback(user_data); });
}

TilmoPluginRegistrar *tilmo_engine_get_registrar_for_plugin(TilmoEngine *e, const char *plugin_name)
{
    if (!plugin_name)
        return nullptr;
    // Asking twice for the same name gives the same registrar, which the engine owns.
    return reinterpret_cast<TilmoPluginRegistrar *>(
        engine::registrarForPlugin(fromHandle(e), QString::fromUtf8(plugin_name)));
}

void tilmo_plugin_registrar_register_plugin(TilmoPluginRegistrar *registrar)
{
    engine::registerPlugin(reinterpret_cast<engine::PluginRegistrar *>(registrar));
}

unsigned tilmo_engine_get_dpi_for_monitor(void *monitor)
{
#if defined(_WIN32)
    UINT x = 0, y = 0;
    // Windows reports the same value for both axes, so x alone is enough; a failed query falls
    // back to 96, meaning no scaling.
    if (GetDpiForMonitor(static_cast<HMONITOR>(monitor), MDT_EFFECTIVE_DPI, &x, &y) == S_OK)
        return x;
    return 96;
#else
    QScreen *screen = monitor ? static_cast<QScreen *>(monitor) : QGuiApplication::primaryScreen();
    // Rounded, not cut off: 143.9 gives 144. Without a screen the answer is 96.
    return screen ? unsigned(qRound(screen->logicalDotsPerInch())) : 96;
#endif
}

void tilmo_engine_resync_output_streams(void)
{
    engine::resyncOutputStreams();
}

} // extern "C"
