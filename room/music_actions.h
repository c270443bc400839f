#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>

class QAbstractButton;
class QWidget;

namespace tilmo {

class MusicTransport;
class MusicVolumeRow;
class VoiceRoomState;

// The music player's controls that both layouts show.
struct MusicControlSet
{
    MusicTransport *transport;
    MusicVolumeRow *volume;
    QAbstractButton *broadcast;
    QAbstractButton *mute;
};

// What the controls do to the room's music in either layout. `run` carries each action that
// waits for the server; `changed` follows each one that changes the music at once.
void bindMusicControls(QWidget *owner, const MusicControlSet &controls,
                       QPointer<VoiceRoomState> state, std::function<void(QCoro::Task<>)> run,
                       std::function<void()> changed);

// The now-playing line both layouts show: `mutedText` while the music is muted here, else
// whether it plays and who plays it.
QString musicStatusText(const VoiceRoomState &state, const QString &mutedText);

// Pauses the room's music while it plays (a broadcast switch), else plays the current track.
QCoro::Task<> playOrPauseMusic(QPointer<VoiceRoomState> state);

} // namespace tilmo
