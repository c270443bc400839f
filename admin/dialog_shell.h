#pragma once

#include <QColor>
#include <QFrame>
#include <QString>
#include <QVariant>

#include "admin/admin_kit.h"
#include "platform/ui/elided_label.h"

#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The form dialogs of the accounts and VIP tabs: the panel's dialog look (AdminDialog's fill,
// corner and field colours) with a scrolling column of fields, a row of buttons at the end,
// and a result the opener receives when it closes.
namespace tilmo::admin {

namespace dialogshell {
inline constexpr quint32 kFill = kit::kDialogFill;
inline constexpr qreal kRadius = 20;
inline constexpr qreal kBorderWidth = 1.4;
inline constexpr quint32 kFieldFill = kit::kFieldFill;
inline constexpr int kFieldRadius = 14;
inline constexpr int kPad = 20;
inline constexpr int kGap = 8;
inline constexpr int kWidth = 440;
inline constexpr qreal kTitleSize = 16;
inline constexpr int kTitleIcon = 22;
inline constexpr qreal kLabelSize = 12.5;
inline constexpr quint32 kLabel = kit::kSoft;
inline constexpr quint32 kGoldButton = kit::kGoldButton;
inline constexpr quint32 kOnGold = kit::kOnGoldButton;
} // namespace dialogshell

class DialogShell : public QFrame
{
    Q_OBJECT
public:
    DialogShell(const char *objectName, QColor border, const QString &title,
                QWidget *parent = nullptr);

    void setBorder(QColor border);
    QColor border() const { return border_; }
    // One line, cut with an ellipsis.
    ui::ElidedLabel *title() const { return title_; }
    void setTitleColor(QColor color);
    // An icon before the title; a second call changes it.
    void setTitleIcon(const QString &icon, QColor color);
    QVBoxLayout *column() const { return column_; }
    QHBoxLayout *buttons() const { return buttons_; }
    QScrollArea *scroll() const { return scroll_; }

    // A caption above a filled one-line field; `secret` hides what is typed and keeps it out
    // of input-method history.
    QLineEdit *addField(const char *objectName, const QString &label, const QString &text = {},
                        bool secret = false);
    QLabel *addCaption(const QString &text);
    // "text" (cancel), "gold", or a fill colour of its own.
    QPushButton *addButton(const char *objectName, const QString &text, const QString &look);
    QPushButton *addFilledButton(const char *objectName, const QString &text, QColor fill,
                                 QColor textColor);
    static void setButtonFill(QPushButton *button, QColor fill, QColor textColor);

    // Shows the dialog over the window that holds `context`; the result it closes with, none
    // when dismissed. Without a window layer the dialog is dropped.
    static QCoro::Task<QVariant> present(QWidget *context, DialogShell *dialog,
                                         int maxWidth = dialogshell::kWidth);
    // Closes the dialog with `result`.
    void finish(const QVariant &result = {});

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor border_;
    ui::ElidedLabel *title_;
    QWidget *titleIcon_ = nullptr;
    QHBoxLayout *titleRow_;
    QScrollArea *scroll_;
    QVBoxLayout *column_;
    QHBoxLayout *buttons_;
};

} // namespace tilmo::admin
