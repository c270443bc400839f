// The protected file store: round trips, sealing on disk, atomic replacement, damaged and
// foreign files set aside, and where the key lives (keyring, key file, a keyring that hangs).

#include "platform/base/async.h"
#include "platform/base/config.h"
#include "platform/base/failure.h"
#include "platform/store/protected_file_store.h"
#include "platform/store/store_crypto.h"
#include "tests/support/await.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <unistd.h>

using namespace tilmo;
using namespace std::chrono_literals;

namespace {

// Never emitted: a call waiting on it hangs like a keyring that never answers.
SettleSignal &never()
{
    // Allocated on first use and never deleted, so a coroutine still suspended on it when a test
    // ends, or at exit, does not see its sender destroyed.
    static auto *signal = new SettleSignal;
    return *signal;
}

// A keyring in memory whose behaviour a test can change between calls. Both calls count
// themselves, then wait in answer(), then look at the mode. A test holds it by shared_ptr and
// hands it to several stores in turn, so its entries outlast each store as a desktop keyring's
// outlast a run.
class FakeKeyring : public Keyring
{
public:
    // Working stores and finds entries, Hanging suspends a call for good, and Unavailable answers,
    // but without success: a read carries an error text, a write just keeps the default status.
    enum class Mode { Working, Hanging, Unavailable };
    Mode mode = Mode::Working;
    std::chrono::milliseconds delay{0};
    QHash<QString, QByteArray> entries;
    int reads = 0;
    int writes = 0;

    QCoro::Task<Result> read(QString name) override
    {
        // Counted before the wait, so a call that hangs is counted too. keyringThatNeverAnswers
        // depends on this when it checks that the keyring is not asked a second time.
        ++reads;
        co_await answer();
        Result r;
        // The status keeps its default here, which must stay distinct from NotFound. NotFound
        // tells the store that its key is gone and the file goes aside; an error means the key is
        // out of reach and the file stays.
        if (mode == Mode::Unavailable) {
            r.error = QStringLiteral("no keyring");
        } else if (entries.contains(name)) {
            r.status = Status::Found;
            r.secret = entries.value(name);
        } else {
            r.status = Status::NotFound;
        }
        co_return r;
    }

    QCoro::Task<Result> write(QString name, QByteArray secret) override
    {
        ++writes;
        co_await answer();
        Result r;
        // In Unavailable mode nothing is inserted and the default Result goes back, so the caller
        // can tell that the key was not saved.
        if (mode == Mode::Working) {
            entries.insert(name, secret);
            r.status = Status::Found;
        }
        co_return r;
    }

private:
    // Hanging takes precedence over the delay. With Working and a delay of zero there is no wait
    // at all.
    QCoro::Task<> answer()
    {
        if (mode == Mode::Hanging)
            co_await qCoro(&never(), &SettleSignal::settled);
        else if (delay.count() > 0)
            co_await tilmo::delay(delay);
    }
};

// Runs the read to its end on the event loop. An absent key gives nullopt, which is not the same
// as a stored empty string; a Failure passes through to the test.
std::optional<QString> readKey(KeyValueStore &store, const QString &key)
{
    return test::await(store.read(key));
}

// Turns a failing read into its message. An empty result means that the read succeeded, whether or
// not the key was there; exceptions other than Failure are not caught.
QString readFailure(KeyValueStore &store, const QString &key)
{
    try {
        test::await(store.read(key));
    } catch (const Failure &f) {
        return f.text();
    }
    return QString();
}

// A file that is missing or cannot be opened gives the same empty array as an empty file, so a
// comparison proves something only against known, non-empty bytes.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole contents, and the bytes reach the disk when the QFile is destroyed at the
// end. QVERIFY returns from this helper alone, so the test that called it runs on, already marked
// as failed.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Finds damaged files by the suffix they get when moved away. It matches store files and key files
// alike, so a test that damages both expects two.
QStringList asideFiles(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("*.unreadable-*")}, QDir::Files);
}

// What a write leaves beside the store while it runs: its sealed new copy (and, while a key is
// made, the new key file) under a temporary name.
QStringList strayCopies(const QString &dir)
{
    QStringList stray;
    // The pattern needs a dot after the full name, so protected_store.dat itself does not match
    // while protected_store.dat.QxWzRt does. Files set aside match as well and are filtered out
    // below, because they are meant to stay.
    for (const char *name : {ProtectedFileStore::kFileName, ProtectedFileStore::kKeyFileName})
        for (const QString &file : QDir(dir).entryList({QLatin1String(name) + QStringLiteral(".*")},
                                                       QDir::Files | QDir::Hidden))
            if (!file.contains(QLatin1String(".unreadable-")))
                stray << file;
    return stray;
}

