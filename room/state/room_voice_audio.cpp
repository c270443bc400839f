// The voice connection, the microphone and sound switches, the voice listener and the room's
// sound players.

#include "platform/base/async.h"
#include "platform/base/bidi_text.h"
#include "platform/base/failure.h"
#include "platform/base/logging.h"
#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"

#include <utility>

namespace tilmo {

namespace voiceaudio {
constexpr const char *kAskForSeatFirst = "اطلب المايك أولاً وتأكد من اتصال الصوت";
constexpr const char *kVoiceRetrying = "%1 — جارٍ إعادة محاولة الاتصال بالصوت…";
constexpr const char *kBadTokenReply = "Exception: /voice/token reply has no text url and token";
constexpr const char *kPrivateSound = "sfx_private.wav";
constexpr double kPrivateVolume = 0.65;
// The music's share of its volume while someone speaks.
constexpr double kDuckFactor = 0.22;
} // namespace voiceaudio

using namespace voiceaudio;

namespace {

// A remote audio track as it was when a switch started, found again by name after each wait:
// participants may come and go while the switch waits for the voice client.
struct TrackRef
{
    QString identity;
    QString sid;
};

voice::RemoteTrackPublication *findTrack(const voice::VoiceRoomClient &client, const TrackRef &ref)
{
    for (voice::RemoteParticipant *participant : client.remoteParticipants()) {
        if (participant->identity() != ref.identity)
            continue;
        for (voice::RemoteTrackPublication *track : participant->audioTrackPublications())
            if (track->sid() == ref.sid)
                return track;
    }
    return nullptr;
}

} // namespace

QCoro::Task<> VoiceRoomState::joinVoice()
{
    QPointer<VoiceRoomState> self = this;
    const QJsonValue reply = co_await call(QStringLiteral("/voice/token"), QJsonObject());
    if (!self || !mounted() || leaving_)
        co_return;
    const QJsonValue url = reply.toObject().value(QStringLiteral("url"));
    const QJsonValue voiceToken = reply.toObject().value(QStringLiteral("token"));
    if (!url.isString() || !voiceToken.isString())
        throw Failure(QString::fromUtf8(kBadTokenReply), FailureKind::BadReply);

    // The room may be released while the connect runs; the hold then keeps the client alive
    // for it, and the client is disconnected and freed here, never touched from outside.
    auto hold = std::make_shared<VoiceConnectHold>();
    voiceConnect_ = hold;
    voice::VoiceRoomClient *room = liveRoom_.get();
    std::optional<Failure> failed;
    try {
        co_await room->connectToRoom(url.toString(), voiceToken.toString());
    } catch (...) {
        failed = failureOf(std::current_exception());
    }
    if (hold->orphan) {
        co_await ignoreFailure(hold->orphan->disconnectFromRoom(),
                               "the room is gone; the client goes with it");
        hold->orphan.reset();
        co_return;
    }
    if (!self)
        co_return;
    if (voiceConnect_ == hold)
        voiceConnect_.reset();
    if (failed)
        throw *failed;
    if (!mounted() || leaving_) {
        // Left while connecting: the room must not stay joined behind the user's back.
        co_await room->disconnectFromRoom();
        co_return;
    }
    co_await ignoreFailure(room->preferSpeakerOutput(),
                           "speaker output is only a preference of phones");
    if (!self)
        co_return;
    co_await call(QStringLiteral("/voice/ready"), QJsonObject());
    if (self && mounted() && !leaving_) {
        voice_.change([](VoiceData &d) { d.connected = true; });
        voiceRetries_ = 0;
        banners_.change([](BannersData &d) {
            if (!d.voiceBanner.isEmpty() && d.errorText == d.voiceBanner)
                d.errorText.clear();
            d.voiceBanner.clear();
        });
    }
}

QCoro::Task<> VoiceRoomState::connectVoice()
{
    QPointer<VoiceRoomState> self = this;
    const auto joined = co_await attempt(joinVoice());
    if (!self || !joined.failed())
        co_return;
    const Failure &failure = joined.failure();
    if (failure.kind() == FailureKind::InvalidSession || !mounted() || leaving_) {
        report(failure);
        co_return;
    }
    qCInfo(lcRoom) << "voice connection failed:" << failure.text();
    reportOwned(bidi::rtlArgs(QString::fromUtf8(kVoiceRetrying), {bannerText(failure)}),
                BannerOwner::Voice);
    scheduleVoiceRetry();
}

void VoiceRoomState::scheduleVoiceRetry()
{
    if (!voiceRetryTimer_) {
        voiceRetryTimer_ = std::make_unique<QTimer>();
        voiceRetryTimer_->setSingleShot(true);
        connect(voiceRetryTimer_.get(), &QTimer::timeout, this, [this] {
            if (mounted() && !leaving_ && !voice_.connected())
                detach(connectVoice());
        });
    }
    voiceRetryTimer_->start(
        backoff(config_.voiceRetryDelay, config_.voiceRetryDelayMax, voiceRetries_++));
}

QCoro::Task<> VoiceRoomState::toggleMic()
{
    const bool next = !voice_.micOn();
    voice::LocalParticipant *local = liveRoom_->localParticipant();
    // Switching on needs a seat that is not muted and a voice connection. Switching off is
    // always possible while there is a microphone to stop: a live microphone must never be
    // left on because the seat was lost.
    const bool may = next ? allowed() && voice_.connected() && local : local != nullptr;
    if (!may) {
        report(QString::fromUtf8(kAskForSeatFirst));
        co_return;
    }
    QPointer<VoiceRoomState> self = this;
    const auto switched =
        co_await attempt(local->setMicrophoneEnabled(next, currentCaptureOptions()));
    if (!self)
        co_return;
    followMic();
    if (switched.failed()) {
        report(switched.failure());
        co_return;
    }
    if (mounted())
        clearError();
}

QCoro::Task<> VoiceRoomState::toggleSound()
{
    const bool next = !voice_.soundOn();
    // Sound off is silence, also for audio published from now on; the client's own
    // subscription follows the switch.
    liveRoom_->setAutoSubscribe(next);
    // The audio present now.
    QList<TrackRef> tracks;
    for (voice::RemoteParticipant *participant : liveRoom_->remoteParticipants())
        for (voice::RemoteTrackPublication *track : participant->audioTrackPublications())
            tracks.append(TrackRef{participant->identity(), track->sid()});

    QPointer<VoiceRoomState> self = this;
    for (const TrackRef &ref : tracks) {
        voice::RemoteTrackPublication *track = findTrack(*liveRoom_, ref);
        if (!track)
            continue; // gone meanwhile
        // (One task per branch: GCC 12 mishandles a task chosen by a conditional expression.)
        QCoro::Task<> change = next ? track->subscribe() : track->unsubscribe();
        const auto switched = co_await attempt(std::move(change));
        if (!self)
            co_return;
        if (switched.failed()) {
            // The flag stays as it was, and so does what later audio gets.
            if (liveRoom_)
                liveRoom_->setAutoSubscribe(voice_.soundOn());
            report(switched.failure());
            co_return;
        }
    }
    if (mounted())
        voice_.change([&](VoiceData &d) { d.soundOn = next; });
    syncAudioPresence(std::nullopt, !next);
}

void VoiceRoomState::syncAudioPresence(std::optional<bool> micMuted, std::optional<bool> soundMuted)
{
    if (!socket_ || !socket_->isConnected())
        return;
    QJsonObject payload;
    if (micMuted)
        payload.insert(QStringLiteral("micMuted"), *micMuted);
    if (soundMuted)
        payload.insert(QStringLiteral("soundMuted"), *soundMuted);
    detach(ignoreFailure(event(QStringLiteral("presence:audio_state"), payload),
                         "the next presence load shows the room the audio state"));
}

QCoro::Task<> VoiceRoomState::configureAudioPlayers()
{
    auto configure = [](QPointer<VoiceRoomState> self) -> QCoro::Task<> {
        const audio::AudioContext context;
        co_await self->musicPlayer_->setAudioContext(context);
        if (!self)
            co_return;
        co_await self->musicPlayer_->setReleaseMode(audio::ReleaseMode::Stop);
        if (!self)
            co_return;
        co_await self->privateSfxPlayer_->setAudioContext(context);
        if (!self)
            co_return;
        co_await self->mentionSfxPlayer_->setAudioContext(context);
    };
    co_await ignoreFailure(configure(this), "the players play with their own defaults");
}

QCoro::Task<> VoiceRoomState::playSfx()
{
    auto play = [](QPointer<audio::AudioPlayer> player) -> QCoro::Task<> {
        co_await player->stop();
        if (player)
            co_await player->playAsset(QString::fromUtf8(kPrivateSound), kPrivateVolume);
    };
    co_await ignoreFailure(play(privateSfxPlayer_.get()), "a notice sound is not worth a banner");
}

void VoiceRoomState::attachVoiceListener()
{
    liveRoomListener_ = std::make_unique<QObject>();
    connect(liveRoom_.get(), &voice::VoiceRoomClient::activeSpeakersChanged,
            liveRoomListener_.get(), [this](const QStringList &identities) {
                if (!mounted() || leaving_)
                    return;
                voice_.change([&](VoiceData &d) {
                    d.activeSpeakers = QSet<QString>(identities.begin(), identities.end());
                });
                if (music_.playing() && music_.autoDuck() && !music_.mutedForMe())
                    detach(musicPlayer_->setVolume(voice_.activeSpeakers().isEmpty()
                                                       ? music_.volume()
                                                       : music_.volume() * kDuckFactor));
            });
    connect(liveRoom_.get(), &voice::VoiceRoomClient::localSpeakingChanged, liveRoomListener_.get(),
            [this](bool speaking) {
                if (mounted() && !leaving_)
                    voice_.change([&](VoiceData &d) { d.localSpeaking = speaking; });
            });
    connect(liveRoom_.get(), &voice::VoiceRoomClient::reconnected, liveRoomListener_.get(), [this] {
        if (!mounted() || leaving_ || !voice_.micOn() || !allowed())
            return;
        // The microphone again after a voice reconnection: off, a short gap, on. It
        // stays off when the user switched it off, lost the seat or left in the gap.
        QPointer<VoiceRoomState> self = this;
        auto republish = [](QPointer<VoiceRoomState> self) -> QCoro::Task<> {
            voice::LocalParticipant *local = self->liveRoom_->localParticipant();
            if (!local)
                co_return;
            co_await local->setMicrophoneEnabled(false, self->currentCaptureOptions());
            if (!self)
                co_return;
            co_await delay(self->config_.reconnectRepublishGap);
            if (!self || !self->mounted() || self->leaving_ || !self->voice_.micOn() ||
                !self->allowed())
                co_return;
            local = self->liveRoom_->localParticipant();
            if (!local)
                co_return;
            co_await local->setMicrophoneEnabled(true, self->currentCaptureOptions());
        };
        detach(
            ignoreFailure(republish(self), "the user switches the microphone again if it failed"));
    });
}

} // namespace tilmo
