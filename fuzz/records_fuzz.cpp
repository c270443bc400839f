// The room's records as the server may send them: any JSON, in any shape. Every reader of
// every record runs on the value and on each entry of a list; none may crash or misbehave.

#include "platform/base/json_text.h"
#include "room/state/room_event_records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

using namespace tilmo;

namespace {

// Reads each value so that the compiler keeps the calls.
volatile qsizetype sink = 0;
// The use overloads fold a result into sink; here the length counts, not the characters.
void use(const QString &text)
{
    sink = sink + text.size();
}
// Reads the type tag alone, so a string, a number or a null needs no conversion.
void use(const QJsonValue &value)
{
    sink = sink + int(value.type());
}
void use(bool flag)
{
    sink = sink + flag;
}
// An empty optional adds nothing to sink; the reader that returned it has still run, which is what
// counts.
template<typename T> void use(const std::optional<T> &value)
{
    if (value)
        use(*value);
}
void use(int n)
{
    sink = sink + n;
}
// Without this overload a 64-bit argument would convert equally well to int and to bool, and the
// call would be ambiguous.
void use(qint64 n)
{
    sink = sink + qsizetype(n);
}
void use(RoomRole role)
{
    sink = sink + int(role);
}

// Nothing checks that the value looks like the record it is read as, so one shaped like a seat
// also goes through the warning and music readers. A new record or accessor is exercised only once
// it is added here.
void readAll(const QJsonValue &v)
{
    use(jsonText(v));
    use(jsonInt(v));
    use(parseIntegerText(jsonText(v)));
    use(trimUnicode(jsonText(v)));

    const auto p = JsonRecord::from<PresenceUser>(v);
    use(p.id()), use(p.accountId()), use(p.nickname()), use(p.role()), use(p.avatar());
    use(p.customAvatarUrl()), use(p.vipTier()), use(p.userStatus()), use(p.handRaised());
    use(p.handRaisedAt()), use(p.seated()), use(p.seatNo()), use(p.muted()), use(p.micMuted());
    use(p.soundMuted()), use(p.textMuted()), use(p.profileEffect()), use(p.profileTheme());
    // The 1 and the "t" are fixed, so only the user's fields vary the line that is built.
    use(SystemChatLine::make(SystemChatLine::Type::Join, p, 1, QStringLiteral("t")).body());

    const auto s = JsonRecord::from<PresenceSnapshot>(v);
    use(s.users()), use(s.permissions()), use(s.role()), use(s.privateEnabled());
    use(s.repliedStaffIds()), use(s.hasContest()), use(s.contest());

    const auto m = JsonRecord::from<RoomChatMessage>(v);
    use(m.idValue()), use(m.id()), use(m.kind()), use(m.body()), use(m.nickname()), use(m.role());
    use(m.avatar()), use(m.vipTier()), use(m.customAvatarUrl()), use(m.senderId());
    use(m.senderAccountId()), use(m.isPrivate()), use(m.recipientId()), use(m.replyId());
    use(m.textBold()), use(m.createdAt()), use(m.sysType());

    const auto n = RoomNotice::from(v);
    use(n.idValue()), use(n.id()), use(n.kind()), use(n.body()), use(n.unread());
    use(JsonRecord::from<RoomAnnouncement>(v).body());

    const auto w = JsonRecord::from<IncomingWarning>(v);
    use(w.hasTarget()), use(w.targetId()), use(w.fromNickname()), use(w.fromRole());
    use(w.message());

    const auto e = JsonRecord::from<EntryAnnouncement>(v);
    use(e.id()), use(e.vipTier()), use(e.role()), use(e.nickname()), use(e.avatar());
    use(e.customAvatarUrl()), use(e.accountId());

    const auto r = JsonRecord::from<FloatingReactionRecord>(v);
    use(r.id()), use(r.emoji()), use(r.nickname()), use(r.vipTier()), use(r.clientId());

    const auto c = JsonRecord::from<ContestInfo>(v);
    use(c.active()), use(c.title()), use(c.prize()), use(c.mode()), use(c.winnerNickname());

    const auto t = JsonRecord::from<MusicTrack>(v);
    use(t.title()), use(t.src()), use(t.kind());

    const auto y = JsonRecord::from<MusicSyncState>(v);
    use(y.playing()), use(y.paused()), use(y.djNickname()), use(y.djId()), use(y.title());
    use(y.id()), use(y.fromYtDlp()), use(y.kind()), use(y.src());

    const auto seat = JsonRecord::from<SeatEntry>(v);
    use(seat.seatNoValue()), use(seat.seatNo()), use(seat.occupied()), use(seat.sessionId());
    use(seat.locked()), use(seat.muted()), use(seat.nickname()), use(seat.role());
    use(seat.avatar()), use(seat.vipTier()), use(seat.customAvatarUrl());

    const auto q = JsonRecord::from<MicRequest>(v);
    use(q.idValue()), use(q.id()), use(q.nickname()), use(q.role()), use(q.avatar());

    const auto st = JsonRecord::from<RoomStateReply>(v);
    use(st.requests()), use(st.canManageRequests()), use(st.ownPending()), use(st.seats());
    use(st.mode()), use(st.access()), use(st.canChangeMode()), use(st.ownRequest());
    // The mode's text goes on through the code lookup, so that function meets the server's text
    // too.
    use(int(micModeFromCode(jsonText(st.mode()))));

    const auto a = JsonRecord::from<EventAck>(v);
    use(a.ok()), use(a.data()), use(a.error());
    const auto k = JsonRecord::from<VoiceTokenReply>(v);
    use(k.url()), use(k.token());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // fromRawData borrows the fuzzer's bytes without copying them, which holds because the parse
    // ends within this statement.
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    // Input that does not parse gives a null document, whose object() is empty, so the readers
    // then run on {}.
    const QJsonValue root = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    readAll(root);
    // Lists of records, and the lists that records hold (users, seats, requests).
    const QJsonArray top = root.toArray();
    // Does nothing when the root is an object. For [1,{"id":2}] readAll runs three times: on the
    // list, on 1 and on the object.
    for (const QJsonValue &entry : top)
        readAll(entry);
    // Does nothing when the root is a list. For {"users":[{"id":1},7]} readAll runs on the root,
    // the inner list, the object and 7. Values nested deeper are reached only through the
    // accessors.
    for (const QString &key : root.toObject().keys()) {
        const QJsonValue inner = root.toObject().value(key);
        readAll(inner);
        for (const QJsonValue &entry : inner.toArray())
            readAll(entry);
    }
    // Nothing is compared here: a fault shows only as a crash, a hang or a sanitizer report.
    return 0;
}
