// The executable's start-up: its bundle layout, the failure line and exit code; its window and
// its teardown as a user sees them, on a private X server.

#include "host/command_line.h"
#include "tests/engine/x11_host.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using tilmo::test::X11Desktop;

class TstHost : public QObject
{
    Q_OBJECT

    // A copy of the built bundle with some of its files left out or replaced.
    static bool makeBundle(const QString &dir, const QStringList &skip,
                           const QMap<QString, QByteArray> &replace = {})
    {
        const QDir src(QStringLiteral(TILMO_TEST_BUNDLE_DIR));
        QDir(dir).mkpath(QStringLiteral("data"));
        for (const QString &rel :
             {QStringLiteral("tilmo_app"), QStringLiteral("libtilmo_engine.so"),
              QStringLiteral("data/app.so"), QStringLiteral("data/icudtl.dat")}) {
            if (skip.contains(rel))
                continue;
            const QString to = QDir(dir).filePath(rel);
            if (replace.contains(rel)) {
                QFile f(to);
                if (!f.open(QIODevice::WriteOnly) || f.write(replace[rel]) < 0)
                    return false;
                continue;
            }
            if (!QFile::copy(src.filePath(rel), to))
                return false;
            QFile::setPermissions(to, QFile::permissions(src.filePath(rel)));
        }
        // Assets are not needed to start; link them so a started client looks right.
        QFile::link(src.filePath(QStringLiteral("data/assets")),
                    QDir(dir).filePath(QStringLiteral("data/assets")));
        return true;
    }

    // On the private X server when display is given, off screen otherwise.
    static QProcess *launch(const QString &dir, const QStringList &args = {},
                            const QString &workDir = {}, const QString &display = {},
                            const QProcessEnvironment &extra = {})
    {
        auto *p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"),
                   display.isEmpty() ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        // The whole app keeps its sign-ins in the run's own folder.
        env.insert(QStringLiteral("TILMO_STORE_DIR"), QDir(dir).filePath(QStringLiteral("store")));
        env.insert(extra);
        // Nothing listens here: the splash simply reports that the server is unreachable.
        env.insert(QStringLiteral("TILMO_BACKEND_URL"), QStringLiteral("http://127.0.0.1:9"));
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(workDir.isEmpty() ? dir : workDir);
        p->start(QDir(dir).filePath(QStringLiteral("tilmo_app")), args);
        return p;
    }

    // The one window the launcher shows on the private server, once it is shown.
    std::optional<X11Desktop::Window> shownWindow(QProcess *p)
    {
        std::optional<X11Desktop::Window> found;
        tilmo::test::waitUntil(
            [&] {
                const auto windows = desktop_->shownWindows();
                if (windows.size() == 1)
                    found = windows.front();
                return found || p->state() == QProcess::NotRunning;
            },
            60000);
        return found;
    }

    std::unique_ptr<tilmo::test::PrivateXServer> x_;
    std::unique_ptr<X11Desktop> desktop_;

private Q_SLOTS:
    void initTestCase()
    {
        x_ = std::make_unique<tilmo::test::PrivateXServer>(
            tilmo::test::PrivateXServer::For::ChildrenOnly);
        if (x_->running())
            desktop_ = std::make_unique<X11Desktop>(x_->display());
    }

    void brokenBundleExitsWithOne_data()
    {
        QTest::addColumn<QStringList>("skip");
        QTest::addColumn<QString>("garbage");  // a file replaced by junk
        QTest::addColumn<QString>("cutShort"); // a file cut to a quarter of its size
        const QString none;
        const QString app = QStringLiteral("data/app.so");
        QTest::newRow("no app.so") << QStringList{app} << none << none;
        QTest::newRow("no icudtl.dat")
            << QStringList{QStringLiteral("data/icudtl.dat")} << none << none;
        QTest::newRow("app.so not a library") << QStringList{} << app << none;
        QTest::newRow("icudtl.dat not unicode data")
            << QStringList{} << QStringLiteral("data/icudtl.dat") << none;
        // Mapped as it is, its missing pages would kill the process with SIGBUS.
        QTest::newRow("app.so cut short") << QStringList{} << none << app;
    }

