#pragma once

#include "room/state/chat_rules.h"
#include "room/state/ordered_map.h"
#include "room/state/room_event_records.h"
#include "room/state/room_topic.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tilmo {

// A staff warning waiting for the dialog before it to be confirmed; `noticeId` is its room-log
// entry (undefined for a warning the log does not keep).
struct WaitingWarning
{
    IncomingWarning warning;
    QJsonValue noticeId;
};

// A text send whose answer did not come in time. The server may still have stored it, so the
// same text to the same place is not sent again until it shows in the chat or a late answer
// tells what became of it.
struct UnconfirmedSend
{
    quint64 attempt = 0;
    QString text;
    std::optional<QString> recipientId; // nothing: the public chat
    // Ids of my messages with this text already in the chat when it went.
    QSet<QString> knownIds;
};

// The most entries of the room log the room keeps.
inline constexpr qsizetype kRoomLogLimit = 500;

struct ChatData
{
    // The chat as "chat:history" sent it, oldest first; replaced whole on every reload.
    QList<RoomChatMessage> messages;
    QList<RoomAnnouncement> announcements;
    // The room log, its newest entries up to kRoomLogLimit: a server that lists every entry
    // it ever kept would otherwise cost each reload and every view of it more and more.
    QList<RoomNotice> notices;
    qsizetype noticesLeftOut = 0; // older entries of the last reply past the bound
    QSet<QString> ignoredUserIds;
    bool paused = false;
    QList<RoomChatMessage> pausedMessages; // the frozen view while paused
    QSet<QString> hiddenMessageIds;        // hidden for this user only, for this room screen
    QSet<QString> shownWarningIds;         // warning notices already shown
    // One warning dialog at a time: the rest wait here, oldest first, and a flood of them
    // stops at a bound instead of stacking dialogs.
    QList<WaitingWarning> waitingWarnings;
    bool warningOnScreen = false;
    QList<SystemChatLine> systemLines; // join and leave lines, the last 50
    QColor chatColor = QColor::fromRgba(chatprefs::kDefaultColor);
    double chatFontSize = chatprefs::kDefaultFontSize;
    std::optional<RoomChatMessage> replyTo;
    // Users mentioned in the text being typed: session id → the name their token carries.
    OrderedMap<QString> pendingMentions;
    bool sending = false;      // a text send is in flight
    bool sendingImage = false; // a picture is being picked, uploaded or sent
    std::optional<UnconfirmedSend> unconfirmedSend;
};

// The public chat as the list shows it: the chat's public messages and the room's own lines
// by the text of created_at (messages first on equal stamps), hidden ones left out. It keeps
// the last list it built and follows its sources, so a reload that adds a message at the end
// (and drops the oldest) costs an insertion, not a sort of the whole history.
class VisibleChat
{
public:
    QList<RoomChatMessage> publicView(const ChatData &d);
    // The paused snapshot without the hidden messages.
    QList<RoomChatMessage> pausedView(const ChatData &d);

private:
    void rebuild(const ChatData &d);
    bool followHidden(const QSet<QString> &hidden);
    bool followMessages(const QList<RoomChatMessage> &next);
    bool followLines(const QList<SystemChatLine> &next);
    bool shown(const RoomChatMessage &m, const QString &id) const;
    // `line`: one of the room's own lines.
    void insertRow(const RoomChatMessage &m, bool line);
    // Removes the rows of `ids` (lines or messages), looking from the oldest.
    void removeRows(const QSet<QString> &ids, bool lines);

    bool built_ = false;
    // The sources of `out_`: shared copies, so an unchanged source is the same buffer.
    QList<RoomChatMessage> messages_;
    QList<SystemChatLine> lines_;
    QSet<QString> hidden_;
    QStringList messageIds_; // of every message in `messages_`, private ones too
    QStringList lineIds_;
    QList<RoomChatMessage> out_;
    // Beside `out_`, row for row: which rows are the room's own lines. A row's sort key and id
    // are read from its record.
    std::vector<bool> lineRows_;

    QList<RoomChatMessage> pausedSource_;
    QSet<QString> pausedHidden_;
    QList<RoomChatMessage> pausedOut_;
};

// The chat of the room: the messages of the last reload, the paused snapshot, the messages
// hidden for this user, the join and leave lines, the announcements, the room log and what
// the user is composing around the text (the answer, the mentions, the text style).
//
// Private messages are the entries of messages() whose recipient_id is set; the private
// conversation on screen and the unread counts per partner are in PrivateChatTopic. What the
// chat list shows is VoiceRoomState::visibleMessages().
class ChatTopic : public RoomTopicOf<ChatData>
{
    Q_OBJECT
public:
    using RoomTopicOf::RoomTopicOf;

    const QList<RoomChatMessage> &messages() const { return d().messages; }
    const QList<RoomAnnouncement> &announcements() const { return d().announcements; }
    const QList<RoomNotice> &notices() const { return d().notices; }
    // How many older entries of the room log the server listed beyond those kept.
    qsizetype noticesLeftOut() const { return d().noticesLeftOut; }
    const QSet<QString> &ignoredUserIds() const { return d().ignoredUserIds; }
    bool paused() const { return d().paused; }
    const QList<RoomChatMessage> &pausedMessages() const { return d().pausedMessages; }
    const QSet<QString> &hiddenMessageIds() const { return d().hiddenMessageIds; }
    const QSet<QString> &shownWarningIds() const { return d().shownWarningIds; }
    const QList<WaitingWarning> &waitingWarnings() const { return d().waitingWarnings; }
    bool warningOnScreen() const { return d().warningOnScreen; }
    const QList<SystemChatLine> &systemLines() const { return d().systemLines; }
    QColor chatColor() const { return d().chatColor; }
    double chatFontSize() const { return d().chatFontSize; }
    const std::optional<RoomChatMessage> &replyTo() const { return d().replyTo; }
    // The mentioned session ids, in the order they were mentioned.
    const QStringList &pendingMentionIds() const { return d().pendingMentions.keys(); }
    const OrderedMap<QString> &pendingMentions() const { return d().pendingMentions; }
    bool sending() const { return d().sending; }
    bool sendingImage() const { return d().sendingImage; }
    const std::optional<UnconfirmedSend> &unconfirmedSend() const { return d().unconfirmedSend; }

    // The first message of the whole chat (not only what is shown) whose id reads as `id`.
    std::optional<RoomChatMessage> messageById(const QString &id) const;

    // Notices whose read_at is absent or null.
    int unreadNoticeCount() const;

    // What the public chat shows, and the paused snapshot less the hidden messages.
    QList<RoomChatMessage> visiblePublic() const { return visible_.publicView(d()); }
    QList<RoomChatMessage> visiblePaused() const { return visible_.pausedView(d()); }

private:
    mutable VisibleChat visible_;
};

} // namespace tilmo
