#pragma once

#include "platform/ui/navigator.h"
#include "room/room_view_state.h"
#include "room/state/room_screen.h"
#include "shell/session_records.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class QTimer;

namespace tilmo {

class VoiceRoomState;
class StandardRoomView;
class TilmoVeloraDesktopRoom;

// The voice room as the lobby opens it: a route that owns the room's state and closes with the
// reason of a forced exit (a QString), or with nothing after a normal leave. A back is refused
// until a leave or a forced exit allows it; a refused back asks whether to leave.
class VoiceRoom : public QWidget, public ui::RouteGuard, public RoomScreen
{
    Q_OBJECT
public:
    VoiceRoom(SessionInfo session, RoomInfo room, QWidget *parent = nullptr);
    ~VoiceRoom() override;

    const SessionInfo &session() const;
    const RoomInfo &room() const;
    VoiceRoomState *roomState() const { return state_.get(); }
    RoomViewState *viewState() const { return viewState_; }
    StandardRoomView *view() const { return view_; }
    // The desktop layout, made the first time the window is 900 wide or more.
    TilmoVeloraDesktopRoom *desktopView() const { return desktop_; }
    bool desktopShown() const { return desktopShown_; }

    // Asks first, then leaves; nothing while a leave runs or the question is open.
    QCoro::Task<> confirmLeave();

    // RouteGuard
    bool allowPop() const override;
    void onPopRefused() override;

    // RoomScreen
    bool mounted() const override { return !gone_; }
    void showSnackBar(const QString &text, std::chrono::milliseconds duration) override;
    void showIncomingWarning(const IncomingWarning &warning,
                             std::function<void()> acknowledged) override;
    void showWhatsNew() override;
    std::optional<double> chatDistanceFromEnd() const override;
    void scrollChatToEnd() override;
    void showPrivateTab() override;
    void focusComposer() override;
    ChatComposer *composer() override { return viewState_; }
    bool routeKnown() const override;
    bool isCurrentRoute() const override;
    void closeAbove() override;
    void closeRoute(const QVariant &result) override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void watchNavigator();
    // Shows the layout for the width; the chat keeps its distance from the newest message.
    void applyLayout();
    void stopKeepingReadingPlace();

    std::unique_ptr<VoiceRoomState> state_;
    RoomViewState *viewState_;
    StandardRoomView *view_ = nullptr;
    TilmoVeloraDesktopRoom *desktop_ = nullptr;
    bool desktopShown_ = false;
    // While the new layout settles, its range changes put the reading place back; they stop
    // once the range has been still for a moment or the user moves the list.
    QMetaObject::Connection readingPlace_;
    QMetaObject::Connection readingPlaceMoved_;
    QTimer *readingPlaceSettled_ = nullptr;
    int layoutSwitches_ = 0;
    QPointer<ui::Navigator> navigator_;
    bool gone_ = false;
    bool confirming_ = false;
};

} // namespace tilmo
