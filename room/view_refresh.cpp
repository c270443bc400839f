/*
 * Folds change signals from the room's state into deferred calls of one callback, gated on the
 * view's visibility. Sources connect to request(), which queues run(); run() either calls the
 * callback or leaves a mark that the event filter uses up at the next Show.
 */
#include "room/view_refresh.h"

#include "room/room_view_state.h"
#include "room/state/room_topic.h"
#include "room/state/voice_room_state.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace tilmo {

ViewRefresh::ViewRefresh(QWidget *view, std::function<void()> refresh)
    : QObject(view)
    , view_(view)
    , refresh_(std::move(refresh))
{
    view->installEventFilter(this);
}

ViewRefresh &ViewRefresh::on(const RoomTopic &topic)
{
    connect(&topic, &RoomTopic::changed, this, &ViewRefresh::request);
    return *this;
}

ViewRefresh &ViewRefresh::on(const VoiceRoomState &state)
{
    connect(&state, &VoiceRoomState::changed, this, &ViewRefresh::request);
    return *this;
}

ViewRefresh &ViewRefresh::on(const RoomViewState &view)
{
    connect(&view, &RoomViewState::changed, this, &ViewRefresh::request);
    return *this;
}

void ViewRefresh::request()
{
    if (queued_)
        return;
    queued_ = true;
    QTimer::singleShot(0, this, [this] { run(); });
}

void ViewRefresh::flush()
{
    if (queued_)
        run();
}

void ViewRefresh::run()
{
    // The zero timer still fires after a flush() and ends here, unless a newer request has queued
    // again, which it then serves.
    if (!queued_) // flushed already
        return;
    // Cleared before refresh_(), so a change raised during the refresh queues another run.
    queued_ = false;
    if (!view_->isVisible()) {
        waitingForShow_ = true;
        return;
    }
    waitingForShow_ = false;
    refresh_();
}

bool ViewRefresh::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view_ && event->type() == QEvent::Show && waitingForShow_) {
        waitingForShow_ = false;
        refresh_();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tilmo
