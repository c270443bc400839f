// The app's style sheet as it is set, compacted: the same rules as written, so the standard
// controls paint the same pixels under it.

#include "shell/theme.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

using namespace tilmo;

// Checks that compacting the app's style sheet changes its length but not its meaning. One test
// feeds short pieces of CSS to the compactor and compares the exact text that comes out. The other
// builds a panel of standard controls and grabs it under the sheet as written, under the compact
// one and under none. The first two pictures must be equal and the third must differ, or the
// comparison would prove nothing.
class TstTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::initAppEnvironment(); }

    void compactCssKeepsWhatChangesMeaning_data()
    {
        QTest::addColumn<QString>("css");
        QTest::addColumn<QString>("compact");
        QTest::newRow("runs of spaces and lines") << "\nQLabel  {\n    color:   white;\n}\n\n"
                                                  << "QLabel{color:white;}";
        // The space between two selectors means "a descendant of", so three spaces shrink to one
        // and not to none.
        QTest::newRow("the space between selectors stays")
            << "QFrame[tilmoBar=\"top\"]   QLabel { color: red; }"
            << "QFrame[tilmoBar=\"top\"] QLabel{color:red;}";
        QTest::newRow("lists of selectors and of values")
            << "QLineEdit, QTextEdit { background: rgba(1, 2, 3, 4); }"
            << "QLineEdit,QTextEdit{background:rgba(1,2,3,4);}";
        QTest::newRow("values of several words")
            << "QFrame { border: 1px  solid #aabbcc; padding: 12px 16px; }"
            << "QFrame{border:1px solid #aabbcc;padding:12px 16px;}";
        // `QWidget :hover` matches a hovered descendant, `QWidget:hover` the widget itself. The
        // space before the colon may therefore not go, while the one after `color:` inside a block
        // may.
        QTest::newRow("a pseudo-state's colon outside a block keeps its space")
            << "QWidget :hover { color: red; } QLineEdit:focus { color: blue; }"
            << "QWidget :hover{color:red;}QLineEdit:focus{color:blue;}";
        // Both kinds of quotes protect their content: the double spaces in `"Cairo  Light"` and
        // `'a  b'` survive.
        QTest::newRow("quoted texts stay as they are")
            << "QLabel { font-family: \"Cairo  Light\"; } QLabel[name='a  b'] { color: red; }"
            << "QLabel{font-family:\"Cairo  Light\";}QLabel[name='a  b']{color:red;}";
        QTest::newRow("nothing") << ""
                                 << "";
    }

    void compactCssKeepsWhatChangesMeaning()
    {
        QFETCH(QString, css);
        QFETCH(QString, compact);
        QCOMPARE(theme::compactCss(css), compact);
    }

    // The controls the sheet styles, in the states it styles, under the sheet as written and
    // as set: the same pixels.
    void compactSheetPaintsTheSame()
    {
        QWidget panel;
        panel.setLayoutDirection(Qt::RightToLeft);
        auto *grid = new QGridLayout(&panel);
        // The running index fills the grid three to a row: the fourth control has index 3 and
        // lands in row 1, column 0.
        int at = 0;
        // Gives the widget back so that a call can be chained to it, as for the disabled field.
        auto put = [&](QWidget *w) {
            grid->addWidget(w, at / 3, at % 3);
            ++at;
            return w;
        };
        auto *field = new QLineEdit(QStringLiteral("نص"));
        put(field);
        auto *hinted = new QLineEdit;
        hinted->setPlaceholderText(QStringLiteral("اكتب هنا"));
        put(hinted);
        put(new QLineEdit(QStringLiteral("معطل")))->setEnabled(false);
        put(new QTextEdit(QStringLiteral("نص طويل")));
        // Each look appears twice, enabled and disabled. The property is set before the sheet is
        // applied, because Qt does not restyle a widget when a property used in a selector changes
        // later.
        for (const char *look : {"filled", "text", "flat", "chip", "danger"}) {
            auto *button = new QPushButton(QString::fromLatin1(look));
            button->setProperty("tilmoButton", QString::fromLatin1(look));
            put(button);
            auto *off = new QPushButton(QString::fromLatin1(look));
            off->setProperty("tilmoButton", QString::fromLatin1(look));
            off->setEnabled(false);
            put(off);
        }
        auto *chip = new QPushButton(QStringLiteral("chip"));
        chip->setProperty("tilmoButton", QStringLiteral("chip"));
        chip->setCheckable(true);
        chip->setChecked(true);
        put(chip);
        auto *tool = new QToolButton;
        tool->setProperty("tilmoButton", QStringLiteral("icon"));
        tool->setText(QStringLiteral("i"));
        put(tool);
        auto *bar = new QFrame;
        bar->setProperty("tilmoBar", QStringLiteral("top"));
        (new QHBoxLayout(bar))->addWidget(new QLabel(QStringLiteral("عنوان")));
        put(bar);
        auto *card = new QFrame;
        card->setProperty("tilmoSurface", QStringLiteral("card"));
        card->setMinimumSize(60, 40);
        put(card);
        auto *scroll = new QScrollArea;
        scroll->setProperty("tilmoSurface", QStringLiteral("clear"));
        // Thirty lines do not fit in the 80 px high area, so its vertical scroll bar is in the
        // picture too.
        auto *tall = new QLabel(QStringLiteral("سطر\n").repeated(30));
        scroll->setWidget(tall);
        scroll->setFixedSize(120, 80);
        put(scroll);
        put(new QScrollBar(Qt::Horizontal))->setFixedWidth(120);
        put(new QCheckBox(QStringLiteral("خيار")));
        put(new QLabel(QStringLiteral("نص عادي")));
        panel.resize(560, 700);
        panel.show();

        // The sheet applies to the whole application. The short wait lets the restyled controls
        // lay themselves out and repaint before the grab.
        auto shown = [&](const QString &sheet) {
            qApp->setStyleSheet(sheet);
            QTest::qWait(20);
            return panel.grab().toImage();
        };
        // All three pictures are of the same panel in the same state, so only the sheet can make
        // them differ.
        const QImage written = shown(theme::styleSheetAsWritten());
        const QImage compact = shown(theme::styleSheet());
        const QImage none = shown(QString());
        // Cleared before the checks, since a failing check returns at once and would leave the
        // sheet set.
        qApp->setStyleSheet(QString());
        // If both functions gave the same text, the pixel comparison would pass without testing
        // the compaction.
        QVERIFY(theme::styleSheet().size() < theme::styleSheetAsWritten().size());
        // The sheet shows at all: without it the controls look otherwise.
        QVERIFY(written != none);
        // Images of different sizes are unequal anyway, but comparing the sizes first makes the
        // failure message say so.
        QCOMPARE(compact.size(), written.size());
        QVERIFY(compact == written);
    }
};

QTEST_MAIN(TstTheme)
#include "tst_theme.moc"
