/*
 * Decides what the user may do with another member, shows it as rows of a sheet and runs the
 * chosen one. memberSheetPlan() takes a snapshot of the member and of the user's rights,
 * openMemberSheet() turns its items into rows, and a tapped row passes a copy of the plan to
 * runMemberAction(). The rows are not updated while the sheet is open, so toggles send the
 * opposite of what the plan saw. Longer actions run as detached coroutines that hold the room
 * state and the context through QPointers.
 */
#include "room/standard/member_sheet.h"

#include "platform/base/async.h"
#include "platform/base/bidi_text.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "room/room_entry_points.h"
#include "room/room_widgets.h"
#include "room/standard/floating_private_sheet.h"
#include "room/standard/user_dialogs.h"
#include "room/state/voice_room_state.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

namespace tilmo {

namespace membersheet {
// At this logical width and more the private entry opens the conversation in the room's chat;
// narrower windows float it in a sheet of its own.
constexpr int kInlinePrivateFrom = 760;

constexpr quint32 kDiamond = 0xFF7BE8FF;
constexpr quint32 kPlain = 0xB3FFFFFF;
constexpr quint32 kGreen = 0xFF32FF7E;
constexpr quint32 kDeepOrange = 0xFFFF5722;
constexpr quint32 kOrange = 0xFFFF9800;
constexpr quint32 kAmber = 0xFFFFC107;

constexpr const char *kProfile = "عرض البروفايل الفاخر";
constexpr const char *kMention = "منشن في العام (@)";
constexpr const char *kCopyName = "نسخ الاسم";
constexpr const char *kUserInfo = "معلومات المستخدم (IP / الدولة)";
constexpr const char *kCreateAccount = "إنشاء حساب رتبة";
constexpr const char *kPrivate = "محادثة خاصة";
constexpr const char *kPrivateOff = "غير متاحة حاليًا";
constexpr const char *kIgnore = "تجاهل";
constexpr const char *kUnignore = "إلغاء التجاهل";
constexpr const char *kKick = "طرد من الغرفة";
constexpr const char *kAllowText = "السماح بالكتابة";
constexpr const char *kBlockText = "منع الكتابة";
constexpr const char *kPromote = "تصعيد على المايك";
constexpr const char *kOpenMic = "فتح المايك";
constexpr const char *kMuteMic = "كتم المايك";
constexpr const char *kRemoveMic = "إنزال من المايك";
constexpr const char *kNameCopied = "تم نسخ الاسم: %1";
constexpr const char *kCreateAccountAction = "إنشاء حساب";
constexpr const char *kKickKind = "kick";
} // namespace membersheet

using namespace membersheet;

std::optional<MemberSheetPlan> memberSheetPlan(const VoiceRoomState &s, const QString &id,
                                               const QString &nickname)
{
    if (id == s.session().id())
        return std::nullopt;
    MemberSheetPlan plan;
    plan.id = id;
    plan.nickname = nickname;
    plan.user = s.presence().user(id);
    // Stays false for an absent member, which the early return further down relies on.
    plan.outranks = plan.user && s.outranks(plan.user->role());
    // Needs all three: loaded presence, a present member and the room's permission. The order
    // matters, as *plan.user may be read only after the test for a value.
    plan.privateAllowed = s.presence().ready() && plan.user && s.canPrivateWith(*plan.user);
    plan.ignored = s.chat().ignoredUserIds().contains(id);

    // The number belongs to the action, not to the position in the list, so it stays the same when
    // rows before it are left out. A user with no extra rights who looks at a member without an
    // account gets 1, 3, 4, 7 and 8.
    auto add = [&](int n, MemberAction action, const char *icon, quint32 color, QString label,
                   QString subtitle = {}, bool enabled = true) {
        plan.items.append({n, action, QString::fromLatin1(icon), ui::argb(color), std::move(label),
                           std::move(subtitle), enabled});
    };
    add(1, MemberAction::None, "", palette::kGold, nickname);
    // A member without an account has no profile to open, so the row is left out.
    if (plan.user && plan.user->accountId())
        add(2, MemberAction::Profile, "diamond", kDiamond, QString::fromUtf8(kProfile));
    add(3, MemberAction::Mention, "alternate_email", palette::kGold, QString::fromUtf8(kMention));
    add(4, MemberAction::CopyName, "content_copy", kPlain, QString::fromUtf8(kCopyName));
    if (s.presence().myRole() != RoomRole::Visitor && s.holds(QStringLiteral("ip.view")))
        add(5, MemberAction::UserInfo, "info", kPlain, QString::fromUtf8(kUserInfo));
    if (s.holds(QStringLiteral("account.create")))
        add(6, MemberAction::CreateAccount, "person_add", kGreen,
            QString::fromUtf8(kCreateAccount));
    // This row is always listed; when private chat is not possible it is disabled and its subtitle
    // says so, instead of the row disappearing.
    add(7, MemberAction::Private, "mail", kPlain, QString::fromUtf8(kPrivate),
        plan.privateAllowed ? QString() : QString::fromUtf8(kPrivateOff), plan.privateAllowed);
    add(8, MemberAction::Ignore, "visibility_off", kPlain,
        QString::fromUtf8(plan.ignored ? kUnignore : kIgnore));
    // The staff rows below need a higher rank as well as the single right. A true outranks also
    // means that plan.user has a value, so it can be dereferenced from here on.
    if (!plan.outranks)
        return plan;
    const PresenceUser &u = *plan.user;
    if (s.holds(QStringLiteral("kick")))
        add(9, MemberAction::Kick, "exit_to_app", kDeepOrange, QString::fromUtf8(kKick));
    if (s.holds(QStringLiteral("text.user_mute")))
        add(10, MemberAction::TextMute, "speaker_notes_off", kOrange,
            QString::fromUtf8(u.textMuted() ? kAllowText : kBlockText));
    // Being seated separates the microphone rows: a member off the microphone can get only 11, a
    // seated one only 12 and 13.
    if (!u.seated() && s.holds(QStringLiteral("mic.request")))
        add(11, MemberAction::Promote, "mic", kGreen, QString::fromUtf8(kPromote));
    // A staff mute only: the user's own mute is theirs.
    if (u.seated() && s.holds(QStringLiteral("mic.mute")))
        add(12, MemberAction::MicMute, "mic_off", kOrange,
            QString::fromUtf8(u.muted() ? kOpenMic : kMuteMic));
    if (u.seated() && s.holds(QStringLiteral("mic.remove")))
        add(13, MemberAction::MicRemove, "arrow_downward", kAmber, QString::fromUtf8(kRemoveMic));
    return plan;
}

// Carries out one row's action on the plan's snapshot. The room may have gone since the sheet was
// opened, so the state is tested before it is used.
void runMemberAction(QPointer<VoiceRoomState> state, QPointer<QWidget> context,
                     const MemberSheetPlan &plan, MemberAction action)
{
    if (!state || !state->mounted())
        return;
    VoiceRoomState &s = *state;
    // The body's session id as the presence entry holds it.
    const QJsonValue target =
        plan.user ? plan.user->value(QStringLiteral("id")) : QJsonValue(plan.id);
    switch (action) {
    case MemberAction::None:
        break;
    case MemberAction::Profile:
        detach(roomentry::openVipProfile(s, plan.user ? plan.user->accountId() : std::nullopt));
        break;
    case MemberAction::Mention:
        roomentry::mentionUser(s, plan.id, plan.nickname);
        break;
    case MemberAction::CopyName:
        QGuiApplication::clipboard()->setText(plan.nickname);
        s.showMicNotice(bidi::rtlArgs(QString::fromUtf8(kNameCopied), {plan.nickname}));
        break;
    case MemberAction::UserInfo:
        detach(showUserInfoDialog(state, context, plan.id, plan.nickname));
        break;
    case MemberAction::CreateAccount:
        detach(
            openAdminPanel(state, context, QString::fromUtf8(kCreateAccountAction), plan.nickname));
        break;
    case MemberAction::Private:
        // At a window width of 760 the conversation opens in the room's chat, at 759 in the
        // floating sheet. A context that is gone takes the second way too, and
        // openFloatingPrivateSheet() then returns at its first test.
        if (context && context->window()->width() >= kInlinePrivateFrom)
            s.choosePrivatePeer(plan.id, plan.nickname);
        else
            detach(openFloatingPrivateSheet(state, context, plan.id, plan.nickname));
        break;
    case MemberAction::Ignore:
        // Asks for the opposite of the state the row's label was made from, so the action matches
        // the text the user tapped.
        detach(s.setIgnored(plan.id, !plan.ignored));
        break;
    case MemberAction::Kick:
        detach(kickUser(state, context, plan.id, plan.nickname));
        break;
    case MemberAction::TextMute:
        // TextMute, like MicMute below, reads plan.user without a test. The plan offers both only
        // when outranks is true; any other caller has to make sure that the user is present.
        detach(s.moderate(QStringLiteral("/admin/text-mute"),
                          MuteRequest::make(target, !plan.user->textMuted())));
        break;
    case MemberAction::Promote:
        detach(s.moderate(QStringLiteral("/voice/promote"), SessionRequest::make(target)));
        break;
    case MemberAction::MicMute:
        // A member the plan saw as muted gets a request with false, which fits the label that
        // offers to open the microphone.
        detach(s.moderate(QStringLiteral("/voice/mute"),
                          MuteRequest::make(target, !plan.user->muted())));
        break;
    case MemberAction::MicRemove:
        detach(s.moderate(QStringLiteral("/voice/remove"), SessionRequest::make(target)));
        break;
    }
}

void openMemberSheet(VoiceRoomState *stateArg, QWidget *contextArg, const QString &id,
                     const QString &nickname)
{
    if (!stateArg || !contextArg)
        return;
    const std::optional<MemberSheetPlan> plan = memberSheetPlan(*stateArg, id, nickname);
    if (!plan)
        return;
    // The row actions run after this function has returned, so they hold guarded pointers instead
    // of the raw arguments.
    QPointer<VoiceRoomState> state = stateArg;
    QPointer<QWidget> context = contextArg;
    auto *sheet = new RoomSheet(nickname);
    sheet->setObjectName(QStringLiteral("memberSheet"));
    // A Latin nickname starts at the reading edge like an Arabic one.
    if (auto *title = sheet->findChild<QLabel *>(QStringLiteral("sheetTitle")))
        title->setAlignment(startAlignment(true));
    for (const MemberSheetItem &item : plan->items) {
        if (item.action == MemberAction::None)
            continue; // the sheet's title
        auto *row = new SheetRow(item.icon, item.iconColor, item.label, item.subtitle);
        // The name carries the item's fixed number, such as memberRow3 for the mention, whatever
        // rows stand above it.
        row->setObjectName(QStringLiteral("memberRow%1").arg(item.number));
        row->setEnabled(item.enabled);
        // A disabled row gets no action at all. The others capture the plan by value, because the
        // local one is gone by the time of a tap.
        if (item.enabled)
            row->setAction([state, context, p = *plan, action = item.action] {
                runMemberAction(state, context, p, action);
            });
        sheet->addRow(row);
    }
    // Showing the sheet is a coroutine; detached, it lets this function return while the sheet is
    // still open.
    detach(showRoomSheet(context, sheet));
}

// Asks for a reason first and sends the sanction only with one. The strings come by value because
// they are used again after the wait.
QCoro::Task<> kickUser(QPointer<VoiceRoomState> state, QPointer<QWidget> context, QString sessionId,
                       QString nickname)
{
    if (!state || !context)
        co_return;
    const std::optional<QString> reason = co_await askKickReason(context, nickname);
    // A cancelled dialog and an empty reason both end without a request. The state is tested once
    // more, as the room may have been left while the dialog was open.
    if (!reason || reason->isEmpty() || !state || !state->mounted())
        co_return;
    co_await state->moderate(
        QStringLiteral("/admin/sanction"),
        SanctionRequest::make(sessionId, QString::fromLatin1(kKickKind), *reason));
}

} // namespace tilmo
