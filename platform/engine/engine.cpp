#include "platform/engine/engine.h"

#include "platform/engine/app_host.h"
#include "platform/engine/font_database_probe.h"
#include "platform/engine/library_file.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLibrary>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#if defined(TILMO_ENGINE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

namespace tilmo::engine {

namespace {

constexpr QByteArrayView kUnicodeDataMagic = "TILMO unicode data";

// The application object initialize() made, and the controllers alive: the last one released
// takes the application with it, so Qt's exit routines run before the process ends.
QApplication *ownApplication = nullptr;
int liveControllers = 0;

QString resolveAgainstExecutable(const QString &path)
{
    if (QDir::isAbsolutePath(path))
        return path;
    return QDir(QCoreApplication::applicationDirPath()).filePath(path);
}

bool unicodeDataUsable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(kUnicodeDataMagic.size()) == kUnicodeDataMagic;
}

} // namespace

// The widget the app code draws into. It reports its frames so the host can show
// its window only once there is something to show.
class View : public QWidget
{
public:
    // A shown view normally paints within a frame of being asked to; one that does not (a
    // window that is covered, minimised or not exposed yet) is drawn off screen instead.
    static constexpr std::chrono::milliseconds kFrameInterval{16};

    explicit View(Engine *engine)
        : engine_(engine)
    {
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        fallback_.setSingleShot(true);
        fallback_.setInterval(kFrameInterval);
        connect(&fallback_, &QTimer::timeout, this, [this] { drawOffscreen(); });
    }

    Engine *engine() const { return engine_; }

    void addNextFrameCallback(std::function<void()> callback)
    {
        nextFrame_.push_back(std::move(callback));
        requestFrame();
    }

    // Asks for one frame; the callbacks waiting for it run once it is drawn.
    void requestFrame()
    {
        if (exposed()) {
            update();
            if (!nextFrame_.empty() && !fallback_.isActive())
                fallback_.start();
        } else {
            // A hidden view gets no paint events.
            fallback_.start(0);
        }
    }

protected:
    bool event(QEvent *e) override
    {
        const bool handled = QWidget::event(e);
        if (e->type() == QEvent::Paint) {
            fallback_.stop();
            if (!nextFrame_.empty())
                QTimer::singleShot(0, this, [this] { frameDone(); });
        }
        return handled;
    }

private:
    // On the screen: a shown view inside a hidden window (the host's before its first frame)
    // gets no paint events either.
    bool exposed() const
    {
        const QWindow *native = window()->windowHandle();
        return isVisible() && native && native->isExposed();
    }

    void drawOffscreen()
    {
        QImage frame(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        render(&frame);
        frameDone();
    }

    void frameDone()
    {
        fallback_.stop();
        // Callbacks may register callbacks for the frame after this one.
        auto callbacks = std::exchange(nextFrame_, {});
        for (auto &cb : callbacks)
            cb();
    }

    Engine *engine_;
    std::vector<std::function<void()>> nextFrame_;
    QTimer fallback_;
};

class PluginRegistrar
{
public:
    Engine *engine = nullptr;
    QString name;
};

class Engine : public AppHost
{
public:
    // Holds the view's native window for a host without Qt until the host takes it; released
    // after the view.
    std::unique_ptr<QWindow> childParking;
    QPointer<View> viewWidget;
    QString assets;
    QStringList arguments;
    std::unique_ptr<QLibrary> appLibrary;
    std::vector<std::unique_ptr<PluginRegistrar>> registrars;
    QStringList registeredPlugins;

