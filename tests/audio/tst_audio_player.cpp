// The audio player completes or fails every call cleanly, with or without a sound device.

#include "platform/audio/audio_player.h"
#include "shell/failure.h"
#include "tests/support/await.h"
#include "tests/support/test_env.h"

#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QTest>

using namespace tilmo;
using audio::AudioPlayer;

namespace {
QString failureOf(QCoro::Task<> task)
{
    try {
        test::await(std::move(task), 30000);
    } catch (const Failure &f) {
        return f.text();
    }
    return {};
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
        QTest::newRow("not an address") << 3 << "not an audio address";
    }

    void badSourcesFailWithAText()
    {
        QFETCH(int, kind);
        QFETCH(QString, needle);
        AudioPlayer player;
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
            QVERIFY(clock.elapsed() < 2000);
        } else {
            QVERIFY2(text.isEmpty(), qPrintable(text));
            QCOMPARE(player.state(), AudioPlayer::State::Playing);
            QCOMPARE(player.volume(), 0.9);
        }
        // The rest of the operations settle whatever happened.
        QVERIFY(failureOf(player.pause()).isEmpty());
        QVERIFY(failureOf(player.setVolume(0.3)).isEmpty());
        QCOMPARE(player.volume(), 0.3);
        QVERIFY(failureOf(player.stop()).isEmpty());
        QCOMPARE(player.state(), AudioPlayer::State::Stopped);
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
        QVERIFY(!failureOf(player.playAsset(QStringLiteral("sfx_private.wav"))).isEmpty());
        QVERIFY(failureOf(player.stop()).isEmpty()); // still harmless
    }
};

QTEST_MAIN(TstAudioPlayer)
#include "tst_audio_player.moc"
