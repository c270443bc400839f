/*
 * Offers the actions on one person in the room as a pop-up and runs the chosen one.
 * contextMenuPlan takes a snapshot of the person's flags and builds the permitted items from it;
 * UserContextMenu paints that plan and closes its overlay entry with the clicked item's value;
 * runChoice maps the value to an action. The value strings are the link between these steps, so a
 * new item needs both an add call and a branch in runChoice. Toggles work from the snapshot, not
 * from the state at the time of the click.
 */
#include "room/standard/user_context_menu.h"

#include "platform/base/async.h"
#include "platform/base/bidi_text.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "room/room_entry_points.h"
#include "room/room_widgets.h"
#include "room/standard/member_sheet.h"
#include "room/standard/user_dialogs.h"
#include "room/state/room_roles.h"
#include "room/state/voice_room_state.h"
#include "shell/theme.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tilmo {

namespace contextmenu {
constexpr quint32 kFill = 0xFF160A30;
constexpr quint32 kEdge = 0xAAFFD56B;
constexpr qreal kEdgeWidth = 1.4;
constexpr qreal kRadius = 14;
constexpr int kItemHeight = 48;
constexpr int kHeaderHeight = 44;
constexpr int kDividerBlock = 9;
constexpr int kIcon = 18;
constexpr int kPad = 14;
constexpr int kGap = 12;
constexpr int kMinWidth = 220;
constexpr int kMaxWidth = 320;
constexpr qreal kLabelSize = 14;
constexpr qreal kNameSize = 15;
constexpr quint32 kHover = 0x1AFFFFFF;
constexpr quint32 kDivider = 0x33FFD56B;
constexpr quint32 kNameFallback = 0xFFFFC107; // amber, for a role without a colour
constexpr quint32 kPlain = 0xB3FFFFFF;
constexpr quint32 kAmber = 0xFFFFB300;
constexpr quint32 kGreen = 0xFF32FF7E;
constexpr quint32 kOrange = 0xFFFF9800;
constexpr quint32 kDeepOrange = 0xFFFF5722;
constexpr quint32 kRed = 0xFFFF5252;

constexpr const char *kMention = "منشن في العام (@)";
constexpr const char *kCopyName = "نسخ الاسم";
constexpr const char *kCreateAccount = "إنشاء حساب رتبة";
constexpr const char *kPm = "إرسال رسالة خاصة";
constexpr const char *kWarn = "إرسال تحذير";
constexpr const char *kInfo = "معلومات المستخدم (IP / الدولة)";
constexpr const char *kAllowText = "السماح بالكتابة";
constexpr const char *kBlockText = "منع الكتابة";
constexpr const char *kOpenMic = "فتح المايك";
constexpr const char *kStopMic = "منع تحدث مايك";
constexpr const char *kRemoveMic = "إنزال من المايك";
constexpr const char *kPromote = "تصعيد على المايك";
constexpr const char *kKick = "طرد من الغرفة";
constexpr const char *kBan = "حظر (15د / 6س / 24س / دائم)";
constexpr const char *kIgnore = "تجاهل";
constexpr const char *kUnignore = "إلغاء التجاهل";
constexpr const char *kNameCopied = "تم نسخ الاسم: %1";
constexpr const char *kCreateAccountAction = "إنشاء حساب";
} // namespace contextmenu

using namespace contextmenu;

