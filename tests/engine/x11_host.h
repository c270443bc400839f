#pragma once

// The Win32 host's window operations over plain X11, for driving the engine's C interface on
// Linux the way host/win32 drives it: a top-level window of the host's own (not Qt's), the
// engine's view made its child by native calls, then the window shown.

#include <QImage>
#include <QSize>

#include <cstdint>
#include <sys/types.h>

struct xcb_connection_t;

namespace tilmo::test {

// A private X server for this process, started before Qt: DISPLAY names it and Qt is told
// to use its X11 platform. Nothing is started when Xvfb is missing (running() is false).
class PrivateXServer
{
public:
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// A top-level window on its own X connection, with a solid background the view must cover.
class X11HostWindow
{
public:
    explicit X11HostWindow(QSize size, uint32_t backgroundRgb);
    ~X11HostWindow();
    X11HostWindow(const X11HostWindow &) = delete;
    X11HostWindow &operator=(const X11HostWindow &) = delete;

    bool valid() const { return window_ != 0; }
    uint32_t window() const { return window_; }
    QSize clientSize() const { return size_; }

    // What AttachChildContent does: make the child ours and move it over the client area.
    void attachChild(uint32_t child);
    // What ShowNormal does.
    void show();
    // The window's contents as they are on the screen, children included.
    QImage image() const;

    // Native facts about any window of the display.
    uint32_t parentOf(uint32_t window) const;
    uint32_t root() const { return root_; }
    // Mapped and every ancestor mapped: drawn on the screen.
    bool viewable(uint32_t window) const;

private:
    xcb_connection_t *connection_ = nullptr;
    uint32_t root_ = 0;
    uint32_t window_ = 0;
    QSize size_;
};

// The view has drawn over the whole window: none of the host's background is left, and the
// picture is not one flat colour (a mapped window that has not painted yet).
bool drawnOver(const QImage &image, QRgb hostBackground);

} // namespace tilmo::test
