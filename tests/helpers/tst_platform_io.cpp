// The desktop helpers: the audio picker's helper process and its output, the size-limited
// file read, and which addresses reach the browser.

#include "platform/base/failure.h"
#include "platform/io/platform_io_native.h"
#include "tests/support/await.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace tilmo;

namespace {

// 10 * 1024 * 1024 bytes. The limit is inclusive: readLimit expects a file of 10485760 bytes to
// come back with its content and one of 10485761 without it.
constexpr qint64 kSongLimit = 10485760;

// A stand-in for PowerShell: records its arguments, writes `output` and some error text,
// and exits with a failure code the caller must ignore.
QString writeStandIn(const QTemporaryDir &dir, const QByteArray &output)
{
    // The script finds its own folder through $0 and puts args.txt beside itself, so `dir` must
    // outlive the helper run: QTemporaryDir removes the folder when it is destroyed.
    const QString path = dir.filePath(QStringLiteral("picker.sh"));
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    // `output` is unescaped twice, first as a C++ literal and then as the format of the shell's
    // printf. "\\r\\n" in a test reaches printf as \r\n and leaves as CR LF; one printed backslash
    // takes four in the C++ source. A single quote or a percent sign in `output` would change the
    // script itself.
    script.write(
        "#!/bin/sh\n"
        "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$(dirname \"$0\")/args.txt\"; done\n"
        "cat > /dev/null\n" // stdin must be closed, or this would hang
        "printf '" +
        output +
        "'\n"
        "echo 'some warning' >&2\n"
        "exit 3\n");
    // Closing flushes the buffered text, and some systems refuse to execute a file that is still
    // open for writing.
    script.close();
    // A newly created file has no execute bit, and without it the #! line is never reached.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

// Checks the desktop helpers from the outside. Asynchronous calls go through test::await, which
// hands back the value or throws the Failure, so tests read as straight code. The picker override
// and the address opener are set through global functions and stay set between tests; a test that
// depends on one installs its own first.
class TstPlatformIo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pickerOutput_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("cancelled") << "" << QStringList();
        QTest::newRow("blank lines only") << " \r\n\r\n  \n" << QStringList();
        QTest::newRow("three in order")
            << "C:\\Music\\b.mp3\r\nC:\\Music\\a.wav\r\nD:\\c d.flac\r\n"
            << QStringList{"C:\\Music\\b.mp3", "C:\\Music\\a.wav", "D:\\c d.flac"};
        // Pieces are trimmed at the ends but not inside, and the last path counts even without a
        // line break after it.
        QTest::newRow("blank pieces dropped")
            << "\n  C:\\x.ogg  \n\n\r\nC:\\y.aac" << QStringList{"C:\\x.ogg", "C:\\y.aac"};
    }

    void pickerOutput()
    {
        QFETCH(QString, output);
        QFETCH(QStringList, paths);
        QCOMPARE(parseAudioPickerOutput(output), paths);
    }

    void windowsPickerRunsPowerShellByItsAbsolutePath()
    {
        // The command is only built and inspected here, never started, so the test needs no
        // Windows.
        const HelperProgram helper = windowsAudioPickerProgram();
        QVERIFY(helper.program.endsWith(QLatin1String("powershell.exe")));
        QVERIFY(helper.program.contains(QLatin1String("WindowsPowerShell")));
        // In a path such as C:\... index 1 is the colon; in a bare powershell.exe it is 'o'. The
        // endsWith check above guarantees that the string is long enough for at(1).
        QVERIFY(helper.program.at(1) == QLatin1Char(':')); // a drive path, not a bare name
        QCOMPARE(helper.arguments.size(), 4);
        // The order matters: PowerShell takes what follows -Command as the script, so switches
        // must come before it. -STA gives the single-threaded apartment that Windows file dialogs
        // require, and -NoProfile keeps profile scripts from adding to the output.
        QCOMPARE(helper.arguments.mid(0, 3), (QStringList{"-NoProfile", "-STA", "-Command"}));
        // Filters named in Arabic, the user's music folder first.
        QVERIFY(helper.arguments[3].contains(QStringLiteral(
            "$d.Filter = 'ملفات الصوت|*.mp3;*.wav;*.m4a;*.ogg;*.aac;*.flac|كل الملفات|*.*'")));
        QVERIFY(helper.arguments[3].contains(
            QLatin1String("$d.InitialDirectory = [Environment]::GetFolderPath('MyMusic')")));
        // Character 10 is the line feed, the separator parseAudioPickerOutput splits on.
        QVERIFY(helper.arguments[3].contains(QLatin1String("$d.FileNames -join [char]10")));
    }

