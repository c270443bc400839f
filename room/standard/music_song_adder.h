#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// Adding songs to the room's playlist: local audio files or one link at a time. The first new
// song plays at once (and is shared with the room when the player shares what it plays).
namespace tilmo {

class VoiceRoomState;

enum class SongSource { Files, Link };

struct SongLink
{
    QString link;
    QString name;
};

// The whole road: where from, then the file picker or the link dialog, then the playlist.
QCoro::Task<> pickLocalSongs(VoiceRoomState *state, QWidget *context);

// The choice dialog; nothing when it is dismissed.
QCoro::Task<std::optional<SongSource>> askSongSource(QWidget *context);
// The link dialog with both fields trimmed; nothing when cancelled or dismissed.
QCoro::Task<std::optional<SongLink>> askSongLink(QWidget *context);

} // namespace tilmo
