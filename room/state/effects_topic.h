#pragma once

#include "room/state/room_event_records.h"
#include "room/state/room_topic.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tilmo {

// What staff ask of a new contest: "quiz" or "raffle", the question or raffle title, the prize
// (may be empty) and the time limit in seconds.
struct ContestStart
{
    QString mode;
    QString title;
    QString prize;
    int seconds = 60;
};

struct EffectsData
{
    std::optional<ContestInfo> contest;
    QList<FloatingReactionRecord> floatingReactions; // on screen now, at most 22
    QList<EntryAnnouncement> entryQueue;             // waiting entrances; the head is shown
    QSet<QString> seenEntryIds;
};

// The contest, the live reactions on screen and the entrances waiting to be shown.
class EffectsTopic : public RoomTopicOf<EffectsData>
{
    Q_OBJECT
public:
    using RoomTopicOf::RoomTopicOf;

    const std::optional<ContestInfo> &contest() const { return d().contest; }
    const QList<FloatingReactionRecord> &floatingReactions() const { return d().floatingReactions; }
    const QList<EntryAnnouncement> &entryQueue() const { return d().entryQueue; }
};

} // namespace tilmo
