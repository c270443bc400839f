// What the chat list shows: the public chat by time with the room's own join and leave lines,
// a private conversation in the server's order, the paused snapshot against later deletes,
// and the messages hidden for this user.

#include "tests/chat/chat_fixture.h"

#include <QTest>

#include <functional>
#include <utility>

using namespace tilmo;
using namespace tilmo::test;

namespace {
// Checks which entries a room's chat list shows, and in what order, by writing chat data straight
// into the room and comparing the ids from visibleMessages() with what is expected. Each test
// builds its own OfflineRoom, so nothing carries over between tests. Within a test, stage() swaps
// in a new set of messages and join lines, and openConversation() turns the list to a private
// view. The running-chat test has no fixed list to compare with: it holds one long-lived room
// against a fresh room given the same data after every step.
SystemChatLine joinLine(const QString &id, const QString &stamp)
{
    return SystemChatLine(QJsonObject{{"id", id},
                                      {"kind", "system"},
                                      {"sysType", "join"},
                                      {"body", "x انضم إلى الغرفة"},
                                      {"created_at", stamp}});
}

// Replaces the whole chat rather than adding to it: a call without lines also removes the lines
// staged before. Hidden ids and the pause are not written here, so a test can hide or pause first,
// stage again, and see what survives.
void stage(OfflineRoom &room, const QList<QJsonObject> &messages,
           const QList<SystemChatLine> &lines = {})
{
    room.seam().chat([&](ChatData &d) {
        d.messages.clear();
        for (const QJsonObject &m : messages)
            d.messages.append(RoomChatMessage(m));
        d.systemLines = lines;
    });
}

// Passing nullopt gives private mode with no peer chosen, a state of its own that must show
// nothing. To go back to the public chat, tests clear privateMode themselves and the peer stays
// set.
void openConversation(OfflineRoom &room, std::optional<QString> peer)
{
    room.seam().privateChat([&](PrivateChatData &d) {
        d.privateMode = true;
        d.peerId = peer;
    });
}
} // namespace

