/*
 * Lets widgets draw glows beyond their own box by painting them on one shared layer. Each source
 * registers a painter, and the layer watches its events to know when to repaint. Positions go
 * through the common host, and while a source paints, painting_ holds the rectangle being redrawn
 * so the painter can ask for it.
 */
#include "room/room_widgets.h"

#include "platform/ui/sliced_paint.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

namespace tilmo {

// ---- RoomUnderlay --------------------------------------------------------------------------

RoomUnderlay::RoomUnderlay(QWidget *host)
    : QWidget(host)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void RoomUnderlay::addSource(QWidget *source, Painter painter)
{
    sources_.push_back({source, std::move(painter)});
    source->installEventFilter(this);
    update();
}

QPoint RoomUnderlay::offsetOf(const QWidget *source) const
{
    QWidget *host = parentWidget();
    // mapTo() needs the host to be an ancestor of the source; pos() then turns host coordinates
    // into the layer's.
    return source->mapTo(host, QPoint()) - pos();
}

void RoomUnderlay::updateFrom(QWidget *source, const QRect &rectInSource)
{
    if (!source || !source->isVisible())
        return;
    update(rectInSource.translated(offsetOf(source)));
}

QRect RoomUnderlay::unclippedRect(const QWidget *source) const
{
    QRect r = source->rect();
    QPoint offset;
    const QWidget *host = parentWidget();
    for (const QWidget *w = source; w && w != host; w = w->parentWidget()) {
        // The part of `source` inside `w`, in source coordinates.
        r &= QRect(-offset, w->size());
        // Example: a 50x50 source at (10, 0) in a 40x40 parent gives offset (10, 0), so the parent
        // spans x -10 to 29 and r shrinks to 30x40.
        offset += w->pos();
    }
    return r;
}

QRegion RoomUnderlay::paintingRegion(const QWidget *source) const
{
    return painting_.translated(-offsetOf(source));
}

bool RoomUnderlay::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        update();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void RoomUnderlay::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Rectangle by rectangle: each source then draws under a plain clip.
    ui::slices::eachRect(p, event->region(), [&](const QRect &dirty) {
        painting_ = QRegion(dirty);
        for (const Source &source : sources_) {
            // A destroyed source leaves a null pointer in the list and is passed over.
            if (!source.widget || !source.widget->isVisible())
                continue;
            const QPoint offset = offsetOf(source.widget);
            p.save();
            p.translate(offset);
            source.painter(p, dirty.translated(-offset));
            p.restore();
        }
    });
    painting_ = QRegion();
}

} // namespace tilmo
