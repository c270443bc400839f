/*
 * Shows the room's messages as a painted list and keeps it in step with the room state. refresh()
 * first hands the list its row context, then gives the model the visible messages and an optional
 * welcome text. Jumps to the end bring the rows up to date before scrolling, and both scroll calls
 * depend on the area being visible.
 */
#include "room/standard/chat_area.h"

#include "room/chat/chat_list_view.h"
#include "room/chat/chat_row_model.h"
#include "room/state/voice_room_state.h"
#include "room/view_refresh.h"
#include "shell/look_helpers.h"

#include <QVBoxLayout>

namespace tilmo {

RoomChatArea::RoomChatArea(VoiceRoomState *state, RoomViewState *view, QWidget *parent)
    : QWidget(parent)
    , state_(state)
    , view_(view)
    , model_(new ChatRowModel(this))
    , delegate_(std::make_unique<ChatRowDelegate>(kStandardChatRows))
{
    setObjectName(QStringLiteral("chatArea"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    list_ = new ChatListView(model_, delegate_.get(), this);
    list_->setObjectName(QStringLiteral("chatList"));
    list_->setSwipeToReply(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(list_);
    connectChatRowActions(list_, state_, view_, false);
}

RoomChatArea::~RoomChatArea()
{
    // The list paints with the delegate: it goes first.
    delete list_;
}

void RoomChatArea::refresh()
{
    const VoiceRoomState &s = *state_;
    const bool privateMode = s.privateChat().privateMode();
    const QJsonValue theme = s.room().value(QStringLiteral("theme"));
    // Private mode never counts as light, whatever theme the room has.
    const bool light = !privateMode && isLightRoomTheme(theme);
    if (contextInputs_.changed(s, light))
        list_->setRowContext(chatRowContext(s, light));
    else
        list_->chatChanged();
    std::optional<QString> welcome;
    const QJsonValue enabled = s.room().value(QStringLiteral("welcome_enabled"));
    const QString message = jsonText(s.room().value(QStringLiteral("welcome_message"))).trimmed();
    // Only an explicit false switches the welcome off; a missing or non-boolean value leaves it
    // on. Blank text and private mode drop it too.
    if (!privateMode && !(enabled.isBool() && !enabled.toBool()) && !message.isEmpty())
        welcome = message;
    model_->apply(s.visibleMessages(), welcome);
}

std::optional<double> RoomChatArea::distanceFromEnd() const
{
    // No list on the announcements or log tab.
    if (!isVisible())
        return std::nullopt;
    return list_->distanceFromEnd();
}

// A jump asked for while the area is hidden is dropped, not kept for later.
void RoomChatArea::scrollToEnd()
{
    if (!isVisible())
        return;
    // The rows of the change that asked for the jump may still wait for their refresh.
    if (refresher_)
        refresher_->flush();
    else
        refresh();
    // Must follow the refresh above, or the end would be that of the old rows.
    list_->scrollToEnd();
}

} // namespace tilmo
