#pragma once

#include "room/state/room_topic.h"

#include <QObject>

#include <functional>
#include <memory>
#include <type_traits>

class QWidget;

namespace tilmo {

class RoomViewState;
class VoiceRoomState;

// Runs a view's refresh once, on the next pass of the event loop, after any of the things it
// draws changed; a view that is hidden then refreshes when it is shown again. Several changes
// in one pass cost one refresh.
class ViewRefresh : public QObject
{
    Q_OBJECT
public:
    ViewRefresh(QWidget *view, std::function<void()> refresh);

    ViewRefresh &on(const RoomTopic &topic);
    // Only when what `part` reads of the topic changed: for a view that draws one field of a
    // topic that changes often (the chat, with every line that comes).
    template<typename Topic, typename Part> ViewRefresh &on(const Topic &topic, Part part)
    {
        using Value = std::decay_t<std::invoke_result_t<Part &, const Topic &>>;
        auto last = std::make_shared<Value>(part(topic));
        connect(&topic, &RoomTopic::changed, this, [this, &topic, part, last]() mutable {
            Value now = part(topic);
            if (now == *last)
                return;
            *last = std::move(now);
            request();
        });
        return *this;
    }
    // The room record and the leave flags.
    ViewRefresh &on(const VoiceRoomState &state);
    // The chat tab and the open panels.
    ViewRefresh &on(const RoomViewState &view);

    void request();
    // Runs a refresh that waits, now: for a caller about to act on what the view shows.
    void flush();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void run();

    QWidget *view_;
    std::function<void()> refresh_;
    bool queued_ = false;
    bool waitingForShow_ = false;
};

} // namespace tilmo
