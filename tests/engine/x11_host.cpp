/*
 * Starts a throwaway Xvfb server, then talks plain xcb to the windows on it: it creates a host
 * window, takes a foreign window as its child and reads back the resulting pixels. PrivateXServer
 * comes first, since it sets the DISPLAY that X11HostWindow connects through, while X11Desktop is
 * given its display by name. Both window classes have a connection of their own, so their requests
 * have no fixed order against Qt's, and calls that change a foreign window or map the host end in
 * a round trip. drawnOver then judges the captured image.
 */
#include "tests/engine/x11_host.h"

#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tilmo::test {

namespace {

// xcb hands out replies from malloc, so they go back through free; a failed request gives null,
// which the callers test for.
template<typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template<typename T> Reply<T> reply(T *value)
{
    return Reply<T>(value, &std::free);
}

// Waits until the server has done everything asked so far.
void sync(xcb_connection_t *connection)
{
    // The server handles one connection's requests in order, so the answer to this cheap query
    // proves the earlier ones are done. A flush alone would only send them.
    reply(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace

// Alpha is masked off on both sides: an opaque pixel reads 0xFFFF00FF and would never equal a
// background given as 0xFF00FF. One leftover background pixel is enough for false.
bool drawnOver(const QImage &image, QRgb hostBackground)
{
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0) & 0xFFFFFF;
    bool flat = true;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y) & 0xFFFFFF;
            if (pixel == (hostBackground & 0xFFFFFF))
                return false;
            flat = flat && pixel == first;
        }
    return !flat;
}

PrivateXServer::PrivateXServer(For use)
{
    // Everything the child needs is made before fork: between fork and exec only plain system
    // calls are safe in a process with threads.
    std::string xvfb;
    const char *path = std::getenv("PATH");
    for (std::string dirs = path ? path : ""; !dirs.empty();) {
        const std::size_t colon = dirs.find(':');
        // With PATH "/usr/bin:/bin" this tries "/usr/bin/Xvfb", then "/bin/Xvfb". Without a colon,
        // substr takes all that is left.
        const std::string candidate = dirs.substr(0, colon) + "/Xvfb";
        if (access(candidate.c_str(), X_OK) == 0) {
            xvfb = candidate;
            break;
        }
        dirs = colon == std::string::npos ? std::string() : dirs.substr(colon + 1);
    }
    int fds[2];
    if (xvfb.empty() || pipe(fds) != 0)
        return;
    // The write end is opened without close-on-exec, so the server inherits it under this same
    // number.
    const std::string fd = std::to_string(fds[1]);
    // Xvfb picks a free display and writes its number: no clash with other servers. Without
    // -noreset it resets whenever its last client leaves, and a test that starts Qt again just
    // then is refused the display.
    const char *argv[] = {xvfb.c_str(),   "-displayfd", fd.c_str(), "-screen",  "0",
                          "1600x1000x24", "-nolisten",  "tcp",      "-noreset", nullptr};
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Its notes on displays already taken are noise here.
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execv(argv[0], const_cast<char *const *>(argv));
        // Ends the forked copy without running the parent's exit handlers. The pipe closes with
        // it, so the parent reads end of file and no display.
        _exit(127);
    }
    if (null >= 0)
        close(null);
    // While the parent held its own write end, the read below would never see end of file from a
    // server that died early.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return;
    }
    std::string display;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        display += c;
    close(fds[0]);
    if (display.empty()) {
        waitpid(pid, nullptr, 0);
        return;
    }
    // Set only once a display number has arrived, so running() also means that display() is
    // filled: "5" from the pipe becomes ":5".
    pid_ = pid;
    display_ = QString::fromStdString(":" + display);
    if (use == For::ThisProcess) {
        setenv("DISPLAY", (":" + display).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
}

PrivateXServer::~PrivateXServer()
{
    // The guard matters: kill with -1 would signal every process this user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

X11Desktop::X11Desktop(const QString &display)
{
    xcb_connection_t *connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        // A failed xcb_connect still returns an object that must be released. connection_ stays
        // null, so valid() is false.
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

X11Desktop::~X11Desktop()
{
    if (connection_)
        xcb_disconnect(connection_);
}

uint32_t X11Desktop::atom(const char *name) const
{
    auto answer = reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr));
    return answer ? answer->atom : 0;
}

QList<X11Desktop::Window> X11Desktop::shownWindows() const
{
    QList<Window> shown;
    auto tree =
        reply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!tree)
        return shown;
    const uint32_t utf8 = atom("UTF8_STRING"), netName = atom("_NET_WM_NAME");
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t window = children[i];
        auto attributes = reply(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr));
        // Override-redirect windows are the menus and tooltips that bypass the window manager.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->override_redirect)
            continue;
        auto geometry = reply(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
        // The length counts 32-bit units, so up to 4096 bytes of title are read. A window without
        // this property still gets a reply, of length zero, and is listed with an empty title.
        auto name = reply(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, netName, utf8, 0, 1024),
            nullptr));
        // A window can vanish between two requests; it is then left out.
        if (!geometry || !name)
            continue;
        shown.push_back(
            {window,
             QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(name.get())),
                               xcb_get_property_value_length(name.get())),
             QRect(geometry->x, geometry->y, geometry->width, geometry->height)});
    }
    return shown;
}

