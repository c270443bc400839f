/*
 * Picks the voice client a room gets: an installed factory comes first, then the LiveKit client
 * or, in builds without it, a substitute whose connect always fails. The choice is made at each
 * creation, so setting another factory leaves existing clients as they are.
 */
#include "platform/voice/voice_room_client.h"

#include "platform/base/failure.h"

#ifdef TILMO_HAVE_LIVEKIT
#include "platform/voice/livekit/livekit_room_client.h"
#endif

namespace tilmo::voice {

namespace {

#ifndef TILMO_HAVE_LIVEKIT
// Where voice cannot run: every connection attempt fails honestly.
class UnavailableVoiceRoomClient final : public VoiceRoomClient
{
public:
    using VoiceRoomClient::VoiceRoomClient;

    QCoro::Task<> connectToRoom(QString, QString) override
    {
        // Sets the reason before failing; a second failure in a row with the same text emits no
        // further stateChanged.
        setState(State::Disconnected, QString::fromUtf8(kVoiceUnavailableText));
        throw Failure(QString::fromUtf8(kVoiceUnavailableText));
        // Makes this function a coroutine, so the exception is held in the task and rethrown where
        // the caller awaits it.
        co_return;
    }
    QCoro::Task<> disconnectFromRoom() override
    {
        setState(State::Disconnected);
        co_return;
    }
    LocalParticipant *localParticipant() const override { return nullptr; }
    QList<RemoteParticipant *> remoteParticipants() const override { return {}; }
    QCoro::Task<> preferSpeakerOutput() override { co_return; }
};
#endif

std::function<std::unique_ptr<VoiceRoomClient>(QObject *)> &factory()
{
    static std::function<std::unique_ptr<VoiceRoomClient>(QObject *)> f;
    return f;
}

} // namespace

std::unique_ptr<VoiceRoomClient> createVoiceRoomClient(QObject *parent)
{
    // An empty function tests false, so setting one brings back the built-in choice.
    if (factory())
        return factory()(parent);
#ifdef TILMO_HAVE_LIVEKIT
    // It starts GStreamer when it first connects, and says then if voice cannot run here.
    return createLiveKitRoomClient(parent);
#else
    return std::make_unique<UnavailableVoiceRoomClient>(parent);
#endif
}

void setVoiceRoomClientFactory(std::function<std::unique_ptr<VoiceRoomClient>(QObject *)> f)
{
    factory() = std::move(f);
}

} // namespace tilmo::voice
