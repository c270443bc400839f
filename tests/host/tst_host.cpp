// The executable's start-up: its bundle layout, the failure line and exit code.

#include "host/command_line.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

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

    static QProcess *launch(const QString &dir, const QStringList &args = {},
                            const QString &workDir = {})
    {
        auto *p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Nothing listens here: the splash simply reports that the server is unreachable.
        env.insert(QStringLiteral("TILMO_BACKEND_URL"), QStringLiteral("http://127.0.0.1:9"));
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(workDir.isEmpty() ? dir : workDir);
        p->start(QDir(dir).filePath(QStringLiteral("tilmo_app")), args);
        return p;
    }

private Q_SLOTS:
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
