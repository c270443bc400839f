#pragma once

#include "platform/base/json_text.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QString>

// The two records the lobby hands on: a room of GET "/rooms" and the reply of POST "/login".
// Both keep the map as the server sent it; the accessors read with defaults and never fail.
namespace tilmo {

class RoomInfo
{
public:
    RoomInfo() = default;
    explicit RoomInfo(QJsonObject json)
        : json_(std::move(json))
    {
    }

    const QJsonObject &json() const { return json_; }
    QJsonValue value(const QString &key) const { return json_.value(key); }
    // A room screen writes re-read fields into its own copy; the lobby's list never sees them.
    void set(const QString &key, const QJsonValue &value) { json_.insert(key, value); }

    // The id as it came (number or text), for request bodies that send it unchanged.
    QJsonValue idValue() const { return json_.value(QStringLiteral("id")); }
    // The id's text form, for storage keys and comparisons.
    QString id() const { return jsonText(idValue()); }
    QString name() const { return jsonText(json_.value(QStringLiteral("name"))); }
    QString description() const { return jsonText(json_.value(QStringLiteral("description"))); }
    // Empty when missing or not a text.
    QString imageUrl() const { return json_.value(QStringLiteral("image_url")).toString(); }
    int onlineCount() const
    {
        return jsonInt(json_.value(QStringLiteral("online_count"))).value_or(0);
    }
    int micCount() const { return jsonInt(json_.value(QStringLiteral("mic_count"))).value_or(4); }
    bool closed() const { return jsonIsTrue(json_.value(QStringLiteral("closed"))); }
    bool isProtected() const { return jsonIsTrue(json_.value(QStringLiteral("protected"))); }
    // The stored tier text unchanged; "none" when missing.
    QString vipTier() const
    {
        const QJsonValue v = json_.value(QStringLiteral("vip_tier"));
        return v.isUndefined() || v.isNull() ? QStringLiteral("none") : jsonText(v);
    }
    // The theme value as stored (the look helpers apply the default).
    QJsonValue theme() const { return json_.value(QStringLiteral("theme")); }
    QString backgroundUrl() const
    {
        return jsonText(json_.value(QStringLiteral("background_url")));
    }
    bool welcomeEnabled() const
    {
        const QJsonValue v = json_.value(QStringLiteral("welcome_enabled"));
        return !(v.isBool() && !v.toBool());
    }
    QString welcomeMessage() const
    {
        return jsonText(json_.value(QStringLiteral("welcome_message")));
    }

private:
    QJsonObject json_;
};

class SessionInfo
{
public:
    SessionInfo() = default;
    explicit SessionInfo(QJsonObject json)
        : json_(std::move(json))
    {
    }

    const QJsonObject &json() const { return json_; }
    bool isEmpty() const { return json_.isEmpty(); }

    // Session ids are compared as text everywhere in the room.
    QString id() const { return jsonText(json_.value(QStringLiteral("id"))); }
    QString token() const { return jsonText(json_.value(QStringLiteral("token"))); }
    QString nickname() const { return jsonText(json_.value(QStringLiteral("nickname"))); }
    QJsonValue avatar() const { return json_.value(QStringLiteral("avatar")); }
    QString role() const { return jsonText(json_.value(QStringLiteral("role"))); }
    QString deviceToken() const { return jsonText(json_.value(QStringLiteral("deviceToken"))); }

private:
    QJsonObject json_;
};

} // namespace tilmo

Q_DECLARE_METATYPE(tilmo::RoomInfo)
Q_DECLARE_METATYPE(tilmo::SessionInfo)
