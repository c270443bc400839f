/*
 * Declares a labelled input that owns one child editor and hides which kind it is behind text,
 * setText and editor.
 */
#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

namespace tilmo::admin {

// A filled field with its label above: one line, several lines, or hidden text.
class AdminTextField : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QString initial;
        // Above 1 this also sets the height of the several-line editor, counted in text lines.
        int maxLines = 1;
        bool obscure = false;
        bool digitsOnly = false;
        QString hint;
    };
    AdminTextField(const QString &label, Options options, QWidget *parent = nullptr);
    ~AdminTextField() override;
    QString text() const;
    void setText(const QString &text);
    // Null when the several-line editor was built; textEdit() is null in the opposite case.
    QLineEdit *lineEdit() const { return line_; }
    QPlainTextEdit *textEdit() const { return multi_; }
    QWidget *editor() const;

Q_SIGNALS:
    void textEdited(const QString &text);

private:
    QLineEdit *line_ = nullptr;
    QPlainTextEdit *multi_ = nullptr;
};

} // namespace tilmo::admin
