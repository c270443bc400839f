#include "platform/io/platform_io_native.h"

#include "platform/base/async.h"
#include "platform/base/failure.h"
#include "platform/base/logging.h"
#include "platform/io/file_picker.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>

#include <memory>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace tilmo {

namespace {

// The helper writes its output as UTF-8 (not the console's code page), so names in any
// script come back whole; the reader decodes UTF-8 to match. The dialog opens in the user's
// music folder, its filters named in Arabic (the command line carries them as UTF-16).
constexpr const char *kPickerScript =
    "[Console]::OutputEncoding = [System.Text.Encoding]::UTF8; "
    "Add-Type -AssemblyName System.Windows.Forms; $d = New-Object "
    "System.Windows.Forms.OpenFileDialog; "
    "$d.Filter = 'ملفات الصوت|*.mp3;*.wav;*.m4a;*.ogg;*.aac;*.flac|كل الملفات|*.*'; "
    "$d.InitialDirectory = [Environment]::GetFolderPath('MyMusic'); $d.Multiselect = $true; "
    "if($d.ShowDialog() -eq 'OK'){ $d.FileNames -join [char]10 }";

std::optional<HelperProgram> &pickerOverride()
{
    static std::optional<HelperProgram> helper;
    return helper;
}

std::function<bool(const QUrl &)> &urlOpener()
{
    static std::function<bool(const QUrl &)> opener = [](const QUrl &url) {
        return QDesktopServices::openUrl(url);
    };
    return opener;
}

QString systemDirectory()
{
#ifdef Q_OS_WIN
    wchar_t buffer[MAX_PATH];
    const UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
    if (n > 0 && n < MAX_PATH)
        return QDir::fromNativeSeparators(QString::fromWCharArray(buffer, int(n)));
    return QStringLiteral("C:/Windows/System32");
#else
    return QStringLiteral("C:/Windows/System32");
#endif
}

} // namespace

HelperProgram windowsAudioPickerProgram()
{
    // By its absolute path: a "powershell" earlier on the search path must not run instead.
    const QString exe =
        systemDirectory() + QStringLiteral("/WindowsPowerShell/v1.0/powershell.exe");
    return {QDir::toNativeSeparators(exe),
            {QStringLiteral("-NoProfile"), QStringLiteral("-STA"), QStringLiteral("-Command"),
             QString::fromUtf8(kPickerScript)}};
}

QStringList parseAudioPickerOutput(const QString &output)
{
    QStringList paths;
    const QString trimmed = output.trimmed();
    if (trimmed.isEmpty())
        return paths;
    for (const QString &piece : trimmed.split(QLatin1Char('\n'))) {
        const QString path = piece.trimmed();
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

QCoro::Task<QStringList> runAudioPicker(HelperProgram helper)
{
    // Without an absolute path QProcess would look the program up on the search path.
    if (!QDir::isAbsolutePath(helper.program))
        throw Failure(QStringLiteral("ProcessException: not an absolute program path: ") +
                      helper.program);
    QByteArray out;
    SettleSignal ended;
    auto process = std::make_unique<QProcess>();
    QProcess *raw = process.get();
    raw->setProgram(helper.program);
    raw->setArguments(helper.arguments);
    raw->setProcessChannelMode(QProcess::SeparateChannels);
#ifdef Q_OS_WIN
    raw->setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments *args) { args->flags |= CREATE_NO_WINDOW; });
#endif
    QObject::connect(raw, &QProcess::readyReadStandardOutput, raw,
                     [raw, &out] { out += raw->readAllStandardOutput(); });
    // Drained so a chatty helper never blocks on a full pipe; its text is not used.
    QObject::connect(raw, &QProcess::readyReadStandardError, raw,
                     [raw] { raw->readAllStandardError(); });
    QObject::connect(raw, &QProcess::finished, &ended, &SettleSignal::settled);
    QObject::connect(raw, &QProcess::errorOccurred, &ended, [&ended](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            Q_EMIT ended.settled();
    });
    raw->start();
    if (raw->state() != QProcess::NotRunning || raw->error() != QProcess::FailedToStart) {
        raw->closeWriteChannel();
        co_await qCoro(&ended, &SettleSignal::settled);
    }
    if (raw->error() == QProcess::FailedToStart)
        throw Failure(QStringLiteral("ProcessException: ") + raw->errorString() +
                      QStringLiteral("\n  Command: ") + helper.program);
    out += raw->readAllStandardOutput();
    // The exit code says nothing the caller acts on.
    co_return parseAudioPickerOutput(QString::fromUtf8(out));
}

void setAudioPickerOverride(std::optional<HelperProgram> helper)
{
    pickerOverride() = std::move(helper);
}

QCoro::Task<QStringList> platformPickAudioFiles()
{
    if (pickerOverride())
        co_return co_await runAudioPicker(*pickerOverride());
#ifdef Q_OS_WIN
    co_return co_await runAudioPicker(windowsAudioPickerProgram());
#else
    co_return co_await runFilePicker(audioFilePicker());
#endif
}

namespace {

struct ReadOutcome
{
    LocalFileRead read;
    std::optional<QString> failure;
};

// Runs on a worker thread: a 10 MB file read must not stall the window.
ReadOutcome readLocalFileNow(const QString &path, qint64 maxBytes)
{
    ReadOutcome out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.failure = QStringLiteral("FileSystemException: Cannot open file, path = '%1' (%2)")
                          .arg(path, file.errorString());
        return out;
    }
    out.read.length = file.size();
    if (out.read.length > maxBytes || maxBytes < 0)
        return out;
    // One byte past the limit tells a file that grew since its size was read.
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        out.failure = QStringLiteral("FileSystemException: Cannot read file, path = '%1' (%2)")
                          .arg(path, file.errorString());
        return out;
    }
    if (bytes.size() > maxBytes) {
        out.read.length = std::max<qint64>(file.size(), bytes.size());
        return out;
    }
    out.read.length = bytes.size();
    out.read.bytes = std::move(bytes);
    return out;
}

} // namespace

QCoro::Task<LocalFileRead> platformReadLocalFile(QString path, qint64 maxBytes)
{
    auto promise = std::make_shared<QPromise<ReadOutcome>>();
    QFuture<ReadOutcome> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, path, maxBytes] {
        promise->addResult(readLocalFileNow(path, maxBytes));
        promise->finish();
    });
    ReadOutcome outcome = co_await future;
    if (outcome.failure)
        throw Failure(*outcome.failure);
    co_return std::move(outcome.read);
}

bool isExternalWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

void setExternalUrlOpener(std::function<bool(const QUrl &)> opener)
{
    urlOpener() = std::move(opener);
}

QCoro::Task<bool> platformOpenExternalUrl(QString url)
{
    const QUrl address(url, QUrl::StrictMode);
    if (!isExternalWebUrl(address))
        co_return false;
    try {
        co_return urlOpener()(address);
    } catch (...) {
        // The opener is the platform's (or a test's); its failure is a link not opened.
        qCWarning(lcPlatform) << "opening" << address.toString()
                              << "failed:" << failureOf(std::current_exception()).text();
        co_return false;
    }
}

} // namespace tilmo