    void brokenBundleExitsWithOne()
    {
        QFETCH(QStringList, skip);
        QFETCH(QString, garbage);
        QFETCH(QString, cutShort);
        QTemporaryDir dir;
        QMap<QString, QByteArray> replace;
        if (!garbage.isEmpty())
            replace[garbage] = QByteArray("not what it should be\n");
        if (!cutShort.isEmpty()) {
            QFile whole(QDir(QStringLiteral(TILMO_TEST_BUNDLE_DIR)).filePath(cutShort));
            QVERIFY(whole.open(QIODevice::ReadOnly));
            replace[cutShort] = whole.read(whole.size() / 4);
        }
        QVERIFY(makeBundle(dir.path(), skip, replace));
        std::unique_ptr<QProcess> p(launch(dir.path()));
        QVERIFY(p->waitForFinished(20000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 1);
        QVERIFY(p->readAllStandardError().contains("Failed to create view controller.\n"));
    }

    void wholeBundleStartsAndRuns()
    {
        QTemporaryDir dir;
        QVERIFY(makeBundle(dir.path(), {}));
        // Started from elsewhere: the data folder is found next to the executable.
        std::unique_ptr<QProcess> p(launch(
            dir.path(), {QStringLiteral("--some"), QStringLiteral("args")}, QDir::tempPath()));
        QVERIFY(p->waitForStarted(10000));
        QVERIFY(!p->waitForFinished(2500)); // still running: the window is up
        QVERIFY(!p->readAllStandardError().contains("Failed to create view controller."));
        p->kill();
        p->waitForFinished(5000);
    }

    void argumentsChangeNothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("window title")
            << QStringList{QStringLiteral("-qwindowtitle"), QStringLiteral("X")};
        QTest::newRow("window geometry")
            << QStringList{QStringLiteral("-qwindowgeometry"), QStringLiteral("500x300+300+200")};
        QTest::newRow("platform") << QStringList{QStringLiteral("-platform"),
                                                 QStringLiteral("nosuch")};
        QTest::newRow("display") << QStringList{QStringLiteral("-display"),
                                                QStringLiteral(":bogus")};
    }

    void argumentsChangeNothing()
    {
        // Qt's own options among the arguments are the app's arguments like any other.
        QFETCH(QStringList, args);
        if (!desktop_)
            QSKIP("needs Xvfb to look at the window");
        QTemporaryDir dir;
        QVERIFY(makeBundle(dir.path(), {}));
        std::optional<X11Desktop::Window> plain, with;
        for (auto *window : {&plain, &with}) {
            std::unique_ptr<QProcess> p(
                launch(dir.path(), window == &with ? args : QStringList{}, {}, x_->display()));
            *window = shownWindow(p.get());
            const QByteArray err = p->readAllStandardError();
            QVERIFY2(*window, err.constData());
            p->kill();
            p->waitForFinished(10000);
            // Gone from the screen too, before the next run looks for its window.
            QVERIFY(tilmo::test::waitUntil([&] { return desktop_->shownWindows().isEmpty(); }));
        }
        QCOMPARE(with->title, plain->title);
        QCOMPARE(with->geometry, plain->geometry);
    }

    void closingEndsCleanly_data()
    {
        QTest::addColumn<bool>("wholeApp"); // else an app with an exit routine of its own
        QTest::newRow("exit routines run") << false;
        QTest::newRow("the whole app") << true;
    }

    void closingEndsCleanly()
    {
        // Exit routines (the audio player's waits out its retired players) run only when the
        // application object goes.
        QFETCH(bool, wholeApp);
        if (!desktop_)
            QSKIP("needs Xvfb to close the window as a user does");
        QTemporaryDir dir;
        QMap<QString, QByteArray> replace;
        if (!wholeApp) {
            QFile app(QStringLiteral(TILMO_TEST_POST_ROUTINE_APP));
            QVERIFY(app.open(QIODevice::ReadOnly));
            replace[QStringLiteral("data/app.so")] = app.readAll();
        }
        QVERIFY(makeBundle(dir.path(), {}, replace));
        const QString marker = dir.filePath(QStringLiteral("post-routine-ran"));
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("TILMO_TEST_POST_ROUTINE_MARKER"), marker);
        std::unique_ptr<QProcess> p(launch(dir.path(), {}, {}, x_->display(), extra));
        const std::optional<X11Desktop::Window> window = shownWindow(p.get());
        QVERIFY(window);
        desktop_->askToClose(window->id);
        QVERIFY(p->waitForFinished(int(60000 * tilmo::test::timeScale())));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
        if (!wholeApp)
            QVERIFY(QFile::exists(marker));
    }

    void argumentsAfterTheProgramPath_data()
    {
        QTest::addColumn<QStringList>("argv");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("none") << QStringList{QStringLiteral("tilmo_app")} << QStringList{};
        QTest::newRow("two in order")
            << QStringList{QStringLiteral("/x/tilmo_app"), QStringLiteral("b"), QStringLiteral("a")}
            << QStringList{QStringLiteral("b"), QStringLiteral("a")};
        QTest::newRow("non-ascii")
            << QStringList{QStringLiteral("tilmo_app"), QStringLiteral("غرفة")}
            << QStringList{QStringLiteral("غرفة")};
    }

    void argumentsAfterTheProgramPath()
    {
        QFETCH(QStringList, argv);
        QFETCH(QStringList, expected);
        std::vector<QByteArray> storage;
        std::vector<char *> raw;
        for (const QString &a : argv)
            storage.push_back(a.toLocal8Bit());
        for (auto &s : storage)
            raw.push_back(s.data());
        QCOMPARE(tilmo::host::collectCommandLineArguments(int(raw.size()), raw.data()), expected);
    }
};

QTEST_MAIN(TstHost)
#include "tst_host.moc"
