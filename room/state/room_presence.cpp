// Who is present: the "presence:list" load with its coalescing, the join and leave lines, and
// the getters of my own entry.

#include "platform/base/async.h"
#include "platform/base/failure.h"
#include "platform/base/memory.h"
#include "room/state/room_roles.h"
#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"
#include "vip/vip_model.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <chrono>
#include <utility>

namespace tilmo {

namespace presence {
// The newest join and leave lines kept in the chat; loadPresence() drops the oldest beyond this
// number.
constexpr qsizetype kSystemLineLimit = 50;
constexpr const char *kBadUsers = "Exception: presence:list users is not a list";
constexpr const char *kBadPermissions = "Exception: presence:list permissions is not a list";
constexpr const char *kBadRole = "Exception: presence:list role is not a text";
constexpr const char *kBadStaffIds = "Exception: presence:list repliedStaffIds is not a list";
constexpr const char *kBadReply = "Exception: presence:list reply is not a map";
} // namespace presence

using namespace presence;

// A linear search over the loaded list, where the first match wins. isMap() is tested before id()
// because the list may hold entries that are not maps. An absent user gives nullopt, which callers
// have to handle.
std::optional<PresenceUser> PresenceTopic::user(const QString &sessionId) const
{
    for (const PresenceUser &u : users())
        if (u.isMap() && u.id() == sessionId)
            return u;
    return std::nullopt;
}

// Works on copies in three passes: pick the raised hands, parse each time once, then sort by the
// parsed key. users() itself keeps its order.
QList<PresenceUser> PresenceTopic::raisedHandQueue() const
{
    QList<PresenceUser> queue;
    for (const PresenceUser &u : users())
        if (u.isMap() && u.handRaised())
            queue.append(u);
    // By the time each text stands for, so mixed offsets and precisions still order by time;
    // texts that are no time at all come last, by text.
    auto timeOf = [](const PresenceUser &u) {
        // The format with milliseconds is tried first, plain ISO second. A text that fits neither
        // leaves an invalid QDateTime, which the sort below takes as the sign for no time.
        QDateTime t = QDateTime::fromString(u.handRaisedAt(), Qt::ISODateWithMs);
        if (!t.isValid())
            t = QDateTime::fromString(u.handRaisedAt(), Qt::ISODate);
        return t;
    };
    QList<std::pair<QDateTime, PresenceUser>> keyed;
    for (const PresenceUser &u : queue)
        keyed.append({timeOf(u), u});
    // Stable, so hands raised at the same instant keep their order from users(). QDateTime
    // compares instants: 12:00+02:00 is 10:00 UTC and goes before 11:00Z, although its text is
    // greater. Testing validity first means a valid time is never compared with an invalid one,
    // which keeps the ordering consistent as the sort requires.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        if (a.first.isValid() != b.first.isValid())
            return a.first.isValid();
        if (a.first.isValid())
            return a.first < b.first;
        return a.second.handRaisedAt() < b.second.handRaisedAt();
    });
    queue.clear();
    for (const auto &entry : keyed)
        queue.append(entry.second);
    return queue;
}

// Counted from 1, so the hand raised first gives 1; nullopt means the session has no raised hand
// in the list. Each call builds and sorts the queue again.
std::optional<int> PresenceTopic::handOrderOf(const QString &sessionId) const
{
    const QList<PresenceUser> queue = raisedHandQueue();
    for (qsizetype i = 0; i < queue.size(); ++i)
        if (queue[i].id() == sessionId)
            return int(i + 1);
    return std::nullopt;
}