// Qt Test runs the private slots as the tests, so a new slot here is picked up without being
// registered.
class TstChatVisible : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initAppEnvironment(); }

    void thePublicChatMixesTheRoomsLinesInByTime()
    {
        OfflineRoom room;
        stage(room,
              {chatMessage("a", "u1", "2024-05-01T10:00:03.000Z"),
               chatMessage("b", "u2", "2024-05-01T10:00:01.000Z"),
               chatMessage("p", "u1", "2024-05-01T10:00:02.000Z", {{"recipient_id", "me"}}),
               chatMessage("e", "u1", "2024-05-01T10:00:02.500Z", {{"recipient_id", ""}}),
               chatMessage("n", "u1", "2024-05-01T10:00:04.000Z",
                           {{"recipient_id", QJsonValue::Null}}),
               [] {
                   // The key is removed, not left as an empty string, so that the message has no
                   // created_at at all.
                   QJsonObject undated = chatMessage("u", "u2", "");
                   undated.remove("created_at");
                   return undated;
               }()},
              {joinLine("sys_1", "2024-05-01T10:00:02.000Z"),
               joinLine("sys_2", "2024-05-01T10:00:05.000Z")});
        // Null and missing recipients are public; an empty one is private. A message without
        // a time comes first.
        QCOMPARE(idsOf(room->visibleMessages()),
                 (QStringList{"u", "b", "sys_1", "a", "n", "sys_2"}));
    }

    void aConversationShowsBothDirectionsInTheServersOrder()
    {
        OfflineRoom room;
        // The stamps run against the staged order on purpose: 1 is at second 9, 2 at second 1 and
        // 5 at second 4, so sorting by time would give 2, 5, 1. Message 4 comes from the peer but
        // has no recipient, which makes it public, and 3 is from someone else. Message 5 shows
        // although it is addressed to x, because it is private and sent by the peer.
        stage(room,
              {chatMessage("1", "peer", "2024-05-01T10:00:09.000Z", {{"recipient_id", "me"}}),
               chatMessage("2", "me", "2024-05-01T10:00:01.000Z", {{"recipient_id", "peer"}}),
               chatMessage("3", "other", "2024-05-01T10:00:02.000Z", {{"recipient_id", "me"}}),
               chatMessage("4", "peer", "2024-05-01T10:00:03.000Z"),
               chatMessage("5", "peer", "2024-05-01T10:00:04.000Z", {{"recipient_id", "x"}})},
              {joinLine("sys_1", "2024-05-01T10:00:05.000Z")});
        openConversation(room, std::nullopt);
        QVERIFY(room->visibleMessages().isEmpty());
        openConversation(room, QStringLiteral("peer"));
        QCOMPARE(idsOf(room->visibleMessages()), (QStringList{"1", "2", "5"}));
    }

    void thePausedSnapshotHoldsUntilResumed()
    {
        OfflineRoom room;
        stage(room, {chatMessage("1", "u1", "2024-05-01T10:00:01.000Z"),
                     chatMessage("2", "u1", "2024-05-01T10:00:02.000Z"),
                     chatMessage("3", "u1", "2024-05-01T10:00:03.000Z")});
        room->toggleChatPaused();
        QVERIFY(room->chat().paused());
        // A delete and a new message on the server: the snapshot stays.
        stage(room, {chatMessage("1", "u1", "2024-05-01T10:00:01.000Z"),
                     chatMessage("3", "u1", "2024-05-01T10:00:03.000Z"),
                     chatMessage("4", "u1", "2024-05-01T10:00:04.000Z")});
        QCOMPARE(idsOf(room->visibleMessages()), (QStringList{"1", "2", "3"}));
        // The private view does not matter while paused; hiding removes at once.
        openConversation(room, QStringLiteral("u1"));
        // The message passed in has no stamp, unlike the staged one, so hiding has to go by the
        // id.
        room->hideMessage(RoomChatMessage(chatMessage("3", "u1", "")));
        QCOMPARE(idsOf(room->visibleMessages()), (QStringList{"1", "2"}));

        // Read just before resuming, so that only the scroll caused by the resume is counted.
        const int scrolls = room.screen.scrollsToEnd;
        // Must come before the comparison below: the staged messages are all public, so the
        // conversation with u1 would show none of them.
        room.seam().privateChat([](PrivateChatData &d) { d.privateMode = false; });
        room->toggleChatPaused();
        QVERIFY(!room->chat().paused());
        QVERIFY(room->chat().pausedMessages().isEmpty());
        // Resuming returns to the live chat: 2 was deleted meanwhile, 4 arrived meanwhile, and 3
        // is still in the chat but stays hidden.
        QCOMPARE(idsOf(room->visibleMessages()), (QStringList{"1", "4"}));
        // The scroll may come only once the event loop runs, so this waits for it instead of
        // comparing at once.
        QTRY_COMPARE(room.screen.scrollsToEnd, scrolls + 1);
    }

    void pausingAConversationFreezesThatConversation()
    {
        OfflineRoom room;
        stage(room, {chatMessage("1", "peer", "t1", {{"recipient_id", "me"}}),
                     chatMessage("2", "u2", "t2")});
        openConversation(room, QStringLiteral("peer"));
        room->toggleChatPaused();
        // Without the snapshot the list would now be the public chat, which holds only message 2.
        room.seam().privateChat([](PrivateChatData &d) { d.privateMode = false; });
        QCOMPARE(idsOf(room->visibleMessages()), QStringList{"1"});
    }

    void clearingForMyselfHidesWhatIsLoadedOnly()
    {
        OfflineRoom room;
        stage(room,
              {chatMessage("1", "u1", "2024-05-01T10:00:01.000Z"),
               chatMessage("2", "peer", "2024-05-01T10:00:02.000Z", {{"recipient_id", "me"}})},
              {joinLine("sys_1", "2024-05-01T10:00:03.000Z")});
        room->hideLoadedMessages();
        // The private message 2 is hidden too, although the public chat is the one on view. The
        // join line's id is not taken in, so sys_1 still shows below.
        QCOMPARE(room->chat().hiddenMessageIds(), (QSet<QString>{"1", "2"}));
        stage(room,
              {chatMessage("1", "u1", "2024-05-01T10:00:01.000Z"),
               chatMessage("2", "peer", "2024-05-01T10:00:02.000Z", {{"recipient_id", "me"}}),
               chatMessage("3", "u1", "2024-05-01T10:00:04.000Z")},
              {joinLine("sys_1", "2024-05-01T10:00:03.000Z")});
        QCOMPARE(idsOf(room->visibleMessages()), (QStringList{"sys_1", "3"}));
        openConversation(room, QStringLiteral("peer"));
        QVERIFY(room->visibleMessages().isEmpty());
    }

    // The list follows each change without sorting again; after every step it must show what
    // a room given the same chat at once shows.
    void aRunningChatShowsWhatTheSameChatShowsAtOnce()
    {
        // Seconds are padded to two digits, at(4) giving 10:00:04, so the stamps sort the same way
        // as text and as time.
        const auto at = [](int second) {
            return QStringLiteral("2024-05-01T10:00:%1.000Z").arg(second, 2, 10, QLatin1Char('0'));
        };
        QList<RoomChatMessage> messages;
        // Twelve messages on the even seconds 0 to 22. The line at 5 falls between messages 2 and
        // 3, and the line at 10 shares its stamp with message 5.
        for (int i = 0; i < 12; ++i)
            messages.append(RoomChatMessage(chatMessage(QString::number(i), "u1", at(2 * i))));
        QList<SystemChatLine> lines{joinLine("sys_1", at(5)), joinLine("sys_2", at(10))};
        QSet<QString> hidden;
        const auto message = [&](const QString &id, const QString &stamp, QJsonObject extra = {}) {
            messages.append(RoomChatMessage(chatMessage(id, "u2", stamp, extra)));
        };
        // The steps build on each other: they change the same messages, lines and hidden ids by
        // reference, so their order matters and a step put in between shifts the indexes used by
        // later ones.
        const QList<std::pair<const char *, std::function<void()>>> steps{
            {"as staged",
             [] {
             }},
            {"a message at the end",
             [&] {
                 message("n1", at(40));
             }},
            {"one stamped among older ones",
             [&] {
                 message("n2", at(7));
             }},
            {"one on a line's stamp goes before the line",
             [&] {
                 message("n3", at(10));
             }},
            {"one on a message's stamp goes after it",
             [&] {
                 message("n4", at(4));
             }},
            {"an undated one goes first",
             [&] {
                 message("n5", QString());
             }},
            {"a private one is not shown",
             [&] {
                 message("p1", at(41), {{"recipient_id", "me"}});
             }},
            {"the oldest two let go",
             [&] {
                 // Messages 0 and 1 go while n6 arrives in the same change, so the list loses
                 // entries at the front and gains one at the end in one go.
                 messages.remove(0, 2);
                 message("n6", at(42));
             }},
            {"a line on a message's stamp goes after it",
             [&] {
                 lines.append(joinLine("sys_3", at(40)));
             }},
            {"the oldest line let go",
             [&] {
                 lines.removeFirst();
             }},
            {"a hidden message",
             [&] {
                 hidden.insert("n2");
             }},
            {"a hidden line and a hidden private message",
             [&] {
                 // Lines and messages share one set of hidden ids. p1 was not on view anyway, so
                 // hiding it must change nothing.
                 hidden.unite({"sys_2", "p1"});
             }},
            {"a message hidden before it arrives",
             [&] {
                 hidden.insert("n7");
                 message("n7", at(43));
                 message("n8", at(43));
             }},
            {"a deletion in the middle",
             [&] {
                 // Index 5 is message 7 here, since 0 and 1 are already gone.
                 messages.removeAt(5);
             }},
            {"a deletion and a new message",
             [&] {
                 // Removes message 5 and adds n9, which leaves the number of messages unchanged,
                 // so a size check alone would miss this change.
                 messages.removeAt(3);
                 message("n9", at(44));
             }},
            {"every line let go",
             [&] {
                 lines.clear();
             }},
            {"a new line after none",
             [&] {
                 // Stamped at second 1, before every dated message left, the earliest being
                 // message 2 at second 4. The undated n5 still comes first.
                 lines.append(joinLine("sys_4", at(1)));
             }},
            {"the chat emptied",
             [&] {
                 messages.clear();
             }},
            {"a chat again",
             [&] {
                 message("m1", at(3));
             }},
        };
        // Made outside the loop so that it goes through every change in turn, while the room it is
        // compared with is new at each step.
        OfflineRoom room;
        for (const auto &[name, apply] : steps) {
            apply();
            room.seam().chat([&](ChatData &d) {
                d.messages = messages;
                d.systemLines = lines;
                d.hiddenMessageIds = hidden;
            });
            OfflineRoom fresh;
            fresh.seam().chat([&](ChatData &d) {
                d.messages = messages;
                d.systemLines = lines;
                d.hiddenMessageIds = hidden;
            });
            const QStringList shown = idsOf(room->visibleMessages());
            // QFAIL ends the test at the first step that differs and names it, which a plain
            // comparison in a loop would not do.
            if (shown != idsOf(fresh->visibleMessages()))
                QFAIL(qPrintable(QStringLiteral("%1: %2 instead of %3")
                                     .arg(QString::fromLatin1(name), shown.join(' '),
                                          idsOf(fresh->visibleMessages()).join(' '))));
        }
    }

    void aQuotedReplyFindsItsMessageByTheTextOfItsId()
    {
        OfflineRoom room;
        stage(room, {chatMessage("12", "u1", "t1"),
                     chatMessage("13", "peer", "t2", {{"recipient_id", "me"}})});
        // The public view is open, yet the private message 13 is found below as well: the lookup
        // covers the loaded messages, not just those on view.
        QVERIFY(room->chat().messageById(QStringLiteral("12")));
        // The id arrives as a JSON number while the message holds it as text, so 13 has to become
        // "13" before the lookup.
        QCOMPARE(room->chat().messageById(jsonText(QJsonValue(13)))->id(), QStringLiteral("13"));
        QVERIFY(!room->chat().messageById(QStringLiteral("14")));
    }
};

QTEST_MAIN(TstChatVisible)
#include "tst_chat_visible.moc"
