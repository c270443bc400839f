// The app's default voice client: ours where GStreamer's WebRTC is present, else one that
// reports honestly that voice is unavailable.

#include "platform/base/failure.h"
#include "platform/voice/speaking_detector.h"
#include "platform/voice/voice_room_client.h"
#include "tests/support/await.h"
#include "tests/support/scripted_voice_client.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#ifdef TILMO_HAVE_LIVEKIT
#include <gst/gst.h>
#endif

using namespace tilmo;

namespace {
constexpr double kLoudLevel = -20;
const QString kUnreachable = QStringLiteral("تعذّر الاتصال بخادم الصوت");
// Set in the child run that hides GStreamer's plugins.
const char *kHiddenPlugins = "TILMO_TEST_GST_HIDDEN";
// Set in the child runs that look at the plugins GStreamer knows: "1" when only the voice
// plugins are expected.
const char *kLimitedPlugins = "TILMO_TEST_GST_LIMITED";

bool childRun()
{
    return qEnvironmentVariableIsSet(kHiddenPlugins) || qEnvironmentVariableIsSet(kLimitedPlugins);
}

// The failure of connecting `client` to a port nobody listens on, and the states it went by.
QString connectFailure(voice::VoiceRoomClient &client)
{
    try {
        test::await(client.connectToRoom(QStringLiteral("ws://127.0.0.1:1"), QStringLiteral("t")));
    } catch (const Failure &f) {
        return f.text();
    }
    return {};
}
} // namespace

class TstVoiceClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultClientFailsToConnectWithAClearText()
    {
        if (childRun())
            QSKIP("the child runs check GStreamer's start only");
        auto client = voice::createVoiceRoomClient();
        QSignalSpy states(client.get(), &voice::VoiceRoomClient::stateChanged);
        const QString text = connectFailure(*client);
        QVERIFY(text.startsWith(QLatin1String("Exception: ")));
#ifdef TILMO_HAVE_LIVEKIT
        // Our LiveKit client really tries, and says it could not reach the server.
        QVERIFY2(text.contains(kUnreachable), qPrintable(text));
        QCOMPARE(states.first().first().value<voice::VoiceRoomClient::State>(),
                 voice::VoiceRoomClient::State::Connecting);
#else
        QCOMPARE(text, QString::fromUtf8(voice::kVoiceUnavailableText));
#endif
        QCOMPARE(client->state(), voice::VoiceRoomClient::State::Disconnected);
        QCOMPARE(client->stateReason(), text);
        QVERIFY(client->localParticipant() == nullptr);
        QVERIFY(client->remoteParticipants().isEmpty());
        QVERIFY(client->autoSubscribe());
        test::await(client->disconnectFromRoom()); // harmless
    }

    void withoutWebRtcElementsVoiceIsUnavailable()
    {
        if (!qEnvironmentVariableIsSet(kHiddenPlugins)) {
            // GStreamer is started once per process: the check runs in a child that sees
            // no plugins at all.
            QTemporaryDir empty;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(kHiddenPlugins), QStringLiteral("1"));
            env.insert(QStringLiteral("GST_PLUGIN_SYSTEM_PATH_1_0"), empty.path());
            env.insert(QStringLiteral("GST_PLUGIN_PATH_1_0"), empty.path());
            env.insert(QStringLiteral("GST_REGISTRY_1_0"), empty.filePath("registry.bin"));
            QProcess child;
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("withoutWebRtcElementsVoiceIsUnavailable")});
            QVERIFY(child.waitForFinished(60000));
            QCOMPARE(child.exitCode(), 0);
            return;
        }
        auto client = voice::createVoiceRoomClient();
        QCOMPARE(connectFailure(*client), QString::fromUtf8(voice::kVoiceUnavailableText));
        QCOMPARE(client->state(), voice::VoiceRoomClient::State::Disconnected);
    }

