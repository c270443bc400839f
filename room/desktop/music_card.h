#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;

namespace tilmo {

class ElidedLabel;
class MusicChip;
class MusicPill;
class MusicTransport;
class MusicVolumeRow;
class RoomIconButton;
class RoomViewState;
class VoiceRoomState;

// The now-playing line of the card.
QString musicCardStatus(const VoiceRoomState &state);

// The desktop layout's music player card: what plays and who plays it, the transport, the
// broadcast and mute switches, the volume, the playlist and adding songs. It follows the
// room's music as it changes. The desktop frame shows it, kWidth wide and as high as the chat
// beside it, while the view state's music panel is on; its close button turns that off.
class MusicCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 310;

    MusicCard(VoiceRoomState *state, RoomViewState *view, QWidget *parent = nullptr);

    QString titleText() const;
    QString statusText() const;
    RoomIconButton *closeButton() const { return close_; }
    MusicTransport *transport() const { return transport_; }
    MusicChip *broadcastChip() const { return broadcast_; }
    MusicChip *muteChip() const { return mute_; }
    MusicVolumeRow *volume() const { return volume_; }
    MusicPill *playlistButton() const { return playlist_; }
    MusicPill *addButton() const { return add_; }

    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<VoiceRoomState> state_;
    QPointer<RoomViewState> view_;
    RoomIconButton *close_;
    ElidedLabel *title_;
    QLabel *status_;
    MusicTransport *transport_;
    MusicChip *broadcast_;
    MusicChip *mute_;
    MusicVolumeRow *volume_;
    MusicPill *playlist_;
    MusicPill *add_;
};

// The card's playlist dialog over `context`: one row per entry as it is now; a choice closes
// the dialog and plays that entry. Completes when it has closed.
QCoro::Task<> openMusicPlaylist(VoiceRoomState *state, QWidget *context);

} // namespace tilmo
