/*
 * Gives a test a private PulseAudio server with a null sink and measures what is played to it.
 * start() runs the server in a temporary directory and directs this process to it through
 * PULSE_SERVER; startListening(), which needs that server, runs parec on the sink's monitor.
 * readMonitor() cuts the recording into timed 10 ms loudness blocks, and the query and wait
 * methods search those. Blocks arrive only while the event loop runs, so each of these methods
 * processes events before it looks.
 */
#include "tests/support/pulse_null_sink.h"

#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <cmath>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace tilmo::test {

namespace {
constexpr const char *kSink = "tilmo_test_sink";
constexpr int kMonitorRate = 16000;
// 160 samples, or 320 bytes of 16-bit mono.
constexpr int kBlockSamples = kMonitorRate / 100; // 10 ms
constexpr int kStartLimitMs = 10000;

// True only if pactl ran, ended within 3 s and exited with 0, so a missing program, a hang and a
// refused connection all count as failure.
bool runPactl(const QString &server, const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), QStringList{QStringLiteral("--server=") + server} + args);
    return p.waitForFinished(3000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Asks with terminate() first and kills after 3 s. The pointer is null afterwards, so a second
// call does nothing and a new start can follow.
void stopProcess(std::unique_ptr<QProcess> &process)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(2000);
        }
    }
    process.reset();
}
} // namespace

void endWithParent(QProcess &process)
{
#ifdef Q_OS_LINUX
    // The modifier runs in the child before the program is executed, so this has to be set before
    // start(). The kernel then sends SIGTERM when the thread that started the child ends, even if
    // the test crashed and no destructor ran.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#else
    Q_UNUSED(process);
#endif
}

PulseNullSink::PulseNullSink()
{
    clock_.start();
}

PulseNullSink::~PulseNullSink()
{
    // The recorder goes first, as it is a client of the server.
    stopProcess(monitor_);
    stopProcess(server_);
}

QString PulseNullSink::sinkName()
{
    return QString::fromLatin1(kSink);
}

QString PulseNullSink::serverAddress() const
{
    return QStringLiteral("unix:") + dir_.filePath(QStringLiteral("native"));
}

bool PulseNullSink::running() const
{
    return server_ && server_->state() == QProcess::Running;
}