std::optional<ContextMenuPlan> contextMenuPlan(const VoiceRoomState &s, const PresenceUser &user)
{
    ContextMenuPlan plan;
    plan.id = user.id();
    if (plan.id.isEmpty() || plan.id == s.session().id())
        return std::nullopt;
    plan.rawId = user.value(QStringLiteral("id"));
    plan.nickname = user.nickname();
    plan.nameColor = roomRoleColors.value(user.role()).value_or(ui::argb(kNameFallback));
    // The map handed in decides; the server checks the rank again on every action.
    plan.outranks = s.outranks(user.role());
    plan.micMuted = user.muted();
    plan.textMuted = user.textMuted();
    plan.seated = user.seated();
    plan.ignored = s.chat().ignoredUserIds().contains(plan.id);

    auto add = [&](const char *value, const char *icon, quint32 color, const char *label) {
        plan.items.append({QString::fromLatin1(value), QString::fromLatin1(icon), ui::argb(color),
                           QString::fromUtf8(label)});
    };
    const bool outranks = plan.outranks;
    // mention, copy_name, pm and ignore have no condition, so a plan has at least four items.
    add("mention", "alternate_email", palette::kGold, kMention);
    add("copy_name", "content_copy", kPlain, kCopyName);
    if (s.holds(QStringLiteral("account.create")))
        add("create_account", "person_add", kGreen, kCreateAccount);
    add("pm", "mail", kPlain, kPm);
    // Any lower rank may be warned; no permission code is needed.
    if (outranks)
        add("warn", "warning", kAmber, kWarn);
    if (s.holds(QStringLiteral("ip.view")))
        add("info", "info", kPlain, kInfo);
    // The icons show the state the item leads to.
    if (outranks && s.holds(QStringLiteral("text.user_mute"))) {
        // One value serves both directions. runChoice sends the opposite of plan.textMuted, so a
        // muted user gets the allow label and a request with false.
        if (plan.textMuted)
            add("text_mute", "notes", kOrange, kAllowText);
        else
            add("text_mute", "speaker_notes_off", kOrange, kBlockText);
    }
    // mic_mute and mic_remove need a seated user and mic_promote an unseated one, so mic_promote
    // never appears beside the other two.
    if (outranks && plan.seated && s.holds(QStringLiteral("mic.mute"))) {
        if (plan.micMuted)
            add("mic_mute", "mic", kOrange, kOpenMic);
        else
            add("mic_mute", "mic_off", kOrange, kStopMic);
    }
    if (outranks && plan.seated && s.holds(QStringLiteral("mic.remove")))
        add("mic_remove", "arrow_downward", kAmber, kRemoveMic);
    if (outranks && !plan.seated && s.holds(QStringLiteral("mic.request")))
        add("mic_promote", "mic", kGreen, kPromote);
    if (outranks && s.holds(QStringLiteral("kick")))
        add("kick", "exit_to_app", kDeepOrange, kKick);
    if (outranks && s.holds(QStringLiteral("ban")))
        add("ban", "block", kRed, kBan);
    add("ignore", "visibility_off", kPlain, plan.ignored ? kUnignore : kIgnore);
    return plan;
}

// ---- the pop-up ----------------------------------------------------------------------------

