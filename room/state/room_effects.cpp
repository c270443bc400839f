// Live reactions on screen and the shared music the channel hands over.

#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"
#include "platform/base/async.h"

namespace tilmo {

namespace effects {
constexpr qsizetype kReactionLimit = 22;
} // namespace effects

void VoiceRoomState::spawnFloatingReaction(const FloatingReactionRecord &record)
{
    if (!mounted() || leaving)
        return;
    const QString id = record.id();
    if (id.isEmpty())
        return;
    for (const FloatingReactionRecord &shown : floatingReactions)
        if (shown.id() == id)
            return;
    floatingReactions.append(record);
    if (floatingReactions.size() > effects::kReactionLimit)
        floatingReactions.removeFirst();
    redraw();
    QTimer::singleShot(config.reactionLifetime, this, [this, id] {
        if (!mounted())
            return;
        floatingReactions.removeIf([&](const FloatingReactionRecord &r) { return r.id() == id; });
        redraw();
    });
}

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

} // namespace tilmo
