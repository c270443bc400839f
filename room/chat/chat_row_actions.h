#pragma once

#include "room/chat/chat_row_delegate.h"

#include <QPoint>

class QWidget;

namespace tilmo {

class ChatListView;
class RoomViewState;
class VoiceRoomState;

// The rows' inputs from the room: presence by id, theme, text size, the whole chat for
// quoted replies. `lightBubbles` is the layout's own light test.
ChatRowContext chatRowContext(const VoiceRoomState &state, bool lightBubbles);

// What a chat list's row context was last built from. Most refreshes come with a new chat
// and nothing else: they build no new context (presence by id is a walk over everyone in
// the room).
class ChatRowContextInputs
{
public:
    // True, and remembers them, when the inputs differ from the last ones.
    bool changed(const VoiceRoomState &state, bool lightBubbles);

private:
    bool set_ = false;
    QList<PresenceUser> users_; // a shared copy: the same buffer while presence stays
    QJsonValue theme_;
    bool light_ = false;
    bool privateMode_ = false;
    double fontSize_ = 0;
    QString me_;
};

// Wires a chat list's gestures to the room: a tap opens the sender's member sheet (or the
// private conversation of a private message), a VIP avatar the profile, a picture the
// viewer; a right click or long press the message menu, a right click on the background the
// chat-area menu (when `areaMenu`), a swipe the answer.
void connectChatRowActions(ChatListView *list, VoiceRoomState *state, RoomViewState *view,
                           bool areaMenu);

// The picture over the room, fitted, with zoom and pan and a close button.
void showChatImageViewer(QWidget *context, const QString &url);

} // namespace tilmo
