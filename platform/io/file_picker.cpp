/*
 * Turns a FilePickerSpec into a configured open-file dialog and runs it as a coroutine. The two
 * ready-made specs feed buildFilePicker, which takes its filter lines from pickerFilters and its
 * folder from pickerStartFolder. runFilePicker opens that dialog without a nested event loop and
 * suspends until it finishes. No state is shared between calls: each run builds its own dialog and
 * schedules its deletion.
 */
#include "platform/io/file_picker.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

#include <qcoro/qcorosignal.h>

namespace tilmo {

namespace {
constexpr const char *kImagesName = "الصور";
constexpr const char *kAudioName = "ملفات الصوت";
constexpr const char *kAnyFileLine = "كل الملفات (*)";
} // namespace

FilePickerSpec imageFilePicker()
{
    return {PickerFolder::Pictures,
            QString::fromUtf8(kImagesName),
            {QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
             QStringLiteral("*.gif"), QStringLiteral("*.webp"), QStringLiteral("*.bmp")},
            false,
            false};
}

FilePickerSpec audioFilePicker()
{
    // The closing flags follow the field order, anyFileToo and then many: songs get the any-file
    // line and multiple selection, images neither.
    return {PickerFolder::Music,
            QString::fromUtf8(kAudioName),
            {QStringLiteral("*.mp3"), QStringLiteral("*.wav"), QStringLiteral("*.m4a"),
             QStringLiteral("*.ogg"), QStringLiteral("*.aac"), QStringLiteral("*.flac")},
            true,
            true};
}

QString pickerStartFolder(PickerFolder folder)
{
    const QString path = QStandardPaths::writableLocation(folder == PickerFolder::Music
                                                              ? QStandardPaths::MusicLocation
                                                              : QStandardPaths::PicturesLocation);
    // The empty check must come first, because QDir takes an empty path as the current directory,
    // which would pass exists().
    if (!path.isEmpty() && QDir(path).exists())
        return path;
    return QDir::homePath();
}

QStringList pickerFilters(const FilePickerSpec &spec)
{
    // The line reads right to left, the patterns left to right inside their brackets: without
    // the left-to-right mark before the bracket the brackets take the Arabic side and the
    // patterns show as "(png *.jpg … *.bmp.*)". The dialog still finds the patterns, since it
    // reads them from the brackets at the end.
    QStringList lines{spec.filterName + QStringLiteral(" \u200E(") +
                      spec.patterns.join(QLatin1Char(' ')) + QLatin1Char(')')};
    // Added second, so the dialog starts on the line with the patterns.
    if (spec.anyFileToo)
        lines << QString::fromUtf8(kAnyFileLine);
    return lines;
}

QFileDialog *buildFilePicker(const FilePickerSpec &spec, QWidget *parent)
{
    auto *dialog = new QFileDialog(parent);
    dialog->setObjectName(QStringLiteral("filePicker"));
    dialog->setLayoutDirection(Qt::RightToLeft);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(spec.many ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setNameFilters(pickerFilters(spec));
    dialog->setDirectory(pickerStartFolder(spec.folder));
    return dialog;
}

QCoro::Task<QStringList> runFilePicker(FilePickerSpec spec)
{
    // The spec gives no parent, so this coroutine has to dispose of the dialog; the QPointer turns
    // null if something else destroys it during the wait.
    QPointer<QFileDialog> dialog = buildFilePicker(spec);
    // The dialog must outlive its closing, since selectedFiles() is read after the wait.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    QStringList chosen;
    if (dialog && result == QDialog::Accepted)
        chosen = dialog->selectedFiles();
    // Deferred deletion, as the coroutine may be resumed from inside the dialog's own finished
    // signal.
    if (dialog)
        dialog->deleteLater();
    co_return chosen;
}

} // namespace tilmo
