#pragma once

#include "room/state/ordered_map.h"
#include "room/state/room_topic.h"

#include <QSet>
#include <QString>

#include <optional>

namespace tilmo {

struct PrivateChatData
{
    bool privateMode = false; // the chat shows the private conversation
    std::optional<QString> peerId;
    std::optional<QString> peerNickname;
    OrderedMap<int> unreadCounts;          // by partner session id
    QSet<QString> hiddenBubbles;           // partners whose floating bubble is hidden
    std::optional<QString> floatingPeerId; // partner of the open floating sheet
};

// The private conversation shown, the unread counts per partner and the floating bubbles.
class PrivateChatTopic : public RoomTopicOf<PrivateChatData>
{
    Q_OBJECT
public:
    using RoomTopicOf::RoomTopicOf;

    bool privateMode() const { return d().privateMode; }
    const std::optional<QString> &peerId() const { return d().peerId; }
    const std::optional<QString> &peerNickname() const { return d().peerNickname; }
    const OrderedMap<int> &unreadCounts() const { return d().unreadCounts; }
    const QSet<QString> &hiddenBubbles() const { return d().hiddenBubbles; }
    const std::optional<QString> &floatingPeerId() const { return d().floatingPeerId; }
};

} // namespace tilmo
