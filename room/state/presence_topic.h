#pragma once

#include "room/state/ordered_map.h"
#include "room/state/room_event_records.h"
#include "room/state/room_roles.h"
#include "room/state/room_topic.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tilmo {

struct PresenceData
{
    QList<PresenceUser> users;
    bool ready = false; // the list has been loaded
    QStringList myPermissions;
    RoomRole myRole = RoomRole::Visitor;
    bool privateEnabled = false; // the server lets visitors open private chats
    QSet<QString> repliedStaffIds;
    QString myStatus = QStringLiteral("online");
    bool loadedOnce = false;
    OrderedMap<PresenceUser> previous; // the users of the last load, by session id
};

// Who is present, my own role, permissions and status.
class PresenceTopic : public RoomTopicOf<PresenceData>
{
    Q_OBJECT
public:
    using RoomTopicOf::RoomTopicOf;

    const QList<PresenceUser> &users() const { return d().users; }
    bool ready() const { return d().ready; }
    const QStringList &myPermissions() const { return d().myPermissions; }
    RoomRole myRole() const { return d().myRole; }
    bool privateEnabled() const { return d().privateEnabled; }
    const QSet<QString> &repliedStaffIds() const { return d().repliedStaffIds; }
    QString myStatus() const { return d().myStatus; }

    std::optional<PresenceUser> user(const QString &sessionId) const;
    // The users whose hand is raised, oldest first.
    QList<PresenceUser> raisedHandQueue() const;
    // A user's place in that queue, from 1.
    std::optional<int> handOrderOf(const QString &sessionId) const;
};

} // namespace tilmo
