// One source for the five plugin libraries, each built with its own registration function's
// name as TILMO_NATIVE_PLUGIN_REGISTER. The audio, connectivity, store, media and voice layers
// live in the app code, so a plugin's only work is to register with the engine.

#include "host/win32/native_plugins.h"

extern "C" void TILMO_NATIVE_PLUGIN_REGISTER(TilmoPluginRegistrar *registrar)
{
    tilmo_plugin_registrar_register_plugin(registrar);
}
