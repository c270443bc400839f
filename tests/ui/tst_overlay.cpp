// The overlay under bursts: many entries opened and closed in one turn, contents deleted from
// outside, and the window going away with entries still open.

#include "platform/ui/animation_controller.h"
#include "platform/ui/app_frame.h"
#include "platform/ui/overlay.h"
#include "platform/ui/sheet.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <memory>

using namespace tilmo;
using Mode = ui::AnimationController::Mode;

namespace {

// A warning-like dialog: a text and a button that closes its own entry.
QWidget *dialog(int n)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->addWidget(new QLabel(QStringLiteral("warning %1").arg(n), box));
    auto *seen = new QPushButton(QStringLiteral("seen"), box);
    seen->setObjectName(QStringLiteral("seen"));
    QObject::connect(seen, &QPushButton::clicked, box, [seen] { ui::Overlay::closeEntryOf(seen); });
    column->addWidget(seen);
    return box;
}

// A form dialog: a title, then the controls `layout` names in order: "label", "button",
// "line", "multi", "readonly" (a line one cannot type into), "hidden" (a line not shown).
// Each text control is named after its place ("line1", "multi2" ...).
QWidget *form(const QString &layout)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->addWidget(new QLabel(QStringLiteral("title"), box));
    int n = 0;
    for (const QString &kind : layout.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = kind + QString::number(++n);
        QWidget *w = nullptr;
        if (kind == QLatin1String("label")) {
            w = new QLabel(name, box);
        } else if (kind == QLatin1String("button")) {
            w = new QPushButton(name, box);
        } else if (kind == QLatin1String("multi")) {
            w = new QPlainTextEdit(box);
        } else {
            auto *line = new QLineEdit(box);
            line->setReadOnly(kind == QLatin1String("readonly"));
            w = line;
        }
        w->setObjectName(name);
        column->addWidget(w);
        if (kind == QLatin1String("hidden"))
            w->hide();
    }
    return box;
}

QString typedInto(QWidget *root, const QString &name)
{
    QWidget *w = root->findChild<QWidget *>(name);
    if (auto *line = qobject_cast<QLineEdit *>(w))
        return line->text();
    if (auto *multi = qobject_cast<QPlainTextEdit *>(w))
        return multi->toPlainText();
    return {};
}

// Keys as a user types them, to whatever has the focus now; letters QTest has no key for go
// as key events that carry their text, as an Arabic keyboard sends them.
void typeKeys(const QString &text)
{
    QWidget *focused = QApplication::focusWidget();
    QVERIFY2(focused, "nothing has the keyboard focus");
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80)
            QTest::keyClick(focused, ch.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, focused, Qt::Key_unknown, QString(ch),
                                Qt::NoModifier);
    }
}

QCoro::Task<> awaitShown(ui::Overlay *overlay, QWidget *content, int *settled)
{
    co_await overlay->show(content);
    ++*settled;
}

} // namespace

class TstOverlay : public QObject
{
    Q_OBJECT

    std::unique_ptr<ui::AppFrame> frame;

    ui::Overlay *openFrame()
    {
        frame = std::make_unique<ui::AppFrame>();
        frame->resize(800, 600);
        frame->show();
        return frame->overlay();
    }

private Q_SLOTS:
    void initTestCase() { test::initAppEnvironment(); }
    void cleanup()
    {
        frame.reset();
        ui::AnimationController::setMode(Mode::Off);
    }

