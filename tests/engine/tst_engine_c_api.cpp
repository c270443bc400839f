// The engine's C interface as a host without Qt of its own uses it (the Win32 host): the
// project's UTF-8 texts in, a view out, the next-frame callback and the plugin registrars.

#include "platform/engine/engine_c_api.h"

#include "platform/engine/engine.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QWidget>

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

QTEST_APPLESS_MAIN(TstEngineCApi)
#include "tst_engine_c_api.moc"
