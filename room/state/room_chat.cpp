// The chat reload: chat, announcements, ignore list and room log, one pass at a time, and the
// warnings found in the room log or pushed live; what the chat list shows, the pause, the
// messages hidden for this user and the scroll to the newest row.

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

std::optional<RoomChatMessage> ChatTopic::messageById(const QString &id) const
{
    // From the newest: answers are mostly to recent messages, and ids do not repeat.
    const QList<RoomChatMessage> &all = messages();
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        if (it->id() == id)
            return *it;
    return std::nullopt;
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

    // The four lists in a row; the first failure ends the pass, and so does the room going
    // away: a closed room asks the server nothing more.
    auto reload = [](QPointer<VoiceRoomState> self) -> QCoro::Task<> {
        auto open = [&] {
            return self && self->mounted();
        };
        auto live = [&] {
            return open() && !self->leaving_;
        };
        const QJsonValue history = co_await self->event(QStringLiteral("chat:history"));
        if (!open())
            co_return;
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

        const QJsonValue announceReply = co_await self->event(QStringLiteral("announce:list"));
        if (!open())
            co_return;
        if (live()) {
            const QJsonArray list = listOrFail(announceReply, "announce:list");
            self->chat_.change(
                [&](ChatData &d) { d.announcements = recordsFrom<RoomAnnouncement>(list); });
        }

        const QJsonValue ignoredReply = co_await self->event(QStringLiteral("chat:ignored"));
        if (!open())
            co_return;
        if (live()) {
            QSet<QString> ignored;
            for (const QJsonValue &id : listOrFail(ignoredReply, "chat:ignored"))
                ignored.insert(jsonText(id));
            self->chat_.change([&](ChatData &d) { d.ignoredUserIds = ignored; });
        }

        const QJsonValue noticeReply = co_await self->event(QStringLiteral("notifications:list"));
        if (!live())
            co_return;
        const QJsonArray list = listOrFail(noticeReply, "notifications:list");
        self->chat_.change([&](ChatData &d) { d.notices = recordsFrom<RoomNotice>(list); });
        // A copy: a dialog may not be shown while the list is walked.
        const QList<RoomNotice> notices = self->chat_.notices();
        for (const RoomNotice &notice : notices) {
            if (!notice.isMap() || notice.kind() != QLatin1String("warning") || !notice.unread())
                continue;
            self->presentWarning(
                IncomingWarning(jsonMap(QStringLiteral("fromNickname"),
                                        QString::fromUtf8(kLogSender), QStringLiteral("fromRole"),
                                        QString(), QStringLiteral("message"), notice.body())),
                notice.idValue());
            if (!live())
                co_return;
        }
    };
    const auto outcome = co_await attempt(reload(self));
    if (!self)
        co_return;
    if (outcome.failed())
        report(outcome.failure());
    refreshing_ = false;
    if (refreshAgain_ && !leaving_ && mounted()) {
        refreshAgain_ = false;
        detach(refresh());
    }
}

void VoiceRoomState::presentWarning(const IncomingWarning &warning, const QJsonValue &noticeId)
{
    if (!mounted())
        return;
    // A warning kept in the room log is shown once, whether it came live or with a reload.
    const bool logged = !noticeId.isUndefined() && !noticeId.isNull();
    if (logged) {
        const QString key = jsonText(noticeId);
        if (chat_.shownWarningIds().contains(key))
            return;
        chat_.change([&](ChatData &d) { d.shownWarningIds.insert(key); });
    }
    QPointer<VoiceRoomState> self = this;
    // Read once the user confirms it: a warning that goes with a forced exit stays unread and
    // shows in the next room.
    screen_->showIncomingWarning(warning, [self, logged, noticeId] {
        if (!self || !logged || self->leaving_)
            return;
        detach(ignoreFailure(
            self->event(QStringLiteral("notifications:read"),
                        jsonMap(QStringLiteral("id"), noticeId)),
            "the warning was read; the log shows it unread until the server hears of it"));
    });
}

