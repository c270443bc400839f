#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

// The voice-room client the room talks through: a LiveKit room as the room uses it.
namespace tilmo::voice {

// Microphone capture settings, chosen anew at every publication.
struct AudioCaptureOptions
{
    bool echoCancellation = true;
    bool noiseSuppression = true;
    bool autoGainControl = true;
    bool highPassFilter = false;
    bool typingNoiseDetection = true;

    bool operator==(const AudioCaptureOptions &) const = default;
};

class RemoteTrackPublication
{
public:
    virtual ~RemoteTrackPublication() = default;
    virtual QString sid() const = 0;
    virtual bool subscribed() const = 0;
    virtual QCoro::Task<> subscribe() = 0;
    virtual QCoro::Task<> unsubscribe() = 0;
};

class RemoteParticipant
{
public:
    virtual ~RemoteParticipant() = default;
    virtual QString identity() const = 0;
    virtual QList<RemoteTrackPublication *> audioTrackPublications() const = 0;
};

class LocalParticipant
{
public:
    virtual ~LocalParticipant() = default;
    virtual QString identity() const = 0;
    virtual bool microphoneEnabled() const = 0;
    virtual QCoro::Task<> setMicrophoneEnabled(bool enabled, AudioCaptureOptions options = {}) = 0;
    // Whether my own microphone carries speech now, as the client hears it before sending
    // (the server's speaker list names me only later). Changes come as localSpeakingChanged.
    virtual bool isSpeaking() const { return false; }
};

class VoiceRoomClient : public QObject
{
    Q_OBJECT
public:
    enum class State { Disconnected, Connecting, Connected, Reconnecting };
    Q_ENUM(State)

    using QObject::QObject;
    ~VoiceRoomClient() override = default;

    // Connects with the server address and access token; remote audio is subscribed
    // automatically. Fails (tilmo::Failure) when the room cannot be joined.
    virtual QCoro::Task<> connectToRoom(QString url, QString token) = 0;
    virtual QCoro::Task<> disconnectFromRoom() = 0;
    // Absent before a connection.
    virtual LocalParticipant *localParticipant() const = 0;
    virtual QList<RemoteParticipant *> remoteParticipants() const = 0;
    // Meaningful on phones only.
    virtual QCoro::Task<> preferSpeakerOutput() = 0;

    // Whether remote audio published from now on is subscribed on its own (on by default).
    // Off while the user's sound is off, so audio that appears later stays silent too.
    virtual void setAutoSubscribe(bool enabled) { autoSubscribe_ = enabled; }
    bool autoSubscribe() const { return autoSubscribe_; }

    State state() const { return state_; }
    QString stateReason() const { return stateReason_; }

Q_SIGNALS:
    void activeSpeakersChanged(const QStringList &identities);
    void localSpeakingChanged(bool speaking);
    void reconnected();
    void stateChanged(tilmo::voice::VoiceRoomClient::State state, const QString &reason);

protected:
    void setState(State state, const QString &reason = {})
    {
        if (state_ == state && stateReason_ == reason)
            return;
        state_ = state;
        stateReason_ = reason;
        Q_EMIT stateChanged(state, reason);
    }

private:
    State state_ = State::Disconnected;
    QString stateReason_;
    bool autoSubscribe_ = true;
};

// The client the app makes for each room: our LiveKit client. Where this build or machine
// has no GStreamer WebRTC it is one whose connect fails with a clear text, so a room runs on
// without voice.
std::unique_ptr<VoiceRoomClient> createVoiceRoomClient(QObject *parent = nullptr);
// Tests and later builds plug their own client in here.
void setVoiceRoomClientFactory(std::function<std::unique_ptr<VoiceRoomClient>(QObject *)> factory);

inline constexpr const char *kVoiceUnavailableText =
    "Exception: الصوت غير متاح في هذه النسخة (لا يوجد عميل LiveKit)";

} // namespace tilmo::voice
