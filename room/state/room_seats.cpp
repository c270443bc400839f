// The seats: the seat-state load, who may talk, seat-request decisions and raised hands.

#include "platform/base/async.h"
#include "platform/base/bidi_text.h"
#include "platform/base/failure.h"
#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"

#include <algorithm>

namespace tilmo {

namespace seats {
// These five texts mark a reply of the wrong shape. state() throws them, catches them itself and
// hands them to report(), which picks the banner.
constexpr const char *kBadReply = "Exception: /voice/state reply is not a map";
constexpr const char *kBadRequests = "Exception: /voice/state requests is not a list";
constexpr const char *kBadSeats = "Exception: /voice/state seats is not a list";
constexpr const char *kBadMode = "Exception: /voice/state mode is not a text";
constexpr const char *kBadAccess = "Exception: /voice/state access is not a text";
constexpr const char *kAccepted = "تم قبول طلب المايك، يمكنك التحدث الآن.";
constexpr const char *kRejected = "تم رفض طلب المايك بواسطة الإدارة.";
constexpr const char *kCancelled = "تم إلغاء طلب المايك.";
constexpr const char *kMutedByStaff = "🔇 أغلقت الإدارة مايكك";
constexpr const char *kNewRequests = "طلبات مايك جديدة: %1";
constexpr const char *kHandRaised = "✋ تم رفع يدك — ترتيبك مسجل في قائمة الدور";
constexpr const char *kHandLowered = "تم إنزال يدك";
constexpr const char *kHandsCleared = "تم تنزيل جميع الأيادي وتصفير الدور";
} // namespace seats

using namespace seats;

bool VoiceRoomState::allowed() const
{
    return seats_.allowed(session_.id());
}

// Fetches the seat state and applies it, one load at a time. A call made during a load only sets
// stateReloadWanted_ and returns at once, before fresh data is in; the running load then starts
// another at its end. Three calls during one load therefore cost one further load, not three.
QCoro::Task<> VoiceRoomState::state()
{
    if (leaving_)
        co_return;
    if (stateLoading_) {
        // The running load may have left before the change that asked for this one.
        stateReloadWanted_ = true;
        co_return;
    }
    stateLoading_ = true;
    // Cleared before the request goes out, so that a call arriving during the wait is still
    // remembered when the load ends.
    stateReloadWanted_ = false;
    QPointer<VoiceRoomState> self = this;
    const auto loaded = co_await attempt(call(QStringLiteral("/voice/state")));
    if (!self)
        co_return;
    // Only a successful load stops here. A failed one goes on to report(), which itself stays
    // silent after a leave, and the loading flag is cleared at the end.
    if (loaded && (!mounted() || leaving_)) {
        stateLoading_ = false;
        stateReloadWanted_ = false;
        co_return;
    }

    std::optional<Failure> failure;
    if (loaded.failed())
        failure = loaded.failure();
    bool micMustGoOff = false;
    bool staffMuted = false; // still seated, so the staff muted the seat
    if (loaded) {
        try {
            const QJsonValue &replyValue = loaded.value();
            if (!replyValue.isObject())
                throw Failure(QString::fromUtf8(kBadReply));
            const RoomStateReply reply(replyValue.toObject());

            const QJsonValue requestsValue = reply.requests();
            // A missing or null list counts as no requests, because toArray() then gives an empty
            // array. The check stands before the change, so a list of the wrong type leaves the
            // whole topic untouched.
            if (!requestsValue.isUndefined() && !requestsValue.isNull() && !requestsValue.isArray())
                throw Failure(QString::fromUtf8(kBadRequests));
            const QList<MicRequest> requests = recordsFrom<MicRequest>(requestsValue.toArray());

            // The ids must be gathered before the change below replaces the list. With 1 and 2
            // known and a reply of 2, 3 and 4, fresh is 2.
            QSet<QString> known;
            for (const MicRequest &r : seats_.micRequests())
                known.insert(r.id());
            const qsizetype fresh =
                std::count_if(requests.begin(), requests.end(),
                              [&](const MicRequest &r) { return !known.contains(r.id()); });
            // The first load only sets the baseline: requests already waiting when the user enters
            // raise no snack bar. The flag has to be read here, since the change below sets it.
            const bool snackDue = seats_.requestsLoadedOnce() && fresh > 0;

            const QString me = session_.id();
            // One change; a field that fails to read keeps those after it as they were.
            seats_.change([&](SeatsData &d) {
                // The order of the fields matters when one is bad. If seats is not a list, the
                // requests and ownPending are already new while seats, mode and access stay old.
                // The throw still lets the topic signal its change, but skips the own-request
                // notice, the snack bar and the microphone check.
                d.canManageRequests = reply.canManageRequests();
                d.micRequests = requests;
                d.requestsLoadedOnce = true;
                d.ownPending = reply.ownPending();
                if (!reply.seats().isArray())
                    throw Failure(QString::fromUtf8(kBadSeats));
                d.seats = recordsFrom<SeatEntry>(reply.seats().toArray());
                if (!reply.mode().isString())
                    throw Failure(QString::fromUtf8(kBadMode));
                d.micModeCode = reply.mode().toString();
                d.micMode = micModeFromCode(d.micModeCode);
                if (!reply.access().isString())
                    throw Failure(QString::fromUtf8(kBadAccess));
                d.micAccess = micAccessFromCode(reply.access().toString());
                d.canChangeMode = reply.canChangeMode();
                // A seated user has nothing pending.
                if (std::any_of(d.seats.begin(), d.seats.end(), [&](const SeatEntry &s) {
                        return s.occupied() && s.sessionId() == me;
                    }))
                    d.ownPending = false;
            });

            const QJsonValue own = reply.ownRequest();
            if (own.isObject()) {
                const QJsonObject ownRequest = own.toObject();
                const QString status = jsonText(ownRequest.value(QStringLiteral("status")));
                const QString id = jsonText(ownRequest.value(QStringLiteral("id")));
                // lastOwnRequestId holds the last decided request, so later loads that carry the
                // same answer do not announce it again. A pending request is not recorded: request
                // 7 seen as pending is still announced once it comes back accepted.
                if (status != QLatin1String("pending") && seats_.d().lastOwnRequestId != id) {
                    seats_.change([&](SeatsData &d) { d.lastOwnRequestId = id; });
                    if (status == QLatin1String("accepted"))
                        showMicNotice(QString::fromUtf8(kAccepted));
                    else if (status == QLatin1String("rejected"))
                        showMicNotice(QString::fromUtf8(kRejected));
                    else if (status == QLatin1String("cancelled"))
                        showMicNotice(QString::fromUtf8(kCancelled));
                }
            }

            if (snackDue && seats_.canManageRequests() && mounted())
                screen_->showSnackBar(
                    bidi::rtlArgs(QString::fromUtf8(kNewRequests), {QString::number(fresh)}),
                    config_.newRequestsSnackBar);
            // Asked after the change, so that allowed() judges by the seats just loaded and not by
            // the former ones.
            micMustGoOff = voice_.micOn() && !allowed();
            // A user who lost the seat altogether also has the microphone switched off, but
            // without the muted-by-staff notice.
            staffMuted = micMustGoOff && seats_.seated(me);
        } catch (const Failure &bad) {
            failure = bad;
        }
    }

    if (micMustGoOff) {
        // Off the seat or muted by staff: the microphone goes off, and the room hears of it
        // through the flag like any other change.
        auto switchOff = [](QPointer<VoiceRoomState> self) -> QCoro::Task<> {
            if (voice::LocalParticipant *local = self->liveRoom_->localParticipant())
                co_await local->setMicrophoneEnabled(false, self->currentCaptureOptions());
        };
        // The guard pointer goes in as a parameter, which the coroutine keeps in its own frame.
        // With no local participant there is nothing to switch, and the outcome counts as a
        // success.
        const auto off = co_await attempt(switchOff(self));
        if (!self)
            co_return;
        followMic();
        if (off.failed())
            failure = off.failure();
        else if (staffMuted)
            showMicNotice(QString::fromUtf8(kMutedByStaff));
    }
    if (failure)
        report(*failure);
    // Must be cleared before the call below: state() would otherwise take this load as still
    // running, set the wanted flag again and return without loading.
    stateLoading_ = false;
    if (stateReloadWanted_ && mounted() && !leaving_)
        co_await state();
}

// Sends one accept or reject at a time; the deciding flag turns away a second call until the first
// has its answer. A decision by someone who may not manage requests is dropped without a banner.
QCoro::Task<> VoiceRoomState::decideRequest(QJsonValue requestId, bool accept)
{
    if (seats_.deciding() || leaving_ || !seats_.canManageRequests())
        co_return;
    seats_.change([](SeatsData &d) { d.deciding = true; });
    QPointer<VoiceRoomState> self = this;
    const auto decided = co_await attempt(
        call(QStringLiteral("/voice/decide"),
             jsonMap(QStringLiteral("requestId"), requestId, QStringLiteral("accept"), accept)));
    if (!self)
        co_return;
    if (decided.failed()) {
        report(decided.failure());
    } else if (mounted() && !leaving_) {
        // The server gets the id back as the JSON value it came as, while the list is matched by
        // the id's text.
        const QString id = jsonText(requestId);
        seats_.change([&](SeatsData &d) {
            // The row goes at once instead of waiting for the reload, because state() may find a
            // load running and only ask for another.
            d.micRequests.removeIf([&](const MicRequest &r) { return r.id() == id; });
        });
    }
    // Cleared even while a leave runs, so a leave that fails does not lock the panel.
    seats_.change([](SeatsData &d) { d.deciding = false; });
    // Reloads after a failed decision too, so that the list follows the server again whatever it
    // made of the request.
    if (mounted() && !leaving_)
        co_await state();
}

// Asks for the opposite of the present flag and changes it only once the server has answered, so a
// failed emit leaves the hand as it was.
QCoro::Task<> VoiceRoomState::toggleHandRaise()
{
    const bool requested = !seats_.myHandRaised();
    QPointer<VoiceRoomState> self = this;
    const auto sent = co_await attempt(
        event(QStringLiteral("presence:hand"), jsonMap(QStringLiteral("raised"), requested)));
    if (!self)
        co_return;
    if (sent.failed()) {
        report(sent.failure());
        co_return;
    }
    // What the server says, else what was asked: a presence load may have changed the flag
    // while the emit was out.
    const QJsonValue &data = sent.value();
    const QJsonValue said = data.toObject().value(QStringLiteral("raised"));
    // Asked to raise, a reply with raised false gives false. A reply that is no object, or has no
    // boolean there, gives true, the value asked for.
    const bool raised = data.isObject() && said.isBool() ? said.toBool() : requested;
    if (mounted())
        seats_.change([&](SeatsData &d) { d.myHandRaised = raised; });
    // Needs no check of its own, since showMicNotice() drops the text when the room is unmounted
    // or being left.
    showMicNotice(QString::fromUtf8(raised ? kHandRaised : kHandLowered));
}

QCoro::Task<> VoiceRoomState::clearAllHands()
{
    QPointer<VoiceRoomState> self = this;
    const auto cleared = co_await attempt(event(QStringLiteral("presence:hands_clear")));
    if (!self)
        co_return;
    if (cleared.failed()) {
        report(cleared.failure());
        co_return;
    }
    // Only the user's own flag is cleared here, and only after the server has acknowledged.
    if (mounted())
        seats_.change([](SeatsData &d) { d.myHandRaised = false; });
    showMicNotice(QString::fromUtf8(kHandsCleared));
}

} // namespace tilmo
