// The Windows host's entry: prepares the process, opens the one window with the engine's
// view in it and runs the message loop until the window is closed.

#include "host/win32/command_line.h"
#include "host/win32/engine_project.h"
#include "host/win32/view_host_window.h"
#include "platform/engine/engine_c_api.h"

#include <windows.h>

#include <io.h>
#include <objbase.h>

#include <cstdio>
#include <iostream>

namespace {

// A GUI program started from a file manager has no console; under a debugger its output is
// still worth seeing.
void AttachDebugConsole()
{
    if (!AllocConsole())
        return;
    if (!std::freopen("CONOUT$", "w", stdout))
        _dup2(_fileno(stdout), 1);
    if (!std::freopen("CONOUT$", "w", stderr))
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    tilmo_engine_resync_output_streams();
}

} // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int)
{
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        AttachDebugConsole();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    tilmo::host::EngineProject project("data");
    project.entrypoint_arguments = tilmo::host::CollectCommandLineArguments();

    tilmo::host::ViewHostWindow window(project);
    if (!window.CreateNativeWindow(L"tilmo_app", {10, 10}, {1280, 720}))
        return 1;
    window.SetQuitWhenClosed(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    CoUninitialize();
    return 0;
}