UserContextMenu::UserContextMenu(ContextMenuPlan plan, QWidget *parent)
    : QWidget(parent)
    , plan_(std::move(plan))
{
    setObjectName(QStringLiteral("userContextMenu"));
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, move events arrive only while a button is held, and the hover highlight
    // would not follow the pointer.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

// Measures with the same fonts paintEvent uses. Only labels have an icon beside them, so only they
// add 18 + 12. A widest label of 150 gives 180 + 28 = 208, raised to the minimum of 220; four
// items give a height of 44 + 9 + 4 * 48 = 245.
QSize UserContextMenu::sizeHint() const
{
    const QFontMetricsF label(theme::cairo(kLabelSize, 700));
    qreal widest = QFontMetricsF(theme::cairo(kNameSize, 900)).horizontalAdvance(plan_.nickname);
    for (const ContextMenuItem &item : plan_.items)
        widest = std::max(widest, label.horizontalAdvance(item.label) + kIcon + kGap);
    const int w = std::clamp(int(std::ceil(widest)) + 2 * kPad, kMinWidth, kMaxWidth);
    return QSize(w, kHeaderHeight + kDividerBlock + kItemHeight * int(plan_.items.size()));
}

// Finds the row by value and returns the first match, so values have to stay unique within a plan.
// Index 2 gives a top edge of 53 + 96 = 149.
QRect UserContextMenu::itemRect(const QString &value) const
{
    for (qsizetype i = 0; i < plan_.items.size(); ++i)
        if (plan_.items[i].value == value)
            return QRect(0, kHeaderHeight + kDividerBlock + kItemHeight * int(i), width(),
                         kItemHeight);
    return {};
}

// The inverse of itemRect; -1 for the header, the divider, below the last row or outside the
// width. A y of 150 gives 97 / 48 = row 2.
int UserContextMenu::itemAt(QPoint pos) const
{
    const int y = pos.y() - kHeaderHeight - kDividerBlock;
    // The sign has to be tested before the division: it rounds toward zero, so -10 / 48 would be 0
    // and the header's lower edge would count as the first row.
    if (y < 0 || pos.x() < 0 || pos.x() >= width())
        return -1;
    const int index = y / kItemHeight;
    return index < plan_.items.size() ? index : -1;
}

void UserContextMenu::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the path, so moving the path in by half its width, 0.7, keeps the
    // stroke from being clipped at the widget's edge.
    const qreal inset = kEdgeWidth / 2;
    p.setPen(QPen(ui::argb(kEdge), kEdgeWidth));
    p.setBrush(ui::argb(kFill));
    p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kRadius, kRadius);

    const bool rtl = ui::isRtl(this);
    const qreal w = width();
    // Rectangles below are written from the left edge and mirrored here for right-to-left. The
    // divider and the hover background are symmetric and skip it.
    auto place = [&](const QRectF &r) {
        return rtl ? ui::mirrored(r, w) : r;
    };
    const Qt::Alignment start = startAlignment(rtl);
    const QFont nameFont = theme::cairo(kNameSize, 900);
    p.setFont(nameFont);
    p.setPen(plan_.nameColor);
    const qreal textWidth = w - 2 * kPad;
    p.drawText(place(QRectF(kPad, 0, textWidth, kHeaderHeight)), start,
               QFontMetricsF(nameFont).elidedText(plan_.nickname, Qt::ElideRight, textWidth));
    p.fillRect(QRectF(kPad, kHeaderHeight + kDividerBlock / 2.0, w - 2 * kPad, 1),
               ui::argb(kDivider));

    const QFont labelFont = theme::cairo(kLabelSize, 700);
    const QFontMetricsF lm(labelFont);
    p.setFont(labelFont);
    for (qsizetype i = 0; i < plan_.items.size(); ++i) {
        const ContextMenuItem &item = plan_.items[i];
        const QRectF row = itemRect(item.value);
        if (i == hover_) {
            p.setPen(Qt::NoPen);
            p.setBrush(ui::argb(kHover));
            p.drawRoundedRect(row.adjusted(4, 2, -4, -2), kRadius / 2, kRadius / 2);
        }
        ui::drawIcon(p, place(QRectF(kPad, row.center().y() - kIcon / 2.0, kIcon, kIcon)),
                     item.icon, item.iconColor);
        const qreal labelStart = kPad + kIcon + kGap;
        const qreal labelWidth = w - labelStart - kPad;
        // Has to be set in the loop: a hover background leaves the pen at NoPen, which draws no
        // text.
        p.setPen(Qt::white);
        p.drawText(place(QRectF(labelStart, row.top(), labelWidth, row.height())), start,
                   lm.elidedText(item.label, Qt::ElideRight, labelWidth));
    }
}

void UserContextMenu::mouseMoveEvent(QMouseEvent *event)
{
    const int at = itemAt(event->position().toPoint());
    if (at != hover_) {
        hover_ = at;
        update();
    }
}

// No move event follows once the pointer is outside, so the highlight has to be cleared here.
void UserContextMenu::leaveEvent(QEvent *)
{
    hover_ = -1;
    update();
}

// The row under the pointer at release counts. Its value becomes the result that
// showUserContextMenu is waiting for; a release on the header or divider does not close the menu.
void UserContextMenu::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int at = itemAt(event->position().toPoint());
    if (at >= 0)
        ui::Overlay::closeEntryOf(this, plan_.items[at].value);
}

// ---- running the choice --------------------------------------------------------------------

