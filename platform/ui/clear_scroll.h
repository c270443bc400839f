#pragma once

#include <QFrame>
#include <QScrollArea>
#include <QString>

namespace tilmo::ui {

// A vertical scroll area that shows what lies behind it: no frame, no fill (the application
// style sheet's tilmoSurface="clear"), its content as wide as the area.
inline void makeClearScroll(QScrollArea *area)
{
    area->setProperty("tilmoSurface", QStringLiteral("clear"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
}

// Hands `content` to a clear area; setWidget turns the content's own fill on, this turns it off.
inline void setClearContent(QScrollArea *area, QWidget *content)
{
    area->setWidget(content);
    content->setAutoFillBackground(false);
}

} // namespace tilmo::ui
