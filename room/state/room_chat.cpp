// The chat reload: chat, announcements, ignore list and room log, one pass at a time, and the
// warnings found in the room log.

#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"
#include "platform/base/async.h"
#include "platform/base/failure.h"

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
        throw Failure(QString::fromUtf8(kNotAList).arg(QString::fromLatin1(event)));
    return reply.toArray();
}
} // namespace

QCoro::Task<> VoiceRoomState::refresh()
{
    if (leaving)
        co_return;
    if (refreshing) {
        refreshAgain = true;
        co_return;
    }
    refreshing = true;
    QPointer<VoiceRoomState> self = this;
    auto live = [&] {
        return self && mounted() && !leaving;
    };
    std::optional<QString> failure;
    try {
        const QJsonValue history = co_await event(QStringLiteral("chat:history"));
        if (live()) {
            const bool atBottom = !chatPaused && (!chatScroll->hasClients() ||
                                                  chatScroll->extentAfter() < kAtBottomSlack);
            const QJsonArray list = listOrFail(history, "chat:history");
            const bool newMessage =
                chatMessages.isEmpty() ||
                (!list.isEmpty() && list.last().toObject().value(QStringLiteral("id")) !=
                                        chatMessages.last().idValue());
            chatMessages = recordsFrom<RoomChatMessage>(list);
            redraw();
            if (atBottom && newMessage)
                scrollToLatest();
        }
        if (!self)
            co_return;

        const QJsonValue announceReply = co_await event(QStringLiteral("announce:list"));
        if (live()) {
            announcements =
                recordsFrom<RoomAnnouncement>(listOrFail(announceReply, "announce:list"));
            redraw();
        }
        if (!self)
            co_return;

        const QJsonValue ignoredReply = co_await event(QStringLiteral("chat:ignored"));
        if (live()) {
            QSet<QString> ignored;
            for (const QJsonValue &id : listOrFail(ignoredReply, "chat:ignored"))
                ignored.insert(jsonText(id));
            ignoredUserIds = ignored;
            redraw();
        }
        if (!self)
            co_return;

        const QJsonValue noticeReply = co_await event(QStringLiteral("notifications:list"));
        if (live()) {
            const QJsonArray list = listOrFail(noticeReply, "notifications:list");
            notices = recordsFrom<RoomNotice>(list);
            redraw();
            for (const RoomNotice &notice : notices) {
                if (!notice.isMap() || notice.kind() != QLatin1String("warning") ||
                    !notice.unread())
                    continue;
                const QString id = notice.id();
                if (shownWarningIds.contains(id))
                    continue;
                shownWarningIds.insert(id);
                detach(event(QStringLiteral("notifications:read"),
                             jsonMap(QStringLiteral("id"), notice.idValue())));
                if (mounted())
                    screen_->showIncomingWarning(IncomingWarning(
                        jsonMap(QStringLiteral("fromNickname"), QString::fromUtf8(kLogSender),
                                QStringLiteral("fromRole"), QString(), QStringLiteral("message"),
                                notice.body())));
            }
        }
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure)
        report(*failure);
    refreshing = false;
    if (refreshAgain && !leaving) {
        refreshAgain = false;
        detach(refresh());
    }
}

void VoiceRoomState::scrollToLatest()
{
    // After the frame that draws the new rows.
    QTimer::singleShot(0, this, [this] {
        if (mounted())
            chatScroll->jumpToEnd();
    });
}

QCoro::Task<> VoiceRoomState::loadChatPrefs()
{
    // The stored chat colour, size, weight and stereo mode, and the what's-new notice, come
    // with the chat-preferences issue (they need the protected store).
    co_return;
}

} // namespace tilmo
