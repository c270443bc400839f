/*
 * Runs the sound and signalling side of voice tests: a private sound server, a Node voice server
 * as a child process, tones fed into sinks, and recordings of what the sinks played. A tone goes
 * from a GStreamer pipeline into a named sink; a recorder reads that sink's monitor through parec,
 * collects samples and measures loudness and frequency on them. Recorders and tests share one
 * steady clock, so sample positions translate to moments in a test. Start the rig before using
 * sinks, tones or server controls; the control calls are plain HTTP requests to the Node process.
 */
#include "tests/voice/voice_rig.h"

#include "platform/voice/livekit/gst_peer.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#include <gst/gst.h>

#include <chrono>
#include <cmath>

namespace tilmo::test {

namespace {
// Peak amplitude: a sine at 0.4 has an RMS of about 0.28, far above the default loudness threshold
// of 0.01.
constexpr double kToneVolume = 0.4;

// False covers a pactl that cannot start, runs past 5 seconds or exits with an error.
bool pactl(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    return p.waitForFinished(5000) && p.exitCode() == 0;
}
} // namespace

// The steady clock does not jump when the system time is set, so differences between two readings
// stay valid.
qint64 VoiceRig::now()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

SinkRecorder::SinkRecorder(const QString &sink)
    : sink_(sink)
{
}

SinkRecorder::~SinkRecorder()
{
    // Null if start() was not called. Waiting can still deliver output and run read(), so the
    // process ends here, while the buffers read() fills still exist.
    if (process_) {
        process_->kill();
        process_->waitForFinished(2000);
    }
}

bool SinkRecorder::start(QString *why)
{
    process_ = std::make_unique<QProcess>();
    endWithParent(*process_);
    // Standard output carries the raw samples and must stay separate; parec's error text goes to
    // the test's own error stream.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(process_.get(), &QProcess::readyReadStandardOutput, process_.get(),
                     [this] { read(); });
    // 10 ms latency: a tone shows up promptly, and positions map onto time closely.
    process_->start(QStringLiteral("parec"),
                    {QStringLiteral("--device=") + sink_ + QStringLiteral(".monitor"),
                     QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                     QStringLiteral("--rate=%1").arg(kRate), QStringLiteral("--raw"),
                     QStringLiteral("--latency-msec=10")});
    if (!process_->waitForStarted(3000)) {
        if (why)
            *why = QStringLiteral("parec did not start");
        return false;
    }
    // A provisional origin, so that positions can be mapped before any audio arrives; the first
    // whole sample in read() replaces it.
    startedAtMs_ = VoiceRig::now();
    return true;
}

void SinkRecorder::read()
{
    pending_ += process_->readAllStandardOutput();
    // A chunk can end in the middle of a 16-bit sample: 321 bytes give 160 samples, and the odd
    // byte waits in pending_ for its other half.
    const qsizetype whole = pending_.size() / 2;
    const auto *s = reinterpret_cast<const int16_t *>(pending_.constData());
    samples_.insert(samples_.end(), s, s + whole);
    // The last sample that arrived left the sink by now: the stream began no later than now
    // less what came so far. The earliest of these bounds is the closest, whichever reads were
    // late.
    if (whole > 0) {
        // With 8000 samples in hand at 10500 ms, the stream began at 10000 ms or earlier.
        const qint64 began = VoiceRig::now() - qint64(samples_.size()) * 1000 / kRate;
        startedAtMs_ = mapped_ ? std::min(startedAtMs_, began) : began;
        mapped_ = true;
    }
    pending_.remove(0, whole * 2);
}

qint64 SinkRecorder::position()
{
    // Samples arrive only through the process's signal, so a test that polls without returning to
    // the event loop would see no new ones. The public measuring methods call this first; rmsOf()
    // and shareOf() work on what is already there.
    QCoreApplication::processEvents();
    return qint64(samples_.size());
}

