// The chat text style in the protected store: what a room reads back when it opens (clamped,
// parsed key by key), what each change writes, one writer at a time during a slider drag,
// store failures that change nothing, and a kill during a save that leaves one whole style.

#include "platform/store/protected_file_store.h"
#include "room/state/chat_rules.h"
#include "tests/chat/chat_fixture.h"

#include <QApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace tilmo;
using namespace tilmo::test;

namespace {
using Stored = QHash<QString, QString>;

// Values in memory, with writes that take a while and a count of writers at once.
struct SlowStore
{
    // A key that is absent here reads as no value at all, which leaves the room on its default for
    // that key.
    QHash<QString, QString> values;
    int writeDelayMs = 0;
    // Counts batches between their start and their end, and mostAtOnce keeps the peak. A peak of 1
    // means that no two saves overlapped.
    int writing = 0;
    int mostAtOnce = 0;
    int writes = 0;
    bool failReads = false;

    // Both callbacks capture this store by pointer, so it must outlive the room that gets the
    // config. Tests declare the store before the room for that reason.
    void install(VoiceRoomConfig &config)
    {
        config.storeRead = [this](QString key) -> QCoro::Task<std::optional<QString>> {
            // The wait comes before the checks, so the answer reflects the store as it is after
            // the delay and the room always gets it asynchronously.
            co_await delay(std::chrono::milliseconds(1));
            if (failReads)
                throw Failure(QStringLiteral("the keyring is locked"));
            if (!values.contains(key))
                co_return std::nullopt;
            co_return values.value(key);
        };
        config.storeWriteAll = [this](QList<std::pair<QString, QString>> all) -> QCoro::Task<> {
            // Counted before the delay: a second save that starts while this one waits raises the
            // count to 2.
            ++writing;
            mostAtOnce = std::max(mostAtOnce, writing);
            co_await delay(std::chrono::milliseconds(writeDelayMs));
            // The batch goes in without suspending between keys, so a read sees the old style or
            // the new one, not a half of each.
            for (const auto &[key, value] : all)
                values.insert(key, value);
            ++writes;
            --writing;
        };
    }
};

// The two styles the saving child switches between, as stored.
struct StoredStyle
{
    // ARGB with the alpha in the top byte, stored as a decimal number: 0xFF35D9FF becomes
    // "4281719295".
    quint32 color;
    double size;
    bool bold;
    // The text must match what the room writes character for character, because the kill test
    // compares whole maps. The first style gives "4281719295", "24.0" and "0".
    Stored keys() const
    {
        return {{"tilmo_chat_color", QString::number(color)},
                {"tilmo_chat_size", QString::number(size, 'f', 1)},
                {"tilmo_chat_bold", bold ? "1" : "0"}};
    }
};
// The styles differ in all three keys, so a store holding some keys of one and some of the other
// equals neither.
const StoredStyle kStyles[] = {{0xFF35D9FFu, 24, false}, {0xFFFF5252u, 16, true}};

// Child process: a room on the protected store in `dir` that saves the two styles in turn,
// saying "saved i" after each save is on disk, until it is killed.
int saveStyles(const QString &dir)
{
    initAppEnvironment();
    // Both write callbacks hold a share of the store, so it stays alive as long as either of them
    // does.
    auto store = std::make_shared<ProtectedFileStore>(dir);
    VoiceRoomConfig config = fastConfig();
    config.storeWrite = [store](QString key, QString value) -> QCoro::Task<> {
        co_await store->write(std::move(key), std::move(value));
    };
    // A style is handed over as one batch. Writing its keys one after another would let a kill
    // fall between them.
    config.storeWriteAll = [store](QList<std::pair<QString, QString>> values) -> QCoro::Task<> {
        co_await writeAll(store, std::move(values));
    };
    ChatRoom room(QStringLiteral("me"), config);
    // The loop has no exit: the parent process ends it with a kill.
    for (int i = 0;; ++i) {
        const StoredStyle &style = kStyles[i % 2];
        // The values are set directly and the save is called by hand below, so its end can be
        // awaited.
        room.seam().chat([&](ChatData &d) {
            d.chatColor = QColor::fromRgba(style.color);
            d.chatFontSize = style.size;
            chatBold = style.bold;
        });
        // Awaited before the line is printed, so the parent counts finished saves and not started
        // ones.
        await(room->saveChatPrefs());
        std::printf("saved %d\n", i);
        // Output to a pipe is buffered; without the flush the parent would see the lines late and
        // in bulk.
        std::fflush(stdout);
    }
}

// Builds a room on the given store and returns it once its stored values have been read. The
// caller keeps the store alive for as long as the room.
std::unique_ptr<ChatRoom> roomOn(SlowStore &store)
{
    VoiceRoomConfig config = fastConfig();
    store.install(config);
    auto room = std::make_unique<ChatRoom>(QStringLiteral("me"), config);
    // The start-up's loading has run by now (it began first of all).
    QTest::qWait(30);
    return room;
}
} // namespace

