// The chat reload: chat, announcements, ignore list and room log, one pass at a time, and the
// warnings found in the room log.

#include "platform/base/async.h"
#include "platform/base/failure.h"
#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"

#include <algorithm>

namespace tilmo {

namespace chat {
constexpr double kAtBottomSlack = 80;
constexpr const char *kNotAList = "Exception: %1 reply is not a list";
// Warnings found in the room log name no sender.
constexpr const char *kLogSender = "الإدارة";
} // namespace chat

using namespace chat;

namespace {
QJsonArray listOrFail(const QJsonValue &reply, const char *event)
{
    if (!reply.isArray())
        throw Failure(QString::fromUtf8(kNotAList).arg(QString::fromLatin1(event)),
                      FailureKind::BadReply);
    return reply.toArray();
}
} // namespace

int ChatTopic::unreadNoticeCount() const
{
    return int(std::count_if(notices().begin(), notices().end(),
                             [](const RoomNotice &n) { return n.unread(); }));
}

QCoro::Task<> VoiceRoomState::refresh()
{
    if (leaving_)
        co_return;
    if (refreshing_) {
        refreshAgain_ = true;
        co_return;
    }
    refreshing_ = true;
    QPointer<VoiceRoomState> self = this;

    // The four lists in a row; the first failure ends the pass.
    auto reload = [](QPointer<VoiceRoomState> self) -> QCoro::Task<> {
        auto live = [&] {
            return self && self->mounted() && !self->leaving_;
        };
        const QJsonValue history = co_await self->event(QStringLiteral("chat:history"));
        if (live()) {
            const std::optional<double> distance = self->screen_->chatDistanceFromEnd();
            const bool atBottom =
                !self->chat_.paused() && (!distance || *distance < kAtBottomSlack);
            const QJsonArray list = listOrFail(history, "chat:history");
            const QList<RoomChatMessage> &before = self->chat_.messages();
            const bool newMessage =
                before.isEmpty() ||
                (!list.isEmpty() &&
                 list.last().toObject().value(QStringLiteral("id")) != before.last().idValue());
            self->chat_.change(
                [&](ChatData &d) { d.messages = recordsFrom<RoomChatMessage>(list); });
            if (atBottom && newMessage)
                self->scrollToLatest();
        }
        if (!self)
            co_return;

        const QJsonValue announceReply = co_await self->event(QStringLiteral("announce:list"));
        if (live()) {
            const QJsonArray list = listOrFail(announceReply, "announce:list");
            self->chat_.change(
                [&](ChatData &d) { d.announcements = recordsFrom<RoomAnnouncement>(list); });
        }
        if (!self)
            co_return;

        const QJsonValue ignoredReply = co_await self->event(QStringLiteral("chat:ignored"));
        if (live()) {
            QSet<QString> ignored;
            for (const QJsonValue &id : listOrFail(ignoredReply, "chat:ignored"))
                ignored.insert(jsonText(id));
            self->chat_.change([&](ChatData &d) { d.ignoredUserIds = ignored; });
        }
        if (!self)
            co_return;

        const QJsonValue noticeReply = co_await self->event(QStringLiteral("notifications:list"));
        if (!live())
            co_return;
        const QJsonArray list = listOrFail(noticeReply, "notifications:list");
        self->chat_.change([&](ChatData &d) { d.notices = recordsFrom<RoomNotice>(list); });
        QList<RoomNotice> warnings;
        for (const RoomNotice &notice : self->chat_.notices()) {
            if (!notice.isMap() || notice.kind() != QLatin1String("warning") || !notice.unread())
                continue;
            if (self->chat_.d().shownWarningIds.contains(notice.id()))
                continue;
            warnings.append(notice);
        }
        if (warnings.isEmpty())
            co_return;
        self->chat_.change([&](ChatData &d) {
            for (const RoomNotice &notice : warnings)
                d.shownWarningIds.insert(notice.id());
        });
        for (const RoomNotice &notice : warnings) {
            detach(ignoreFailure(self->event(QStringLiteral("notifications:read"),
                                             jsonMap(QStringLiteral("id"), notice.idValue())),
                                 "the warning was shown; the log shows it unread a while longer"));
            if (self->mounted())
                self->screen_->showIncomingWarning(IncomingWarning(
                    jsonMap(QStringLiteral("fromNickname"), QString::fromUtf8(kLogSender),
                            QStringLiteral("fromRole"), QString(), QStringLiteral("message"),
                            notice.body())));
        }
    };
    const auto outcome = co_await attempt(reload(self));
    if (!self)
        co_return;
    if (outcome.failed())
        report(outcome.failure());
    refreshing_ = false;
    if (refreshAgain_ && !leaving_) {
        refreshAgain_ = false;
        detach(refresh());
    }
}

void VoiceRoomState::scrollToLatest()
{
    // After the frame that draws the new rows.
    QTimer::singleShot(0, this, [this] {
        if (mounted())
            screen_->scrollChatToEnd();
    });
}

void VoiceRoomState::leavePrivateMode()
{
    if (!mounted() || !private_.privateMode())
        return;
    private_.change([](PrivateChatData &d) { d.privateMode = false; });
}

QCoro::Task<> VoiceRoomState::loadChatPrefs()
{
    // The stored chat colour, size, weight and stereo mode come with the chat preferences and
    // their dialog; the what's-new notice is their last step.
    co_await offerWhatsNew();
}

} // namespace tilmo
