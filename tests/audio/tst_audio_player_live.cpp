// The audio player on a real sound server: what it reports at a track's end, and letting go of
// it.
//
// Letting go: this Qt's PulseAudio output asks the server to
// drain a stream that ran dry, and the answer comes back into the output object; a player torn
// down between the two crashed the process. On a busy machine the answer can take a while, so
// here everything the server sends is held back on a slow link: a stream then runs dry often
// and the gap is wide, and letting go of a player at any moment used to land in it.

#include "platform/audio/audio_player.h"
#include "tests/support/await.h"
#include "tests/support/pulse_null_sink.h"
#include "tests/support/test_env.h"
#include "tests/support/wav_tone.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <sys/stat.h>

using namespace tilmo;
using audio::AudioPlayer;

namespace {

constexpr int kDelayMs = 100; // what the server sends is held this long

// Forwards a sound server's socket, holding what the server sends for `delayMs`. Runs on its
// own thread, so the player's waits on the server don't stop it.
class SlowLink : public QThread
{
public:
    SlowLink(QString server, QString path, int delayMs)
        : server_(std::move(server))
        , path_(std::move(path))
        , delayMs_(delayMs)
    {
    }
    void setDelay(int ms) { delayMs_ = ms; }
    ~SlowLink() override
    {
        quit();
        wait();
    }
    bool start()
    {
        QThread::start();
        ready_.acquire();
        return listening_;
    }

protected:
    void run() override
    {
        QLocalServer listener;
        listening_ = listener.listen(path_);
        ready_.release();
        if (!listening_)
            return;
        QObject::connect(&listener, &QLocalServer::newConnection, &listener, [&] {
            while (QLocalSocket *player = listener.nextPendingConnection()) {
                auto *upstream = new QLocalSocket(player);
                upstream->connectToServer(server_);
                if (!upstream->waitForConnected(2000)) {
                    player->deleteLater();
                    continue;
                }
                QObject::connect(player, &QLocalSocket::readyRead, upstream,
                                 [player, upstream] { upstream->write(player->readAll()); });
                QObject::connect(upstream, &QLocalSocket::readyRead, player, [=, this] {
                    QTimer::singleShot(
                        delayMs_.load(), Qt::PreciseTimer, player,
                        [player, bytes = upstream->readAll()] { player->write(bytes); });
                });
                QObject::connect(player, &QLocalSocket::disconnected, player,
                                 &QObject::deleteLater);
                QObject::connect(upstream, &QLocalSocket::disconnected, player, [=, this] {
                    QTimer::singleShot(delayMs_.load() + 10, player,
                                       [player] { player->disconnectFromServer(); });
                });
            }
        });
        exec();
    }

private:
    QString server_;
    QString path_;
    std::atomic<int> delayMs_;
    bool listening_ = false;
    QSemaphore ready_;
};

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

} // namespace

