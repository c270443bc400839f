// The engine's C interface as a host without Qt of its own uses it (the Win32 host): the
// project's UTF-8 texts in, a view out, the next-frame callback and the plugin registrars.

#include "platform/engine/engine_c_api.h"

#include "platform/engine/engine.h"
#include "tests/engine/x11_host.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <vector>

namespace {

struct ControllerRelease
{
    void operator()(TilmoViewController *controller) const
    {
        tilmo_view_controller_destroy(controller);
    }
};
using Controller = std::unique_ptr<TilmoViewController, ControllerRelease>;

const QByteArray kDataDir = QByteArrayLiteral(TILMO_TEST_BUNDLE_DIR "/data");

struct Project
{
    QByteArray assets = kDataDir + "/assets";
    QByteArray icu = kDataDir + "/icudtl.dat";
    QByteArray app = TILMO_TEST_STILL_APP;
    QByteArray entrypoint;
    std::vector<QByteArray> arguments;

    Controller create(int width = 400, int height = 300) const
    {
        std::vector<const char *> argv;
        for (const QByteArray &argument : arguments)
            argv.push_back(argument.constData());
        const TilmoEngineProject project{assets.constData(),     icu.constData(), app.constData(),
                                         entrypoint.constData(), argv.data(),     int(argv.size())};
        return Controller(tilmo_view_controller_create(width, height, &project));
    }
};

QWidget *viewWidget(TilmoViewController *controller)
{
    void *native = tilmo_view_get_native_window(tilmo_view_controller_get_view(controller));
    return native ? QWidget::find(reinterpret_cast<WId>(native)) : nullptr;
}

// The host window's own background: wherever it shows, the view is not drawn there.
constexpr QRgb kHostBackground = 0xFF00FF;

} // namespace

