#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

class QFileDialog;
class QWidget;

// The app's open-file dialog: it starts in the user's folder for that kind of file, names its
// filters in Arabic and is laid out right to left with every button whole.
namespace tilmo {

enum class PickerFolder { Pictures, Music };

struct FilePickerSpec
{
    PickerFolder folder = PickerFolder::Pictures;
    QString filterName;      // what the files are, in Arabic
    QStringList patterns;    // "*.png"...
    bool anyFileToo = false; // a second filter for any file
    bool many = false;       // several files at once
};

// The pictures' images and the songs' audio files.
FilePickerSpec imageFilePicker();
FilePickerSpec audioFilePicker();

// The folder the dialog opens in: the user's pictures or music folder when it exists, else
// the home folder (never the program's own folder).
QString pickerStartFolder(PickerFolder folder);
// The filter lines, as the dialog lists them.
QStringList pickerFilters(const FilePickerSpec &spec);

// The dialog, built and not shown yet (tests look at it before it runs).
QFileDialog *buildFilePicker(const FilePickerSpec &spec, QWidget *parent = nullptr);
// Shows the dialog and waits without blocking for the user's choice: the chosen files' full
// paths, nothing when cancelled.
QCoro::Task<QStringList> runFilePicker(FilePickerSpec spec);

} // namespace tilmo
