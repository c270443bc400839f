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
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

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

} // namespace

namespace detail {

// One play's media player, its output and its bytes. Made, driven and deleted on the audio
// thread only; the caller's side keeps it to address its calls and reads its position.
struct PlayerBox
{
    quint64 id = 0;
    QMediaPlayer *player = nullptr;
    QAudioOutput *output = nullptr;
    std::unique_ptr<QBuffer> bytes;
    std::atomic<qint64> positionMs{0};
};

// What a media player said last, handed to the caller's thread.
struct PlayerReport
{
    quint64 box = 0;
    QMediaPlayer::MediaStatus status = QMediaPlayer::NoMedia;
    QMediaPlayer::PlaybackState playback = QMediaPlayer::StoppedState;
    QMediaPlayer::Error error = QMediaPlayer::NoError;
    QString errorString;
};

// The way back from the audio thread to an AudioPlayer, cut when it goes.
struct PlayerLink
{
    QMutex mutex;
    AudioPlayer *owner = nullptr;
};

} // namespace detail

namespace {

using detail::PlayerBox;

// The process's audio thread: Qt Multimedia's players live there. This Qt's FFmpeg backend
// opens and probes a source on the thread that sets it, and stopping or deleting a player
// waits for its decoder's threads; on the UI thread each took tens of milliseconds, and a
// flood of room music took them again and again.
//
// This Qt's PulseAudio output also asks the server to drain a stream that ran dry (a pause, a
// stop, a track's end) and its answer comes back into the output object, which the player's
// decoder deletes with itself. A player torn down while that answer is on its way crashes the
// process, so a player we are done with is stopped at once and deleted only once its stream
// has long settled. The process's end waits out what is left.
class AudioThread
{
public:
    // A dry stream asks for its drain within about a buffer (100 ms) of the last write; this
    // leaves the server's answer the rest, even on a busy machine.
    static constexpr qint64 kSettleMs = 1500;
    // Each holds a decoder's threads: past this many, a new play waits for one to go rather
    // than piling them up.
    static constexpr int kMostRetired = 4;

    static AudioThread &instance()
    {
        static AudioThread *audio = [] {
            auto *a = new AudioThread;
            qAddPostRoutine([] { instance().shutDown(); });
            return a;
        }();
        return *audio;
    }

    // Runs `work` on the audio thread, after everything posted before it.
    template<typename Work> void post(Work &&work)
    {
        QMetaObject::invokeMethod(context_, std::forward<Work>(work), Qt::QueuedConnection);
    }
    QThread *thread() const { return thread_; }

    bool full() const { return retiredCount_.load() > kMostRetired; }
    // Emits settled() whenever retired players were deleted.
    SettleSignal *freed() { return &freed_; }

    // Counted at once, so a play right after sees it; let go of on the audio thread.
    void retire(std::shared_ptr<PlayerBox> box)
    {
        ++retiredCount_;
        post([this, box = std::move(box)] { retireHere(box); });
    }

private:
    AudioThread()
    {
        thread_ = new QThread;
        thread_->setObjectName(QStringLiteral("tilmo audio"));
        context_ = new QObject;
        context_->moveToThread(thread_);
        thread_->start();
    }

    struct Retired
    {
        std::shared_ptr<PlayerBox> box;
        QElapsedTimer since;
    };

    void retireHere(const std::shared_ptr<PlayerBox> &box)
    {
        if (box->player) {
            box->player->disconnect();
            box->player->stop();
        }
        QElapsedTimer since;
        since.start();
        retired_.push_back({box, since});
        if (!timer_) {
            timer_ = new QTimer(context_);
            timer_->setSingleShot(true);
            QObject::connect(timer_, &QTimer::timeout, context_, [this] { deleteSettled(); });
        }
        if (!timer_->isActive())
            timer_->start(int(kSettleMs));
    }

