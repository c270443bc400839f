#pragma once

#include "platform/voice/voice_room_client.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace tilmo::voice::livekit {

// A STUN or TURN server as a LiveKit server hands it out in its join reply.
struct IceServer
{
    QStringList urls; // "stun:host:port", "turn:host:port?transport=udp", "turns:host:port"
    QString username;
    QString credential;
};

// Its URLs as webrtcbin takes them ("stun://host:port", "turn://user:password@host:port");
// URLs of other kinds are left out.
QStringList webrtcIceUris(const IceServer &server);

// One WebRTC peer connection through GStreamer's webrtcbin, in a pipeline of its own. Called
// on the UI thread; GStreamer's threads only post to it (the callbacks run on the UI thread).
// The publisher side carries the microphone, the subscriber side plays what it receives.
class GstPeer
{
public:
    enum class Role { Publisher, Subscriber };
    struct Callbacks
    {
        // A local ICE candidate as the JSON of an RTCIceCandidateInit.
        std::function<void(QString candidateInit)> candidate;
        std::function<void(bool connected)> connection;
        std::function<void(QString error)> error;
        // Publisher: the microphone's level after muting, RMS in dBFS, every few tens of ms,
        // with the stream time of the block's end in ms.
        std::function<void(qint64 ms, double db)> level;
    };

    // `loopbackOnly`: ICE on 127.0.0.1 alone, for a voice server on this machine.
    GstPeer(Role role, QString playbackDevice, Callbacks callbacks, bool loopbackOnly = false);
    ~GstPeer();
    GstPeer(const GstPeer &) = delete;
    GstPeer &operator=(const GstPeer &) = delete;

    // Publisher: the microphone branch and its send transceiver. Audio flows once the peer
    // is connected and the microphone is not muted.
    void addMicrophone(const QString &captureDevice, const AudioCaptureOptions &options);
    bool hasMicrophone() const;
    void setCaptureOptions(const AudioCaptureOptions &options);
    void setMicrophoneMuted(bool muted);

    // Before the first offer or answer: ICE gathers through these too. webrtcbin takes one
    // STUN server (the first named) and any number of TURN servers.
    void setIceServers(const std::vector<IceServer> &servers);

    QCoro::Task<QString> createOffer();
    QCoro::Task<> setAnswer(QString sdp);
    // Subscriber: the server's offer in, our answer out.
    QCoro::Task<QString> answerOffer(QString sdp);
    void addRemoteCandidate(const QString &candidateInit);

    // Subscriber: whether a remote track (by its track sid) is heard; tracks not named yet
    // take `playByDefault`.
    void setTrackPlaying(const QString &trackSid, bool playing);
    void setPlayByDefault(bool playing);

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

// Starts GStreamer and its main loop thread once per process; false when the needed elements
// are missing (with the reason).
bool ensureGstreamer(QString *why = nullptr);

} // namespace tilmo::voice::livekit
