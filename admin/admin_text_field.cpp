/*
 * Puts a one-line or a several-line editor behind a single widget. The constructor makes the
 * choice once; from then on exactly one of line_ and multi_ is set, and the accessors branch on
 * line_. Both editors report through textEdited, but the one-line editor does so only for the
 * user's own edits, while the several-line one also does so after setText.
 */
#include "admin/admin_text_field.h"

#include "admin/admin_kit.h"
#include "platform/ui/fonts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

namespace tilmo::admin {

namespace {
constexpr int kFieldRadius = 14;
constexpr qreal kFieldLabelSize = 12;
} // namespace

AdminTextField::AdminTextField(const QString &label, Options options, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (!label.isEmpty())
        column->addWidget(plainLabel(label, kit::kGoldPale, kFieldLabelSize, 600));
    const QString fieldCss = QStringLiteral("background:%1;color:white;border:1px solid %2;"
                                            "border-radius:%3px;padding:8px 10px;")
                                 .arg(ui::css(kit::kFieldFill), ui::css(kit::kFieldEdge))
                                 .arg(kFieldRadius);
    // Hidden text gets the one-line editor even when maxLines is larger, because the password echo
    // mode exists only on QLineEdit.
    if (options.obscure || options.maxLines <= 1) {
        line_ = new QLineEdit(options.initial, this);
        line_->setFont(ui::cairo(14, 500));
        line_->setStyleSheet(QStringLiteral("QLineEdit{") + fieldCss + QLatin1Char('}'));
        line_->setPlaceholderText(options.hint);
        // Numbers and Latin text too start at the panel's reading edge.
        line_->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        if (options.obscure)
            line_->setEchoMode(QLineEdit::Password);
        // This only guides input methods. No validator is set, so text() can still hold other
        // characters.
        if (options.digitsOnly)
            line_->setInputMethodHints(Qt::ImhDigitsOnly);
        connect(line_, &QLineEdit::textEdited, this, &AdminTextField::textEdited);
        column->addWidget(line_);
    } else {
        multi_ = new QPlainTextEdit(this);
        // Paragraphs start at the reading edge of the right-to-left panel, as the one-line
        // fields do.
        QTextOption paragraph = multi_->document()->defaultTextOption();
        paragraph.setTextDirection(Qt::RightToLeft);
        paragraph.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        multi_->document()->setDefaultTextOption(paragraph);
        multi_->setPlainText(options.initial);
        multi_->setFont(ui::cairo(14, 500));
        multi_->setStyleSheet(QStringLiteral("QPlainTextEdit{") + fieldCss + QLatin1Char('}'));
        multi_->setPlaceholderText(options.hint);
        const int line = multi_->fontMetrics().lineSpacing();
        // The font must be set before the line spacing is read. With a spacing of 26 and maxLines
        // 3 the height is 26 * 3 + 24 = 102 pixels; longer text scrolls inside.
        multi_->setFixedHeight(line * options.maxLines + 24);
        // Connected after the initial text is in place, so building the field emits nothing.
        connect(multi_, &QPlainTextEdit::textChanged, this,
                [this] { Q_EMIT textEdited(multi_->toPlainText()); });
        column->addWidget(multi_);
    }
}

// This body runs before QWidget deletes its children, so line_ still points to a live editor.
AdminTextField::~AdminTextField()
{
    // A hidden text leaves nothing behind in the editor's buffers.
    if (line_ && line_->echoMode() == QLineEdit::Password)
        line_->clear();
}

QString AdminTextField::text() const
{
    return line_ ? line_->text() : multi_->toPlainText();
}

void AdminTextField::setText(const QString &text)
{
    if (line_)
        line_->setText(text);
    else
        multi_->setPlainText(text);
}

QWidget *AdminTextField::editor() const
{
    return line_ ? static_cast<QWidget *>(line_) : static_cast<QWidget *>(multi_);
}

} // namespace tilmo::admin