// loadPresence() calls this with my own row once the snapshot is stored. Where the two sides
// differ, the local state wins for audio and the server's state wins for the seat.
void VoiceRoomState::agreeWithMyPresence(const PresenceUser &mine)
{
    if (!mounted() || leaving_)
        return;
    // The room reads my microphone and speaker from the server: correct it where it is wrong.
    std::optional<bool> micMuted;
    std::optional<bool> soundMuted;
    // The two flags have opposite senses, so equal values mean disagreement: mic_muted true while
    // micOn() is true gives micMuted = false to send. A row without the key is not judged, and an
    // optional left empty marks a flag that needs no correction.
    if (mine.contains(QStringLiteral("mic_muted")) && mine.micMuted() == voice_.micOn())
        micMuted = !voice_.micOn();
    if (mine.contains(QStringLiteral("sound_muted")) && mine.soundMuted() == voice_.soundOn())
        soundMuted = !voice_.soundOn();
    if (micMuted || soundMuted)
        syncAudioPresence(micMuted, soundMuted);
    // The change that moved my row (an accepted request, a seat taken away) moved my seat:
    // the seats are loaded now rather than at the next poll.
    const bool seatedHere = seats_.seated(session_.id());
    const bool mutedHere = seats_.seated(session_.id()) && !seats_.allowed(session_.id());
    if (mine.contains(QStringLiteral("seat_no")) &&
        (mine.seated() != seatedHere || (seatedHere && mine.muted() != mutedHere)))
        detach(state());
}

// A role missing from roleWeights ranks 0 instead of failing.
int VoiceRoomState::rank(RoomRole role)
{
    return roleWeights.value(role).value_or(0);
}

std::optional<PresenceUser> VoiceRoomState::myPresenceUser() const
{
    return presence_.user(session_.id());
}

// While my row is absent, a null JSON value goes to the parser along with my role code.
QString VoiceRoomState::myVipTier() const
{
    const auto mine = myPresenceUser();
    return parseTilmoVipTier(mine ? mine->vipTier() : QJsonValue(),
                             roomRoleCode(presence_.myRole()));
}

std::optional<QString> VoiceRoomState::myAccountId() const
{
    const auto mine = myPresenceUser();
    return mine ? mine->accountId() : std::nullopt;
}

