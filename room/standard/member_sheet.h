#pragma once

#include "room/state/room_event_records.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace tilmo {

class VoiceRoomState;

// What one entry of the member sheet does.
enum class MemberAction {
    None, // the nickname at the top
    Profile,
    Mention,
    CopyName,
    UserInfo,
    CreateAccount,
    Private,
    Ignore,
    Kick,
    TextMute,
    Promote,
    MicMute,
    MicRemove,
};

struct MemberSheetItem
{
    int number; // place in the full list, 1 … 13
    MemberAction action;
    QString icon;
    QColor iconColor;
    QString label;
    QString subtitle;
    bool enabled = true;
};

// Everything the sheet decided when it opened; its entries act on these values.
struct MemberSheetPlan
{
    QString id;
    QString nickname;
    std::optional<PresenceUser> user; // the presence entry, when the user is here
    bool outranks = false;
    bool privateAllowed = false;
    bool ignored = false;
    QList<MemberSheetItem> items;
};

// The entries the sheet offers on a user, in order; nothing for my own id.
std::optional<MemberSheetPlan> memberSheetPlan(const VoiceRoomState &state, const QString &id,
                                               const QString &nickname);

// Opens the member sheet over `context`; nothing for my own id. Returns at once.
void openMemberSheet(VoiceRoomState *state, QWidget *context, const QString &id,
                     const QString &nickname);
// Runs one entry of a plan (the sheet has closed).
void runMemberAction(QPointer<VoiceRoomState> state, QPointer<QWidget> context,
                     const MemberSheetPlan &plan, MemberAction action);

// Asks for a kick reason and, when one is given and the room is still shown, kicks.
QCoro::Task<> kickUser(QPointer<VoiceRoomState> state, QPointer<QWidget> context, QString sessionId,
                       QString nickname);

} // namespace tilmo