    void runnerReturnsTheChosenPathsAndIgnoresExitAndErrors()
    {
        QTemporaryDir dir;
        const QString script =
            writeStandIn(dir, "/music/one.mp3\\r\\n\\r\\n/music/two words.wav\\n/music/3.flac\\n");
        const HelperProgram helper{script, windowsAudioPickerProgram().arguments};
        const QStringList paths = test::await(runAudioPicker(helper));
        QCOMPARE(paths, (QStringList{"/music/one.mp3", "/music/two words.wav", "/music/3.flac"}));
        QFile args(dir.filePath(QStringLiteral("args.txt")));
        QVERIFY(args.open(QIODevice::ReadOnly));
        const QString recorded = QString::fromUtf8(args.readAll());
        // Every argument arrived as one piece, the script with its quotes and semicolons intact.
        QCOMPARE(recorded, helper.arguments.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }

    void helperOutputIsReadAsUtf8()
    {
        // The helper is told to write UTF-8, and what it writes is read as UTF-8: names in
        // Arabic (or any script outside the console's code page) come back whole.
        QVERIFY(windowsAudioPickerProgram().arguments[3].startsWith(
            QLatin1String("[Console]::OutputEncoding = [System.Text.Encoding]::UTF8; ")));
        QTemporaryDir dir;
        const QString arabic = QStringLiteral("C:\\أغاني\\سهرة رمضان.mp3");
        // Four backslashes here are two for printf, which prints one, giving the same path as
        // `arabic`.
        const QString script =
            writeStandIn(dir, QStringLiteral("C:\\\\أغاني\\\\سهرة رمضان.mp3\\r\\n").toUtf8());
        const QStringList paths = test::await(runAudioPicker(HelperProgram{script, {}}));
        QCOMPARE(paths, QStringList{arabic});
    }

    void fileIsReadOffTheUiThread()
    {
        // A pipe nobody writes to yet: opening it blocks until a writer comes. The writer
        // waits for the UI thread to handle a timer first; a read on the UI thread would
        // hold that timer back until the writer gave up.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("song.pipe"));
        QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        // Both flags cross threads: the timer sets uiTicked on the UI thread, and the writer reads
        // it and sets sawTick.
        std::atomic<bool> uiTicked{false};
        std::atomic<bool> sawTick{false};
        QTimer::singleShot(10, [&uiTicked] { uiTicked = true; });
        std::thread writer([&] {
            // At most 300 waits of 10 ms, about 3 seconds. The cap turns a blocked UI thread into
            // a failed check instead of a test that hangs.
            for (int i = 0; i < 300 && !uiTicked; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Taken before the pipe is opened, because opening it releases the reader, and a timer
            // held back until then could still fire and look punctual.
            sawTick = uiTicked.load();
            QFile pipe(path);
            if (pipe.open(QIODevice::WriteOnly))
                pipe.write("abc");
        });
        const LocalFileRead read = test::await(platformReadLocalFile(path, kSongLimit));
        // Join before any check: a failing QVERIFY returns from the function, and destroying a
        // thread that is still joinable ends the whole process.
        writer.join();
        QVERIFY(sawTick);
        QCOMPARE(read.bytes.value_or(QByteArray()), QByteArray("abc"));
        QCOMPARE(read.length, qint64(3));
    }

    void platformRoutineUsesTheInjectedHelper()
    {
        QTemporaryDir dir;
        const QString script = writeStandIn(dir, "");
        setAudioPickerOverride(HelperProgram{script, {}});
        const QStringList cancelled = test::await(platformPickAudioFiles());
        // Cleared before the checks, since a failing one returns early and would leave the
        // override in place for later tests.
        setAudioPickerOverride(std::nullopt);
        QVERIFY(cancelled.isEmpty());
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("args.txt"))) ==
                false); // no arguments given
    }

    void helperThatCannotStartFails_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("missing file") << "/nonexistent/powershell.exe";
        // A PATH search would find sh, and `sh -c "echo x"` would succeed with the path "x", so
        // this row fails as soon as bare names are looked up.
        QTest::newRow("bare name is never searched") << "sh";
    }

    void helperThatCannotStartFails()
    {
        QFETCH(QString, program);
        // Stays empty if nothing is thrown, so the prefix check below also catches a helper that
        // started after all.
        QString error;
        try {
            test::await(runAudioPicker(
                HelperProgram{program, {QStringLiteral("-c"), QStringLiteral("echo x")}}));
        } catch (const Failure &f) {
            error = f.text();
        }
        QVERIFY2(error.startsWith(QLatin1String("ProcessException")), qPrintable(error));
    }

    void readLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("hasBytes");
        QTest::newRow("exactly the limit") << kSongLimit << true;
        QTest::newRow("one byte over") << kSongLimit + 1 << false;
        // An empty file yields bytes that are present but empty, which is different from the
        // absent bytes of a refused file.
        QTest::newRow("empty") << qint64(0) << true;
        QTest::newRow("small") << qint64(5) << true;
    }

    void readLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, hasBytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("song.mp3"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray content(size, 'a');
        // A distinct last byte shows up a wrong tail. The guard keeps the empty row from writing
        // at index -1.
        if (size > 0)
            content[size - 1] = 'z';
        file.write(content);
        file.close();
        const LocalFileRead read = test::await(platformReadLocalFile(path, kSongLimit));
        // The length is reported even when the bytes are withheld.
        QCOMPARE(read.length, size);
        QCOMPARE(bool(read.bytes), hasBytes);
        if (hasBytes)
            QCOMPARE(*read.bytes, content);
    }

    void fileThatKeepsGrowingIsNotReadPastTheLimit()
    {
        // /dev/zero reports no size and never ends: only the limit stops the read.
        if (!QFile::exists(QStringLiteral("/dev/zero")))
            QSKIP("no endless file here");
        const LocalFileRead read =
            test::await(platformReadLocalFile(QStringLiteral("/dev/zero"), 4096));
        QVERIFY(!read.bytes);
        // 4096 + 1: reading a single byte beyond the limit is enough to tell a file that is too
        // long from one that just fits.
        QCOMPARE(read.length, qint64(4097));
    }

    void missingFileFails()
    {
        QString error;
        try {
            test::await(platformReadLocalFile(QStringLiteral("/nonexistent/song.mp3"), kSongLimit));
        } catch (const Failure &f) {
            error = f.text();
        }
        QVERIFY2(error.startsWith(QLatin1String("FileSystemException")), qPrintable(error));
        QVERIFY(error.contains(QLatin1String("/nonexistent/song.mp3")));
    }

    void onlyWebAddressesReachTheBrowser_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https with a path") << "https://updates.example/tilmo/setup.exe" << true;
        QTest::newRow("http") << "http://127.0.0.1:8787/updates/download" << true;
        QTest::newRow("scheme in capitals") << "HTTPS://updates.example/x" << true;
        QTest::newRow("local file") << "file:///C:/Windows/System32/calc.exe" << false;
        QTest::newRow("windows path") << "C:\\Windows\\System32\\calc.exe" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("other scheme") << "ftp://updates.example/x" << false;
        // A web scheme alone is not enough; the address must also name a host.
        QTest::newRow("no host") << "https://" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("relative") << "/updates/download" << false;
    }

    void onlyWebAddressesReachTheBrowser()
    {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        // The recorder replaces the real opener, so no browser starts. Its count shows that a
        // refused address was stopped before the opener, not merely reported as false.
        QList<QUrl> seen;
        setExternalUrlOpener([&seen](const QUrl &u) {
            seen << u;
            return true;
        });
        QCOMPARE(test::await(platformOpenExternalUrl(url)), opened);
        QCOMPARE(seen.size(), opened ? 1 : 0);
    }

    void openerFailuresBecomeFalse()
    {
        setExternalUrlOpener([](const QUrl &) { return false; });
        QCOMPARE(test::await(platformOpenExternalUrl(QStringLiteral("https://x.example"))), false);
        // An exception from the opener must also end as false; if it got through await, it would
        // fail this test.
        setExternalUrlOpener([](const QUrl &) -> bool { throw std::runtime_error("no opener"); });
        QCOMPARE(test::await(platformOpenExternalUrl(QStringLiteral("https://x.example"))), false);
    }
};

QTEST_MAIN(TstPlatformIo)
#include "tst_platform_io.moc"
