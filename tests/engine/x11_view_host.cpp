// The Win32 host's start-up through the engine's C interface, with X11 calls in place of the
// Win32 ones: a hidden top-level window of its own at 1280 x 720, the engine's controller at
// its client size, the five plugins, the view made the window's child, the window shown on the
// engine's first frame. Once the view covers the window it writes the window's contents as
// they are on the screen to OUT and exits 0.
//
//   x11_view_host DATA_DIR OUT.png
//
// Runs on the X server DISPLAY names; TILMO_BACKEND_URL and the rest reach the app as usual.

#include "platform/engine/engine_c_api.h"
#include "tests/engine/x11_host.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <string>

namespace {

constexpr QSize kClientSize(1280, 720);
constexpr QRgb kHostBackground = 0xFF00FF;
constexpr const char *kNativePlugins[] = {"tilmo_audio", "tilmo_connectivity", "tilmo_store",
                                          "tilmo_media", "tilmo_voice"};

struct Host
{
    tilmo::test::X11HostWindow window{kClientSize, kHostBackground};
    bool shown = false;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fputs("usage: x11_view_host DATA_DIR OUT.png\n", stderr);
        return 2;
    }
    const std::string data = argv[1];
    const QString out = QString::fromLocal8Bit(argv[2]);
    Host host;
    if (!host.window.valid()) {
        std::fputs("no X server\n", stderr);
        return 2;
    }

    const std::string assets = data + "/assets", icu = data + "/icudtl.dat", app = data + "/app.so";
    const TilmoEngineProject project{assets.c_str(), icu.c_str(), app.c_str(), "", nullptr, 0};
    TilmoViewController *controller =
        tilmo_view_controller_create(kClientSize.width(), kClientSize.height(), &project);
    TilmoEngine *engine = tilmo_view_controller_get_engine(controller);
    TilmoView *view = tilmo_view_controller_get_view(controller);
    if (!engine || !view) {
        std::fputs("Failed to create view controller.\n", stderr);
        return 1;
    }
    for (const char *name : kNativePlugins)
        tilmo_plugin_registrar_register_plugin(tilmo_engine_get_registrar_for_plugin(engine, name));
    const auto child = uint32_t(reinterpret_cast<uintptr_t>(tilmo_view_get_native_window(view)));
    host.window.attachChild(child);
    tilmo_engine_set_next_frame_callback(
        engine,
        [](void *user_data) {
            auto *h = static_cast<Host *>(user_data);
            h->window.show();
            h->shown = true;
        },
        &host);
    tilmo_view_controller_force_redraw(controller);

    int exitCode = 1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!host.shown || !host.window.viewable(child))
            return;
        const QImage image = host.window.image();
        if (!tilmo::test::drawnOver(image, kHostBackground))
            return;
        const bool child_of_host = host.window.parentOf(child) == host.window.window();
        std::printf("view child_of_host=%d viewable=1\n", child_of_host ? 1 : 0);
        exitCode = image.save(out) && child_of_host ? 0 : 1;
        // exit, not quit: quit first asks the windows to close, and the app may refuse.
        QCoreApplication::exit(0);
    });
    poll.start(50);
    QCoreApplication::exec();
    tilmo_view_controller_destroy(controller);
    return exitCode;
}
