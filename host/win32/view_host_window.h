#pragma once

#include "host/win32/engine_project.h"
#include "host/win32/win32_window.h"
#include "platform/engine/engine_c_api.h"

namespace tilmo::host {

// The window that embeds the engine: the engine's view fills it, and it shows itself once the
// engine has drawn its first frame.
class ViewHostWindow : public Win32Window
{
public:
    explicit ViewHostWindow(const EngineProject &project);
    ~ViewHostWindow() override;

protected:
    LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool OnWindowCreated() override;
    void OnWindowDestroyed() override;

private:
    static void RegisterNativePlugins(TilmoEngine *engine);
    static void FirstFrameShowCallback(void *user_data);

    EngineProject project;
    TilmoViewController *view_controller = nullptr;
};

} // namespace tilmo::host
