// Private conversations on the room state: who may write to whom, the ways into a
// conversation, the floating sheet's partner and its unread counts, the conversation it shows
// and the floating bubbles' order, names and pictures.

#include "platform/base/bidi_text.h"
#include "room/room_entry_points.h"
#include "room/room_view_state.h"
#include "room/standard/private_bubbles.h"
#include "room/state/voice_room_state.h"
#include "tests/support/room_fixture.h"

#include <QTest>

using namespace tilmo;
using namespace tilmo::test;

namespace {
// Compared for equality with the room's banner text, so a change of wording in the room has to be
// repeated here.
const QString kClosed = QStringLiteral("الخاص مقفول حالياً؛ يمكنك الرد فقط إذا راسلك أحد المشرفين");

// Builds a private message as the wire would carry it. The ids are QJsonValue so that a test can
// send the number 7 or the text "7" for the same person; id, sender and recipient overwrite
// whatever `extra` holds under those keys.
RoomChatMessage pm(const QJsonValue &id, const QJsonValue &from, const QJsonValue &to,
                   const QString &nickname = {}, QJsonObject extra = {})
{
    extra.insert("id", id);
    // A kind or body given in `extra` survives only if it is text. toString() falls back to its
    // argument for an absent key or another type, so a plain call gives a "text" message with a
    // stock body.
    extra.insert("kind", extra.value("kind").toString("text"));
    extra.insert("body", extra.value("body").toString(QStringLiteral("رسالة")));
    extra.insert("sender_id", from);
    // A null recipient is stored as a null value and the key stays, which is how the row "mine
    // without a recipient" reaches the room.
    extra.insert("recipient_id", to);
    // An empty nickname leaves the key out altogether, so the tests of fallback names see a
    // message that carries no name.
    if (!nickname.isEmpty())
        extra.insert("nickname", nickname);
    return RoomChatMessage(extra);
}

// Has no recipient_id, which is what makes it public. The tests mix it in as a message that the
// private filters must pass over; its nickname is simply the sender's id.
RoomChatMessage publicMessage(const QString &id, const QString &from)
{
    return RoomChatMessage(QJsonObject{
        {"id", id}, {"kind", "text"}, {"body", "عام"}, {"sender_id", from}, {"nickname", from}});
}

// Writes a scene straight into the state through the seam, without any channel traffic. Users,
// messages and replied ids are replaced whole, so a second call in one test starts from its own
// lists, while the private chat data and the banners keep what the first scene left there.
void stage(OfflineRoom &room, RoomRole myRole, bool privateEnabled, QList<PresenceUser> users = {},
           QList<RoomChatMessage> messages = {}, QSet<QString> replied = {})
{
    room.seam().presence([&](PresenceData &d) {
        d.ready = true;
        d.myRole = myRole;
        d.privateEnabled = privateEnabled;
        d.users = users;
        d.repliedStaffIds = replied;
    });
    room.seam().chat([&](ChatData &d) { d.messages = messages; });
}

// Keeps the order of the bubbles, so one comparison checks which partners are shown, how many
// there are and in what sequence.
QStringList peersOf(const QList<PrivateBubble> &bubbles)
{
    QStringList peers;
    for (const PrivateBubble &b : bubbles)
        peers << b.peerId;
    return peers;
}
} // namespace

