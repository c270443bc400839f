// The room state's fields, its start-up, the poll, the two ways out and its release.

#include "room/state/voice_room_state.h"

#include "platform/store/key_value_store.h"

#include "room/state/room_screen.h"
#include "platform/base/async.h"
#include "platform/base/config.h"
#include "platform/base/failure.h"

namespace tilmo {

bool chatBold = true;

namespace {
constexpr const char *kDefaultExitReason = "انتهت جلستك في الغرفة، يمكنك تسجيل الدخول مرة أخرى";

QCoro::Task<> quietly(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}
} // namespace

VoiceRoomConfig &defaultVoiceRoomConfig()
{
    static VoiceRoomConfig config = [] {
        VoiceRoomConfig c;
        // Preferences go to the protected store unless a test puts its own writer here.
        c.storeWrite = [](QString key, QString value) -> QCoro::Task<> {
            co_await protectedStore()->write(std::move(key), std::move(value));
        };
        return c;
    }();
    return config;
}

QString failureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Failure &f) {
        return f.text();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Exception");
}

VoiceRoomState::VoiceRoomState(SessionInfo session, RoomInfo room, RoomScreen *screen,
                               VoiceRoomConfig config, QObject *parent)
    : QObject(parent)
    , session(std::move(session))
    , room(std::move(room))
    , config(std::move(config))
    , liveRoom(voice::createVoiceRoomClient())
    , chatInput(std::make_unique<TextEditController>())
    , chatScroll(std::make_unique<ScrollController>())
    , chatInputFocus(std::make_unique<FocusNode>())
    , entrancePlayer(std::make_unique<audio::AudioPlayer>())
    , privateSfxPlayer(std::make_unique<audio::AudioPlayer>())
    , mentionSfxPlayer(std::make_unique<audio::AudioPlayer>())
    , musicPlayer(std::make_unique<audio::AudioPlayer>())
    , screen_(screen)
{
}

VoiceRoomState::~VoiceRoomState()
{
    // Nothing below may reach the screen, which is going away with us.
    screen_ = nullptr;
    if (pollTimer)
        pollTimer->stop();
    if (errorTimer)
        errorTimer->stop();
    if (noticeTimer)
        noticeTimer->stop();
    for (auto *player :
         {entrancePlayer.get(), musicPlayer.get(), privateSfxPlayer.get(), mentionSfxPlayer.get()})
        detach(player->release());
    entrancePlayer.reset();
    musicPlayer.reset();
    privateSfxPlayer.reset();
    mentionSfxPlayer.reset();
    if (socket) {
        socket->disconnect(this);
        socket->disconnectFromServer();
        socket.reset();
    }
    liveRoomListener.reset();
    liveRoom.reset();
    chatScroll.reset();
    chatInputFocus.reset();
    chatInput.reset();
}

bool VoiceRoomState::mounted() const
{
    return screen_ && screen_->mounted();
}

void VoiceRoomState::redraw()
{
    if (mounted())
        screen_->redraw();
}

void VoiceRoomState::updateUi(const std::function<void()> &change)
{
    if (!mounted())
        return;
    change();
    screen_->redraw();
}

void VoiceRoomState::initState()
{
    if (started_)
        return;
    started_ = true;

    detach(loadChatPrefs());
    detach(configureAudioPlayers());

    socketio::SocketIoOptions options = config.channel;
    options.auth = QJsonObject{{QStringLiteral("token"), token()}};
    socket = config.channelFactory
                 ? config.channelFactory(backendBaseUrl(), options)
                 : std::make_unique<socketio::SocketIoClient>(backendBaseUrl(), options);
    registerChannelHandlers();
    socket->connectToServer();

    attachVoiceListener();

    connect(musicPlayer.get(), &audio::AudioPlayer::completed, this, [this] {
        if (mounted() && !leaving)
            detach(onMusicTrackComplete());
    });

    detach(connectVoice());
    startPoll();
    detach(state());
}

void VoiceRoomState::startPoll()
{
    if (!pollTimer) {
        pollTimer = std::make_unique<QTimer>();
        connect(pollTimer.get(), &QTimer::timeout, this, [this] {
            detach(state());
            detach(loadPresence());
        });
    }
    pollTimer->start(config.pollInterval);
}

QCoro::Task<> VoiceRoomState::disableMicQuietly(std::chrono::milliseconds limit)
{
    voice::LocalParticipant *local = liveRoom ? liveRoom->localParticipant() : nullptr;
    if (!local)
        co_return;
    co_await quietly(withTimeout(local->setMicrophoneEnabled(false, currentCaptureOptions()), limit,
                                 socketio::ackTimeoutText(limit)));
}

QCoro::Task<> VoiceRoomState::leave()
{
    if (leaving)
        co_return;
    QPointer<VoiceRoomState> self = this;
    leaving = true;
    redraw();
    detach(entrancePlayer->stop());
    if (pollTimer)
        pollTimer->stop();

    // Whether the microphone was live before this leave switched it off.
    const bool micWasOn = micOn && liveRoom->localParticipant();
    co_await disableMicQuietly(config.leaveMicOffLimit);
    if (!self)
        co_return;

    std::optional<QString> failure;
    try {
        co_await call(QStringLiteral("/logout"), QJsonObject());
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self)
        co_return;

    if (failure) {
        if (!mounted())
            co_return;
        if (failure->contains(QLatin1String("invalid session"))) {
            leaving = false;
            co_await forceExit();
            co_return;
        }
        // The user stays. The microphone was switched off above; show it as it is.
        leaving = false;
        if (micWasOn)
            micOn = false;
        startPoll();
        redraw();
        report(*failure);
        co_return;
    }

    if (liveRoom)
        co_await quietly(withTimeout(liveRoom->disconnectFromRoom(), config.voiceDisconnectLimit,
                                     socketio::ackTimeoutText(config.voiceDisconnectLimit)));
    if (!self || !mounted())
        co_return;
    allowPop = true;
    redraw();
    closeAfterFrame(std::nullopt, false);
}

QCoro::Task<> VoiceRoomState::forceExit(std::optional<QString> reason)
{
    if (reason && !reason->trimmed().isEmpty())
        exitReason = reason;
    if (!mounted() || leaving)
        co_return;
    QPointer<VoiceRoomState> self = this;

    leaving = true;
    voiceConnected = false;
    micOn = false;
    redraw();
    if (pollTimer)
        pollTimer->stop();
    if (errorTimer)
        errorTimer->stop();
    detach(entrancePlayer->stop());

    // The voice disconnect runs while the reason is asked for.
    QCoro::Task<> voiceGone =
        quietly(withTimeout(liveRoom->disconnectFromRoom(), config.voiceDisconnectLimit,
                            socketio::ackTimeoutText(config.voiceDisconnectLimit)));

    if (!exitReason && socket && socket->isConnected()) {
        try {
            const QJsonValue data = co_await withTimeout(
                event(QStringLiteral("session:reason")), config.exitReasonLimit,
                socketio::ackTimeoutText(config.exitReasonLimit));
            if (self && !exitReason && data.isString() && !data.toString().trimmed().isEmpty())
                exitReason = data.toString();
        } catch (...) {
        }
        if (!self)
            co_return;
    }

    if (socket)
        socket->disconnectFromServer();
    co_await std::move(voiceGone);
    if (!self || !mounted() || !screen_->routeKnown())
        co_return;

    screen_->closeAbove();
    if (!mounted())
        co_return;
    allowPop = true;
    redraw();
    closeAfterFrame(exitReason.value_or(QString::fromUtf8(kDefaultExitReason)), true);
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

} // namespace tilmo