// Mixes Latin and Arabic letters, so messages and files are searched for a value that takes
// several bytes per letter in UTF-8, and the Latin part can also be looked for alone.
const QString kSecret = QStringLiteral("owner-pass-سر-7731");

// Child process: starts replacing the store and dies before the new file takes its place.
int crashDuringWrite(const QString &dir)
{
    ProtectedFileStore store(dir);
    // _exit runs no destructors and flushes nothing, so the store gets no chance to tidy up. The
    // exit code tells the parent how far the child came: 42 from the hook, 2 if the write threw, 3
    // if it finished without the process ending in the hook.
    store.setBeforeCommitHook([] { ::_exit(42); });
    try {
        test::await(store.write(QStringLiteral("k"), QStringLiteral("new value")));
    } catch (...) {
        return 2;
    }
    return 3;
}

// The value follows from name and index alone, so the parent process can work out what a child
// wrote without being told. For "a" and 3 it is "a-3-" followed by 4000 Arabic letters.
QString writerValue(const QString &name, int i)
{
    // Large enough that a write takes a while, so a kill often lands inside one.
    return QStringLiteral("%1-%2-").arg(name).arg(i) + QString(4000, QChar(0x0633));
}

// Child process: writes name_0, name_1... (up to `count`), one read-modify-write each, and
// says "wrote i" after each one is on disk.
int writeMany(const QString &dir, const QString &name, int count)
{
    // One store object serves the whole run, so with a second writer on the same folder each write
    // has to take in what the other process has saved since.
    ProtectedFileStore store(dir);
    for (int i = 0; i < count; ++i) {
        try {
            test::await(
                store.write(name + QLatin1Char('_') + QString::number(i), writerValue(name, i)));
        } catch (const Failure &f) {
            fprintf(stderr, "write %d failed: %s\n", i, qPrintable(f.text()));
            return 2;
        }
        printf("wrote %d\n", i);
        // Output to a pipe is held back in a buffer. Without the flush the parent would see the
        // numbers late, and a kill would lose those still in the buffer.
        fflush(stdout);
    }
    return 0;
}

// The highest "wrote i" a writer printed, or -1.
int lastWritten(const QByteArray &output)
{
    // Taking the maximum keeps a line cut off by a kill harmless: "wrote 11" followed by a torn
    // "wrote 1" still gives 11. A torn number can be too low but never too high.
    int last = -1;
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith("wrote "))
            last = std::max(last, line.mid(6).toInt());
    return last;
}

} // namespace

// Each test works in a folder of its own, made by init(). A second ProtectedFileStore on the same
// folder stands for a new run of the app or for another process, so what it reads has come from
// the disk and not from the first object's memory.
class TstProtectedStore : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> tmp;
    // The store's folder, two levels below the temporary one. init() does not create it, so stores
    // have to make the path themselves.
    QString dir;

