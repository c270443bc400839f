// Private conversations: who may write to whom, the three ways into a conversation, the
// floating sheet's partner and send, and the floating bubbles' hiding.

#include "platform/base/async.h"
#include "platform/base/bidi_text.h"
#include "platform/base/failure.h"
#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"

#include <QSet>

#include <algorithm>

namespace tilmo {

namespace privatechat {
// Shown when canPrivateWith() refuses: private chat is closed, and one may only answer staff who
// wrote first.
constexpr const char *kClosed = "الخاص مقفول حالياً؛ يمكنك الرد فقط إذا راسلك أحد المشرفين";
constexpr const char *kUnknownNickname = "مستخدم";
constexpr const char *kBubbleHidden = "تم إخفاء فقاعة الخاص لـ %1";
constexpr const char *kVisitor = "visitor";
} // namespace privatechat

using namespace privatechat;

namespace {
// A record without a role counts as a visitor, the stricter reading: canPrivateWith() then refuses
// it while private chat is closed to me.
QString roleCodeOf(const JsonRecord &user)
{
    return user.has(QStringLiteral("role")) ? user.text(QStringLiteral("role"))
                                            : QString::fromLatin1(kVisitor);
}

// "#RRGGBB" of a colour, alpha dropped.
QString colorCode(const QColor &color)
{
    // rgb() is 0xAARRGGBB, so the mask cuts the alpha, and padding to six digits keeps leading
    // zeros: red 0, green 10, blue 255 gives "#000AFF".
    return QStringLiteral("#%1").arg(color.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

// A presence entry or a chat message.
template<typename Record> QString nicknameOr(const Record &record, const QString &fallback)
{
    return record.has(QStringLiteral("nickname")) ? record.text(QStringLiteral("nickname"))
                                                  : fallback;
}
} // namespace

// The checks run from broad to narrow. Writing to myself is refused whatever my role. Anyone but a
// visitor may write to others, and so may a visitor while private chat is enabled. Otherwise a
// visitor reaches only non-visitors who are in repliedStaffIds or have already written to them.
bool VoiceRoomState::canPrivateWith(const JsonRecord &user) const
{
    const QString id = user.text(QStringLiteral("id"));
    const QString me = session_.id();
    if (id == me)
        return false;
    if (presence_.myRole() != RoomRole::Visitor || presence_.privateEnabled())
        return true;
    if (roleCodeOf(user) == QLatin1String(kVisitor))
        return false;
    if (presence_.repliedStaffIds().contains(id))
        return true;
    const QList<RoomChatMessage> &messages = chat_.messages();
    // Covers staff whose private message is already in the chat although the last presence
    // snapshot did not list them. Direction counts: a message from me to them opens nothing.
    return std::any_of(messages.begin(), messages.end(), [&](const RoomChatMessage &m) {
        return m.isPrivate() && m.recipientId() == me && m.senderId() == id;
    });
}

// The way in that applies canPrivateWith(). A refusal is reported and leaves the current
// conversation as it was. On success the peer's unread count is dropped, as the conversation is
// now in view.
void VoiceRoomState::openPrivateWith(const JsonRecord &user)
{
    if (!mounted() || leaving_)
        return;
    const QString id = user.text(QStringLiteral("id"));
    if (!canPrivateWith(user)) {
        report(QString::fromUtf8(kClosed));
        return;
    }
    const QString nickname = nicknameOr(user, QString::fromUtf8(kUnknownNickname));
    private_.change([&](PrivateChatData &d) {
        d.privateMode = true;
        d.peerId = id;
        d.peerNickname = nickname;
        d.unreadCounts.remove(id);
    });
    // A reply chosen before the switch points at a message of the earlier view, so it must not be
    // carried into this conversation.
    if (chat_.replyTo())
        chat_.change([](ChatData &d) { d.replyTo.reset(); });
    screen_->showPrivateTab();
    scrollToLatest();
    screen_->focusComposer();
}

void VoiceRoomState::selectPrivatePeer(const RoomChatMessage &message)
{
    if (!mounted() || leaving_)
        return;
    const QString me = session_.id();
    const bool mine = message.senderId() == me;
    const QString partner = mine ? message.recipientId() : message.senderId();
    // No rule here: a message the user received can always be read, and the server judges
    // each answer.
    if (partner.isEmpty() || partner == me)
        return;
    const QString unknown = QString::fromUtf8(kUnknownNickname);
    QString nickname;
    if (const auto present = presence_.user(partner);
        present && present->has(QStringLiteral("nickname")))
        nickname = present->nickname();
    else
        nickname = mine ? unknown : nicknameOr(message, unknown);
    private_.change([&](PrivateChatData &d) {
        d.privateMode = true;
        d.peerId = partner;
        d.peerNickname = nickname;
    });
    if (chat_.replyTo())
        chat_.change([](ChatData &d) { d.replyTo.reset(); });
    screen_->focusComposer();
}

// Enters private mode with no peer chosen, then picks one only if my private messages involve a
// single partner. Messages with A, A and B give two partners, so the choice stays with the user.
void VoiceRoomState::openPrivate()
{
    if (!mounted() || leaving_)
        return;
    const QString me = session_.id();
    QList<RoomChatMessage> mine;
    QSet<QString> partners;
    for (const RoomChatMessage &m : chat_.messages()) {
        if (!m.isPrivate() || (m.senderId() != me && m.recipientId() != me))
            continue;
        mine.append(m);
        partners.insert(m.senderId() == me ? m.recipientId() : m.senderId());
    }
    // This reset has to come before selectPrivatePeer(), or it would wipe the peer chosen there.
    private_.change([](PrivateChatData &d) {
        d.privateMode = true;
        d.peerId.reset();
        d.peerNickname.reset();
    });
    if (chat_.replyTo())
        chat_.change([](ChatData &d) { d.replyTo.reset(); });
    // One partner means mine holds at least one message, so last() is valid, and whichever message
    // is taken leads to the same partner.
    if (partners.size() == 1)
        selectPrivatePeer(mine.last());
    scrollToLatest();
}

void VoiceRoomState::choosePrivatePeer(const QString &peerId, const QString &nickname)
{
    // The member sheet offers this entry only where the rule allows it.
    if (!mounted() || leaving_)
        return;
    private_.change([&](PrivateChatData &d) {
        d.privateMode = true;
        d.peerId = peerId;
        d.peerNickname = nickname;
    });
    if (chat_.replyTo())
        chat_.change([](ChatData &d) { d.replyTo.reset(); });
    screen_->focusComposer();
}

// Matches by the pair of sender and recipient in both directions, and keeps the order of
// chat_.messages(). An unknown peer gives an empty list.
QList<RoomChatMessage> VoiceRoomState::privateConversation(const QString &peerId) const
{
    QList<RoomChatMessage> conversation;
    const QString me = session_.id();
    const QSet<QString> &hidden = chat_.hiddenMessageIds();
    for (const RoomChatMessage &m : chat_.messages()) {
        const QString sender = m.senderId();
        const QString recipient = m.recipientId();
        const bool between =
            (sender == peerId && recipient == me) || (sender == me && recipient == peerId);
        // What the user hid in the room's chat stays hidden here too.
        if (between && !hidden.contains(m.id()))
            conversation.append(m);
    }
    return conversation;
}

// The sheet has its own floatingPeerId, so privateMode and peerId of the main view stay untouched.
// Opening also brings back a bubble that hidePrivateBubble() hid. False means that nothing was
// opened or changed.
bool VoiceRoomState::openFloatingPrivate(const QString &peerId)
{
    // Whoever opens the sheet has decided that the conversation is allowed; the server judges
    // each send.
    if (!mounted() || leaving_ || peerId.isEmpty())
        return false;
    private_.change([&](PrivateChatData &d) {
        d.hiddenBubbles.remove(peerId);
        d.floatingPeerId = peerId;
        d.unreadCounts.remove(peerId);
    });
    return true;
}

// leaving_ is not tested, so an open sheet can still be closed while the room is being left. With
// no sheet open, no change is made.
void VoiceRoomState::closeFloatingPrivate()
{
    if (!mounted() || !private_.floatingPeerId())
        return;
    private_.change([](PrivateChatData &d) { d.floatingPeerId.reset(); });
}

// The bubble stays in hiddenBubbles until something removes it, as openFloatingPrivate() does. Its
// unread count goes too, so old messages are not counted when it returns.
void VoiceRoomState::hidePrivateBubble(const QString &peerId, const QString &name)
{
    if (!mounted() || leaving_)
        return;
    private_.change([&](PrivateChatData &d) {
        d.hiddenBubbles.insert(peerId);
        d.unreadCounts.remove(peerId);
    });
    showMicNotice(bidi::rtlArgs(QString::fromUtf8(kBubbleHidden), {name}));
}

// The texts are taken by value because the coroutine can outlive the caller's strings while it
// waits. True means the request succeeded; false means it failed and was reported, or the room was
// gone, in which case nothing is reported.
QCoro::Task<bool> VoiceRoomState::sendPm(QString peerId, QString body)
{
    QPointer<VoiceRoomState> self = this;
    // Exactly these keys: no kind, no reply, no mentions.
    const QJsonObject payload =
        jsonMap(QStringLiteral("body"), body, QStringLiteral("recipientId"), peerId,
                QStringLiteral("textColor"), colorCode(chat_.chatColor()),
                QStringLiteral("textBold"), chatBold);
    const auto sent = co_await attempt(event(QStringLiteral("chat:send"), payload));
    if (!self)
        co_return false;
    if (sent.failed()) {
        report(sent.failure());
        co_return false;
    }
    co_return true;
}

} // namespace tilmo
