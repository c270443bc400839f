#include "room/desktop/desktop_users_sidebar.h"

namespace tilmo {

DesktopUsersSidebar::DesktopUsersSidebar(VoiceRoomState &state, RoomViewState &view, QWidget *parent)
    : QWidget(parent), state_(state), view_(view)
{
    setFixedWidth(kWidth);
}

DesktopUsersSidebar::~DesktopUsersSidebar() = default;

} // namespace tilmo
