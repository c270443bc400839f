#pragma once

#include "admin/admin_buttons.h"
#include "admin/admin_kit.h"
#include "platform/ui/dialog_frame.h"

#include <QString>

#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tilmo::admin {

class FitScroll;

// The panel's alert dialog: dark violet, corner radius 20, an edge and a title in `accent`,
// right to left; content above a row of actions. Showing it waits until it closes.
class AdminDialog : public ui::DialogFrame
{
    Q_OBJECT
public:
    AdminDialog(const QString &title, quint32 edge, quint32 titleColor, int width = 420,
                QWidget *parent = nullptr);
    QVBoxLayout *content() const { return content_; }
    void setTitle(const QString &title);
    // "إلغاء": closes without acting.
    QPushButton *addCancel(const QString &text = QString::fromUtf8(kit::kCancel));
    QPushButton *addAction(const QString &text, ButtonLook look);
    // Shows it on the overlay of `context`; completes when it has closed.
    QCoro::Task<> showOver(QWidget *context);
    void close();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // After fields were shown or hidden: the height its content needs now, about the same
    // centre (the overlay sizes an entry only when it opens and when the window resizes).
    void refit();

private:
    int wantedWidth_;
    QLabel *title_;
    FitScroll *scroll_;
    QVBoxLayout *content_;
    QHBoxLayout *actions_;
};

// Dialogs of the panel that tests can find: the entry on top of the overlay of `context`.
QWidget *topDialog(QWidget *context);

} // namespace tilmo::admin
