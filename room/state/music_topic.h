#pragma once

#include "room/state/room_event_records.h"
#include "room/state/room_topic.h"

#include <QList>
#include <QString>

#include <optional>

namespace tilmo {

struct MusicData
{
    bool playing = false;
    double volume = 0.7;  // as the user chose it
    bool autoDuck = true; // lower the music while someone speaks
    int trackIndex = 0;
    bool shuffle = false;
    bool repeat = false;
    QList<MusicTrack> addedTracks; // this session only
    bool broadcast = true;         // staff playback is shared with the room
    bool mutedForMe = false;
    std::optional<QString> djNickname;
    std::optional<QString> title;
    std::optional<qint64> lastSyncedId;
};

// The room music player and the shared music it follows.
class MusicTopic : public RoomTopicOf<MusicData>
{
    Q_OBJECT
public:
    using RoomTopicOf::RoomTopicOf;

    bool playing() const { return d().playing; }
    double volume() const { return d().volume; }
    bool autoDuck() const { return d().autoDuck; }
    int trackIndex() const { return d().trackIndex; }
    bool shuffle() const { return d().shuffle; }
    bool repeat() const { return d().repeat; }
    const QList<MusicTrack> &addedTracks() const { return d().addedTracks; }
    bool broadcast() const { return d().broadcast; }
    bool mutedForMe() const { return d().mutedForMe; }
    const std::optional<QString> &djNickname() const { return d().djNickname; }
    const std::optional<QString> &title() const { return d().title; }
};

} // namespace tilmo
