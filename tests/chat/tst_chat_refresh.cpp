// The chat reload: one pass at a time with one more for any calls during it, the jump to the
// newest message only for a user at the bottom, a failed step keeping what it would replace,
// a closed room asking nothing more, and staff warnings shown once, one dialog at a time, and
// read when confirmed.

#include "tests/chat/chat_fixture.h"

#include <QTest>

using namespace tilmo;
using namespace tilmo::test;

namespace {
// The placeholder is a single digit of the seconds, so it takes 0 to 9: index 3 gives 10:00:03.
const QString kStamp = QStringLiteral("2024-05-01T10:00:0%1.000Z");

// A history reply with one message per id, all from the same user. The stamps rise with the
// position, so the list order is also the time order.
QJsonArray history(const QStringList &ids)
{
    QJsonArray list;
    for (int i = 0; i < ids.size(); ++i)
        list.append(chatMessage(ids[i], "u1", kStamp.arg(i)));
    return list;
}

// The id and the read stamp are JSON values so that tests can send a number or a text as the id,
// and null for a notice that is still unread.
QJsonObject notice(const QJsonValue &id, const QString &kind, const QJsonValue &readAt,
                   const QString &body = QStringLiteral("التزم بقوانين الغرفة"))
{
    return QJsonObject{{"id", id}, {"kind", kind}, {"body", body}, {"read_at", readAt}};
}
} // namespace

