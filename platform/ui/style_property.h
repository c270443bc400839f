#pragma once

#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace tilmo::ui {

// Sets a dynamic property the application style sheet selects on, and lets the style sheet
// see the change (Qt re-reads a widget's properties only when it is polished again).
inline void setStyleProperty(QWidget *w, const char *name, const QVariant &value)
{
    if (w->property(name) == value)
        return;
    w->setProperty(name, value);
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

} // namespace tilmo::ui
