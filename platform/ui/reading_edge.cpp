/*
 * Aligns text inputs through an event filter on the application, which passes widgets to
 * placeAtReadingEdge() when they are polished or change direction. Line edits are aligned
 * directly, text boxes through their document's default text option. Either way an alignment
 * chosen elsewhere is left alone and the vertical part is kept. A dynamic property marks the
 * inputs aligned here, so a later pass can move them again.
 */
#include "platform/ui/reading_edge.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>

namespace tilmo::ui {

namespace {

constexpr char kPlacedProperty[] = "tilmoReadingEdge";

// Alignments an input has when nobody chose one: the leading side, which Qt turns by the text's
// own direction. Ours are marked, so a change of direction can undo them.
bool isDefaultOrOurs(const QWidget *input, Qt::Alignment horizontal)
{
    // A right edge set here no longer equals AlignLeading; without the mark it would pass for a
    // chosen alignment and stay after a change back to left-to-right.
    if (input->property(kPlacedProperty).toBool())
        return true;
    return horizontal == Qt::AlignLeading;
}

Qt::Alignment edgeFor(const QWidget *input)
{
    // AlignAbsolute keeps right as right; without it Qt mirrors AlignRight to the left in a
    // right-to-left layout.
    return input->isRightToLeft() ? (Qt::AlignRight | Qt::AlignAbsolute) : Qt::AlignLeading;
}

void placeDocument(QWidget *input, QTextDocument *document)
{
    QTextOption option = document->defaultTextOption();
    const Qt::Alignment horizontal =
        option.alignment() & (Qt::AlignHorizontal_Mask | Qt::AlignAbsolute);
    if (!isDefaultOrOurs(input, horizontal))
        return;
    const Qt::Alignment edge = edgeFor(input);
    // Already in place: the document is not laid out again, and an input that never needed moving
    // stays unmarked.
    if (horizontal == edge)
        return;
    option.setAlignment((option.alignment() & Qt::AlignVertical_Mask) | edge);
    document->setDefaultTextOption(option);
    input->setProperty(kPlacedProperty, true);
}

class ReadingEdgeFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Polish || type == QEvent::LayoutDirectionChange) &&
            watched->isWidgetType())
            placeAtReadingEdge(static_cast<QWidget *>(watched));
        // False lets the event go on to the widget.
        return false;
    }
};

} // namespace

void placeAtReadingEdge(QWidget *input)
{
    if (auto *line = qobject_cast<QLineEdit *>(input)) {
        const Qt::Alignment alignment = line->alignment();
        const Qt::Alignment horizontal = alignment & (Qt::AlignHorizontal_Mask | Qt::AlignAbsolute);
        if (!isDefaultOrOurs(line, horizontal))
            return;
        const Qt::Alignment edge = edgeFor(line);
        if (horizontal != edge) {
            line->setAlignment((alignment & Qt::AlignVertical_Mask) | edge);
            line->setProperty(kPlacedProperty, true);
        }
    } else if (auto *box = qobject_cast<QPlainTextEdit *>(input)) {
        placeDocument(box, box->document());
    } else if (auto *rich = qobject_cast<QTextEdit *>(input)) {
        placeDocument(rich, rich->document());
    }
}

void installReadingEdgeInputs(QApplication &app)
{
    static ReadingEdgeFilter *filter = nullptr;
    if (filter)
        return;
    filter = new ReadingEdgeFilter(&app);
    app.installEventFilter(filter);
}

} // namespace tilmo::ui
