#include "room/state/room_event_records.h"

namespace tilmo {

namespace {
constexpr const char *kJoinBody = " انضم إلى الغرفة";
constexpr const char *kLeaveBody = " غادر الغرفة";
constexpr const char *kWarningSender = "الإدارة";
constexpr const char *kDefaultReaction = "❤️";
constexpr const char *kDefaultTrackTitle = "TILMO Music";
} // namespace

SystemChatLine SystemChatLine::make(Type type, const PresenceUser &user, qint64 micros,
                                    const QString &stamp)
{
    const bool join = type == Type::Join;
    const QString nickname = user.nickname();
    const QString role = user.has(QStringLiteral("role")) ? user.text(QStringLiteral("role"))
                                                          : QStringLiteral("visitor");
    return SystemChatLine(QJsonObject{
        {QStringLiteral("id"),
         QStringLiteral("%1%2_%3")
             .arg(join ? QStringLiteral("sys_join_") : QStringLiteral("sys_leave_"))
             .arg(micros)
             .arg(user.id())},
        {QStringLiteral("kind"), QStringLiteral("system")},
        {QStringLiteral("sysType"), join ? QStringLiteral("join") : QStringLiteral("leave")},
        {QStringLiteral("nickname"), nickname},
        {QStringLiteral("role"), role},
        {QStringLiteral("body"), nickname + QString::fromUtf8(join ? kJoinBody : kLeaveBody)},
        {QStringLiteral("created_at"), stamp},
    });
}

QString IncomingWarning::fromNickname() const
{
    return contains(QStringLiteral("fromNickname")) &&
                   !value(QStringLiteral("fromNickname")).isNull()
               ? text(QStringLiteral("fromNickname"))
               : QString::fromUtf8(kWarningSender);
}

QString FloatingReactionRecord::emoji() const
{
    return has(QStringLiteral("emoji")) ? text(QStringLiteral("emoji"))
                                        : QString::fromUtf8(kDefaultReaction);
}

QString FloatingReactionRecord::vipTier() const
{
    return has(QStringLiteral("vipTier")) ? text(QStringLiteral("vipTier"))
                                          : QStringLiteral("none");
}

QString MusicTrack::title() const
{
    return has(QStringLiteral("title")) ? text(QStringLiteral("title"))
                                        : QString::fromUtf8(kDefaultTrackTitle);
}

QString MusicTrack::kind() const
{
    return has(QStringLiteral("kind")) ? text(QStringLiteral("kind")) : QStringLiteral("asset");
}

std::optional<qint64> MusicSyncState::id() const
{
    const QJsonValue v = value(QStringLiteral("id"));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    bool ok = false;
    const qint64 n = jsonText(v).trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

QString MusicSyncState::kind() const
{
    return contains(QStringLiteral("kind")) ? text(QStringLiteral("kind"))
                                            : QStringLiteral("asset");
}

} // namespace tilmo
