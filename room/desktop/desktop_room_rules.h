#pragma once

#include "room/room_view_state.h"
#include "room/state/room_event_records.h"

#include <QColor>
#include <QList>
#include <QString>

// The desktop layout's rules that need no widget: when it is used, the frame's widths, how
// the stage splits its seats, what the composer writes to and says, the seat control of the
// dock, the tab badge, the top bar's line and buttons, and who the private panel lists. Pure
// functions of the room state and the view state, so the widgets and the tests read the same
// answers.
namespace tilmo {

class VoiceRoomState;

namespace desktoproom {

inline constexpr qreal kMinWidth = 900; // 899.9 still draws the standard layout
inline constexpr int kInset = 12;
inline constexpr int kSidebarWidth = 262;
inline constexpr int kSidebarGap = 14;
inline constexpr int kMusicGap = 10;
inline constexpr int kTopBarHeight = 54;
inline constexpr int kTopBarGap = 10;
inline constexpr int kStageGap = 8;
inline constexpr int kTabBarGap = 6;
inline constexpr int kDockGap = 10;
inline constexpr int kReplyBarGap = 4; // between the reply bar and the dock
inline constexpr int kDockHeight = 58;
inline constexpr int kPrivateListWidth = 210;

bool usesDesktopLayout(qreal windowWidth);

// The main column's width for a window width: the window less the insets, and less the
// sidebar and its gap while the sidebar is shown.
int mainColumnWidth(int windowWidth, bool sidebarShown);

// The seat stage: rows of seats, each row's count, the seat picture size and the heights.
struct StageMetrics
{
    QList<int> rowCounts; // seats in each row, first row first
    int seatSize = 74;
    int rowHeight = 122;
    int stageHeight = 134;
    int shown() const;
};
// Up to 8 seats: one row of 122 with pictures of 74; more: two rows of 98 with pictures of
// 58, the first of 6. Beyond 12 seats every seat still shows: the two rows share them evenly.
StageMetrics stageMetrics(int seatCount);

// Whom the composer writes to and what it says while empty. The room sends to the chosen
// partner whenever private mode is on, whatever tab is shown, so the hint follows private
// mode too: what the field promises is where the text goes.
struct ComposeTarget
{
    bool privateComposing = false;
    bool partnerChosen = false;
    QString hint;
    // The picture button's recipient: the partner while composing privately.
    std::optional<QString> pictureRecipient;
};
ComposeTarget composeTarget(const VoiceRoomState &state);

// WCAG relative luminance of 0.18 or more.
bool isLightChatColor(const QColor &color);

// The composer box's fill and border. On a light room theme the text colour decides as well:
// a light text colour on the near-white box could not be read, so it gets the dark box.
struct ComposerLook
{
    QColor fill;
    QColor border;
    QColor hint;
};
ComposerLook composerLook(const VoiceRoomState &state);

// The dock's seat control.
struct SeatControl
{
    enum class Action { None, Leave, Request };
    QString icon;
    QString tip;
    quint32 color = 0;
    bool active = false;
    Action action = Action::None;
};
SeatControl seatControl(const VoiceRoomState &state);

// Unread private notices: the badge of the private tab.
int unreadPrivateNotices(const VoiceRoomState &state);
// The top bar's scrolling line.
QString announcementLine(const VoiceRoomState &state);
// The control panel button: the role given at sign-in, whatever later presence loads say (the
// panel itself asks the server what the user may do there).
bool showsPanelButton(const VoiceRoomState &state);

// The private panel's people: partners of my private messages first (present or not), then
// everyone present I may write to.
QList<PresenceUser> privatePanelPeople(const VoiceRoomState &state);

// The tab a tab value shows (values outside 1 to 3 show the public chat).
ChatTab tabFor(int index);

} // namespace desktoproom
} // namespace tilmo
