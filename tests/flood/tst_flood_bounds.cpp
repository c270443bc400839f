// What the room takes from very long replies: a room log the server lists whole however long
// it grew keeps only its newest entries (and says how many it left out), while the warnings
// among the older ones are still shown, oldest first, one dialog at a time.

#include "tests/chat/chat_fixture.h"

#include <QTest>

using namespace tilmo;
using namespace tilmo::test;

namespace {
QJsonObject notice(int id, const QString &kind, const QString &body)
{
    return QJsonObject{{"id", id}, {"kind", kind}, {"body", body}, {"read_at", QJsonValue::Null}};
}

// `count` entries, ids 1 … count, the first `warnings` of them unread warnings.
QJsonArray roomLog(int count, int warnings = 0)
{
    QJsonArray log;
    for (int i = 1; i <= count; ++i)
        log.append(notice(i, i <= warnings ? "warning" : "info", QString::number(i)));
    return log;
}
} // namespace

class TstFloodBounds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initAppEnvironment(); }

    void aLongRoomLogKeepsItsNewestEntries_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("short") << 12;
        QTest::newRow("at the bound") << int(kRoomLogLimit);
        QTest::newRow("one past it") << int(kRoomLogLimit) + 1;
        QTest::newRow("10,000 entries") << 10000;
    }

    void aLongRoomLogKeepsItsNewestEntries()
    {
        QFETCH(int, count);
        ChatRoom room;
        room.answers["notifications:list"] = roomLog(count);
        room.reload();
        const int kept = std::min(count, int(kRoomLogLimit));
        const QList<RoomNotice> &notices = room->chat().notices();
        QCOMPARE(notices.size(), kept);
        QCOMPARE(room->chat().noticesLeftOut(), count - kept);
        QCOMPARE(notices.first().idValue(), QJsonValue(count - kept + 1));
        QCOMPARE(notices.last().idValue(), QJsonValue(count));
        QCOMPARE(room->chat().unreadNoticeCount(), kept);

        // The log grew by one: the window moves on and shares the entries it kept.
        const QString keptBody = notices.last().body();
        QJsonArray longer = roomLog(count);
        longer.append(notice(count + 1, "info", QStringLiteral("جديد")));
        room.answers["notifications:list"] = longer;
        room.reload();
        const int keptNow = std::min(count + 1, int(kRoomLogLimit));
        QCOMPARE(room->chat().notices().size(), keptNow);
        QCOMPARE(room->chat().noticesLeftOut(), count + 1 - keptNow);
        QCOMPARE(room->chat().notices().last().body(), QStringLiteral("جديد"));
        QCOMPARE(room->chat().notices().at(keptNow - 2).body().constData(), keptBody.constData());
    }

    void warningsPastTheBoundAreStillShownOldestFirst()
    {
        ChatRoom room;
        room.answers["notifications:list"] = roomLog(int(kRoomLogLimit) * 4, 3);
        room.reload();
        QCOMPARE(room->chat().notices().size(), kRoomLogLimit);
        QCOMPARE(room.screen().warnings.size(), 1);
        QCOMPARE(room.screen().warnings[0].message(), QStringLiteral("1"));
        QCOMPARE(room->chat().waitingWarnings().size(), 2);

        // Listed again while unread: nothing is queued twice.
        room.reload();
        QCOMPARE(room.screen().warnings.size(), 1);
        QCOMPARE(room->chat().waitingWarnings().size(), 2);

        room.screen().acknowledgeWarning[0]();
        QTRY_COMPARE(room.channel().count("notifications:read"), 1);
        QCOMPARE(room.lastPayload("notifications:read").value("id"), QJsonValue(1));
        QCOMPARE(room.screen().warnings.size(), 2);
        QCOMPARE(room.screen().warnings[1].message(), QStringLiteral("2"));
    }
};

QTEST_MAIN(TstFloodBounds)
#include "tst_flood_bounds.moc"