private Q_SLOTS:
    void init()
    {
        // Replacing the pointer deletes the previous test's folder with its contents, so no key or
        // store file carries over.
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        dir = tmp->filePath(QStringLiteral("TILMO/tilmo_app"));
    }

    void roundTripAndPersistence()
    {
        // One entry for each thing that could break the format: a key with URL characters, JSON
        // with non-Latin text, an empty value, and 20000 letters of two bytes each in UTF-8.
        const QHash<QString, QString> values{
            {QStringLiteral("tilmo_last_avatar"), QStringLiteral("7")},
            {QStringLiteral("tilmo_login_v1_https://a.example_2_list"),
             QStringLiteral(R"([{"nickname":"سارة","type":"member","password":"x"}])")},
            {QStringLiteral("empty"), QString()},
            {QStringLiteral("long"), QString(20000, QChar(0x0628))},
        };
        {
            ProtectedFileStore store(dir);
            // Neither the folder nor a store file exists yet. That counts as an empty store and
            // not as a failure.
            QCOMPARE(readKey(store, QStringLiteral("missing")), std::nullopt);
            for (auto it = values.begin(); it != values.end(); ++it)
                test::await(store.write(it.key(), it.value()));
            test::await(store.write(QStringLiteral("tilmo_last_avatar"), QStringLiteral("9")));
            QCOMPARE(readKey(store, QStringLiteral("tilmo_last_avatar")), QStringLiteral("9"));
            test::await(store.remove(QStringLiteral("long")));
            // Removing a key that was never stored must pass quietly; a Failure here would end the
            // test.
            test::await(store.remove(QStringLiteral("never-stored")));
            QCOMPARE(readKey(store, QStringLiteral("long")), std::nullopt);
        }
        // A new instance (a new run of the app) sees the same values.
        ProtectedFileStore again(dir);
        QCOMPARE(readKey(again, QStringLiteral("tilmo_last_avatar")), QStringLiteral("9"));
        // An empty value must survive as a value. If it were dropped on saving, the read would
        // give nullopt, which does not compare equal to an empty string.
        QCOMPARE(readKey(again, QStringLiteral("empty")), QString());
        QCOMPARE(readKey(again, QStringLiteral("tilmo_login_v1_https://a.example_2_list")),
                 values.value(QStringLiteral("tilmo_login_v1_https://a.example_2_list")));
        QCOMPARE(readKey(again, QStringLiteral("long")), std::nullopt);
        QVERIFY(asideFiles(dir).isEmpty());
    }

    void twoInstancesDoNotUndoEachOther()
    {
        // Both objects are open before anything is written. The write of "c" is the one that
        // matters: if first worked from what it last saw, {a}, it would save {a, c} and drop the
        // "b" that second has written meanwhile.
        ProtectedFileStore first(dir);
        ProtectedFileStore second(dir);
        test::await(first.write(QStringLiteral("a"), QStringLiteral("1")));
        test::await(second.write(QStringLiteral("b"), QStringLiteral("2")));
        test::await(first.write(QStringLiteral("c"), QStringLiteral("3")));
        QCOMPARE(readKey(second, QStringLiteral("a")), QStringLiteral("1"));
        QCOMPARE(readKey(first, QStringLiteral("b")), QStringLiteral("2"));
    }

    void nothingInTheClearOnDisk()
    {
        ProtectedFileStore store(dir);
        const QString key = QStringLiteral("tilmo_login_v1_https://backend.example_2_list");
        test::await(store.write(key, QStringLiteral(R"([{"password":")") + kSecret +
                                         QStringLiteral(R"("}])")));
        // Hidden files are listed too, so the search covers whatever the write leaves in the
        // folder, the key file included.
        const QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        // Makes sure the loop has the store file to look at; with an empty list the checks below
        // would pass without testing anything.
        QVERIFY(files.contains(QLatin1String(ProtectedFileStore::kFileName)));
        for (const QString &name : files) {
            const QByteArray bytes = fileBytes(QDir(dir).filePath(name));
            QVERIFY2(!bytes.contains(kSecret.toUtf8()), qPrintable(name));
            QVERIFY2(!bytes.contains(QByteArray("owner-pass")), qPrintable(name));
            // Part of the key's name, not of its value: names are sealed as well, since they tell
            // which server the user logs in to.
            QVERIFY2(!bytes.contains(QByteArray("backend.example")), qPrintable(name));
            QVERIFY2(!bytes.contains(QByteArray("password")), qPrintable(name));
        }
        // The first four bytes stay readable as a mark. The "other format version" row of
        // damagedFileIsSetAside changes the byte right after them.
        QVERIFY(fileBytes(store.filePath()).startsWith("TLMS"));
    }

    void ownerOnlyPermissions()
    {
        ProtectedFileStore store(dir);
        test::await(store.write(QStringLiteral("k"), QStringLiteral("v")));
        // Qt also reports what the current user may do, as separate flags. The checks mask with
        // owner and others, so those extra flags do not upset the comparison.
        const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                            QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(QFileInfo(store.keyFilePath()).permissions() & (owner | others), owner);
        // The key file holds the bare key with nothing around it, so its size is exactly the key
        // size.
        QCOMPARE(QFileInfo(store.keyFilePath()).size(), qint64(storecrypto::kKeySize));
        QCOMPARE(QFileInfo(store.filePath()).permissions() & (owner | others), owner);
        // Only the bits of group and others are checked here, because a folder also needs the
        // owner's execute bit to be entered.
        QCOMPARE(QFileInfo(dir).permissions() & others, QFileDevice::Permissions());
        // A rewrite keeps them.
        test::await(store.write(QStringLiteral("k"), QStringLiteral("w")));
        QCOMPARE(QFileInfo(store.filePath()).permissions() & (owner | others), owner);
    }

    void crashDuringReplaceKeepsOldStore()
    {
        {
            ProtectedFileStore store(dir);
            test::await(store.write(QStringLiteral("k"), QStringLiteral("old value")));
        }
        const QByteArray before = fileBytes(QDir(dir).filePath(ProtectedFileStore::kFileName));
        QProcess child;
        // Starts this same test program again; main() sees the switch and runs crashDuringWrite
        // instead of the tests.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--crash-during-write"), dir});
        QVERIFY(child.waitForFinished(20000));
        // 42 proves that the child died inside the hook. Without this check, a child that failed
        // earlier would also leave the file unchanged and the rest would pass for the wrong
        // reason.
        QCOMPARE(child.exitCode(), 42);

        // Compared before a store is opened here, so the bytes are what the dead process left and
        // not the result of any tidying at start.
        QCOMPARE(fileBytes(QDir(dir).filePath(ProtectedFileStore::kFileName)), before);
        ProtectedFileStore store(dir);
        QCOMPARE(readKey(store, QStringLiteral("k")), QStringLiteral("old value"));
        QVERIFY(asideFiles(dir).isEmpty());
        QVERIFY2(strayCopies(dir).isEmpty(), qPrintable(strayCopies(dir).join(QLatin1Char(' '))));
    }

    // Where the system cannot make a file without a name (Windows, and some file systems), a
    // write's new copy has one until it replaces the store, and a write killed in between
    // leaves it behind, sealed, with every value of its time in it. Here the system makes
    // unnamed ones, so the copies a killed write leaves are made by hand.
    void copiesLeftByKilledWritesGoAtTheNextStart()
    {
        {
            ProtectedFileStore store(dir);
            test::await(store.write(QStringLiteral("password"), kSecret));
        }
        const QByteArray sealed = fileBytes(QDir(dir).filePath(ProtectedFileStore::kFileName));
        const QByteArray key = fileBytes(QDir(dir).filePath(ProtectedFileStore::kKeyFileName));
        const QDir folder(dir);
        writeBytes(folder.filePath(QStringLiteral("protected_store.dat.QxWzRt")), sealed);
        // Only the first 9 bytes, as when a kill comes while the copy is still being written. It
        // has to go even though it could not be opened as a store.
        writeBytes(folder.filePath(QStringLiteral("protected_store.dat.aBcDeF")), sealed.left(9));
        writeBytes(folder.filePath(QStringLiteral("protected_store.key.KlMnOp")), key);
        // Kept: a damaged store set aside, and what is not the store's.
        const QString aside = QStringLiteral("protected_store.dat.unreadable-20250101-101010");
        writeBytes(folder.filePath(aside), "damaged");
        writeBytes(folder.filePath(QStringLiteral("notes.txt.QxWzRt")), "mine");
        // Counts the two copies of the store and the one of the key. The file set aside and
        // notes.txt are not among them, so the test knows that strayCopies sees just what should
        // disappear.
        QCOMPARE(strayCopies(dir).size(), 3);

        ProtectedFileStore store(dir);
        QCOMPARE(readKey(store, QStringLiteral("password")), kSecret);
        // Checked after a read, so the test does not settle whether the constructor or the first
        // call does the tidying.
        QVERIFY2(strayCopies(dir).isEmpty(), qPrintable(strayCopies(dir).join(QLatin1Char(' '))));
        QVERIFY(folder.exists(aside));
        QVERIFY(folder.exists(QStringLiteral("notes.txt.QxWzRt")));
    }

    void twoWriterProcessesLoseNothing_data()
    {
        // In the fresh folder both children find no key. If each kept one of its own, whichever
        // replaced the file last would leave the other unable to open it.
        QTest::addColumn<bool>("existing");
        QTest::newRow("fresh folder: both make the key at once") << false;
        QTest::newRow("existing folder") << true;
    }

    void twoWriterProcessesLoseNothing()
    {
        QFETCH(bool, existing);
        if (existing) {
            ProtectedFileStore store(dir);
            test::await(store.write(QStringLiteral("before"), QStringLiteral("kept")));
        }
        constexpr int kWrites = 40;
        QProcess a;
        QProcess b;
        // The children's error messages go straight to the test's own output, so a failed write in
        // a child can be read in the log.
        for (QProcess *p : {&a, &b})
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QStringList common{QStringLiteral("--write-many"), dir};
        // Both children are started before either is waited for, so their writes overlap.
        a.start(QCoreApplication::applicationFilePath(),
                common + QStringList{QStringLiteral("a"), QString::number(kWrites)});
        b.start(QCoreApplication::applicationFilePath(),
                common + QStringList{QStringLiteral("b"), QString::number(kWrites)});
        QVERIFY(a.waitForFinished(120000));
        QVERIFY(b.waitForFinished(120000));
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);

        ProtectedFileStore store(dir);
        // A lost update shows as a missing key: if b read the store before a_7 was saved and
        // replaced it afterwards, a_7 would be gone. The names are collected so that a failure
        // lists them together and does not stop at the first.
        QStringList missing;
        for (const QString &name : {QStringLiteral("a"), QStringLiteral("b")})
            for (int i = 0; i < kWrites; ++i)
                if (readKey(store, name + QLatin1Char('_') + QString::number(i)) !=
                    writerValue(name, i))
                    missing << name + QLatin1Char('_') + QString::number(i);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
        if (existing)
            QCOMPARE(readKey(store, QStringLiteral("before")), QStringLiteral("kept"));
        QVERIFY(asideFiles(dir).isEmpty());
        // Both writers ended normally, so the last one to finish must have removed the lock file.
        QVERIFY(!QFileInfo::exists(QDir(dir).filePath(ProtectedFileStore::kLockFileName)));
    }

    void killedWriterLeavesWholeValues()
    {
        // kill -9 at several points of a run of writes: what was written reads back whole,
        // and the next start neither waits on the dead writer's lock nor sets anything aside.
        for (int round = 0; round < 4; ++round) {
            // The rounds share one folder, so the store grows and each round also checks the
            // values of the earlier ones. The names r0 to r3 keep them apart.
            QProcess writer;
            // The count is far beyond what the test waits for, so the writer is still at work when
            // it is killed.
            writer.start(QCoreApplication::applicationFilePath(),
                         {QStringLiteral("--write-many"), dir, QStringLiteral("r%1").arg(round),
                          QStringLiteral("100000")});
            QVERIFY(writer.waitForStarted());
            QByteArray output;
            // Gives 5, 12, 19 and 26, so the kills land at different sizes of the store.
            const int target = 5 + round * 7;
            QVERIFY(test::waitUntil(
                [&] {
                    // Each call returns only what has arrived since the one before, so the pieces
                    // are gathered before the last number is looked for.
                    output += writer.readAllStandardOutput();
                    return lastWritten(output) >= target;
                },
                60000));
            writer.kill(); // SIGKILL: no chance to finish the write under way
            QVERIFY(writer.waitForFinished(10000));
            // Picks up lines printed between the last look and the kill; last can therefore be
            // higher than target.
            output += writer.readAllStandardOutput();
            const int last = lastWritten(output);

            ProtectedFileStore store(dir);
            QElapsedTimer clock;
            clock.start();
            for (int r = 0; r <= round; ++r) {
                const QString name = QStringLiteral("r%1").arg(r);
                // For earlier rounds only the target is known for sure, as their last number is
                // not kept. In round 2 this checks r0 up to 5, r1 up to 12, and r2 up to its last
                // printed number.
                for (int i = 0; i <= (r == round ? last : 5 + r * 7); ++i)
                    QCOMPARE(readKey(store, name + QLatin1Char('_') + QString::number(i)),
                             writerValue(name, i));
            }
            // The write the kill interrupted is there whole or not at all.
            const std::optional<QString> next =
                readKey(store, QStringLiteral("r%1_%2").arg(round).arg(last + 1));
            QVERIFY(!next || *next == writerValue(QStringLiteral("r%1").arg(round), last + 1));
            QVERIFY(asideFiles(dir).isEmpty());
            QVERIFY2(strayCopies(dir).isEmpty(),
                     qPrintable(strayCopies(dir).join(QLatin1Char(' '))));
            // Writing needs the lock, so this would fail or hang if the killed writer's lock still
            // counted.
            test::await(store.write(QStringLiteral("after"), QString::number(round)));
            QCOMPARE(readKey(store, QStringLiteral("after")), QString::number(round));
        }
    }

    void newContentsAppearOnlyWhole()
    {
        ProtectedFileStore store(dir);
        test::await(store.write(QStringLiteral("k"), QStringLiteral("old")));
        const QByteArray before = fileBytes(store.filePath());
        // Shows that the hook ran and that its comparison held. A failed QCOMPARE returns from the
        // lambda only, which leaves this false.
        bool checked = false;
        store.setBeforeCommitHook([&] {
            // The new contents are written out, yet the store itself is untouched.
            QCOMPARE(fileBytes(store.filePath()), before);
            checked = true;
        });
        test::await(store.write(QStringLiteral("k"), QString(5000, QLatin1Char('n'))));
        QVERIFY(checked);
        QCOMPARE(readKey(store, QStringLiteral("k")), QString(5000, QLatin1Char('n')));

        // A failure just before the replacement leaves the old values and no stray file.
        store.setBeforeCommitHook([] { throw Failure(QStringLiteral("disk full")); });
        QVERIFY_THROWS_EXCEPTION(
            Failure, test::await(store.write(QStringLiteral("k"), QStringLiteral("lost"))));
        // An empty function takes the hook away again, so later calls do not throw.
        store.setBeforeCommitHook({});
        QCOMPARE(readKey(store, QStringLiteral("k")), QString(5000, QLatin1Char('n')));
        // Just the store and its key file: neither a temporary copy nor a lock is left by the
        // failed write.
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void updateWritesSeveralKeysAtOnce()
    {
        ProtectedFileStore store(dir);
        test::await(store.write(QStringLiteral("a"), QStringLiteral("1")));
        test::await(store.write(QStringLiteral("gone"), QStringLiteral("x")));
        int commits = 0;
        // Set after the two writes above, so they are not counted. The update makes three changes
        // and must reach the hook once.
        store.setBeforeCommitHook([&] { ++commits; });
        test::await(store.update([](KeyValueStore::Values &values) {
            // Builds on the stored value: "1" becomes "12", which proves that the function is
            // handed the current contents and not an empty map.
            values.insert(QStringLiteral("a"), values.value(QStringLiteral("a")) + "2");
            values.insert(QStringLiteral("b"), QStringLiteral("3"));
            values.remove(QStringLiteral("gone"));
        }));
        QCOMPARE(commits, 1);
        QCOMPARE(readKey(store, QStringLiteral("a")), QStringLiteral("12"));
        QCOMPARE(readKey(store, QStringLiteral("b")), QStringLiteral("3"));
        QCOMPARE(readKey(store, QStringLiteral("gone")), std::nullopt);

        // A change that fails half way writes nothing of it.
        QVERIFY_THROWS_EXCEPTION(Failure, test::await(store.update([](KeyValueStore::Values &v) {
                                     // The exception comes after the map was changed, so the test
                                     // would catch a store that keeps the altered map in memory or
                                     // saves it anyway.
                                     v.insert(QStringLiteral("a"), QStringLiteral("half"));
                                     throw Failure(QStringLiteral("not a list"));
                                 })));
        // Still 1: the failure ended the update before it came to the replacement.
        QCOMPARE(commits, 1);
        QCOMPARE(readKey(store, QStringLiteral("a")), QStringLiteral("12"));
    }

    void writeFailureIsReported()
    {
        // Where the folder should be there is a file: nothing can be saved.
        QVERIFY(QDir().mkpath(QFileInfo(dir).path()));
        // init() leaves dir uncreated, so with the parent in place a plain file can take its name,
        // and the store can then neither create nor enter its folder.
        writeBytes(dir, "not a folder");
        ProtectedFileStore store(dir);
        try {
            test::await(store.write(QStringLiteral("k"), kSecret));
            QFAIL("the write succeeded");
        } catch (const Failure &f) {
            QVERIFY(!f.text().isEmpty());
            // Messages may be shown or logged, so the text must not carry the value that was being
            // saved.
            QVERIFY(!f.text().contains(kSecret));
        }
        // The file in the way belongs to someone else and must not be removed to make room.
        QCOMPARE(fileBytes(dir), QByteArray("not a folder"));
    }

    void damagedFileIsSetAside_data()
    {
        // The number selects a case in the switch of the test. 0 to 5 change the store file
        // itself; 6 and 7 leave it whole and change or remove the key file.
        QTest::addColumn<int>("damage");
        QTest::newRow("empty file") << 0;
        QTest::newRow("header only") << 1;
        QTest::newRow("cut short") << 2;
        QTest::newRow("one byte flipped") << 3;
        QTest::newRow("not ours at all") << 4;
        QTest::newRow("other format version") << 5;
        QTest::newRow("other key") << 6;
        QTest::newRow("key file lost") << 7;
    }

    void damagedFileIsSetAside()
    {
        QFETCH(int, damage);
        QString path;
        QString keyPath;
        {
            ProtectedFileStore store(dir);
            test::await(store.write(QStringLiteral("k"), QStringLiteral("v")));
            path = store.filePath();
            keyPath = store.keyFilePath();
        }
        QByteArray bytes = fileBytes(path);
        switch (damage) {
        case 0:
            bytes.clear();
            break;
        case 1:
            bytes = bytes.left(8);
            break;
        case 2:
            bytes.chop(5);
            break;
        case 3:
            // Flips the lowest bit of the middle byte, byte 50 in a file of 100. The length and
            // the start stay right, so the damage has to be noticed when the contents are opened.
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
            break;
        case 4:
            bytes = "{\"k\":\"v\"}";
            break;
        case 5:
            // The four-byte mark before it stays intact, so the file still looks like a store and
            // is refused for this byte.
            bytes[4] = 9;
            break;
        case 6:
            // Right length but other bytes: the key file itself gives no sign of trouble, and the
            // mismatch shows when the store is opened with it.
            writeBytes(keyPath, storecrypto::randomBytes(storecrypto::kKeySize));
            break;
        case 7:
            // The store must not make a new key and go on as if it were empty, since the old file
            // would then be replaced without a word.
            QVERIFY(QFile::remove(keyPath));
            break;
        }
        if (damage < 6)
            writeBytes(path, bytes);
        // Read back from the disk and not taken from bytes, so it holds for the key cases too,
        // where the store file was left alone.
        const QByteArray damaged = fileBytes(path);

        ProtectedFileStore store(dir);
        const QString error = readFailure(store, QStringLiteral("k"));
        const QStringList aside = asideFiles(dir);
        QCOMPARE(aside.size(), 1);
        // The message names the file set aside, so the user can find it.
        QVERIFY2(error.contains(aside.first()), qPrintable(error));
        QVERIFY(aside.first().startsWith(QLatin1String(ProtectedFileStore::kFileName)));
        // Kept byte for byte, not repaired or deleted.
        QCOMPARE(fileBytes(QDir(dir).filePath(aside.first())), damaged);
        // Moved and not copied: nothing is left under the old name for the next call to trip over.
        QVERIFY(!QFileInfo::exists(path));

        // Reported once; from then on the store is empty and usable.
        QCOMPARE(readKey(store, QStringLiteral("k")), std::nullopt);
        test::await(store.write(QStringLiteral("k"), QStringLiteral("fresh")));
        ProtectedFileStore again(dir);
        QCOMPARE(readKey(again, QStringLiteral("k")), QStringLiteral("fresh"));
        QCOMPARE(asideFiles(dir).size(), 1);
    }

    void damagedKeyFileIsSetAsideToo()
    {
        {
            ProtectedFileStore store(dir);
            test::await(store.write(QStringLiteral("k"), QStringLiteral("v")));
        }
        // Five bytes, which is not the length of a key, so this file can be recognised as damaged
        // without trying it on the store.
        writeBytes(QDir(dir).filePath(ProtectedFileStore::kKeyFileName), "short");
        ProtectedFileStore store(dir);
        QVERIFY(!readFailure(store, QStringLiteral("k")).isEmpty());
        test::await(store.write(QStringLiteral("k"), QStringLiteral("fresh")));
        const QStringList aside = asideFiles(dir);
        // The store file and the key file. They are counted after the write, so the test leaves
        // open which call moved the key file.
        QCOMPARE(aside.size(), 2);
        QCOMPARE(QFileInfo(store.keyFilePath()).size(), qint64(storecrypto::kKeySize));
    }

    void unreadableFileIsSetAside()
    {
        if (::geteuid() == 0)
            QSKIP("file permissions do not stop root");
        {
            ProtectedFileStore store(dir);
            test::await(store.write(QStringLiteral("k"), QStringLiteral("v")));
        }
        // The owner can no longer read the file, but renaming it needs rights on the folder alone,
        // so it can still be set aside.
        QFile::setPermissions(QDir(dir).filePath(ProtectedFileStore::kFileName),
                              QFileDevice::WriteOwner);
        ProtectedFileStore store(dir);
        QVERIFY(!readFailure(store, QStringLiteral("k")).isEmpty());
        QCOMPARE(asideFiles(dir).size(), 1);
    }

    void keyInTheKeyring()
    {
        auto keyring = std::make_shared<FakeKeyring>();
        {
            ProtectedFileStore store(dir, keyring);
            test::await(store.write(QStringLiteral("k"), kSecret));
            // A key that the keyring has accepted must not also lie next to the file it protects.
            QVERIFY(!QFileInfo::exists(store.keyFilePath()));
            QCOMPARE(keyring->entries.size(), 1);
            QCOMPARE(keyring->entries.begin().value().size(), storecrypto::kKeySize);
        }
        ProtectedFileStore again(dir, keyring);
        QCOMPARE(readKey(again, QStringLiteral("k")), kSecret);

        // The keyring lost its entry: the file cannot be opened any more and goes aside.
        keyring->entries.clear();
        ProtectedFileStore lost(dir, keyring);
        QVERIFY(!readFailure(lost, QStringLiteral("k")).isEmpty());
        QCOMPARE(asideFiles(dir).size(), 1);
    }

    void keyringThatNeverAnswers()
    {
        auto keyring = std::make_shared<FakeKeyring>();
        keyring->mode = FakeKeyring::Mode::Hanging;
        ProtectedFileStore store(dir, keyring);
        store.setKeyringTimeout(100ms);
        QElapsedTimer clock;
        clock.start();
        // The 5000 is an outer limit that keeps the test from hanging should the store wait
        // forever. The check below is stricter, with room for more than one keyring call of 100
        // ms.
        test::await(store.write(QStringLiteral("k"), QStringLiteral("v")), 5000);
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        // The key went to the key file, and later calls do not ask the keyring again.
        QVERIFY(QFileInfo::exists(store.keyFilePath()));
        // Reads and writes are added up, so the test does not depend on which of them the store
        // tried before giving up.
        const int asked = keyring->reads + keyring->writes;
        QCOMPARE(readKey(store, QStringLiteral("k")), QStringLiteral("v"));
        QCOMPARE(keyring->reads + keyring->writes, asked);

        // A new run finds the key file first and does not wait for the keyring at all.
        ProtectedFileStore again(dir, keyring);
        again.setKeyringTimeout(100ms);
        QCOMPARE(readKey(again, QStringLiteral("k")), QStringLiteral("v"));
        QCOMPARE(keyring->reads + keyring->writes, asked);
    }

    void keyringDownKeepsItsStore()
    {
        auto keyring = std::make_shared<FakeKeyring>();
        {
            ProtectedFileStore store(dir, keyring);
            test::await(store.write(QStringLiteral("k"), QStringLiteral("v")));
        }
        const QByteArray before = fileBytes(QDir(dir).filePath(ProtectedFileStore::kFileName));
        keyring->mode = FakeKeyring::Mode::Unavailable;
        ProtectedFileStore store(dir, keyring);
        store.setKeyringTimeout(100ms);
        // The message has to say that the keyring is the trouble, because nothing is wrong with
        // the file.
        QVERIFY(readFailure(store, QStringLiteral("k")).contains(QLatin1String("keyring")));
        // Writing must fail as well: without the old key the old values cannot be carried over,
        // and a file sealed with a new one would replace them.
        QVERIFY_THROWS_EXCEPTION(
            Failure, test::await(store.write(QStringLiteral("k"), QStringLiteral("x"))));
        // Not damaged, only out of reach: left in place, and no key made for it.
        QVERIFY(asideFiles(dir).isEmpty());
        QCOMPARE(fileBytes(store.filePath()), before);
        QVERIFY(!QFileInfo::exists(store.keyFilePath()));

        keyring->mode = FakeKeyring::Mode::Working;
        // The same object works again, so a keyring error is not remembered and the next call asks
        // anew.
        QCOMPARE(readKey(store, QStringLiteral("k")), QStringLiteral("v"));
    }

    void callsDuringTheKeyringWaitShareOneKey()
    {
        auto keyring = std::make_shared<FakeKeyring>();
        // Long enough that the first call is still waiting for the keyring when the other two are
        // started.
        keyring->delay = 50ms;
        ProtectedFileStore store(dir, keyring);
        // A QCoro task starts running when it is called, so all three calls are under way before
        // the first await.
        auto a = store.write(QStringLiteral("a"), QStringLiteral("1"));
        auto b = store.write(QStringLiteral("b"), QStringLiteral("2"));
        auto c = store.read(QStringLiteral("a"));
        test::await(std::move(a));
        test::await(std::move(b));
        // The read was started after the write of "a" and must see its value, though neither had
        // finished at that point.
        QCOMPARE(test::await(std::move(c)), QStringLiteral("1"));
        // One key for both writes. If each had made its own, the later one would replace the entry
        // and values sealed with the first could not be opened.
        QCOMPARE(keyring->writes, 1);
        QCOMPARE(keyring->entries.size(), 1);
        QCOMPARE(readKey(store, QStringLiteral("b")), QStringLiteral("2"));
    }

    void desktopKeyringCallsEnd()
    {
        // The real keyring here (none on CI): a read must come back, found or not.
        QtKeychainKeyring keyring(ProtectedFileStore::keyringService());
        QElapsedTimer clock;
        clock.start();
        // The name contains this test's temporary folder, so no real entry can match it. The inner
        // limit of 10 s is shorter than the outer 15 s, so a hanging keyring is reported as "hung"
        // and not as a general timeout.
        auto result = test::await(withTimeout(keyring.read(QStringLiteral("probe ") + dir), 10000ms,
                                              QStringLiteral("hung")),
                                  15000);
        QVERIFY(result.status != Keyring::Status::Found);
    }

    void defaultFolder()
    {
        // The variable belongs to whoever runs the tests, so its value is put back at the end. If
        // it was unset it stays unset.
        const QByteArray saved = qgetenv("TILMO_STORE_DIR");
        qputenv("TILMO_STORE_DIR", dir.toUtf8());
        // The folder from the variable is taken as it stands, with no company or product name
        // added to it.
        QCOMPARE(ProtectedFileStore::defaultDirectory(), dir);
        qunsetenv("TILMO_STORE_DIR");
        const QString standard = ProtectedFileStore::defaultDirectory();
        QVERIFY2(
            standard.endsWith(QLatin1Char('/') + companyName() + QLatin1Char('/') + productName()),
            qPrintable(standard));
        if (!saved.isEmpty())
            qputenv("TILMO_STORE_DIR", saved);
    }
};

int main(int argc, char **argv)
{
    // Created before the child modes branch off, because their store calls need an event loop too.
    QCoreApplication app(argc, argv);
    // The child modes are handled before QTest sees the arguments, as it would not know these
    // switches. The count includes the program name, so 3 means the switch and its folder.
    if (argc >= 3 && qstrcmp(argv[1], "--crash-during-write") == 0)
        return crashDuringWrite(QString::fromLocal8Bit(argv[2]));
    // Needs five arguments: program, switch, folder, name and count. They arrive in the order
    // writeMany takes them.
    if (argc >= 5 && qstrcmp(argv[1], "--write-many") == 0)
        return writeMany(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                         QByteArray(argv[4]).toInt());
    TstProtectedStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_protected_store.moc"
