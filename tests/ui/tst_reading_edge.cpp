// Text inputs start at the reading edge of their screen: in a right-to-left screen the caret of
// an empty field and the far end of what is typed sit at the right, whatever the text's first
// letter, in one-line fields and multi-line boxes alike, the app's own and plain ones. An input
// that chose its own alignment keeps it, and a left-to-right screen keeps its left edge.

#include "admin/admin_text_field.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/app_frame.h"
#include "platform/ui/overlay.h"
#include "room/standard/room_dock.h"
#include "room/standard/user_dialogs.h"
#include "shell/identity_login.h"
#include "shell/session_records.h"
#include "tests/support/test_env.h"
#include "vip/vip_profile_widgets.h"

#include <QApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <optional>

using namespace tilmo;

namespace {

// How far from an edge the caret may stand and still be at it (frame, margins, padding).
constexpr int kEdgeSlack = 28;

// Where checkEdge expects the caret to stand in the input, in physical terms: Right stays right
// whatever the layout direction.
enum class Edge { Right, Left, Centre };

// An input placed in a window as a screen of the app places it.
struct Placed
{
    // Owns the input through Qt's parent link, so `input` is a borrowed pointer that is valid only
    // while this window lives. The unique_ptr also makes Placed move-only.
    std::unique_ptr<QWidget> window;
    QWidget *input = nullptr;
};
using Maker = std::function<Placed()>;

// Takes over `input`: adding it to the window's layout makes the window its parent. The direction
// is set on the window and not on the input, which inherits it as it would on a real screen.
Placed inWindow(QWidget *input, Qt::LayoutDirection direction = Qt::RightToLeft)
{
    Placed p;
    p.window = std::make_unique<QWidget>();
    p.window->setLayoutDirection(direction);
    p.window->resize(420, 300);
    auto *column = new QVBoxLayout(p.window.get());
    column->addWidget(input);
    column->addStretch();
    p.input = input;
    return p;
}

// Finds the widget that really holds the caret: `w` itself, or the first editor among its
// descendants at any depth, as for fields that wrap one. Returns null if there is none; setText
// then does nothing, and the test's QVERIFY on `p.input` reports it.
QWidget *editorOf(QWidget *w)
{
    auto isEditor = [](QWidget *x) {
        return qobject_cast<QLineEdit *>(x) || qobject_cast<QPlainTextEdit *>(x) ||
               qobject_cast<QTextEdit *>(x);
    };
    if (isEditor(w))
        return w;
    for (QWidget *child : w->findChildren<QWidget *>())
        if (isEditor(child))
            return child;
    return nullptr;
}

void setText(QWidget *input, const QString &text)
{
    if (auto *line = qobject_cast<QLineEdit *>(input))
        line->setText(text);
    else if (auto *box = qobject_cast<QPlainTextEdit *>(input))
        box->setPlainText(text);
    else if (auto *rich = qobject_cast<QTextEdit *>(input))
        rich->setPlainText(text);
}

// The caret's x in the input at `position`.
int caretX(QWidget *input, int position)
{
    // Moves the field's real cursor, then asks for its rectangle through the input method query,
    // since QLineEdit::cursorRect is protected.
    if (auto *line = qobject_cast<QLineEdit *>(input)) {
        line->setCursorPosition(position);
        return line->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    }
    // A generic lambda, because QPlainTextEdit and QTextEdit have no common base that offers these
    // cursor calls.
    auto caretIn = [position](auto *box) {
        QTextCursor c = box->textCursor();
        c.setPosition(position);
        // textCursor() returns a copy, so the moved cursor has to be set back before cursorRect()
        // reflects it.
        box->setTextCursor(c);
        // cursorRect() is in viewport coordinates; mapping to the box adds the frame and margins,
        // so that x can be compared with the input's full width.
        return box->viewport()->mapTo(box, box->cursorRect().center()).x();
    };
    if (auto *box = qobject_cast<QPlainTextEdit *>(input))
        return caretIn(box);
    // The last case is not tested for: callers must pass one of the three editor kinds, or the
    // cast gives null here.
    return caretIn(qobject_cast<QTextEdit *>(input));
}

// Counted in UTF-16 units, as caret positions are: "hello all" has length 9 and caret positions 0
// to 9.
int textLength(QWidget *input)
{
    if (auto *line = qobject_cast<QLineEdit *>(input))
        return int(line->text().size());
    if (auto *box = qobject_cast<QPlainTextEdit *>(input))
        return int(box->toPlainText().size());
    return int(qobject_cast<QTextEdit *>(input)->toPlainText().size());
}

} // namespace

