#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

class QBuffer;
class QNetworkAccessManager;

namespace tilmo::audio {

namespace detail {
struct PlayerBox;
struct PlayerLink;
struct PlayerReport;
} // namespace detail

// Settings only phones read (speaker output, media usage, mixing); a no-op on desktop.
struct AudioContext
{
    bool speakerOutput = true;
    bool keepAwake = true;
    bool mixWithOthers = true;
};

// What happens to the source when a track ends: Release drops it, Stop keeps it loaded
// so it can be played again, Loop starts it over.
enum class ReleaseMode { Release, Stop, Loop };

// The failure of a play that a stop, a pause, a release or a newer play ended before it had
// started.
inline constexpr const char *kPlayInterruptedText =
    "Exception: playback was stopped before it started";

// One audio player over Qt Multimedia. Every call completes or fails (tilmo::Failure) within
// a bounded time; without a sound device playing fails at once and nothing hangs. The media
// players themselves live on one audio thread of the process: opening a source, stopping a
// decoder and letting it go never run on the caller's thread.
class AudioPlayer : public QObject
{
    Q_OBJECT
public:
    enum class State { Stopped, Playing, Paused, Completed, Released };
    Q_ENUM(State)

    static constexpr std::chrono::milliseconds kStartLimit{15000};

    explicit AudioPlayer(QObject *parent = nullptr);
    ~AudioPlayer() override;

    QCoro::Task<> setAudioContext(AudioContext context);
    QCoro::Task<> setReleaseMode(ReleaseMode mode);
    // Each play takes the source and the volume, then waits until playback has started.
    QCoro::Task<> playAsset(QString key, double volume = 1.0);
    QCoro::Task<> playUrl(QUrl url, double volume = 1.0);
    QCoro::Task<> playFile(QString path, double volume = 1.0);
    QCoro::Task<> playBytes(QByteArray bytes, double volume = 1.0);
    QCoro::Task<> stop();
    QCoro::Task<> pause();
    QCoro::Task<> resume();
    QCoro::Task<> setVolume(double volume);
    QCoro::Task<> release();

    State state() const { return state_; }
    double volume() const { return volume_; }
    ReleaseMode releaseMode() const { return releaseMode_; }
    QUrl source() const { return source_; }
    // How far into the source playback is (0 before anything was loaded).
    std::chrono::milliseconds position() const;

    // Whether this machine has an output device to play on.
    static bool hasOutputDevice();

Q_SIGNALS:
    void completed();
    void stateChanged(tilmo::audio::AudioPlayer::State state);
    // Internal: wakes a play that waits to start.
    void startInterrupted();
    // Internal: the media player reported a change.
    void playerReported();

private:
    QCoro::Task<> start(QUrl url, std::unique_ptr<QBuffer> bytes, double volume);
    // Waits, without blocking, until a network source's server answers (or fails, or `limit`
    // passes). Returns quietly when a stop, a release or a newer play ended the wait.
    QCoro::Task<> checkAnswers(QUrl url, quint64 mine, std::chrono::milliseconds limit);
    // Hands the player, its output and its bytes over to be deleted once they have settled.
    void retirePlayer();
    void setState(State state);
    void onEndOfMedia();
    void onReport(const detail::PlayerReport &report);
    // Ends the play that is waiting to start, if any.
    void interruptStart();

    // The media player of the current play (touched on the audio thread only), what it last
    // reported, and whether it was asked to play.
    std::shared_ptr<detail::PlayerBox> box_;
    std::unique_ptr<detail::PlayerReport> reported_;
    bool wantsPlaying_ = false;
    std::shared_ptr<detail::PlayerLink> link_;
    QPointer<QNetworkAccessManager> network_;
    QUrl source_;
    State state_ = State::Stopped;
    double volume_ = 1.0;
    ReleaseMode releaseMode_ = ReleaseMode::Release;
    // Counts plays, stops, pauses and releases; a waiting play is over once it moves on.
    quint64 generation_ = 0;
    // Whether the player's end is the end of a play (not of one stopped, paused or let go).
    bool endCounts_ = false;
};

} // namespace tilmo::audio
