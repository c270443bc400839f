// The Linux launcher: the host's start-up on top of tilmo_engine. It opens the one
// window hidden, lets the engine draw its first frame, then shows it.

#include "host/command_line.h"
#include "platform/engine/engine.h"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <utility>

namespace {

constexpr int kOriginX = 10;
constexpr int kOriginY = 10;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Plugins the engine hands a registrar for. On Linux their layers live in the app code
// itself, so registering only records the names with the engine.
constexpr const char *kNativePlugins[] = {"tilmo_audio", "tilmo_connectivity", "tilmo_store",
                                          "tilmo_media", "tilmo_voice"};

class ViewHostWindow : public QWidget
{
public:
    explicit ViewHostWindow(tilmo::engine::EngineProject project)
        : project_(std::move(project))
    {
        setWindowTitle(QStringLiteral("tilmo_app"));
    }

    // The controller outlives the window: releasing the last one ends Qt, which the window
    // still needs on its way out.
    tilmo::engine::ViewController *takeController() { return std::exchange(controller_, nullptr); }

    bool create(QPoint origin, QSize size)
    {
        const double scale = tilmo::engine::monitorDpi(origin.x(), origin.y()) / 96.0;
        setGeometry(int(origin.x() * scale), int(origin.y() * scale), int(size.width() * scale),
                    int(size.height() * scale));
        const qreal ratio = devicePixelRatioF();
        controller_ = tilmo::engine::createViewController(int(width() * ratio),
                                                          int(height() * ratio), project_);
        if (!controller_) {
            std::fputs("Failed to create view controller.\n", stderr);
            return false;
        }
        auto *engine = tilmo::engine::controllerEngine(controller_);
        auto *view = tilmo::engine::controllerView(controller_);
        if (!engine || !view)
            return false;
        for (const char *name : kNativePlugins)
            tilmo::engine::registerPlugin(
                tilmo::engine::registrarForPlugin(engine, QString::fromLatin1(name)));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(tilmo::engine::viewNativeWindow(view));
        tilmo::engine::setNextFrameCallback(engine, [this] { showNormal(); });
        tilmo::engine::forceRedraw(controller_);
        return true;
    }

protected:
    bool event(QEvent *e) override
    {
        if (controller_) {
            if (auto handled = tilmo::engine::offerWindowMessage(controller_, this, e))
                return *handled;
            if (e->type() == QEvent::ApplicationFontChange)
                tilmo::engine::reloadSystemFonts(tilmo::engine::controllerEngine(controller_));
        }
        return QWidget::event(e);
    }

private:
    tilmo::engine::EngineProject project_;
    tilmo::engine::ViewController *controller_ = nullptr;
};

} // namespace

int main(int argc, char **argv)
{
    const QStringList arguments = tilmo::host::collectCommandLineArguments(argc, argv);
    // Qt gets the program name alone: its own options (-platform, -display, -qwindowtitle...)
    // are arguments of the app like any other, which reads none of them.
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    tilmo::engine::initialize(qtArgc, qtArgv);
    auto project = tilmo::engine::projectForDataDirectory(QStringLiteral("data"));
    project.entrypointArguments = arguments;

    auto window = std::make_unique<ViewHostWindow>(project);
    const bool created = window->create(QPoint(kOriginX, kOriginY), QSize(kWidth, kHeight));
    const int exitCode = created ? tilmo::engine::runLoop() : 1;
    tilmo::engine::ViewController *controller = window->takeController();
    window.reset();
    tilmo::engine::releaseViewController(controller);
    return exitCode;
}