namespace {
// Parameters are taken by value so that they stay alive in the coroutine across its waits. A
// choice that matches no branch does nothing.
QCoro::Task<> runChoice(QPointer<VoiceRoomState> state, QPointer<QWidget> context,
                        ContextMenuPlan plan, PresenceUser user, QString choice)
{
    // The caller has just checked state. Branches use s no later than their first wait; after a
    // dialog they go back to the guarded pointer, since the room may have closed meanwhile.
    VoiceRoomState &s = *state;
    if (choice == QLatin1String("mention")) {
        roomentry::mentionUser(s, plan.id, plan.nickname);
    } else if (choice == QLatin1String("copy_name")) {
        QGuiApplication::clipboard()->setText(plan.nickname);
        s.showMicNotice(bidi::rtlArgs(QString::fromUtf8(kNameCopied), {plan.nickname}));
    } else if (choice == QLatin1String("create_account")) {
        // Started without being awaited, so this coroutine ends without waiting for the panel.
        detach(
            openAdminPanel(state, context, QString::fromUtf8(kCreateAccountAction), plan.nickname));
    } else if (choice == QLatin1String("pm")) {
        s.openPrivateWith(user);
    } else if (choice == QLatin1String("warn")) {
        const std::optional<QString> text = co_await askWarning(context, plan.nickname);
        // Cancelling gives no value and sending a blank field gives an empty string; in both cases
        // nothing is sent.
        if (text && !text->isEmpty() && state && state->mounted())
            co_await state->warnUser(plan.id, plan.nickname, *text);
    } else if (choice == QLatin1String("info")) {
        co_await showUserInfoDialog(state, context, plan.id, plan.nickname, UserInfoForm::Short);
    } else if (choice == QLatin1String("text_mute")) {
        // Requests name the wanted state instead of asking for a flip. If someone else muted the
        // user while the menu was open, a click on the block label still asks for muted.
        co_await s.moderate(QStringLiteral("/admin/text-mute"),
                            MuteRequest::make(plan.rawId, !plan.textMuted));
    } else if (choice == QLatin1String("mic_mute")) {
        co_await s.moderate(QStringLiteral("/voice/mute"),
                            MuteRequest::make(plan.rawId, !plan.micMuted));
    } else if (choice == QLatin1String("mic_remove")) {
        co_await s.moderate(QStringLiteral("/voice/remove"), SessionRequest::make(plan.rawId));
    } else if (choice == QLatin1String("mic_promote")) {
        co_await s.moderate(QStringLiteral("/voice/promote"), SessionRequest::make(plan.rawId));
    } else if (choice == QLatin1String("kick")) {
        co_await kickUser(state, context, plan.id, plan.nickname);
    } else if (choice == QLatin1String("ban")) {
        const std::optional<BanChoice> ban = co_await askBan(context, plan.nickname);
        // A ban without a reason is dropped like a cancelled one. Empty minutes pass through as
        // they are and stand for a permanent ban.
        if (ban && !ban->reason.isEmpty() && state && state->mounted())
            co_await state->moderate(
                QStringLiteral("/admin/sanction"),
                SanctionRequest::make(plan.rawId, ban->kind, ban->reason, ban->minutes));
    } else if (choice == QLatin1String("ignore")) {
        co_await s.setIgnored(plan.rawId, !plan.ignored);
    }
}
} // namespace

QCoro::Task<> showUserContextMenu(QPointer<VoiceRoomState> state, QPointer<QWidget> context,
                                  QPoint globalPos, PresenceUser user)
{
    if (!state || !context)
        co_return;
    // Comes before the visitor check, so a visitor gets no member sheet for themselves or for a
    // record without an id.
    std::optional<ContextMenuPlan> plan = contextMenuPlan(*state, user);
    if (!plan)
        co_return;
    if (state->presence().myRole() == RoomRole::Visitor) {
        openMemberSheet(state, context, user.id(), user.nickname());
        co_return;
    }
    ui::Overlay *overlay = ui::Overlay::of(context);
    if (!overlay)
        co_return;
    // Created only once an overlay is found, so no early return is left with an unshown widget. It
    // gets a copy of the plan because runChoice needs the plan afterwards.
    auto *menu = new UserContextMenu(*plan);
    ui::OverlayOptions options;
    options.placement = ui::OverlayOptions::Placement::Anchored;
    options.anchor = overlay->mapFromGlobal(globalPos);
    options.barrier = Qt::transparent;
    const QVariant chosen = co_await overlay->show(menu, options);
    // An invalid value means the menu closed without a choice. context is not checked here;
    // askWarning and askBan treat a null one as a cancel.
    if (!chosen.isValid() || !state || !state->mounted())
        co_return;
    co_await runChoice(state, context, *plan, user, chosen.toString());
}

} // namespace tilmo
