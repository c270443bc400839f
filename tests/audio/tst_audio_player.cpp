// The audio player completes or fails every call cleanly, with or without a sound device.

#include "platform/audio/audio_player.h"
#include "platform/base/assets.h"
#include "platform/base/failure.h"
#include "tests/support/await.h"
#include "tests/support/test_env.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <QTemporaryFile>
#include <QTest>
#include <memory>

using namespace tilmo;
using audio::AudioPlayer;

namespace {
// Serves one file over HTTP from its own thread: the decoder opens network sources on the
// thread that plays them, so a server on the test's thread could not answer it.
class FileServer : public QThread
{
public:
    // The body is moved into body_ before the thread exists, and run() just reads it afterwards,
    // so it needs no lock.
    explicit FileServer(QByteArray body)
        : body_(std::move(body))
    {
    }
    // An idle run() notices the interruption within its 50 ms poll; one in the middle of a request
    // finishes that request first. The wait must end before the members go, because run() still
    // uses body_ and ready_. With start() never called, both calls return at once.
    ~FileServer() override
    {
        requestInterruption();
        wait();
    }
    // Hides QThread::start() so that the caller gets the port back. The acquire blocks until run()
    // has stored port_, and the semaphore also makes that write visible to this thread.
    quint16 start()
    {
        QThread::start();
        ready_.acquire();
        return port_;
    }
    int served = 0;

protected:
    void run() override
    {
        // Created inside run() so that the server and its sockets belong to this thread. There is
        // no event loop here, so the blocking waitFor calls do all the socket work.
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        port_ = server.serverPort();
        ready_.release();
        while (!isInterruptionRequested()) {
            if (!server.waitForNewConnection(50))
                continue;
            // The socket is a child of the server; owning it here deletes it at the end of each
            // round instead of letting sockets pile up until the server goes.
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            socket->waitForReadyRead(2000);
            // The request is read and dropped, so any path gets the same body.
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nConnection: close\r\n"
                          "Content-Length: " +
                          QByteArray::number(body_.size()) + "\r\n\r\n");
            socket->write(body_);
            socket->waitForBytesWritten(2000);
            socket->disconnectFromHost();
            // With nothing left to send, disconnectFromHost() can finish at once, and waiting on a
            // socket that is already unconnected is an error in Qt.
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->waitForDisconnected(500);
            ++served;
        }
    }

private:
    QByteArray body_;
    quint16 port_ = 0;
    // Starts with no permits, so start() blocks until run() releases one.
    QSemaphore ready_;
};

// Takes over the task and gives its failure as text; the cases below read an empty text as
// success.
QString failureOf(QCoro::Task<> task)
{
    return test::failureText(std::move(task));
}
} // namespace

class TstAudioPlayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::initAppEnvironment(); }

    void badSourcesFailWithAText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("needle");
        QTest::newRow("missing asset") << 0 << "missing sound asset";
        QTest::newRow("missing file") << 1 << "no such audio file";
        QTest::newRow("empty bytes") << 2 << "no audio data";
        // A bare word parses as a relative QUrl with no scheme, so this row reaches playUrl() with
        // a URL that is not empty.
        QTest::newRow("not an address") << 3 << "not an audio address";
    }

    // Has no skip for a missing sound device, so the text about the source has to come out on such
    // machines too.
    void badSourcesFailWithAText()
    {
        QFETCH(int, kind);
        QFETCH(QString, needle);
        AudioPlayer player;
        // Only the chosen branch of the conditional is evaluated, so the player gets a single call
        // per row.
        QCoro::Task<> task = kind == 0   ? player.playAsset(QStringLiteral("sfx_nothing.wav"))
                             : kind == 1 ? player.playFile(QStringLiteral("/nonexistent/x.wav"))
                             : kind == 2 ? player.playBytes(QByteArray())
                                         : player.playUrl(QUrl(QStringLiteral("nonsense")));
        const QString text = failureOf(std::move(task));
        QVERIFY2(text.contains(needle), qPrintable(text));
        QCOMPARE(player.state(), AudioPlayer::State::Stopped);
    }

    void playingARealSoundStartsOrFailsQuickly()
    {
        AudioPlayer player;
        QElapsedTimer clock;
        clock.start();
        const QString text = failureOf(player.playAsset(QStringLiteral("sfx_mention.wav"), 0.9));
        if (!AudioPlayer::hasOutputDevice()) {
            QVERIFY2(text.contains(QLatin1String("no sound output device")), qPrintable(text));
            // Without a device the play has to be turned down promptly, not after a long wait.
            QVERIFY(clock.elapsed() < 2000);
        } else {
            QVERIFY2(text.isEmpty(), qPrintable(text));
            QCOMPARE(player.state(), AudioPlayer::State::Playing);
        }
        // It took the sound and its volume either way.
        QCOMPARE(player.volume(), 0.9);
        // An asset ends up as a local file source. Just the file name is compared, since the
        // directory depends on where the assets are found.
        QCOMPARE(QFileInfo(player.source().toLocalFile()).fileName(),
                 QStringLiteral("sfx_mention.wav"));
        // The rest of the operations settle whatever happened.
        QVERIFY(failureOf(player.pause()).isEmpty());
        QVERIFY(failureOf(player.setVolume(0.3)).isEmpty());
        QCOMPARE(player.volume(), 0.3);
        QVERIFY(failureOf(player.stop()).isEmpty());
        QCOMPARE(player.state(), AudioPlayer::State::Stopped);
    }

    void aPlayStillStartingEndsWithWhatEndedIt_data()
    {
        QTest::addColumn<int>("ender");
        QTest::addColumn<QString>("text");
        const QString interrupted = QString::fromUtf8(audio::kPlayInterruptedText);
        QTest::newRow("stop") << 0 << interrupted;
        QTest::newRow("pause") << 1 << interrupted;
        QTest::newRow("newer play") << 2 << interrupted;
        // Release has a text of its own, unlike the three rows above, and the comparison is exact,
        // prefix included.
        QTest::newRow("release") << 3 << "Exception: the audio player was released";
    }

    void aPlayStillStartingEndsWithWhatEndedIt()
    {
        QFETCH(int, ender);
        QFETCH(QString, text);
        if (!AudioPlayer::hasOutputDevice())
            QSKIP("needs a sound output device");
        // An address that accepts and never answers keeps the first play loading.
        QTcpServer silent;
        // Listening is enough for the connection to succeed; nothing here reads the request or
        // writes a reply.
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        AudioPlayer player;
        QElapsedTimer clock;
        clock.start();
        // A QCoro task starts running when it is called, not when it is awaited, so the first play
        // is already under way when the second call is made.
        QCoro::Task<> first = player.playUrl(
            QUrl(QStringLiteral("http://127.0.0.1:%1/song.mp3").arg(silent.serverPort())));
        QCoro::Task<> second = ender == 0   ? player.stop()
                               : ender == 1 ? player.pause()
                               : ender == 2 ? player.playAsset(QStringLiteral("sfx_private.wav"))
                                            : player.release();
        QCOMPARE(failureOf(std::move(first)), text);
        QVERIFY(clock.elapsed() < 2000); // not the start limit
        // The call that ended the first play must itself succeed.
        QCOMPARE(failureOf(std::move(second)), QString());
        // The state has to be that of the newer play; the interrupted one must not set it back as
        // it ends.
        if (ender == 2)
            QCOMPARE(player.state(), AudioPlayer::State::Playing);
    }

    void everyKindOfSourcePlays_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("asset") << 0;
        QTest::newRow("file") << 1;
        QTest::newRow("bytes") << 2;
        QTest::newRow("address") << 3;
    }

    void everyKindOfSourcePlays()
    {
        QFETCH(int, kind);
        if (!AudioPlayer::hasOutputDevice())
            QSKIP("needs a sound output device");
        const QString path = assetPath(QStringLiteral("assets/sfx_mention.wav"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Built for every row, but its thread runs for the address row alone. Declared before the
        // player, it is destroyed after it, so the server outlives whatever the player still
        // reads.
        FileServer server(bytes);
        const quint16 port = kind == 3 ? server.start() : 0;
        AudioPlayer player;
        QCoro::Task<> play =
            kind == 0   ? player.playAsset(QStringLiteral("sfx_mention.wav"), 0.4)
            : kind == 1 ? player.playFile(path, 0.4)
            : kind == 2
                ? player.playBytes(bytes, 0.4)
                : player.playUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/mention.wav").arg(port)),
                                 0.4);
        const QString text = failureOf(std::move(play));
        QVERIFY2(text.isEmpty(), qPrintable(text));
        QCOMPARE(player.state(), AudioPlayer::State::Playing);
        QCOMPARE(player.volume(), 0.4);
        // A second play replaces the first cleanly, bytes included.
        QVERIFY(failureOf(player.playBytes(bytes, 0.5)).isEmpty());
        QCOMPARE(player.state(), AudioPlayer::State::Playing);
        QVERIFY(failureOf(player.stop()).isEmpty());
    }

    void unreachableAddressFailsWithoutFreezing()
    {
        if (!AudioPlayer::hasOutputDevice())
            QSKIP("needs a sound output device");
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // The system picked this port as free, so after the close a connection to it is refused at
        // once instead of timing out.
        const quint16 port = closed.serverPort();
        closed.close(); // nothing listens there now
        AudioPlayer player;
        QElapsedTimer clock;
        clock.start();
        const QString text = failureOf(
            player.playUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/song.mp3").arg(port))));
        QVERIFY2(text.startsWith(QLatin1String("Exception: ")) && text.contains("refused"),
                 qPrintable(text));
        QVERIFY(clock.elapsed() < 2000);
        QCOMPARE(player.state(), AudioPlayer::State::Stopped);
    }

    void completionKeepsTheSourceOnlyInStopMode_data()
    {
        QTest::addColumn<bool>("stopMode");
        QTest::newRow("release mode") << false;
        QTest::newRow("stop mode") << true;
    }

    void completionKeepsTheSourceOnlyInStopMode()
    {
        QFETCH(bool, stopMode);
        if (!AudioPlayer::hasOutputDevice())
            QSKIP("needs a sound output device");
        AudioPlayer player;
        if (stopMode)
            QVERIFY(failureOf(player.setReleaseMode(audio::ReleaseMode::Stop)).isEmpty());
        // Set up before the play so that the end of a short sound cannot be missed.
        QSignalSpy completed(&player, &AudioPlayer::completed);
        QVERIFY(failureOf(player.playAsset(QStringLiteral("sfx_private.wav"))).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, 3000);
        QCOMPARE(player.state(), AudioPlayer::State::Completed);
        // In stop mode the source must remain, so isEmpty() is expected to be false; in the
        // default mode it must be true.
        QCOMPARE(player.source().isEmpty(), !stopMode);
    }

    void releaseModeAndContext()
    {
        AudioPlayer player;
        QVERIFY(failureOf(player.setAudioContext({})).isEmpty());
        QVERIFY(failureOf(player.setReleaseMode(audio::ReleaseMode::Stop)).isEmpty());
        QCOMPARE(player.releaseMode(), audio::ReleaseMode::Stop);
    }

    void releasedPlayerRefusesToPlay()
    {
        AudioPlayer player;
        QVERIFY(failureOf(player.release()).isEmpty());
        QCOMPARE(player.state(), AudioPlayer::State::Released);
        // Any failure text will do here; the wording is not checked.
        QVERIFY(!failureOf(player.playAsset(QStringLiteral("sfx_private.wav"))).isEmpty());
        QVERIFY(failureOf(player.stop()).isEmpty()); // still harmless
    }
};

// Supplies main(), which creates the application and runs the private slots in order. The moc
// include must follow because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstAudioPlayer)
#include "tst_audio_player.moc"