void VoiceRoomState::scrollToLatest()
{
    // After the pass that puts the new rows in place.
    QTimer::singleShot(0, this, [this] {
        if (mounted() && !leaving_)
            screen_->scrollChatToEnd();
    });
}

void VoiceRoomState::leavePrivateMode()
{
    if (!mounted() || !private_.privateMode())
        return;
    private_.change([](PrivateChatData &d) { d.privateMode = false; });
}

void VoiceRoomState::endPrivateChat()
{
    if (!mounted())
        return;
    private_.change([](PrivateChatData &d) {
        d.privateMode = false;
        d.peerId.reset();
        d.peerNickname.reset();
    });
    chat_.change([](ChatData &d) { d.replyTo.reset(); });
}

// ---- what the chat list shows -----------------------------------------------------------

namespace {
struct Keyed
{
    QString key;
    const RoomChatMessage *message;
};

// By the text of created_at, character by character; equal stamps keep the order they came in
// (the chat's messages before the room's own lines).
QList<RoomChatMessage> sortedByTime(QList<Keyed> &rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Keyed &a, const Keyed &b) { return a.key < b.key; });
    QList<RoomChatMessage> out;
    out.reserve(rows.size());
    for (const Keyed &k : rows)
        out.append(*k.message);
    return out;
}
} // namespace

QList<RoomChatMessage> VoiceRoomState::visibleMessages() const
{
    const ChatData &c = chat_.d();
    const bool anyHidden = !c.hiddenMessageIds.isEmpty();
    auto shown = [&](const RoomChatMessage &m) {
        return !anyHidden || !c.hiddenMessageIds.contains(m.id());
    };
    QList<RoomChatMessage> out;
    if (c.paused) {
        out.reserve(c.pausedMessages.size());
        for (const RoomChatMessage &m : c.pausedMessages)
            if (shown(m))
                out.append(m);
        return out;
    }
    if (private_.privateMode()) {
        const std::optional<QString> &peer = private_.peerId();
        if (!peer)
            return out;
        for (const RoomChatMessage &m : c.messages)
            if (m.isPrivate() && shown(m) && (m.senderId() == *peer || m.recipientId() == *peer))
                out.append(m);
        return out;
    }
    QList<Keyed> rows;
    rows.reserve(c.messages.size() + c.systemLines.size());
    for (const RoomChatMessage &m : c.messages)
        if (!m.isPrivate() && shown(m))
            rows.append({m.createdAt(), &m});
    for (const SystemChatLine &line : c.systemLines)
        if (shown(line))
            rows.append({line.createdAt(), &line});
    return sortedByTime(rows);
}

void VoiceRoomState::toggleChatPaused()
{
    if (!mounted())
        return;
    if (chat_.paused()) {
        chat_.change([](ChatData &d) {
            d.paused = false;
            d.pausedMessages.clear();
        });
        scrollToLatest();
        return;
    }
    const QList<RoomChatMessage> snapshot = visibleMessages();
    chat_.change([&](ChatData &d) {
        d.pausedMessages = snapshot;
        d.paused = true;
    });
}

void VoiceRoomState::hideMessage(const RoomChatMessage &message)
{
    if (!mounted())
        return;
    chat_.change([&](ChatData &d) { d.hiddenMessageIds.insert(message.id()); });
}

void VoiceRoomState::hideLoadedMessages()
{
    if (!mounted())
        return;
    // What is loaded now, public and private; the room's own lines are not among them.
    chat_.change([](ChatData &d) {
        for (const RoomChatMessage &m : d.messages)
            d.hiddenMessageIds.insert(m.id());
    });
}

void VoiceRoomState::setReplyTo(std::optional<RoomChatMessage> message)
{
    if (!mounted())
        return;
    chat_.change([&](ChatData &d) { d.replyTo = std::move(message); });
}

} // namespace tilmo