bool PulseNullSink::start(QString *why)
{
    auto fail = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    if (running())
        return true;
    if (!dir_.isValid())
        return fail(QStringLiteral("no temporary directory for the sound server"));
    const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (pulseaudio.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty())
        return fail(QStringLiteral("pulseaudio and pactl are needed (scripts/install-deps)"));

    const QDir dir(dir_.path());
    dir.mkpath(QStringLiteral("runtime"));
    dir.mkpath(QStringLiteral("state"));
    QFile script(dir.filePath(QStringLiteral("server.pa")));
    if (!script.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write the sound server's script"));
    // The socket path has to be the one serverAddress() names, since pactl, parec and this process
    // all connect there.
    script.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 "
                                "socket=%1\n"
                                "load-module module-null-sink sink_name=%2 rate=48000 channels=2 "
                                "sink_properties=device.description=%2\n"
                                "set-default-sink %2\n")
                     .arg(dir.filePath(QStringLiteral("native")), sinkName())
                     .toUtf8());
    script.close();

    // Everything the server keeps stays in the temporary directory.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("PULSE_STATE_PATH"), dir.filePath(QStringLiteral("state")));
    // An inherited PULSE_SERVER would name some other server.
    env.remove(QStringLiteral("PULSE_SERVER"));
    server_ = std::make_unique<QProcess>();
    server_->setProcessEnvironment(env);
    endWithParent(*server_);
    server_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_->setStandardOutputFile(QProcess::nullDevice());
    // -n skips the default script, so only the modules above are loaded. Without daemonizing, the
    // server stays the direct child that running() and stopProcess() deal with, and the idle time
    // of -1 keeps it alive while no client is connected.
    server_->start(pulseaudio,
                   {QStringLiteral("-n"), QStringLiteral("-F"), script.fileName(),
                    QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                    QStringLiteral("--use-pid-file=no"), QStringLiteral("--realtime=no"),
                    QStringLiteral("--high-priority=no"), QStringLiteral("--disable-shm=yes"),
                    QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=error")});
    if (!server_->waitForStarted(3000))
        return fail(QStringLiteral("pulseaudio did not start: ") + server_->errorString());

    QElapsedTimer waited;
    waited.start();
    // A started process doesn't accept connections yet, so pactl is tried until it gets an answer.
    // The loop gives up once the server has exited or 10 s have passed.
    while (!runPactl(serverAddress(), {QStringLiteral("info")})) {
        if (!running() || waited.elapsed() > kStartLimitMs) {
            stopProcess(server_);
            return fail(QStringLiteral("pulseaudio did not answer on ") + serverAddress());
        }
        QTest::qWait(50);
    }
    // This process plays to it from now on.
    qputenv("PULSE_SERVER", serverAddress().toUtf8());
    // PULSE_SINK would take precedence over the default sink set in the script.
    qunsetenv("PULSE_SINK");
    return true;
}

bool PulseNullSink::startListening(QString *why)
{
    if (monitor_)
        return true;
    if (!running()) {
        if (why)
            *why = QStringLiteral("the sound server is not running");
        return false;
    }
    monitor_ = std::make_unique<QProcess>();
    monitor_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithParent(*monitor_);
    // Connected before start() so that no output goes unnoticed.
    QObject::connect(monitor_.get(), &QProcess::readyReadStandardOutput, monitor_.get(),
                     [this] { readMonitor(); });
    monitor_->start(QStringLiteral("parec"),
                    {QStringLiteral("--server=") + serverAddress(),
                     QStringLiteral("--device=") + sinkName() + QStringLiteral(".monitor"),
                     QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                     QStringLiteral("--rate=%1").arg(kMonitorRate), QStringLiteral("--raw"),
                     QStringLiteral("--latency-msec=10")});
    if (!monitor_->waitForStarted(3000)) {
        if (why)
            *why = QStringLiteral("parec did not start: ") + monitor_->errorString();
        // Cleared so that a later call tries again instead of returning early.
        monitor_.reset();
        return false;
    }
    return true;
}

// Turns the bytes that have arrived into blocks, keeping an incomplete block in pending_ for the
// next read. With 1000 bytes pending, three blocks use 960 and 40 remain; read at 500 ms, the
// three are stamped 480, 490 and 500.
void PulseNullSink::readMonitor()
{
    pending_ += monitor_->readAllStandardOutput();
    const qint64 arrived = now();
    const qsizetype blockBytes = kBlockSamples * 2;
    const qsizetype whole = pending_.size() / blockBytes;
    // The last block of a read ends now; the ones before it 10 ms apart.
    for (qsizetype b = 0; b < whole; ++b) {
        const auto *samples =
            reinterpret_cast<const qint16 *>(pending_.constData() + b * blockBytes);
        double sum = 0;
        for (int i = 0; i < kBlockSamples; ++i)
            sum += double(samples[i]) * samples[i];
        // The root mean square is scaled to the 16-bit range: 0 is silence, and samples all at
        // 16384 give 0.5.
        blocks_.push_back(
            {arrived - (whole - 1 - b) * 10, std::sqrt(sum / kBlockSamples) / 32768.0});
    }
    pending_.remove(0, whole * blockBytes);
}

double PulseNullSink::loudestSince(qint64 sinceMs)
{
    // Lets waiting parec output reach readMonitor() first. With no block after sinceMs the result
    // is 0, the same as for silence.
    QCoreApplication::processEvents();
    double loudest = 0;
    for (const Block &b : blocks_)
        if (b.at > sinceMs)
            loudest = std::max(loudest, b.rms);
    return loudest;
}

std::optional<qint64> PulseNullSink::firstSoundAfter(qint64 sinceMs, double threshold)
{
    QCoreApplication::processEvents();
    // Blocks are stored in recording order, so the first match is the earliest. The time returned
    // is the block's end; the sound itself may have begun up to 10 ms before.
    for (const Block &b : blocks_)
        if (b.at > sinceMs && b.rms > threshold)
            return b.at;
    return std::nullopt;
}

bool PulseNullSink::waitForSound(qint64 sinceMs, int timeoutMs, double threshold)
{
    QElapsedTimer waited;
    waited.start();
    while (!firstSoundAfter(sinceMs, threshold)) {
        // Sound already recorded is found before the limit is checked, so even a timeout of 0 can
        // succeed. timeScale() stretches the limit but not the block times.
        if (waited.elapsed() > timeoutMs * timeScale())
            return false;
        QTest::qWait(10);
    }
    return true;
}

bool PulseNullSink::waitForSilence(int quietMs, int timeoutMs, double threshold)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QTest::qWait(10);
        const qint64 t = now();
        // The quiet window has to lie wholly after time 0: with quietMs 300, nothing counts as
        // quiet at 200 ms.
        bool quiet = t >= quietMs;
        bool heardAny = false;
        for (const Block &b : blocks_) {
            if (b.at <= t - quietMs)
                continue;
            // At least one block must fall inside the window, because a recorder that delivers
            // nothing is no proof of silence.
            heardAny = true;
            if (b.rms > threshold)
                quiet = false;
        }
        if (quiet && heardAny)
            return true;
        if (waited.elapsed() > timeoutMs * timeScale())
            return false;
    }
}

} // namespace tilmo::test
