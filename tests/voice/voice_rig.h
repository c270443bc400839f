#pragma once

#include "platform/voice/voice_room_client.h"
#include "tests/support/pulse_null_sink.h"
#include "tests/support/test_env.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

typedef struct _GstElement GstElement;

namespace tilmo::test {

// Everything off: a steady test tone is exactly what noise suppression removes.
inline const voice::AudioCaptureOptions kPlainCapture{false, false, false, false, false};

// Voice takes its time: negotiation, the first packets.
inline bool waitFor(const std::function<bool()> &done, int ms = 10000)
{
    return waitUntil(done, ms);
}

// What one sink played, read from its monitor as 16 kHz mono; positions are sample indexes.
class SinkRecorder
{
public:
    static constexpr int kRate = 16000;
    explicit SinkRecorder(const QString &sink);
    ~SinkRecorder();
    bool start(QString *why = nullptr);
    // Samples so far (reads what arrived).
    qint64 position();
    // The recorder's position that corresponds to VoiceRig::now()'s `ms`, and back.
    qint64 positionAt(qint64 ms) const;
    qint64 msAt(qint64 position) const;
    // The first sample index at or after `from` that opens a 10 ms block louder than
    // `threshold`; -1 if none arrived yet.
    qint64 firstLoud(qint64 from, double threshold = 0.01);
    // The same for a 10 ms block that opens 50 ms carrying mostly `freq`: someone's voice, not
    // another's.
    qint64 firstTone(qint64 from, double freq, double threshold = 0.01);
    // RMS (0 … 1) of [from, to), and the share of that in `freq` (0 … 1).
    double rms(qint64 from, qint64 to);
    double toneShare(qint64 from, qint64 to, double freq);
    // The last sample index in [from, to) of a 10 ms block louder than `threshold`; -1 if none.
    qint64 lastLoud(qint64 from, qint64 to, double threshold = 0.01);
    // Whether the last 300 ms carry `freq`, or the last `ms` are silent.
    bool hears(double freq);
    bool silent(int ms = 300);

private:
    void read();
    double rmsOf(qint64 from, qint64 to) const;
    double shareOf(qint64 from, qint64 to, double freq) const;
    QString sink_;
    std::unique_ptr<QProcess> process_;
    std::vector<int16_t> samples_;
    QByteArray pending_;
    qint64 startedAtMs_ = 0;
    bool mapped_ = false;
};

// The voice tests' world: a private sound server with a microphone and a speaker sink per
// client, the LiveKit test server, tokens for it, and tone sources.
class VoiceRig
{
public:
    VoiceRig();
    ~VoiceRig();
    bool start(QString *why);
    bool startServer(QString *why = nullptr);
    void stopServer();
    // Cuts the signalling connection of `identity`'s participants; how many were cut.
    int dropSignal(const QString &identity);
    // Switches the STUN and TURN servers of join replies on or off (or leaves them) and
    // tells what reached them: {"on", "bindings", "allocations": [{"port", "username"}],
    // "username"}.
    QJsonObject iceServers(std::optional<bool> on = std::nullopt);
    // What the server did with each published track's packets in `room`: {"tracks":
    // [{"publisher", "sid", "received": {"all", "loud"}, "to": {identity: {"sent", "unrouted",
    // "unsubscribed", "unready"}}}]}, each of those counts {"all", "loud"}.
    QJsonObject stats(const QString &room);
    // Keeps `identity`'s answers to subscriber offers from the server from now on, or hands
    // all kept ones over and keeps no more; how many are kept.
    int holdAnswers(const QString &identity, bool hold);
    // Hands the oldest kept answer over; how many are still kept.
    int releaseAnswer(const QString &identity);
    QString url() const;
    QString token(const QString &identity, const QString &room = QStringLiteral("r1"),
                  const QString &secret = QStringLiteral("devsecret")) const;
    // A null sink; its monitor is a capture device ("<name>.monitor").
    bool addSink(const QString &name);
    // A tone played into `sink` until stopTone; silence after it.
    void playTone(const QString &sink, double freq);
    void stopTone(const QString &sink);
    // Ends the stream that plays `sink`'s tones: a sink no longer used costs the sound server
    // nothing more.
    void endTone(const QString &sink);
    // Milliseconds on the clock the recorders map positions with.
    static qint64 now();

private:
    QByteArray testControl(const QByteArray &pathAndQuery) const;
    PulseNullSink pulse_;
    std::unique_ptr<QProcess> server_;
    int port_ = 0;
    struct Tone
    {
        QString sink;
        GstElement *pipeline;
        GstElement *source;
    };
    std::vector<Tone> tones_;
};

} // namespace tilmo::test
