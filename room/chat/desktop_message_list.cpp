/*
 * Shows the desktop chat as a list view over a row model, and keeps both in step with the room.
 * Changes in the chat, private chat, presence, room or view state lead to refresh(), which first
 * settles how rows look and then hands the messages to the model.
 */
#include "room/chat/desktop_message_list.h"

#include "room/chat/chat_list_view.h"
#include "room/chat/chat_row_model.h"
#include "room/room_view_state.h"
#include "room/state/voice_room_state.h"
#include "room/view_refresh.h"
#include "shell/look_helpers.h"

#include <QVBoxLayout>

namespace tilmo {

namespace desktoplist {
constexpr int kPadY = 10;
} // namespace desktoplist

DesktopMessageList::DesktopMessageList(VoiceRoomState *state, RoomViewState *view, QWidget *parent,
                                       Source source)
    : QWidget(parent)
    , state_(state)
    , view_(view)
    , source_(source ? std::move(source)
                     : Source([](const VoiceRoomState &s) { return s.visibleMessages(); }))
    , model_(new ChatRowModel(this))
    , delegate_(std::make_unique<ChatRowDelegate>(kDesktopChatRows))
{
    setObjectName(QStringLiteral("desktopMessageList"));
    setAttribute(Qt::WA_TranslucentBackground);
    list_ = new ChatListView(model_, delegate_.get(), this);
    list_->setObjectName(QStringLiteral("desktopChatList"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, desktoplist::kPadY, 0, desktoplist::kPadY);
    column->addWidget(list_);
    connectChatRowActions(list_, state_, view_, true);
    refresher_ = new ViewRefresh(this, [this] { refresh(); });
    refresher_->on(state_->chat())
        .on(state_->privateChat())
        .on(state_->presence())
        .on(*state_)
        .on(*view_);
    refresh();
}

DesktopMessageList::~DesktopMessageList()
{
    // The list uses delegate_, a member that is destroyed before QWidget deletes its children.
    // Deleting the list here makes it go first.
    delete list_;
}

void DesktopMessageList::refresh()
{
    const VoiceRoomState &s = *state_;
    // Light unless the private tab is open in private mode.
    const bool privateTab = view_->activeTab() == ChatTab::Private && s.privateChat().privateMode();
    const bool light = isLightRoomTheme(s.room().value(QStringLiteral("theme"))) && !privateTab;
    if (contextInputs_.changed(s, light))
        list_->setRowContext(chatRowContext(s, light));
    else
        list_->chatChanged();
    // Applied after the row context, so that new rows meet the current look.
    model_->apply(source_(s));
}

std::optional<double> DesktopMessageList::distanceFromEnd() const
{
    // No value while hidden, which callers can tell from 0, the end itself.
    if (!isVisible())
        return std::nullopt;
    return list_->distanceFromEnd();
}

void DesktopMessageList::scrollToEnd()
{
    if (!isVisible())
        return;
    // The rows of the change that asked for the jump may still wait for their refresh.
    refresher_->flush();
    list_->scrollToEnd();
}

} // namespace tilmo
