#pragma once

// Counts the paint events a widget receives, or, with `Tree`, it and every widget inside it at
// the time it is made.

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace tilmo::test {

struct PaintCounter : QObject
{
    enum Reach { Widget, Tree };
    explicit PaintCounter(QWidget *root, Reach reach = Widget)
    {
        root->installEventFilter(this);
        if (reach == Tree)
            for (QWidget *w : root->findChildren<QWidget *>())
                w->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
    int count = 0;
};

} // namespace tilmo::test
