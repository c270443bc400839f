#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;

namespace tilmo {

class ElidedLabel;
class MusicChip;
class MusicPill;
class MusicTrackList;
class MusicTransport;
class MusicVolumeRow;
class RoomIconButton;
class VoiceRoomState;

// The now-playing line of the sheet.
QString musicSheetStatus(const VoiceRoomState &state);

// The room's music player as a bottom sheet of the standard layout: what plays, the
// transport, the volume, the broadcast and mute switches, adding songs and the playlist. It
// shows the room's music as it was when one of its own controls last acted.
class MusicSheet : public QWidget
{
    Q_OBJECT
public:
    // `roomContext` is the room screen; the song adder opens over it once the sheet closed.
    MusicSheet(VoiceRoomState *state, QWidget *roomContext, QWidget *parent = nullptr);

    void refresh();

    QString titleText() const;
    QString statusText() const;
    RoomIconButton *closeButton() const { return close_; }
    MusicTransport *transport() const { return transport_; }
    MusicVolumeRow *volume() const { return volume_; }
    MusicChip *broadcastChip() const { return broadcast_; }
    MusicChip *muteChip() const { return mute_; }
    MusicPill *addButton() const { return add_; }
    MusicTrackList *tracks() const { return tracks_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Runs a control's action, then shows the room's music as it is now.
    void act(QCoro::Task<> action);
    QCoro::Task<> addSongs();

    QPointer<VoiceRoomState> state_;
    QPointer<QWidget> roomContext_;
    RoomIconButton *close_;
    ElidedLabel *title_;
    QLabel *status_;
    MusicTransport *transport_;
    MusicVolumeRow *volume_;
    MusicChip *broadcast_;
    MusicChip *mute_;
    MusicPill *add_;
    MusicTrackList *tracks_;
};

// Opens the sheet over `context` (the room screen); completes when it is closed.
QCoro::Task<> openMusicSheet(VoiceRoomState *state, QWidget *context);

} // namespace tilmo
