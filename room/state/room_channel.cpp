// The room channel: its handlers, in the order they are registered, and what each server
// event does to the room.

#include "room/state/room_roles.h"
#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"
#include "platform/base/async.h"
#include "vip/vip_model.h"

namespace tilmo {

namespace channel {
constexpr qsizetype kEntryQueueLimit = 20;
constexpr const char *kDisconnectedBanner = "انقطع اتصال الشات";
constexpr const char *kMentionSound = "sfx_mention.wav";
constexpr double kMentionVolume = 0.9;
constexpr const char *kMentionPrefix = "🔔 ";
constexpr const char *kMentionMiddle = " عملك منشن: ";
} // namespace channel

using namespace channel;

void VoiceRoomState::registerChannelHandlers()
{
    socketio::SocketChannel *s = socket.get();
    connect(s, &socketio::SocketChannel::connected, this, [this] { onConnect(); });
    auto payloadOf = [](const QJsonArray &args) {
        return args.at(0);
    };
    s->on(QStringLiteral("velora:entry"),
          [this, payloadOf](const QJsonArray &a) { onVeloraEntry(payloadOf(a)); });
    s->on(QStringLiteral("session:ended"),
          [this, payloadOf](const QJsonArray &a) { onSessionEnded(payloadOf(a)); });
    s->on(QStringLiteral("presence:refresh"),
          [this](const QJsonArray &) { detach(loadPresence()); });
    s->on(QStringLiteral("chat:refresh"), [this](const QJsonArray &) { detach(refresh()); });
    s->on(QStringLiteral("user:warning"),
          [this, payloadOf](const QJsonArray &a) { onUserWarning(payloadOf(a)); });
    s->on(QStringLiteral("contest:update"),
          [this, payloadOf](const QJsonArray &a) { onContestUpdate(payloadOf(a)); });
    s->on(QStringLiteral("music:sync"),
          [this, payloadOf](const QJsonArray &a) { onMusicSync(payloadOf(a)); });
    s->on(QStringLiteral("room:reaction"),
          [this, payloadOf](const QJsonArray &a) { onRoomReaction(payloadOf(a)); });
    s->on(QStringLiteral("chat:mention"),
          [this, payloadOf](const QJsonArray &a) { onChatMention(payloadOf(a)); });
    s->on(QStringLiteral("chat:private_notify"),
          [this, payloadOf](const QJsonArray &a) { onChatPrivateNotify(payloadOf(a)); });
    connect(s, &socketio::SocketChannel::connectError, this,
            [this](const QString &message) { onConnectError(message); });
    connect(s, &socketio::SocketChannel::disconnected, this, [this] { onDisconnect(); });
}

void VoiceRoomState::onConnect()
{
    if (mounted() && !leaving) {
        if (errorText == channelBanner)
            errorText.clear();
        channelBanner.clear();
        redraw();
    }
    // The chat before presence: each emits before it first waits.
    detach(refresh());
    detach(loadPresence());
    detach(queryCurrentMusic());
}

QCoro::Task<> VoiceRoomState::queryCurrentMusic()
{
    QPointer<VoiceRoomState> self = this;
    QJsonValue data;
    try {
        data = co_await event(QStringLiteral("music:current"));
    } catch (...) {
        co_return;
    }
    if (!self || !mounted() || leaving || !data.isObject())
        co_return;
    const MusicSyncState music(data.toObject());
    if (music.playing())
        co_await applySyncedMusic(music);
}

void VoiceRoomState::onVeloraEntry(const QJsonValue &payload)
{
    if (!mounted() || leaving || !payload.isObject())
        return;
    const EntryAnnouncement entry(payload.toObject());
    if (parseTilmoVipTier(entry.vipTier(), entry.role()) == QLatin1String("none") &&
        !hasEntranceOfItsOwn(jsonText(entry.role())))
        return;
    const QString id = entry.id();
    if (seenEntryIds.contains(id))
        return;
    // The id stays seen even when the queue is full: it is dropped for good.
    seenEntryIds.insert(id);
    if (entryQueue.size() >= kEntryQueueLimit)
        return;
    entryQueue.append(entry);
    redraw();
}

void VoiceRoomState::onSessionEnded(const QJsonValue &payload)
{
    std::optional<QString> reason;
    const QJsonValue value = payload.toObject().value(QStringLiteral("reason"));
    if (payload.isObject() && value.isString())
        reason = value.toString();
    detach(forceExit(reason));
}

void VoiceRoomState::onUserWarning(const QJsonValue &payload)
{
    if (!mounted() || leaving || !payload.isObject())
        return;
    const IncomingWarning warning(payload.toObject());
    // A warning without a target is meant for the whole room.
    if (warning.has(QStringLiteral("targetId")) && warning.targetId() != session.id())
        return;
    screen_->showIncomingWarning(warning);
}

void VoiceRoomState::onContestUpdate(const QJsonValue &payload)
{
    if (!mounted() || leaving)
        return;
    if (payload.isObject())
        contest = ContestInfo(payload.toObject());
    else
        contest.reset();
    redraw();
}

void VoiceRoomState::onMusicSync(const QJsonValue &payload)
{
    if (!mounted() || leaving || !payload.isObject())
        return;
    detach(applySyncedMusic(MusicSyncState(payload.toObject())));
}

void VoiceRoomState::onRoomReaction(const QJsonValue &payload)
{
    if (!mounted() || leaving || !payload.isObject())
        return;
    const FloatingReactionRecord record(payload.toObject());
    const QString clientId = record.clientId();
    if (!clientId.isEmpty()) {
        for (const FloatingReactionRecord &shown : floatingReactions)
            if (shown.id() == clientId)
                return; // the echo of my own reaction, already on screen
    }
    spawnFloatingReaction(record);
}

void VoiceRoomState::onChatMention(const QJsonValue &payload)
{
    if (!mounted() || leaving || !payload.isObject())
        return;
    const QJsonObject data = payload.toObject();
    if (soundOn) {
        QPointer<audio::AudioPlayer> player = mentionSfxPlayer.get();
        detach([](QPointer<audio::AudioPlayer> p) -> QCoro::Task<> {
            if (!p)
                co_return;
            co_await p->stop();
            if (p)
                co_await p->playAsset(QString::fromUtf8(kMentionSound), kMentionVolume);
        }(player));
    }
    showMicNotice(QString::fromUtf8(kMentionPrefix) +
                  jsonText(data.value(QStringLiteral("fromNickname"))) +
                  QString::fromUtf8(kMentionMiddle) + jsonText(data.value(QStringLiteral("body"))));
}

void VoiceRoomState::onChatPrivateNotify(const QJsonValue &payload)
{
    if (!mounted() || leaving || !payload.isObject())
        return;
    const QString fromId = jsonText(payload.toObject().value(QStringLiteral("fromId")));
    if (!fromId.isEmpty()) {
        hiddenPrivateBubbles.remove(fromId);
        const bool open =
            (privateMode && privatePeerId == fromId) || floatingPrivatePeerId == fromId;
        if (!open)
            unreadPrivateCounts.insert(fromId, unreadPrivateCounts.value(fromId, 0) + 1);
        redraw();
    }
    if (fromId != session.id())
        detach(playSfx());
    detach(refresh());
}

void VoiceRoomState::onConnectError(const QString &message)
{
    report(message);
    channelBanner = errorText;
}

void VoiceRoomState::onDisconnect()
{
    if (leaving)
        return;
    if (mounted()) {
        presenceUsers.clear();
        myPermissions.clear();
        presenceReady = false;
        redraw();
    }
    report(QString::fromUtf8(kDisconnectedBanner));
    channelBanner = errorText;
}

} // namespace tilmo
