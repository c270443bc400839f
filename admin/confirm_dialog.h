#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace tilmo::admin {

// The confirmation dialog: "تأكيد" closes it, then calls `onConfirm` without waiting;
// "إلغاء" or a tap outside closes it without acting.
QCoro::Task<> confirmAction(QWidget *context, QString title, QString message,
                            std::function<void()> onConfirm);

} // namespace tilmo::admin