class TstEngineCApi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsQtForAHostThatHasNone()
    {
        if (QCoreApplication::instance())
            QSKIP("Qt was started by an earlier test function");
        Controller controller = Project().create();
        QVERIFY(controller);
        QVERIFY(qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    void handsTheProjectToTheAppCode()
    {
        Project project;
        project.arguments = {QByteArrayLiteral("--room"), QStringLiteral("غرفة 7").toUtf8()};
        Controller controller = project.create(400, 300);
        QVERIFY(controller);
        QVERIFY(tilmo_view_controller_get_engine(controller.get()));
        // The native window is the view the app code built into.
        QWidget *view = viewWidget(controller.get());
        QVERIFY(view);
        QVERIFY(view->findChild<QWidget *>(QStringLiteral("stillLabel")));
        QCOMPARE(view->property("entrypointArguments").toStringList(),
                 QStringList({QStringLiteral("--room"), QStringLiteral("غرفة 7")}));
        QCOMPARE(view->property("assetDirectory").toString(), QString::fromUtf8(project.assets));
        QCOMPARE(view->size() * view->devicePixelRatioF(), QSize(400, 300));
    }

    void noControllerWhenTheEngineCannotStart_data()
    {
        QTest::addColumn<QByteArray>("icu");
        QTest::addColumn<QByteArray>("app");
        QTest::addColumn<QByteArray>("entrypoint");
        const Project good;
        QTest::newRow("no Unicode data") << kDataDir + "/missing.dat" << good.app << QByteArray();
        QTest::newRow("no app code") << good.icu << kDataDir + "/missing.so" << QByteArray();
        QTest::newRow("app code without that entry")
            << good.icu << good.app << QByteArrayLiteral("no_such_entry");
    }

    void noControllerWhenTheEngineCannotStart()
    {
        QFETCH(QByteArray, icu);
        QFETCH(QByteArray, app);
        QFETCH(QByteArray, entrypoint);
        Project project;
        project.icu = icu;
        project.app = app;
        project.entrypoint = entrypoint;
        Controller controller = project.create();
        QVERIFY(!controller);
        // What the host then asks of the missing controller answers nothing.
        QVERIFY(!tilmo_view_controller_get_engine(controller.get()));
        QVERIFY(!tilmo_view_controller_get_view(controller.get()));
    }

    void appCodeCutShortIsRefused_data()
    {
        QTest::addColumn<qint64>("keep"); // bytes kept; negative: that many less than half
        QTest::newRow("within the ELF header") << qint64(20);
        QTest::newRow("within the program headers") << qint64(200);
        QTest::newRow("within the loadable segments") << qint64(-1);
    }

    void appCodeCutShortIsRefused()
    {
        // Mapped as it is, a library cut short kills the process on the first missing page.
        QFETCH(qint64, keep);
        QFile whole(QStringLiteral(TILMO_TEST_STILL_APP));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        QTemporaryDir dir;
        QFile cut(dir.filePath(QStringLiteral("app.so")));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(bytes.left(keep >= 0 ? keep : bytes.size() / 2 + keep));
        cut.close();
        Project project;
        project.app = cut.fileName().toUtf8();
        QVERIFY(!project.create());
    }

    void nextFrameCallbackRunsOnceWithItsUserData()
    {
        Controller controller = Project().create();
        QVERIFY(controller);
        struct Calls
        {
            int count = 0;
        } calls;
        tilmo_engine_set_next_frame_callback(
            tilmo_view_controller_get_engine(controller.get()),
            [](void *user_data) { ++static_cast<Calls *>(user_data)->count; }, &calls);
        tilmo_view_controller_force_redraw(controller.get());
        QTRY_COMPARE_WITH_TIMEOUT(calls.count, 1, 5000);
        tilmo_view_controller_force_redraw(controller.get());
        QTest::qWait(100);
        QCOMPARE(calls.count, 1);
    }

    void pluginsCountOnceTheirLibraryRegistered()
    {
        Controller controller = Project().create();
        QVERIFY(controller);
        TilmoEngine *engine = tilmo_view_controller_get_engine(controller.get());
        TilmoPluginRegistrar *audio = tilmo_engine_get_registrar_for_plugin(engine, "tilmo_audio");
        TilmoPluginRegistrar *store = tilmo_engine_get_registrar_for_plugin(engine, "tilmo_store");
        tilmo_engine_get_registrar_for_plugin(engine, "tilmo_voice"); // asked for, never used
        QVERIFY(audio && store && audio != store);
        QCOMPARE(tilmo_engine_get_registrar_for_plugin(engine, "tilmo_audio"), audio);
        tilmo_plugin_registrar_register_plugin(store);
        tilmo_plugin_registrar_register_plugin(audio);
        tilmo_plugin_registrar_register_plugin(audio);
        // The C handles are the engine's own objects.
        QCOMPARE(
            tilmo::engine::registeredPlugins(reinterpret_cast<tilmo::engine::Engine *>(engine)),
            QStringList({QStringLiteral("tilmo_store"), QStringLiteral("tilmo_audio")}));
    }

    void attachedViewIsAVisibleChild()
    {
        Controller controller = Project().create(400, 300);
        QVERIFY(controller);
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server (Xvfb) to attach the view natively");
        TilmoEngine *engine = tilmo_view_controller_get_engine(controller.get());
        const auto child = uint32_t(reinterpret_cast<uintptr_t>(
            tilmo_view_get_native_window(tilmo_view_controller_get_view(controller.get()))));
        QVERIFY(child);
        tilmo::test::X11HostWindow host(QSize(400, 300), kHostBackground);
        QVERIFY(host.valid());
        // Handed out as a child window, never as a window of its own.
        QVERIFY(host.parentOf(child) != host.root());
        QWidget *view = viewWidget(controller.get());
        QVERIFY(view && view->windowHandle() && !view->windowHandle()->isTopLevel());

        // The host's start-up order: attach, ask for the first frame, show on it.
        host.attachChild(child);
        struct FirstFrame
        {
            tilmo::test::X11HostWindow *host;
            bool shown = false;
        } firstFrame{&host};
        tilmo_engine_set_next_frame_callback(
            engine,
            [](void *user_data) {
                auto *frame = static_cast<FirstFrame *>(user_data);
                frame->host->show();
                frame->shown = true;
            },
            &firstFrame);
        tilmo_view_controller_force_redraw(controller.get());
        QTRY_VERIFY_WITH_TIMEOUT(firstFrame.shown, 5000);

        QCOMPARE(host.parentOf(child), host.window());
        QTRY_VERIFY_WITH_TIMEOUT(host.viewable(child), 5000);
        // The view has drawn over the whole client area.
        QTRY_VERIFY_WITH_TIMEOUT(tilmo::test::drawnOver(host.image(), kHostBackground), 5000);
        QVERIFY(view->findChild<QWidget *>(QStringLiteral("stillLabel"))->isVisible());
    }

    void theAppsSplashDrawsInsideTheHost()
    {
        // The whole app, as the shipped host starts it: a process of its own, so the app's
        // process-wide settings stay out of this one.
        Controller probe = Project().create();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server (Xvfb) to attach the view natively");
        QTemporaryDir dir;
        const QString shot = dir.filePath(QStringLiteral("host.png"));
        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Nothing listens here: the splash reports that the server is unreachable.
        env.insert(QStringLiteral("TILMO_BACKEND_URL"), QStringLiteral("http://127.0.0.1:9"));
        env.insert(QStringLiteral("TILMO_STORE_DIR"), dir.filePath(QStringLiteral("store")));
        host.setProcessEnvironment(env);
        host.start(QStringLiteral(TILMO_TEST_X11_VIEW_HOST), {QString::fromUtf8(kDataDir), shot});
        QVERIFY(host.waitForFinished(int(60000 * tilmo::test::timeScale())));
        QCOMPARE(host.exitCode(), 0);
        QCOMPARE(host.readAllStandardOutput(), QByteArray("view child_of_host=1 viewable=1\n"));
        const QImage image(shot);
        QCOMPARE(image.size(), QSize(1280, 720));
        QVERIFY(tilmo::test::drawnOver(image, kHostBackground));
        // The splash's night sky, not a light default window.
        QVERIFY(qGray(image.pixel(40, 360)) < 80);
        tilmo::test::saveScreenshot(image, QStringLiteral("c_api_host_splash"));
    }

    void releasingTheLastControllerEndsQt()
    {
        // The host releases its controller when its window goes; Qt's exit routines (the
        // audio player's among them) must run then, before the process ends.
        static int exitRoutines = 0;
        exitRoutines = 0;
        Controller first = Project().create();
        QVERIFY(first);
        qAddPostRoutine([] { ++exitRoutines; });
        Controller second = Project().create();
        QVERIFY(second);
        second.reset();
        QVERIFY(QCoreApplication::instance());
        QCOMPARE(exitRoutines, 0);
        first.reset();
        QVERIFY(!QCoreApplication::instance());
        QCOMPARE(exitRoutines, 1);
        // A host may start again.
        QVERIFY(Project().create());
    }

    void aFontInstalledLaterIsFoundAfterAReload()
    {
        Controller controller = Project().create();
        QVERIFY(controller);
        const QString installed = QStringLiteral("TilmoInstalledLater");
        const QString appsOwn = QStringLiteral("TilmoAppOwnFont");
        QVERIFY(QFontDatabase::addApplicationFont(
                    QStringLiteral(TILMO_TEST_FONT_DIR "/TilmoAppOwnFont.ttf")) >= 0);
        QVERIFY(!QFontDatabase::families().contains(installed));

        // Installed for the user while the program runs (the home is this run's own).
        const QString userFonts = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/fonts");
        QVERIFY(QDir().mkpath(userFonts));
        QVERIFY(QFile::copy(QStringLiteral(TILMO_TEST_FONT_DIR "/TilmoInstalledLater.ttf"),
                            userFonts + QStringLiteral("/installed_later.ttf")));
        QVERIFY(!QFontDatabase::families().contains(installed));

        tilmo_engine_reload_system_fonts(tilmo_view_controller_get_engine(controller.get()));
        const QStringList families = QFontDatabase::families();
        QVERIFY(families.contains(installed));
        QVERIFY(families.contains(appsOwn));
        QVERIFY(!families.contains(QStringLiteral("TilmoEngineFontProbe")));
        QCOMPARE(QFontInfo(QFont(installed)).family(), installed);
    }

    void leavesTopLevelMessagesToTheHost()
    {
        Controller controller = Project().create();
        QVERIFY(controller);
        intptr_t result = 12345;
        QVERIFY(!tilmo_view_controller_handle_top_level_window_message(
            controller.get(), nullptr, 0x001D /* a font change */, 0, 0, &result));
        QCOMPARE(result, intptr_t(12345));
    }
};

int main(int argc, char **argv)
{
    // Before Qt starts: the view is attached by native calls, which need a real display; the
    // user's fonts (and fontconfig's cache of them) are this run's own.
    tilmo::test::PrivateXServer display;
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("share")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toLocal8Bit());
    TstEngineCApi test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_engine_c_api.moc"
