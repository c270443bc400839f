// The open-file dialog of pictures and songs: the folder it opens in, its Arabic filters, its
// right-to-left layout with whole buttons, and the files it hands back.

#include "platform/io/file_picker.h"
#include "platform/io/image_picker.h"
#include "platform/io/platform_io_native.h"
#include "tests/support/test_env.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

#include <memory>

using namespace tilmo;

namespace {

// Scans the application's top-level windows, because the pick calls under test yield only paths. A
// hidden dialog doesn't count, so null means that no picker is on screen.
QFileDialog *shownPicker()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QFileDialog *>(w); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// One Arabic letter is enough, so a text mixing Arabic with Latin passes. An empty text gives
// false, and the button loop skips buttons without text before asking.
bool hasArabic(const QString &text)
{
    for (QChar c : text)
        if (c.script() == QChar::Script_Arabic)
            return true;
    return false;
}

} // namespace

// The tests share one temporary home. initTestCase points HOME and XDG_CONFIG_HOME at it,
// writeUserDirs rewrites the file there that names the picture and music folders, and each dialog
// is then built from imageFilePicker() or audioFilePicker(), or opened through the platform calls,
// and compared with those folders.
class TstFilePicker : public QObject
{
    Q_OBJECT
    QTemporaryDir home;
    // Absolute path under home, set once in initTestCase. writeUserDirs spells the same folder
    // name after $HOME, so the two must change together.
    QString pictures;
    QString music;

    void writeUserDirs(bool withFolders)
    {
        const QString config = home.filePath(QStringLiteral(".config"));
        // QFile creates a file but not its parent folders, so .config has to be there first.
        QDir().mkpath(config);
        QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
        // Truncate drops what an earlier row wrote, so a shorter text leaves no old lines behind.
        QVERIFY(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // One branch names the two folders that initTestCase makes, the other names folders that
        // no test makes, which forces the fall back to home.
        if (withFolders)
            dirs.write(QStringLiteral("XDG_PICTURES_DIR=\"$HOME/صور\"\n"
                                      "XDG_MUSIC_DIR=\"$HOME/موسيقى\"\n")
                           .toUtf8());
        else
            dirs.write("XDG_PICTURES_DIR=\"$HOME/gone-pictures\"\n"
                       "XDG_MUSIC_DIR=\"$HOME/gone-music\"\n");
    }

private Q_SLOTS:
    void initTestCase()
    {
        // An invalid temporary folder gives empty paths, and everything below would then work
        // outside it.
        QVERIFY(home.isValid());
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        pictures = home.filePath(QStringLiteral("صور"));
        music = home.filePath(QStringLiteral("موسيقى"));
        // The folders must exist on disk: canonicalPath() is empty for a missing folder, and the
        // later comparisons rely on it.
        QVERIFY(QDir().mkpath(pictures));
        QVERIFY(QDir().mkpath(music));
        test::initAppEnvironment();
    }

    // Runs after each row, also when a check failed half way. A picker left open would otherwise
    // be the one shownPicker() finds in the next row.
    void cleanup()
    {
        if (QFileDialog *dialog = shownPicker())
            dialog->reject();
    }

    // Two kinds of picker times two states of the folders. The expected column holds a word, which
    // the test turns into a path.
    void startFolder_data()
    {
        QTest::addColumn<bool>("audio");
        QTest::addColumn<bool>("foldersExist");
        QTest::addColumn<QString>("expected"); // "pictures", "music" or "home"
        QTest::newRow("pictures") << false << true << "pictures";
        QTest::newRow("songs") << true << true << "music";
        QTest::newRow("pictures, no such folder") << false << false << "home";
        QTest::newRow("songs, no such folder") << true << false << "home";
    }

    // Checks the folder twice: as pickerStartFolder() works it out, and as the built dialog
    // reports it.
    void startFolder()
    {
        QFETCH(bool, audio);
        QFETCH(bool, foldersExist);
        QFETCH(QString, expected);
        writeUserDirs(foldersExist);
        const QString want = expected == QLatin1String("pictures") ? pictures
                             : expected == QLatin1String("music")  ? music
                                                                   : home.path();
        const FilePickerSpec spec = audio ? audioFilePicker() : imageFilePicker();
        QCOMPARE(pickerStartFolder(spec.folder), want);
        // buildFilePicker() hands over the dialog; owning it here deletes it even when a check
        // below returns early.
        std::unique_ptr<QFileDialog> dialog(buildFilePicker(spec));
        // Canonical on both sides, since a temporary folder can be reached through a symbolic link
        // and the two spellings would then differ.
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(want).canonicalPath());
        // Never the program's own folder.
        QVERIFY(QDir(dialog->directory()).canonicalPath() !=
                QDir(QCoreApplication::applicationDirPath()).canonicalPath());
        // Puts the existing folders back after a row that named missing ones.
        writeUserDirs(true);
    }

