// Who is present: the "presence:list" load with its coalescing, the join and leave lines, and
// the getters of my own entry.

#include "room/state/room_roles.h"
#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"
#include "platform/base/async.h"
#include "platform/base/failure.h"
#include "vip/vip_model.h"

#include <QDateTime>

namespace tilmo {

namespace presence {
constexpr qsizetype kSystemLineLimit = 50;
constexpr const char *kBadUsers = "Exception: presence:list users is not a list";
constexpr const char *kBadPermissions = "Exception: presence:list permissions is not a list";
constexpr const char *kBadRole = "Exception: presence:list role is not a text";
constexpr const char *kBadStaffIds = "Exception: presence:list repliedStaffIds is not a list";
constexpr const char *kBadReply = "Exception: presence:list reply is not a map";
} // namespace presence

using namespace presence;

namespace {
// Redraws once when the change it covers ends, also when the change fails half way.
struct RedrawAtEnd
{
    VoiceRoomState *state;
    ~RedrawAtEnd() { state->redraw(); }
};
} // namespace

int VoiceRoomState::rank(const QString &role)
{
    return roleWeights.value(role).value_or(0);
}

std::optional<PresenceUser> VoiceRoomState::myPresenceUser() const
{
    const QString me = session.id();
    for (const PresenceUser &user : presenceUsers)
        if (user.isMap() && user.id() == me)
            return user;
    return std::nullopt;
}

QString VoiceRoomState::myVipTier() const
{
    const auto mine = myPresenceUser();
    return parseTilmoVipTier(mine ? mine->vipTier() : QJsonValue(), myRole);
}

std::optional<QString> VoiceRoomState::myAccountId() const
{
    const auto mine = myPresenceUser();
    return mine ? mine->accountId() : std::nullopt;
}

QCoro::Task<> VoiceRoomState::loadPresence()
{
    if (!mounted() || leaving || !socket || !socket->isConnected())
        co_return;
    if (presenceLoading) {
        presenceReloadWanted = true;
        co_return;
    }
    presenceLoading = true;
    QPointer<VoiceRoomState> self = this;
    std::optional<QString> failure;
    try {
        const QJsonValue data = co_await event(QStringLiteral("presence:list"));
        if (self && mounted() && !leaving && socket && socket->isConnected()) {
            if (!data.isObject())
                throw Failure(QString::fromUtf8(kBadReply));
            const PresenceSnapshot snapshot(data.toObject());

            const QJsonValue usersValue = snapshot.users();
            if (!usersValue.isUndefined() && !usersValue.isNull() && !usersValue.isArray())
                throw Failure(QString::fromUtf8(kBadUsers));
            const QJsonArray users = usersValue.toArray();
            const QString me = session.id();
            OrderedMap<PresenceUser> byId;
            for (const QJsonValue &entry : users) {
                if (!entry.isObject())
                    continue;
                const PresenceUser user(entry.toObject());
                if (!user.id().isEmpty())
                    byId.insert(user.id(), user);
            }

            qsizetype added = 0;
            if (presenceLoadedOnce) {
                const QDateTime now = QDateTime::currentDateTimeUtc();
                const QString stamp = now.toString(Qt::ISODateWithMs);
                const qint64 micros = now.toMSecsSinceEpoch() * 1000;
                for (const QString &id : byId.keys())
                    if (id != me && !previousPresence.contains(id)) {
                        systemLines.append(SystemChatLine::make(SystemChatLine::Type::Join,
                                                                byId.value(id), micros, stamp));
                        ++added;
                    }
                for (const QString &id : previousPresence.keys())
                    if (id != me && !byId.contains(id)) {
                        systemLines.append(SystemChatLine::make(SystemChatLine::Type::Leave,
                                                                previousPresence.value(id), micros,
                                                                stamp));
                        ++added;
                    }
                if (systemLines.size() > kSystemLineLimit)
                    systemLines.remove(0, systemLines.size() - kSystemLineLimit);
            }
            previousPresence = byId;
            presenceLoadedOnce = true;

            {
                RedrawAtEnd redrawn{this};
                presenceUsers = recordsFrom<PresenceUser>(users);
                if (byId.contains(me)) {
                    const PresenceUser mine = byId.value(me);
                    myHandRaised = mine.handRaised();
                    myStatus = mine.userStatus();
                }
                const QJsonValue permissions = snapshot.permissions();
                if (!permissions.isArray())
                    throw Failure(QString::fromUtf8(kBadPermissions));
                QStringList codes;
                for (const QJsonValue &code : permissions.toArray())
                    codes << jsonText(code);
                myPermissions = codes;
                if (!snapshot.role().isString())
                    throw Failure(QString::fromUtf8(kBadRole));
                myRole = snapshot.role().toString();
                privateEnabled = snapshot.privateEnabled();
                const QJsonValue staffIds = snapshot.repliedStaffIds();
                if (!staffIds.isUndefined() && !staffIds.isNull() && !staffIds.isArray())
                    throw Failure(QString::fromUtf8(kBadStaffIds));
                QSet<QString> staff;
                for (const QJsonValue &id : staffIds.toArray())
                    staff.insert(jsonText(id));
                repliedStaffIds = staff;
                if (snapshot.hasContest()) {
                    const QJsonValue c = snapshot.contest();
                    if (c.isObject())
                        contest = ContestInfo(c.toObject());
                    else
                        contest.reset();
                }
                presenceReady = true;
            }
            if (added > 0 && !chatPaused && !privateMode)
                scrollToLatest();
        }
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure) {
        if (mounted() && !leaving) {
            presenceReady = false;
            myPermissions.clear();
            redraw();
        }
        if (failure->contains(QLatin1String("invalid session")))
            report(*failure);
    }
    presenceLoading = false;
    if (presenceReloadWanted) {
        presenceReloadWanted = false;
        detach(loadPresence());
    }
}

} // namespace tilmo
