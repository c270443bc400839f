#pragma once

#include "platform/engine/engine_c_api.h"

// The five native plugin libraries. Each exports one registration function that takes its
// registrar from the engine.
#if defined(TILMO_NATIVE_PLUGIN_BUILD)
#define TILMO_NATIVE_PLUGIN_API __declspec(dllexport)
#else
#define TILMO_NATIVE_PLUGIN_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

TILMO_NATIVE_PLUGIN_API void tilmo_audio_plugin_register(TilmoPluginRegistrar *registrar);
TILMO_NATIVE_PLUGIN_API void tilmo_connectivity_plugin_register(TilmoPluginRegistrar *registrar);
TILMO_NATIVE_PLUGIN_API void tilmo_store_plugin_register(TilmoPluginRegistrar *registrar);
TILMO_NATIVE_PLUGIN_API void tilmo_media_plugin_register(TilmoPluginRegistrar *registrar);
TILMO_NATIVE_PLUGIN_API void tilmo_voice_plugin_register(TilmoPluginRegistrar *registrar);

#ifdef __cplusplus
}
#endif
