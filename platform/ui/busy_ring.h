#pragma once

#include <QColor>

class QWidget;

// A control whose work takes a while (leaving a room) says so: a ring turns around it until
// the work ends. The control itself is left as it is; callers usually disable it meanwhile.
namespace tilmo::ui {

// Shows or takes away the ring over `control`, in `color`, around its round face (the
// largest circle that fits inside it).
void setBusyRing(QWidget *control, bool busy, const QColor &color);
bool hasBusyRing(const QWidget *control);

} // namespace tilmo::ui
