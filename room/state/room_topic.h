#pragma once

#include <QObject>

#include <utility>

namespace tilmo {

class RoomTestSeam;
class VoiceRoomState;

// One topic of the room state: what views read, and one signal when it changed. Views
// connect to the topics they draw; only the room's logic (and the tests' seam) changes them.
class RoomTopic : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();
};

template<typename Data> class RoomTopicOf : public RoomTopic
{
protected:
    const Data &d() const { return d_; }

private:
    friend class VoiceRoomState;
    friend class RoomTestSeam;

    // Changes the topic and tells its views, also when the change stops half way.
    template<typename Change> void change(Change &&apply)
    {
        struct Tell
        {
            RoomTopic *topic;
            ~Tell() { Q_EMIT topic->changed(); }
        } tell{this};
        std::forward<Change>(apply)(d_);
    }

    Data d_;
};

} // namespace tilmo