qint64 SinkRecorder::positionAt(qint64 ms) const
{
    // With an origin of 1000 ms, 1250 ms maps to sample 4000. Moments before the origin give 0.
    // The origin can still move earlier as reads come in, so a position computed early may differ
    // slightly from a later one.
    return std::max<qint64>(0, (ms - startedAtMs_) * kRate / 1000);
}

qint64 SinkRecorder::msAt(qint64 position) const
{
    return startedAtMs_ + position * 1000 / kRate;
}

qint64 SinkRecorder::firstLoud(qint64 from, double threshold)
{
    position();
    // 160 samples. Blocks are counted from `from`, and an incomplete block at the end is left for
    // a later call.
    const qint64 block = kRate / 100;
    for (qint64 b = std::max<qint64>(0, from); b + block <= qint64(samples_.size()); b += block)
        if (rmsOf(b, b + block) > threshold)
            return b;
    return -1;
}

qint64 SinkRecorder::firstTone(qint64 from, double freq, double threshold)
{
    position();
    const qint64 block = kRate / 100;
    // 800 samples. Ten milliseconds are too short to tell close frequencies apart, so the pitch is
    // judged over 50 ms while the loudness of the first 10 ms keeps the onset precise. A tone is
    // therefore found only once 50 ms of it have arrived.
    const qint64 span = kRate / 20;
    for (qint64 b = std::max<qint64>(0, from); b + span <= qint64(samples_.size()); b += block)
        if (rmsOf(b, b + block) > threshold && shareOf(b, b + span, freq) > 0.5)
            return b;
    return -1;
}

double SinkRecorder::rms(qint64 from, qint64 to)
{
    position();
    return rmsOf(from, to);
}

double SinkRecorder::rmsOf(qint64 from, qint64 to) const
{
    from = std::max<qint64>(0, from);
    to = std::min<qint64>(to, qint64(samples_.size()));
    if (to <= from)
        return 0;
    double sum = 0;
    for (qint64 i = from; i < to; ++i)
        sum += double(samples_[size_t(i)]) * samples_[size_t(i)];
    // Dividing by 32768 puts 16-bit samples on a 0 to 1 scale; a full-scale sine gives about 0.71.
    return std::sqrt(sum / double(to - from)) / 32768.0;
}

double SinkRecorder::toneShare(qint64 from, qint64 to, double freq)
{
    position();
    return shareOf(from, to, freq);
}

