// The room's two request helpers, the error banner, the notice line and the seat actions.

#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"
#include "shell/api.h"
#include "platform/base/async.h"
#include "platform/base/failure.h"

#include <array>

namespace tilmo {

namespace requests {
struct KnownFailure
{
    const char *contains;
    const char *banner;
};

// The first matching row wins.
constexpr std::array<KnownFailure, 5> kKnownFailures{{
    {"microphones closed", "المايكات مغلقة بواسطة الإدارة"},
    {"already seated", "أنت بالفعل على المايك"},
    {"no free microphone", "لا يوجد مايك متاح"},
    {"TimeoutException", "تأخر الرد من السيرفر، حاول مرة أخرى"},
    {"permission denied", "ليس لديك صلاحية"},
}};

constexpr const char *kInvalidSession = "invalid session";
constexpr const char *kExceptionPrefix = "Exception: ";
constexpr const char *kInvalidResponse = "Exception: invalid response";
constexpr const char *kSeatRequestQueued = "تم إرسال طلب المايك للإدارة";
constexpr const char *kMusicBroadcast = "music:broadcast";
constexpr const char *kSeatRequestPath = "/voice/request";
constexpr const char *kSeatLeavePath = "/voice/leave";
} // namespace requests

using namespace requests;

namespace {
// Braced lists stay out of coroutine bodies (GCC 12 cannot build them there).
QJsonArray argsOf(const QJsonObject &payload)
{
    QJsonArray args;
    args.append(payload);
    return args;
}
} // namespace

QCoro::Task<QJsonValue> VoiceRoomState::call(QString path, std::optional<QJsonObject> data)
{
    std::optional<QJsonValue> body;
    if (data)
        body = QJsonValue(*data);
    co_return co_await api(std::move(path), std::move(body), token());
}

QCoro::Task<QJsonValue> VoiceRoomState::event(QString name, QJsonObject payload)
{
    if (!socket || !socket->isConnected())
        throw Failure(socketio::notConnectedText(), FailureKind::Network);
    const auto limit =
        name == QLatin1String(kMusicBroadcast) ? config.musicEventLimit : config.eventLimit;
    // The channel settles each emit once: a second or late acknowledgement is dropped there.
    const QJsonArray args = co_await socket->emitWithAck(name, argsOf(payload), limit);
    const EventAck ack = JsonRecord::from<EventAck>(args.at(0));
    if (!ack.isMap())
        throw Failure(QString::fromUtf8(kInvalidResponse), FailureKind::BadReply);
    if (!ack.ok()) {
        const QString error = ack.error();
        if (error.isEmpty())
            throw Failure(QStringLiteral("Exception"), FailureKind::ServerRefusal);
        throw serverFailure(error);
    }
    co_return ack.data();
}

QString VoiceRoomState::bannerText(const QString &failure)
{
    for (const KnownFailure &known : kKnownFailures)
        if (failure.contains(QLatin1String(known.contains)))
            return QString::fromUtf8(known.banner);
    QString text = failure;
    const QString prefix = QString::fromUtf8(kExceptionPrefix);
    const qsizetype at = text.indexOf(prefix);
    if (at >= 0)
        text.remove(at, prefix.size());
    return text;
}

void VoiceRoomState::report(const QString &failure)
{
    if (!mounted() || leaving)
        return;
    if (failure.contains(QLatin1String(kInvalidSession))) {
        detach(forceExit());
        return;
    }
    errorText = bannerText(failure);
    redraw();
    if (!errorTimer) {
        errorTimer = std::make_unique<QTimer>();
        errorTimer->setSingleShot(true);
        connect(errorTimer.get(), &QTimer::timeout, this, [this] {
            if (!mounted())
                return;
            errorText.clear();
            redraw();
        });
    }
    errorTimer->start(config.errorBannerTime);
}

void VoiceRoomState::showMicNotice(const QString &text)
{
    if (!mounted() || leaving)
        return;
    if (noticeTimer)
        noticeTimer->stop();
    micNotice = text;
    redraw();
    if (!noticeTimer) {
        noticeTimer = std::make_unique<QTimer>();
        noticeTimer->setSingleShot(true);
        connect(noticeTimer.get(), &QTimer::timeout, this, [this] {
            if (!mounted() || leaving)
                return;
            micNotice.clear();
            redraw();
        });
    }
    noticeTimer->start(config.noticeTime);
}

QCoro::Task<> VoiceRoomState::action(QString path, QJsonObject data)
{
    const bool seatRequest = path == QLatin1String(kSeatRequestPath);
    if (seatRequest) {
        if (actionBusy)
            co_return;
        // A pending request is not sent twice, except for direct access.
        if (ownPending && micAccess != QLatin1String("direct"))
            co_return;
        actionBusy = true;
        redraw();
    }
    QPointer<VoiceRoomState> self = this;
    std::optional<QString> failure;
    try {
        const QJsonValue reply = co_await call(path, data);
        if (self && mounted() && !leaving) {
            errorText.clear();
            redraw();
            if (seatRequest && reply.isObject()) {
                const QJsonValue seat = reply.toObject().value(QStringLiteral("seat_no"));
                if (seat.isUndefined() || seat.isNull())
                    showMicNotice(QString::fromUtf8(kSeatRequestQueued));
            }
            if (path == QLatin1String(kSeatLeavePath)) {
                if (noticeTimer)
                    noticeTimer->stop();
                ownPending = false;
                micNotice.clear();
                redraw();
            }
            co_await state();
        }
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure)
        report(*failure);
    if (seatRequest) {
        // Cleared even while a leave runs: a leave that fails keeps the user in the room, and
        // a flag left on would refuse every later seat request.
        actionBusy = false;
        redraw();
    }
}

} // namespace tilmo
