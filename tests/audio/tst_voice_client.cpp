// The app's default voice client reports honestly that voice is unavailable.

#include "platform/base/failure.h"
#include "platform/voice/voice_room_client.h"
#include "tests/support/await.h"
#include "tests/support/scripted_voice_client.h"

#include <QSignalSpy>
#include <QTest>

using namespace tilmo;

class TstVoiceClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultClientFailsToConnectWithAClearText()
    {
        auto client = voice::createVoiceRoomClient();
        QSignalSpy states(client.get(), &voice::VoiceRoomClient::stateChanged);
        QString text;
        try {
            test::await(
                client->connectToRoom(QStringLiteral("wss://voice.example"), QStringLiteral("t")));
        } catch (const Failure &f) {
            text = f.text();
        }
        QCOMPARE(text, QString::fromUtf8(voice::kVoiceUnavailableText));
        QVERIFY(text.startsWith(QLatin1String("Exception: ")));
        QCOMPARE(client->state(), voice::VoiceRoomClient::State::Disconnected);
        QVERIFY(client->localParticipant() == nullptr);
        QVERIFY(client->remoteParticipants().isEmpty());
        test::await(client->disconnectFromRoom()); // harmless
    }

    void factoryReplacesTheClient()
    {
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