    void floodOfEntriesOpenedAndClosedInBursts_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::newRow("animations off") << Mode::Off;
        QTest::newRow("entrance animations running") << Mode::Normal;
    }

    // Hundreds of dialogs in a burst, closed every way there is while their entrances run.
    void floodOfEntriesOpenedAndClosedInBursts()
    {
        QFETCH(Mode, mode);
        ui::AnimationController::setMode(mode);
        ui::Overlay *overlay = openFrame();
        constexpr int kBurst = 400;
        int settled = 0;
        std::vector<QPointer<QWidget>> shown;
        for (int i = 0; i < kBurst; ++i) {
            QWidget *content = dialog(i);
            shown.emplace_back(content);
            if (i % 2)
                overlay->open(content);
            else
                awaitShown(overlay, content, &settled);
        }
        QCOMPARE(overlay->entryCount(), kBurst);
        for (int i = 0; i < kBurst; ++i) {
            QWidget *content = shown[std::size_t(i)];
            QVERIFY(content);
            switch (i % 4) {
            case 0: // its own button
                content->findChild<QPushButton *>(QStringLiteral("seen"))->click();
                break;
            case 1: // deleted by whoever made it
                delete content;
                break;
            case 2: // the overlay's own close
                QVERIFY(overlay->close(content, i));
                break;
            case 3: // deleted later, as a closing screen does
                content->deleteLater();
                break;
            }
            if (i % 50 == 0)
                QCoreApplication::processEvents();
        }
        QVERIFY(test::waitUntil([&] { return overlay->entryCount() == 0; }));
        QVERIFY(test::waitUntil([&] { return settled == kBurst / 2; }));
        QVERIFY(!overlay->isVisible());
        // The overlay still works after the burst.
        overlay->open(dialog(-1));
        QCOMPARE(overlay->entryCount(), 1);
        QVERIFY(overlay->back());
        QCOMPARE(overlay->entryCount(), 0);
    }

    // Contents that close one another while their entries are being closed.
    void entriesClosingOthersFromTheirCloseSignal()
    {
        ui::AnimationController::setMode(Mode::Normal);
        ui::Overlay *overlay = openFrame();
        std::vector<QPointer<QWidget>> contents;
        for (int i = 0; i < 30; ++i) {
            contents.emplace_back(dialog(i));
            overlay->open(contents.back());
        }
        // Closing one entry deletes the next one down, which closes the next, and so on.
        connect(overlay, &ui::Overlay::entryClosed, overlay, [&](QWidget *closed) {
            for (std::size_t i = 1; i < contents.size(); ++i)
                if (contents[i] == closed && contents[i - 1])
                    delete contents[i - 1].data();
        });
        QVERIFY(overlay->close(contents.back()));
        QCOMPARE(overlay->entryCount(), 0);
    }

    void windowClosedWithEntriesOpen_data()
    {
        QTest::addColumn<int>("open");
        QTest::addColumn<Mode>("mode");
        QTest::newRow("one") << 1 << Mode::Off;
        QTest::newRow("three") << 3 << Mode::Off;
        QTest::newRow("twelve, entering") << 12 << Mode::Normal;
        QTest::newRow("two hundred, entering") << 200 << Mode::Normal;
    }

    void windowClosedWithEntriesOpen()
    {
        QFETCH(int, open);
        QFETCH(Mode, mode);
        ui::AnimationController::setMode(mode);
        ui::Overlay *overlay = openFrame();
        int settled = 0;
        std::vector<QPointer<QWidget>> contents;
        for (int i = 0; i < open; ++i) {
            contents.emplace_back(dialog(i));
            awaitShown(overlay, contents.back(), &settled);
        }
        QCoreApplication::processEvents();
        frame.reset();
        for (const auto &c : contents)
            QVERIFY(!c); // each went with the window
        // Every awaiting caller is told, once.
        QVERIFY(test::waitUntil([&] { return settled == open; }));
        QTest::qWait(20);
        QCOMPARE(settled, open);
    }

    void foundFromTheWindowThatHostsTheFrame()
    {
        // The app's frame sits inside the engine's view, which is the top-level window: a
        // control that asks from its window() must still reach the frame's layer.
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        auto *inner = new ui::AppFrame(&host);
        column->addWidget(inner);
        auto *control = new QPushButton(inner);
        host.resize(640, 480);
        host.show();
        QCOMPARE(control->window(), &host);
        QCOMPARE(ui::AppFrame::of(control), inner);
        QCOMPARE(ui::Overlay::of(control->window()), inner->overlay());
        QCOMPARE(ui::Overlay::of(&host), inner->overlay());
        // A window without a frame has no layer.
        QWidget bare;
        QVERIFY(!ui::Overlay::of(&bare));
    }

    void keysTypedIntoANewDialogReachItsFirstField_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("field"); // empty: no field, the dialog itself has the focus
        QTest::newRow("one line below a label and a button") << "label,button,line"
                                                             << "line3";
        QTest::newRow("several lines first") << "multi,line"
                                             << "multi1";
        QTest::newRow("a read-only line is passed over") << "readonly,line"
                                                         << "line2";
        QTest::newRow("a hidden line is passed over") << "hidden,line,line"
                                                      << "line2";
        QTest::newRow("no field") << "label,button"
                                  << "";
    }

    void keysTypedIntoANewDialogReachItsFirstField()
    {
        QFETCH(QString, layout);
        QFETCH(QString, field);
        ui::Overlay *overlay = openFrame();
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        QWidget *box = form(layout);
        overlay->open(box);
        if (field.isEmpty()) {
            QCOMPARE(QApplication::focusWidget(), box);
            return;
        }
        typeKeys(QStringLiteral("سر 12"));
        QCOMPARE(typedInto(box, field), QStringLiteral("سر 12"));
    }

    void closingADialogGivesTheFocusBackWhereItWas()
    {
        ui::Overlay *overlay = openFrame();
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        QWidget *first = form(QStringLiteral("line,line"));
        overlay->open(first);
        // The user moved on to the second field before another dialog opened over this one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        typeKeys(QStringLiteral("ab"));
        QWidget *second = form(QStringLiteral("button,line"));
        overlay->open(second);
        typeKeys(QStringLiteral("cd"));
        QCOMPARE(typedInto(second, QStringLiteral("line2")), QStringLiteral("cd"));
        QVERIFY(overlay->close(second));
        typeKeys(QStringLiteral("e"));
        QCOMPARE(typedInto(first, QStringLiteral("line1")), QString());
        QCOMPARE(typedInto(first, QStringLiteral("line2")), QStringLiteral("abe"));
    }

    void outsideTextShowsAsTyped_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("snack bar") << "snackBar";
        QTest::newRow("sheet title") << "sheetTitle";
    }

    void outsideTextShowsAsTyped()
    {
        // Markup from a nickname or a server text is shown as the characters it is.
        QFETCH(QString, where);
        ui::Overlay *overlay = openFrame();
        const QString markup = QStringLiteral("<img src=\"/etc/hosts\"><b>forged</b>");
        std::unique_ptr<ui::Sheet> sheet;
        if (where == QLatin1String("snackBar"))
            overlay->showSnackBar(markup, std::chrono::milliseconds(2000),
                                  ui::Overlay::SnackBarTone::Neutral);
        else
            sheet = std::make_unique<ui::Sheet>(markup);
        QWidget *root = sheet ? static_cast<QWidget *>(sheet.get()) : frame.get();
        auto *label = root->findChild<QLabel *>(where);
        QVERIFY(label);
        QCOMPARE(label->text(), markup);
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }
};

QTEST_MAIN(TstOverlay)
#include "tst_overlay.moc"