double SinkRecorder::shareOf(qint64 from, qint64 to, double freq) const
{
    from = std::max<qint64>(0, from);
    to = std::min<qint64>(to, qint64(samples_.size()));
    // Less than 10 ms says too little about a frequency and counts as no tone.
    if (to - from < 160)
        return 0;
    // Goertzel: the energy at `freq` against the block's whole energy.
    const double k = 2 * std::cos(2 * M_PI * freq / kRate);
    double s1 = 0, s2 = 0, total = 0;
    for (qint64 i = from; i < to; ++i) {
        const double x = samples_[size_t(i)] / 32768.0;
        total += x * x;
        const double s = x + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // For a pure sine of amplitude A over n samples, power is about (A·n/2)² and total about
    // A²·n/2, so the returned ratio comes to 1. The cap absorbs small overshoots, and an all-zero
    // block returns 0 instead of dividing by zero.
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    const double n = double(to - from);
    return total > 0 ? std::min(1.0, 2 * power / (n * total)) : 0;
}

qint64 SinkRecorder::lastLoud(qint64 from, qint64 to, double threshold)
{
    position();
    to = std::min<qint64>(to, qint64(samples_.size()));
    const qint64 block = kRate / 100;
    qint64 last = -1;
    // Scans to the end instead of stopping at the first hit, so pauses in between do not matter.
    // If the last loud block starts at 320, the result is 479.
    for (qint64 b = std::max<qint64>(0, from); b + block <= to; b += block)
        if (rmsOf(b, b + block) > threshold)
            last = b + block - 1;
    return last;
}

bool SinkRecorder::hears(double freq)
{
    const qint64 end = position();
    const qint64 from = end - kRate * 3 / 10;
    // False until more than 300 ms have been recorded.
    return from > 0 && rmsOf(from, end) > 0.01 && shareOf(from, end, freq) > 0.5;
}

bool SinkRecorder::silent(int ms)
{
    const qint64 end = position();
    const qint64 from = end - qint64(kRate) * ms / 1000;
    // A recording shorter than the window is not reported as silent, so a recorder that has
    // received nothing cannot pass for silence. Levels between 0.003 and 0.01 are neither silent
    // nor heard.
    return from > 0 && rmsOf(from, end) < 0.003;
}

VoiceRig::VoiceRig() = default;

VoiceRig::~VoiceRig()
{
    // The pipelines end before pulse_ is destroyed with the members. endTone() gets a reference
    // into the very entry it erases, so it must not read the name after the erase.
    while (!tones_.empty())
        endTone(tones_.back().sink);
    stopServer();
}

bool VoiceRig::start(QString *why)
{
    if (!pulse_.start(why))
        return false;
    // Started as the client starts it, with the voice plugins alone; the tones need one more.
    voice::livekit::ensureGstreamer();
    // The lookup returns a reference that has to be released; the plugin file is loaded only if
    // the element is not registered yet.
    if (GstElementFactory *tone = gst_element_factory_find("audiotestsrc"))
        gst_object_unref(tone);
    else if (GstPlugin *plugin =
                 gst_plugin_load_file(TILMO_GST_PLUGIN_DIR "/libgstaudiotestsrc.so", nullptr))
        gst_object_unref(plugin);
    return startServer(why);
}

bool VoiceRig::startServer(QString *why)
{
    // The system picks a free port once, and the probe releases it at the end of this block. Later
    // starts reuse it, so url() stays the same across a server restart.
    if (port_ == 0) {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port_ = probe.serverPort();
    }
    server_ = std::make_unique<QProcess>();
    endWithParent(*server_);
    server_->setWorkingDirectory(QStringLiteral(TILMO_VOICE_SERVER_DIR));
    server_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_->start(QStringLiteral(TILMO_TEST_NODE),
                   {QStringLiteral("server.js"), QStringLiteral("--port"), QString::number(port_)});
    // Node with the WebRTC stack needs a few seconds of CPU to start, which a machine whose
    // cores are all busy stretches past a minute; the limit only bounds a server that hangs.
    constexpr qint64 kStartLimitMs = 240000;
    QElapsedTimer waited;
    waited.start();
    QByteArray out;
    // Output is accumulated because the word may arrive split over two reads; it also serves as
    // the error text.
    while (!out.contains("listening")) {
        if (server_->state() == QProcess::NotRunning || waited.elapsed() > kStartLimitMs) {
            if (why)
                *why = QStringLiteral("the voice test server did not start: ") +
                       QString::fromUtf8(out);
            return false;
        }
        server_->waitForReadyRead(100);
        out += server_->readAllStandardOutput();
    }
    return true;
}

void VoiceRig::stopServer()
{
    if (!server_)
        return;
    server_->kill();
    // Waits for the process to be gone, so a following startServer() can bind the same port.
    server_->waitForFinished(3000);
    server_.reset();
}

QByteArray VoiceRig::testControl(const QByteArray &pathAndQuery) const
{
    QTcpSocket http;
    http.connectToHost(QHostAddress::LocalHost, quint16(port_));
    if (!http.waitForConnected(3000))
        return {};
    http.write("GET " + pathAndQuery + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray reply;
    // Reads until the server closes the connection or stays quiet for 3 seconds.
    while (http.waitForReadyRead(3000))
        reply += http.readAll();
    reply += http.readAll();
    return reply.mid(reply.indexOf("\r\n\r\n") + 4).trimmed();
}

int VoiceRig::dropSignal(const QString &identity)
{
    // An empty reply, as after a failed connection, also converts to 0.
    return testControl("/__test/drop-signal?identity=" + QUrl::toPercentEncoding(identity)).toInt();
}

QJsonObject VoiceRig::iceServers(std::optional<bool> on)
{
    const QByteArray query = on ? (*on ? "?on=1" : "?on=0") : "";
    return QJsonDocument::fromJson(testControl("/__test/ice" + query)).object();
}

QJsonObject VoiceRig::stats(const QString &room)
{
    return QJsonDocument::fromJson(
               testControl("/__test/stats?room=" + QUrl::toPercentEncoding(room)))
        .object();
}

int VoiceRig::holdAnswers(const QString &identity, bool hold)
{
    return testControl("/__test/hold-answers?identity=" + QUrl::toPercentEncoding(identity) +
                       (hold ? "&hold=1" : "&hold=0"))
        .toInt();
}

int VoiceRig::releaseAnswer(const QString &identity)
{
    return testControl("/__test/hold-answers?identity=" + QUrl::toPercentEncoding(identity) +
                       "&next=1")
        .toInt();
}

QString VoiceRig::url() const
{
    return QStringLiteral("ws://127.0.0.1:%1").arg(port_);
}

QString VoiceRig::token(const QString &identity, const QString &room, const QString &secret) const
{
    QProcess p;
    p.setWorkingDirectory(QStringLiteral(TILMO_VOICE_SERVER_DIR));
    p.start(QStringLiteral(TILMO_TEST_NODE),
            {QStringLiteral("token.mjs"), identity, room, QStringLiteral("devkey"), secret});
    p.waitForFinished(120000); // a node start, slow on a busy machine
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool VoiceRig::addSink(const QString &name)
{
    return pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                  QStringLiteral("sink_name=") + name, QStringLiteral("rate=48000"),
                  QStringLiteral("channels=1")});
}

void VoiceRig::playTone(const QString &sink, double freq)
{
    for (Tone &tone : tones_) {
        if (tone.sink == sink) {
            // Volume is set again too, since stopTone() leaves the running pipeline at 0.
            g_object_set(tone.source, "freq", freq, "volume", kToneVolume, nullptr);
            return;
        }
    }
    // One pipeline a sink for good: starting and stopping a sound-server stream for every
    // burst waits on the sound server, which a busy machine keeps waiting for seconds.
    const QString launch =
        QStringLiteral("audiotestsrc name=tone is-live=true wave=sine freq=%1 volume=%2 "
                       "samplesperbuffer=480 ! audio/x-raw,rate=48000,channels=1 ! audioconvert "
                       "! audioresample ! pulsesink device=%3 buffer-time=40000 "
                       "latency-time=10000")
            .arg(freq)
            .arg(kToneVolume)
            .arg(sink);
    // Buffers of 480 samples last 10 ms at 48 kHz, matching the sink's latency-time, so changes of
    // pitch or volume are heard soon.
    GstElement *pipeline = gst_parse_launch(launch.toUtf8().constData(), nullptr);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // The lookup by name returns its own reference to the source, which endTone() releases along
    // with the pipeline.
    tones_.push_back({sink, pipeline, gst_bin_get_by_name(GST_BIN(pipeline), "tone")});
}

void VoiceRig::stopTone(const QString &sink)
{
    for (Tone &tone : tones_)
        if (tone.sink == sink)
            g_object_set(tone.source, "volume", 0.0, nullptr);
}

void VoiceRig::endTone(const QString &sink)
{
    for (auto it = tones_.begin(); it != tones_.end(); ++it) {
        if (it->sink != sink)
            continue;
        gst_object_unref(it->source);
        // GStreamer requires an element to be in the NULL state before its last reference goes.
        gst_element_set_state(it->pipeline, GST_STATE_NULL);
        gst_object_unref(it->pipeline);
        tones_.erase(it);
        return;
    }
}

} // namespace tilmo::test
