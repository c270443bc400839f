#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// Small desktop helpers: picking audio files, reading a local file under a size limit,
// opening a web address in the browser.
namespace tilmo {

// The chosen audio files' full paths, in the dialog's order; empty when cancelled.
// On Windows the system's open-file dialog runs in a PowerShell helper process (a
// failure to start it reaches the caller); elsewhere the toolkit's native dialog is used.
QCoro::Task<QStringList> platformPickAudioFiles();
// One audio file's full path, from a dialog that lets only one be chosen; nothing when
// cancelled.
QCoro::Task<std::optional<QString>> platformPickAudioFile();

struct LocalFileRead
{
    std::optional<QByteArray> bytes; // nothing when the file is above the limit
    qint64 length = 0;
};
// Reads the whole file when it holds at most `maxBytes`; never reads more than
// `maxBytes` + 1 bytes, so a file that grows meanwhile is still refused. A missing or
// unreadable file fails with the file system's error.
QCoro::Task<LocalFileRead> platformReadLocalFile(QString path, qint64 maxBytes);

// Hands an absolute http or https address to the system's URL opener; false for any
// other address or when the opener could not be started. Never fails.
QCoro::Task<bool> platformOpenExternalUrl(QString url);

// ---- the pieces, for tests and for other platforms ------------------------------------

struct HelperProgram
{
    QString program; // absolute path
    QStringList arguments;
};
// Windows PowerShell by its absolute path under the system directory, with the dialog script;
// the dialog lets one file or `several` be chosen.
HelperProgram windowsAudioPickerProgram(bool several = true);
// Runs the helper with its standard input closed, collects its output and returns the paths.
QCoro::Task<QStringList> runAudioPicker(HelperProgram helper);
// The helper's standard output as paths: trimmed, split at line feeds, blanks dropped.
QStringList parseAudioPickerOutput(const QString &output);
// Makes platformPickAudioFiles run this helper on any platform (tests); nothing
// restores the platform's own way.
void setAudioPickerOverride(std::optional<HelperProgram> helper);

bool isExternalWebUrl(const QUrl &url);
// The system opener; tests put a recorder in its place.
void setExternalUrlOpener(std::function<bool(const QUrl &)> opener);

} // namespace tilmo
