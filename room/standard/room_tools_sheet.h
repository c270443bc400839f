#pragma once

#include "room/state/mic_policy.h"

#include <QColor>
#include <QList>
#include <QString>

#include <array>

class QWidget;

namespace tilmo {

class RequestPanel;
class RoomViewState;
class VoiceRoomState;

struct MicModeLabel
{
    MicMode mode;
    const char *label;
};
// Microphone mode → label in the tools sheet.
inline constexpr std::array<MicModeLabel, 3> micModeLabels{
    {{MicMode::Free, "حر"}, {MicMode::Request, "طلب موافقة"}, {MicMode::Closed, "مغلق"}}};
// Microphone mode → label in the mode picker, in the picker's order.
inline constexpr std::array<MicModeLabel, 3> micModeLongLabels{
    {{MicMode::Free, "حر (مفتوح للجميع)"},
     {MicMode::Request, "طلب موافقة"},
     {MicMode::Closed, "مغلق"}}};
// The label of a mode; the server's code itself for a mode without one.
QString micModeLabel(MicMode mode, const QString &code);

// One entry of the room tools sheet; `number` is its place in the full list (1 … 12,
// 9 being the divider before the staff rows).
struct ToolRow
{
    int number;
    QString icon;
    QColor iconColor;
    QString title;
    QString subtitle;
};
// The rows the sheet offers now, in order.
QList<ToolRow> moreToolsRows(const VoiceRoomState &state);

// The compact layout's room tools sheet; each row closes it before its action runs.
void openMoreTools(VoiceRoomState *state, RoomViewState *view, QWidget *context);
void openStatusSheet(VoiceRoomState *state, QWidget *context);
RequestPanel *openRequestsSheet(VoiceRoomState *state, RoomViewState *view, QWidget *context);
void openModePicker(VoiceRoomState *state, QWidget *context);

} // namespace tilmo