    void filtersNameTheFilesInArabic_data()
    {
        QTest::addColumn<bool>("audio");
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<int>("mode"); // QFileDialog::FileMode
        // The escape is a left-to-right mark. It stands just before the bracket, so the Latin
        // patterns keep their order inside a right-to-left line.
        QTest::newRow("pictures")
            << false << QStringList{"الصور \u200E(*.png *.jpg *.jpeg *.gif *.webp *.bmp)"}
            << int(QFileDialog::ExistingFile);
        QTest::newRow("songs")
            << true
            << QStringList{"ملفات الصوت \u200E(*.mp3 *.wav *.m4a *.ogg *.aac *.flac)",
                           "كل الملفات (*)"}
            << int(QFileDialog::ExistingFiles);
    }

    // Goes from the text to its effect: the filter strings, then the patterns the file model works
    // with, then the places of the characters on a laid out line.
    void filtersNameTheFilesInArabic()
    {
        QFETCH(bool, audio);
        QFETCH(QStringList, filters);
        QFETCH(int, mode);
        std::unique_ptr<QFileDialog> dialog(
            buildFilePicker(audio ? audioFilePicker() : imageFilePicker()));
        QCOMPARE(dialog->nameFilters(), filters);
        // The dialog still reads the patterns out of the first line.
        const FilePickerSpec spec = audio ? audioFilePicker() : imageFilePicker();
        auto *files = dialog->findChild<QFileSystemModel *>();
        QVERIFY(files);
        QCOMPARE(files->nameFilters(), spec.patterns);
        // Laid out right to left, the patterns keep their own order: "(*.png" at the left end.
        QTextLayout layout(filters.first(), dialog->font());
        QTextOption option;
        option.setTextDirection(Qt::RightToLeft);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        // For the pictures the five-letter word takes 0 to 4, the space 5 and the mark 6, so open
        // is 7, star 8 and name 10, the "p" after the dot.
        const int open = int(filters.first().indexOf(QLatin1Char('(')));
        const int star = open + 1;
        const int name = open + 3; // the "p" of "*.png", the "m" of "*.mp3"
        // A smaller x lies further left. Had the right-to-left line turned the patterns round, the
        // bracket would stand right of the extension.
        QVERIFY(line.cursorToX(open) < line.cursorToX(name));
        QVERIFY(line.cursorToX(star) < line.cursorToX(name));
        QCOMPARE(int(filters.first().lastIndexOf(QLatin1Char(')'))),
                 int(filters.first().size()) - 1);
        QCOMPARE(int(dialog->fileMode()), mode);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
    }

    // Shown in the app's right-to-left screen: every button and label whole inside the
    // dialog, their words in Arabic, the file name field at the right of its label's row.
    void laidOutWholeRightToLeft_data()
    {
        QTest::addColumn<bool>("audio");
        QTest::newRow("pictures") << false;
        QTest::newRow("songs") << true;
    }

