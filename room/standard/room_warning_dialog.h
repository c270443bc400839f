#pragma once

#include <functional>

class QWidget;

namespace tilmo {

class IncomingWarning;

// The staff warning in a dialog that a tap outside does not close; `acknowledged` runs when
// its button closes it.
void showWarningDialog(QWidget *anchor, const IncomingWarning &warning,
                       std::function<void()> acknowledged = {});

} // namespace tilmo
