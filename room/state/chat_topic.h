#pragma once

#include "room/state/room_event_records.h"
#include "room/state/room_topic.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tilmo {

struct ChatData
{
    QList<RoomChatMessage> messages; // replaced on every reload
    QList<RoomAnnouncement> announcements;
    QList<RoomNotice> notices; // the room log
    QSet<QString> ignoredUserIds;
    bool paused = false;
    QList<RoomChatMessage> pausedMessages;
    QSet<QString> hiddenMessageIds;
    QSet<QString> shownWarningIds;
    QList<SystemChatLine> systemLines; // join and leave lines, the last 50
    QColor chatColor = QColor::fromRgba(0xFFEEF0FF);
    double chatFontSize = 19.0;
    std::optional<RoomChatMessage> replyTo;
    QSet<QString> pendingMentionIds;
    bool sending = false;
};

// The chat with its paused snapshot and hidden messages, the announcements, the room log,
// the join and leave lines and what the user is composing around the text.
class ChatTopic : public RoomTopicOf<ChatData>
{
    Q_OBJECT
public:
    using RoomTopicOf::RoomTopicOf;

    const QList<RoomChatMessage> &messages() const { return d().messages; }
    const QList<RoomAnnouncement> &announcements() const { return d().announcements; }
    const QList<RoomNotice> &notices() const { return d().notices; }
    const QSet<QString> &ignoredUserIds() const { return d().ignoredUserIds; }
    bool paused() const { return d().paused; }
    const QList<RoomChatMessage> &pausedMessages() const { return d().pausedMessages; }
    const QSet<QString> &hiddenMessageIds() const { return d().hiddenMessageIds; }
    const QList<SystemChatLine> &systemLines() const { return d().systemLines; }
    QColor chatColor() const { return d().chatColor; }
    double chatFontSize() const { return d().chatFontSize; }
    const std::optional<RoomChatMessage> &replyTo() const { return d().replyTo; }
    const QSet<QString> &pendingMentionIds() const { return d().pendingMentionIds; }
    bool sending() const { return d().sending; }

    // Notices whose read_at is absent or null.
    int unreadNoticeCount() const;
};

} // namespace tilmo
