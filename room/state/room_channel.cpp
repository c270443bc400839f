// The room channel: its handlers, in the order they are registered, and what each server
// event does to the room.

#include "platform/base/async.h"
#include "platform/base/bidi_text.h"
#include "platform/base/logging.h"
#include "room/state/room_roles.h"
#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"
#include "vip/reaction_rules.h"
#include "vip/vip_model.h"

namespace tilmo {

namespace channel {
// With 20 entries waiting, the next one is not queued.
constexpr qsizetype kEntryQueueLimit = 20;
constexpr const char *kDisconnectedBanner = "انقطع اتصال الشات";
constexpr const char *kChannelRetrying = "تعذر الاتصال بالشات، جارٍ إعادة المحاولة…";
constexpr const char *kMentionSound = "sfx_mention.wav";
constexpr double kMentionVolume = 0.9;
// Who mentioned me, then what they wrote.
constexpr const char *kMentionNotice = "🔔 %1 عملك منشن: %2";
} // namespace channel

using namespace channel;

// Needs socket_ to be set, as it is used unchecked. Run it once per socket: a second run would
// connect the Qt signals again, and onConnect would then run twice for one connection.
void VoiceRoomState::registerChannelHandlers()
{
    socketio::SocketChannel *s = socket_.get();
    connect(s, &socketio::SocketChannel::connected, this, [this] { onConnect(); });
    // An event without arguments gives an Undefined value here rather than an error, so the
    // handlers test for an object and not for the argument count.
    auto payloadOf = [](const QJsonArray &args) {
        return args.at(0);
    };
    s->on(QStringLiteral("velora:entry"),
          [this, payloadOf](const QJsonArray &a) { onVeloraEntry(payloadOf(a)); });
    s->on(QStringLiteral("session:ended"),
          [this, payloadOf](const QJsonArray &a) { onSessionEnded(payloadOf(a)); });
    // This event and "chat:refresh" only say that something changed; their arguments are ignored
    // and the lists are asked for again.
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
    // The next refusal by the server waits the backoff of attempt 0 again.
    channelRetries_ = 0;
    if (mounted() && !leaving_) {
        banners_.change([](BannersData &d) {
            // Only the channel's own banner goes. If errorText holds another failure by now, the
            // two texts differ and that failure stays on screen.
            if (d.errorText == d.channelBanner)
                d.errorText.clear();
            d.channelBanner.clear();
        });
    }
    // The chat before presence: each emits before it first waits.
    detach(refresh());
    detach(loadPresence());
    detach(queryCurrentMusic());
}

QCoro::Task<> VoiceRoomState::queryCurrentMusic()
{
    // This object can be destroyed during the wait, so self is tested before any member is read.
    QPointer<VoiceRoomState> self = this;
    const auto current = co_await attempt(event(QStringLiteral("music:current")));
    // Nothing playing, or no answer: the next "music:sync" brings the room's music.
    if (!self || current.failed() || !mounted() || leaving_ || !current.value().isObject())
        co_return;
    const MusicSyncState music(current.value().toObject());
    if (music.playing())
        co_await applySyncedMusic(music);
}

void VoiceRoomState::onVeloraEntry(const QJsonValue &payload)
{
    if (!mounted() || leaving_ || !payload.isObject())
        return;
    const EntryAnnouncement entry(payload.toObject());
    // An entrance needs a VIP tier or a role with one of its own. An entry with neither stops
    // here, before its id is recorded as seen.
    if (parseTilmoVipTier(entry.vipTier(), entry.role()) == QLatin1String("none") &&
        !hasEntranceOfItsOwn(roomRoleFromCode(jsonText(entry.role()))))
        return;
    const QString id = entry.id();
    if (effects_.d().seenEntryIds.contains(id))
        return;
    // The id stays seen even when the queue is full: it is dropped for good.
    effects_.change([&](EffectsData &d) {
        d.seenEntryIds.insert(id);
        if (d.entryQueue.size() < kEntryQueueLimit)
            d.entryQueue.append(entry);
    });
}

// Calls forceExit whatever the payload looks like: one that is no object, or whose reason is not
// text, only means an exit without a reason.
void VoiceRoomState::onSessionEnded(const QJsonValue &payload)
{
    std::optional<QString> reason;
    const QJsonValue value = payload.toObject().value(QStringLiteral("reason"));
    if (payload.isObject() && value.isString())
        reason = value.toString();
    detach(forceExit(reason));
}

// A live warning takes the same path as one that refresh() finds in the room log. presentWarning
// drops a noticeId it has already shown; without a noticeId a repeat cannot be told apart and is
// queued again.
void VoiceRoomState::onUserWarning(const QJsonValue &payload)
{
    if (!mounted() || leaving_ || !payload.isObject())
        return;
    const IncomingWarning warning(payload.toObject());
    // A warning without a target is meant for the whole room.
    if (warning.has(QStringLiteral("targetId")) && warning.targetId() != session_.id())
        return;
    // The log entry the server keeps of it, so the next reload does not show it again.
    presentWarning(warning, warning.value(QStringLiteral("noticeId")));
}

void VoiceRoomState::onContestUpdate(const QJsonValue &payload)
{
    if (!mounted() || leaving_)
        return;
    effects_.change([&](EffectsData &d) {
        // A payload that is not an object has a meaning here, unlike in the other handlers: null
        // or a missing argument takes the contest away.
        if (payload.isObject())
            d.contest = ContestInfo(payload.toObject());
        else
            d.contest.reset();
    });
}

void VoiceRoomState::onMusicSync(const QJsonValue &payload)
{
    if (!mounted() || leaving_ || !payload.isObject())
        return;
    // A state that is not playing is handed on too, while queryCurrentMusic skips it.
    detach(applySyncedMusic(MusicSyncState(payload.toObject())));
}

void VoiceRoomState::onRoomReaction(const QJsonValue &payload)
{
    if (!mounted() || leaving_ || !payload.isObject())
        return;
    const FloatingReactionRecord record(payload.toObject());
    // Outside text: one short emoji or nothing (a record without one shows the heart).
    if (record.has(QStringLiteral("emoji")) && !isReactionEmoji(record.emoji()))
        return;
    // The id is compared with the reactions still on screen. A record without a clientId cannot be
    // matched and is spawned.
    const QString clientId = record.clientId();
    if (!clientId.isEmpty()) {
        for (const FloatingReactionRecord &shown : effects_.floatingReactions())
            if (shown.id() == clientId)
                return; // the echo of my own reaction, already on screen
    }
    spawnFloatingReaction(record);
}

void VoiceRoomState::onChatMention(const QJsonValue &payload)
{
    if (!mounted() || leaving_ || !payload.isObject())
        return;
    const QJsonObject data = payload.toObject();
    if (voice_.soundOn()) {
        // The player is a parameter and not a capture: captures live in the lambda object, which
        // is gone when this block ends, while parameters are kept in the coroutine's own frame
        // across its waits.
        auto play = [](QPointer<audio::AudioPlayer> p) -> QCoro::Task<> {
            if (!p)
                co_return;
            // A mention that comes while the sound still plays starts it over. The player may go
            // away during this wait, hence the second test.
            co_await p->stop();
            if (p)
                co_await p->playAsset(QString::fromUtf8(kMentionSound), kMentionVolume);
        };
        detach(
            ignoreFailure(play(mentionSfxPlayer_.get()), "a notice sound is not worth a banner"));
    }
    // The notice is shown with the sound off as well.
    showMicNotice(bidi::rtlArgs(QString::fromUtf8(kMentionNotice),
                                {jsonText(data.value(QStringLiteral("fromNickname"))),
                                 jsonText(data.value(QStringLiteral("body")))}));
}

void VoiceRoomState::onChatPrivateNotify(const QJsonValue &payload)
{
    if (!mounted() || leaving_ || !payload.isObject())
        return;
    const QString fromId = jsonText(payload.toObject().value(QStringLiteral("fromId")));
    if (!fromId.isEmpty()) {
        private_.change([&](PrivateChatData &d) {
            // A new message brings back the bubble the user had hidden for this partner.
            d.hiddenBubbles.remove(fromId);
            // Open means on screen, in the private chat or in the floating sheet. peerId alone
            // does not prove it: leavePrivateMode ends the mode but keeps the peer.
            const bool open = (d.privateMode && d.peerId == fromId) || d.floatingPeerId == fromId;
            // The first unread message takes the fallback 0 and stores 1, the next stores 2; the
            // partner keeps the place it first got in the map.
            if (!open)
                d.unreadCounts.insert(fromId, d.unreadCounts.value(fromId, 0) + 1);
        });
    }
    if (fromId != session_.id())
        detach(playSfx());
    // Only fromId is read from the payload; the message itself comes with the history. If a reload
    // is already running, refresh() notes that one more pass is due.
    detach(refresh());
}

void VoiceRoomState::onConnectError(const QString &message)
{
    // An invalid session is reported as such and returns before any retry is scheduled.
    if (serverFailure(message).kind() == FailureKind::InvalidSession) {
        report(Failure(message, FailureKind::InvalidSession));
        return;
    }
    // The detail is for the log; the room says it in its own words.
    qCInfo(lcRoom) << "room channel attempt failed:" << message;
    reportOwned(QString::fromUtf8(kChannelRetrying), BannerOwner::Channel);
    // The client retries lost transports itself, but not a refusal by the server.
    if (socket_ && socket_->state() == socketio::SocketChannel::State::Disconnected)
        scheduleChannelRetry();
}

// Plans one new attempt after a refusal. The timer is made on first use and then reused; starting
// it while it runs restarts it, so several errors in a row leave a single attempt pending.
void VoiceRoomState::scheduleChannelRetry()
{
    if (leaving_)
        return;
    if (!channelRetryTimer_) {
        channelRetryTimer_ = std::make_unique<QTimer>();
        channelRetryTimer_->setSingleShot(true);
        connect(channelRetryTimer_.get(), &QTimer::timeout, this, [this] {
            // The room may have been left or the socket dropped while the timer ran, so everything
            // is tested again.
            if (socket_ && mounted() && !leaving_)
                socket_->connectToServer();
        });
    }
    // The counter is raised after its value is passed on: the first refusal asks for the delay of
    // attempt 0, the second for attempt 1, until onConnect resets it.
    channelRetryTimer_->start(backoff(config_.channel.reconnectionDelay,
                                      config_.channel.reconnectionDelayMax, channelRetries_++));
}

void VoiceRoomState::onDisconnect()
{
    // While the user is leaving, a lost connection is expected and gets no banner.
    if (leaving_)
        return;
    if (mounted()) {
        // Without the channel the list and the permissions may be out of date, so both are emptied
        // and ready stays false until presence is loaded again. The users of the last load, in
        // previous, are kept.
        presence_.change([](PresenceData &d) {
            d.users.clear();
            d.myPermissions.clear();
            d.ready = false;
        });
    }
    reportOwned(QString::fromUtf8(kDisconnectedBanner), BannerOwner::Channel);
}

} // namespace tilmo
