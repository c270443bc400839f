#pragma once

#include "platform/base/json_text.h"
#include "room/state/room_roles.h"

#include <QExplicitlySharedDataPointer>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace tilmo {

// One chat message, public or private. A busy room holds thousands and every reload sends them
// all again, so a message keeps its fields compact (texts shared between the messages of one
// sender) instead of a whole JSON map; `json()` rebuilds the map where one is handed on.
// Reading never throws: a missing key or a wrong type reads with the defaults of jsonText.
class RoomChatMessage
{
public:
    RoomChatMessage();
    explicit RoomChatMessage(const QJsonObject &json);
    ~RoomChatMessage();
    RoomChatMessage(const RoomChatMessage &other);
    RoomChatMessage &operator=(const RoomChatMessage &other);

    // A list entry that is not a map reads as an empty message.
    static RoomChatMessage from(const QJsonValue &value);
    // The messages of a reply; an entry equal to the message of `previous` with its id is that
    // message (shared, so what the list already shows is known by its buffer).
    static QList<RoomChatMessage> listFrom(const QJsonArray &array,
                                           const QList<RoomChatMessage> &previous = {});

    QJsonObject json() const;
    bool isMap() const;
    QJsonValue value(const QString &key) const;
    bool contains(const QString &key) const;
    // Present and not null.
    bool has(const QString &key) const;
    QString text(const QString &key) const { return jsonText(value(key)); }
    bool isTrue(const QString &key) const { return jsonIsTrue(value(key)); }

    QJsonValue idValue() const;
    QString id() const;
    QString kind() const;
    QString body() const;
    QString nickname() const;
    RoomRole role() const;
    QJsonValue avatar() const;
    QJsonValue vipTier() const;
    QString customAvatarUrl() const;
    QString senderId() const;
    QJsonValue senderAccountId() const;
    bool isPrivate() const;
    QString recipientId() const;
    QJsonValue replyId() const;
    bool hasReply() const;
    bool textBold() const;
    QString createdAt() const;
    QString sysType() const;

    // The same fields and values (two reads of one message).
    bool operator==(const RoomChatMessage &other) const;
    bool operator!=(const RoomChatMessage &other) const { return !(*this == other); }
    // The same record, not only the same values.
    bool sharesWith(const RoomChatMessage &other) const { return d_ == other.d_; }

    struct Data;

private:
    explicit RoomChatMessage(QExplicitlySharedDataPointer<Data> d);
    QExplicitlySharedDataPointer<Data> d_;
};

} // namespace tilmo
