/*
 * Answers layout, seating, composer and people-list questions by computing each result afresh from
 * its arguments. Nothing is kept between calls, so the functions can be called in any order, and a
 * result goes stale as soon as the room state changes. Those that read the room take a const
 * VoiceRoomState and hand back plain values for the caller to apply. composerLook builds on
 * composeTarget, so the box colours and the hint text agree on whether the user is composing
 * privately.
 */
#include "room/desktop/desktop_room_rules.h"

#include "platform/base/bidi_text.h"
#include "platform/ui/palette.h"
#include "room/standard/room_dock.h"
#include "room/state/room_roles.h"
#include "room/state/voice_room_state.h"
#include "shell/look_helpers.h"

#include <QSet>

#include <algorithm>

namespace tilmo::desktoproom {

namespace {
// stageMetrics needs kOneRowMax to be no smaller than kFirstRowOfTwo. With a one-row limit of 4, 5
// seats would split into 6 and -1.
constexpr int kOneRowMax = 8;
constexpr int kFirstRowOfTwo = 6;
constexpr int kTwoRowsShownBySpec = 12;

constexpr const char *kHintPublic = "اكتب رسالة في المحادثة العامة...";
constexpr const char *kHintPickPartner = "اختر شخصاً من الخاص أولاً...";
constexpr const char *kHintPrivateTo = "رسالة خاصة إلى %1...";
constexpr const char *kWelcomeFallback = "أهلاً بك في TILMO – rid oduv";
constexpr const char *kUnknownNickname = "مستخدم";

// The top byte is the opacity: 0xEE is about 93 %, 0xF5 about 96 % and 0xAA about 67 %, so the
// room shows through the dark box most.
constexpr quint32 kPrivateFill = 0xEE072436;
constexpr quint32 kLightFill = 0xF5F8FAFC;
constexpr quint32 kDarkFill = 0xAA0E0A20;
constexpr quint32 kHintOnDark = 0x8AFFFFFF; // white at 54 %
constexpr quint32 kHintOnLight = 0xFF64748B;
constexpr quint32 kSeatedColor = palette::kRose;
constexpr quint32 kFreeColor = palette::kAccent;
} // namespace

bool usesDesktopLayout(qreal windowWidth)
{
    return windowWidth >= kMinWidth;
}

int mainColumnWidth(int windowWidth, bool sidebarShown)
{
    // The inset counts once per side. A 1000 wide window leaves 976, or 700 once the sidebar (262)
    // and its gap (14) are taken off. A window too narrow for them gives 0, not a negative width.
    const int inner = windowWidth - 2 * kInset;
    return std::max(0, sidebarShown ? inner - kSidebarWidth - kSidebarGap : inner);
}

int StageMetrics::shown() const
{
    int n = 0;
    for (int c : rowCounts)
        n += c;
    return n;
}

StageMetrics stageMetrics(int seatCount)
{
    // Zero or negative counts return no rows but keep the one-row sizes, so the stage height stays
    // 134.
    StageMetrics m;
    if (seatCount <= 0)
        return m;
    if (seatCount <= kOneRowMax) {
        m.rowCounts = {seatCount};
        return m;
    }
    // Two rows of 98 take 196 of the 210, leaving 14 spare; a change to the row height has to keep
    // that sum within the stage height.
    m.seatSize = 58;
    m.rowHeight = 98;
    m.stageHeight = 210;
    // 9 seats give 6 and 3, 12 give 6 and 6. From 13 on the halves are used, the odd seat going to
    // the first row: 13 gives 7 and 6.
    if (seatCount <= kTwoRowsShownBySpec)
        m.rowCounts = {kFirstRowOfTwo, seatCount - kFirstRowOfTwo};
    else
        m.rowCounts = {(seatCount + 1) / 2, seatCount / 2};
    return m;
}

ComposeTarget composeTarget(const VoiceRoomState &state)
{
    ComposeTarget t;
    const PrivateChatTopic &p = state.privateChat();
    t.privateComposing = p.privateMode();
    // A peer id counts only while private mode is on, so a partner still held in the topic never
    // becomes the recipient of a public picture.
    t.partnerChosen = t.privateComposing && p.peerId().has_value();
    // The nickname is tested here because the last branch dereferences it.
    if (!t.privateComposing)
        t.hint = QString::fromUtf8(kHintPublic);
    else if (!p.peerNickname() || !t.partnerChosen)
        t.hint = QString::fromUtf8(kHintPickPartner);
    else
        t.hint = bidi::rtlArgs(QString::fromUtf8(kHintPrivateTo), {*p.peerNickname()});
    if (t.partnerChosen)
        t.pictureRecipient = *p.peerId();
    return t;
}

bool isLightChatColor(const QColor &color)
{
    return !isDarkChatColor(color);
}

ComposerLook composerLook(const VoiceRoomState &state)
{
    ComposerLook look;
    const bool lightTheme = isLightRoomTheme(state.room().theme());
    const bool lightText = isLightChatColor(state.chat().chatColor());
    // Private composing has one fixed look, whatever the text colour. In public the text colour
    // picks the opposite box: light text gets the dark fill.
    if (composeTarget(state).privateComposing) {
        look.fill = ui::argb(kPrivateFill);
        look.border = ui::argb(palette::kAccent);
    } else {
        look.fill = ui::argb(lightText ? kDarkFill : kLightFill);
        look.border = ui::argb(palette::kGlassRing);
    }
    // Judged from the fill just chosen, so the hint follows the box in both modes. Lightness
    // ignores opacity: the translucent dark fill still counts as dark, at about 0.09.
    const bool darkBox = look.fill.lightnessF() < 0.5;
    look.hint = ui::argb(darkBox || (!lightTheme && lightText) ? kHintOnDark : kHintOnLight);
    return look;
}

// Being seated is settled first and returns early; everything after it concerns a user without a
// seat.
SeatControl seatControl(const VoiceRoomState &state)
{
    SeatControl c;
    const SeatsTopic &seats = state.seats();
    const bool seated = seats.seated(state.session().id());
    const MicAccess access = seats.micAccess();
    if (seated) {
        c.icon = QStringLiteral("call_end");
        c.tip = QStringLiteral("نزول من المايك");
        c.color = kSeatedColor;
        c.active = true;
        // Always there: getting off the seat works even while a seat action or the leave
        // itself is under way (a leave that fails would keep the user seated otherwise).
        c.action = SeatControl::Action::Leave;
        return c;
    }
    c.color = kFreeColor;
    c.active = seats.ownPending();
    // Closed outranks a pending request, so a user waiting when the mics close sees the lock, not
    // the hourglass.
    if (access == MicAccess::Closed)
        c.icon = QStringLiteral("lock");
    else if (seats.ownPending())
        c.icon = QStringLiteral("hourglass_top");
    else
        c.icon = QStringLiteral("mic");
    if (access == MicAccess::Direct)
        c.tip = QStringLiteral("صعود على المايك");
    else if (access == MicAccess::Closed)
        c.tip = QStringLiteral("المايكات مغلقة");
    else if (seats.ownPending())
        c.tip = QStringLiteral("في انتظار الموافقة");
    else
        c.tip = QStringLiteral("طلب مايك");
    // A pending request stops a second one, except under direct access, where the user can take a
    // seat without waiting for approval. A blocked control keeps Action::None but still has its
    // icon and tip.
    const bool blocked = access == MicAccess::Closed || state.leaving() || seats.actionBusy();
    if (!blocked && (!seats.ownPending() || access == MicAccess::Direct))
        c.action = SeatControl::Action::Request;
    return c;
}

int unreadPrivateNotices(const VoiceRoomState &state)
{
    int n = 0;
    for (const RoomNotice &notice : state.chat().notices())
        if (notice.kind() == QLatin1String("private") && notice.unread())
            ++n;
    return n;
}

QString announcementLine(const VoiceRoomState &state)
{
    const QList<RoomAnnouncement> &list = state.chat().announcements();
    // Only the first announcement is considered. If it is blank after trimming, the line falls to
    // the built-in welcome, not to the room's own message.
    QString text;
    if (!list.isEmpty())
        text = list.first().body();
    else
        text = state.room().welcomeMessage();
    text = text.trimmed();
    return text.isEmpty() ? QString::fromUtf8(kWelcomeFallback) : text;
}

bool showsPanelButton(const VoiceRoomState &state)
{
    return roomRoleFromCode(state.session().role()) != RoomRole::Visitor;
}

// Works in three passes: collect the visible private messages, reduce them to distinct peers in
// order of first appearance, then turn peers into users and append the other people present.
// Earlier partners are listed without asking canPrivateWith; only the appended ones must pass it.
QList<PresenceUser> privatePanelPeople(const VoiceRoomState &state)
{
    const QString me = state.session().id();
    const QSet<QString> &hidden = state.chat().hiddenMessageIds();
    QList<RoomChatMessage> privates;
    for (const RoomChatMessage &m : state.chat().messages())
        if (m.isPrivate() && !hidden.contains(m.id()))
            privates << m;
    QStringList peers;
    for (const RoomChatMessage &m : privates) {
        const QJsonValue other = m.senderId() == me ? m.value(QStringLiteral("recipient_id"))
                                                    : m.value(QStringLiteral("sender_id"));
        if (other.isNull() || other.isUndefined())
            continue;
        const QString id = jsonText(other);
        if (!id.isEmpty() && id != me && !peers.contains(id))
            peers << id;
    }
    QList<PresenceUser> people;
    const QList<PresenceUser> &present = state.presence().users();
    for (const QString &peer : peers) {
        const auto found = std::find_if(present.begin(), present.end(),
                                        [&](const PresenceUser &u) { return u.id() == peer; });
        if (found != present.end()) {
            people << *found;
            continue;
        }
        // Gone from the room: what the last message of that exchange says of them.
        const RoomChatMessage *last = nullptr;
        // No break, so the latest match in list order wins. The pointer stays valid because
        // privates is not changed after this.
        for (const RoomChatMessage &m : privates)
            if (m.senderId() == peer || m.recipientId() == peer)
                last = &m;
        QJsonObject entry;
        entry.insert(QStringLiteral("id"), peer);
        QString nickname = QString::fromUtf8(kUnknownNickname);
        // A message carries its sender's nickname, so it names the peer only if the peer sent it;
        // after a message of mine the generic name is used.
        if (last && last->senderId() == peer && !last->nickname().isEmpty())
            nickname = last->nickname();
        entry.insert(QStringLiteral("nickname"), nickname);
        entry.insert(QStringLiteral("role"), QStringLiteral("visitor"));
        const QJsonValue avatar = last ? last->avatar() : QJsonValue();
        entry.insert(QStringLiteral("avatar"),
                     avatar.isNull() || avatar.isUndefined() ? QJsonValue(1) : avatar);
        people << PresenceUser::from<PresenceUser>(entry);
    }
    // Skipping ids already in peers keeps a present partner from being listed twice.
    for (const PresenceUser &u : present)
        if (u.id() != me && !peers.contains(u.id()) && state.canPrivateWith(u))
            people << u;
    return people;
}

ChatTab tabFor(int index)
{
    switch (index) {
    case 1:
        return ChatTab::Private;
    case 2:
        return ChatTab::Announcements;
    case 3:
        return ChatTab::Log;
    default:
        return ChatTab::Public;
    }
}

} // namespace tilmo::desktoproom
