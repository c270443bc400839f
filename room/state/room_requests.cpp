// The room's two request helpers, the error banner, the notice line and the seat actions.

#include "platform/base/async.h"
#include "platform/base/failure.h"
#include "platform/base/failure_text.h"
#include "platform/base/logging.h"
#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"
#include "shell/api.h"

#include <algorithm>
#include <array>
#include <optional>

namespace tilmo {

namespace requests {
// A banner for a server refusal whose text holds `contains`.
struct KnownFailure
{
    const char *contains;
    const char *banner;
};

// The room's own refusals, matched by the server's text before the app-wide sentences
// (time-out, network, permission) of failure_text.h.
constexpr std::array<KnownFailure, 3> kKnownFailures{{
    {"microphones closed", "المايكات مغلقة بواسطة الإدارة"},
    {"already seated", "أنت بالفعل على المايك"},
    {"no free microphone", "لا يوجد مايك متاح"},
}};

constexpr const char *kInvalidResponse = "Exception: invalid response";
constexpr const char *kSeatRequestQueued = "تم إرسال طلب المايك للإدارة";
constexpr const char *kRequestStillPending = "طلبك للمايك قيد الانتظار، انتظر موافقة الإدارة";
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
    const auto limit =
        name == QLatin1String(kMusicBroadcast) ? config_.musicEventLimit : config_.eventLimit;
    co_return co_await event(std::move(name), std::move(payload), limit);
}

QCoro::Task<QJsonValue> VoiceRoomState::event(QString name, QJsonObject payload,
                                              std::chrono::milliseconds limit)
{
    if (!socket_ || !socket_->isConnected())
        throw Failure(socketio::notConnectedText(), FailureKind::Network);
    // The channel settles each emit once: a second or late acknowledgement is dropped there.
    const QJsonArray args = co_await socket_->emitWithAck(name, argsOf(payload), limit);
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

QString VoiceRoomState::bannerText(const Failure &failure)
{
    // An emit on a channel that is down says so in the room's own words.
    if (failure.kind() == FailureKind::Network && failure.text() == socketio::notConnectedText())
        return shownFailureText(failure.text());
    for (const KnownFailure &known : kKnownFailures) {
        if (failure.text().contains(QLatin1String(known.contains)))
            return QString::fromUtf8(known.banner);
    }
    if (failure.kind() == FailureKind::Network)
        return QString::fromUtf8(failure_sentences::kNetwork);
    if (auto sentence = knownFailureSentence(failure))
        return *sentence;
    return shownFailureText(failure.text());
}

void VoiceRoomState::setBannerText(const QString &text)
{
    banners_.change([&](BannersData &d) { d.errorText = text; });
}

void VoiceRoomState::clearError()
{
    if (!banners_.errorText().isEmpty())
        setBannerText(QString());
}

void VoiceRoomState::report(const QString &text)
{
    report(Failure(text));
}

void VoiceRoomState::report(const Failure &failure)
{
    if (!mounted() || leaving_)
        return;
    if (failure.kind() == FailureKind::InvalidSession) {
        detach(forceExit());
        return;
    }
    if (failure.kind() == FailureKind::Network)
        qCInfo(lcRoom) << "connection failure:" << failure.text();
    const QString text = bannerText(failure);
    // An emit that found the channel down (or lost it on the way) belongs to the channel's
    // outage: it goes when the channel is back, like the outage's own banner.
    const bool channelDown =
        failure.kind() == FailureKind::Network && failure.text() == socketio::notConnectedText();
    banners_.change([&](BannersData &d) {
        d.errorText = text;
        if (channelDown)
            d.channelBanner = text;
    });
    if (!errorTimer_) {
        errorTimer_ = std::make_unique<QTimer>();
        errorTimer_->setSingleShot(true);
        connect(errorTimer_.get(), &QTimer::timeout, this, [this] {
            if (mounted())
                setBannerText(QString());
        });
    }
    errorTimer_->start(config_.errorBannerTime);
}

void VoiceRoomState::reportOwned(const QString &text, BannerOwner owner)
{
    report(text);
    if (!mounted() || leaving_)
        return;
    banners_.change([&](BannersData &d) {
        (owner == BannerOwner::Channel ? d.channelBanner : d.voiceBanner) = d.errorText;
    });
}

std::chrono::milliseconds VoiceRoomState::backoff(std::chrono::milliseconds first,
                                                  std::chrono::milliseconds most, int attempt)
{
    std::chrono::milliseconds wait = first;
    for (int i = 0; i < attempt && wait < most; ++i)
        wait *= 2;
    return std::min(wait, most);
}

void VoiceRoomState::showMicNotice(const QString &text)
{
    if (!mounted() || leaving_)
        return;
    if (noticeTimer_)
        noticeTimer_->stop();
    banners_.change([&](BannersData &d) { d.notice = text; });
    if (!noticeTimer_) {
        noticeTimer_ = std::make_unique<QTimer>();
        noticeTimer_->setSingleShot(true);
        connect(noticeTimer_.get(), &QTimer::timeout, this, [this] {
            if (!mounted() || leaving_)
                return;
            banners_.change([](BannersData &d) { d.notice.clear(); });
        });
    }
    noticeTimer_->start(config_.noticeTime);
}

QCoro::Task<> VoiceRoomState::action(QString path, QJsonObject data)
{
    const bool seatRequest = path == QLatin1String(kSeatRequestPath);
    if (seatRequest) {
        if (seats_.actionBusy())
            co_return;
        // A pending request is not sent twice, except for direct access; the user hears why.
        if (seats_.ownPending() && seats_.micAccess() != MicAccess::Direct) {
            showMicNotice(QString::fromUtf8(kRequestStillPending));
            co_return;
        }
        seats_.change([](SeatsData &d) { d.actionBusy = true; });
    }
    QPointer<VoiceRoomState> self = this;
    auto work = [](QPointer<VoiceRoomState> self, QString path, QJsonObject data,
                   bool seatRequest) -> QCoro::Task<> {
        const QJsonValue reply = co_await self->call(path, data);
        if (!self || !self->mounted() || self->leaving_)
            co_return;
        self->clearError();
        if (seatRequest && reply.isObject()) {
            const QJsonValue seat = reply.toObject().value(QStringLiteral("seat_no"));
            if (seat.isUndefined() || seat.isNull())
                self->showMicNotice(QString::fromUtf8(kSeatRequestQueued));
        }
        if (path == QLatin1String(kSeatLeavePath)) {
            if (self->noticeTimer_)
                self->noticeTimer_->stop();
            self->seats_.change([](SeatsData &d) { d.ownPending = false; });
            self->banners_.change([](BannersData &d) { d.notice.clear(); });
        }
        co_await self->state();
    };
    const auto outcome = co_await attempt(work(self, path, data, seatRequest));
    if (!self)
        co_return;
    if (outcome.failed())
        report(outcome.failure());
    if (seatRequest) {
        // Cleared even while a leave runs: a leave that fails keeps the user in the room, and
        // a flag left on would refuse every later seat request.
        seats_.change([](SeatsData &d) { d.actionBusy = false; });
    }
}

} // namespace tilmo
