#pragma once

#include "platform/base/json_text.h"
#include "room/state/chat_message.h"
#include "room/state/mic_policy.h"
#include "room/state/room_roles.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The voice room's backend records. Each keeps the map as the server sent it (or as the room
// built it) and reads keys with defaults; no accessor fails on a missing key or a wrong type.
namespace tilmo {

class JsonRecord
{
public:
    JsonRecord() = default;
    explicit JsonRecord(QJsonObject json)
        : json_(std::move(json))
    {
    }

    const QJsonObject &json() const { return json_; }
    // False for a list entry that arrived as something other than a map; it reads as empty.
    bool isMap() const { return isMap_; }
    QJsonValue value(const QString &key) const { return json_.value(key); }
    bool contains(const QString &key) const { return json_.contains(key); }
    // Present and not null.
    bool has(const QString &key) const
    {
        const QJsonValue v = json_.value(key);
        return !v.isUndefined() && !v.isNull();
    }
    QString text(const QString &key) const { return jsonText(json_.value(key)); }
    bool isTrue(const QString &key) const { return jsonIsTrue(json_.value(key)); }

    template<typename R> static R from(const QJsonValue &value)
    {
        R record(value.toObject());
        record.isMap_ = value.isObject();
        return record;
    }

protected:
    QJsonObject json_;
    bool isMap_ = true;
};

// A map of key and value pairs: jsonMap("id", 3, "accept", true). Coroutine bodies use it
// because GCC 12 cannot build braced lists there.
inline void jsonMapInsert(QJsonObject &) {}
template<typename V, typename... Rest>
void jsonMapInsert(QJsonObject &map, const QString &key, V &&value, Rest &&...rest)
{
    map.insert(key, QJsonValue(std::forward<V>(value)));
    jsonMapInsert(map, std::forward<Rest>(rest)...);
}
template<typename... Pairs> QJsonObject jsonMap(Pairs &&...pairs)
{
    QJsonObject map;
    jsonMapInsert(map, std::forward<Pairs>(pairs)...);
    return map;
}

// Chat messages keep their own compact form.
template<> inline RoomChatMessage JsonRecord::from<RoomChatMessage>(const QJsonValue &value)
{
    return RoomChatMessage::from(value);
}

template<typename R> QList<R> recordsFrom(const QJsonArray &array)
{
    QList<R> list;
    list.reserve(array.size());
    for (const QJsonValue &v : array)
        list.append(JsonRecord::from<R>(v));
    return list;
}

// One user present in the room, from "presence:list".
class PresenceUser : public JsonRecord
{
public:
    using JsonRecord::JsonRecord;
    // The session id: the key by which the room knows the user everywhere.
    QString id() const { return text(QStringLiteral("id")); }
    std::optional<QString> accountId() const
    {
        if (!has(QStringLiteral("account_id")))
            return std::nullopt;
        return text(QStringLiteral("account_id"));
    }
    QString nickname() const { return text(QStringLiteral("nickname")); }
    RoomRole role() const { return roomRoleFromCode(text(QStringLiteral("role"))); }
    QJsonValue avatar() const { return value(QStringLiteral("avatar")); }
    QString customAvatarUrl() const { return text(QStringLiteral("custom_avatar_url")); }
    QJsonValue vipTier() const { return value(QStringLiteral("vip_tier")); }
    QString userStatus() const
    {
        return has(QStringLiteral("user_status")) ? text(QStringLiteral("user_status"))
                                                  : QStringLiteral("online");
    }
    bool handRaised() const { return has(QStringLiteral("hand_raised_at")); }
    QString handRaisedAt() const { return text(QStringLiteral("hand_raised_at")); }
    bool seated() const { return has(QStringLiteral("seat_no")); }
    std::optional<int> seatNo() const { return jsonInt(value(QStringLiteral("seat_no"))); }
    bool muted() const { return isTrue(QStringLiteral("muted")); }
    bool micMuted() const { return isTrue(QStringLiteral("mic_muted")); }
    bool soundMuted() const { return isTrue(QStringLiteral("sound_muted")); }
    bool textMuted() const { return isTrue(QStringLiteral("text_muted")); }
    QString profileEffect() const { return text(QStringLiteral("profile_effect")); }
    QString profileTheme() const { return text(QStringLiteral("profile_theme")); }
};

// The acknowledgement data of "presence:list".
class PresenceSnapshot : public JsonRecord
{
public:
    using JsonRecord::JsonRecord;
    QJsonValue users() const { return value(QStringLiteral("users")); }
    QJsonValue permissions() const { return value(QStringLiteral("permissions")); }
    QJsonValue role() const { return value(QStringLiteral("role")); }
    bool privateEnabled() const { return isTrue(QStringLiteral("privateEnabled")); }
    QJsonValue repliedStaffIds() const { return value(QStringLiteral("repliedStaffIds")); }
    bool hasContest() const { return contains(QStringLiteral("contest")); }
    QJsonValue contest() const { return value(QStringLiteral("contest")); }
};

// A join or leave line the room makes itself from two presence loads.
class SystemChatLine : public RoomChatMessage
{
public:
    enum class Type { Join, Leave };
    using RoomChatMessage::RoomChatMessage;
    // `micros`: now in microseconds since the epoch; `stamp`: the load's UTC time.
    static SystemChatLine make(Type type, const PresenceUser &user, qint64 micros,
                               const QString &stamp);
};

// One entry of the room log, "notifications:list". The server sends the whole log again on
// every reload, thousands of entries, so an entry keeps only what the room reads of it.
class RoomNotice
{
public:
    RoomNotice() = default;
    explicit RoomNotice(const QJsonObject &json);
    // A list entry that is not a map reads as an empty, unread notice without an id.
    static RoomNotice from(const QJsonValue &value);
    // The log of a reply from its entry `first` on; entries equal to one of `previous` share
    // its texts.
    static QList<RoomNotice> listFrom(const QJsonArray &array,
                                      const QList<RoomNotice> &previous = {}, qsizetype first = 0);

