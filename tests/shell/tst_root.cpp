// The root screen's settings: what every later screen inherits.

#include "platform/ui/animation_controller.h"
#include "platform/ui/navigator.h"
#include "shell/splash.h"
#include "shell/theme.h"
#include "shell/tilmo.h"
#include "tests/support/test_env.h"
#include "tests/support/virtual_clock.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

using namespace tilmo;

namespace {

// The standard controls on the window's own background, as a screen would hold them.
struct Board
{
    // The window is held by value and is the parent of the controls, so the pointers below don't
    // own anything and die with the Board.
    QWidget window;
    QFrame *bar = nullptr;
    QFrame *card = nullptr;
    QPushButton *chip = nullptr;
    QPushButton *selectedChip = nullptr;
    QPushButton *textButton = nullptr;
    QPushButton *filledButton = nullptr;

    Board()
    {
        // The window paints its own background, which gives the margin and shadow checks a known
        // ground colour around the controls.
        window.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        // The gap leaves 24 pixels of bare ground under each button, enough for the shadow test to
        // sample 2 and 5 pixels below one without touching its neighbour.
        column->setSpacing(24);
        bar = theme::topBar(QStringLiteral("الغرف"), &window);
        column->addWidget(bar);
        card = new QFrame(&window);
        // This property is the only thing that marks the frame as a card; no colour is set on it
        // here.
        card->setProperty("tilmoSurface", QStringLiteral("card"));
        // An empty frame has no content to give it a height. With 80 pixels, the samples at half
        // height fall on row 40.
        card->setFixedHeight(80);
        column->addWidget(card);
        // The kind is set before elevate() runs, so it is already on the button by then. Centring
        // keeps each button at its natural width instead of stretching it across the window.
        auto button = [&](const char *kind, const char *text) {
            auto *b = new QPushButton(QString::fromUtf8(text), &window);
            b->setProperty("tilmoButton", QString::fromLatin1(kind));
            theme::elevate(b);
            column->addWidget(b, 0, Qt::AlignHCenter);
            return b;
        };
        chip = button("chip", "شريحة");
        selectedChip = button("chip", "مختارة");
        // Must come before setChecked(), which does nothing on a button that isn't checkable.
        selectedChip->setCheckable(true);
        selectedChip->setChecked(true);
        textButton = button("text", "رجوع");
        filledButton = button("filled", "دخول");
        // Takes up the spare height, so the controls stay packed at the top with their fixed gaps.
        column->addStretch(1);
        window.resize(420, 640);
        window.show();
    }
    // Renders the window and its children afresh on each call, so a colour read later reflects the
    // current state.
    QImage image() { return window.grab().toImage(); }
    // The point is relative to the part but is looked up in the picture of the whole window, so it
    // may lie outside the part, as the shadow test needs.
    QColor at(QWidget *part, QPoint p) { return image().pixelColor(part->mapTo(&window, p)); }
};

// Compares channel by channel and ignores alpha. The top bar's 141936 differs from the ground
// 080B20 by 12, 14 and 22, so a tolerance of 6 still tells them apart.
bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class TstRoot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Prepares the application before the first test, since the tests read application-wide state
    // such as the font, locale and palette.
    void initTestCase() { test::initAppEnvironment(); }

