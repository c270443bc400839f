#pragma once

#include <QWidget>

namespace tilmo {

class RoomViewState;
class VoiceRoomState;

// The desktop layout's list of present users, 262 wide at the screen's left edge: title with
// the count, search, raised hands, a plain row or a VIP online card per user, invite and
// refresh. Its filter lives in the view state.
class DesktopUsersSidebar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 262;

    DesktopUsersSidebar(VoiceRoomState &state, RoomViewState &view, QWidget *parent = nullptr);
    ~DesktopUsersSidebar() override;

private:
    VoiceRoomState &state_;
    RoomViewState &view_;
};

} // namespace tilmo
