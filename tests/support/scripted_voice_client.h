/*
 * Plays a voice room out of fields that a test sets beforehand or while a call is waiting.
 * connectToRoom moves the state from Connecting to Connected and creates the local participant on
 * the way; disconnectFromRoom drops it again, while the remotes stay. Participants and tracks keep
 * a plain pointer to the client, write into its one log and read its failure switches at the
 * moment of use. The log therefore shows the order of calls across all of them.
 */
#pragma once

// A voice-room client the tests drive by hand: it records every call, fails on request,
// and lets a test raise speaker and reconnection events.

#include "platform/base/async.h"
#include "platform/base/failure.h"
#include "platform/voice/voice_room_client.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace tilmo::test {

class ScriptedVoiceClient : public voice::VoiceRoomClient
{
public:
    // Owned by a Remote, which the client owns in turn, so `owner_` outlives it there.
    class Publication : public voice::RemoteTrackPublication
    {
    public:
        Publication(ScriptedVoiceClient *owner, QString sid)
            : owner_(owner)
            , sid_(std::move(sid))
            , subscribed_(owner->autoSubscribe())
        {
        }
        QString sid() const override { return sid_; }
        bool subscribed() const override { return subscribed_; }
        QCoro::Task<> subscribe() override
        {
            // Logged before the failure check, so a refused attempt shows up too. QCoro tasks
            // start running at the call, so the entry is there even before the task is awaited.
            owner_->log << QStringLiteral("subscribe ") + sid_;
            // The throw leaves `subscribed_` as it was; the awaiting caller receives the failure.
            if (owner_->failTracks)
                throw Failure(QStringLiteral("Exception: track unavailable"));
            subscribed_ = true;
            // Makes this a coroutine although it waits for nothing, so that a failure travels in
            // the task instead of leaving the call itself.
            co_return;
        }
        QCoro::Task<> unsubscribe() override
        {
            owner_->log << QStringLiteral("unsubscribe ") + sid_;
            if (owner_->failTracks)
                throw Failure(QStringLiteral("Exception: track unavailable"));
            subscribed_ = false;
            co_return;
        }

    private:
        ScriptedVoiceClient *owner_;
        QString sid_;
        bool subscribed_; // as the client's automatic subscription says when it appears
    };

    class Remote : public voice::RemoteParticipant
    {
    public:
        explicit Remote(QString identity)
            : identity_(std::move(identity))
        {
        }
        QString identity() const override { return identity_; }
        QList<voice::RemoteTrackPublication *> audioTrackPublications() const override
        {
            QList<voice::RemoteTrackPublication *> list;
            for (auto &p : publications)
                list << p.get();
            return list;
        }
        // Held by pointer, so the addresses handed out above stay valid when the vector grows.
        std::vector<std::unique_ptr<Publication>> publications;

    private:
        QString identity_;
    };

    // Made anew by each successful connect, so the microphone is off again after a reconnect
    // through connectToRoom.
    class Local : public voice::LocalParticipant
    {
    public:
        explicit Local(ScriptedVoiceClient *owner)
            : owner_(owner)
        {
        }
        QString identity() const override { return owner_->identity; }
        bool microphoneEnabled() const override { return enabled_; }
        bool isSpeaking() const override { return owner_->speaking; }
        QCoro::Task<> setMicrophoneEnabled(bool enabled,
                                           voice::AudioCaptureOptions options) override
        {
            owner_->log << (enabled ? QStringLiteral("mic on") : QStringLiteral("mic off"));
            // Kept even when the call fails further down, so a test can look at the options of a
            // refused request.
            owner_->lastCaptureOptions = options;
            if (owner_->micDelayMs > 0)
                co_await delay(std::chrono::milliseconds(owner_->micDelayMs));
            // Read after the delay, so a test can still switch the failure on while the call is
            // pending. `enabled_` then keeps its old value.
            if (owner_->failMic)
                throw Failure(QStringLiteral("Exception: microphone unavailable"));
            enabled_ = enabled;
        }

    private:
        ScriptedVoiceClient *owner_;
        bool enabled_ = false;
    };

    using voice::VoiceRoomClient::VoiceRoomClient;

    QCoro::Task<> connectToRoom(QString url, QString token) override
    {
        log << QStringLiteral("connect %1 %2").arg(url, token);
        setState(State::Connecting);
        if (connectDelayMs > 0)
            co_await delay(std::chrono::milliseconds(connectDelayMs));
        // Looks again every 10 ms, so the event loop must run for a released connect to go on.
        while (holdConnect)
            co_await delay(std::chrono::milliseconds(10));
        // The text is both the switch and the message. It is read after the waits, so a test may
        // hold the connect, set the text and then let go. The state is already Disconnected when
        // the caller sees the failure.
        if (!failConnectText.isEmpty()) {
            setState(State::Disconnected, failConnectText);
            throw Failure(failConnectText);
        }
        // Created before the state changes, so code that reacts to Connected finds a local
        // participant.
        local_ = std::make_unique<Local>(this);
        setState(State::Connected);
    }
    QCoro::Task<> disconnectFromRoom() override
    {
        log << QStringLiteral("disconnect");
        // Pointers obtained from localParticipant() end here; it returns null until the next
        // successful connect.
        local_.reset();
        setState(State::Disconnected);
        co_return;
    }
    voice::LocalParticipant *localParticipant() const override { return local_.get(); }
    QList<voice::RemoteParticipant *> remoteParticipants() const override
    {
        QList<voice::RemoteParticipant *> list;
        for (auto &r : remotes)
            list << r.get();
        return list;
    }
    QCoro::Task<> preferSpeakerOutput() override
    {
        log << QStringLiteral("speaker");
        if (failSpeaker)
            throw Failure(QStringLiteral("Exception: no speaker on desktop"));
        co_return;
    }

    // Track ids count from zero: addRemote("u7", 2) gives "u7/a0" and "u7/a1". No signal is raised
    // here. The client keeps ownership, and the returned pointer stays valid as more remotes are
    // added.
    Remote *addRemote(const QString &remoteIdentity, int audioTracks = 1)
    {
        auto r = std::make_unique<Remote>(remoteIdentity);
        for (int i = 0; i < audioTracks; ++i)
            r->publications.push_back(std::make_unique<Publication>(
                this, QStringLiteral("%1/a%2").arg(remoteIdentity).arg(i)));
        remotes.push_back(std::move(r));
        return remotes.back().get();
    }
    void raiseSpeakers(const QStringList &identities) { Q_EMIT activeSpeakersChanged(identities); }
    void raiseLocalSpeaking(bool on)
    {
        // Set before the signal, so a slot that asks isSpeaking() gets the new value.
        speaking = on;
        Q_EMIT localSpeakingChanged(on);
    }
    void raiseReconnected()
    {
        // Logged ahead of the signal, so calls made in answer to it come after this entry.
        log << QStringLiteral("reconnected");
        Q_EMIT reconnected();
    }

    QStringList log;
    // Read afresh by the local participant on each request, so a change shows at once.
    QString identity = QStringLiteral("me");
    QString failConnectText;
    int connectDelayMs = 0;
    // The connect waits while this is on: a test looks at the room while it connects.
    bool holdConnect = false;
    int micDelayMs = 0;
    bool failMic = false;
    bool failSpeaker = false;
    bool failTracks = false;
    bool speaking = false;
    voice::AudioCaptureOptions lastCaptureOptions;
    std::vector<std::unique_ptr<Remote>> remotes;

private:
    // Null except between a successful connect and the next disconnect.
    std::unique_ptr<Local> local_;
};

} // namespace tilmo::test
