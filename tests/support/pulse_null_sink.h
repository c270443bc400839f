#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace tilmo::test {

// A helper process that ends with the test process, also when the test crashes.
void endWithParent(QProcess &process);

// A private PulseAudio server for one test process: its own runtime directory, one null sink
// as the default output, and an ear on what reaches the sink (its monitor, read with parec).
// Start it before anything touches Qt Multimedia: the process looks for its sound server once,
// on first use. Works as root; the server and the listener go with the object.
class PulseNullSink
{
public:
    // Loudness (RMS of 16-bit samples, 0 … 1) above which a stretch counts as sound.
    static constexpr double kSoundThreshold = 0.01;

    PulseNullSink();
    ~PulseNullSink();
    PulseNullSink(const PulseNullSink &) = delete;
    PulseNullSink &operator=(const PulseNullSink &) = delete;

    // Starts the server with the null sink and points this process at it (PULSE_SERVER).
    // False, with the reason in `why`, when pulseaudio or pactl is missing or does not come up.
    bool start(QString *why = nullptr);
    bool running() const;
    QString serverAddress() const;
    static QString sinkName();

    // Records the sink's monitor from now on, as 10 ms blocks stamped on now()'s clock.
    bool startListening(QString *why = nullptr);
    // Milliseconds on the helper's clock (the one the blocks are stamped with).
    qint64 now() const { return clock_.elapsed(); }
    // The loudest 10 ms block that arrived after `sinceMs` (0 when none did).
    double loudestSince(qint64 sinceMs);
    // When the first block above `threshold` arrived after `sinceMs`; nothing when none did.
    std::optional<qint64> firstSoundAfter(qint64 sinceMs, double threshold = kSoundThreshold);
    // Processes events until sound arrives after `sinceMs`, or `timeoutMs` pass.
    bool waitForSound(qint64 sinceMs, int timeoutMs = 5000, double threshold = kSoundThreshold);
    // Processes events until `quietMs` in a row have been silent, or `timeoutMs` pass.
    bool waitForSilence(int quietMs = 300, int timeoutMs = 5000,
                        double threshold = kSoundThreshold);

private:
    struct Block
    {
        qint64 at;
        double rms;
    };
    void readMonitor();

    QTemporaryDir dir_;
    std::unique_ptr<QProcess> server_;
    std::unique_ptr<QProcess> monitor_;
    QByteArray pending_;
    std::vector<Block> blocks_;
    QElapsedTimer clock_;
};

} // namespace tilmo::test
