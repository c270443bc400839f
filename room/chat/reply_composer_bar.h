#pragma once

#include <QWidget>

namespace tilmo {

class ElidedLabel;
class RoomIconButton;
class RoomViewState;
class VoiceRoomState;

// The bar above the composer that names the message being answered: "الرد على " and the
// sender, the message's first line, and a close button that drops the answer. Shown only
// while the room has a reply target; the standard layout also hides it on the announcements
// and log tabs (outside private mode), where nothing is composed.
class ReplyComposerBar : public QWidget
{
    Q_OBJECT
public:
    enum class Shown { WithTarget, OnChatTabs };
    // `gapBelow`: the space between the bar and the composer under it, kept inside the bar
    // so it goes with it.
    ReplyComposerBar(VoiceRoomState *state, RoomViewState *view, Shown shown, int gapBelow,
                     QWidget *parent = nullptr);

    void refresh();
    QString titleText() const;
    QString bodyText() const;
    RoomIconButton *closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VoiceRoomState *state_;
    RoomViewState *view_;
    Shown shown_;
    int gapBelow_;
    ElidedLabel *title_;
    ElidedLabel *body_;
    RoomIconButton *close_;
};

} // namespace tilmo
