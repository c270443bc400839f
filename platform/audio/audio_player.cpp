#include "platform/audio/audio_player.h"

#include "platform/base/assets.h"
#include "platform/base/async.h"
#include "platform/base/failure.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <utility>

namespace tilmo::audio {

namespace {

constexpr const char *kReleasedText = "Exception: the audio player was released";

void chooseBackend()
{
    // Qt's FFmpeg backend decodes everything we play without extra system plugins.
    static const bool chosen = [] {
        if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        return true;
    }();
    Q_UNUSED(chosen);
}

// This Qt's PulseAudio output asks the server to drain a stream that ran dry (a pause, a stop,
// a track's end) and its answer comes back into the output object, which the player's decoder
// deletes with itself. A player torn down while that answer is on its way crashes the process,
// so a player we are done with is stopped at once and deleted only once its stream has long
// settled. The process's end waits out what is left.
class PlayerRetirement
{
public:
    // A dry stream asks for its drain within about a buffer (100 ms) of the last write; this
    // leaves the server's answer the rest, even on a busy machine.
    static constexpr qint64 kSettleMs = 1500;
    // Each holds a decoder's threads: past this many, a new play waits for one to go rather
    // than piling them up.
    static constexpr std::size_t kMostRetired = 4;

    static PlayerRetirement &instance()
    {
        static PlayerRetirement *retirement = [] {
            auto *r = new PlayerRetirement;
            qAddPostRoutine([] { instance().deleteAll(); });
            return r;
        }();
        return *retirement;
    }

    bool full() const { return retired_.size() > kMostRetired; }
    // Emits settled() whenever retired players were deleted.
    SettleSignal *freed() { return &freed_; }

    void retire(QMediaPlayer *player, QAudioOutput *output, std::unique_ptr<QBuffer> bytes)
    {
        player->disconnect();
        player->stop();
        player->setParent(nullptr);
        if (output)
            output->setParent(nullptr);
        QElapsedTimer since;
        since.start();
        retired_.push_back({player, output, std::move(bytes), since});
        if (!timer_) {
            timer_ = new QTimer;
            timer_->setSingleShot(true);
            QObject::connect(timer_, &QTimer::timeout, timer_, [this] { deleteSettled(); });
        }
        if (!timer_->isActive())
            timer_->start(int(kSettleMs));
    }

private:
    struct Retired
    {
        QMediaPlayer *player;
        QAudioOutput *output;
        std::unique_ptr<QBuffer> bytes;
        QElapsedTimer since;
    };

    static void remove(Retired &r)
    {
        delete r.player; // detaches the output and frees the decoder
        delete r.output;
        r.bytes.reset();
    }

    void deleteSettled()
    {
        auto it = retired_.begin();
        for (; it != retired_.end() && it->since.elapsed() >= kSettleMs; ++it)
            remove(*it);
        const bool deleted = it != retired_.begin();
        retired_.erase(retired_.begin(), it);
        if (deleted)
            Q_EMIT freed_.settled();
        if (!retired_.empty())
            timer_->start(int(std::max<qint64>(1, kSettleMs - retired_.front().since.elapsed())));
    }

    void deleteAll()
    {
        for (Retired &r : retired_) {
            const qint64 left = kSettleMs - r.since.elapsed();
            if (left > 0)
                QThread::msleep(quint64(left)); // the server's answers arrive on their own thread
            remove(r);
        }
        retired_.clear();
        delete timer_;
        timer_ = nullptr;
    }

    std::vector<Retired> retired_;
    QTimer *timer_ = nullptr;
    SettleSignal freed_;
};

} // namespace

AudioPlayer::AudioPlayer(QObject *parent)
    : QObject(parent)
{
    chooseBackend();
}

AudioPlayer::~AudioPlayer()
{
    retirePlayer();
}

void AudioPlayer::retirePlayer()
{
    endCounts_ = false;
    // The output is made with the player and goes with it.
    if (player_)
        PlayerRetirement::instance().retire(player_, output_, std::move(bytes_));
    player_ = nullptr;
    output_ = nullptr;
    bytes_.reset();
}

std::chrono::milliseconds AudioPlayer::position() const
{
    return std::chrono::milliseconds(player_ ? player_->position() : 0);
}

bool AudioPlayer::hasOutputDevice()
{
    chooseBackend();
    return !QMediaDevices::audioOutputs().isEmpty();
}

void AudioPlayer::ensurePlayer()
{
    if (player_)
        return;
    player_ = new QMediaPlayer(this);
    output_ = new QAudioOutput(this);
    output_->setVolume(float(volume_));
    player_->setAudioOutput(output_);
    connect(player_, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                // This Qt's FFmpeg backend reports the end again when a player that ended is
                // stopped: only the end of what plays counts.
                if (status == QMediaPlayer::EndOfMedia && endCounts_)
                    onEndOfMedia();
            });
    if (releaseMode_ == ReleaseMode::Loop)
        player_->setLoops(QMediaPlayer::Infinite);
}

