// Giving freed heap pages back: at once, once a run of calls has stopped coming, and for
// picture-sized buffers as each is freed; regular expressions matched without machine code.

#include "platform/base/memory.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <vector>

using namespace tilmo;
using namespace std::chrono_literals;

namespace {
// AddressSanitizer brings an allocator of its own: glibc's page release is not what runs.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kGlibcAllocator = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kGlibcAllocator = false;
#else
constexpr bool kGlibcAllocator = true;
#endif
#else
constexpr bool kGlibcAllocator = true;
#endif

double residentAnonymousMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}
// Executable pages not backed by a file: what a pattern compiled to machine code leaves.
int anonymousCodeMappings()
{
    QFile f(QStringLiteral("/proc/self/maps"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    int count = 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        const bool fileBacked = fields.size() >= 6 && fields[5].startsWith('/');
        if (fields.size() >= 2 && fields[1].contains('x') && !fileBacked &&
            !fields.value(5).startsWith('['))
            count += 1;
    }
    return count;
}

constexpr const char *kRegexChild = "--match-in-child";

// Run in a process of its own, as the switch is read once, at the first pattern: sets the
// app's choice, matches a pattern and prints how many code mappings that made.
int matchInChild()
{
    interpretRegularExpressions();
    const int before = anonymousCodeMappings();
    const QRegularExpression mention(QStringLiteral("@[^\\s@]+"));
    const bool matched = mention.match(QStringLiteral("hi @someone there")).hasMatch();
    std::printf("%d %d\n", int(matched), anonymousCodeMappings() - before);
    return 0;
}
} // namespace

class TstMemory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freedPagesBetweenKeptBlocksGoBack()
    {
#if !defined(__GLIBC__)
        QSKIP("the release gives pages back only with glibc's allocator");
#endif
        if (!kGlibcAllocator)
            QSKIP("the sanitizer's allocator stands in for glibc's here");
        if (residentAnonymousMb() < 0)
            QSKIP("no /proc/self/status here");
        // 64 MB in small blocks, one in 64 kept: the rest is free but pinned between them.
        constexpr int kBlocks = 64 * 1024;
        std::vector<std::unique_ptr<char[]>> blocks(kBlocks);
        for (auto &b : blocks) {
            b.reset(new char[1000]);
            std::fill_n(b.get(), 1000, char(1));
        }
        for (int i = 0; i < kBlocks; ++i)
            if (i % 64 != 0)
                blocks[i].reset();
        const double pinned = residentAnonymousMb();
        releaseFreedMemory();
        const double released = residentAnonymousMb();
        QVERIFY2(pinned - released > 30,
                 qPrintable(QStringLiteral("%1 MB -> %2 MB").arg(pinned).arg(released)));
    }

    // After a large decode has come and gone, picture buffers still get pages of their own:
    // freed between others that stay, they go back without a release.
    void pictureBuffersGoBackAsTheyAreFreed()
    {
#if !defined(__GLIBC__)
        QSKIP("the allocator is tuned only with glibc");
#endif
        if (!kGlibcAllocator)
            QSKIP("the sanitizer's allocator stands in for glibc's here");
        if (residentAnonymousMb() < 0)
            QSKIP("no /proc/self/status here");
        tuneAllocator();
        auto touched = [](std::size_t bytes) {
            std::unique_ptr<char[]> b(new char[bytes]);
            std::fill_n(b.get(), bytes, char(1));
            return b;
        };
        touched(8 * 1024 * 1024).reset(); // a decoded background, drawn and dropped
        constexpr int kPictures = 40;
        std::vector<std::unique_ptr<char[]>> pictures;
        for (int i = 0; i < kPictures; ++i)
            pictures.push_back(touched(300 * 1024));
        const double held = residentAnonymousMb();
        for (int i = 0; i < kPictures; i += 2)
            pictures[i].reset();
        const double after = residentAnonymousMb();
        QVERIFY2(held - after > 5,
                 qPrintable(QStringLiteral("%1 MB -> %2 MB").arg(held).arg(after)));
    }

    void regularExpressionsAreInterpreted_data()
    {
        QTest::addColumn<QByteArray>("switchSet"); // empty: not set
        QTest::addColumn<bool>("compiled");
        QTest::newRow("left to the app") << QByteArray() << false;
        QTest::newRow("turned on by the user") << QByteArray("1") << true;
        QTest::newRow("turned off by the user") << QByteArray("0") << false;
    }
    void regularExpressionsAreInterpreted()
    {
        QFETCH(QByteArray, switchSet);
        QFETCH(bool, compiled);
        if (anonymousCodeMappings() < 0)
            QSKIP("no /proc/self/maps here");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_ENABLE_REGEXP_JIT"));
        if (!switchSet.isEmpty())
            env.insert(QStringLiteral("QT_ENABLE_REGEXP_JIT"), QString::fromLatin1(switchSet));
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kRegexChild)});
        QVERIFY(child.waitForFinished(30000));
        const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
        QCOMPARE(out.size(), 2);
        QCOMPARE(out[0], QByteArray("1")); // matched either way
        QCOMPARE(out[1].toInt() > 0, compiled);
    }

    void aRunOfCallsReleasesOnceAfterItStops()
    {
        const auto quiet = std::chrono::milliseconds(int(300 * test::timeScale()));
        const int before = freedMemoryReleases();
        for (int i = 0; i < 5; ++i) {
            releaseFreedMemoryWhenQuiet(quiet);
            QTest::qWait(20);
        }
        QCOMPARE(freedMemoryReleases(), before); // still coming
        QTRY_COMPARE_WITH_TIMEOUT(freedMemoryReleases(), before + 1, int(quiet.count()) * 5);
        QTest::qWait(int(quiet.count()) + 50);
        QCOMPARE(freedMemoryReleases(), before + 1);

        releaseFreedMemoryWhenQuiet(quiet);
        QTRY_COMPARE_WITH_TIMEOUT(freedMemoryReleases(), before + 2, int(quiet.count()) * 5);
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], kRegexChild) == 0)
        return matchInChild();
    QCoreApplication app(argc, argv);
    TstMemory test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_memory.moc"