// Lets QTest keep these types in its data columns. The macro has to stand outside every namespace,
// after the types are defined.
Q_DECLARE_METATYPE(Maker)
Q_DECLARE_METATYPE(Edge)

class TstReadingEdge : public QObject
{
    Q_OBJECT
    std::unique_ptr<ui::AppFrame> frame;
    // Holds the running question from askWarning beyond the row's own slot; cleanup() drops it.
    std::optional<QCoro::Task<std::optional<QString>>> warning;

private Q_SLOTS:
    void initTestCase()
    {
        test::initAppEnvironment();
        // Puts an in-memory store in place before any row builds a screen.
        setProtectedStore(std::make_shared<MemoryKeyValueStore>());
    }

    void cleanup()
    {
        // The frame, with any dialog still open in it, is destroyed while the task object still
        // exists; the task goes second.
        frame.reset();
        warning.reset();
    }

    void inputsStartAtTheReadingEdge_data()
    {
        // A row holds a function and not a widget, because all rows are built before the first one
        // runs; each input is then made only for its own row.
        QTest::addColumn<Maker>("make");
        QTest::addColumn<Edge>("edge");
        const QList<std::pair<const char *, Maker>> rightToLeft{
            {"line edit",
             [] {
                 return inWindow(new QLineEdit);
             }},
            {"plain text box",
             [] {
                 return inWindow(new QPlainTextEdit);
             }},
            {"rich text box",
             [] {
                 return inWindow(new QTextEdit);
             }},
            {"composer",
             [] {
                 auto *field = new ComposerField;
                 field->setFrame(false);
                 return inWindow(field);
             }},
            {"profile editor, one line",
             [] {
                 return inWindow(new vipprofile::EditField(QStringLiteral("الاسم"), false, 1));
             }},
            {"profile editor, several lines",
             [] {
                 return inWindow(new vipprofile::EditField(QStringLiteral("نبذة"), false, 4));
             }},
            {"admin field, several lines",
             [] {
                 admin::AdminTextField::Options options;
                 options.maxLines = 3;
                 return inWindow(new admin::AdminTextField(QStringLiteral("الترحيب"), options));
             }},
        };
        // The "Latin first" text would start at the left if the alignment followed the first
        // strong letter; the empty one checks the caret before anything is typed. Seven inputs by
        // four texts give 28 rows, all expected at the right.
        const QList<std::pair<const char *, QString>> texts{
            {"empty", QString()},
            {"Arabic", QStringLiteral("أهلاً بالجميع")},
            {"Latin", QStringLiteral("hello all")},
            {"Latin first", QStringLiteral("sara_admin أهلاً")},
        };
        for (const auto &[name, make] : rightToLeft)
            for (const auto &[textName, text] : texts)
                QTest::addRow("%s, %s", name, textName) << Maker([make, text] {
                    Placed p = make();
                    // Swaps a wrapping field for the editor inside it, which is what setText and
                    // caretX can work with.
                    p.input = editorOf(p.input);
                    setText(p.input, text);
                    return p;
                }) << Edge::Right;
        // Its own choice stays.
        QTest::newRow("a centred code") << Maker([] {
            auto *line = new QLineEdit;
            // Chosen before the field enters its right-to-left window, so the row shows that an
            // existing alignment survives being placed there.
            line->setAlignment(Qt::AlignCenter);
            return inWindow(line);
        }) << Edge::Centre;
        // A left-to-right screen keeps its own reading edge.
        for (const auto &[textName, text] : texts)
            QTest::addRow("left to right, %s", textName) << Maker([text] {
                // The Arabic text runs here too and must still reach the left edge.
                Placed p = inWindow(new QPlainTextEdit, Qt::LeftToRight);
                setText(p.input, text);
                return p;
            }) << Edge::Left;
    }

    void inputsStartAtTheReadingEdge()
    {
        QFETCH(Maker, make);
        QFETCH(Edge, edge);
        Placed p = make();
        QVERIFY(p.input);
        p.window->show();
        // The caret positions depend on the laid-out width, so measuring waits until the window is
        // exposed.
        QVERIFY(QTest::qWaitForWindowExposed(p.window.get()));
        checkEdge(p.input, edge);
        // The direction of the screen changes: the input follows.
        if (edge == Edge::Right && p.window->isRightToLeft() &&
            p.input->property("tilmoReadingEdge").toBool()) {
            // Reached only by inputs that carry a true `tilmoReadingEdge` property; the centred
            // and left-to-right rows stop before this.
            p.window->setLayoutDirection(Qt::LeftToRight);
            QApplication::processEvents();
            // After the flip only an empty input is measured; with text in it, nothing more is
            // checked.
            if (textLength(p.input) == 0)
                checkEdge(p.input, Edge::Left);
        }
    }

