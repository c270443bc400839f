// The chat reload: chat, announcements, ignore list and room log, one pass at a time, and the
// warnings found in the room log or pushed live; what the chat list shows, the pause, the
// messages hidden for this user and the scroll to the newest row.

#include "platform/base/async.h"
#include "platform/base/failure.h"
#include "platform/base/memory.h"
#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"

#include <algorithm>

namespace tilmo {

namespace chat {
constexpr double kAtBottomSlack = 80;
constexpr const char *kNotAList = "Exception: %1 reply is not a list";
// Warnings found in the room log name no sender.
constexpr const char *kLogSender = "الإدارة";
// Warnings waiting behind the open dialog; more than this in a burst are left out.
constexpr qsizetype kWaitingWarningLimit = 20;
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
                [&](ChatData &d) { d.messages = RoomChatMessage::listFrom(list, d.messages); });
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
        const qsizetype leftOut = std::max<qsizetype>(0, list.size() - kRoomLogLimit);
        self->chat_.change([&](ChatData &d) {
            d.notices = RoomNotice::listFrom(list, d.notices, leftOut);
            d.noticesLeftOut = leftOut;
        });
        // A copy: a dialog may not be shown while the list is walked.
        const QList<RoomNotice> notices = self->chat_.notices();
        // Unread warnings in the log's order, the older ones past the bound too, until the
        // waiting line is full: the rest come with a later reload once it has room.
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (self->chat_.waitingWarnings().size() >= kWaitingWarningLimit)
                break;
            const RoomNotice notice =
                i < leftOut ? RoomNotice::from(list.at(i)) : notices[i - leftOut];
            if (!notice.isMap() || notice.kind() != QLatin1String("warning") || !notice.unread())
                continue;
            const QJsonValue id = notice.idValue();
            if (!id.isUndefined() && !id.isNull() &&
                self->chat_.shownWarningIds().contains(notice.id()))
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
    // Each reload drops the lists it replaced: once reloads stop coming, their pages go back.
    releaseFreedMemoryWhenQuiet();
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
    const QString key = logged ? jsonText(noticeId) : QString();
    if (logged && chat_.shownWarningIds().contains(key))
        return;
    // A flood stops here. A logged warning left out is not taken as shown: the room log still
    // lists it unread, and a later reload brings it back once the line has room.
    if (chat_.waitingWarnings().size() >= kWaitingWarningLimit)
        return;
    chat_.change([&](ChatData &d) {
        if (logged)
            d.shownWarningIds.insert(key);
        d.waitingWarnings.append({warning, noticeId});
    });
    showNextWarning();
}

