#pragma once

#include "room/chat/chat_row_actions.h"
#include "room/state/room_event_records.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tilmo {

class ChatListView;
class ChatRowDelegate;
class ChatRowModel;
class RoomViewState;
class ViewRefresh;
class VoiceRoomState;

// The desktop layout's message list, self-contained: it follows the room's chat, presence
// and tabs by itself and shows the messages its source gives (by default what the chat list
// shows, VoiceRoomState::visibleMessages), with the desktop look: larger avatars, gradient
// bubbles, right-click menus on a message and on the background, no welcome card or swipe.
//
//   auto *list = new DesktopMessageList(state, view, frame);
//   layout->addWidget(list);
//
// The private panel passes its own source. The room's scroll requests reach it through
// distanceFromEnd() and scrollToEnd().
class DesktopMessageList : public QWidget
{
    Q_OBJECT
public:
    using Source = std::function<QList<RoomChatMessage>(const VoiceRoomState &)>;

    DesktopMessageList(VoiceRoomState *state, RoomViewState *view, QWidget *parent = nullptr,
                       Source source = {});
    ~DesktopMessageList() override;

    // Applies the source's current list and the room's look now.
    void refresh();
    std::optional<double> distanceFromEnd() const;
    void scrollToEnd();
    ChatListView *list() const { return list_; }
    ChatRowModel *rows() const { return model_; }

private:
    VoiceRoomState *state_;
    RoomViewState *view_;
    Source source_;
    ChatRowModel *model_;
    std::unique_ptr<ChatRowDelegate> delegate_;
    ChatListView *list_;
    ChatRowContextInputs contextInputs_;
    ViewRefresh *refresher_;
};

} // namespace tilmo
