#pragma once

#include "room/state/room_event_records.h"
#include "room/state/room_roles.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

class QWidget;

namespace tilmo {

class RoomViewState;
class VoiceRoomState;

struct ChatMenuItem
{
    QString value; // "reply", "mention", "copy", …
    QString label;
    QString icon;
};

// What one reader may do with a message or the chat area.
struct ChatMenuViewer
{
    QString sessionId;
    RoomRole role = RoomRole::Visitor;
    QStringList permissions;
    bool paused = false;
};

QList<ChatMenuItem> messageMenuItems(const RoomChatMessage &message, const ChatMenuViewer &viewer);
QList<ChatMenuItem> chatAreaMenuItems(const ChatMenuViewer &viewer);
ChatMenuViewer chatMenuViewer(const VoiceRoomState &state);

// The menu on one message at `globalPos`; completes when the chosen action has finished.
QCoro::Task<> showMessageContextMenu(VoiceRoomState *state, RoomViewState *view, QWidget *context,
                                     QPoint globalPos, RoomChatMessage message);
// The menu on the chat's empty background.
QCoro::Task<> showChatAreaContextMenu(VoiceRoomState *state, RoomViewState *view, QWidget *context,
                                      QPoint globalPos);

// Appends the clipboard's text to the composer (nothing for an empty clipboard).
void pasteIntoComposer(RoomViewState &view);

} // namespace tilmo