    void remove(Retired &r)
    {
        delete r.box->player; // detaches the output and frees the decoder
        delete r.box->output;
        r.box->player = nullptr;
        r.box->output = nullptr;
        r.box->bytes.reset();
        --retiredCount_;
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

    void shutDown()
    {
        QMetaObject::invokeMethod(
            context_,
            [this] {
                for (Retired &r : retired_) {
                    const qint64 left = kSettleMs - r.since.elapsed();
                    if (left > 0)
                        QThread::msleep(quint64(left)); // the server's answers come on their own
                    remove(r);
                }
                retired_.clear();
                delete timer_;
                timer_ = nullptr;
            },
            Qt::BlockingQueuedConnection);
        thread_->quit();
        thread_->wait();
    }

    QThread *thread_ = nullptr;
    QObject *context_ = nullptr;
    std::vector<Retired> retired_;
    std::atomic<int> retiredCount_{0};
    QTimer *timer_ = nullptr;
    SettleSignal freed_;
};

} // namespace

AudioPlayer::AudioPlayer(QObject *parent)
    : QObject(parent)
    , reported_(std::make_unique<detail::PlayerReport>())
    , link_(std::make_shared<detail::PlayerLink>())
{
    chooseBackend();
    link_->owner = this;
}

AudioPlayer::~AudioPlayer()
{
    {
        QMutexLocker lock(&link_->mutex);
        link_->owner = nullptr;
    }
    retirePlayer();
}

void AudioPlayer::retirePlayer()
{
    endCounts_ = false;
    wantsPlaying_ = false;
    // The output is made with the player and goes with it.
    if (box_)
        AudioThread::instance().retire(std::move(box_));
    box_.reset();
}

std::chrono::milliseconds AudioPlayer::position() const
{
    return std::chrono::milliseconds(box_ ? box_->positionMs.load() : 0);
}

bool AudioPlayer::hasOutputDevice()
{
    chooseBackend();
    return !QMediaDevices::audioOutputs().isEmpty();
}

void AudioPlayer::onReport(const detail::PlayerReport &report)
{
    // A player let go of may still have been heard from.
    if (!box_ || report.box != box_->id)
        return;
    *reported_ = report;
    // This Qt's FFmpeg backend reports the end again when a player that ended is stopped: only
    // the end of what plays counts.
    if (report.status == QMediaPlayer::EndOfMedia && endCounts_)
        onEndOfMedia();
    Q_EMIT playerReported();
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
    wantsPlaying_ = false;
    if (releaseMode_ == ReleaseMode::Release && box_) {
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
    if (box_)
        AudioThread::instance().post([box = box_, mode] {
            box->player->setLoops(mode == ReleaseMode::Loop ? QMediaPlayer::Infinite
                                                            : QMediaPlayer::Once);
        });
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
    // at once (see AudioThread).
    retirePlayer();
    AudioThread &audio = AudioThread::instance();
    while (audio.full()) {
        const auto left = kStartLimit - std::chrono::milliseconds(clock.elapsed());
        if (left.count() <= 0)
            throw Failure(QStringLiteral("TimeoutException: audio did not start"));
        SettleSignal changed;
        auto wake = [&changed] {
            Q_EMIT changed.settled();
        };
        connect(audio.freed(), &SettleSignal::settled, &changed, wake);
        connect(this, &AudioPlayer::startInterrupted, &changed, wake, Qt::QueuedConnection);
        co_await signalWithin(&changed, &SettleSignal::settled, left);
        if (!self || state_ == State::Released)
            throw Failure(QString::fromUtf8(kReleasedText));
        if (generation_ != mine)
            throw Failure(QString::fromUtf8(kPlayInterruptedText));
    }

    static quint64 boxes = 0;
    auto box = std::make_shared<PlayerBox>();
    box->id = ++boxes;
    if (bytes) {
        bytes->moveToThread(audio.thread());
        box->bytes = std::move(bytes);
    }
    box_ = box;
    *reported_ = detail::PlayerReport();
    reported_->box = box->id;
    wantsPlaying_ = true;
    endCounts_ = true;
    audio.post([box, link = link_, url, volume = float(volume_),
                loop = releaseMode_ == ReleaseMode::Loop] {
        box->player = new QMediaPlayer;
        box->output = new QAudioOutput;
        box->output->setVolume(volume);
        box->player->setAudioOutput(box->output);
        if (loop)
            box->player->setLoops(QMediaPlayer::Infinite);
        QMediaPlayer *player = box->player;
        const quint64 id = box->id;
        auto report = [player, link, id] {
            const detail::PlayerReport now{id, player->mediaStatus(), player->playbackState(),
                                           player->error(), player->errorString()};
            QMutexLocker lock(&link->mutex);
            if (AudioPlayer *owner = link->owner)
                QMetaObject::invokeMethod(
                    owner, [owner, now] { owner->onReport(now); }, Qt::QueuedConnection);
        };
        QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player, report);
        QObject::connect(player, &QMediaPlayer::playbackStateChanged, player, report);
        QObject::connect(player, &QMediaPlayer::errorOccurred, player, report);
        QObject::connect(player, &QMediaPlayer::positionChanged, player,
                         [raw = box.get()](qint64 at) { raw->positionMs.store(at); });
        if (box->bytes)
            player->setSourceDevice(box->bytes.get(), url);
        else
            player->setSource(url);
        player->play();
        report();
    });

    // Started once it plays loaded media; failed on an error or past the limit.
    const detail::PlayerReport &heard = *reported_;
    auto started = [&] {
        const auto s = heard.status;
        return heard.playback == QMediaPlayer::PlayingState &&
               (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia ||
                s == QMediaPlayer::BufferingMedia);
    };
    // One wake-up for any report of the player, and for a stop, a release or a newer play.
    SettleSignal changed;
    auto wake = [&changed] {
        Q_EMIT changed.settled();
    };
    connect(this, &AudioPlayer::playerReported, &changed, wake);
    // Queued, so the caller of stop() or release() never runs this play's end inside its call.
    connect(this, &AudioPlayer::startInterrupted, &changed, wake, Qt::QueuedConnection);
    auto interrupted = [&] {
        return !self || box_ != box || generation_ != mine;
    };
    while (!interrupted() && !started() && heard.error == QMediaPlayer::NoError &&
           heard.status != QMediaPlayer::InvalidMedia) {
        const auto left = kStartLimit - std::chrono::milliseconds(clock.elapsed());
        if (left.count() <= 0)
            break;
        co_await signalWithin(&changed, &SettleSignal::settled, left);
    }
    if (!self || (box_ != box && state_ == State::Released))
        throw Failure(QString::fromUtf8(kReleasedText));
    if (generation_ != mine || box_ != box)
        throw Failure(QString::fromUtf8(kPlayInterruptedText));
    if (heard.error != QMediaPlayer::NoError || heard.status == QMediaPlayer::InvalidMedia) {
        const QString why = heard.errorString;
        endCounts_ = false;
        wantsPlaying_ = false;
        audio.post([box] { box->player->stop(); });
        setState(State::Stopped);
        throw Failure(QStringLiteral("Exception: ") +
                      (why.isEmpty() ? QStringLiteral("cannot play audio") : why));
    }
    if (!started()) {
        endCounts_ = false;
        wantsPlaying_ = false;
        audio.post([box] { box->player->stop(); });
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
    wantsPlaying_ = false;
    if (box_)
        AudioThread::instance().post([box = box_] { box->player->stop(); });
    if (state_ != State::Released)
        setState(State::Stopped);
    co_return;
}

QCoro::Task<> AudioPlayer::pause()
{
    interruptStart();
    if (box_ && wantsPlaying_) {
        endCounts_ = false;
        wantsPlaying_ = false;
        AudioThread::instance().post([box = box_] { box->player->pause(); });
        setState(State::Paused);
    }
    co_return;
}

QCoro::Task<> AudioPlayer::resume()
{
    if (box_ && state_ == State::Paused) {
        endCounts_ = true;
        wantsPlaying_ = true;
        AudioThread::instance().post([box = box_] { box->player->play(); });
        setState(State::Playing);
    }
    co_return;
}

QCoro::Task<> AudioPlayer::setVolume(double volume)
{
    volume_ = std::clamp(volume, 0.0, 1.0);
    if (box_)
        AudioThread::instance().post(
            [box = box_, v = float(volume_)] { box->output->setVolume(v); });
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
