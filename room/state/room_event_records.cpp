/*
 * Builds the room's own join and leave lines, reduces the notification log to compact notices, and
 * gives several record accessors their fallback values. A system line starts from a PresenceUser
 * and ends as a JSON map with the keys of a chat message. Notices go from a JSON array through
 * RoomNotice::from() into listFrom(), which compares each with the previous list so that unchanged
 * entries keep the strings already in memory. The remaining accessors read the stored map on each
 * call and change nothing.
 */
#include "room/state/room_event_records.h"

#include <QHash>

#include <algorithm>

namespace tilmo {

namespace {
constexpr const char *kJoinBody = " انضم إلى الغرفة";
constexpr const char *kLeaveBody = " غادر الغرفة";
constexpr const char *kWarningSender = "الإدارة";
constexpr const char *kDefaultReaction = "❤️";
constexpr const char *kDefaultTrackTitle = "TILMO Music";
} // namespace

// The id joins a prefix, the time and the session id: a join at 1700 by user "7" becomes
// "sys_join_1700_7". The user id is filled in last, so a percent marker inside it is not replaced
// by a later arg().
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

// A text id goes to idText_ and any other type stays a raw JSON value, so idValue() can return the
// id with the type it came in. A missing or null read_at means unread.
RoomNotice::RoomNotice(const QJsonObject &json)
{
    const QJsonValue id = json.value(QLatin1String("id"));
    idIsText_ = id.isString();
    if (idIsText_)
        idText_ = id.toString();
    else
        idOther_ = id;
    kind_ = jsonText(json.value(QLatin1String("kind")));
    body_ = jsonText(json.value(QLatin1String("body")));
    const QJsonValue readAt = json.value(QLatin1String("read_at"));
    unread_ = readAt.isUndefined() || readAt.isNull();
}

RoomNotice RoomNotice::from(const QJsonValue &value)
{
    // toObject() gives an empty map for any other type, so the constructor cannot tell the two
    // apart and isMap_ has to be set afterwards.
    RoomNotice notice(value.toObject());
    notice.isMap_ = value.isObject();
    return notice;
}

// listFrom() replaces a fresh notice by an old one when this returns true, so a field left out
// here would keep its outdated value after a reload.
bool RoomNotice::operator==(const RoomNotice &other) const
{
    return isMap_ == other.isMap_ && unread_ == other.unread_ && idIsText_ == other.idIsText_ &&
           idText_ == other.idText_ && idOther_ == other.idOther_ && kind_ == other.kind_ &&
           body_ == other.body_;
}

QList<RoomNotice> RoomNotice::listFrom(const QJsonArray &array, const QList<RoomNotice> &previous,
                                       qsizetype first)
{
    // The log mostly comes back as it was with new entries at its end, so an entry is first
    // matched with the one at its place; the id index is built only when that fails.
    QHash<QString, qsizetype> byId;
    auto earlier = [&](qsizetype at, const RoomNotice &fresh) -> const RoomNotice * {
        if (at < previous.size() && previous[at] == fresh)
            return &previous[at];
        // The empty index doubles as the "not built yet" mark, so it is filled at most once per
        // call. When ids repeat, the last position wins.
        if (byId.isEmpty() && !previous.isEmpty()) {
            byId.reserve(previous.size());
            for (qsizetype i = 0; i < previous.size(); ++i)
                byId.insert(previous[i].id(), i);
        }
        const auto it = byId.constFind(fresh.id());
        // The same id is not enough: a notice read since the last load keeps its id but differs in
        // unread_, and must not be replaced by the old copy.
        return it != byId.constEnd() && previous[*it] == fresh ? &previous[*it] : nullptr;
    };
    // A start beyond the end gives an empty list: with 5 entries, 9 becomes 5 and nothing is
    // reserved or read.
    first = std::clamp<qsizetype>(first, 0, array.size());
    QList<RoomNotice> list;
    list.reserve(array.size() - first);
    for (qsizetype i = first; i < array.size(); ++i) {
        RoomNotice fresh = from(array.at(i));
        if (const RoomNotice *same = earlier(i - first, fresh))
            list.append(*same);
        else {
            if (!list.isEmpty() && list.constLast().kind_ == fresh.kind_)
                fresh.kind_ = list.constLast().kind_; // a handful of kinds: one copy each
            list.append(std::move(fresh));
        }
    }
    return list;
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
    // Text such as " 42 " gives 42, while "42a" gives no id. Without an id, takeSyncedMusic()
    // cannot recognise a repeated state.
    const qint64 n = jsonText(v).trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

QString MusicSyncState::kind() const
{
    // Only an absent key falls back to "asset"; a null one goes through text(), unlike in
    // MusicTrack::kind().
    return contains(QStringLiteral("kind")) ? text(QStringLiteral("kind"))
                                            : QStringLiteral("asset");
}

} // namespace tilmo
