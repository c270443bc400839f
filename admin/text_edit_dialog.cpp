/*
 * Shows a dialog with one text field and, on save, passes the text to a callback after closing the
 * dialog; cancelling calls nothing.
 */
#include "admin/text_edit_dialog.h"

#include "admin/admin_dialog.h"
#include "admin/admin_text_field.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tilmo::admin {

QCoro::Task<> openTextEditDialog(QWidget *context, QString fieldLabel,
                                 std::function<void(const QString &)> onSave, QString title,
                                 TextEditOptions options)
{
    auto *dialog = new AdminDialog(title, kit::kDialogGoldEdge, kit::kGold);
    dialog->setObjectName(QStringLiteral("adminTextEditDialog"));
    AdminTextField::Options fieldOptions;
    fieldOptions.initial = options.initial;
    // Obscured text is held to one line whatever was asked; otherwise 0 becomes 1 and 4 stays 4.
    fieldOptions.maxLines = options.obscure ? 1 : std::max(1, options.maxLines);
    fieldOptions.obscure = options.obscure;
    auto *field = new AdminTextField(fieldLabel, fieldOptions);
    dialog->content()->addWidget(field);
    dialog->addCancel();
    QPushButton *save = dialog->addAction(QString::fromUtf8(kit::kSave), ButtonLook::Gold);
    QObject::connect(save, &QPushButton::clicked, dialog, [dialog, field, onSave] {
        const QString text = field->text();
        // Copied to a local, like the text, because closing may destroy the dialog along with this
        // handler and its captures.
        const auto saved = onSave;
        dialog->close();
        // Calling an empty std::function would throw.
        if (saved)
            saved(text);
    });
    co_await dialog->showOver(context);
}

} // namespace tilmo::admin