void AudioPlayer::setState(State state)
{
    if (state_ == state)
        return;
    state_ = state;
    Q_EMIT stateChanged(state);
}

void AudioPlayer::onEndOfMedia()
{
    endCounts_ = false;
    if (releaseMode_ == ReleaseMode::Release && player_) {
        retirePlayer();
        source_.clear();
    }
    setState(State::Completed);
    Q_EMIT completed();
}

QCoro::Task<> AudioPlayer::setAudioContext(AudioContext)
{
    if (state_ == State::Released)
        throw Failure(QString::fromUtf8(kReleasedText));
    co_return;
}

QCoro::Task<> AudioPlayer::setReleaseMode(ReleaseMode mode)
{
    if (state_ == State::Released)
        throw Failure(QString::fromUtf8(kReleasedText));
    releaseMode_ = mode;
    if (player_)
        player_->setLoops(mode == ReleaseMode::Loop ? QMediaPlayer::Infinite : QMediaPlayer::Once);
    co_return;
}

QCoro::Task<> AudioPlayer::playAsset(QString key, double volume)
{
    QString rel = key.startsWith(QLatin1String("assets/")) ? key : QStringLiteral("assets/") + key;
    const QString path = assetPath(rel);
    if (!QFileInfo(path).isFile())
        throw Failure(QStringLiteral("Exception: missing sound asset ") + key);
    co_await start(QUrl::fromLocalFile(path), nullptr, volume);
}

QCoro::Task<> AudioPlayer::playUrl(QUrl url, double volume)
{
    if (!url.isValid() || url.scheme().isEmpty())
        throw Failure(QStringLiteral("Exception: not an audio address: ") + url.toString());
    co_await start(url, nullptr, volume);
}

QCoro::Task<> AudioPlayer::playFile(QString path, double volume)
{
    if (!QFileInfo(path).isFile())
        throw Failure(QStringLiteral("Exception: no such audio file: ") + path);
    co_await start(QUrl::fromLocalFile(path), nullptr, volume);
}

QCoro::Task<> AudioPlayer::playBytes(QByteArray bytes, double volume)
{
    if (bytes.isEmpty())
        throw Failure(QStringLiteral("Exception: no audio data"));
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    co_await start(QUrl(QStringLiteral("memory:audio")), std::move(buffer), volume);
}

QCoro::Task<> AudioPlayer::start(QUrl url, std::unique_ptr<QBuffer> bytes, double volume)
{
    if (state_ == State::Released)
        throw Failure(QString::fromUtf8(kReleasedText));
    interruptStart();
    const quint64 mine = generation_;
    // The player holds what it was asked to play even when it cannot play it.
    volume_ = std::clamp(volume, 0.0, 1.0);
    source_ = url;
    if (!hasOutputDevice())
        throw Failure(QStringLiteral("Exception: no sound output device"));
    QPointer<AudioPlayer> self = this;
    QElapsedTimer clock;
    clock.start();
    // The FFmpeg backend of this Qt opens a network source on the calling thread: a server that
    // never answers would freeze the UI. Hand it only a source whose server has just answered.
    if (!bytes &&
        (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))) {
        co_await checkAnswers(url, mine, kStartLimit);
        if (!self || state_ == State::Released)
            throw Failure(QString::fromUtf8(kReleasedText));
        if (generation_ != mine)
            throw Failure(QString::fromUtf8(kPlayInterruptedText));
    }
    // Each play gets a fresh player: replacing the source of a used one would free its output
    // at once (see PlayerRetirement).
    retirePlayer();
    PlayerRetirement &retirement = PlayerRetirement::instance();
    while (retirement.full()) {
        const auto left = kStartLimit - std::chrono::milliseconds(clock.elapsed());
        if (left.count() <= 0)
            throw Failure(QStringLiteral("TimeoutException: audio did not start"));
        SettleSignal changed;
        auto wake = [&changed] {
            Q_EMIT changed.settled();
        };
        connect(retirement.freed(), &SettleSignal::settled, &changed, wake);
        connect(this, &AudioPlayer::startInterrupted, &changed, wake, Qt::QueuedConnection);
        co_await signalWithin(&changed, &SettleSignal::settled, left);
        if (!self || state_ == State::Released)
            throw Failure(QString::fromUtf8(kReleasedText));
        if (generation_ != mine)
            throw Failure(QString::fromUtf8(kPlayInterruptedText));
    }
    ensurePlayer();
    QPointer<QMediaPlayer> player = player_;
    bytes_ = std::move(bytes);
    if (bytes_)
        player->setSourceDevice(bytes_.get(), url);
    else
        player->setSource(url);
    player->play();
    endCounts_ = true;

    // Started once it plays loaded media; failed on an error or past the limit.
    auto started = [&] {
        const auto s = player->mediaStatus();
        return player->playbackState() == QMediaPlayer::PlayingState &&
               (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia ||
                s == QMediaPlayer::BufferingMedia);
    };
    // One wake-up for any change of status, playback state or error, and for a stop, a
    // release or a newer play.
    SettleSignal changed;
    auto wake = [&changed] {
        Q_EMIT changed.settled();
    };
    connect(player, &QMediaPlayer::mediaStatusChanged, &changed, wake);
    connect(player, &QMediaPlayer::playbackStateChanged, &changed, wake);
    connect(player, &QMediaPlayer::errorOccurred, &changed, wake);
    // Queued, so the caller of stop() or release() never runs this play's end inside its call.
    connect(this, &AudioPlayer::startInterrupted, &changed, wake, Qt::QueuedConnection);
    auto interrupted = [&] {
        return !self || !player || generation_ != mine;
    };
    while (!interrupted() && !started() && player->error() == QMediaPlayer::NoError &&
           player->mediaStatus() != QMediaPlayer::InvalidMedia) {
        const auto left = kStartLimit - std::chrono::milliseconds(clock.elapsed());
        if (left.count() <= 0)
            break;
        co_await signalWithin(&changed, &SettleSignal::settled, left);
    }
    if (!self || !player)
        throw Failure(QString::fromUtf8(kReleasedText));
    if (generation_ != mine)
        throw Failure(QString::fromUtf8(kPlayInterruptedText));
    if (player->error() != QMediaPlayer::NoError ||
        player->mediaStatus() == QMediaPlayer::InvalidMedia) {
        const QString why = player->errorString();
        endCounts_ = false;
        player->stop();
        setState(State::Stopped);
        throw Failure(QStringLiteral("Exception: ") +
                      (why.isEmpty() ? QStringLiteral("cannot play audio") : why));
    }
    if (!started()) {
        endCounts_ = false;
        player->stop();
        setState(State::Stopped);
        throw Failure(QStringLiteral("TimeoutException: audio did not start"));
    }
    setState(State::Playing);
}

