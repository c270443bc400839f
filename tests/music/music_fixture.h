#pragma once

// What the music tests share: a private sound server whose null sink the players really play
// to, rooms on the backend double (on its real channel or a fake one), audio files made on
// the spot, and a count of the player's starts.

#include "platform/audio/audio_player.h"
#include "platform/voice/voice_room_client.h"
#include "tests/support/pulse_null_sink.h"
#include "tests/support/room_fixture.h"
#include "tests/support/scripted_voice_client.h"
#include "tests/support/wav_tone.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>

// Readable failure messages for the music topic's optional texts (found by argument lookup).
inline char *toString(const std::optional<QString> &value)
{
    return value ? QTest::toString(*value) : qstrdup("(none)");
}

namespace tilmo::test {

// The sound server and the scripted voice client, before anything plays.
inline void startMusicLab(PulseNullSink &sink)
{
    QString why;
    if (!sink.start(&why))
        qFatal("no sound server for the music tests: %s", qPrintable(why));
    voice::setVoiceRoomClientFactory(
        [](QObject *parent) -> std::unique_ptr<voice::VoiceRoomClient> {
            return std::make_unique<ScriptedVoiceClient>(parent);
        });
    initAppEnvironment();
    if (!audio::AudioPlayer::hasOutputDevice())
        qFatal("the sound server has no output device");
}

inline QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Counts the player's starts (each move into Playing).
struct PlayerStarts
{
    explicit PlayerStarts(audio::AudioPlayer *player)
        : spy(player, &audio::AudioPlayer::stateChanged)
    {
    }
    int count() const
    {
        int n = 0;
        for (const QList<QVariant> &args : spy)
            if (args.at(0).value<audio::AudioPlayer::State>() == audio::AudioPlayer::State::Playing)
                ++n;
        return n;
    }
    QSignalSpy spy;
};

// A room on the double's real channel, started and settled.
inline std::unique_ptr<RoomClient> enterMusicRoom(BackendDouble &backend,
                                                  const SessionInfo &session)
{
    auto client = std::make_unique<RoomClient>(session, roomOne(backend));
    client->state->initState();
    RoomTestSeam seam = client->seam();
    if (!waitUntil([&] {
            return seam.channel()->isConnected() && client->state->presence().ready() &&
                   client->state->seats().requestsLoadedOnce() && !seam.refreshing() &&
                   !seam.presenceLoading() && client->state->voice().connected();
        }))
        qWarning("the room did not come up: %s", qPrintable(client->state->banners().errorText()));
    return client;
}

// The payloads of "music:broadcast" the double received from a session, in order.
inline QList<QJsonObject> broadcastsFrom(BackendDouble &backend, const QString &sessionId)
{
    QList<QJsonObject> list;
    const QJsonValue events = backend.get(
        QStringLiteral("/__test/room/events?event=music:broadcast&sessionId=") + sessionId);
    for (const QJsonValue &e : events.toArray())
        list << e.toObject().value("payload").toObject();
    return list;
}

// The fake channel's "music:broadcast" payloads, in order.
inline QList<QJsonObject> broadcastsOn(const FakeChannel &channel)
{
    QList<QJsonObject> list;
    for (qsizetype i = 0; i < channel.emitted.size(); ++i)
        if (channel.emitted.at(i) == QLatin1String("music:broadcast"))
            list << channel.payloads.at(i);
    return list;
}

inline SessionInfo staffSignIn(BackendDouble &backend, const QJsonValue &roomId = 1)
{
    return signIn(backend, {}, QStringLiteral("master_ali"), QStringLiteral("master-pass"), roomId);
}

} // namespace tilmo::test
