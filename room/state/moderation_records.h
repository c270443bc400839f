#pragma once

#include "room/state/room_event_records.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The bodies of the staff actions on one user and the reply of "user:info".
namespace tilmo {

// The body of POST "/voice/mute" (the microphone) and POST "/admin/text-mute" (writing).
struct MuteRequest
{
    static QJsonObject make(const QJsonValue &sessionId, bool muted)
    {
        return jsonMap(QStringLiteral("sessionId"), sessionId, QStringLiteral("muted"), muted);
    }
};

// The body of POST "/voice/remove" and POST "/voice/promote".
struct SessionRequest
{
    static QJsonObject make(const QJsonValue &sessionId)
    {
        return jsonMap(QStringLiteral("sessionId"), sessionId);
    }
};

// The body of POST "/admin/sanction": a kick, or a ban by nickname or device, timed or for
// good (no minutes).
struct SanctionRequest
{
    static QJsonObject make(const QJsonValue &sessionId, const QString &kind, const QString &reason,
                            std::optional<int> minutes = std::nullopt)
    {
        QJsonObject body = jsonMap(QStringLiteral("sessionId"), sessionId, QStringLiteral("kind"),
                                   kind, QStringLiteral("reason"), reason);
        if (minutes)
            body.insert(QStringLiteral("minutes"), *minutes);
        return body;
    }
};

// The data of "user:info": who a user is, for staff holding "ip.view".
class UserInfoReply : public JsonRecord
{
public:
    using JsonRecord::JsonRecord;
    std::optional<QString> nickname() const { return optional(QStringLiteral("nickname")); }
    std::optional<QString> ip() const { return optional(QStringLiteral("ip")); }
    std::optional<QString> country() const { return optional(QStringLiteral("country")); }
    bool hasDevice() const { return isTrue(QStringLiteral("hasDevice")); }

private:
    std::optional<QString> optional(const QString &key) const
    {
        if (!has(key))
            return std::nullopt;
        return text(key);
    }
};

} // namespace tilmo