// Each check builds its own room, so nothing carries over between tests or data rows. A function
// ending in _data fills the table for the test of the same name, and Qt runs that test once per
// row.
class TstPeoplePrivate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { initAppEnvironment(); }

    // The rows pin down one rule: nobody writes to themselves, staff write to anyone else, and a
    // visitor writes freely only while private chat is on. With it off, a visitor reaches only
    // staff who have replied or whose message to them is loaded.
    void canPrivateWith_data()
    {
        QTest::addColumn<QString>("myRole");
        QTest::addColumn<bool>("privateOn");
        QTest::addColumn<QJsonValue>("targetId");
        QTest::addColumn<QString>("targetRole");
        QTest::addColumn<bool>("replied");
        QTest::addColumn<bool>("wroteToMe");
        QTest::addColumn<bool>("allowed");
        // My session id is "7"; ids arrive as numbers or texts.
        QTest::newRow("own entry, staff")
            << "master" << true << QJsonValue(7) << "master" << false << false << false;
        QTest::newRow("own entry as text, visitor")
            << "visitor" << true << QJsonValue("7") << "visitor" << false << false << false;
        QTest::newRow("staff to a visitor, private off")
            << "admin" << false << QJsonValue("v1") << "visitor" << false << false << true;
        QTest::newRow("visitor, private on, another visitor")
            << "visitor" << true << QJsonValue("v1") << "visitor" << false << false << true;
        QTest::newRow("visitor, private off, another visitor")
            << "visitor" << false << QJsonValue("v1") << "visitor" << false << false << false;
        // Both signs of contact are on and the answer is still no, because the target is a
        // visitor. Contact opens the way to staff only.
        QTest::newRow("visitor, private off, a visitor who wrote to me")
            << "visitor" << false << QJsonValue("v1") << "visitor" << true << true << false;
        // The id arrives as the number 31 while the replied set holds texts, so this row fails if
        // the two are compared without converting first.
        QTest::newRow("visitor, private off, replied staff (numeric id)")
            << "visitor" << false << QJsonValue(31) << "admin" << true << false << true;
        // The replied set is empty here, so the loaded message alone has to be enough.
        QTest::newRow("visitor, private off, staff whose message is loaded")
            << "visitor" << false << QJsonValue(31) << "super_admin" << false << true << true;
        QTest::newRow("visitor, private off, staff who never wrote")
            << "visitor" << false << QJsonValue("s1") << "admin" << false << false << false;
        // An empty role column leaves the "role" key out of the target. With both signs of contact
        // on, only the reading as a visitor can explain the refusal.
        QTest::newRow("visitor, private off, missing role counts as visitor")
            << "visitor" << false << QJsonValue("s1") << "" << true << true << false;
    }

    void canPrivateWith()
    {
        QFETCH(QString, myRole);
        QFETCH(bool, privateOn);
        QFETCH(QJsonValue, targetId);
        QFETCH(QString, targetRole);
        QFETCH(bool, replied);
        QFETCH(bool, wroteToMe);
        QFETCH(bool, allowed);
        OfflineRoom room(QStringLiteral("7"));
        QJsonObject target{{"id", targetId}, {"nickname", "هدف"}};
        if (!targetRole.isEmpty())
            target.insert("role", targetRole);
        // The same text form goes into the replied set and the public message, so the target 31 is
        // known as "31" in both.
        const QString id = jsonText(targetId);
        // The target has always written something public. The row "staff who never wrote" has this
        // message loaded and still expects a refusal, so only messages addressed to me count as
        // contact.
        QList<RoomChatMessage> messages{publicMessage("m0", id)};
        if (wroteToMe)
            messages << pm(1, targetId, 7); // numeric ids on the wire
        // The user list is left empty, so the verdict has to come from the record handed in, the
        // loaded messages and the replied ids, not from finding the target in presence.
        stage(room, roomRoleFromCode(myRole), privateOn, {}, messages,
              replied ? QSet<QString>{id} : QSet<QString>{});
        QCOMPARE(room->canPrivateWith(JsonRecord(target)), allowed);
    }

    // Opening as staff ignores the closed setting and does several things at once: it selects the
    // partner, clears that partner's count alone, drops a pending reply, shows the private tab and
    // focuses the composer. The second half checks that a refusal does none of the steps it looks
    // at.
    void openPrivateWith()
    {
        OfflineRoom room;
        stage(room, RoomRole::Admin, false, {presenceUser("v1", "زائر")});
        room.seam().privateChat([](PrivateChatData &d) {
            d.unreadCounts.insert("v1", 3);
            d.unreadCounts.insert("v2", 1);
        });
        // The pending reply belongs to the public chat. If it survived the opening, the next
        // private message would go out as an answer to it.
        room.seam().chat([](ChatData &d) { d.replyTo = publicMessage("m1", "v2"); });
        // A user without a nickname.
        room->openPrivateWith(JsonRecord(QJsonObject{{"id", "v1"}, {"role", "visitor"}}));
        // The presence list knows v1 by a nickname, yet the record passed in has none and the
        // general word for a user is expected. The name is therefore taken from the record,
        // without a search in presence.
        const PrivateChatTopic &p = room->privateChat();
        QVERIFY(p.privateMode());
        QCOMPARE(p.peerId(), std::optional<QString>("v1"));
        QCOMPARE(p.peerNickname(), std::optional<QString>("مستخدم"));
        QVERIFY(!p.unreadCounts().contains("v1"));
        QCOMPARE(p.unreadCounts().value("v2", 0), 1);
        QVERIFY(!room->chat().replyTo());
        QCOMPARE(room.screen.privateTabShown, 1);
        QCOMPARE(room.screen.composerFocused, 1);

        // Refused: the banner says why and nothing moves.
        OfflineRoom visitor;
        stage(visitor, RoomRole::Visitor, false, {presenceUser("v1", "زائر")});
        visitor.seam().privateChat([](PrivateChatData &d) { d.unreadCounts.insert("v1", 2); });
        visitor->openPrivateWith(presenceUser("v1", "زائر"));
        QCOMPARE(visitor->banners().errorText(), kClosed);
        QVERIFY(!visitor->privateChat().privateMode());
        // The conversation was never shown, so its two unread messages have to stay counted.
        QCOMPARE(visitor->privateChat().unreadCounts().value("v1", 0), 2);
        QCOMPARE(visitor.screen.privateTabShown, 0);
    }

    // Every row expects `refused` to be false, also for visitors with private chat off. This is
    // the contrast with openPrivateWith: picking a message that exists opens its conversation
    // without the check on who may write to whom.
    void selectPrivatePeer_data()
    {
        QTest::addColumn<QString>("myRole");
        QTest::addColumn<QJsonValue>("from");
        QTest::addColumn<QJsonValue>("to");
        QTest::addColumn<QString>("nickname"); // of the message
        QTest::addColumn<QString>("peer");     // empty: nothing happens
        QTest::addColumn<QString>("shownAs");
        QTest::addColumn<bool>("refused");
        // The partner of my own message is its recipient. The message's nickname is mine, so it
        // must not be shown as theirs, and with the partner gone from presence only the general
        // word is left.
        QTest::newRow("mine, to a user who left")
            << "admin" << QJsonValue(7) << QJsonValue("gone") << "أنا"
            << "gone"
            << "مستخدم" << false;
        QTest::newRow("from a present user: the presence nickname")
            << "admin" << QJsonValue("v1") << QJsonValue("7") << "قديم"
            << "v1"
            << "زائر" << false;
        // The sender 55 is a number and the expected partner is the text "55". Nobody in presence
        // has that id, so the name the message carried is the best one known.
        QTest::newRow("from one who left: the message's nickname")
            << "admin" << QJsonValue(55) << QJsonValue(7) << "راحل"
            << "55"
            << "راحل" << false;
        QTest::newRow("from one who left without a nickname")
            << "admin" << QJsonValue("55") << QJsonValue("7") << ""
            << "55"
            << "مستخدم" << false;
        QTest::newRow("mine without a recipient")
            << "admin" << QJsonValue(7) << QJsonValue() << "أنا"
            << ""
            << "" << false;
        // The sender is the number 7 and the recipient the text "7". Compared as they stand they
        // would look like two people, and a conversation with myself would open.
        QTest::newRow("to myself") << "admin" << QJsonValue(7) << QJsonValue("7") << "أنا"
                                   << ""
                                   << "" << false;
        // A received message always opens: the server judges the answer.
        QTest::newRow("visitor answering a visitor, private off")
            << "visitor" << QJsonValue("v1") << QJsonValue("7") << "زائر"
            << "v1"
            << "زائر" << false;
        QTest::newRow("visitor reading a visitor who left, private off")
            << "visitor" << QJsonValue("v9") << QJsonValue("7") << "راحل"
            << "v9"
            << "راحل" << false;
        QTest::newRow("visitor answering staff who wrote")
            << "visitor" << QJsonValue("s1") << QJsonValue("7") << "مشرفة"
            << "s1"
            << "مشرفة" << false;
    }

    // Private chat is off in every row and the same two users are present, v1 as a visitor and s1
    // as staff. Whether the partner is found there decides which name is expected.
    void selectPrivatePeer()
    {
        QFETCH(QString, myRole);
        QFETCH(QJsonValue, from);
        QFETCH(QJsonValue, to);
        QFETCH(QString, nickname);
        QFETCH(QString, peer);
        QFETCH(QString, shownAs);
        QFETCH(bool, refused);
        OfflineRoom room(QStringLiteral("7"));
        const RoomChatMessage message = pm("m1", from, to, nickname);
        stage(room, roomRoleFromCode(myRole), false,
              {presenceUser("v1", "زائر"), presenceUser("s1", "مشرفة", "admin")}, {message});
        // A count for v1 is planted in every row to show that selecting from a message leaves it
        // at 2, unlike openPrivateWith, which clears it.
        room.seam().privateChat([](PrivateChatData &d) { d.unreadCounts.insert("v1", 2); });
        room->selectPrivatePeer(message);
        const PrivateChatTopic &p = room->privateChat();
        QCOMPARE(room->banners().errorText(), refused ? kClosed : QString());
        if (peer.isEmpty()) {
            QVERIFY(!p.privateMode());
            QVERIFY(!p.peerId());
            return;
        }
        QVERIFY(p.privateMode());
        QCOMPARE(p.peerId(), std::optional<QString>(peer));
        QCOMPARE(p.peerNickname(), std::optional<QString>(shownAs));
        // Neither the tab nor the counts move.
        QCOMPARE(room.screen.privateTabShown, 0);
        QCOMPARE(p.unreadCounts().value("v1", 0), 2);
    }

    // A tap on a private message goes through the room's entry point, which opens the
    // conversation instead of telling the user it is not there yet.
    void aTappedPrivateMessageOpensItsConversation()
    {
        OfflineRoom room(QStringLiteral("7"));
        const RoomChatMessage message = pm("m1", "v1", "7", "زائر");
        stage(room, RoomRole::Admin, false, {presenceUser("v1", "زائر")}, {message});
        RoomViewState view;
        roomentry::selectPrivatePeer(*room.state, view, message);
        QVERIFY(room.screen.snackBars.isEmpty());
        QVERIFY(room->privateChat().privateMode());
        QCOMPARE(room->privateChat().peerId(), std::optional<QString>("v1"));
        QCOMPARE(room->privateChat().peerNickname(), std::optional<QString>("زائر"));
    }

    // openPrivate() chooses by the number of different partners in the loaded private messages: a
    // single one is selected at once, while several leave the choice to the user.
    void openPrivate()
    {
        OfflineRoom room(QStringLiteral("7"));
        // Two partners: private mode without one.
        stage(room, RoomRole::Admin, false, {presenceUser("v1", "زائر")},
              {pm(1, "v1", 7, "زائر"), publicMessage("p", "v2"), pm(2, 7, "v2")});
        // A partner from earlier is planted first, to show that opening with several candidates
        // clears both the id and the name instead of keeping the old conversation.
        room.seam().privateChat([](PrivateChatData &d) {
            d.peerId = QStringLiteral("old");
            d.peerNickname = QStringLiteral("قديم");
        });
        room->openPrivate();
        QVERIFY(room->privateChat().privateMode());
        QVERIFY(!room->privateChat().peerId());
        QVERIFY(!room->privateChat().peerNickname());
        QCOMPARE(room.screen.privateTabShown, 0);

        // One partner: selected, named after the last message's partner.
        stage(room, RoomRole::Admin, false, {presenceUser("v1", "زائر")},
              {pm(1, "v1", 7, "زائر"), pm(2, 7, "v1"), pm(3, "v9", "v8")});
        // The message from v9 to v8 concerns neither side of mine and must not count as a second
        // partner. What remains is v1 twice, once as sender and once as recipient, which makes
        // one.
        room->openPrivate();
        QCOMPARE(room->privateChat().peerId(), std::optional<QString>("v1"));
        QCOMPARE(room->privateChat().peerNickname(), std::optional<QString>("زائر"));
    }

    void floatingSheetOpenAndCloseAndTheCounts()
    {
        // This test needs server events, so it runs on the fake channel and pushes the notices by
        // hand.
        auto client = offlineRoom(QStringLiteral("7"), fastConfig());
        RoomClient &c = *client;
        c.seam().presence([](PresenceData &d) {
            d.ready = true;
            d.myRole = RoomRole::Admin;
        });
        c.seam().privateChat([](PrivateChatData &d) {
            d.unreadCounts.insert("p1", 3);
            d.hiddenBubbles.insert("p1");
        });
        // Opening the sheet counts as reading: the three unread go, and a bubble the user had
        // hidden comes back.
        QVERIFY(c->openFloatingPrivate("p1"));
        QCOMPARE(c->privateChat().floatingPeerId(), std::optional<QString>("p1"));
        QVERIFY(!c->privateChat().unreadCounts().contains("p1"));
        QVERIFY(!c->privateChat().hiddenBubbles().contains("p1"));
        // While it is open, that partner's notices count nothing; others still do.
        c.channel->push("chat:private_notify", QJsonObject{{"fromId", "p1"}});
        // The sender 9 is a number and is counted under the text "9".
        c.channel->push("chat:private_notify", QJsonObject{{"fromId", 9}});
        QVERIFY(!c->privateChat().unreadCounts().contains("p1"));
        QCOMPARE(c->privateChat().unreadCounts().value("9", 0), 1);
        c->closeFloatingPrivate();
        QVERIFY(!c->privateChat().floatingPeerId());
        c.channel->push("chat:private_notify", QJsonObject{{"fromId", "p1"}});
        // The count begins again at 1, not 4, because opening the sheet removed the earlier three.
        QCOMPARE(c->privateChat().unreadCounts().value("p1", 0), 1);

        // A visitor's bubble opens even with private chat off: the message can be read, and
        // the server judges each answer.
        c.seam().presence([](PresenceData &d) {
            d.myRole = RoomRole::Visitor;
            d.privateEnabled = false;
            d.users = {presenceUser("p2", "زائر")};
        });
        c.seam().privateChat([](PrivateChatData &d) { d.unreadCounts.insert("p2", 1); });
        QVERIFY(c->openFloatingPrivate("p2"));
        QCOMPARE(c->banners().errorText(), QString());
        QCOMPARE(c->privateChat().floatingPeerId(), std::optional<QString>("p2"));
        QVERIFY(!c->privateChat().unreadCounts().contains("p2"));
    }

    // Of the seven messages only 1 and 6 are left for p1: 2 is hidden, 3 and 4 belong to p2, 5 is
    // public and 7 went from p1 to someone else.
    void conversationKeepsHiddenMessagesHidden()
    {
        OfflineRoom room(QStringLiteral("7"));
        stage(room, RoomRole::Admin, false, {},
              {pm(1, "p1", 7), pm(2, 7, "p1"), pm(3, "p2", 7), pm(4, 7, "p2"),
               publicMessage("5", "p1"), pm(6, "p1", 7), pm(7, "p1", "p3")});
        room.seam().chat([](ChatData &d) { d.hiddenMessageIds = {"2"}; });
        QStringList ids;
        for (const RoomChatMessage &m : room->privateConversation("p1"))
            ids << m.id();
        QCOMPARE(ids, (QStringList{"1", "6"}));
    }

    void hidingABubble()
    {
        OfflineRoom room;
        stage(room, RoomRole::Admin, false, {}, {pm(1, "p1", "me")});
        room.seam().privateChat([](PrivateChatData &d) { d.unreadCounts.insert("p1", 3); });
        room->hidePrivateBubble("p1", "سارة");
        QVERIFY(room->privateChat().hiddenBubbles().contains("p1"));
        QVERIFY(!room->privateChat().unreadCounts().contains("p1"));
        // The name is set into the sentence with invisible direction controls, which are stripped
        // before the comparison.
        QCOMPARE(bidi::withoutControls(room->banners().micNotice()),
                 QStringLiteral("تم إخفاء فقاعة الخاص لـ سارة"));
        QVERIFY(privateBubbles(*room.state).isEmpty());
    }

    void bubbleOrder_data()
    {
        QTest::addColumn<QStringList>("unread");          // in the order their counts began
        QTest::addColumn<QList<QStringList>>("messages"); // {from, to}
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QStringList>("expected");
        // p2 has both a count and a message but gets one bubble, at its place among the counts.
        // That gives p5, p2, p1, p3, and p4 falls to the limit of four.
        QTest::newRow("counts first, then the messages' partners, four at most")
            << QStringList{"p5", "p2"}
            << QList<QStringList>{{"p1", "7"}, {"7", "p3"}, {"p2", "7"}, {"p4", "7"}}
            << QStringList{} << QStringList{"p5", "p2", "p1", "p3"};
        QTest::newRow("my own id and empty ids never get a bubble")
            << QStringList{"7", ""} << QList<QStringList>{{"7", "7"}, {"p1", "7"}, {"7", ""}}
            << QStringList{} << QStringList{"p1"};
        // The hidden ones are removed before the limit is applied. Cutting p1 to p5 down to four
        // first would lose p5, which is expected here.
        QTest::newRow("hidden peers are left out and the next ones move up")
            << QStringList{"p1"}
            << QList<QStringList>{{"p2", "7"}, {"7", "p3"}, {"p4", "7"}, {"p5", "7"}}
            << QStringList{"p1", "p3"} << QStringList{"p2", "p4", "p5"};
        QTest::newRow("nothing private, nothing shown")
            << QStringList{} << QList<QStringList>{} << QStringList{} << QStringList{};
    }

    void bubbleOrder()
    {
        QFETCH(QStringList, unread);
        QFETCH(QList<QStringList>, messages);
        QFETCH(QStringList, hidden);
        QFETCH(QStringList, expected);
        OfflineRoom room(QStringLiteral("7"));
        // A public message from p9 is in every list, so a bubble for p9 would mean that public
        // senders are taken for partners.
        QList<RoomChatMessage> list{publicMessage("pub", "p9")};
        int n = 0;
        for (const QStringList &m : messages)
            list << pm(++n, m[0], m[1].isEmpty() ? QJsonValue("") : QJsonValue(m[1]));
        stage(room, RoomRole::Admin, false, {}, list);
        room.seam().privateChat([&](PrivateChatData &d) {
            // The counts have to remember the order in which they were added: the first row adds
            // p5 before p2 and expects them so, which a container sorted by key would turn round.
            for (const QString &peer : unread)
                d.unreadCounts.insert(peer, 1);
            for (const QString &peer : hidden)
                d.hiddenBubbles.insert(peer);
        });
        QCOMPARE(peersOf(privateBubbles(*room.state)), expected);
    }

    // Picture numbers run from 1 to 34. Numbers outside are moved to the nearer end, a number sent
    // as text is read, and anything unreadable becomes 1.
    void bubbleValues_data()
    {
        QTest::addColumn<QJsonValue>("avatar");
        QTest::addColumn<int>("picture");
        QTest::newRow("99 is clamped to 34") << QJsonValue(99) << 34;
        QTest::newRow("0 is brought up to 1") << QJsonValue(0) << 1;
        QTest::newRow("-3") << QJsonValue(-3) << 1;
        QTest::newRow("a text number") << QJsonValue("12") << 12;
        QTest::newRow("not a number") << QJsonValue("x") << 1;
    }

    // Three kinds of partner side by side: p2 has left but has unread messages, p1 is present, and
    // p3 has only been written to. The count puts p2 first although its message comes after p1's.
    void bubbleValues()
    {
        QFETCH(QJsonValue, avatar);
        QFETCH(int, picture);
        OfflineRoom room(QStringLiteral("7"));
        // The message from p1 carries an old name while presence has the current one, so the
        // expected name shows which source wins.
        stage(room, RoomRole::Admin, false,
              {presenceUser("p1", "سارة", "admin",
                            {{"avatar", avatar},
                             {"vip_tier", "queen"},
                             {"custom_avatar_url", "/media/s.png"}})},
              {pm(1, "p1", 7, "اسم قديم"), pm(2, "p2", 7, "راحل"), pm(3, 7, "p3")});
        room.seam().privateChat([](PrivateChatData &d) { d.unreadCounts.insert("p2", 3); });
        const QList<PrivateBubble> b = privateBubbles(*room.state);
        QCOMPARE(peersOf(b), (QStringList{"p2", "p1", "p3"}));
        // One who left: the first picture, their message's name, plain, with the count.
        QCOMPARE(b[0].name, QStringLiteral("راحل"));
        QCOMPARE(b[0].avatar, 1);
        QCOMPARE(b[0].tier, QStringLiteral("none"));
        QCOMPARE(b[0].unread, 3);
        // Present: the presence name and picture, the tier and no count.
        QCOMPARE(b[1].name, QStringLiteral("سارة"));
        QCOMPARE(b[1].avatar, picture);
        QCOMPARE(b[1].tier, QStringLiteral("queen"));
        QCOMPARE(b[1].customAvatarUrl, QStringLiteral("/media/s.png"));
        QCOMPARE(b[1].unread, 0);
        // Only ever written to: no name anywhere.
        QCOMPARE(b[2].name, QStringLiteral("خاص"));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the generated .moc has to be included after
// it or the program will not link.
QTEST_MAIN(TstPeoplePrivate)
#include "tst_people_private.moc"
