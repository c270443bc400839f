#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace tilmo::admin {

struct TextEditOptions
{
    QString initial;
    int maxLines = 1;
    bool obscure = false;
};
// One text field: "حفظ" closes it, then hands the text as typed (untrimmed) to `onSave`.
// The text is gone with the dialog.
QCoro::Task<> openTextEditDialog(QWidget *context, QString fieldLabel,
                                 std::function<void(const QString &)> onSave, QString title,
                                 TextEditOptions options = {});

} // namespace tilmo::admin