QCoro::Task<> AudioPlayer::checkAnswers(QUrl url, quint64 mine, std::chrono::milliseconds limit)
{
    if (!network_)
        network_ = new QNetworkAccessManager(this);
    QPointer<AudioPlayer> self = this;
    QPointer<QNetworkReply> reply = network_->get(QNetworkRequest(url));
    SettleSignal changed;
    auto wake = [&changed] {
        Q_EMIT changed.settled();
    };
    connect(reply, &QNetworkReply::readyRead, &changed, wake);
    connect(reply, &QNetworkReply::finished, &changed, wake);
    connect(this, &AudioPlayer::startInterrupted, &changed, wake, Qt::QueuedConnection);
    auto answered = [&] {
        return !reply || reply->isFinished() || reply->bytesAvailable() > 0;
    };
    QElapsedTimer clock;
    clock.start();
    while (self && generation_ == mine && !answered()) {
        const auto left = limit - std::chrono::milliseconds(clock.elapsed());
        if (left.count() <= 0)
            break;
        co_await signalWithin(&changed, &SettleSignal::settled, left);
    }
    if (!self || !reply || generation_ != mine)
        co_return; // the caller knows why
    const bool didAnswer = answered();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    const QString why = reply->errorString();
    // Only whether the server answers matters; the decoder opens the source itself.
    reply->disconnect(&changed);
    reply->abort();
    reply->deleteLater();
    if (!didAnswer)
        throw Failure(QStringLiteral("TimeoutException: audio did not start"));
    if (error != QNetworkReply::NoError)
        throw Failure(QStringLiteral("Exception: ") + why);
    if (status >= 400)
        throw Failure(QStringLiteral("Exception: the audio address answered %1").arg(status));
}

void AudioPlayer::interruptStart()
{
    ++generation_;
    Q_EMIT startInterrupted();
}

QCoro::Task<> AudioPlayer::stop()
{
    interruptStart();
    endCounts_ = false;
    if (player_)
        player_->stop();
    if (state_ != State::Released)
        setState(State::Stopped);
    co_return;
}

QCoro::Task<> AudioPlayer::pause()
{
    interruptStart();
    if (player_ && player_->playbackState() == QMediaPlayer::PlayingState) {
        endCounts_ = false;
        player_->pause();
        setState(State::Paused);
    }
    co_return;
}

QCoro::Task<> AudioPlayer::resume()
{
    if (player_ && state_ == State::Paused) {
        endCounts_ = true;
        player_->play();
        setState(State::Playing);
    }
    co_return;
}

QCoro::Task<> AudioPlayer::setVolume(double volume)
{
    volume_ = std::clamp(volume, 0.0, 1.0);
    if (output_)
        output_->setVolume(float(volume_));
    co_return;
}

QCoro::Task<> AudioPlayer::release()
{
    interruptStart();
    retirePlayer();
    source_.clear();
    setState(State::Released);
    co_return;
}

} // namespace tilmo::audio
