#pragma once

#include "room/state/room_event_records.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QPoint>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

// The room actions the layouts offer whose screens are built elsewhere: the member sheet, the
// context menu, private chat, sending, the emoji sheet, the chat style dialog, the music sheet
// and player, the VIP profile and the administration panel. Each is the one place the layouts
// call. Until its screen exists it keeps the guards the room already knows and tells the user
// the feature is not available yet.
namespace tilmo {

class RoomViewState;
class VoiceRoomState;

// What a control whose feature is not built yet tells the user.
inline constexpr const char *kNotAvailableYet = "هذه الميزة غير متاحة بعد";
inline constexpr std::chrono::milliseconds kNotAvailableYetTime{3000};
// The notice in the room's snack bar.
void showNotAvailableYet(VoiceRoomState &state);

namespace roomentry {

// The member action sheet of a user; nothing for my own id.
void menu(VoiceRoomState &state, const QString &sessionId, const QString &nickname);
// The staff popup at a screen position; nothing for an empty or my own id, the member sheet
// for a visitor.
void showUserContextMenu(VoiceRoomState &state, QPoint globalPos, const PresenceUser &user);
// Nothing for a missing or blank account id.
QCoro::Task<> openVipProfile(VoiceRoomState &state, std::optional<QString> accountId);

void openPrivate(VoiceRoomState &state);
void openPrivateWith(VoiceRoomState &state, const PresenceUser &user);
// A mention of a user in the public chat's composer.
void mentionUser(VoiceRoomState &state, const QString &sessionId, const QString &nickname);

// Sends the composer's text.
QCoro::Task<> send(VoiceRoomState &state, RoomViewState &view);
// A picture to `toRecipientId`, else to the private partner on screen, else to the room.
QCoro::Task<> pickAndSendChatImage(VoiceRoomState &state,
                                   std::optional<QString> toRecipientId = std::nullopt);
void toggleChatPaused(VoiceRoomState &state);
// "@name " in the composer, the public chat on screen and the user collected for the next
// public message.
void mentionUser(VoiceRoomState &state, RoomViewState &view, const QJsonValue &userId,
                 const QJsonValue &nickname);
// The conversation a private message belongs to.
void selectPrivatePeer(VoiceRoomState &state, RoomViewState &view, const RoomChatMessage &message);

// The emoji picker; picks go into the composer of `view`.
void openEmojiSheet(VoiceRoomState &state, RoomViewState &view, QWidget *context);
void openChatStyle(VoiceRoomState &state, QWidget *context);
void openMusicSheet(VoiceRoomState &state, QWidget *context);
QCoro::Task<> playMusicAt(VoiceRoomState &state, int trackIndex);
void pickLocalSongs(VoiceRoomState &state, QWidget *context);

// The eight values the administration panel is built with, in their order.
struct AdminPanelArgs
{
    std::function<QCoro::Task<QJsonValue>(QString path, std::optional<QJsonObject> data)> call;
    std::function<QCoro::Task<QJsonValue>(QString name, QJsonObject payload)> event;
    QString roomId;
    std::function<void(const QString &themeKey)> onThemeChanged;
    std::optional<QString> initialAction;
    std::optional<QString> initialNickname;
    QString baseUrl;
    std::function<void(const QString &tier, const QString &nickname)> onPreviewEntrance;
};
// The administration panel, filling the overlay entry it is shown in.
QWidget *createAdminPanel(AdminPanelArgs args);

} // namespace roomentry

// The control panel opener: the panel, then this room's fields re-read from GET "/rooms".
QCoro::Task<> openAdminPanel(VoiceRoomState *state, QWidget *context,
                             std::optional<QString> initialAction = std::nullopt,
                             std::optional<QString> initialNickname = std::nullopt);

// The panel's entrance preview: the panel's own dialog closes (whatever else is open stays)
// and the entrance plays.
void previewEntrance(VoiceRoomState &state, QWidget *panelDialog, const QString &tier,
                     const QString &nickname);

} // namespace tilmo
