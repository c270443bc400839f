#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <array>
#include <functional>

class QWidget;

namespace tilmo {

class RequestPanel;
class VoiceRoomState;

struct MicModeLabel
{
    const char *code;
    const char *label;
};
// Microphone mode code → label in the tools sheet.
inline constexpr std::array<MicModeLabel, 3> micModeLabels{
    {{"free", "حر"}, {"request", "طلب موافقة"}, {"closed", "مغلق"}}};
// Microphone mode code → label in the mode picker, in the picker's order.
inline constexpr std::array<MicModeLabel, 3> micModeLongLabels{
    {{"free", "حر (مفتوح للجميع)"}, {"request", "طلب موافقة"}, {"closed", "مغلق"}}};
// The label of a code; the code itself when it has none.
QString micModeLabel(const QString &code);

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
// `onRequestsPanel` hears of the request panel a requests sheet shows, so the room can keep
// it current.
void openMoreTools(VoiceRoomState *state, QWidget *context,
                   std::function<void(RequestPanel *)> onRequestsPanel = {});
void openStatusSheet(VoiceRoomState *state, QWidget *context);
RequestPanel *openRequestsSheet(VoiceRoomState *state, QWidget *context);
void openModePicker(VoiceRoomState *state, QWidget *context);

} // namespace tilmo
