#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

namespace tilmo {

// Asks whether to leave the room: true for "خروج", false for "البقاء" or a dismissal.
QCoro::Task<bool> askLeaveConfirmation(QWidget *context);

} // namespace tilmo