class TstAudioPlayerLive : public QObject
{
    Q_OBJECT
    test::PulseNullSink sink;
    QTemporaryDir dir;
    std::unique_ptr<SlowLink> link;
    QByteArray sound;

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        QVERIFY2(sink.start(&why), qPrintable(why));
        const QString path = dir.filePath(QStringLiteral("slow"));
        link = std::make_unique<SlowLink>(sink.serverAddress().mid(int(qstrlen("unix:"))), path,
                                          kDelayMs);
        QVERIFY(link->start());
        qputenv("PULSE_SERVER", "unix:" + path.toUtf8());
        test::initAppEnvironment();
        QVERIFY(AudioPlayer::hasOutputDevice());
        sound = test::wavTone(2, 440);
    }

    // One end a play: stopping a player that ended, or starting it again, reports no second
    // one (which would move a playlist on twice).
    void aPlayEndsOnce_data()
    {
        QTest::addColumn<bool>("playAgain");
        QTest::newRow("stopped after its end") << false;
        QTest::newRow("played again after its end") << true;
    }

    void aPlayEndsOnce()
    {
        QFETCH(bool, playAgain);
        AudioPlayer player;
        QVERIFY(test::failureText(player.setReleaseMode(audio::ReleaseMode::Stop)).isEmpty());
        QSignalSpy completed(&player, &AudioPlayer::completed);
        // Stopped from the end itself, as a playlist moving on does.
        QMetaObject::Connection stopAtEnd =
            connect(&player, &AudioPlayer::completed, this, [&] { detach(player.stop()); });
        const QByteArray blip = test::wavTone(0.3, 440);
        QVERIFY(test::failureText(player.playBytes(blip, 0.2)).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, 5000);
        QTest::qWait(600);
        disconnect(stopAtEnd);
        QCOMPARE(completed.size(), 1);
        QCOMPARE(player.state(), AudioPlayer::State::Stopped);
        if (playAgain) {
            QVERIFY(test::failureText(player.playBytes(blip, 0.2)).isEmpty());
            QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 2, 5000);
            QTest::qWait(600);
            QCOMPARE(completed.size(), 2);
        }
    }

    void lettingGoAroundTheTimeAStreamRunsDry_data()
    {
        QTest::addColumn<int>("how"); // 0 destroyed, 1 released, 2 given a new source
        QTest::newRow("destroyed after a pause") << 0;
        QTest::newRow("released after a pause") << 1;
        QTest::newRow("a new source after a pause") << 2;
    }

    // Survives, and each player still plays afterwards.
    void lettingGoAroundTheTimeAStreamRunsDry()
    {
        QFETCH(int, how);
        for (int delay = 0; delay <= 400; delay += 50) {
            auto player = std::make_unique<AudioPlayer>();
            QVERIFY(test::failureText(player->playBytes(sound, 0.2)).isEmpty());
            QTest::qWait(150);
            QVERIFY(test::failureText(player->pause()).isEmpty());
            QTest::qWait(delay);
            if (how == 0) {
                player.reset();
            } else if (how == 1) {
                QVERIFY(test::failureText(player->release()).isEmpty());
            } else {
                QVERIFY(test::failureText(player->playBytes(sound, 0.2)).isEmpty());
                QCOMPARE(player->state(), AudioPlayer::State::Playing);
                QVERIFY(test::failureText(player->stop()).isEmpty());
            }
        }
        // Answers still on their way land on live objects.
        QTest::qWait(300);
    }

    // Opening a source can take long (here a pipe whose writer comes only once the caller's
    // thread has run an event): the caller's thread goes on meanwhile, and the play starts
    // once the source opens.
    void openingASourceDoesNotHoldTheCaller()
    {
        const QString pipe = dir.filePath(QStringLiteral("opening.wav"));
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        // Short enough to fit the pipe's buffer whole.
        const QByteArray blip = test::wavTone(0.4, 440);
        std::atomic<bool> callerRan{false};
        std::atomic<bool> writerGaveUp{false};
        std::thread writer([&] {
            using namespace std::chrono_literals;
            for (int i = 0; i < 1000 && !callerRan; ++i)
                std::this_thread::sleep_for(10ms);
            // A caller held in the opening is let go this way.
            writerGaveUp = !callerRan;
            QFile file(pipe);
            if (file.open(QIODevice::WriteOnly))
                file.write(blip);
        });
        AudioPlayer player;
        QTimer::singleShot(0, this, [&] { callerRan = true; });
        const QString failure = test::failureText(player.playUrl(QUrl::fromLocalFile(pipe), 0.2));
        writer.join();
        QVERIFY2(!writerGaveUp, "the caller's thread was held while the source opened");
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(player.state(), AudioPlayer::State::Playing);
        QVERIFY(test::failureText(player.stop()).isEmpty());
    }

    // Plays in a row (a flood of notices) neither pile up decoders nor fail: each starts.
    void aBurstOfPlaysKeepsFewPlayersAlive()
    {
        AudioPlayer player;
        QVERIFY(test::failureText(player.playBytes(sound, 0.2)).isEmpty());
        QTest::qWait(1600); // what earlier cases let go of is gone
        const int before = threadCount();
        int perPlayer = 0;
        {
            AudioPlayer probe;
            QVERIFY(test::failureText(probe.playBytes(sound, 0.2)).isEmpty());
            perPlayer = threadCount() - before;
        }
        QVERIFY(perPlayer > 0);
        QTest::qWait(1600);
        int most = before;
        QTimer sampler;
        auto sample = [&] {
            most = std::max(most, threadCount());
        };
        connect(&sampler, &QTimer::timeout, this, sample);
        sampler.start(5);
        // At full speed, as notices arriving one after another are played.
        link->setDelay(0);
        for (int i = 0; i < 10; ++i) {
            QVERIFY(test::failureText(player.stop()).isEmpty());
            QVERIFY(test::failureText(player.playBytes(sound, 0.2)).isEmpty());
            QCOMPARE(player.state(), AudioPlayer::State::Playing);
            sample();
        }
        link->setDelay(kDelayMs);
        // The one playing and a few on their way out, not ten.
        QVERIFY2(
            most - before <= 4 * perPlayer,
            qPrintable(
                QStringLiteral("%1 threads more, %2 a player").arg(most - before).arg(perPlayer)));
    }
};

QTEST_MAIN(TstAudioPlayerLive)
#include "tst_audio_player_live.moc"
