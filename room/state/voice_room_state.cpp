// The room state's start-up, the poll, the two ways out and its release.

#include "room/state/voice_room_state.h"

#include "platform/base/async.h"
#include "platform/base/config.h"
#include "platform/base/memory.h"
#include "platform/store/key_value_store.h"
#include "room/state/room_screen.h"

namespace tilmo {

bool chatBold = true;

namespace {
constexpr const char *kDefaultExitReason = "انتهت جلستك في الغرفة، يمكنك تسجيل الدخول مرة أخرى";
} // namespace

VoiceRoomConfig &defaultVoiceRoomConfig()
{
    static VoiceRoomConfig config = [] {
        VoiceRoomConfig c;
        // Preferences go to the protected store unless a test puts its own writer here.
        c.storeWrite = [](QString key, QString value) -> QCoro::Task<> {
            co_await protectedStore()->write(std::move(key), std::move(value));
        };
        c.storeWriteAll = [](QList<std::pair<QString, QString>> values) -> QCoro::Task<> {
            co_await writeAll(protectedStore(), std::move(values));
        };
        c.storeRead = [](QString key) -> QCoro::Task<std::optional<QString>> {
            co_return co_await protectedStore()->read(std::move(key));
        };
        return c;
    }();
    return config;
}

VoiceRoomState::VoiceRoomState(SessionInfo session, RoomInfo room, RoomScreen *screen,
                               VoiceRoomConfig config, QObject *parent)
    : QObject(parent)
    , session_(std::move(session))
    , room_(std::move(room))
    , config_(std::move(config))
    , liveRoom_(voice::createVoiceRoomClient())
    , entrancePlayer_(std::make_unique<audio::AudioPlayer>())
    , privateSfxPlayer_(std::make_unique<audio::AudioPlayer>())
    , mentionSfxPlayer_(std::make_unique<audio::AudioPlayer>())
    , musicPlayer_(std::make_unique<audio::AudioPlayer>())
    , screen_(screen)
{
}

VoiceRoomState::~VoiceRoomState()
{
    // Nothing below may reach the screen, which is going away with us.
    screen_ = nullptr;
    // What the room held is freed as it goes: its pages go back once the next screen settles.
    releaseFreedMemoryWhenQuiet();
    if (pollTimer_)
        pollTimer_->stop();
    if (errorTimer_)
        errorTimer_->stop();
    if (noticeTimer_)
        noticeTimer_->stop();
    channelRetryTimer_.reset();
    voiceRetryTimer_.reset();
    for (auto *player : {entrancePlayer_.get(), musicPlayer_.get(), privateSfxPlayer_.get(),
                         mentionSfxPlayer_.get()})
        detach(player->release());
    entrancePlayer_.reset();
    musicPlayer_.reset();
    privateSfxPlayer_.reset();
    mentionSfxPlayer_.reset();
    // Whoever waits for a music start wakes, finds the room gone and ends.
    Q_EMIT syncedMusicSettles_->settled();
    if (socket_) {
        socket_->disconnect(this);
        socket_->disconnectFromServer();
        socket_.reset();
    }
    liveRoomListener_.reset();
    // A connect that still runs holds the client until it returns.
    if (voiceConnect_)
        voiceConnect_->orphan = std::move(liveRoom_);
    liveRoom_.reset();
}

bool VoiceRoomState::mounted() const
{
    return screen_ && screen_->mounted();
}

void VoiceRoomState::setLeaving(bool leaving)
{
    leaving_ = leaving;
    Q_EMIT changed();
}

void VoiceRoomState::setMicOn(bool on)
{
    if (voice_.micOn() == on)
        return;
    voice_.change([&](VoiceData &d) { d.micOn = on; });
    // Every view and every other client reads the same flag, voice connected or not.
    syncAudioPresence(!on, std::nullopt);
}

void VoiceRoomState::followMic()
{
    voice::LocalParticipant *local = liveRoom_ ? liveRoom_->localParticipant() : nullptr;
    if (mounted())
        setMicOn(local && local->microphoneEnabled());
}

void VoiceRoomState::initState()
{
    if (started_)
        return;
    started_ = true;

    detach(loadChatPrefs());
    detach(configureAudioPlayers());

    socketio::SocketIoOptions options = config_.channel;
    options.auth = QJsonObject{{QStringLiteral("token"), token()}};
    // The room comes back after the server dropped its channel too; an ended session is
    // refused at the next CONNECT ("invalid session"), which ends the room.
    options.reconnectAfterServerDisconnect = true;
    socket_ = config_.channelFactory
                  ? config_.channelFactory(backendBaseUrl(), options)
                  : std::make_unique<socketio::SocketIoClient>(backendBaseUrl(), options);
    registerChannelHandlers();
    socket_->connectToServer();

    attachVoiceListener();

    connect(musicPlayer_.get(), &audio::AudioPlayer::completed, this, [this] {
        if (mounted() && !leaving_)
            detach(onMusicTrackComplete());
    });

    detach(connectVoice());
    startPoll();
    detach(state());
}

void VoiceRoomState::startPoll()
{
    if (!pollTimer_) {
        pollTimer_ = std::make_unique<QTimer>();
        connect(pollTimer_.get(), &QTimer::timeout, this, [this] {
            detach(state());
            detach(loadPresence());
        });
    }
    pollTimer_->start(config_.pollInterval);
}

QCoro::Task<> VoiceRoomState::disableMicQuietly(std::chrono::milliseconds limit)
{
    voice::LocalParticipant *local = liveRoom_ ? liveRoom_->localParticipant() : nullptr;
    if (!local)
        co_return;
    co_await ignoreFailure(withTimeout(local->setMicrophoneEnabled(false, currentCaptureOptions()),
                                       limit, socketio::ackTimeoutText(limit)),
                           "the leave goes on with the microphone as it is");
}

QCoro::Task<> VoiceRoomState::leave()
{
    if (leaving_)
        co_return;
    QPointer<VoiceRoomState> self = this;
    setLeaving(true);
    detach(entrancePlayer_->stop());
    if (pollTimer_)
        pollTimer_->stop();

    // Whether the microphone was live before this leave switched it off.
    const bool micWasOn = voice_.micOn() && liveRoom_->localParticipant();
    co_await disableMicQuietly(config_.leaveMicOffLimit);
    if (!self)
        co_return;

    const auto loggedOut = co_await attempt(call(QStringLiteral("/logout"), QJsonObject()));
    if (!self)
        co_return;

    if (loggedOut.failed()) {
        if (!mounted())
            co_return;
        if (loggedOut.failure().kind() == FailureKind::InvalidSession) {
            leaving_ = false;
            co_await forceExit();
            co_return;
        }
        // The user stays, with the microphone as the voice client has it now.
        if (micWasOn)
            followMic();
        setLeaving(false);
        startPoll();
        report(loggedOut.failure());
        co_return;
    }

    if (liveRoom_)
        co_await ignoreFailure(withTimeout(liveRoom_->disconnectFromRoom(),
                                           config_.voiceDisconnectLimit,
                                           socketio::ackTimeoutText(config_.voiceDisconnectLimit)),
                               "the room closes whether or not the voice room answered");
    if (!self || !mounted())
        co_return;
    allowPop_ = true;
    Q_EMIT changed();
    closeAfterFrame(std::nullopt, false);
}

QCoro::Task<> VoiceRoomState::forceExit(std::optional<QString> reason)
{
    if (reason && !reason->trimmed().isEmpty())
        exitReason_ = reason;
    if (!mounted() || leaving_)
        co_return;
    QPointer<VoiceRoomState> self = this;

    leaving_ = true;
    voice_.change([](VoiceData &d) {
        d.connected = false;
        d.micOn = false;
    });
    Q_EMIT changed();
    if (pollTimer_)
        pollTimer_->stop();
    if (errorTimer_)
        errorTimer_->stop();
    detach(entrancePlayer_->stop());

    // The voice disconnect runs while the reason is asked for.
    QCoro::Task<> voiceGone =
        ignoreFailure(withTimeout(liveRoom_->disconnectFromRoom(), config_.voiceDisconnectLimit,
                                  socketio::ackTimeoutText(config_.voiceDisconnectLimit)),
                      "the room closes whether or not the voice room answered");

    if (!exitReason_ && socket_ && socket_->isConnected()) {
        const auto asked = co_await attempt(
            withTimeout(event(QStringLiteral("session:reason")), config_.exitReasonLimit,
                        socketio::ackTimeoutText(config_.exitReasonLimit)));
        if (!self)
            co_return;
        // No answer leaves the default text.
        if (asked && !exitReason_ && asked.value().isString() &&
            !asked.value().toString().trimmed().isEmpty())
            exitReason_ = asked.value().toString();
    }

    if (socket_)
        socket_->disconnectFromServer();
    co_await std::move(voiceGone);
    if (!self || !mounted() || !screen_->routeKnown())
        co_return;

    screen_->closeAbove();
    if (!mounted())
        co_return;
    allowPop_ = true;
    Q_EMIT changed();
    closeAfterFrame(exitReason_.value_or(QString::fromUtf8(kDefaultExitReason)), true);
}

void VoiceRoomState::closeAfterFrame(std::optional<QString> result, bool onlyWhenCurrent)
{
    QTimer::singleShot(0, this, [this, result, onlyWhenCurrent] {
        if (!mounted())
            return;
        if (onlyWhenCurrent) {
            if (!screen_->isCurrentRoute())
                return;
        } else {
            // Whatever opened over the room while the leave ran goes with it.
            screen_->closeAbove();
            if (!mounted())
                return;
        }
        screen_->closeRoute(result ? QVariant(*result) : QVariant());
    });
}

// ---- the room record ---------------------------------------------------

namespace {
// The fields a re-read of the room list brings back into the room record.
constexpr const char *kRereadKeys[] = {"theme", "background_url", "welcome_enabled",
                                       "welcome_message", "name"};
} // namespace

void VoiceRoomState::applyRoomTheme(const QString &themeKey)
{
    if (!mounted())
        return;
    room_.set(QStringLiteral("theme"), themeKey);
    room_.set(QStringLiteral("background_url"), QString());
    Q_EMIT changed();
}

void VoiceRoomState::copyRoomFields(const QJsonObject &entry)
{
    if (!mounted())
        return;
    for (const char *key : kRereadKeys) {
        const QString k = QString::fromLatin1(key);
        room_.set(k, entry.contains(k) ? entry.value(k) : QJsonValue(QJsonValue::Null));
    }
    Q_EMIT changed();
}

} // namespace tilmo
