#include "room/room_entry_points.h"

#include "platform/ui/overlay.h"
#include "room/state/voice_room_state.h"
#include "shell/api.h"
#include "platform/base/config.h"
#include "platform/base/failure.h"

#include <QDateTime>
#include <QJsonArray>
#include <QPointer>

namespace tilmo {

namespace entrypoints {
constexpr const char *kRoomGone = "Exception: the room is closed";
constexpr const char *kPreviewPrefix = "preview_";
constexpr const char *kOwnerTier = "owner";
constexpr const char *kOwnerRole = "owner";
constexpr const char *kMemberRole = "member";
constexpr const char *kVisitorRole = "visitor";
constexpr int kPreviewAvatar = 1;
// The fields a re-read of the room list brings back into the room record.
constexpr const char *kRereadKeys[] = {"theme", "background_url", "welcome_enabled",
                                       "welcome_message", "name"};
} // namespace entrypoints

using namespace entrypoints;

namespace {
QCoro::Task<QJsonValue> callThrough(QPointer<VoiceRoomState> state, QString path,
                                    std::optional<QJsonObject> data)
{
    if (!state)
        throw Failure(QString::fromLatin1(kRoomGone));
    co_return co_await state->call(std::move(path), std::move(data));
}

QCoro::Task<QJsonValue> eventThrough(QPointer<VoiceRoomState> state, QString name,
                                     QJsonObject payload)
{
    if (!state)
        throw Failure(QString::fromLatin1(kRoomGone));
    co_return co_await state->event(std::move(name), std::move(payload));
}
} // namespace

namespace roomentry {

void menu(VoiceRoomState &state, const QString &sessionId, const QString &)
{
    if (sessionId == state.session.id())
        return;
    // The member sheet is not built yet.
}

void showUserContextMenu(VoiceRoomState &state, QPoint, const PresenceUser &user)
{
    const QString id = user.id();
    if (id.isEmpty() || id == state.session.id())
        return;
    if (state.myRole == QLatin1String(kVisitorRole)) {
        menu(state, id, user.nickname());
        return;
    }
    // The staff popup is not built yet.
}

QCoro::Task<> openVipProfile(VoiceRoomState &, std::optional<QString> accountId)
{
    if (!accountId || accountId->trimmed().isEmpty())
        co_return;
    // The VIP profile screen is not built yet.
    co_return;
}

void openPrivate(VoiceRoomState &)
{
    // Private conversations are not built yet.
}

void openPrivateWith(VoiceRoomState &, const PresenceUser &)
{
    // Private conversations are not built yet.
}

QCoro::Task<> send(VoiceRoomState &)
{
    // Sending chat is not built yet; the composer keeps its text.
    co_return;
}

QCoro::Task<> pickAndSendChatImage(VoiceRoomState &)
{
    co_return;
}

void toggleChatPaused(VoiceRoomState &)
{
    // The paused chat snapshot comes with the chat list.
}

void openEmojiSheet(VoiceRoomState &, QWidget *) {}

void openChatStyle(VoiceRoomState &, QWidget *) {}

void openMusicSheet(VoiceRoomState &, QWidget *) {}

QCoro::Task<> playMusicAt(VoiceRoomState &, int)
{
    // The room music player is not built yet.
    co_return;
}

void pickLocalSongs(VoiceRoomState &, QWidget *) {}

QCoro::Task<> showAdminPanel(AdminPanelArgs, QWidget *)
{
    // The administration panel is not built yet: it closes at once.
    co_return;
}

} // namespace roomentry

void applyPanelTheme(VoiceRoomState &state, const QString &themeKey)
{
    state.updateUi([&] {
        state.room.set(QStringLiteral("theme"), themeKey);
        state.room.set(QStringLiteral("background_url"), QString());
    });
}

void previewEntrance(VoiceRoomState &state, QWidget *context, const QString &tier,
                     const QString &nickname)
{
    // The panel is the topmost entry over the room.
    if (ui::Overlay *overlay = context ? ui::Overlay::of(context) : nullptr)
        if (QWidget *top = overlay->topEntry())
            overlay->close(top);
    const QString id =
        QString::fromLatin1(kPreviewPrefix) + QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString role =
        QString::fromLatin1(tier == QLatin1String(kOwnerTier) ? kOwnerRole : kMemberRole);
    const EntryAnnouncement preview(jsonMap(QStringLiteral("id"), id, QStringLiteral("nickname"),
                                            nickname, QStringLiteral("avatar"), kPreviewAvatar,
                                            QStringLiteral("role"), role, QStringLiteral("vipTier"),
                                            tier, QStringLiteral("customAvatarUrl"), QString()));
    // The queue's limit does not hold for a preview.
    state.updateUi([&] { state.entryQueue.prepend(preview); });
}

void copyRoomFields(VoiceRoomState &state, const QJsonObject &entry)
{
    state.updateUi([&] {
        for (const char *key : kRereadKeys) {
            const QString k = QString::fromLatin1(key);
            state.room.set(k, entry.contains(k) ? entry.value(k) : QJsonValue(QJsonValue::Null));
        }
    });
}

QCoro::Task<> openAdminPanel(VoiceRoomState *stateArg, QWidget *contextArg,
                             std::optional<QString> initialAction,
                             std::optional<QString> initialNickname)
{
    QPointer<VoiceRoomState> state = stateArg;
    QPointer<QWidget> context = contextArg;
    if (!state)
        co_return;
    const QString roomId = state->room.id();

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
            applyPanelTheme(*state, key);
    };
    args.initialAction = std::move(initialAction);
    args.initialNickname = std::move(initialNickname);
    args.baseUrl = backendBaseUrl();
    args.onPreviewEntrance = [state, context](const QString &tier, const QString &nickname) {
        if (state)
            previewEntrance(*state, context, tier, nickname);
    };
    co_await roomentry::showAdminPanel(std::move(args), context);

    // However the panel closed; a failure here leaves the record as it was.
    try {
        const QJsonValue reply = co_await api(QStringLiteral("/rooms"));
        if (!reply.isArray() || !state || !state->mounted())
            co_return;
        for (const QJsonValue &entry : reply.toArray()) {
            const QJsonObject room = entry.toObject();
            if (entry.isObject() && jsonText(room.value(QStringLiteral("id"))) == roomId) {
                copyRoomFields(*state, room);
                break;
            }
        }
    } catch (...) {
    }
}

} // namespace tilmo
