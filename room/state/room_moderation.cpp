// Staff actions on one user from the room's menus (every one re-checked by the server), the
// warning, the ignore list switch and the user-information request.

#include "platform/base/async.h"
#include "platform/base/bidi_text.h"
#include "platform/base/failure.h"
#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"

namespace tilmo {

namespace moderation {
constexpr const char *kWarningSent = "تم إرسال التحذير إلى %1";
constexpr std::chrono::milliseconds kWarningSentTime{4000};
} // namespace moderation

using namespace moderation;

// The comparison is strict, so users of equal rank do not outrank each other. Until presence is
// ready the answer is false for every target.
bool VoiceRoomState::outranks(RoomRole target) const
{
    return presence_.ready() && rank(presence_.myRole()) > rank(target);
}

bool VoiceRoomState::holds(const QString &permission) const
{
    return presence_.myPermissions().contains(permission);
}

// The three awaits sit in one inner coroutine so that a single attempt() catches a failure of any
// of them. If the request fails, neither the state nor the presence list is loaded again. The
// lambda captures nothing: its values are parameters, which live in the coroutine's own frame.
QCoro::Task<> VoiceRoomState::moderate(QString path, QJsonObject body)
{
    QPointer<VoiceRoomState> self = this;
    // The request, then what it changed; the first failure ends it.
    auto run = [](QPointer<VoiceRoomState> self, QString path, QJsonObject body) -> QCoro::Task<> {
        co_await self->call(std::move(path), std::move(body));
        // The room may be gone or unmounted after each wait, so self is tested before any member
        // is used.
        if (!self || !self->mounted())
            co_return;
        co_await self->state();
        if (!self || !self->mounted())
            co_return;
        co_await self->loadPresence();
    };
    const auto done = co_await attempt(run(self, std::move(path), std::move(body)));
    if (self && done.failed())
        report(done.failure());
}

QCoro::Task<> VoiceRoomState::warnUser(QJsonValue targetId, QString nickname, QString message)
{
    QPointer<VoiceRoomState> self = this;
    const auto sent = co_await attempt(
        event(QStringLiteral("user:warn"),
              jsonMap(QStringLiteral("targetId"), targetId, QStringLiteral("message"), message)));
    if (!self)
        co_return;
    // A failure is reported whether or not the screen is mounted; only the confirmation needs a
    // mounted screen.
    if (sent.failed()) {
        report(sent.failure());
        co_return;
    }
    if (mounted())
        screen_->showSnackBar(bidi::rtlArgs(QString::fromUtf8(kWarningSent), {nickname}),
                              kWarningSentTime);
}

QCoro::Task<> VoiceRoomState::setIgnored(QJsonValue targetId, bool enabled)
{
    QPointer<VoiceRoomState> self = this;
    const auto done = co_await attempt(
        event(QStringLiteral("chat:ignore"),
              jsonMap(QStringLiteral("targetId"), targetId, QStringLiteral("enabled"), enabled)));
    if (!self)
        co_return;
    if (done.failed()) {
        report(done.failure());
        co_return;
    }
    // The ignore list is not edited here; the refresh after a successful switch brings in the new
    // state.
    co_await refresh();
}

QCoro::Task<std::optional<UserInfoReply>> VoiceRoomState::userInfo(QJsonValue targetId)
{
    QPointer<VoiceRoomState> self = this;
    const auto reply = co_await attempt(
        event(QStringLiteral("user:info"), jsonMap(QStringLiteral("targetId"), targetId)));
    // An empty result means that the room is gone or the request failed. In the second case the
    // failure has already been reported, so the caller need not report it again.
    if (!self)
        co_return std::nullopt;
    if (reply.failed()) {
        report(reply.failure());
        co_return std::nullopt;
    }
    co_return JsonRecord::from<UserInfoReply>(reply.value());
}

} // namespace tilmo
