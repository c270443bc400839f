// The voice connection and the room's sound players. The voice connection and the two
// switches are the voice issue's; until it lands the room runs without voice.

#include "room/room_screen.h"
#include "room/voice_room_state.h"
#include "shell/async.h"

namespace tilmo {

namespace voiceaudio {
constexpr const char *kAskForSeatFirst = "اطلب المايك أولاً وتأكد من اتصال الصوت";
constexpr const char *kPrivateSound = "sfx_private.wav";
constexpr double kPrivateVolume = 0.65;
} // namespace voiceaudio

using namespace voiceaudio;

QCoro::Task<> VoiceRoomState::connectVoice()
{
    // Not connected yet: "/voice/token", the connection and "/voice/ready" come with the voice
    // issue. `voiceConnected` stays off, so the microphone switch asks for a seat first.
    co_return;
}

QCoro::Task<> VoiceRoomState::toggleMic()
{
    if (!allowed() || !voiceConnected) {
        report(QString::fromUtf8(kAskForSeatFirst));
        co_return;
    }
    // Publishing and muting the microphone come with the voice issue.
    co_return;
}

QCoro::Task<> VoiceRoomState::toggleSound()
{
    // Subscribing and unsubscribing remote audio come with the voice issue.
    co_return;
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
            });
    // Publishing the microphone again after a voice reconnection comes with the voice issue.
}

} // namespace tilmo
