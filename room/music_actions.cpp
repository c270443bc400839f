/*
 * Connects the player's controls to the room state and words the now-playing line. Toggles and
 * volume act on the spot and then call `changed`; actions that are coroutines are handed to the
 * caller's `run`. The handlers hold the state weakly, so a click after the room is gone starts
 * nothing in it.
 */
#include "room/music_actions.h"

#include "platform/base/bidi_text.h"
#include "room/room_widgets.h"
#include "room/standard/music_controls.h"
#include "room/state/voice_room_state.h"

#include <QAbstractButton>

namespace tilmo {

namespace musicstatus {
constexpr const char *kPlaying = "قيد التشغيل الآن 🎵";
constexpr const char *kLiveFrom = "بث مباشر من %1 📡";
constexpr const char *kPressPlay = "اضغط تشغيل للاستماع";
} // namespace musicstatus

// Muting is tested first, so the muted text shows even when nothing plays. A missing nickname and
// an empty one both give the plain playing line.
QString musicStatusText(const VoiceRoomState &state, const QString &mutedText)
{
    using namespace musicstatus;
    const MusicTopic &music = state.music();
    if (music.mutedForMe())
        return mutedText;
    if (!music.playing())
        return QString::fromUtf8(kPressPlay);
    const QString dj = music.djNickname().value_or(QString());
    return dj.isEmpty() ? QString::fromUtf8(kPlaying)
                        : bidi::rtlArgs(QString::fromUtf8(kLiveFrom), {dj});
}

void bindMusicControls(QWidget *owner, const MusicControlSet &controls,
                       QPointer<VoiceRoomState> state, std::function<void(QCoro::Task<>)> run,
                       std::function<void()> changed)
{
    // Makes a click handler out of a toggle method; `changed` may be empty.
    auto now = [state, changed](void (VoiceRoomState::*toggle)()) {
        return [state, changed, toggle] {
            if (state)
                (state.data()->*toggle)();
            if (changed)
                changed();
        };
    };
    // The index is read at the click, not when binding. From track 4 the steps ask for 3 and 5;
    // from 0, previous passes -1 on, as nothing is clamped or wrapped here.
    auto playAt = [state, run](int step) {
        return [state, run, step] {
            if (state)
                run(state->playMusicAt(state->music().trackIndex() + step));
        };
    };
    // The controls must all be present. Using the owner as receiver ends the connections with it,
    // so callbacks that capture it are not called afterwards.
    MusicTransport *t = controls.transport;
    QObject::connect(t->shuffleButton(), &QAbstractButton::clicked, owner,
                     now(&VoiceRoomState::toggleMusicShuffle));
    QObject::connect(t->repeatButton(), &QAbstractButton::clicked, owner,
                     now(&VoiceRoomState::toggleMusicRepeat));
    QObject::connect(t->previousButton(), &QAbstractButton::clicked, owner, playAt(-1));
    QObject::connect(t->nextButton(), &QAbstractButton::clicked, owner, playAt(+1));
    QObject::connect(t->playButton(), &QAbstractButton::clicked, owner,
                     [state, run] { run(playOrPauseMusic(state)); });
    QObject::connect(controls.volume, &MusicVolumeRow::volumeChosen, owner,
                     [state, changed](double v) {
                         if (state)
                             state->setMusicVolumeExactly(v);
                         if (changed)
                             changed();
                     });
    QObject::connect(controls.broadcast, &QAbstractButton::clicked, owner,
                     now(&VoiceRoomState::toggleBroadcastMusic));
    QObject::connect(controls.mute, &QAbstractButton::clicked, owner, [state, run] {
        if (state)
            run(state->toggleMusicMutedForMe());
    });
}

QCoro::Task<> playOrPauseMusic(QPointer<VoiceRoomState> state)
{
    if (!state)
        co_return;
    if (state->music().playing())
        co_await state->pauseMusic(MusicPauseReach::BroadcastSwitch);
    else
        co_await state->playMusicAt(state->music().trackIndex());
}

} // namespace tilmo