    // The app's screens with their inputs, as a user meets them.
    void theAppsInputsStartAtTheReadingEdge_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        // Three texts for each of three fields, nine rows in all.
        for (const QString &text :
             {QString(), QStringLiteral("Hi there"), QStringLiteral("كفى إزعاجاً")}) {
            QTest::addRow("warning, \"%s\"", qPrintable(text)) << "warning"
                                                               << "warningText" << text;
            QTest::addRow("sign-in name, \"%s\"", qPrintable(text)) << "signIn"
                                                                    << "nicknameInput" << text;
            QTest::addRow("sign-in room password, \"%s\"", qPrintable(text))
                << "signIn"
                << "roomPasswordInput" << text;
        }
    }

    void theAppsInputsStartAtTheReadingEdge()
    {
        QFETCH(QString, screen);
        QFETCH(QString, field);
        QFETCH(QString, text);
        frame = std::make_unique<ui::AppFrame>();
        frame->resize(420, 800);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        // An empty screen goes in first, so that the sign-in screen is pushed over another route.
        // Transition::none() leaves out the animation.
        frame->navigator()->pushRoute(new QWidget, ui::Transition::none());
        if (screen == QLatin1String("warning")) {
            // The task is stored and not awaited: the dialog has to stay open while its input is
            // measured.
            warning.emplace(askWarning(frame.get(), QStringLiteral("sara_admin")));
        } else {
            // The room is marked protected, and the roomPasswordInput rows wait for that field.
            const RoomInfo room(QJsonObject{{QStringLiteral("id"), 2},
                                            {QStringLiteral("name"), QStringLiteral("سهرة")},
                                            {QStringLiteral("protected"), true}});
            frame->navigator()->pushRoute(
                new IdentityLogin(room, QStringLiteral("http://127.0.0.1:1"),
                                  [](LoginRequest) -> QCoro::Task<SessionInfo> {
                                      // The test fills in a field and never submits, so an empty
                                      // session is enough for this callback.
                                      co_return SessionInfo(QJsonObject{});
                                  }),
                ui::Transition::none());
        }
        QWidget *input = nullptr;
        QVERIFY(test::waitUntil([&] {
            // Looked up afresh on each try, because the field may not exist yet or may still be
            // hidden.
            input = frame->findChild<QWidget *>(field);
            return input && input->isVisible();
        }));
        setText(input, text);
        QApplication::processEvents();
        // The name ends in the script number of the text's first letter, or 0 for no text, which
        // keeps the three texts' pictures apart without putting the text in a file name.
        test::saveScreenshot(frame.get(), QStringLiteral("reading_edge_%1_%2_%3")
                                              .arg(screen, field)
                                              .arg(text.isEmpty() ? 0 : text.at(0).script()));
        // The field's icon stands at its right end: the caret comes next to it.
        checkEdge(input, Edge::Right, 64);
    }

private:
    // Walks the caret through every position and compares the extremes with the wanted edge. It
    // leaves the cursor at the end of the text. A failed QVERIFY2 returns from this helper only,
    // so the caller carries on, though the row is already marked as failed.
    static void checkEdge(QWidget *input, Edge edge, int slack = kEdgeSlack)
    {
        // The ends of the text as drawn, whatever the order of its runs.
        const int length = textLength(input);
        int first = caretX(input, 0);
        int last = first;
        // In mixed text the logical start and end may both lie inside the line, so the leftmost
        // and rightmost x are kept. An empty input skips the loop and has the one x of position 0.
        for (int i = 1; i <= length; ++i) {
            const int x = caretX(input, i);
            first = std::min(first, x);
            last = std::max(last, x);
        }
        const int w = input->width();
        const QByteArray where = QByteArray::number(first) + " … " + QByteArray::number(last) +
                                 " in " + QByteArray::number(w);
        switch (edge) {
        case Edge::Right:
            // For an input 400 wide the rightmost caret must be at 372 or beyond with the default
            // slack of 28, and at 336 or beyond with 64.
            QVERIFY2(std::max(first, last) >= w - slack, where.constData());
            break;
        case Edge::Left:
            // Uses the fixed slack; the `slack` argument counts for the right edge only.
            QVERIFY2(std::min(first, last) <= kEdgeSlack, where.constData());
            break;
        case Edge::Centre:
            // Looks at the leftmost caret alone, which suffices for the one centred row because
            // its field is empty. At a width of 400 it may stand from 172 to 228.
            QVERIFY2(std::abs(first - w / 2) <= kEdgeSlack, where.constData());
            break;
        }
    }
};

QTEST_MAIN(TstReadingEdge)
#include "tst_reading_edge.moc"
