#pragma once

#include "platform/engine/engine_export.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QEvent;
class QObject;
class QScreen;
class QWidget;

// Our stand-in for the UI toolkit's embedding library. The host only needs these
// operations, so a Win32 host can sit on the same API as the Linux launcher.
namespace tilmo::engine {

struct EngineProject
{
    QString assetsPath; // relative to the executable's folder
    QString icuDataPath;
    QString aotLibraryPath;
    QString entrypoint; // empty: the app code's default entry
    QStringList entrypointArguments;
};

// The project for a data folder, laid out as "<data>/assets", "<data>/icudtl.dat", "<data>/app.so".
TILMO_ENGINE_EXPORT EngineProject projectForDataDirectory(const QString &dataDirectory);

class Engine;
class View;
class ViewController;
class PluginRegistrar;

// Starts Qt for the process (idempotent). Must run before any other call; argc and argv must
// stay valid while Qt runs.
TILMO_ENGINE_EXPORT void initialize(int &argc, char **argv);
// Runs the UI loop until the last window closes; returns its exit code.
TILMO_ENGINE_EXPORT int runLoop();

// Starts an engine for the project with a view of width × height physical pixels.
// nullptr when the Unicode data or the app code cannot be loaded.
TILMO_ENGINE_EXPORT ViewController *createViewController(int width, int height,
                                                         const EngineProject &project);
// Releases the controller with its engine and view. The last controller released also ends the
// Qt that initialize() started (its exit routines run), so a host releases it last, after
// every widget of its own is gone.
TILMO_ENGINE_EXPORT void releaseViewController(ViewController *controller);
TILMO_ENGINE_EXPORT Engine *controllerEngine(ViewController *controller);
TILMO_ENGINE_EXPORT View *controllerView(ViewController *controller);
TILMO_ENGINE_EXPORT QWidget *viewNativeWindow(View *view);
// The view as a native child window, for a host without Qt to make its own window's child
// (SetParent on Windows): from the first call on it is a shown child of a hidden window of the
// engine's, so it appears as soon as the host's window, its new parent, does.
TILMO_ENGINE_EXPORT quintptr viewChildWindow(View *view);

// Offers a top-level window event; a value means the engine handled it and that is the result.
TILMO_ENGINE_EXPORT std::optional<bool> offerWindowMessage(ViewController *controller,
                                                           QObject *window, QEvent *event);
TILMO_ENGINE_EXPORT void reloadSystemFonts(Engine *engine);
TILMO_ENGINE_EXPORT void setNextFrameCallback(Engine *engine, std::function<void()> callback);
TILMO_ENGINE_EXPORT void forceRedraw(ViewController *controller);
TILMO_ENGINE_EXPORT PluginRegistrar *registrarForPlugin(Engine *engine, const QString &pluginName);
TILMO_ENGINE_EXPORT QString registrarPluginName(PluginRegistrar *registrar);
// A plugin library hands its registrar back: the plugin counts as registered from then on.
TILMO_ENGINE_EXPORT void registerPlugin(PluginRegistrar *registrar);
// The plugins registered so far, in the order they registered.
TILMO_ENGINE_EXPORT QStringList registeredPlugins(Engine *engine);
// Logical DPI of the screen nearest to a point (96 means no scaling).
TILMO_ENGINE_EXPORT double monitorDpi(int x, int y);
// Re-attaches the engine's output streams after the host opened a console.
TILMO_ENGINE_EXPORT void resyncOutputStreams();

} // namespace tilmo::engine
