/*
 * Builds a red-edged dialog with a message and two buttons, then awaits it over the context
 * widget. The confirm slot closes the dialog first and runs the action afterwards, from its own
 * copy of the callback.
 */
#include "admin/confirm_dialog.h"

#include "admin/admin_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tilmo::admin {

QCoro::Task<> confirmAction(QWidget *context, QString title, QString message,
                            std::function<void()> onConfirm)
{
    auto *dialog = new AdminDialog(title, kit::kDialogRedEdge, kit::kRed);
    dialog->setObjectName(QStringLiteral("adminConfirmDialog"));
    dialog->content()->addWidget(plainLabel(message, kit::kSoft, 14, 500));
    dialog->addCancel();
    QPushButton *ok = dialog->addAction(QString::fromUtf8(kit::kConfirm), ButtonLook::Danger);
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, onConfirm] {
        const auto confirmed = onConfirm; // the dialog and this slot go with the close
        dialog->close();
        // Calling an empty std::function throws, so without a callback confirming only closes the
        // dialog.
        if (confirmed)
            confirmed();
    });
    co_await dialog->showOver(context);
}

} // namespace tilmo::admin