    bool isMap() const { return isMap_; }
    // Sent back unchanged in "notifications:read".
    QJsonValue idValue() const { return idIsText_ ? QJsonValue(idText_) : idOther_; }
    QString id() const { return idIsText_ ? idText_ : jsonText(idOther_); }
    const QString &kind() const { return kind_; }
    const QString &body() const { return body_; }
    bool unread() const { return unread_; }
    bool operator==(const RoomNotice &other) const;

private:
    QString idText_;
    QJsonValue idOther_{QJsonValue::Undefined}; // a number, or an id of another type
    QString kind_;
    QString body_;
    bool idIsText_ = false;
    bool unread_ = true;
    bool isMap_ = true;
};

// One announcement of "announce:list".
class RoomAnnouncement : public JsonRecord
{
public:
    using JsonRecord::JsonRecord;
    QString body() const { return text(QStringLiteral("body")); }
};

// A staff warning: the payload of "user:warning", or built from an unread warning notice.
class IncomingWarning : public JsonRecord
{
public:
    using JsonRecord::JsonRecord;
    bool hasTarget() const { return contains(QStringLiteral("targetId")); }
    QString targetId() const { return text(QStringLiteral("targetId")); }
    QString fromNickname() const;
    RoomRole fromRole() const { return roomRoleFromCode(text(QStringLiteral("fromRole"))); }
    QString message() const { return text(QStringLiteral("message")); }
};

// One "velora:entry" event waiting for its entrance animation.
class EntryAnnouncement : public JsonRecord
{
public:
    using JsonRecord::JsonRecord;
    QString id() const { return text(QStringLiteral("id")); }
    QJsonValue vipTier() const { return value(QStringLiteral("vipTier")); }
    QJsonValue role() const { return value(QStringLiteral("role")); }
    QString nickname() const { return text(QStringLiteral("nickname")); }
    QJsonValue avatar() const { return value(QStringLiteral("avatar")); }
    QString customAvatarUrl() const { return text(QStringLiteral("customAvatarUrl")); }
    QJsonValue accountId() const { return value(QStringLiteral("accountId")); }
};

// One live reaction on screen.
class FloatingReactionRecord : public JsonRecord
{
public:
    using JsonRecord::JsonRecord;
    QString id() const { return text(QStringLiteral("id")); }
    QString emoji() const;
    QString nickname() const { return text(QStringLiteral("nickname")); }
    QString vipTier() const;
    // Server records only: the id the sender gave its own local copy.
    QString clientId() const { return text(QStringLiteral("clientId")); }
};

// The room's current contest.
class ContestInfo : public JsonRecord
{
public:
    using JsonRecord::JsonRecord;
    bool active() const { return isTrue(QStringLiteral("active")); }
    QString title() const { return text(QStringLiteral("title")); }
    QString prize() const { return text(QStringLiteral("prize")); }
    QString mode() const { return text(QStringLiteral("mode")); }
    QString winnerNickname() const { return text(QStringLiteral("winnerNickname")); }
};

// One playlist entry.
class MusicTrack : public JsonRecord
{
public:
    using JsonRecord::JsonRecord;
    QString title() const;
    QString src() const { return text(QStringLiteral("src")); }
    QString kind() const;
};

// The room's shared music state: "music:sync", and the data of "music:current".
class MusicSyncState : public JsonRecord
{
public:
    using JsonRecord::JsonRecord;
    bool playing() const { return isTrue(QStringLiteral("playing")); }
    bool paused() const { return isTrue(QStringLiteral("paused")); }
    std::optional<QString> djNickname() const { return optionalText(QStringLiteral("djNickname")); }
    std::optional<QString> djId() const { return optionalText(QStringLiteral("djId")); }
    std::optional<QString> title() const { return optionalText(QStringLiteral("title")); }
    std::optional<qint64> id() const;
    bool fromYtDlp() const { return isTrue(QStringLiteral("fromYtDlp")); }
    QString kind() const;
    QString src() const { return text(QStringLiteral("src")); }
    // The whole audio file in Base64 (kind "bytes"); only a non-empty text counts.
    std::optional<QString> base64() const
    {
        const QJsonValue v = value(QStringLiteral("base64"));
        if (!v.isString() || v.toString().isEmpty())
            return std::nullopt;
        return v.toString();
    }

private:
    std::optional<QString> optionalText(const QString &key) const
    {
        if (!contains(key))
            return std::nullopt;
        return text(key);
    }
};

// One microphone seat of GET "/voice/state".
class SeatEntry : public JsonRecord
{
public:
    using JsonRecord::JsonRecord;
    QJsonValue seatNoValue() const { return value(QStringLiteral("seat_no")); }
    std::optional<int> seatNo() const { return jsonInt(seatNoValue()); }
    // Absent or null: a free seat.
    bool occupied() const { return has(QStringLiteral("session_id")); }
    QString sessionId() const { return text(QStringLiteral("session_id")); }
    bool locked() const { return isTrue(QStringLiteral("locked")); }
    // Muted by staff.
    bool muted() const { return isTrue(QStringLiteral("muted")); }
    QString nickname() const { return text(QStringLiteral("nickname")); }
    RoomRole role() const { return roomRoleFromCode(text(QStringLiteral("role"))); }
    QJsonValue avatar() const { return value(QStringLiteral("avatar")); }
    QJsonValue vipTier() const { return value(QStringLiteral("vip_tier")); }
    QString customAvatarUrl() const { return text(QStringLiteral("custom_avatar_url")); }
};

// One pending seat request of GET "/voice/state".
class MicRequest : public JsonRecord
{
public:
    using JsonRecord::JsonRecord;
    // Sent back unchanged as the decision's requestId.
    QJsonValue idValue() const { return value(QStringLiteral("id")); }
    QString id() const { return text(QStringLiteral("id")); }
    QString nickname() const { return text(QStringLiteral("nickname")); }
    RoomRole role() const { return roomRoleFromCode(text(QStringLiteral("role"))); }
    QJsonValue avatar() const { return value(QStringLiteral("avatar")); }
};

// The reply of GET "/voice/state".
class RoomStateReply : public JsonRecord
{
public:
    using JsonRecord::JsonRecord;
    QJsonValue requests() const { return value(QStringLiteral("requests")); }
    bool canManageRequests() const { return isTrue(QStringLiteral("canManageRequests")); }
    bool ownPending() const { return isTrue(QStringLiteral("ownPending")); }
    QJsonValue seats() const { return value(QStringLiteral("seats")); }
    QJsonValue mode() const { return value(QStringLiteral("mode")); }
    QJsonValue access() const { return value(QStringLiteral("access")); }
    bool canChangeMode() const { return isTrue(QStringLiteral("canChangeMode")); }
    QJsonValue ownRequest() const { return value(QStringLiteral("ownRequest")); }
};

// The body of POST "/voice/request".
class SeatRequest : public JsonRecord
{
public:
    using JsonRecord::JsonRecord;
    // Any seat, or the queue.
    static SeatRequest any() { return SeatRequest(QJsonObject()); }
    // One seat; the backend reads either key.
    static SeatRequest forSeat(int seatNo)
    {
        return SeatRequest(
            QJsonObject{{QStringLiteral("seatNo"), seatNo}, {QStringLiteral("seat_no"), seatNo}});
    }
};

// The body of POST "/voice/settings".
class MicModeRequest : public JsonRecord
{
public:
    using JsonRecord::JsonRecord;
    static MicModeRequest make(MicMode mode)
    {
        return MicModeRequest(QJsonObject{{QStringLiteral("mode"), micModeCode(mode)}});
    }
};

// The acknowledgement of every emit: {ok, data, error}.
class EventAck : public JsonRecord
{
public:
    using JsonRecord::JsonRecord;
    bool ok() const { return isTrue(QStringLiteral("ok")); }
    QJsonValue data() const { return value(QStringLiteral("data")); }
    QString error() const { return text(QStringLiteral("error")); }
};

// The reply of POST "/voice/token".
class VoiceTokenReply : public JsonRecord
{
public:
    using JsonRecord::JsonRecord;
    QJsonValue url() const { return value(QStringLiteral("url")); }
    QJsonValue token() const { return value(QStringLiteral("token")); }
};

} // namespace tilmo
