// The room music player's switches and the shared music the channel hands over.

#include "platform/base/async.h"
#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"

namespace tilmo {

namespace music {
// The music's share of its volume while someone speaks.
constexpr double kDuckFactor = 0.22;
constexpr const char *kDuckOnNotice =
    "🎙️ تم تفعيل الخفض التلقائي لصوت الأغاني عند "
    "الكلام";
constexpr const char *kDuckOffNotice = "تم إيقاف الخفض التلقائي";
} // namespace music

using namespace music;

QCoro::Task<> VoiceRoomState::applySyncedMusic(MusicSyncState)
{
    // Playing the room's shared music comes with the room music player; until then the room
    // takes no part in it.
    co_return;
}

QCoro::Task<> VoiceRoomState::onMusicTrackComplete()
{
    // The follow-up track comes with the room music player.
    co_return;
}

QCoro::Task<> VoiceRoomState::pauseMusic()
{
    QPointer<VoiceRoomState> self = this;
    co_await ignoreFailure(musicPlayer_->pause(), "a player that cannot pause is shown paused");
    if (!self || !mounted())
        co_return;
    music_.change([](MusicData &d) { d.playing = false; });
    // The pause goes to the room whatever the broadcast switch says.
    detach(ignoreFailure(event(QStringLiteral("music:broadcast"),
                               jsonMap(QStringLiteral("action"), QStringLiteral("pause"))),
                         "the room follows the next broadcast"));
}

void VoiceRoomState::toggleAutoDuckMusic()
{
    const bool on = !music_.autoDuck();
    music_.change([&](MusicData &d) { d.autoDuck = on; });
    // The player's volume changes at the next slider move or speaker change.
    showMicNotice(QString::fromUtf8(on ? kDuckOnNotice : kDuckOffNotice));
}

double VoiceRoomState::musicPlayerVolume(double chosen) const
{
    return music_.autoDuck() && !voice_.activeSpeakers().isEmpty() ? chosen * kDuckFactor : chosen;
}

void VoiceRoomState::setMusicVolume(double volume)
{
    music_.change([&](MusicData &d) { d.volume = volume; });
    detach(musicPlayer_->setVolume(musicPlayerVolume(volume)));
}

QCoro::Task<> VoiceRoomState::toggleMusicMutedForMe()
{
    QPointer<VoiceRoomState> self = this;
    const bool muted = !music_.mutedForMe();
    music_.change([&](MusicData &d) { d.mutedForMe = muted; });
    // Unmuting starts nothing.
    if (!muted)
        co_return;
    co_await ignoreFailure(musicPlayer_->stop(), "a player that cannot stop is shown stopped");
    if (self && mounted())
        music_.change([](MusicData &d) { d.playing = false; });
}

} // namespace tilmo
