/*
 * Keeps a navigator and an overlay at the frame's full size and turns Escape into one step back.
 * The filter sits on the application, so the key is caught whichever widget inside the frame has
 * the focus. While the overlay has entries it alone answers the step; the navigator is asked
 * otherwise.
 */
#include "platform/ui/app_frame.h"

#include "platform/ui/navigator.h"
#include "platform/ui/overlay.h"

#include <QApplication>
#include <QKeyEvent>

namespace tilmo::ui {

AppFrame::AppFrame(QWidget *parent)
    : QWidget(parent)
    , navigator_(new Navigator(this))
    , overlay_(new Overlay(this))
{
    setObjectName(QStringLiteral("AppFrame"));
    overlay_->raise();
    qApp->installEventFilter(this);
}

AppFrame::~AppFrame()
{
    qApp->removeEventFilter(this);
    // The overlay's entries may point into routes; close them first.
    delete overlay_;
    // resizeEvent and back test this pointer before using it.
    overlay_ = nullptr;
}

AppFrame *AppFrame::of(const QWidget *w)
{
    if (!w)
        return nullptr;
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (auto *frame = qobject_cast<const AppFrame *>(p))
            return const_cast<AppFrame *>(frame);
    // Asked from the window that hosts the frame (the engine's view is the top level).
    return w->window()->findChild<AppFrame *>();
}

void AppFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    navigator_->setGeometry(rect());
    if (overlay_)
        overlay_->setGeometry(rect());
}

bool AppFrame::back()
{
    if (overlay_ && overlay_->hasEntries())
        return overlay_->back();
    return navigator_->maybePop();
}

bool AppFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *w = qobject_cast<QWidget *>(watched);
        // The filter sees events of the whole application, so the key must be meant for the frame
        // or a widget inside it; a dialog in a window of its own keeps its Escape.
        if (key->key() == Qt::Key_Escape && w && w->window() == window() &&
            (w == this || isAncestorOf(w))) {
            back();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tilmo::ui
