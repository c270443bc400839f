#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace tilmo {

class OwnerEntrance;
class ReactionTray;
class RoomViewState;
class TilmoFloatingReactionsOverlay;
class VoiceRoomState;

// The room's moments laid over a chat area: the floating reactions rising from the area's
// bottom-right corner, the reaction tray centred above its bottom while the dock has it open,
// and the entrance of the head arrival in a slot the host places above the area. Both layouts
// can use it: a host gives the area, the slot for the entrance and the widget the reactions'
// layer lives in (an ancestor of the area, so a flight may rise above the area's top).
class RoomMoments : public QObject
{
    Q_OBJECT
public:
    RoomMoments(VoiceRoomState *state, RoomViewState *view, QWidget *area, QWidget *entranceSlot,
                bool profileTaps, QWidget *layerHost = nullptr);

    void refresh();
    // The tray in a row of its own (the desktop's, above the dock) instead of over the area.
    void setTraySlot(QWidget *slot);
    // Over the area, the tray asks the area to keep this much free at its bottom (its height
    // and gap; 0 when it closes), so it never covers the newest message.
    void setTrayReserve(std::function<void(int)> reserve);
    TilmoFloatingReactionsOverlay *overlay() const { return overlay_; }
    // Null until the tray first opens: its emoji font is not loaded for a room that never
    // opens it.
    ReactionTray *tray() const { return tray_; }
    QWidget *entranceSlot() const { return slot_; }
    OwnerEntrance *entrance() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void placeTray();
    void refreshEntrance();

    VoiceRoomState *state_;
    RoomViewState *view_;
    QWidget *area_;
    QWidget *slot_;
    QWidget *host_;
    bool profileTaps_;
    TilmoFloatingReactionsOverlay *overlay_;
    bool reaching_ = false; // a reaction has flown: the layer reaches as far as one goes
    ReactionTray *tray_ = nullptr;
    QWidget *traySlot_ = nullptr;
    std::function<void(int)> trayReserve_;
    int reserved_ = 0;
    QPointer<OwnerEntrance> entrance_;
    // The entrance on screen has ended: the next head starts afresh even under the same id.
    bool entranceDone_ = false;
};

} // namespace tilmo
