/*
 * Builds the menus of a chat message and of the chat background, shows them, and carries out what
 * was picked. A snapshot of the reader's rights is read from the room state, a plain function
 * turns it into a list of items, and the popup coroutine gives back the value string of the chosen
 * one. The show functions match that string against their branches and pass the choices common to
 * both menus to one shared runner. State and view are held in QPointers and tested again after the
 * popup, since either may be destroyed while it is open.
 */
#include "room/chat/chat_menus.h"

#include "platform/base/async.h"
#include "platform/base/bidi_text.h"
#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "platform/ui/palette.h"
#include "room/room_view_state.h"
#include "room/state/voice_room_state.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPointer>

#include <qcoro/qcorosignal.h>

namespace tilmo {

namespace chatmenu {
constexpr const char *kReply = "رد على الرسالة";
constexpr const char *kMention = "منشن @%1";
constexpr const char *kCopy = "نسخ الرسالة";
constexpr const char *kCopyBoth = "نسخ الاسم والرسالة";
constexpr const char *kCopyName = "نسخ الاسم فقط";
constexpr const char *kPaste = "لصق في الكتابة";
constexpr const char *kResume = "استئناف النص";
constexpr const char *kPause = "إيقاف النص مؤقتاً (لنفسي)";
constexpr const char *kHideSelf = "إخفاء الرسالة لنفسي";
constexpr const char *kClearSelf = "مسح الشات لنفسي";
// Wording for the background menu only; its item carries the same "clear_self" value as
// kClearSelf, so both run the same action.
constexpr const char *kClearSelfArea = "مسح النص لنفسي";
constexpr const char *kDeleteMyImage = "حذف صورتي للجميع";
constexpr const char *kDeleteMine = "حذف رسالتي للجميع";
constexpr const char *kDeleteOther = "مسح الرسالة للجميع";
constexpr const char *kClearAll = "مسح الشات العام للجميع";
constexpr const char *kCopied = "تم نسخ الرسالة";
constexpr const char *kCopiedBoth = "تم نسخ الاسم والرسالة";
constexpr const char *kCopiedName = "تم نسخ الاسم: %1";
// Looked up in the viewer's permission list with an exact, case-sensitive match.
constexpr const char *kDeletePermission = "text.delete";
constexpr const char *kClearPermission = "text.clear";
constexpr quint32 kFill = 0xFF160A30;
constexpr quint32 kEdge = 0xAA9C65FF;
constexpr qreal kEdgeWidth = 1.4;
constexpr int kRadius = 14;
constexpr int kItemHeight = 48;
constexpr int kIcon = 18;
constexpr quint32 kText = palette::kTextPrimary;
constexpr quint32 kSelected = palette::kHover;
} // namespace chatmenu

using namespace chatmenu;

namespace {
// The value is what the choice is compared with later, so a new one needs a branch in
// showMessageContextMenu or runCommon; an unmatched value does nothing.
ChatMenuItem item(const char *value, const QString &label, const char *icon)
{
    return {QString::fromLatin1(value), label, QString::fromLatin1(icon)};
}

// Both labels share the value "pause" because the action is a toggle: only the wording and icon
// depend on the current state.
ChatMenuItem pauseItem(bool paused)
{
    return item("pause", QString::fromUtf8(paused ? kResume : kPause),
                paused ? "play_arrow" : "pause");
}

// The chosen item's value, or nothing when the menu closed without a choice.
QCoro::Task<QString> popUp(QWidget *context, QPoint globalPos, const QList<ChatMenuItem> &items)
{
    // The menu deletes itself on close, so nothing after the wait below may rely on it.
    QPointer<QMenu> menu = new QMenu(context);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // See-through window, so the panel's rounded corners show the room behind them.
    menu->setAttribute(Qt::WA_TranslucentBackground);
    menu->setWindowFlag(Qt::FramelessWindowHint);
    menu->setWindowFlag(Qt::NoDropShadowWindowHint);
    menu->setLayoutDirection(Qt::RightToLeft);
    menu->setFont(ui::cairo(14, 700));
    // Each arg() fills the lowest marker still left, so the calls must keep the order of the
    // numbers, not of the text: %8 stands early in the sheet but is filled last, with kIcon.
    menu->setStyleSheet(
        QStringLiteral("QMenu{background:%1;border:%2px solid %3;border-radius:%4px;"
                       "padding:6px;icon-size:%8px;}QMenu::item{min-height:%5px;padding:0 16px;"
                       "color:%6;border-radius:10px;}"
                       "QMenu::item:selected{background:%7;}")
            .arg(ui::css(kFill))
            .arg(kEdgeWidth)
            .arg(ui::css(kEdge))
            .arg(kRadius)
            .arg(kItemHeight)
            .arg(ui::css(kText), ui::css(kSelected))
            .arg(kIcon));
    // Shared by the coroutine and the action slots, so the result does not depend on the menu's
    // lifetime. It stays empty if no action is triggered.
    auto chosen = std::make_shared<QString>();
    for (const ChatMenuItem &i : items) {
        QAction *action = menu->addAction(i.label);
        if (!i.icon.isEmpty())
            action->setIcon(
                QIcon(ui::iconPixmap(i.icon, kIcon, ui::argb(kText), menu->devicePixelRatioF())));
        // The value is copied into the slot, since the item list belongs to the caller.
        QObject::connect(action, &QAction::triggered, menu,
                         [chosen, value = i.value] { *chosen = value; });
    }
    menu->popup(globalPos);
    // popup() returns at once, unlike exec(), so the coroutine suspends here while the event loop
    // keeps running.
    co_await qCoro(menu.data(), &QMenu::aboutToHide);
    co_return *chosen;
}

void copy(VoiceRoomState &state, const QString &text, const QString &notice)
{
    QGuiApplication::clipboard()->setText(text);
    state.showMicNotice(notice);
}

// Appends rather than inserts at the caret, and sends nothing.
void paste(RoomViewState &view)
{
    pasteIntoComposer(view);
}

// Runs the four choices that both menus offer. Callers must have checked both pointers, which are
// dereferenced here untested. The choice is only a reference, so a caller has to await the task to
// keep its string alive.
QCoro::Task<> runCommon(QPointer<VoiceRoomState> state, QPointer<RoomViewState> view,
                        const QString &choice)
{
    if (choice == QLatin1String("paste"))
        paste(*view);
    else if (choice == QLatin1String("pause"))
        state->toggleChatPaused();
    else if (choice == QLatin1String("clear_self"))
        state->hideLoadedMessages();
    else if (choice == QLatin1String("clear_all"))
        co_await state->clearPublicChat();
}
} // namespace

void pasteIntoComposer(RoomViewState &view)
{
    const QString text = QGuiApplication::clipboard()->text();
    // A clipboard holding no text, such as a picture, also gives an empty string; the composer
    // then keeps both its text and its focus state.
    if (text.isEmpty())
        return;
    view.setComposerText(view.composerText() + text);
    view.focusComposer();
}

// The values follow the field order of ChatMenuViewer. They are taken once, so an open menu does
// not follow later changes of role or pause state.
ChatMenuViewer chatMenuViewer(const VoiceRoomState &state)
{
    return {state.session().id(), state.presence().myRole(), state.presence().myPermissions(),
            state.chat().paused()};
}

// Decides what to offer from the message and viewer alone, without touching the room state. The
// order of insertion is the order on screen.
QList<ChatMenuItem> messageMenuItems(const RoomChatMessage &message, const ChatMenuViewer &viewer)
{
    const QString nickname = message.nickname();
    const bool staff = viewer.role != RoomRole::Visitor;
    const bool isPublic = !message.isPrivate();
    const bool mine = message.senderId() == viewer.sessionId;
    QList<ChatMenuItem> items;
    items << item("reply", QString::fromUtf8(kReply), "reply");
    // Mentioning needs a name to show and makes sense only in public, towards somebody else.
    if (isPublic && !nickname.isEmpty() && !mine)
        items << item("mention", bidi::rtlArgs(QString::fromUtf8(kMention), {nickname}),
                      "alternate_email");
    items << item("copy", QString::fromUtf8(kCopy), "content_copy");
    if (!nickname.isEmpty()) {
        items << item("copy_both", QString::fromUtf8(kCopyBoth), "copy_all");
        items << item("copy_name", QString::fromUtf8(kCopyName), "badge");
    }
    items << item("paste", QString::fromUtf8(kPaste), "content_paste");
    items << pauseItem(viewer.paused);
    items << item("hide_self", QString::fromUtf8(kHideSelf), "visibility_off");
    items << item("clear_self", QString::fromUtf8(kClearSelf), "cleaning_services");
    const bool mayDelete = viewer.permissions.contains(QString::fromLatin1(kDeletePermission));
    // One's own message can be deleted in public or private without any permission. Another's
    // needs all three: a role above visitor, a public message and "text.delete".
    if (mine || (staff && isPublic && mayDelete)) {
        // Ownership is tested before the kind: another's picture gets kDeleteOther, one's own
        // picture kDeleteMyImage, and anything else of one's own kDeleteMine.
        const char *label = !mine                                      ? kDeleteOther
                            : message.kind() == QLatin1String("image") ? kDeleteMyImage
                                                                       : kDeleteMine;
        items << item("delete_all", QString::fromUtf8(label), "delete");
    }
    if (staff && isPublic && viewer.permissions.contains(QString::fromLatin1(kClearPermission)))
        items << item("clear_all", QString::fromUtf8(kClearAll), "delete_sweep");
    return items;
}

QList<ChatMenuItem> chatAreaMenuItems(const ChatMenuViewer &viewer)
{
    QList<ChatMenuItem> items;
    items << item("paste", QString::fromUtf8(kPaste), "content_paste");
    items << pauseItem(viewer.paused);
    items << item("clear_self", QString::fromUtf8(kClearSelfArea), "cleaning_services");
    // The permission alone is not enough: a visitor who has it still does not get the item.
    if (viewer.role != RoomRole::Visitor &&
        viewer.permissions.contains(QString::fromLatin1(kClearPermission)))
        items << item("clear_all", QString::fromUtf8(kClearAll), "delete_sweep");
    return items;
}

// The message is taken by value because the coroutine outlives the call; a reference could dangle
// once the popup suspends it.
QCoro::Task<> showMessageContextMenu(VoiceRoomState *stateArg, RoomViewState *viewArg,
                                     QWidget *context, QPoint globalPos, RoomChatMessage message)
{
    QPointer<VoiceRoomState> state = stateArg;
    QPointer<RoomViewState> view = viewArg;
    if (!state || !view)
        co_return;
    const QString choice =
        co_await popUp(context, globalPos, messageMenuItems(message, chatMenuViewer(*state)));
    // Everything checked before the popup may have changed while it was open, so the pointers are
    // tested again before use.
    if (choice.isEmpty() || !state || !view || !state->mounted())
        co_return;
    const QString body = message.body();
    const QString nickname = message.nickname();
    if (choice == QLatin1String("reply")) {
        state->setReplyTo(message);
        view->focusComposer();
    } else if (choice == QLatin1String("mention")) {
        // Passes the sender id as the raw JSON value of the message, not the string that
        // senderId() gives.
        state->mentionUser(message.value(QStringLiteral("sender_id")), QJsonValue(nickname), *view);
    } else if (choice == QLatin1String("copy")) {
        copy(*state, body, QString::fromUtf8(kCopied));
    } else if (choice == QLatin1String("copy_both")) {
        // Name "A" and body "hi" give "A: hi".
        copy(*state, nickname + QStringLiteral(": ") + body, QString::fromUtf8(kCopiedBoth));
    } else if (choice == QLatin1String("copy_name")) {
        copy(*state, nickname, bidi::rtlArgs(QString::fromUtf8(kCopiedName), {nickname}));
    } else if (choice == QLatin1String("hide_self")) {
        state->hideMessage(message);
    } else if (choice == QLatin1String("delete_all")) {
        // Awaited, so the task completes only when the deletion has finished.
        co_await state->deleteMessage(message);
    } else {
        co_await runCommon(state, view, choice);
    }
}

QCoro::Task<> showChatAreaContextMenu(VoiceRoomState *stateArg, RoomViewState *viewArg,
                                      QWidget *context, QPoint globalPos)
{
    QPointer<VoiceRoomState> state = stateArg;
    QPointer<RoomViewState> view = viewArg;
    if (!state || !view)
        co_return;
    const QString choice =
        co_await popUp(context, globalPos, chatAreaMenuItems(chatMenuViewer(*state)));
    if (choice.isEmpty() || !state || !view || !state->mounted())
        co_return;
    // Each item of the background menu is one that runCommon knows, so no branches are needed
    // here.
    co_await runCommon(state, view, choice);
}

} // namespace tilmo