    void laidOutWholeRightToLeft()
    {
        QFETCH(bool, audio);
        std::unique_ptr<QFileDialog> dialog(
            buildFilePicker(audio ? audioFilePicker() : imageFilePicker()));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // Leaves time for pending layout and paint events, so the geometry read below is the final
        // one.
        QTest::qWait(50);
        // Saved before the checks, so a failing row still leaves its picture.
        test::saveScreenshot(dialog.get(),
                             QStringLiteral("file_picker_%1").arg(audio ? "songs" : "pictures"));
        QVERIFY(dialog->isRightToLeft());
        const QRect inside = dialog->rect();
        int buttons = 0;
        for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>()) {
            // Hidden buttons have no place to check, and buttons with only an icon have no words.
            if (!b->isVisibleTo(dialog.get()) || b->text().isEmpty())
                continue;
            ++buttons;
            // Mapped into the dialog, since a nested widget's own position is relative to its
            // parent.
            const QRect box(b->mapTo(dialog.get(), QPoint()), b->size());
            QVERIFY2(inside.contains(box), qPrintable(b->text()));
            // A button narrower than its size hint would cut its words.
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text()));
            QVERIFY2(hasArabic(b->text()), qPrintable(b->text()));
        }
        // Without a lower bound the loop could pass by checking no button at all.
        QVERIFY(buttons >= 2); // open and cancel
        for (QLabel *l : dialog->findChildren<QLabel *>()) {
            if (!l->isVisibleTo(dialog.get()) || l->text().isEmpty())
                continue;
            const QRect box(l->mapTo(dialog.get(), QPoint()), l->size());
            QVERIFY2(inside.contains(box), qPrintable(l->text()));
            QVERIFY2(l->width() >= l->minimumSizeHint().width(), qPrintable(l->text()));
        }
        // These object names belong to Qt's own file dialog, so the null check below also catches
        // a dialog without those widgets.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        auto *nameLabel = dialog->findChild<QLabel *>(QStringLiteral("fileNameLabel"));
        QVERIFY(name && nameLabel);
        QVERIFY(nameLabel->mapTo(dialog.get(), QPoint()).x() >
                name->mapTo(dialog.get(), QPoint()).x());
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types);
        QVERIFY(types->width() >= types->minimumSizeHint().width());
    }

    // Both ways in hand back what the user chose, and nothing when the dialog is cancelled.
    void picksWhatTheUserChose_data()
    {
        QTest::addColumn<bool>("audio");
        QTest::addColumn<bool>("accept");
        QTest::newRow("a picture") << false << true;
        QTest::newRow("a picture, cancelled") << false << false;
        QTest::newRow("two songs") << true << true;
        QTest::newRow("songs, cancelled") << true << false;
    }

    // Starts the pick as a coroutine, plays the user on the dialog that appears, then compares
    // what came back. A cancelled row expects an empty list.
    void picksWhatTheUserChose()
    {
        QFETCH(bool, audio);
        QFETCH(bool, accept);
        writeUserDirs(true);
        const QString folder = audio ? music : pictures;
        const QStringList names = audio ? QStringList{"سهرة.mp3", "b.wav"} : QStringList{"وجه.png"};
        QStringList paths;
        // The files must exist, because the dialog refuses to accept names it can't find. One byte
        // will do, as only paths are compared.
        for (const QString &n : names) {
            QFile f(QDir(folder).filePath(n));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
            paths << QDir(folder).filePath(n);
        }
        QStringList got;
        bool done = false;
        // The captures live in this lambda object, not in the coroutine, so run, got and done must
        // all outlive the task.
        auto run = [&]() -> QCoro::Task<> {
            if (audio) {
                got = co_await platformPickAudioFiles();
            } else if (const auto one = co_await platformPickImageFile()) {
                // No value means cancelled and leaves got empty, just as an empty song list does.
                got = {*one};
            }
            done = true;
        };
        QCoro::Task<> task = run();
        QFileDialog *dialog = nullptr;
        // The assignment inside the condition is meant: the wait ends with dialog already set.
        QVERIFY(test::waitUntil([&] { return (dialog = shownPicker()); }));
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(folder).canonicalPath());
        if (accept) {
            // Several names go into the one field quoted and parted by spaces, as "a" "b", which
            // is how QFileDialog splits them. A single name goes in bare.
            QStringList quoted;
            for (const QString &n : names)
                quoted << QLatin1Char('"') + n + QLatin1Char('"');
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
                ->setText(names.size() == 1 ? names.first() : quoted.join(QLatin1Char(' ')));
            // QFileDialog makes accept() protected, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        } else {
            dialog->reject();
        }
        QVERIFY(test::waitUntil([&] { return done; }));
        QStringList canonical;
        for (const QString &p : got)
            canonical << QFileInfo(p).canonicalFilePath();
        QStringList want;
        if (accept)
            for (const QString &p : paths)
                want << QFileInfo(p).canonicalFilePath();
        // Sorting both lists leaves the order of the files out of the comparison.
        canonical.sort();
        want.sort();
        QCOMPARE(canonical, want);
        // The dialog may go a little after the result arrives; waiting here keeps it out of the
        // next row.
        QVERIFY(test::waitUntil([] { return !shownPicker(); }));
    }
};

QTEST_MAIN(TstFilePicker)
#include "tst_file_picker.moc"