#ifdef TILMO_HAVE_LIVEKIT
    // Started by the first connection, GStreamer knows the voice plugins alone, unless the
    // user chose the plugin paths or Qt's playback shares GStreamer.
    void voiceRegistersItsOwnPluginsAlone_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<bool>("limited");
        QTest::newRow("nothing chosen: the voice plugins alone") << QString() << true;
        QTest::newRow("the user's plugin path is kept")
            << QStringLiteral("GST_PLUGIN_PATH_1_0") << false;
        QTest::newRow("media playback on GStreamer keeps every plugin")
            << QStringLiteral("QT_MEDIA_BACKEND") << false;
    }
    void voiceRegistersItsOwnPluginsAlone()
    {
        if (qEnvironmentVariableIsSet(kLimitedPlugins)) {
            // GStreamer starts with the first connection, not with the client.
            auto client = voice::createVoiceRoomClient();
            QVERIFY(!gst_is_initialized());
            QVERIFY(connectFailure(*client).contains(kUnreachable));
            QVERIFY(gst_is_initialized());
            GstElementFactory *webrtc = gst_element_factory_find("webrtcbin");
            QVERIFY(webrtc);
            gst_object_unref(webrtc);
            // Qt's playback elements: on the system, but never made by the voice client.
            GstPlugin *playback = gst_registry_find_plugin(gst_registry_get(), "playback");
            const bool limited = qgetenv(kLimitedPlugins) == "1";
            QCOMPARE(playback == nullptr, limited);
            if (playback)
                gst_object_unref(playback);
            return;
        }
        QFETCH(QString, variable);
        QFETCH(bool, limited);
        if (!QFile::exists(QStringLiteral(TILMO_GST_PLUGIN_DIR "/libgstplayback.so")))
            QSKIP("GStreamer's playback plugin is not installed");
        QTemporaryDir empty;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name :
             {"GST_PLUGIN_SYSTEM_PATH_1_0", "GST_PLUGIN_SYSTEM_PATH", "GST_PLUGIN_PATH_1_0",
              "GST_PLUGIN_PATH", "GST_REGISTRY_1_0", "GST_REGISTRY", "QT_MEDIA_BACKEND"})
            env.remove(QString::fromLatin1(name));
        if (variable == QLatin1String("QT_MEDIA_BACKEND"))
            env.insert(variable, QStringLiteral("gstreamer"));
        else if (!variable.isEmpty())
            env.insert(variable, empty.path());
        env.insert(QString::fromLatin1(kLimitedPlugins), QString::number(int(limited)));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("voiceRegistersItsOwnPluginsAlone:") +
                     QString::fromUtf8(QTest::currentDataTag())});
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitCode(), 0);
    }
#endif

    void speakingDetectorFollowsTheLevel_data()
    {
        // Levels every 50 ms (dBFS), and the flag after each.
        QTest::addColumn<QList<double>>("levels");
        QTest::addColumn<QString>("flags");
        const double loud = -20, soft = -48, quiet = -70;
        QTest::newRow("silence stays silent") << QList<double>{quiet, quiet, quiet} << "---";
        QTest::newRow("soft sound does not start speech") << QList<double>{soft, soft} << "--";
        QTest::newRow("speech starts at the first loud block")
            << QList<double>{quiet, loud, loud} << "-++";
        QTest::newRow("soft sound keeps speech going")
            << QList<double>{loud} + QList<double>(15, soft) << QString(16, '+');
        // Quiet from 50 ms on: off once 600 ms passed since the last loud block.
        QTest::newRow("a pause ends speech after the hangover")
            << QList<double>{loud} + QList<double>(14, quiet) << "+" + QString(11, '+') + "---";
        QTest::newRow("a short pause between words keeps it")
            << (QList<double>{loud} + QList<double>(8, quiet) + QList<double>{loud} +
                QList<double>(8, quiet))
            << QString(18, '+');
    }
    void speakingDetectorFollowsTheLevel()
    {
        QFETCH(QList<double>, levels);
        QFETCH(QString, flags);
        voice::SpeakingDetector detector;
        QString seen;
        bool last = false;
        for (int i = 0; i < levels.size(); ++i) {
            const bool changed = detector.feed(1000 + 50 * i, levels[i]);
            QCOMPARE(changed, detector.speaking() != last);
            last = detector.speaking();
            seen += last ? '+' : '-';
        }
        QCOMPARE(seen, flags);
        // A capture that stalls: the clock alone ends speech after the hangover.
        voice::SpeakingDetector stalled;
        QVERIFY(stalled.feed(1000, kLoudLevel));
        QVERIFY(!stalled.tick(1000 + voice::SpeakingDetector::kHangoverMs - 1));
        QVERIFY(stalled.tick(1000 + voice::SpeakingDetector::kHangoverMs));
        QVERIFY(!stalled.speaking());
        QVERIFY(!stalled.tick(5000));
        // Switched off: silent at once, and only a real change counts.
        QCOMPARE(detector.reset(), last);
        QVERIFY(!detector.speaking());
        QVERIFY(!detector.reset());
    }

    void factoryReplacesTheClient()
    {
        if (childRun())
            QSKIP("the child runs check GStreamer's start only");
        voice::setVoiceRoomClientFactory(
            [](QObject *parent) -> std::unique_ptr<voice::VoiceRoomClient> {
                return std::make_unique<test::ScriptedVoiceClient>(parent);
            });
        auto client = voice::createVoiceRoomClient();
        auto *scripted = dynamic_cast<test::ScriptedVoiceClient *>(client.get());
        QVERIFY(scripted);
        test::await(client->connectToRoom(QStringLiteral("wss://v"), QStringLiteral("tok")));
        QVERIFY(client->localParticipant());
        QCOMPARE(scripted->log, QStringList{QStringLiteral("connect wss://v tok")});
        voice::setVoiceRoomClientFactory(nullptr);
    }
};

QTEST_MAIN(TstVoiceClient)
#include "tst_voice_client.moc"