    QWidget *view() const override { return viewWidget.data(); }
    QString assetDirectory() const override { return assets; }
    QStringList entrypointArguments() const override { return arguments; }
};

class ViewController
{
public:
    std::unique_ptr<Engine> engine;
};

EngineProject projectForDataDirectory(const QString &dataDirectory)
{
    EngineProject project;
    project.assetsPath = dataDirectory + QStringLiteral("/assets");
    project.icuDataPath = dataDirectory + QStringLiteral("/icudtl.dat");
    project.aotLibraryPath = dataDirectory + QStringLiteral("/app.so");
    return project;
}

void initialize(int &argc, char **argv)
{
    if (QCoreApplication::instance())
        return;
    QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    ownApplication = new QApplication(argc, argv);
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
}

int runLoop()
{
    return QApplication::exec();
}

ViewController *createViewController(int width, int height, const EngineProject &project)
{
    if (!QCoreApplication::instance())
        return nullptr;
    if (!unicodeDataUsable(resolveAgainstExecutable(project.icuDataPath)))
        return nullptr;

    const QString appPath = resolveAgainstExecutable(project.aotLibraryPath);
    if (!librarySegmentsWithinFile(appPath))
        return nullptr;
    auto library = std::make_unique<QLibrary>(appPath);
    if (!library->load())
        return nullptr;
    const QString entryName =
        project.entrypoint.isEmpty() ? QString::fromLatin1(kAppEntrySymbol) : project.entrypoint;
    auto entry =
        reinterpret_cast<AppEntryFunction>(library->resolve(entryName.toLatin1().constData()));
    if (!entry)
        return nullptr;

    auto controller = std::make_unique<ViewController>();
    controller->engine = std::make_unique<Engine>();
    Engine &engine = *controller->engine;
    engine.appLibrary = std::move(library);
    engine.assets = resolveAgainstExecutable(project.assetsPath);
    engine.arguments = project.entrypointArguments;
    engine.viewWidget = new View(&engine);
    const qreal ratio = qApp->primaryScreen() ? qApp->primaryScreen()->devicePixelRatio() : 1.0;
    engine.viewWidget->resize(qRound(width / ratio), qRound(height / ratio));
    auto *layout = new QVBoxLayout(engine.viewWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    entry(&engine);
    ++liveControllers;
    return controller.release();
}

void releaseViewController(ViewController *controller)
{
    if (!controller)
        return;
    if (controller->engine) {
        delete controller->engine->viewWidget.data();
        // The app library stays loaded: Qt may still hold metadata of its classes.
        controller->engine->appLibrary.release();
    }
    delete controller;
    if (--liveControllers == 0 && ownApplication) {
        delete ownApplication;
        ownApplication = nullptr;
    }
}

Engine *controllerEngine(ViewController *controller)
{
    return controller ? controller->engine.get() : nullptr;
}

View *controllerView(ViewController *controller)
{
    return controller && controller->engine ? controller->engine->viewWidget.data() : nullptr;
}

QWidget *viewNativeWindow(View *view)
{
    return view;
}

quintptr viewChildWindow(View *view)
{
    if (!view)
        return 0;
    Engine *engine = view->engine();
    if (!engine->childParking) {
        // A hidden window the host never sees; the view waits under it until the host makes it
        // a child of its own window, and is shown there from the start.
        engine->childParking = std::make_unique<QWindow>();
        engine->childParking->create();
        view->winId();
        view->windowHandle()->setParent(engine->childParking.get());
        view->show();
    }
    return view->winId();
}

std::optional<bool> offerWindowMessage(ViewController *, QObject *, QEvent *)
{
    // Qt delivers input to the view directly; nothing at the top level is the engine's.
    return std::nullopt;
}

void reloadSystemFonts(Engine *engine)
{
    if (!engine || !engine->viewWidget)
        return;
#if defined(TILMO_ENGINE_FONTCONFIG)
    // Fontconfig reads its font folders once; a font installed since is unknown to it.
    FcInitReinitialize();
#endif
    // Qt reads the system's fonts again only after its own font list changed; registering and
    // dropping a font of ours changes it (the app's own fonts are registered again with it).
    const int probe = QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
        reinterpret_cast<const char *>(kFontDatabaseProbe), sizeof kFontDatabaseProbe));
    if (probe >= 0)
        QFontDatabase::removeApplicationFont(probe);
    QEvent change(QEvent::FontChange);
    QCoreApplication::sendEvent(engine->viewWidget, &change);
    engine->viewWidget->update();
}

void setNextFrameCallback(Engine *engine, std::function<void()> callback)
{
    if (engine && engine->viewWidget)
        engine->viewWidget->addNextFrameCallback(std::move(callback));
}

void forceRedraw(ViewController *controller)
{
    if (View *view = controllerView(controller))
        view->requestFrame();
}

PluginRegistrar *registrarForPlugin(Engine *engine, const QString &pluginName)
{
    if (!engine)
        return nullptr;
    for (auto &r : engine->registrars)
        if (r->name == pluginName)
            return r.get();
    engine->registrars.push_back(
        std::make_unique<PluginRegistrar>(PluginRegistrar{engine, pluginName}));
    return engine->registrars.back().get();
}

QString registrarPluginName(PluginRegistrar *registrar)
{
    return registrar ? registrar->name : QString();
}

void registerPlugin(PluginRegistrar *registrar)
{
    if (registrar && !registrar->engine->registeredPlugins.contains(registrar->name))
        registrar->engine->registeredPlugins << registrar->name;
}

QStringList registeredPlugins(Engine *engine)
{
    return engine ? engine->registeredPlugins : QStringList();
}

double monitorDpi(int x, int y)
{
    QScreen *screen = QGuiApplication::screenAt(QPoint(x, y));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() : 96.0;
}

void resyncOutputStreams()
{
    std::ios::sync_with_stdio(true);
    std::fflush(stdout);
    std::fflush(stderr);
}

} // namespace tilmo::engine
