#include "platform/voice/livekit/livekit_room_client.h"

#include "platform/base/async.h"
#include "platform/base/failure.h"
#include "platform/base/logging.h"
#include "platform/voice/livekit/gst_peer.h"
#include "platform/voice/livekit/signal_channel.h"
#include "platform/voice/speaking_detector.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <utility>
#include <vector>

namespace tilmo::voice {

namespace {

using namespace std::chrono_literals;
using livekit::GstPeer;
using livekit::SignalChannel;

constexpr auto kReplyLimit = 10s;
// Reconnection: one resume, then full joins, waiting longer each time.
constexpr int kReconnectAttempts = 12;
constexpr auto kFirstRetryGap = 300ms;
constexpr auto kLongestRetryGap = 5s;
// How often my speaking flag is checked while no level reading comes.
constexpr auto kSpeakingCheck = 200ms;
// The audio tracks of one participant that are taken.
constexpr qsizetype kMostAudioTracks = 16;

const QString kNotConnected = QStringLiteral("Exception: الصوت غير متصل");
const QString kConnectionEnded = QStringLiteral("Exception: انقطع اتصال الصوت");

QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}

// A voice server on this machine is reached over loopback alone.
bool onThisMachine(const QString &url)
{
    const QString host = QUrl(url).host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

// One reply from the server that a coroutine waits for.
class Mailbox : public QObject
{
    Q_OBJECT
public:
    bool arrived = false;
    ::livekit::SignalResponse message;
    void deliver(const ::livekit::SignalResponse &m)
    {
        arrived = true;
        message = m;
        Q_EMIT delivered();
    }
Q_SIGNALS:
    void delivered();
};

QCoro::Task<::livekit::SignalResponse> waitFor(std::shared_ptr<Mailbox> box, QString what)
{
    if (!box->arrived)
        co_await signalWithin(box.get(), &Mailbox::delivered, kReplyLimit);
    if (!box->arrived)
        throw Failure(QStringLiteral("Exception: خادم الصوت لم يرد (%1)").arg(what),
                      FailureKind::Timeout);
    co_return box->message;
}

class LiveKitRoomClient;

class LkTrack final : public RemoteTrackPublication
{
public:
    LkTrack(LiveKitRoomClient *client, QString sid, bool subscribed)
        : client_(client)
        , sid_(std::move(sid))
        , subscribed_(subscribed)
    {
    }
    QString sid() const override { return sid_; }
    bool subscribed() const override { return subscribed_; }
    QCoro::Task<> subscribe() override;
    QCoro::Task<> unsubscribe() override;
    void setSubscribed(bool on) { subscribed_ = on; }

private:
    LiveKitRoomClient *client_;
    QString sid_;
    bool subscribed_;
};

class LkRemote final : public RemoteParticipant
{
public:
    QString sid;
    QString identityText;
    std::vector<std::unique_ptr<LkTrack>> tracks;

    QString identity() const override { return identityText; }
    QList<RemoteTrackPublication *> audioTrackPublications() const override
    {
        QList<RemoteTrackPublication *> out;
        for (const auto &t : tracks)
            out.append(t.get());
        return out;
    }
};

class LkLocal final : public LocalParticipant
{
public:
    LkLocal(LiveKitRoomClient *client, QString identity)
        : client_(client)
        , identity_(std::move(identity))
    {
    }
    QString identity() const override { return identity_; }
    bool microphoneEnabled() const override;
    QCoro::Task<> setMicrophoneEnabled(bool enabled, AudioCaptureOptions options) override;
    bool isSpeaking() const override;

private:
    LiveKitRoomClient *client_;
    QString identity_;
};

class LiveKitRoomClient final : public VoiceRoomClient
{
    Q_OBJECT
public:
    LiveKitRoomClient(QObject *parent, AudioDevices devices)
        : VoiceRoomClient(parent)
        , devices_(std::move(devices))
        , signal_(this)
    {
        signal_.onMessage = [this](const ::livekit::SignalResponse &m) {
            handle(m);
        };
        signal_.onLost = [this](const QString &reason) {
            startReconnect(reason, true);
        };
        levelClock_.start();
        speakingCheck_.setInterval(kSpeakingCheck);
        connect(&speakingCheck_, &QTimer::timeout, this, [this] {
            if (speaking_.tick(levelClock_.elapsed())) {
                speakingCheck_.stop();
                Q_EMIT localSpeakingChanged(false);
            }
        });
    }
    ~LiveKitRoomClient() override
    {
        // Nothing is announced from here on: listeners may already be half gone.
        blockSignals(true);
        ++generation_;
        signal_.onLost = nullptr;
        signal_.close();
        teardown();
    }

    QCoro::Task<> connectToRoom(QString url, QString token) override
    {
        if (state() != State::Disconnected)
            co_await disconnectFromRoom();
        // Started only now: a room whose voice never connects does not carry GStreamer.
        if (!livekit::ensureGstreamer()) {
            setState(State::Disconnected, QString::fromUtf8(kVoiceUnavailableText));
            throw Failure(QString::fromUtf8(kVoiceUnavailableText));
        }
        const int generation = ++generation_;
        url_ = url;
        token_ = token;
        setState(State::Connecting);
        QPointer<LiveKitRoomClient> self = this;
        const auto joined = co_await attempt(signal_.open(url, token, autoSubscribe()));
        if (!self)
            co_return;
        if (generation != generation_)
            throw Failure(kConnectionEnded);
        if (joined.failed()) {
            setState(State::Disconnected, joined.failure().text());
            throw joined.failure();
        }
        if (!joined.value().has_join()) {
            signal_.close();
            setState(State::Disconnected, kConnectionEnded);
            throw Failure(QStringLiteral("Exception: خادم الصوت لم يرسل رد الانضمام"),
                          FailureKind::BadReply);
        }
        applyJoin(joined.value().join());
        setState(State::Connected);
    }

    QCoro::Task<> disconnectFromRoom() override
    {
        ++generation_;
        micWanted_ = false;
        if (signal_.isOpen()) {
            ::livekit::SignalRequest leave;
            leave.mutable_leave()->set_can_reconnect(false);
            leave.mutable_leave()->set_reason(::livekit::CLIENT_INITIATED);
            leave.mutable_leave()->set_action(::livekit::LeaveRequest_Action_DISCONNECT);
            signal_.send(leave);
        }
        signal_.close();
        teardown();
        setState(State::Disconnected);
        co_return;
    }

    LocalParticipant *localParticipant() const override { return local_.get(); }
    QList<RemoteParticipant *> remoteParticipants() const override
    {
        QList<RemoteParticipant *> out;
        for (const auto &[sid, remote] : remotes_)
            out.append(remote.get());
        return out;
    }
    QCoro::Task<> preferSpeakerOutput() override { co_return; }

    void setAutoSubscribe(bool enabled) override
    {
        VoiceRoomClient::setAutoSubscribe(enabled);
        if (subscriber_)
            subscriber_->setPlayByDefault(enabled);
    }

    // ---- used by the participants ----
    bool micEnabled() const { return micWanted_ && state() == State::Connected; }
    bool localSpeaking() const { return speaking_.speaking(); }

    QCoro::Task<> setMicrophone(bool enabled, AudioCaptureOptions options)
    {
        if (state() != State::Connected)
            throw Failure(kNotConnected, FailureKind::Network);
        if (!enabled) {
            micWanted_ = false;
            if (publisher_)
                publisher_->setMicrophoneMuted(true);
            sendMute(true);
            stopSpeaking();
            co_return;
        }
        micOptions_ = options;
        micWanted_ = true;
        if (!publisher_) {
            co_await publishMicrophone();
        } else {
            publisher_->setCaptureOptions(options);
            publisher_->setMicrophoneMuted(false);
            sendMute(false);
        }
    }

    void setTrackSubscribed(LkTrack &track, bool on)
    {
        track.setSubscribed(on);
        if (subscriber_)
            subscriber_->setTrackPlaying(track.sid(), on);
        ::livekit::SignalRequest request;
        request.mutable_subscription()->add_track_sids(track.sid().toStdString());
        request.mutable_subscription()->set_subscribe(on);
        signal_.send(request);
    }

private:
    void applyJoin(const ::livekit::JoinResponse &join)
    {
        localSid_ = qs(join.participant().sid());
        iceServers_.clear();
        for (const auto &server : join.ice_servers()) {
            livekit::IceServer ice;
            for (const auto &url : server.urls())
                ice.urls.append(qs(url));
            ice.username = qs(server.username());
            ice.credential = qs(server.credential());
            iceServers_.push_back(std::move(ice));
        }
        local_ = std::make_unique<LkLocal>(this, qs(join.participant().identity()));
        makePeers();
        for (const auto &info : join.other_participants())
            upsert(info);
    }

    void makePeers()
    {
        auto candidateTo = [this](::livekit::SignalTarget target) {
            return [this, target](QString init) {
                ::livekit::SignalRequest request;
                request.mutable_trickle()->set_candidateinit(init.toStdString());
                request.mutable_trickle()->set_target(target);
                signal_.send(request);
            };
        };
        auto mediaError = [](QString text) {
            qCWarning(lcPlatform) << "voice media:" << text;
        };
        // Read on our own clock: the capture's stream time stops when the capture stalls.
        auto level = [this](qint64, double db) {
            if (!micWanted_ || !speaking_.feed(levelClock_.elapsed(), db))
                return;
            if (speaking_.speaking())
                speakingCheck_.start();
            else
                speakingCheck_.stop();
            Q_EMIT localSpeakingChanged(speaking_.speaking());
        };
        publisherCallbacks_ =
            GstPeer::Callbacks{candidateTo(::livekit::PUBLISHER), {}, mediaError, level};
        subscriber_ = std::make_unique<GstPeer>(
            GstPeer::Role::Subscriber, devices_.playback,
            GstPeer::Callbacks{candidateTo(::livekit::SUBSCRIBER), {}, mediaError, {}},
            onThisMachine(url_));
        subscriber_->setIceServers(iceServers_);
        subscriber_->setPlayByDefault(autoSubscribe());
    }

    void teardown()
    {
        // Waiters resume inside deliver(): take the list first.
        const auto pending = std::exchange(pendingTracks_, {});
        for (const auto &[cid, box] : pending)
            box->deliver({});
        if (const auto answer = std::exchange(answerBox_, nullptr); answer && !answer->arrived)
            answer->deliver({});
        publisher_.reset();
        subscriber_.reset();
        micTrackSid_.clear();
        remotes_.clear();
        local_.reset();
        stopSpeaking();
        if (!speakers_.isEmpty()) {
            speakers_.clear();
            Q_EMIT activeSpeakersChanged({});
        }
    }

    void upsert(const ::livekit::ParticipantInfo &info)
    {
        const QString sid = qs(info.sid());
        if (sid == localSid_)
            return;
        if (info.state() == ::livekit::ParticipantInfo_State_DISCONNECTED) {
            remotes_.erase(sid);
            if (speakers_.remove(sid))
                emitSpeakers();
            return;
        }
        auto &remote = remotes_[sid];
        if (!remote)
            remote = std::make_unique<LkRemote>();
        remote->sid = sid;
        remote->identityText = qs(info.identity());
        QSet<QString> known;
        for (const auto &t : remote->tracks)
            known.insert(t->sid());
        QSet<QString> listed;
        for (const auto &track : info.tracks()) {
            if (track.type() != ::livekit::AUDIO)
                continue;
            // A participant speaks through a microphone or two; a list of thousands is a
            // broken or hostile server, and only its first tracks are taken.
            if (listed.size() == kMostAudioTracks)
                break;
            const QString trackSid = qs(track.sid());
            if (listed.contains(trackSid))
                continue;
            listed.insert(trackSid);
            if (known.contains(trackSid))
                continue;
            known.insert(trackSid);
            // Sound off means silence, also for audio published from now on.
            const bool on = autoSubscribe();
            remote->tracks.push_back(std::make_unique<LkTrack>(this, trackSid, on));
            if (subscriber_)
                subscriber_->setTrackPlaying(trackSid, on);
            if (!on)
                setTrackSubscribed(*remote->tracks.back(), false);
        }
        std::erase_if(remote->tracks, [&](const auto &t) { return !listed.contains(t->sid()); });
    }

    void emitSpeakers()
    {
        QStringList identities;
        for (const QString &sid : std::as_const(speakers_)) {
            if (sid == localSid_ && local_)
                identities.append(local_->identity());
            else if (const auto it = remotes_.find(sid); it != remotes_.end())
                identities.append(it->second->identityText);
        }
        identities.sort();
        Q_EMIT activeSpeakersChanged(identities);
    }

    void handle(const ::livekit::SignalResponse &m)
    {
        switch (m.message_case()) {
        case ::livekit::SignalResponse::kAnswer:
            if (answerBox_)
                answerBox_->deliver(m);
            break;
        case ::livekit::SignalResponse::kOffer:
            detach(answerSubscriber(qs(m.offer().sdp()), generation_));
            break;
        case ::livekit::SignalResponse::kTrickle: {
            GstPeer *peer = m.trickle().target() == ::livekit::SUBSCRIBER ? subscriber_.get()
                                                                          : publisher_.get();
            if (peer)
                peer->addRemoteCandidate(qs(m.trickle().candidateinit()));
            break;
        }
        case ::livekit::SignalResponse::kUpdate:
            for (const auto &info : m.update().participants())
                upsert(info);
            break;
        case ::livekit::SignalResponse::kTrackPublished: {
            const auto it = pendingTracks_.find(qs(m.track_published().cid()));
            if (it != pendingTracks_.end()) {
                auto box = it->second;
                pendingTracks_.erase(it);
                box->deliver(m);
            }
            break;
        }
        case ::livekit::SignalResponse::kSpeakersChanged: {
            bool changed = false;
            for (const auto &speaker : m.speakers_changed().speakers()) {
                const QString sid = qs(speaker.sid());
                changed |= speaker.active() ? !speakers_.contains(sid) : speakers_.contains(sid);
                if (speaker.active())
                    speakers_.insert(sid);
                else
                    speakers_.remove(sid);
            }
            if (changed)
                emitSpeakers();
            break;
        }
        case ::livekit::SignalResponse::kLeave: {
            const auto &leave = m.leave();
            const QString reason = QStringLiteral("Exception: خادم الصوت أنهى الاتصال (%1)")
                                       .arg(qs(::livekit::DisconnectReason_Name(leave.reason())));
            if (leave.action() == ::livekit::LeaveRequest_Action_RESUME ||
                leave.action() == ::livekit::LeaveRequest_Action_RECONNECT) {
                signal_.close();
                startReconnect(reason, leave.action() == ::livekit::LeaveRequest_Action_RESUME);
            } else {
                ++generation_;
                signal_.close();
                teardown();
                setState(State::Disconnected, reason);
            }
            break;
        }
        default:
            break;
        }
    }

    QCoro::Task<> answerSubscriber(QString offer, int generation)
    {
        QPointer<LiveKitRoomClient> self = this;
        if (!subscriber_)
            co_return;
        const auto answered = co_await attempt(subscriber_->answerOffer(offer));
        if (!self || generation != generation_)
            co_return;
        if (answered.failed()) {
            qCWarning(lcPlatform) << "voice: subscriber offer failed:" << answered.failure().text();
            co_return;
        }
        ::livekit::SignalRequest request;
        request.mutable_answer()->set_type("answer");
        request.mutable_answer()->set_sdp(answered.value().toStdString());
        signal_.send(request);
    }

    void sendMute(bool muted)
    {
        if (micTrackSid_.isEmpty())
            return;
        ::livekit::SignalRequest request;
        request.mutable_mute()->set_sid(micTrackSid_.toStdString());
        request.mutable_mute()->set_muted(muted);
        signal_.send(request);
    }

    QCoro::Task<> publishMicrophone()
    {
        QPointer<LiveKitRoomClient> self = this;
        const int generation = generation_;
        const QString cid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        publisher_ = std::make_unique<GstPeer>(GstPeer::Role::Publisher, QString(),
                                               publisherCallbacks_, onThisMachine(url_));
        publisher_->setIceServers(iceServers_);
        publisher_->addMicrophone(devices_.capture, micOptions_);
        publisher_->setMicrophoneMuted(false);

        auto published = std::make_shared<Mailbox>();
        pendingTracks_[cid] = published;
        ::livekit::SignalRequest add;
        add.mutable_add_track()->set_cid(cid.toStdString());
        add.mutable_add_track()->set_name("microphone");
        add.mutable_add_track()->set_type(::livekit::AUDIO);
        add.mutable_add_track()->set_source(::livekit::MICROPHONE);
        signal_.send(add);
        const ::livekit::SignalResponse reply =
            co_await waitFor(published, QStringLiteral("add track"));
        if (!self || generation != generation_ || !reply.has_track_published())
            throw Failure(kConnectionEnded, FailureKind::Network);
        micTrackSid_ = qs(reply.track_published().track().sid());

        const QString offer = co_await publisher_->createOffer();
        if (!self || generation != generation_)
            throw Failure(kConnectionEnded, FailureKind::Network);
        answerBox_ = std::make_shared<Mailbox>();
        auto answerBox = answerBox_;
        ::livekit::SignalRequest request;
        request.mutable_offer()->set_type("offer");
        request.mutable_offer()->set_sdp(offer.toStdString());
        signal_.send(request);
        const ::livekit::SignalResponse answer =
            co_await waitFor(answerBox, QStringLiteral("publisher answer"));
        if (!self || generation != generation_ || !publisher_)
            throw Failure(kConnectionEnded, FailureKind::Network);
        co_await publisher_->setAnswer(qs(answer.answer().sdp()));
    }

    void stopSpeaking()
    {
        speakingCheck_.stop();
        if (speaking_.reset())
            Q_EMIT localSpeakingChanged(false);
    }

    void startReconnect(const QString &reason, bool resumeFirst)
    {
        if (state() == State::Reconnecting || state() == State::Disconnected)
            return;
        setState(State::Reconnecting, reason);
        detach(reconnect(resumeFirst, generation_));
    }

    QCoro::Task<> reconnect(bool resume, int generation)
    {
        QPointer<LiveKitRoomClient> self = this;
        auto gap = std::chrono::milliseconds(kFirstRetryGap);
        QString lastFailure;
        for (int attemptNo = 0; attemptNo < kReconnectAttempts; ++attemptNo) {
            co_await QCoro::sleepFor(gap);
            if (!self || generation != generation_)
                co_return;
            gap = std::min<std::chrono::milliseconds>(gap * 2, kLongestRetryGap);
            if (resume && attemptNo == 0) {
                const auto resumed =
                    co_await attempt(signal_.open(url_, token_, autoSubscribe(), localSid_));
                if (!self || generation != generation_)
                    co_return;
                if (!resumed.failed() && resumed.value().has_reconnect()) {
                    setState(State::Connected);
                    Q_EMIT reconnected();
                    co_return;
                }
                if (!resumed.failed())
                    signal_.close();
                continue;
            }
            // A full join: new peer connections, the microphone published again.
            teardown();
            const auto joined = co_await attempt(signal_.open(url_, token_, autoSubscribe()));
            if (!self || generation != generation_)
                co_return;
            if (joined.failed() || !joined.value().has_join()) {
                lastFailure = joined.failed() ? joined.failure().text() : kConnectionEnded;
                if (joined.failed() && joined.failure().kind() == FailureKind::ServerRefusal &&
                    lastFailure.contains(QStringLiteral("رمز")))
                    break; // the token is refused: trying again changes nothing
                continue;
            }
            applyJoin(joined.value().join());
            setState(State::Connected);
            if (micWanted_) {
                const auto republished = co_await attempt(publishMicrophone());
                if (!self || generation != generation_)
                    co_return;
                if (republished.failed())
                    qCWarning(lcPlatform)
                        << "voice: republish failed:" << republished.failure().text();
            }
            Q_EMIT reconnected();
            co_return;
        }
        teardown();
        micWanted_ = false;
        setState(State::Disconnected, lastFailure.isEmpty() ? kConnectionEnded : lastFailure);
    }

    AudioDevices devices_;
    SignalChannel signal_;
    std::unique_ptr<GstPeer> publisher_;
    GstPeer::Callbacks publisherCallbacks_;
    std::unique_ptr<GstPeer> subscriber_;
    std::unique_ptr<LkLocal> local_;
    std::map<QString, std::unique_ptr<LkRemote>> remotes_;
    std::map<QString, std::shared_ptr<Mailbox>> pendingTracks_;
    std::shared_ptr<Mailbox> answerBox_;
    // The STUN and TURN servers of the last join, for the peer connections made from it.
    std::vector<livekit::IceServer> iceServers_;
    QSet<QString> speakers_;
    QString url_;
    QString token_;
    QString localSid_;
    QString micTrackSid_;
    AudioCaptureOptions micOptions_;
    SpeakingDetector speaking_;
    QElapsedTimer levelClock_;
    QTimer speakingCheck_;
    bool micWanted_ = false;
    // Bumped by every connect and disconnect: a coroutine from an older one stops.
    int generation_ = 0;
};

QCoro::Task<> LkTrack::subscribe()
{
    client_->setTrackSubscribed(*this, true);
    co_return;
}

QCoro::Task<> LkTrack::unsubscribe()
{
    client_->setTrackSubscribed(*this, false);
    co_return;
}

bool LkLocal::microphoneEnabled() const
{
    return client_->micEnabled();
}

bool LkLocal::isSpeaking() const
{
    return client_->localSpeaking();
}

QCoro::Task<> LkLocal::setMicrophoneEnabled(bool enabled, AudioCaptureOptions options)
{
    co_await client_->setMicrophone(enabled, options);
}

} // namespace

std::unique_ptr<VoiceRoomClient> createLiveKitRoomClient(QObject *parent, AudioDevices devices)
{
    return std::make_unique<LiveKitRoomClient>(parent, std::move(devices));
}

bool liveKitAvailable(QString *why)
{
    return livekit::ensureGstreamer(why);
}

} // namespace tilmo::voice

#include "livekit_room_client.moc"