class TstChatPrefs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initAppEnvironment(); }
    // The bold flag lives outside the room, so the value one test or data row leaves behind would
    // otherwise reach the next.
    void init() { chatBold = true; }

    void storedValuesAreReadBackOneByOne_data()
    {
        QTest::addColumn<Stored>("stored");
        QTest::addColumn<quint32>("color");
        QTest::addColumn<double>("size");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("stereo");
        using H = Stored;
        // The defaults that the other rows fall back to: 0xFFEEF0FF, size 19, bold on, stereo off.
        QTest::newRow("nothing stored") << H{} << 0xFFEEF0FFu << 19.0 << true << false;
        QTest::newRow("all stored") << H{{"tilmo_chat_color", "4278190080"},
                                         {"tilmo_chat_size", "22.0"},
                                         {"tilmo_chat_bold", "0"},
                                         {"tilmo_stereo_mode", "1"}}
                                    << 0xFF000000u << 22.0 << false << true;
        // Sizes are clamped to 14..30, not rejected: 35 reads as 30, and 9.5 in the next row as
        // 14.
        QTest::newRow("size above the range")
            << H{{"tilmo_chat_size", "35"}} << 0xFFEEF0FFu << 30.0 << true << false;
        QTest::newRow("size below the range")
            << H{{"tilmo_chat_size", "9.5"}} << 0xFFEEF0FFu << 14.0 << true << false;
        QTest::newRow("29 stays") << H{{"tilmo_chat_size", "29"}} << 0xFFEEF0FFu << 29.0 << true
                                  << false;
        // A value that does not parse leaves its own default in place and does not stop the
        // reading of the other keys.
        QTest::newRow("unreadable values are skipped")
            << H{{"tilmo_chat_color", "gold"}, {"tilmo_chat_size", "big"}, {"tilmo_chat_bold", "1"}}
            << 0xFFEEF0FFu << 19.0 << true << false;
        // A stored text other than "1" turns bold off, while a missing key leaves it on.
        QTest::newRow("bold only as 1")
            << H{{"tilmo_chat_bold", "true"}} << 0xFFEEF0FFu << 19.0 << false << false;
        // 4294967296 is 2^32, one past the largest 32-bit value. It must fall back to the default
        // and not wrap round to 0.
        QTest::newRow("out of 32 bits")
            << H{{"tilmo_chat_color", "4294967296"}} << 0xFFEEF0FFu << 19.0 << true << false;
        // The alpha byte is forced to 0xFF and the other three are kept: 0x00FF66D9 reads as
        // 0xFFFF66D9.
        QTest::newRow("a transparent colour is taken opaque")
            << H{{"tilmo_chat_color", QString::number(0x00FF66D9u)}} << 0xFFFF66D9u << 19.0 << true
            << false;
        QTest::newRow("stereo off")
            << H{{"tilmo_stereo_mode", "0"}} << 0xFFEEF0FFu << 19.0 << true << false;
    }

    void storedValuesAreReadBackOneByOne()
    {
        QFETCH(Stored, stored);
        QFETCH(quint32, color);
        QFETCH(double, size);
        QFETCH(bool, bold);
        QFETCH(bool, stereo);
        SlowStore store;
        store.values = stored;
        auto room = roomOn(store);
        QCOMPARE((*room)->chat().chatColor().rgba(), color);
        QCOMPARE((*room)->chat().chatFontSize(), size);
        QCOMPARE(chatBold, bold);
        QCOMPARE((*room)->voice().stereoMusicMode(), stereo);
    }

    void aStoreThatFailsChangesNothing()
    {
        SlowStore store;
        store.values = {{"tilmo_chat_size", "25"}};
        // The store does hold a size of 25, so reading 19 below shows that the failure left the
        // default alone. It also raises no error banner.
        store.failReads = true;
        auto room = roomOn(store);
        QCOMPARE((*room)->chat().chatFontSize(), 19.0);
        QVERIFY((*room)->banners().errorText().isEmpty());
    }

    void eachChangeIsStoredAndSurvivesTheRoom()
    {
        SlowStore store;
        {
            // The inner scope destroys the first room, so the second one can learn the style from
            // the store alone.
            auto room = roomOn(store);
            (*room)->setChatColor(QColor::fromRgba(0xFF35D9FF));
            (*room)->setChatFontSize(24);
            (*room)->setChatBold(false);
            // Bold was changed last, so a batch that carries its new value was made after the
            // other two changes, and those can be checked without waiting.
            QTRY_COMPARE(store.values.value("tilmo_chat_bold"), QStringLiteral("0"));
            QCOMPARE(store.values.value("tilmo_chat_color"), QString::number(0xFF35D9FFu));
            QCOMPARE(store.values.value("tilmo_chat_size"), QStringLiteral("24.0"));
        }
        chatBold = true; // a new run
        auto again = roomOn(store);
        QCOMPARE((*again)->chat().chatColor().rgba(), 0xFF35D9FFu);
        QCOMPARE((*again)->chat().chatFontSize(), 24.0);
        // The flag was set back to true before this room opened, so false has to come from the
        // store.
        QCOMPARE(chatBold, false);

        (*again)->restoreDefaultChatStyle();
        QTRY_COMPARE(store.values.value("tilmo_chat_bold"), QStringLiteral("1"));
        // 4293849343 is 0xFFEEF0FF: restoring the defaults writes them out as values.
        QCOMPARE(store.values.value("tilmo_chat_color"), QStringLiteral("4293849343"));
        QCOMPARE(store.values.value("tilmo_chat_size"), QStringLiteral("19.0"));
        QVERIFY(chatBold);
    }

    void aDragWritesWithOneWriterAndEndsOnTheLastValue()
    {
        SlowStore store;
        // Changes come about every 4 ms and a save takes about 15, so several changes fall into
        // one save and overlapping writers would show.
        store.writeDelayMs = 15;
        auto room = roomOn(store);
        for (int hue = 0; hue < 12; ++hue) {
            (*room)->setChatColor(QColor::fromHsv(hue * 30, 200, 255));
            QTest::qWait(4);
        }
        const QColor last = QColor::fromHsv(11 * 30, 200, 255);
        QTRY_COMPARE(store.values.value("tilmo_chat_color"), QString::number(last.rgba()));
        // Four write delays long, so that a late save with an older colour would still land before
        // the checks below.
        QTest::qWait(60);
        QCOMPARE(store.mostAtOnce, 1);
        // Fewer saves than changes: the ones during a save fold into one more.
        QVERIFY2(store.writes < 12, qPrintable(QString::number(store.writes)));
        QCOMPARE(store.values.value("tilmo_chat_color"), QString::number(last.rgba()));
    }

    void aKillDuringASaveLeavesOneWholeStyle()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        // The rounds share one directory, so each new child starts on whatever the previous kill
        // left there.
        const QString dir = tmp.filePath(QStringLiteral("store"));
        QStringList mixed;
        for (int round = 0; round < 16; ++round) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // Starts this same test program again; main() sends it to saveStyles() instead of the
            // tests.
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--save-styles"), dir});
            QVERIFY(child.waitForStarted());
            // Killed somewhere in the middle of its saves, a little later each round.
            const int target = 2 + int(QRandomGenerator::global()->bounded(6));
            QByteArray output;
            QVERIFY(waitUntil(
                [&] {
                    // Each read returns just the new bytes, and a line may arrive in pieces, so
                    // the count is taken over the collected output.
                    output += child.readAllStandardOutput();
                    return output.count("saved ") >= target;
                },
                60000));
            child.kill();
            // The child must be gone before the store is opened here, or it could still be writing
            // during the check.
            QVERIFY(child.waitForFinished(10000));

            ProtectedFileStore store(dir);
            Stored now;
            for (const QString &key : kStyles[0].keys().keys())
                now.insert(key, await(store.read(key)).value_or(QString()));
            if (now != kStyles[0].keys() && now != kStyles[1].keys())
                mixed << QStringLiteral("round %1: %2 %3 %4")
                             .arg(round)
                             .arg(now.value("tilmo_chat_color"), now.value("tilmo_chat_size"),
                                  now.value("tilmo_chat_bold"));
        }
        QVERIFY2(mixed.isEmpty(), qPrintable(mixed.join(QStringLiteral("; "))));
    }

    void storedTextFormsReadAsTheyWereWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("size");
        QTest::newRow("one decimal") << "19.0" << std::optional<double>(19);
        QTest::newRow("spaces") << " 21 " << std::optional<double>(21);
        QTest::newRow("not a number") << "nan" << std::optional<double>();
        QTest::newRow("infinite") << "inf" << std::optional<double>();
        QTest::newRow("empty") << "" << std::optional<double>();
    }

    void storedTextFormsReadAsTheyWereWritten()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, size);
        QCOMPARE(storedChatFontSize(text), size);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Checked before QTest::qExec, which would refuse the unknown option. QTEST_MAIN leaves no
    // place for this branch.
    if (argc >= 3 && qstrcmp(argv[1], "--save-styles") == 0)
        return saveStyles(QString::fromLocal8Bit(argv[2]));
    TstChatPrefs test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_chat_prefs.moc"