void VoiceRoomState::showNextWarning()
{
    if (!mounted() || leaving_ || chat_.warningOnScreen() || chat_.waitingWarnings().isEmpty())
        return;
    WaitingWarning next;
    chat_.change([&](ChatData &d) {
        next = d.waitingWarnings.takeFirst();
        d.warningOnScreen = true;
    });
    QPointer<VoiceRoomState> self = this;
    const QJsonValue noticeId = next.noticeId;
    // Read once the user confirms it: a warning that goes with a forced exit stays unread and
    // shows in the next room.
    screen_->showIncomingWarning(next.warning, [self, noticeId] {
        if (!self || !self->mounted())
            return;
        self->chat_.change([](ChatData &d) { d.warningOnScreen = false; });
        if (self->leaving_)
            return;
        if (!noticeId.isUndefined() && !noticeId.isNull())
            detach(ignoreFailure(
                self->event(QStringLiteral("notifications:read"),
                            jsonMap(QStringLiteral("id"), noticeId)),
                "the warning was read; the log shows it unread until the server hears of it"));
        self->showNextWarning();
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
// Rows of the quick match read from either end of the old list before it is trusted.
constexpr int kEndSearch = 64;
constexpr int kSamples = 8;
// More newly hidden messages than this rebuild the list rather than remove one by one.
constexpr int kHideOneByOne = 32;

template<typename List> bool sameBuffer(const List &a, const List &b)
{
    return a.size() == b.size() && a.constData() == b.constData();
}
} // namespace

bool VisibleChat::shown(const RoomChatMessage &m, const QString &id) const
{
    return !m.isPrivate() && !hidden_.contains(id);
}

void VisibleChat::rebuild(const ChatData &d)
{
    messages_ = d.messages;
    lines_ = d.systemLines;
    hidden_ = d.hiddenMessageIds;
    messageIds_.clear();
    lineIds_.clear();
    messageIds_.reserve(messages_.size());
    lineIds_.reserve(lines_.size());
    struct Keyed
    {
        QString key; // created_at
        bool line;
        const RoomChatMessage *message;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(std::size_t(messages_.size() + lines_.size()));
    for (const RoomChatMessage &m : std::as_const(messages_)) {
        messageIds_.append(m.id());
        if (shown(m, messageIds_.last()))
            keyed.push_back({m.createdAt(), false, &m});
    }
    for (const SystemChatLine &line : std::as_const(lines_)) {
        lineIds_.append(line.id());
        if (!hidden_.contains(lineIds_.last()))
            keyed.push_back({line.createdAt(), true, &line});
    }
    // By the text of created_at, character by character; equal stamps keep the order they
    // came in (the chat's messages before the room's own lines).
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed &a, const Keyed &b) { return a.key < b.key; });
    out_.clear();
    out_.reserve(qsizetype(keyed.size()));
    lineRows_.clear();
    lineRows_.reserve(keyed.size());
    for (const Keyed &k : keyed) {
        out_.append(*k.message);
        lineRows_.push_back(k.line);
    }
    built_ = true;
}

void VisibleChat::insertRow(const RoomChatMessage &m, bool line)
{
    // After every row that sorts before it or ties with it and came in earlier: a message
    // goes before the lines of its stamp, a line after everything of its stamp.
    const QString key = m.createdAt();
    auto before = [&](qsizetype r) {
        const int c = out_[r].createdAt().compare(key);
        return c < 0 || (c == 0 && (line || !lineRows_[std::size_t(r)]));
    };
    qsizetype lo = 0;
    qsizetype hi = out_.size();
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (before(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    lineRows_.insert(lineRows_.begin() + lo, line);
    out_.insert(lo, m);
}

void VisibleChat::removeRows(const QSet<QString> &ids, bool lines)
{
    qsizetype left = ids.size();
    for (qsizetype i = 0; left > 0 && i < out_.size();) {
        if (lineRows_[std::size_t(i)] == lines && ids.contains(out_[i].id())) {
            lineRows_.erase(lineRows_.begin() + i);
            out_.remove(i);
            --left;
            continue;
        }
        ++i;
    }
}

bool VisibleChat::followHidden(const QSet<QString> &hidden)
{
    if (hidden == hidden_)
        return true;
    // Ids are only ever added while the screen is open; anything else starts over.
    if (hidden.size() < hidden_.size() || hidden.size() - hidden_.size() > kHideOneByOne)
        return false;
    QSet<QString> added;
    for (const QString &id : hidden)
        if (!hidden_.contains(id))
            added.insert(id);
    if (hidden.size() - added.size() != hidden_.size())
        return false;
    hidden_ = hidden;
    for (bool lines : {false, true}) {
        QSet<QString> present;
        const QStringList &ids = lines ? lineIds_ : messageIds_;
        for (const QString &id : added)
            if (ids.contains(id))
                present.insert(id);
        // Private messages are not on the list either; the removal just finds fewer rows.
        removeRows(present, lines);
    }
    return true;
}

bool VisibleChat::followMessages(const QList<RoomChatMessage> &next)
{
    if (sameBuffer(next, messages_))
        return true;
    const int oldCount = int(messageIds_.size());
    const int newCount = int(next.size());
    if (oldCount == 0 || newCount == 0)
        return false;
    // The chat grows at its end and loses its oldest messages at the front: when the first new
    // message is one of ours and our last one stands as far from it as it stood here, everything
    // between is ours. Ids are read only where they are needed.
    const QString first = next.first().id();
    int dropped = -1;
    for (int j = 0; j < std::min(oldCount, kEndSearch); ++j) {
        if (messageIds_[j] == first) {
            dropped = j;
            break;
        }
    }
    if (dropped < 0)
        return false;
    const int last = oldCount - 1 - dropped;
    if (last >= newCount || next[last].id() != messageIds_.last())
        return false;
    for (int s = 1; s < kSamples; ++s) {
        const int i = int(qint64(last) * s / kSamples);
        if (next[i].id() != messageIds_[dropped + i])
            return false;
    }
    // A reload hands back the records it already had; another record under a kept id is a
    // message that changed, and the list is built again.
    for (int i = 0; i <= last; ++i)
        if (const RoomChatMessage &had = messages_.at(dropped + i);
            !next[i].sharesWith(had) && next[i] != had)
            return false;
    if (dropped > 0) {
        QSet<QString> gone;
        for (int j = 0; j < dropped; ++j)
            if (shown(messages_.at(j), messageIds_[j]))
                gone.insert(messageIds_[j]);
        removeRows(gone, false);
        messageIds_.remove(0, dropped);
    }
    for (int i = last + 1; i < newCount; ++i) {
        const RoomChatMessage &m = next[i];
        messageIds_.append(m.id());
        if (shown(m, messageIds_.last()))
            insertRow(m, false);
    }
    messages_ = next;
    return true;
}

bool VisibleChat::followLines(const QList<SystemChatLine> &next)
{
    if (sameBuffer(next, lines_))
        return true;
    // The lines are few (the last 50): new ones at the end, the oldest let go.
    QStringList ids;
    ids.reserve(next.size());
    for (const SystemChatLine &line : next)
        ids.append(line.id());
    const qsizetype oldCount = lineIds_.size();
    qsizetype dropped = 0;
    while (dropped < oldCount) {
        const qsizetype kept = oldCount - dropped;
        if (kept <= ids.size() &&
            std::equal(lineIds_.cbegin() + dropped, lineIds_.cend(), ids.cbegin()))
            break;
        ++dropped;
    }
    QSet<QString> gone;
    for (qsizetype j = 0; j < dropped; ++j)
        if (!hidden_.contains(lineIds_[j]))
            gone.insert(lineIds_[j]);
    removeRows(gone, true);
    for (qsizetype i = oldCount - dropped; i < next.size(); ++i)
        if (!hidden_.contains(ids[i]))
            insertRow(next[i], true);
    lines_ = next;
    lineIds_ = ids;
    return true;
}

QList<RoomChatMessage> VisibleChat::publicView(const ChatData &d)
{
    if (!built_ || !followHidden(d.hiddenMessageIds) || !followMessages(d.messages) ||
        !followLines(d.systemLines))
        rebuild(d);
    return out_;
}

QList<RoomChatMessage> VisibleChat::pausedView(const ChatData &d)
{
    if (d.hiddenMessageIds.isEmpty())
        return d.pausedMessages;
    if (!sameBuffer(d.pausedMessages, pausedSource_) || d.hiddenMessageIds != pausedHidden_) {
        pausedSource_ = d.pausedMessages;
        pausedHidden_ = d.hiddenMessageIds;
        pausedOut_.clear();
        for (const RoomChatMessage &m : d.pausedMessages)
            if (!pausedHidden_.contains(m.id()))
                pausedOut_.append(m);
    }
    return pausedOut_;
}

QList<RoomChatMessage> VoiceRoomState::visibleMessages() const
{
    const ChatData &c = chat_.d();
    if (c.paused)
        return chat_.visiblePaused();
    if (private_.privateMode()) {
        QList<RoomChatMessage> out;
        const std::optional<QString> &peer = private_.peerId();
        if (!peer)
            return out;
        const bool anyHidden = !c.hiddenMessageIds.isEmpty();
        for (const RoomChatMessage &m : c.messages)
            if (m.isPrivate() && (!anyHidden || !c.hiddenMessageIds.contains(m.id())) &&
                (m.senderId() == *peer || m.recipientId() == *peer))
                out.append(m);
        return out;
    }
    return chat_.visiblePublic();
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
