#pragma once

#include "room/chat/chat_row_actions.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace tilmo {

class ChatListView;
class ChatRowDelegate;
class ChatRowModel;
class RoomViewState;
class ViewRefresh;
class VoiceRoomState;

// The chat list of the standard layout (public and private tabs): the welcome card, the join
// and leave lines and the messages of the visible-message filter, as painted rows.
class RoomChatArea : public QWidget
{
    Q_OBJECT
public:
    RoomChatArea(VoiceRoomState *state, RoomViewState *view, QWidget *parent = nullptr);
    ~RoomChatArea() override;
    void refresh();
    // The refresh that brings this area up to date with the room (its panel's): a jump to the
    // end runs it first if it waits, instead of refreshing the area once more.
    void setRefresher(ViewRefresh *refresher) { refresher_ = refresher; }
    // How far the list stands from its newest row; nothing while no rows are laid out.
    std::optional<double> distanceFromEnd() const;
    void scrollToEnd();
    ChatListView *list() const { return list_; }
    ChatRowModel *rows() const { return model_; }

private:
    VoiceRoomState *state_;
    RoomViewState *view_;
    ChatRowModel *model_;
    std::unique_ptr<ChatRowDelegate> delegate_;
    ChatListView *list_;
    ChatRowContextInputs contextInputs_;
    ViewRefresh *refresher_ = nullptr;
};

} // namespace tilmo
