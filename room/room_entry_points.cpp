/*
 * Gathers the actions that the room's menus and buttons start: some go straight to the room state,
 * others open a sheet, menu, profile or panel over the screen. Callbacks that outlive a call hold
 * the state through a QPointer, and requests made after it is gone fail with kRoomGone. The
 * longest path is openAdminPanel, which packs the state into callbacks, waits for the panel to
 * close and then rereads the room list to update the room's record.
 */
#include "room/room_entry_points.h"

#include "admin/admin_panel.h"
#include "platform/base/async.h"
#include "platform/base/config.h"
#include "platform/base/failure.h"
#include "platform/ui/overlay.h"
#include "room/chat/chat_style_dialog.h"
#include "room/chat/emoji_sheet.h"
#include "room/room_view_state.h"
#include "room/standard/member_sheet.h"
#include "room/standard/music_sheet.h"
#include "room/standard/music_song_adder.h"
#include "room/standard/user_context_menu.h"
#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"
#include "shell/api.h"
#include "vip/vip_profile.h"

#include <QJsonArray>
#include <QPointer>

namespace tilmo {

namespace entrypoints {
constexpr const char *kRoomGone = "Exception: the room is closed";
} // namespace entrypoints

using namespace entrypoints;

// The notice needs the screen, so an unmounted room drops it silently.
void showNotAvailableYet(VoiceRoomState &state)
{
    if (state.mounted())
        state.screen()->showSnackBar(QString::fromUtf8(kNotAvailableYet), kNotAvailableYetTime);
}

namespace {
// Takes its arguments by value, so they live in the coroutine's frame across the await. A room
// that is gone reaches the awaiting caller as a Failure, not as an empty answer.
QCoro::Task<QJsonValue> callThrough(QPointer<VoiceRoomState> state, QString path,
                                    std::optional<QJsonObject> data)
{
    if (!state)
        throw Failure(QString::fromLatin1(kRoomGone));
    co_return co_await state->call(std::move(path), std::move(data));
}

// The profile's requests with the room's session; an ordered body and an upload's own limit
// as the profile asks.
QCoro::Task<QJsonValue> profileCallThrough(QPointer<VoiceRoomState> state, VipRequest request)
{
    if (!state)
        throw Failure(QString::fromLatin1(kRoomGone));
    // QJsonObject sorts its keys, so a body whose order matters is turned into text here first.
    // This branch and the next bypass state->call and therefore pass the room's token themselves.
    if (request.data && !request.keyOrder.isEmpty()) {
        JsonText body{encodeJsonObjectInOrder(*request.data, request.keyOrder)};
        co_return co_await api(std::move(request.path), std::move(body), state->token());
    }
    // A limit counts only together with a body; a request without data takes the ordinary call
    // below.
    if (request.data && request.limit)
        co_return co_await api(std::move(request.path), QJsonValue(*request.data), state->token(),
                               *request.limit);
    co_return co_await state->call(std::move(request.path), std::move(request.data));
}

QCoro::Task<QJsonValue> eventThrough(QPointer<VoiceRoomState> state, QString name,
                                     QJsonObject payload)
{
    if (!state)
        throw Failure(QString::fromLatin1(kRoomGone));
    co_return co_await state->event(std::move(name), std::move(payload));
}
} // namespace

// The room's screen, over which its sheets and menus open; none for a screen that is not a
// widget (the logic's tests).
static QWidget *roomHost(VoiceRoomState &state)
{
    // mounted() is asked before the screen is touched, and callers have to expect null.
    return state.mounted() ? dynamic_cast<QWidget *>(state.screen()) : nullptr;
}

namespace roomentry {

// The user's own entry opens no sheet.
void menu(VoiceRoomState &state, const QString &sessionId, const QString &nickname)
{
    if (sessionId == state.session().id())
        return;
    openMemberSheet(&state, roomHost(state), sessionId, nickname);
}

void showUserContextMenu(VoiceRoomState &state, QPoint globalPos, const PresenceUser &user)
{
    // The prefix picks the outer function of the same name; openMusicSheet and pickLocalSongs
    // below do likewise.
    detach(tilmo::showUserContextMenu(&state, roomHost(state), globalPos, user));
}

QCoro::Task<> openVipProfile(VoiceRoomState &stateArg, std::optional<QString> accountId)
{
    // An id made only of spaces counts as none.
    if (!accountId || accountId->trimmed().isEmpty())
        co_return;
    // The callbacks below can run long after this call began, so they capture a weak pointer in
    // place of the reference.
    QPointer<VoiceRoomState> state = &stateArg;
    QWidget *context = roomHost(stateArg);
    if (!context)
        co_return;
    // Plain lambdas around coroutines: a coroutine lambda's captures die with the lambda.
    VipRestCall call = [state](VipRequest request) {
        return profileCallThrough(state, std::move(request));
    };
    // Reloads presence and the room as two separate tasks; neither waits for the other, and the
    // profile waits for neither.
    auto onProfileUpdated = [state] {
        if (!state)
            return;
        detach(state->loadPresence());
        detach(state->refresh());
    };
    co_await openTilmoVipProfile(*accountId, std::move(call), context, onProfileUpdated);
}

void openPrivate(VoiceRoomState &state)
{
    state.openPrivate();
}

void openPrivateWith(VoiceRoomState &state, const PresenceUser &user)
{
    state.openPrivateWith(user);
}

void mentionUser(VoiceRoomState &state, const QString &sessionId, const QString &nickname)
{
    // The people menus know the user, not the composer: the room's screen holds it.
    ChatComposer *composer = state.screen() ? state.screen()->composer() : nullptr;
    if (!composer) {
        showNotAvailableYet(state);
        return;
    }
    state.mentionUser(QJsonValue(sessionId), QJsonValue(nickname), *composer);
}

QCoro::Task<> send(VoiceRoomState &state, RoomViewState &view)
{
    co_await state.send(view);
}

QCoro::Task<> pickAndSendChatImage(VoiceRoomState &state, std::optional<QString> toRecipientId)
{
    co_await state.pickAndSendChatImage(std::move(toRecipientId));
}

void toggleChatPaused(VoiceRoomState &state)
{
    state.toggleChatPaused();
}

void mentionUser(VoiceRoomState &state, RoomViewState &view, const QJsonValue &userId,
                 const QJsonValue &nickname)
{
    state.mentionUser(userId, nickname, view);
}

// The view is unused; the chosen peer is kept by the room state alone.
void selectPrivatePeer(VoiceRoomState &state, RoomViewState &, const RoomChatMessage &message)
{
    state.selectPrivatePeer(message);
}

void openEmojiSheet(VoiceRoomState &state, RoomViewState &view, QWidget *context)
{
    if (state.mounted())
        tilmo::openEmojiSheet(&view, context);
}

void openChatStyle(VoiceRoomState &state, QWidget *context)
{
    if (state.mounted())
        openChatStyleDialog(&state, context);
}

void openMusicSheet(VoiceRoomState &state, QWidget *context)
{
    detach(tilmo::openMusicSheet(&state, context));
}

QCoro::Task<> playMusicAt(VoiceRoomState &state, int trackIndex)
{
    co_await state.playMusicAt(trackIndex);
}

void pickLocalSongs(VoiceRoomState &state, QWidget *context)
{
    detach(tilmo::pickLocalSongs(&state, context));
}

// Moves every field out of `args` into the panel's configuration. The panel is returned without a
// parent, so the caller must show it or delete it.
QWidget *createAdminPanel(AdminPanelArgs args)
{
    admin::AdminPanelConfig config;
    config.call = std::move(args.call);
    config.event = std::move(args.event);
    config.roomId = std::move(args.roomId);
    config.onThemeChanged = std::move(args.onThemeChanged);
    config.initialAction = std::move(args.initialAction);
    config.initialNickname = std::move(args.initialNickname);
    config.baseUrl = std::move(args.baseUrl);
    config.onPreviewEntrance = std::move(args.onPreviewEntrance);
    return new admin::AdminPanel(std::move(config));
}

} // namespace roomentry

// The dialog is closed first, so it no longer covers the room when the entrance starts. A null
// dialog skips only the closing.
void previewEntrance(VoiceRoomState &state, QWidget *panelDialog, const QString &tier,
                     const QString &nickname)
{
    // The panel's own dialog, not whatever happens to be on top.
    if (panelDialog)
        ui::Overlay::closeEntryOf(panelDialog);
    state.previewEntrance(tier, nickname);
}

QCoro::Task<> openAdminPanel(VoiceRoomState *stateArg, QWidget *contextArg,
                             std::optional<QString> initialAction,
                             std::optional<QString> initialNickname)
{
    QPointer<VoiceRoomState> state = stateArg;
    QPointer<QWidget> context = contextArg;
    if (!state)
        co_return;
    // Copied before any await: the comparison at the end needs the id of the room the panel was
    // opened for.
    const QString roomId = state->room().id();

    roomentry::AdminPanelArgs args;
    // Plain lambdas around coroutines: a coroutine lambda's captures die with the lambda.
    args.call = [state](QString path, std::optional<QJsonObject> data) {
        return callThrough(state, std::move(path), std::move(data));
    };
    args.event = [state](QString name, QJsonObject payload) {
        return eventThrough(state, std::move(name), std::move(payload));
    };
    args.roomId = roomId;
    args.onThemeChanged = [state](const QString &key) {
        if (state)
            state->applyRoomTheme(key);
    };
    args.initialAction = std::move(initialAction);
    args.initialNickname = std::move(initialNickname);
    args.baseUrl = backendBaseUrl();
    // The dialog the panel stands in, once it is open.
    auto dialog = std::make_shared<QPointer<QWidget>>();
    // The panel does not exist yet when this callback is made, so both share a slot that is filled
    // just before the panel is shown. The QPointer inside turns null once the panel is destroyed.
    args.onPreviewEntrance = [state, dialog](const QString &tier, const QString &nickname) {
        if (state)
            previewEntrance(*state, *dialog, tier, nickname);
    };
    ui::Overlay *overlay = context ? ui::Overlay::of(context) : nullptr;
    QWidget *panel = roomentry::createAdminPanel(std::move(args));
    if (!panel) {
        if (overlay)
            overlay->showSnackBar(QString::fromUtf8(kNotAvailableYet), kNotAvailableYetTime);
    } else if (!overlay) {
        // Nobody else owns the panel yet, so without an overlay to show it in, it has to be
        // deleted here.
        delete panel;
    } else {
        *dialog = panel;
        // The panel sizes its own box from the window and closes on a tap outside it.
        ui::OverlayOptions options;
        options.placement = ui::OverlayOptions::Placement::Fill;
        co_await overlay->show(panel, options);
    }

    // However the panel closed; a failure here leaves the record as it was.
    const auto rooms = co_await attempt(api(QStringLiteral("/rooms")));
    // The state is tested again because the room may have been left while the panel was open or
    // the list was loading.
    if (rooms.failed() || !rooms.value().isArray() || !state || !state->mounted())
        co_return;
    for (const QJsonValue &entry : rooms.value().toArray()) {
        const QJsonObject room = entry.toObject();
        // toObject() turns anything that is not an object into an empty one, so isObject() rules
        // those entries out before the ids are compared as text. The first match ends the search;
        // without one the record stays unchanged.
        if (entry.isObject() && jsonText(room.value(QStringLiteral("id"))) == roomId) {
            state->copyRoomFields(room);
            break;
        }
    }
}

} // namespace tilmo
