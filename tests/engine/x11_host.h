#pragma once

// The Win32 host's window operations over plain X11, for driving the engine's C interface on
// Linux the way host/win32 drives it: a top-level window of the host's own (not Qt's), the
// engine's view made its child by native calls, then the window shown.

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <sys/types.h>

struct xcb_connection_t;

namespace tilmo::test {

// A private X server. For this process (started before Qt): DISPLAY names it and Qt is told
// to use its X11 platform; for children only: display() is what their DISPLAY should be.
// Nothing is started when Xvfb is missing (running() is false).
class PrivateXServer
{
public:
    enum class For { ThisProcess, ChildrenOnly };
    explicit PrivateXServer(For use = For::ThisProcess);
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;
    bool running() const { return pid_ > 0; }
    QString display() const { return display_; }

private:
    pid_t pid_ = -1;
    QString display_;
};

// What a user sees of another program's windows on a display: its shown top-level windows,
// and the close button of one.
class X11Desktop
{
public:
    struct Window
    {
        uint32_t id;
        QString title;
        QRect geometry;
    };

    explicit X11Desktop(const QString &display);
    ~X11Desktop();
    X11Desktop(const X11Desktop &) = delete;
    X11Desktop &operator=(const X11Desktop &) = delete;
    bool valid() const { return connection_ != nullptr; }

    QList<Window> shownWindows() const;
    // What a window manager sends when the user closes the window.
    void askToClose(uint32_t window);

private:
    uint32_t atom(const char *name) const;

    xcb_connection_t *connection_ = nullptr;
    uint32_t root_ = 0;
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
