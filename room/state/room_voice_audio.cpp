// The voice connection, the microphone and sound switches, the voice listener and the room's
// sound players.

#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"
#include "platform/base/async.h"
#include "platform/base/failure.h"

#include <utility>

namespace tilmo {

namespace voiceaudio {
constexpr const char *kAskForSeatFirst = "اطلب المايك أولاً وتأكد من اتصال الصوت";
constexpr const char *kBadTokenReply = "Exception: /voice/token reply has no text url and token";
constexpr const char *kPrivateSound = "sfx_private.wav";
constexpr double kPrivateVolume = 0.65;
// The music's share of its volume while someone speaks.
constexpr double kDuckFactor = 0.22;
} // namespace voiceaudio

using namespace voiceaudio;

namespace {

// A remote audio track as it was when a switch started, found again by name after each wait:
// participants may come and go while the switch waits for the voice client.
struct TrackRef
{
    QString identity;
    QString sid;
};

voice::RemoteTrackPublication *findTrack(const voice::VoiceRoomClient &client, const TrackRef &ref)
{
    for (voice::RemoteParticipant *participant : client.remoteParticipants()) {
        if (participant->identity() != ref.identity)
            continue;
        for (voice::RemoteTrackPublication *track : participant->audioTrackPublications())
            if (track->sid() == ref.sid)
                return track;
    }
    return nullptr;
}

// The microphone again after a voice reconnection: off, a short gap, on. It stays off when
// the user switched it off, lost the seat or left during the gap.
QCoro::Task<> republishMicrophone(QPointer<VoiceRoomState> self)
{
    try {
        voice::LocalParticipant *local = self->liveRoom->localParticipant();
        if (!local)
            co_return;
        co_await local->setMicrophoneEnabled(false, self->currentCaptureOptions());
        if (!self)
            co_return;
        co_await delay(self->config.reconnectRepublishGap);
        if (!self || !self->mounted() || self->leaving || !self->micOn || !self->allowed())
            co_return;
        local = self->liveRoom->localParticipant();
        if (!local)
            co_return;
        co_await local->setMicrophoneEnabled(true, self->currentCaptureOptions());
    } catch (...) {
    }
}

} // namespace

QCoro::Task<> VoiceRoomState::connectVoice()
{
    QPointer<VoiceRoomState> self = this;
    std::optional<QString> failure;
    try {
        const QJsonValue reply = co_await call(QStringLiteral("/voice/token"), QJsonObject());
        if (!self || !mounted() || leaving)
            co_return;
        const QJsonValue url = reply.toObject().value(QStringLiteral("url"));
        const QJsonValue voiceToken = reply.toObject().value(QStringLiteral("token"));
        if (!url.isString() || !voiceToken.isString())
            throw Failure(QString::fromUtf8(kBadTokenReply));

        co_await liveRoom->connectToRoom(url.toString(), voiceToken.toString());
        if (!self)
            co_return;
        if (!mounted() || leaving) {
            // Left while connecting: the room must not stay joined behind the user's back.
            co_await liveRoom->disconnectFromRoom();
            co_return;
        }

        try {
            co_await liveRoom->preferSpeakerOutput();
        } catch (...) {
        }
        if (!self)
            co_return;

        co_await call(QStringLiteral("/voice/ready"), QJsonObject());
        if (!self)
            co_return;
        if (mounted() && !leaving) {
            voiceConnected = true;
            redraw();
        }
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (self && failure)
        report(*failure);
}

QCoro::Task<> VoiceRoomState::toggleMic()
{
    const bool next = !micOn;
    voice::LocalParticipant *local = liveRoom->localParticipant();
    // Switching on needs a seat that is not muted and a voice connection. Switching off is
    // always possible while there is a microphone to stop: a live microphone must never be
    // left on because the seat was lost.
    const bool may = next ? allowed() && voiceConnected && local : local != nullptr;
    if (!may) {
        report(QString::fromUtf8(kAskForSeatFirst));
        co_return;
    }
    QPointer<VoiceRoomState> self = this;
    std::optional<QString> failure;
    try {
        co_await local->setMicrophoneEnabled(next, currentCaptureOptions());
        if (!self)
            co_return;
        if (mounted()) {
            micOn = next;
            errorText.clear();
            redraw();
        }
        syncAudioPresence(!next, std::nullopt);
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (self && failure)
        report(*failure);
}

QCoro::Task<> VoiceRoomState::toggleSound()
{
    const bool next = !soundOn;
    // The audio present now; audio published later is subscribed by the voice client itself.
    QList<TrackRef> tracks;
    for (voice::RemoteParticipant *participant : liveRoom->remoteParticipants())
        for (voice::RemoteTrackPublication *track : participant->audioTrackPublications())
            tracks.append(TrackRef{participant->identity(), track->sid()});

    QPointer<VoiceRoomState> self = this;
    std::optional<QString> failure;
    try {
        for (const TrackRef &ref : tracks) {
            voice::RemoteTrackPublication *track = findTrack(*liveRoom, ref);
            if (!track)
                continue; // gone meanwhile
            if (next)
                co_await track->subscribe();
            else
                co_await track->unsubscribe();
            if (!self)
                co_return;
        }
        if (mounted()) {
            soundOn = next;
            redraw();
        }
        syncAudioPresence(std::nullopt, !next);
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (self && failure)
        report(*failure);
}

void VoiceRoomState::syncAudioPresence(std::optional<bool> micMuted, std::optional<bool> soundMuted)
{
    if (!socket || !socket->isConnected())
        return;
    QJsonObject payload;
    if (micMuted)
        payload.insert(QStringLiteral("micMuted"), *micMuted);
    if (soundMuted)
        payload.insert(QStringLiteral("soundMuted"), *soundMuted);
    detach(event(QStringLiteral("presence:audio_state"), payload));
}

QCoro::Task<> VoiceRoomState::configureAudioPlayers()
{
    QPointer<VoiceRoomState> self = this;
    const audio::AudioContext context;
    try {
        co_await musicPlayer->setAudioContext(context);
        if (!self)
            co_return;
        co_await musicPlayer->setReleaseMode(audio::ReleaseMode::Stop);
        if (!self)
            co_return;
        co_await privateSfxPlayer->setAudioContext(context);
        if (!self)
            co_return;
        co_await mentionSfxPlayer->setAudioContext(context);
    } catch (...) {
    }
}

QCoro::Task<> VoiceRoomState::playSfx()
{
    QPointer<audio::AudioPlayer> player = privateSfxPlayer.get();
    try {
        co_await player->stop();
        if (player)
            co_await player->playAsset(QString::fromUtf8(kPrivateSound), kPrivateVolume);
    } catch (...) {
    }
}

void VoiceRoomState::attachVoiceListener()
{
    liveRoomListener = std::make_unique<QObject>();
    connect(liveRoom.get(), &voice::VoiceRoomClient::activeSpeakersChanged, liveRoomListener.get(),
            [this](const QStringList &identities) {
                if (!mounted() || leaving)
                    return;
                activeSpeakers = QSet<QString>(identities.begin(), identities.end());
                redraw();
                if (musicPlaying && autoDuckMusic && !musicMutedForMe)
                    detach(musicPlayer->setVolume(
                        activeSpeakers.isEmpty() ? musicVolume : musicVolume * kDuckFactor));
            });
    connect(liveRoom.get(), &voice::VoiceRoomClient::reconnected, liveRoomListener.get(), [this] {
        if (!mounted() || leaving || !micOn || !allowed())
            return;
        detach(republishMicrophone(this));
    });
}

} // namespace tilmo