// One load runs at a time. Calls arriving meanwhile set presenceReloadWanted_ and return, so five
// calls during one load lead to a single further load, started after the running one ends.
QCoro::Task<> VoiceRoomState::loadPresence()
{
    if (!mounted() || leaving_ || !socket_ || !socket_->isConnected())
        co_return;
    if (presenceLoading_) {
        presenceReloadWanted_ = true;
        co_return;
    }
    presenceLoading_ = true;
    // The room can be destroyed while the reply is awaited. self turns null then, so no member may
    // be touched after the co_await until it has been tested.
    QPointer<VoiceRoomState> self = this;
    const auto loaded = co_await attempt(event(QStringLiteral("presence:list")));
    if (!self)
        co_return;

    // Set by a failed request or by a malformed reply, so both end in the same handling below. A
    // reply that arrives after leaving, or once the socket is down, sets nothing and is dropped.
    std::optional<Failure> failure;
    if (loaded.failed()) {
        failure = loaded.failure();
    } else if (mounted() && !leaving_ && socket_ && socket_->isConnected()) {
        try {
            const QJsonValue &data = loaded.value();
            if (!data.isObject())
                throw Failure(QString::fromUtf8(kBadReply));
            const PresenceSnapshot snapshot(data.toObject());

            const QJsonValue usersValue = snapshot.users();
            // Missing or null users count as an empty list; another type is refused here, before
            // any state has changed.
            if (!usersValue.isUndefined() && !usersValue.isNull() && !usersValue.isArray())
                throw Failure(QString::fromUtf8(kBadUsers));
            const QJsonArray users = usersValue.toArray();
            const QString me = session_.id();
            // Used to compare with the previous load and to find my own row. Entries that are not
            // objects or carry no id cannot be compared, so they are left out.
            OrderedMap<PresenceUser> byId;
            for (const QJsonValue &entry : users) {
                if (!entry.isObject())
                    continue;
                const PresenceUser user(entry.toObject());
                if (!user.id().isEmpty())
                    byId.insert(user.id(), user);
            }

            qsizetype added = 0;
            // The first load has nothing to compare with; without this test the people already in
            // the room would be announced as joining.
            if (presence_.d().loadedOnce) {
                // Ids carry microseconds: two loads in one millisecond still differ.
                const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count();
                const QDateTime now = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC);
                const QString stamp = now.toString(Qt::ISODateWithMs);
                // previous still holds the last load here and is replaced only after the lines are
                // made. A leave line is built from this old entry, since the new snapshot no
                // longer has one.
                const OrderedMap<PresenceUser> &before = presence_.d().previous;
                QList<SystemChatLine> lines;
                for (const QString &id : byId.keys())
                    if (id != me && !before.contains(id))
                        lines.append(SystemChatLine::make(SystemChatLine::Type::Join,
                                                          byId.value(id), micros, stamp));
                for (const QString &id : before.keys())
                    if (id != me && !byId.contains(id))
                        lines.append(SystemChatLine::make(SystemChatLine::Type::Leave,
                                                          before.value(id), micros, stamp));
                added = lines.size();
                if (added > 0)
                    chat_.change([&](ChatData &d) {
                        d.systemLines.append(lines);
                        // With 48 old lines and 5 new ones the size is 53, so the first 3 go and
                        // 50 stay.
                        if (d.systemLines.size() > kSystemLineLimit)
                            d.systemLines.remove(0, d.systemLines.size() - kSystemLineLimit);
                    });
            }

            // One change for the whole snapshot; a field that fails to read keeps those
            // after it as they were, and the views still hear of what came before.
            if (byId.contains(me) && byId.value(me).handRaised() != seats_.myHandRaised())
                seats_.change([&](SeatsData &d) { d.myHandRaised = byId.value(me).handRaised(); });
            // Filled inside the presence change but stored after it, so a throw in between leaves
            // effects_ as it was.
            std::optional<ContestInfo> contest = effects_.contest();
            bool contestGiven = false;
            // Order matters when a throw cuts this short: previous and users are already the new
            // ones, so the next load does not announce the same people again. ready comes last, so
            // it turns true only after the checks above it have passed.
            presence_.change([&](PresenceData &d) {
                d.previous = byId;
                d.loadedOnce = true;
                d.users = recordsFrom<PresenceUser>(users);
                if (byId.contains(me))
                    d.myStatus = byId.value(me).userStatus();
                const QJsonValue permissions = snapshot.permissions();
                if (!permissions.isArray())
                    throw Failure(QString::fromUtf8(kBadPermissions));
                QStringList codes;
                for (const QJsonValue &code : permissions.toArray())
                    codes << jsonText(code);
                d.myPermissions = codes;
                if (!snapshot.role().isString())
                    throw Failure(QString::fromUtf8(kBadRole));
                d.myRole = roomRoleFromCode(snapshot.role().toString());
                d.privateEnabled = snapshot.privateEnabled();
                const QJsonValue staffIds = snapshot.repliedStaffIds();
                if (!staffIds.isUndefined() && !staffIds.isNull() && !staffIds.isArray())
                    throw Failure(QString::fromUtf8(kBadStaffIds));
                QSet<QString> staff;
                for (const QJsonValue &id : staffIds.toArray())
                    staff.insert(jsonText(id));
                d.repliedStaffIds = staff;
                if (snapshot.hasContest()) {
                    const QJsonValue c = snapshot.contest();
                    // A contest that is given but is not an object clears the current one; a
                    // snapshot without a contest leaves it alone.
                    contest =
                        c.isObject() ? std::optional(ContestInfo(c.toObject())) : std::nullopt;
                    contestGiven = true;
                }
                d.ready = true;
            });
            if (contestGiven)
                effects_.change([&](EffectsData &d) { d.contest = contest; });
            if (byId.contains(me))
                agreeWithMyPresence(byId.value(me));
            if (added > 0 && !chat_.paused() && !private_.privateMode())
                scrollToLatest();
        } catch (const Failure &bad) {
            failure = bad;
        }
    }

    // The user list is kept after a failure, but the permissions are emptied, so rights the server
    // did not confirm are not left standing.
    if (failure) {
        if (mounted() && !leaving_)
            presence_.change([](PresenceData &d) {
                d.ready = false;
                d.myPermissions.clear();
            });
        // Only a gone session is shown: a poll that failed once is tried again anyway.
        if (failure->kind() == FailureKind::InvalidSession)
            report(*failure);
    }
    // Cleared before the reload below: loadPresence() runs at once up to its first wait, and with
    // this flag still set it would only ask for another reload and return.
    presenceLoading_ = false;
    releaseFreedMemoryWhenQuiet();
    if (presenceReloadWanted_) {
        presenceReloadWanted_ = false;
        detach(loadPresence());
    }
}

} // namespace tilmo
