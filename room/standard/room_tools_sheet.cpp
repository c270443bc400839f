/*
 * Builds the sheets of the room's tools: the main list and the status, request and mode sheets
 * reached from it. moreToolsRows() turns the current state into numbered rows, and openMoreTools()
 * gives each row an action that switches on that number, so the numbers are the contract between
 * the two. The openers return early on a null argument, and the row actions set here check that
 * the state is still alive and mounted before acting, since a tap can come long after the sheet
 * was built.
 */
#include "room/standard/room_tools_sheet.h"

#include "platform/base/async.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "room/room_entry_points.h"
#include "room/room_view_state.h"
#include "room/room_widgets.h"
#include "room/standard/request_panel.h"
#include "room/state/voice_room_state.h"
#include "shell/look_helpers.h"

#include <QPointer>

namespace tilmo {

namespace tools {
constexpr const char *kTitle = "أدوات الغرفة";
constexpr const char *kChatStyle = "لون وحجم الخط";
constexpr const char *kStereoOn = "وضع الصوت: ستريو ميكس / أغاني (Hi-Fi)";
constexpr const char *kStereoOnSub = "اضغط للتبديل لوضع الكلام الصافي";
constexpr const char *kStereoOff = "وضع الصوت: كلام صافي (Voice HD)";
constexpr const char *kStereoOffSub = "اضغط لتشغيل الأغاني بدون كتم أو تقطيع";
constexpr const char *kRefreshMic = "إنعاش صوت المايك";
constexpr const char *kMyStatus = "حالتي الآن: ";
constexpr const char *kMyStatusSub = "مشغول • في الخارج • بياكل • سايق • نايم";
constexpr const char *kClearHands = "تنزيل كل الأيادي (%1)";
constexpr const char *kResumeChat = "استئناف حركة الشات";
constexpr const char *kPauseChat = "إيقاف حركة الشات مؤقتاً";
constexpr const char *kAnnouncements = "إعلانات الغرفة";
constexpr const char *kLog = "سجل الغرفة";
constexpr const char *kMusic = "أغاني وبث الغرفة";
constexpr const char *kRequests = "طلبات المايك (%1)";
constexpr const char *kMicMode = "وضع المايكات (%1)";
constexpr const char *kStatusTitle = "اختر حالتك";

constexpr quint32 kGreen = palette::kSuccess;
constexpr quint32 kCyan = palette::kAccent;
constexpr quint32 kGold = palette::kGold;
constexpr quint32 kRed = palette::kDanger;
constexpr quint32 kAmber = palette::kAmberDeep;
constexpr quint32 kPink = palette::kPink;

// Takes a number in the list but has no action: openMoreTools() draws a divider for it and makes
// no row.
constexpr int kDividerRow = 9;
} // namespace tools

using namespace tools;

QString micModeLabel(MicMode mode, const QString &code)
{
    for (const MicModeLabel &m : micModeLabels)
        if (mode == m.mode)
            return QString::fromUtf8(m.label);
    return code;
}

// Numbers belong to actions, not to positions, so a row left out leaves a gap. A visitor for whom
// allowed() is false, for instance, gets 1, 2, 4, 6, 7, 8.
QList<ToolRow> moreToolsRows(const VoiceRoomState &s)
{
    QList<ToolRow> rows;
    // Icon names are ASCII, hence fromLatin1; the titles are Arabic in UTF-8 and reach this point
    // already decoded.
    auto add = [&](int n, const char *icon, QColor color, QString title, QString sub = {}) {
        rows.append({n, QString::fromLatin1(icon), color, std::move(title), std::move(sub)});
    };
    add(1, "palette", s.chat().chatColor(), QString::fromUtf8(kChatStyle));
    // Both variants carry number 2, since the action is one toggle; the title names the present
    // mode and the subtitle what a tap changes it to.
    if (s.voice().stereoMusicMode())
        add(2, "equalizer", ui::argb(kGreen), QString::fromUtf8(kStereoOn),
            QString::fromUtf8(kStereoOnSub));
    else
        add(2, "mic", ui::argb(kCyan), QString::fromUtf8(kStereoOff),
            QString::fromUtf8(kStereoOffSub));
    if (s.allowed())
        add(3, "refresh", ui::argb(kGold), QString::fromUtf8(kRefreshMic));
    const UserStatusSpec status = userStatusSpec(QJsonValue(s.presence().myStatus()));
    // Appended directly rather than through add(), since the icon here is not a literal but comes
    // from the status's spec.
    rows.append({4, status.icon, status.color, QString::fromUtf8(kMyStatus) + status.label,
                 QString::fromUtf8(kMyStatusSub)});
    // The staff rows follow the presence role, not the sign-in role.
    const bool staff = s.presence().myRole() != RoomRole::Visitor;
    const qsizetype hands = s.presence().raisedHandQueue().size();
    // Needs both conditions: a visitor never gets this row, and staff get it while a hand is up,
    // with 3 raised hands giving (3) in the title.
    if (staff && hands > 0)
        add(5, "back_hand", ui::argb(kRed), QString::fromUtf8(kClearHands).arg(hands));
    if (s.chat().paused())
        add(6, "play_arrow", ui::argb(kAmber), QString::fromUtf8(kResumeChat));
    else
        add(6, "pause", ui::argb(kAmber), QString::fromUtf8(kPauseChat));
    add(7, "campaign", ui::argb(kGold), QString::fromUtf8(kAnnouncements));
    add(8, "history", ui::argb(kCyan), QString::fromUtf8(kLog));
    if (staff) {
        // The music row always follows, so the divider never ends the list.
        add(kDividerRow, "", QColor(), QString());
        add(10, "music_note", ui::argb(kPink), QString::fromUtf8(kMusic));
        const SeatsTopic &seats = s.seats();
        // Within the staff part these two rows have permissions of their own, so a staff member
        // may see the music row alone.
        if (seats.canManageRequests())
            add(11, "back_hand", ui::argb(kGold),
                QString::fromUtf8(kRequests).arg(seats.micRequests().size()));
        if (seats.canChangeMode())
            add(12, "tune", ui::argb(kCyan),
                QString::fromUtf8(kMicMode).arg(
                    micModeLabel(seats.micMode(), seats.micModeCode())));
    }
    return rows;
}

namespace {
// The tab is shown and the chat leaves private mode; the chosen partner stays.
void showTab(VoiceRoomState &state, RoomViewState &view, ChatTab tab)
{
    view.setActiveTab(tab);
    state.leavePrivateMode();
}
} // namespace

void openMoreTools(VoiceRoomState *stateArg, RoomViewState *viewArg, QWidget *contextArg)
{
    if (!stateArg || !viewArg || !contextArg)
        return;
    QPointer<VoiceRoomState> state = stateArg;
    QPointer<RoomViewState> view = viewArg;
    QPointer<QWidget> context = contextArg;
    auto *sheet = new RoomSheet(QString::fromUtf8(kTitle));
    sheet->setObjectName(QStringLiteral("roomToolsSheet"));
    // The rows are a snapshot: titles and counts are those of the moment the sheet opens.
    for (const ToolRow &row : moreToolsRows(*state)) {
        if (row.number == kDividerRow) {
            sheet->addDivider();
            continue;
        }
        auto *w = new SheetRow(row.icon, row.iconColor, row.title, row.subtitle);
        w->setObjectName(QStringLiteral("toolRow%1").arg(row.number));
        // Copied by value, as the list that `row` refers to is gone by the time of a tap.
        const int n = row.number;
        w->setAction([state, view, context, n] {
            // The state or the view may be gone, or the state no longer mounted, while the sheet
            // stood open; the tap then does nothing.
            if (!state || !view || !state->mounted())
                return;
            switch (n) {
            case 1:
                roomentry::openChatStyle(*state, context);
                break;
            case 2:
                detach(state->toggleStereoMusicMode());
                break;
            case 3:
                detach(state->refreshMicAudio());
                break;
            case 4:
                // Opens a second sheet on the same context; a context destroyed meanwhile reads as
                // null and the opener returns.
                openStatusSheet(state, context);
                break;
            case 5:
                detach(state->clearAllHands());
                break;
            case 6:
                roomentry::toggleChatPaused(*state);
                break;
            case 7:
                showTab(*state, *view, ChatTab::Announcements);
                break;
            case 8:
                showTab(*state, *view, ChatTab::Log);
                break;
            case 10:
                roomentry::openMusicSheet(*state, context);
                break;
            case 11:
                openRequestsSheet(state, view, context);
                break;
            case 12:
                openModePicker(state, context);
                break;
            default:
                break;
            }
        });
        sheet->addRow(w);
    }
    detach(showRoomSheet(context, sheet));
}

void openStatusSheet(VoiceRoomState *stateArg, QWidget *context)
{
    if (!stateArg || !context)
        return;
    QPointer<VoiceRoomState> state = stateArg;
    auto *sheet = new RoomSheet(QString::fromUtf8(kStatusTitle));
    sheet->setObjectName(QStringLiteral("statusSheet"));
    // Built from the same spec function the tools sheet uses for its status row, so icon and label
    // agree in both.
    for (const QString &key : VoiceRoomState::myStatusChoices()) {
        const UserStatusSpec spec = userStatusSpec(QJsonValue(key));
        auto *row = new SheetRow(spec.icon, spec.color, spec.label);
        row->setObjectName(QStringLiteral("status_") + key);
        // The status is read now, at opening; the check does not move if the status changes while
        // the sheet is open.
        if (key == state->presence().myStatus())
            row->setTrailing(QStringLiteral("check"), ui::argb(kGreen));
        row->setAction([state, key] {
            if (state && state->mounted())
                detach(state->setMyStatus(key));
        });
        sheet->addRow(row);
    }
    detach(showRoomSheet(context, sheet));
}

// The panel is handed back so the caller can reach it inside the sheet; null means an argument was
// missing and nothing was opened.
RequestPanel *openRequestsSheet(VoiceRoomState *state, RoomViewState *view, QWidget *context)
{
    if (!state || !view || !context)
        return nullptr;
    auto *sheet = new RoomSheet(QString());
    sheet->setObjectName(QStringLiteral("requestsSheet"));
    auto *panel = new RequestPanel(state, view);
    sheet->addRow(panel);
    detach(showRoomSheet(context, sheet));
    return panel;
}

void openModePicker(VoiceRoomState *stateArg, QWidget *context)
{
    if (!stateArg || !context)
        return;
    QPointer<VoiceRoomState> state = stateArg;
    auto *sheet = new RoomSheet(QString());
    sheet->setObjectName(QStringLiteral("modePicker"));
    for (const MicModeLabel &mode : micModeLongLabels) {
        // The code just names the row object; the request below is built from the mode itself.
        const QString code = micModeCode(mode.mode);
        // Compared by mode, so with Request active the second row gets check_circle and the other
        // two the empty circle; a mode outside the three leaves them all unchecked.
        const bool current = mode.mode == state->seats().micMode();
        auto *row = new SheetRow(current ? QStringLiteral("check_circle")
                                         : QStringLiteral("radio_button_unchecked"),
                                 ui::argb(kGold), QString::fromUtf8(mode.label));
        row->setObjectName(QStringLiteral("mode_") + code);
        // Choosing the current mode sends it again.
        row->setAction([state, chosen = mode.mode] {
            if (state && state->mounted())
                detach(state->action(QStringLiteral("/voice/settings"),
                                     MicModeRequest::make(chosen).json()));
        });
        sheet->addRow(row);
    }
    detach(showRoomSheet(context, sheet));
}

} // namespace tilmo