// The fixture's channel is scripted: answers sets the reply to an event, refusals makes its emit
// fail, and hold keeps requests for one event pending until release(). The emitted list records
// the requests in order, which is how the tests tell how far a pass got.
class TstChatRefresh : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initAppEnvironment(); }

    void callsDuringAPassBringExactlyOneMore_data()
    {
        QTest::addColumn<int>("callsDuring");
        QTest::addColumn<int>("passes");
        QTest::newRow("none") << 0 << 1;
        QTest::newRow("one") << 1 << 2;
        // Calls during a pass are not counted up: three of them still bring a single extra pass,
        // so two in all.
        QTest::newRow("three") << 3 << 2;
    }

    void callsDuringAPassBringExactlyOneMore()
    {
        QFETCH(int, callsDuring);
        QFETCH(int, passes);
        ChatRoom room;
        // Holding the first request keeps the pass open at its first step, so the pushes below are
        // sure to arrive during it.
        room.hold = "chat:history";
        // Not awaited, because the pass cannot end before the release further down.
        detach(room->refresh());
        QTRY_COMPARE(room.held.size(), 1);
        for (int i = 0; i < callsDuring; ++i)
            room.channel().push("chat:refresh");
        // Cleared before the release, or the history request of the second pass would be held as
        // well and the test would hang.
        room.hold.clear();
        room.release();
        QTRY_VERIFY(!room.seam().refreshing());
        // Gives a surplus pass time to start; the second check then waits for it to end, so the
        // count below would include it.
        QTest::qWait(30);
        QTRY_VERIFY(!room.seam().refreshing());
        QCOMPARE(room.channel().count("chat:history"), passes);
        // Each pass asks for all four, in order.
        QCOMPARE(room.channel().count("notifications:list"), passes);
        // Takes the first four requests, the whole of the first pass, since a second pass appends
        // the same names again.
        const QStringList order = room.channel().emitted.mid(0, 4);
        QCOMPARE(order, (QStringList{"chat:history", "announce:list", "chat:ignored",
                                     "notifications:list"}));
    }

    void jumpsToTheNewestOnlyFromTheBottom_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<std::optional<double>>("distance");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("jumps");
        // No value stands for a screen that has drawn no list yet. The room treats it like being
        // at the bottom.
        const std::optional<double> noList;
        QTest::newRow("first load, no list drawn")
            << QStringList{} << QStringList{"1"} << noList << false << true;
        // A first load jumps even when it brings no message.
        QTest::newRow("first load of an empty chat")
            << QStringList{} << QStringList{} << std::optional<double>(0) << false << true;
        // The limit lies at 80 px: a distance of 79 still counts as the bottom, 80 no longer does.
        QTest::newRow("new message, 79 px below") << QStringList{"1"} << QStringList{"1", "2"}
                                                  << std::optional<double>(79) << false << true;
        QTest::newRow("new message, 80 px below") << QStringList{"1"} << QStringList{"1", "2"}
                                                  << std::optional<double>(80) << false << false;
        // The list changes and the user is at the bottom, but the last id is "2" before and after,
        // so there is nothing new to jump to.
        QTest::newRow("same last message (an older one deleted)")
            << QStringList{"1", "2"} << QStringList{"2"} << std::optional<double>(0) << false
            << false;
        // The pause wins over the position at the bottom and, in the next row, over the first load
        // too.
        QTest::newRow("paused") << QStringList{"1"} << QStringList{"1", "2"}
                                << std::optional<double>(0) << true << false;
        QTest::newRow("paused, first load")
            << QStringList{} << QStringList{"1"} << noList << true << false;
    }

    void jumpsToTheNewestOnlyFromTheBottom()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(std::optional<double>, distance);
        QFETCH(bool, paused);
        QFETCH(bool, jumps);
        ChatRoom room;
        // With no earlier messages this load is left out, so the reload under test is the room's
        // first.
        if (!before.isEmpty()) {
            room.answers["chat:history"] = history(before);
            room.reload();
        }
        if (paused)
            room->toggleChatPaused();
        room.screen().chatDistance = distance;
        // Lets a scroll left over from the first load happen before the counter is read.
        QTest::qWait(5);
        // The load above may have scrolled already, so the test compares the difference and not
        // the total.
        const int scrollsBefore = room.screen().scrollsToEnd;
        room.answers["chat:history"] = history(after);
        room.reload();
        QTest::qWait(20);
        // The list is replaced whatever the scroll position or the pause.
        QCOMPARE(idsOf(room->chat().messages()), after);
        QCOMPARE(room.screen().scrollsToEnd - scrollsBefore, jumps ? 1 : 0);
    }

    void aReplyThatIsNotAListKeepsThatListAndEndsThePass_data()
    {
        QTest::addColumn<QString>("broken");
        // The requests a pass makes up to and including the broken one, which is the last.
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("history") << "chat:history" << QStringList{"chat:history"};
        QTest::newRow("announcements")
            << "announce:list" << QStringList{"chat:history", "announce:list"};
        QTest::newRow("ignore list")
            << "chat:ignored" << QStringList{"chat:history", "announce:list", "chat:ignored"};
        QTest::newRow("room log") << "notifications:list"
                                  << QStringList{"chat:history", "announce:list", "chat:ignored",
                                                 "notifications:list"};
    }

    void aReplyThatIsNotAListKeepsThatListAndEndsThePass()
    {
        QFETCH(QString, broken);
        QFETCH(QStringList, asked);
        ChatRoom room;
        // The first pass puts one entry in each list, so that a kept list (1) can be told from a
        // replaced one (2 messages, or 0 elsewhere).
        room.answers["chat:history"] = history({"1"});
        room.answers["announce:list"] = QJsonArray{QJsonObject{{"body", "إعلان"}}};
        room.answers["chat:ignored"] = QJsonArray{"x"};
        room.answers["notifications:list"] = QJsonArray{notice(1, "info", "2024")};
        room.reload();
        // Forgets the requests of the first pass, so the comparison below sees the second alone.
        room.channel().emitted.clear();

        room.answers["chat:history"] = history({"1", "2"});
        room.answers["announce:list"] = QJsonArray();
        room.answers["chat:ignored"] = QJsonArray();
        room.answers["notifications:list"] = QJsonArray();
        // Must come after the four good replies, as it overwrites one of them.
        room.answers[broken] = QJsonObject{{"not", "a list"}};
        room.reload();
        QCOMPARE(room.channel().emitted, asked);
        QVERIFY(!room->banners().errorText().isEmpty());
        // The position of the broken step. With "announce:list" it is 2: the history before it was
        // replaced and holds 2 messages, while the announcements and the ignore list keep their 1.
        const int step = int(asked.size());
        QCOMPARE(room->chat().messages().size(), step > 1 ? 2 : 1);
        QCOMPARE(room->chat().announcements().size(), step > 2 ? 0 : 1);
        QCOMPARE(room->chat().ignoredUserIds().size(), step > 3 ? 0 : 1);
        // The room log is the last step, so in these rows it is either not reached or is itself
        // the broken reply, and its entry stays.
        QCOMPARE(room->chat().notices().size(), 1);
    }

    void aFailedEmitIsReportedAndEndsThePass()
    {
        ChatRoom room;
        // Here the request itself fails, unlike the replies of the wrong shape above. The pass
        // ends in the same way, and the error text reaches the banner translated.
        room.refusals["announce:list"] = "permission denied";
        room.reload();
        QCOMPARE(room.channel().emitted, (QStringList{"chat:history", "announce:list"}));
        QCOMPARE(room->banners().errorText(), QStringLiteral("ليس لديك صلاحية"));
    }

    void aRoomClosedDuringAPassAsksNothingMore()
    {
        ChatRoom room;
        room.hold = "chat:history";
        detach(room->refresh());
        room.channel().push("chat:refresh"); // one more pass wanted
        QTRY_COMPARE(room.held.size(), 1);
        // The room closes while its first request is still pending, so the reply arrives at a
        // closed room.
        room.screen().isMounted = false;
        room.hold.clear();
        room.release();
        QTRY_VERIFY(!room.seam().refreshing());
        QTest::qWait(50);
        // Neither the three remaining steps nor the extra pass asked for above may send a request.
        QCOMPARE(room.channel().emitted, QStringList{"chat:history"});
        QVERIFY(room->chat().messages().isEmpty());
    }

    void warningsOfTheLogAreShownOnceAndReadWhenConfirmed()
    {
        ChatRoom room;
        // Two unread warnings, one with a number and one with a text as its id, then three entries
        // that must not open a dialog: one already read, one of another kind, and one that is not
        // an object.
        room.answers["notifications:list"] = QJsonArray{
            notice(7, "warning", QJsonValue::Null, "أول"),
            notice("8", "warning", QJsonValue::Null, "ثاني"),
            notice(9, "warning", "2024-05-01T10:00:00Z"), // read already: only listed
            notice(10, "private", QJsonValue::Null),
            QJsonValue("not a map"),
        };
        room.reload();
        // The list keeps a place for each of the five, even for the entry that is not an object.
        QCOMPARE(room->chat().notices().size(), 5);
        // One dialog at a time: the second waits for the first to be confirmed.
        QCOMPARE(room.screen().warnings.size(), 1);
        QCOMPARE(room->chat().waitingWarnings().size(), 1);
        const IncomingWarning first = room.screen().warnings[0];
        // A log entry names no sender, so the dialog shows a general name for the administration
        // and an empty role.
        QCOMPARE(first.fromNickname(), QStringLiteral("الإدارة"));
        QCOMPARE(first.text("fromRole"), QString());
        QCOMPARE(first.message(), QStringLiteral("أول"));
        // Shown is not read: nothing is marked until the user confirms.
        QCOMPARE(room.channel().count("notifications:read"), 0);

        // The server still lists them unread: neither shown nor queued again.
        room.reload();
        QCOMPARE(room.screen().warnings.size(), 1);
        QCOMPARE(room->chat().waitingWarnings().size(), 1);

        // Confirming does two things: it marks this warning as read on the server and opens the
        // one that waits.
        room.screen().acknowledgeWarning[0]();
        QTRY_COMPARE(room.channel().count("notifications:read"), 1);
        // The id goes back as it came: a text stays a text, a number a number.
        QCOMPARE(room.lastPayload("notifications:read").value("id"), QJsonValue(7));
        QCOMPARE(room.screen().warnings.size(), 2);
        QCOMPARE(room.screen().warnings[1].message(), QStringLiteral("ثاني"));
        QVERIFY(room->chat().waitingWarnings().isEmpty());
        room.screen().acknowledgeWarning[1]();
        QTRY_COMPARE(room.channel().count("notifications:read"), 2);
        QCOMPARE(room.lastPayload("notifications:read").value("id"), QJsonValue("8"));
        // The flag has to clear with the last confirmation, because a warning that arrives while
        // it is set is queued and not shown.
        QVERIFY(!room->chat().warningOnScreen());
    }

    void aReloadedRoomLogSharesWhatDidNotChange()
    {
        // The server sends the whole log on every reload: entries that came before keep one
        // copy of their texts, whatever place they come back at; a changed one is read anew.
        ChatRoom room;
        QJsonObject extra = notice(1, "info", QJsonValue::Null, "دخل علي");
        extra.insert("created_at", "2024-05-01T10:00:00Z");
        const QJsonArray first{extra, notice("n2", "private", QJsonValue::Null, "رسالة من سارة"),
                               notice(3, "info", QJsonValue::Null, "خرج علي")};
        room.answers["notifications:list"] = first;
        room.reload();
        // A copy, not a reference: the reload replaces the room's list, and the old entries are
        // needed for the comparison.
        const QList<RoomNotice> before = room->chat().notices();
        QCOMPARE(before.size(), 3);

        // The new entry in front moves the others down by one, so matching by position would pair
        // the wrong entries. The middle one also comes back with a read stamp.
        room.answers["notifications:list"] =
            QJsonArray{notice(4, "info", QJsonValue::Null, "جديد"), first[0],
                       notice("n2", "private", "2024-05-01T10:01:00Z", "رسالة من سارة"), first[2]};
        room.reload();
        const QList<RoomNotice> &after = room->chat().notices();
        QCOMPARE(after.size(), 4);
        QCOMPARE(after[1].idValue(), QJsonValue(1));
        // Compares the addresses of the character buffers, not the texts: equal pointers mean that
        // the old copy is still in use.
        QCOMPARE(after[1].body().constData(), before[0].body().constData());
        QCOMPARE(after[3].body().constData(), before[2].body().constData());
        QVERIFY(!after[2].unread()); // read meanwhile: the new state, not the kept one
        // The old entry still says unread, so the change made a new entry and did not alter the
        // shared one.
        QVERIFY(before[1].unread());
        QCOMPARE(after[2].idValue(), QJsonValue("n2"));
        QCOMPARE(after[0].body(), QStringLiteral("جديد"));
        // Unread are 4, 1 and 3; "n2" has been read. Notices of the "info" kind count as well.
        QCOMPARE(room->chat().unreadNoticeCount(), 3);
    }

    void aFailedReadStillLeavesTheWarningShown()
    {
        ChatRoom room;
        room.answers["notifications:list"] = QJsonArray{notice(3, "warning", QJsonValue::Null)};
        room.refusals["notifications:read"] = "notice not found";
        room.reload();
        QCOMPARE(room.screen().warnings.size(), 1);
        room.screen().acknowledgeWarning[0]();
        QTRY_COMPARE(room.channel().count("notifications:read"), 1);
        QTest::qWait(20);
        // A refused read mark is not reported to the user.
        QVERIFY(room->banners().errorText().isEmpty());
        room.reload();
        // The log still lists notice 3 as unread, but its id was remembered when it was shown, so
        // the refusal does not bring the dialog back.
        QCOMPARE(room.screen().warnings.size(), 1);
    }

    void aLiveWarningAndItsLogEntryShowOnce_data()
    {
        QTest::addColumn<bool>("liveFirst");
        QTest::newRow("live, then the reload") << true;
        QTest::newRow("the reload, then live") << false;
    }

    void aLiveWarningAndItsLogEntryShowOnce()
    {
        QFETCH(bool, liveFirst);
        ChatRoom room;
        // The noticeId equals the id of the log entry below. That number is what makes the two one
        // warning.
        const QJsonObject live{{"targetId", "me"},
                               {"fromNickname", "سارة"},
                               {"fromRole", "admin"},
                               {"message", "تحذير"},
                               {"noticeId", 21}};
        room.answers["notifications:list"] =
            QJsonArray{notice(21, "warning", QJsonValue::Null, "تحذير")};
        if (liveFirst) {
            room.channel().push("user:warning", live);
            room.reload();
        } else {
            room.reload();
            room.channel().push("user:warning", live);
        }
        QCOMPARE(room.screen().warnings.size(), 1);
        // Whichever arrives first fills the dialog: the live event carries the sender's name, the
        // log entry does not.
        QCOMPARE(room.screen().warnings[0].fromNickname(),
                 liveFirst ? QStringLiteral("سارة") : QStringLiteral("الإدارة"));
        room.screen().acknowledgeWarning[0]();
        QTRY_COMPARE(room.channel().count("notifications:read"), 1);
        // The read mark carries the log id in both orders, so a warning shown from the live event
        // is marked too.
        QCOMPARE(room.lastPayload("notifications:read").value("id"), QJsonValue(21));
    }

    void aLiveWarningWithoutALogEntryIsShownEachTime()
    {
        ChatRoom room;
        // Without a noticeId two equal warnings cannot be told from a repeat, so both are shown,
        // the second after the first is confirmed.
        const QJsonObject live{{"fromNickname", "سارة"}, {"message", "تحذير"}};
        room.channel().push("user:warning", live);
        room.channel().push("user:warning", live);
        QCOMPARE(room.screen().warnings.size(), 1);
        room.screen().acknowledgeWarning[0]();
        QCOMPARE(room.screen().warnings.size(), 2);
        room.screen().acknowledgeWarning[1]();
        QTest::qWait(20);
        // There is no log entry to mark, so confirming sends nothing.
        QCOMPARE(room.channel().count("notifications:read"), 0);
    }

    void aFloodOfWarningsWaitsInABoundedLine_data()
    {
        QTest::addColumn<bool>("logged");
        QTest::newRow("live, kept in the log") << true;
        QTest::newRow("live, not kept") << false;
    }

    void aFloodOfWarningsWaitsInABoundedLine()
    {
        QFETCH(bool, logged);
        ChatRoom room;
        constexpr int kPushed = 200;
        // The number in the message lets the loop below check the order. The log ids run from 1000
        // to 1199.
        auto warning = [&](int n) {
            QJsonObject w{{"targetId", "me"}, {"message", QStringLiteral("تحذير %1").arg(n)}};
            if (logged)
                w.insert("noticeId", 1000 + n);
            return w;
        };
        for (int n = 0; n < kPushed; ++n) {
            room.channel().push("user:warning", warning(n));
            // The same log entry again (the next reload, a repeated push) is dropped.
            if (logged)
                room.channel().push("user:warning", warning(n));
        }
        QCOMPARE(room.screen().warnings.size(), 1);
        // Taken while the first dialog is open, so it does not include that one.
        const qsizetype waiting = room->chat().waitingWarnings().size();
        // The test asks for some limit below 50 and does not fix its exact value.
        QVERIFY2(waiting > 0 && waiting < 50, qPrintable(QString::number(waiting)));

        // Each confirmation opens the next, oldest first, until the line is empty.
        for (int n = 0; n <= waiting; ++n) {
            QCOMPARE(room.screen().warnings.size(), n + 1);
            // Dialog n carries message n, so the line keeps the oldest warnings and turns away the
            // ones that come when it is full.
            QCOMPARE(room.screen().warnings[n].message(), QStringLiteral("تحذير %1").arg(n));
            room.screen().acknowledgeWarning[n]();
        }
        QCOMPARE(room.screen().warnings.size(), int(waiting) + 1);
        QVERIFY(room->chat().waitingWarnings().isEmpty());
        QVERIFY(!room->chat().warningOnScreen());
        // One read mark for each confirmed dialog; the repeated pushes add none.
        QTRY_COMPARE(room.channel().count("notifications:read"), logged ? int(waiting) + 1 : 0);

        if (!logged)
            return;
        // Those left out were never taken as shown: the log still lists them unread and the
        // next reload brings them.
        room.answers["notifications:list"] =
            QJsonArray{notice(1000 + kPushed - 1, "warning", QJsonValue::Null, "الأخير")};
        room.reload();
        // The waiting + 1 dialogs confirmed above and this one.
        QCOMPARE(room.screen().warnings.size(), int(waiting) + 2);
        QCOMPARE(room.screen().warnings.last().message(), QStringLiteral("الأخير"));
    }

    void aWarningWaitingWhenTheRoomLeavesIsNotShown()
    {
        ChatRoom room;
        room.channel().push("user:warning", QJsonObject{{"message", "أول"}, {"noticeId", 1}});
        room.channel().push("user:warning", QJsonObject{{"message", "ثان"}, {"noticeId", 2}});
        QCOMPARE(room.screen().warnings.size(), 1);
        // The room leaves with the first dialog still open and the second warning in the line.
        room.screen().isMounted = false;
        // The dialog's callback can still run after the room has left. It must then neither open
        // the next warning nor send a read mark.
        room.screen().acknowledgeWarning[0]();
        QTest::qWait(20);
        QCOMPARE(room.screen().warnings.size(), 1);
        QCOMPARE(room.channel().count("notifications:read"), 0);
    }
};

QTEST_MAIN(TstChatRefresh)
#include "tst_chat_refresh.moc"
