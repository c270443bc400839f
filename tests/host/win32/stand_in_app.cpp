// Stands in for the app code in the Windows host's test bundle: Qt for Windows is not at hand
// to build the real one. The test engine only checks that it is where the engine looks.

extern "C" __declspec(dllexport) void tilmo_app_entry(void *) {}
