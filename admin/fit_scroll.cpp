/*
 * Asks for the size of the widget it holds, frame added, instead of a scroll area's own hint, and
 * falls back to QScrollArea when there is no widget or the height need not follow the width.
 */
#include "admin/fit_scroll.h"

#include <QEvent>

namespace tilmo::admin {

FitScroll::FitScroll(QWidget *parent, bool followWidth)
    : QScrollArea(parent)
    , followWidth_(followWidth)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // viewportEvent() caps the content at the viewport's width, which goes with having no sideways
    // bar.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget "
                                 "{ background: transparent; }"));
}

QSize FitScroll::sizeHint() const
{
    if (!widget())
        return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    return widget()->sizeHint() + QSize(frame, frame);
}

bool FitScroll::hasHeightForWidth() const
{
    return followWidth_ && widget() && widget()->hasHeightForWidth();
}

int FitScroll::heightForWidth(int width) const
{
    if (!hasHeightForWidth())
        return QScrollArea::heightForWidth(width);
    // The frame is taken off the width before the texts wrap and added to the height afterwards.
    const int frame = 2 * frameWidth();
    return widget()->heightForWidth(width - frame) + frame;
}

bool FitScroll::viewportEvent(QEvent *event)
{
    // A scroll bar that appears after the first layout narrows the viewport; the fields
    // follow it instead of running under the bar.
    if (event->type() == QEvent::Resize && widget())
        widget()->setMaximumWidth(viewport()->width());
    return QScrollArea::viewportEvent(event);
}

} // namespace tilmo::admin