void X11Desktop::askToClose(uint32_t window)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window. That program decides whether to close, so the window may still exist on return.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&event));
    sync(connection_);
}

X11HostWindow::X11HostWindow(QSize size, uint32_t backgroundRgb)
    : size_(size)
{
    connection_ = xcb_connect(nullptr, nullptr);
    // window_ stays 0 here, which makes valid() false; the destructor still releases the
    // connection.
    if (xcb_connection_has_error(connection_))
        return;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    root_ = screen->root;
    window_ = xcb_generate_id(connection_);
    const uint32_t values[] = {backgroundRgb};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 10, 10,
                      uint16_t(size.width()), uint16_t(size.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL,
                      values);
    xcb_flush(connection_);
}

X11HostWindow::~X11HostWindow()
{
    // Destroying a window destroys its children too, including a view still attached.
    if (window_)
        xcb_destroy_window(connection_, window_);
    if (connection_) {
        xcb_flush(connection_);
        xcb_disconnect(connection_);
    }
}

void X11HostWindow::attachChild(uint32_t child)
{
    xcb_reparent_window(connection_, child, window_, 0, 0);
    // The values must follow the order of the mask bits: x, y, width, height.
    const uint32_t geometry[] = {0, 0, uint32_t(size_.width()), uint32_t(size_.height())};
    xcb_configure_window(connection_, child,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         geometry);
    sync(connection_);
}

void X11HostWindow::show()
{
    xcb_map_window(connection_, window_);
    sync(connection_);
}

QImage X11HostWindow::image() const
{
    auto image = reply(
        xcb_get_image_reply(connection_,
                            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, 0, 0,
                                          uint16_t(size_.width()), uint16_t(size_.height()), ~0u),
                            nullptr));
    // The server refuses the request while the window is not viewable; the null image returned
    // then counts as not drawn in drawnOver, so a caller can poll.
    if (!image || image->depth < 24)
        return {};
    // Row length comes from the reply: 400 by 300 at 32 bits per pixel is 480000 bytes, so 1600
    // per row.
    const int stride = xcb_get_image_data_length(image.get()) / size_.height();
    // The QImage only wraps the reply's buffer, which is freed on return, hence the deep copy.
    return QImage(xcb_get_image_data(image.get()), size_.width(), size_.height(), stride,
                  QImage::Format_RGB32)
        .copy();
}

uint32_t X11HostWindow::parentOf(uint32_t window) const
{
    auto tree =
        reply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
    // Zero means the root window itself or a failed query.
    return tree ? tree->parent : 0;
}

bool X11HostWindow::viewable(uint32_t window) const
{
    auto attributes = reply(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

} // namespace tilmo::test
