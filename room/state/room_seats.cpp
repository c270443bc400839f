// The seats: the seat-state load, who may talk, seat-request decisions and raised hands.

#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"
#include "platform/base/async.h"
#include "platform/base/failure.h"

#include <algorithm>

namespace tilmo {

namespace seats {
constexpr const char *kBadReply = "Exception: /voice/state reply is not a map";
constexpr const char *kBadRequests = "Exception: /voice/state requests is not a list";
constexpr const char *kBadSeats = "Exception: /voice/state seats is not a list";
constexpr const char *kBadMode = "Exception: /voice/state mode is not a text";
constexpr const char *kBadAccess = "Exception: /voice/state access is not a text";
constexpr const char *kAccepted = "تم قبول طلب المايك، يمكنك التحدث الآن.";
constexpr const char *kRejected = "تم رفض طلب المايك بواسطة الإدارة.";
constexpr const char *kCancelled = "تم إلغاء طلب المايك.";
constexpr const char *kNewRequests = "طلبات مايك جديدة: ";
constexpr const char *kHandRaised = "✋ تم رفع يدك — ترتيبك مسجل في قائمة الدور";
constexpr const char *kHandLowered = "تم إنزال يدك";
constexpr const char *kHandsCleared = "تم تنزيل جميع الأيادي وتصفير الدور";
} // namespace seats

using namespace seats;

namespace {
struct RedrawAtEnd
{
    VoiceRoomState *state;
    ~RedrawAtEnd() { state->redraw(); }
};
} // namespace

bool VoiceRoomState::allowed() const
{
    const QString me = session.id();
    return std::any_of(seats.begin(), seats.end(), [&](const SeatEntry &seat) {
        return seat.occupied() && seat.sessionId() == me && !seat.muted();
    });
}

QCoro::Task<> VoiceRoomState::state()
{
    if (stateLoading || leaving)
        co_return;
    stateLoading = true;
    QPointer<VoiceRoomState> self = this;
    std::optional<QString> failure;
    try {
        const QJsonValue replyValue = co_await call(QStringLiteral("/voice/state"));
        if (!self)
            co_return;
        if (!mounted() || leaving) {
            stateLoading = false;
            co_return;
        }
        if (!replyValue.isObject())
            throw Failure(QString::fromUtf8(kBadReply));
        const RoomStateReply reply(replyValue.toObject());

        const QJsonValue requestsValue = reply.requests();
        if (!requestsValue.isUndefined() && !requestsValue.isNull() && !requestsValue.isArray())
            throw Failure(QString::fromUtf8(kBadRequests));
        const QList<MicRequest> requests = recordsFrom<MicRequest>(requestsValue.toArray());

        QSet<QString> known;
        for (const MicRequest &r : micRequests)
            known.insert(r.id());
        const qsizetype fresh =
            std::count_if(requests.begin(), requests.end(),
                          [&](const MicRequest &r) { return !known.contains(r.id()); });
        const bool snackDue = requestsLoadedOnce && fresh > 0;

        const QString me = session.id();
        {
            RedrawAtEnd redrawn{this};
            canManageRequests = reply.canManageRequests();
            micRequests = requests;
            requestsLoadedOnce = true;
            ownPending = reply.ownPending();
            if (!reply.seats().isArray())
                throw Failure(QString::fromUtf8(kBadSeats));
            seats = recordsFrom<SeatEntry>(reply.seats().toArray());
            if (!reply.mode().isString())
                throw Failure(QString::fromUtf8(kBadMode));
            micMode = reply.mode().toString();
            if (!reply.access().isString())
                throw Failure(QString::fromUtf8(kBadAccess));
            micAccess = reply.access().toString();
            canChangeMode = reply.canChangeMode();
            // A seated user has nothing pending.
            if (std::any_of(seats.begin(), seats.end(), [&](const SeatEntry &s) {
                    return s.occupied() && s.sessionId() == me;
                }))
                ownPending = false;
        }

        const QJsonValue own = reply.ownRequest();
        if (own.isObject()) {
            const QJsonObject ownRequest = own.toObject();
            const QString status = jsonText(ownRequest.value(QStringLiteral("status")));
            const QString id = jsonText(ownRequest.value(QStringLiteral("id")));
            if (status != QLatin1String("pending") && lastOwnRequestId != id) {
                lastOwnRequestId = id;
                if (status == QLatin1String("accepted"))
                    showMicNotice(QString::fromUtf8(kAccepted));
                else if (status == QLatin1String("rejected"))
                    showMicNotice(QString::fromUtf8(kRejected));
                else if (status == QLatin1String("cancelled"))
                    showMicNotice(QString::fromUtf8(kCancelled));
            }
        }

        if (snackDue && canManageRequests && mounted())
            screen_->showSnackBar(QString::fromUtf8(kNewRequests) + QString::number(fresh),
                                  config.newRequestsSnackBar);

        if (micOn && !allowed()) {
            // Off the seat or muted by staff: the microphone goes off without telling the room.
            if (voice::LocalParticipant *local = liveRoom->localParticipant())
                co_await local->setMicrophoneEnabled(false, currentCaptureOptions());
            if (!self)
                co_return;
            if (mounted()) {
                micOn = false;
                redraw();
            }
        }
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure)
        report(*failure);
    stateLoading = false;
}

QCoro::Task<> VoiceRoomState::decideRequest(QJsonValue requestId, bool accept)
{
    if (deciding || leaving || !canManageRequests)
        co_return;
    deciding = true;
    redraw();
    QPointer<VoiceRoomState> self = this;
    std::optional<QString> failure;
    try {
        co_await call(
            QStringLiteral("/voice/decide"),
            jsonMap(QStringLiteral("requestId"), requestId, QStringLiteral("accept"), accept));
        if (self && mounted() && !leaving) {
            const QString id = jsonText(requestId);
            micRequests.removeIf([&](const MicRequest &r) { return r.id() == id; });
            redraw();
        }
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure)
        report(*failure);
    // Cleared even while a leave runs, so a leave that fails does not lock the panel.
    deciding = false;
    redraw();
    if (mounted() && !leaving)
        co_await state();
}

QCoro::Task<> VoiceRoomState::toggleHandRaise()
{
    const bool requested = !myHandRaised;
    QPointer<VoiceRoomState> self = this;
    std::optional<QString> failure;
    try {
        const QJsonValue data = co_await event(QStringLiteral("presence:hand"),
                                               jsonMap(QStringLiteral("raised"), requested));
        if (!self)
            co_return;
        // What the server says, else what was asked: a presence load may have changed the
        // flag while the emit was out.
        const QJsonValue said = data.toObject().value(QStringLiteral("raised"));
        const bool raised = data.isObject() && said.isBool() ? said.toBool() : requested;
        if (mounted()) {
            myHandRaised = raised;
            redraw();
        }
        showMicNotice(QString::fromUtf8(raised ? kHandRaised : kHandLowered));
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (self && failure)
        report(*failure);
}

QCoro::Task<> VoiceRoomState::clearAllHands()
{
    QPointer<VoiceRoomState> self = this;
    std::optional<QString> failure;
    try {
        co_await event(QStringLiteral("presence:hands_clear"));
        if (!self)
            co_return;
        if (mounted()) {
            myHandRaised = false;
            redraw();
        }
        showMicNotice(QString::fromUtf8(kHandsCleared));
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (self && failure)
        report(*failure);
}

QList<PresenceUser> VoiceRoomState::raisedHandQueue() const
{
    QList<PresenceUser> queue;
    for (const PresenceUser &user : presenceUsers)
        if (user.isMap() && user.handRaised())
            queue.append(user);
    std::stable_sort(queue.begin(), queue.end(), [](const PresenceUser &a, const PresenceUser &b) {
        return a.handRaisedAt() < b.handRaisedAt();
    });
    return queue;
}

std::optional<int> VoiceRoomState::handOrderOf(const QString &sessionId) const
{
    const QList<PresenceUser> queue = raisedHandQueue();
    for (qsizetype i = 0; i < queue.size(); ++i)
        if (queue[i].id() == sessionId)
            return int(i + 1);
    return std::nullopt;
}

} // namespace tilmo
