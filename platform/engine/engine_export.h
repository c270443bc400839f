/*
 * Exports engine functions from the Windows DLL or imports them; elsewhere makes them visible.
 */
#pragma once

#if defined(_WIN32)
#if defined(tilmo_engine_EXPORTS)
#define TILMO_ENGINE_EXPORT __declspec(dllexport)
#else
#define TILMO_ENGINE_EXPORT __declspec(dllimport)
#endif
#else
#define TILMO_ENGINE_EXPORT __attribute__((visibility("default")))
#endif
