#pragma once

#include "room/state/room_event_records.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QPoint>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// The room actions the standard layout offers whose screens are built elsewhere: the member
// sheet, the context menu, private chat, sending, the emoji sheet, the chat style dialog, the
// music sheet and player, the VIP profile and the administration panel. Each is the one
// place the layout calls. Until its screen exists it keeps the guards the room already
// knows and changes nothing the user can see.
namespace tilmo {

class VoiceRoomState;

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

QCoro::Task<> send(VoiceRoomState &state);
QCoro::Task<> pickAndSendChatImage(VoiceRoomState &state);
void toggleChatPaused(VoiceRoomState &state);

void openEmojiSheet(VoiceRoomState &state, QWidget *context);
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
// Shows the panel as a dialog over `context` and completes when it has closed.
QCoro::Task<> showAdminPanel(AdminPanelArgs args, QWidget *context);

} // namespace roomentry

// The control panel opener: the panel, then this room's fields re-read from GET "/rooms".
QCoro::Task<> openAdminPanel(VoiceRoomState *state, QWidget *context,
                             std::optional<QString> initialAction = std::nullopt,
                             std::optional<QString> initialNickname = std::nullopt);

// The panel's callbacks, bound to a room.
void applyPanelTheme(VoiceRoomState &state, const QString &themeKey);
void previewEntrance(VoiceRoomState &state, QWidget *context, const QString &tier,
                     const QString &nickname);
// Copies the re-read entry's fields into the room record (a missing key gives null).
void copyRoomFields(VoiceRoomState &state, const QJsonObject &entry);

} // namespace tilmo
