#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

class QSlider;

namespace tilmo {

class ElidedLabel;
class RoomIconButton;
class RoomViewState;
class VoiceRoomState;

// Whether the strip is shown: staff with the music card on, or a title playing.
bool musicStripShown(const VoiceRoomState &state, const RoomViewState &view);

// The music strip between the seats and the chat: the title, play and pause for staff, the
// automatic lowering switch, the volume, the personal mute and adding songs for staff.
class MusicStrip : public QWidget
{
    Q_OBJECT
public:
    explicit MusicStrip(VoiceRoomState *state, QWidget *parent = nullptr);
    void refresh();

    RoomIconButton *playButton() const { return play_; }
    RoomIconButton *duckButton() const { return duck_; }
    RoomIconButton *muteButton() const { return mute_; }
    RoomIconButton *addButton() const { return add_; }
    QSlider *volume() const { return volume_; }
    QString titleText() const;

    // Plays the current track, or pauses what plays.
    QCoro::Task<> playOrPause();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VoiceRoomState *state_;
    ElidedLabel *title_;
    RoomIconButton *play_;
    RoomIconButton *duck_;
    QSlider *volume_;
    RoomIconButton *mute_;
    RoomIconButton *add_;
};

} // namespace tilmo
