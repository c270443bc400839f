#pragma once

// The engine's plain C interface, for a host that links the engine library by name and
// includes no Qt header (the Win32 host). Texts are UTF-8; handles are opaque; a native
// window is the platform's own handle (HWND on Windows) passed as a pointer.

#include "platform/engine/engine_export.h"

#include <stdint.h>

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TilmoViewController TilmoViewController;
typedef struct TilmoEngine TilmoEngine;
typedef struct TilmoView TilmoView;
typedef struct TilmoPluginRegistrar TilmoPluginRegistrar;

// Paths are relative to the executable's folder (or absolute).
typedef struct TilmoEngineProject
{
    const char *assets_path;
    const char *icu_data_path;
    const char *aot_library_path;
    const char *entrypoint; // NULL or empty: the app code's default entry
    const char *const *entrypoint_argv;
    int entrypoint_argc;
} TilmoEngineProject;

typedef void (*TilmoFrameCallback)(void *user_data);

// Starts an engine for the project with a view of width x height physical pixels; the
// controller owns both. NULL when the engine cannot start (no Unicode data, no app code).
TILMO_ENGINE_EXPORT TilmoViewController *
tilmo_view_controller_create(int width, int height, const TilmoEngineProject *project);
// Releases the controller with its engine and view. NULL is ignored.
TILMO_ENGINE_EXPORT void tilmo_view_controller_destroy(TilmoViewController *controller);
TILMO_ENGINE_EXPORT TilmoEngine *tilmo_view_controller_get_engine(TilmoViewController *controller);
TILMO_ENGINE_EXPORT TilmoView *tilmo_view_controller_get_view(TilmoViewController *controller);
TILMO_ENGINE_EXPORT void tilmo_view_controller_force_redraw(TilmoViewController *controller);
// Offers a message of the host's top-level window. True when the engine handled it; then
// *result is what the window procedure returns.
TILMO_ENGINE_EXPORT bool
tilmo_view_controller_handle_top_level_window_message(TilmoViewController *controller, void *window,
                                                      unsigned message, uintptr_t wparam,
                                                      intptr_t lparam, intptr_t *result);

// The view's native window, for the host to make its child.
TILMO_ENGINE_EXPORT void *tilmo_view_get_native_window(TilmoView *view);

TILMO_ENGINE_EXPORT void tilmo_engine_reload_system_fonts(TilmoEngine *engine);
// Runs callback(user_data) once, after the engine's next frame.
TILMO_ENGINE_EXPORT void tilmo_engine_set_next_frame_callback(TilmoEngine *engine,
                                                              TilmoFrameCallback callback,
                                                              void *user_data);
TILMO_ENGINE_EXPORT TilmoPluginRegistrar *
tilmo_engine_get_registrar_for_plugin(TilmoEngine *engine, const char *plugin_name);
// What a plugin library's registration function does with its registrar.
TILMO_ENGINE_EXPORT void tilmo_plugin_registrar_register_plugin(TilmoPluginRegistrar *registrar);

// The DPI of a monitor (an HMONITOR on Windows; elsewhere a QScreen, NULL for the primary one).
TILMO_ENGINE_EXPORT unsigned tilmo_engine_get_dpi_for_monitor(void *monitor);
// Re-attaches the engine's output streams after the host opened a console.
TILMO_ENGINE_EXPORT void tilmo_engine_resync_output_streams(void);

#ifdef __cplusplus
}
#endif