    void settings_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("value");
        QTest::newRow("title") << "title"
                               << "TILMO – عيش تيلمو";
        QTest::newRow("locale") << "locale"
                                << "ar";
        QTest::newRow("direction") << "direction"
                                   << "rtl";
        QTest::newRow("font") << "font"
                              << "Cairo";
        QTest::newRow("first screen") << "first screen"
                                      << "Splash";
        // The toolkit's own words: a text field's menu and the standard buttons.
        QTest::newRow("text field menu") << "translate QWidgetTextControl|&Copy"
                                         << "Arabic";
        QTest::newRow("line edit menu") << "translate QLineEdit|Select All"
                                        << "Arabic";
        QTest::newRow("standard button") << "translate QPlatformTheme|Cancel"
                                         << "Arabic";
    }

    void settings()
    {
        QFETCH(QString, setting);
        QFETCH(QString, value);
        // A new root is built for each row before anything is read. The direction and first screen
        // rows ask the root itself; the others read application-wide state.
        Tilmo root;
        root.resize(420, 800);
        QString actual;
        // Each setting is reduced to a short text to compare. A locale such as ar_EG is cut to ar,
        // and a class name loses its namespace. The first screen counts only when the navigator
        // holds exactly one, and a setting that matches no branch leaves the text empty, so its
        // row fails.
        if (setting == QLatin1String("title"))
            actual = QApplication::applicationName();
        else if (setting == QLatin1String("locale"))
            actual = QLocale().name().section(QLatin1Char('_'), 0, 0);
        else if (setting == QLatin1String("direction"))
            actual = QApplication::layoutDirection() == Qt::RightToLeft && root.isRightToLeft()
                         ? QStringLiteral("rtl")
                         : QStringLiteral("ltr");
        else if (setting == QLatin1String("font"))
            actual = QApplication::font().family();
        else if (setting == QLatin1String("first screen"))
            actual = root.navigator()->depth() == 1 && root.navigator()->top()
                         ? QString::fromLatin1(root.navigator()->top()->metaObject()->className())
                               .section(QStringLiteral("::"), -1)
                         : QString();
        else if (setting.startsWith(QLatin1String("translate "))) {
            // Skips the 10 characters of "translate ", then splits the rest into context and
            // source text: "QLineEdit|Select All" asks for Select All in the context QLineEdit.
            const QStringList parts = setting.mid(10).split(QLatin1Char('|'));
            const QString text = QCoreApplication::translate(parts[0].toLatin1().constData(),
                                                             parts[1].toUtf8().constData());
            // The catalogue's exact words are its own: any Arabic rendering will do.
            const bool arabic = std::any_of(text.begin(), text.end(), [](QChar c) {
                // The Unicode block for Arabic. One such letter is enough, so a rendering may also
                // hold spaces or a shortcut mark.
                return c.unicode() >= 0x0600 && c.unicode() <= 0x06FF;
            });
            // translate() hands back the source text when it finds no translation. That text then
            // becomes the actual value, so a failing row shows what was really returned.
            actual = text != parts[1] && arabic ? QStringLiteral("Arabic") : text;
        }
        QCOMPARE(actual, value);
    }

    // The dark theme's rows as they reach the standard controls of the screens.
    void themeRows_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("top bar fill") << "bar"
                                      << "inside" << ui::argb(0xFF141936);
        QTest::newRow("card fill") << "card"
                                   << "inside" << ui::argb(0xFF151A36);
        QTest::newRow("card border") << "card"
                                     << "edge" << ui::argb(0xFF493C86);
        // Between the card's outer edge and its border the window's ground must show through.
        QTest::newRow("card margin") << "card"
                                     << "margin" << ui::argb(0xFF080B20);
        QTest::newRow("chip fill") << "chip"
                                   << "inside" << ui::argb(0xFF1C2244);
        QTest::newRow("chip border") << "chip"
                                     << "edge" << ui::argb(0xFF7662CB);
        // The same kind of button as the chip above; only its checked state gives it another fill.
        QTest::newRow("selected chip") << "selected chip"
                                       << "inside" << ui::argb(0xFF5931A8);
        QTest::newRow("text button") << "text"
                                     << "inside" << ui::argb(0xFF25204B);
        QTest::newRow("filled button") << "filled"
                                       << "inside" << ui::argb(0xFF7039DC);
    }

    void themeRows()
    {
        QFETCH(QString, part);
        QFETCH(QString, where);
        QFETCH(QColor, expected);
        Board board;
        // Positions and sizes are settled only once the window has been shown and laid out, so
        // nothing is sampled before that.
        QVERIFY(QTest::qWaitForWindowExposed(&board.window));
        // The casts give the frames and the buttons a common pointer type, which the conditional
        // operator needs. A part that isn't named here falls through to the filled button.
        QWidget *widget = part == QLatin1String("bar")    ? static_cast<QWidget *>(board.bar)
                          : part == QLatin1String("card") ? static_cast<QWidget *>(board.card)
                          : part == QLatin1String("chip") ? board.chip
                          : part == QLatin1String("selected chip") ? board.selectedChip
                          : part == QLatin1String("text")          ? board.textButton
                                                                   : board.filledButton;
        const bool card = widget == board.card;
        // The card draws its border inside its own rectangle, set in by the margin, whereas the
        // other parts are drawn right from their edge.
        const int inset = card ? theme::kCardMarginH : 0;
        // The three places lie on the middle row: 6 pixels past the border, on the border itself,
        // or halfway into the margin. For a chip the inset is 0, so its edge is x = 0 and its
        // inside x = 6, short of the centred label.
        const QPoint p = where == QLatin1String("inside") ? QPoint(inset + 6, widget->height() / 2)
                         : where == QLatin1String("edge") ? QPoint(inset, widget->height() / 2)
                                                          : QPoint(inset / 2, widget->height() / 2);
        const QColor actual = board.at(widget, p);
        QVERIFY2(near(actual, expected),
                 qPrintable(actual.name() + QStringLiteral(" at ") + QString::number(p.x())));
    }

    void themeSizes()
    {
        Board board;
        QVERIFY(QTest::qWaitForWindowExposed(&board.window));
        QCOMPARE(board.bar->height(), 76);
        // Found by object name; the check that follows stops the test before a missing label could
        // be dereferenced.
        auto *title = board.bar->findChild<QLabel *>(QStringLiteral("topBarTitle"));
        QVERIFY(title);
        // Tests one flag only, as the alignment may also carry a vertical part.
        QVERIFY(title->alignment() & Qt::AlignHCenter);
        // Read from the palette and not from pixels, because the smoothed edges of letters would
        // blur the colour.
        QCOMPARE(title->palette().color(QPalette::WindowText), QColor(Qt::white));
        // The card's fill stops its margin short of the top edge.
        QVERIFY(near(board.at(board.card, {board.card->width() / 2, 2}), ui::argb(0xFF080B20)));
        // Six pixels further down the fill must have begun, so the margin and border together have
        // to end above row 8.
        QVERIFY(near(board.at(board.card, {board.card->width() / 2, 8}), ui::argb(0xFF151A36)));
    }

    // Raised buttons cast a shadow in their row's colour below them; a chip casts none.
    void buttonsCastTheirShadows_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QColor>("shadow");
        QTest::newRow("text button, elevation 3") << "text" << ui::argb(0xFF794CFF);
        QTest::newRow("filled button, elevation 6") << "filled" << ui::argb(0xFFA15CFF);
        // A default QColor is invalid, which is how this row says that no shadow is expected.
        QTest::newRow("chip, flat") << "chip" << QColor();
    }

    void buttonsCastTheirShadows()
    {
        QFETCH(QString, kind);
        QFETCH(QColor, shadow);
        Board board;
        QVERIFY(QTest::qWaitForWindowExposed(&board.window));
        QPushButton *b = kind == QLatin1String("text")     ? board.textButton
                         : kind == QLatin1String("filled") ? board.filledButton
                                                           : board.chip;
        const QColor ground = ui::argb(0xFF080B20);
        // Two rows past the first one below the button, in the gap between the controls, where
        // only the ground and a shadow can show.
        const QColor below = board.at(b, {b->width() / 2, b->height() + 2});
        // The tolerance is 2 here instead of the usual 6, so that even a faint tint under a flat
        // chip fails.
        if (!shadow.isValid()) {
            QVERIFY2(near(below, ground, 2), qPrintable(below.name()));
            return;
        }
        // Tinted toward the shadow's colour: bluer and redder than the ground, not greener.
        QVERIFY2(below.blue() - ground.blue() >= 8 && below.red() - ground.red() >= 4,
                 qPrintable(below.name()));
        // Separates a violet tint from plain lightening. A tenth of 794CFF laid over 080B20 adds
        // about 11 to red, 6 to green and 22 to blue, while a grey glow would raise green about as
        // much as blue.
        QVERIFY(below.green() - ground.green() < below.blue() - ground.blue());
        // A deeper elevation reaches further down.
        const QColor far = board.at(b, {b->width() / 2, b->height() + 5});
        // Compares two truth values, so it checks both ways: the filled button's shadow must still
        // show 5 pixels down, and the text button's must have all but ended.
        QCOMPARE(far.blue() - ground.blue() >= 3, kind == QLatin1String("filled"));
    }

    // A change of the system's look lays the dark theme again and fades the old picture out
    // over 200 ms, linearly.
    void lookChangeFadesLinearly_data()
    {
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<double>("veil");
        // The expected opacity is 1 - elapsed / 200, so 50 ms gives 0.75. At 200 ms the veil must
        // not merely be transparent but no longer exist, which -1 stands for.
        QTest::newRow("start") << 0 << 1.0;
        QTest::newRow("a quarter") << 50 << 0.75;
        QTest::newRow("half") << 100 << 0.5;
        QTest::newRow("three quarters") << 150 << 0.25;
        QTest::newRow("the end") << 200 << -1.0; // gone
    }

    void lookChangeFadesLinearly()
    {
        QFETCH(int, elapsed);
        QFETCH(double, veil);
        // The fade needs animations switched on. The mode is put back to Off before the results
        // are checked, because a failing check returns at once and would leave it on for later
        // tests.
        ui::AnimationController::setMode(ui::AnimationController::Mode::Normal);
        // The elapsed time is passed to this clock instead of being waited for, so the opacity
        // doesn't depend on how fast the machine is.
        test::VirtualAnimationClock clock;
        Tilmo root;
        root.resize(420, 800);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        // sendEvent() delivers the event before it returns, so it may live on the stack; a posted
        // event would have to be allocated on the heap.
        QEvent change(QEvent::ThemeChange);
        QCoreApplication::sendEvent(&root, &change);
        clock.advance(std::chrono::milliseconds(elapsed), std::chrono::milliseconds(1));
        // Objects given to deleteLater() go only when this event is delivered. Without the flush,
        // a finished veil could still be found as a child.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto *shown = root.findChild<ThemeVeil *>();
        ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
        if (veil < 0) {
            QVERIFY(!shown);
        } else {
            QVERIFY(shown);
            // The allowed 0.02 equals 4 ms of the 200 ms fade, far less than the 0.25 between two
            // rows.
            QVERIFY2(qAbs(shown->opacity() - veil) < 0.02,
                     qPrintable(QString::number(shown->opacity())));
            // The veil must cover the whole root, or part of the new look would show through
            // before the fade.
            QCOMPARE(shown->geometry(), root.rect());
        }
        // Still the one dark theme.
        QCOMPARE(QApplication::palette().color(QPalette::Window), ui::argb(0xFF080B20));
        // The highlight is checked as well as the window colour, since a system palette could
        // happen to share one of them but hardly both.
        QCOMPARE(QApplication::palette().color(QPalette::Highlight), ui::argb(0xFFAE8AFF));
    }

    void translationsLoadOnlyForALanguageThatHasThem()
    {
        // Loading twice adds catalogues again (harmless); a language without any loads none.
        QVERIFY(theme::loadToolkitTranslations(*qApp, QLocale(QLocale::Arabic)) >= 1);
        // Expects exactly zero, so falling back to the catalogues of another language would fail.
        QCOMPARE(theme::loadToolkitTranslations(*qApp, QLocale(QLocale::Zulu)), 0);
    }
};

// Creates the QApplication that the widgets need before the first slot runs.
QTEST_MAIN(TstRoot)
#include "tst_root.moc"
