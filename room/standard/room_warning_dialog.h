#pragma once

class QWidget;

namespace tilmo {

class IncomingWarning;

// The staff warning in a dialog that a tap outside does not close.
void showWarningDialog(QWidget *anchor, const IncomingWarning &warning);

} // namespace tilmo
