// A chat message keeps its fields in a compact form of its own: every read must give what the
// map it came from gives, whatever shape the values have, and a reload must hand back the
// records it already holds for the messages that did not change.

#include "room/state/chat_message.h"
#include "tests/support/test_env.h"

#include <QJsonDocument>
#include <QTest>

using namespace tilmo;

namespace {
// JSON written with single quotes, for readable cases.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json).replace('\'', '"')).object();
}

const QStringList kProbed{"id",           "kind",
                          "body",         "nickname",
                          "role",         "avatar",
                          "vip_tier",     "custom_avatar_url",
                          "sender_id",    "sender_account_id",
                          "recipient_id", "reply_id",
                          "text_color",   "text_bold",
                          "created_at",   "color",
                          "sysType",      "room_id",
                          "extra",        "missing"};
} // namespace

class TestChatMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::initAppEnvironment(); }

    void readsAsItsMap_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::newRow("as the server stores it") << parse(
            "{"
            "'room_id': '1', 'id': 17, 'kind': 'text', 'body': 'مرحبا @ضيف',"
            "'nickname': 'ضيف', 'role': 'master', 'avatar': 3, 'vip_tier': 'king',"
            "'custom_avatar_url': '', 'sender_id': 's1', 'sender_account_id': 42,"
            "'recipient_id': null, 'reply_id': null, 'text_color': '#FFD56B',"
            "'text_bold': true, 'created_at': '2026-12-15T08:00:00.000Z', 'color': '#00FF00'}");
        QTest::newRow("private answer, ids as text")
            << parse("{"
                     "'id': 'm9', 'body': 'hi', 'recipient_id': 's2', 'reply_id': 'm3',"
                     "'text_bold': false, 'sender_id': 's1'}");
        QTest::newRow("numbers that are not whole, and large")
            << parse("{"
                     "'id': 12345678901234567, 'avatar': 2.5, 'sender_account_id': -0.125,"
                     "'reply_id': 1e300}");
        QTest::newRow("values of other shapes")
            << parse("{"
                     "'id': [1, 2], 'body': 7, 'nickname': {'a': 1}, 'role': false, 'avatar': '4',"
                     "'text_bold': 'true', 'created_at': null}");
        QTest::newRow("keys it does not know")
            << parse("{"
                     "'id': 'x', 'extra': {'deep': [1, 'two']}, 'zz': null, 'body': ''}");
        QTest::newRow("empty") << QJsonObject();
    }
    void readsAsItsMap()
    {
        QFETCH(QJsonObject, json);
        const RoomChatMessage m(json);
        QCOMPARE(m.json(), json);
        for (const QString &key : kProbed) {
            const QJsonValue v = json.value(key);
            QCOMPARE(m.value(key), v);
            QCOMPARE(m.contains(key), json.contains(key));
            QCOMPARE(m.has(key), !v.isUndefined() && !v.isNull());
            QCOMPARE(m.text(key), jsonText(v));
        }
        QCOMPARE(m.id(), jsonText(json.value("id")));
        QCOMPARE(m.idValue(), json.value("id"));
        QCOMPARE(m.body(), jsonText(json.value("body")));
        QCOMPARE(m.nickname(), jsonText(json.value("nickname")));
        QCOMPARE(m.createdAt(), jsonText(json.value("created_at")));
        QCOMPARE(m.senderId(), jsonText(json.value("sender_id")));
        QCOMPARE(m.avatar(), json.value("avatar"));
        QCOMPARE(m.replyId(), json.value("reply_id"));
        QCOMPARE(m.hasReply(), m.has("reply_id"));
        QCOMPARE(m.isPrivate(), m.has("recipient_id"));
        QCOMPARE(m.textBold(), jsonIsTrue(json.value("text_bold")));
        QCOMPARE(m.role(), roomRoleFromCode(jsonText(json.value("role"))));
        // Two reads of one map are the same message; a copy of it is the same record.
        QVERIFY(RoomChatMessage(json) == m);
        QVERIFY(RoomChatMessage(m).sharesWith(m));
    }

    // Messages differing in one value, in its type only included, are different messages.
    void tellsMessagesApart_data()
    {
        QTest::addColumn<QJsonObject>("a");
        QTest::addColumn<QJsonObject>("b");
        QTest::newRow("body") << parse("{'id': 1, 'body': 'a'}") << parse("{'id': 1, 'body': 'b'}");
        QTest::newRow("id as number or text") << parse("{'id': 1}") << parse("{'id': '1'}");
        QTest::newRow("null or absent")
            << parse("{'id': 1, 'reply_id': null}") << parse("{'id': 1}");
        QTest::newRow("bold") << parse("{'id': 1, 'text_bold': true}")
                              << parse("{'id': 1, 'text_bold': false}");
        QTest::newRow("unknown key") << parse("{'id': 1, 'x': 1}") << parse("{'id': 1, 'x': 2}");
        QTest::newRow("an empty text or none")
            << parse("{'id': 1, 'body': ''}") << parse("{'id': 1}");
    }
    void tellsMessagesApart()
    {
        QFETCH(QJsonObject, a);
        QFETCH(QJsonObject, b);
        QVERIFY(RoomChatMessage(a) != RoomChatMessage(b));
        QVERIFY(RoomChatMessage(b) != RoomChatMessage(a));
    }

    // The messages of one reply share what their senders repeat: each still reads its own map,
    // when the same texts stand under other keys, or some of them only, or as a number.
    void aReplyReadsEachSenderAsSent()
    {
        const QJsonArray reply{
            parse("{'id': 1, 'nickname': '5', 'role': 'master', 'sender_id': 's1'}"),
            parse("{'id': 2, 'avatar': '5', 'role': 'master', 'sender_id': 's1'}"),
            parse("{'id': 3, 'avatar': 5, 'role': 'master', 'sender_id': 's1'}"),
            parse("{'id': 4, 'nickname': '5', 'role': 'master', 'sender_id': 's1'}"),
            parse("{'id': 5, 'nickname': '5', 'sender_id': 's1'}"),
            parse("{'id': 6, 'nickname': 'master', 'role': '5', 'sender_id': 's1'}"),
            parse("{'id': 7, 'body': 'no sender'}"),
            parse("{'id': 8, 'nickname': '5', 'role': 'master', 'sender_id': 's1', "
                  "'body': 'again'}")};
        const QList<RoomChatMessage> read = RoomChatMessage::listFrom(reply);
        QCOMPARE(read.size(), reply.size());
        for (qsizetype i = 0; i < reply.size(); ++i) {
            QCOMPARE(read[i].json(), reply[i].toObject());
            QCOMPARE(read[i], RoomChatMessage(reply[i].toObject()));
        }
        QVERIFY(read[0] != read[1]);
        QVERIFY(read[1] != read[2]);
        QVERIFY(read[0] != read[5]);
        // A message read alone keeps its sender's texts itself: still told apart by them.
        QVERIFY(read[4] != RoomChatMessage(parse("{'id': 5, 'nickname': '6', 'sender_id': 's1'}")));
        QVERIFY(RoomChatMessage(parse("{'id': 5, 'nickname': '5', 'sender_id': 's2'}")) != read[4]);
    }

    void aReloadKeepsTheRecordsItHas()
    {
        QJsonArray first;
        for (int i = 0; i < 5; ++i)
            first.append(QJsonObject{{"id", i},
                                     {"body", QStringLiteral("m%1").arg(i)},
                                     {"nickname", "ضيف"},
                                     {"sender_id", "s1"}});
        const QList<RoomChatMessage> before = RoomChatMessage::listFrom(first);
        QCOMPARE(before.size(), 5);
        QCOMPARE(before[3].body(), QStringLiteral("m3"));

        // The oldest gone, one edited, one new, and an entry that is not a map.
        QJsonArray second = first;
        second.removeAt(0);
        QJsonObject edited = second[1].toObject();
        edited.insert("body", "changed");
        second.replace(1, edited);
        second.append(QJsonObject{{"id", 5}, {"body", "m5"}});
        second.append(QJsonValue(3));
        const QList<RoomChatMessage> after = RoomChatMessage::listFrom(second, before);
        QCOMPARE(after.size(), 6);
        QVERIFY(after[0].sharesWith(before[1]));
        QVERIFY(!after[1].sharesWith(before[2]));
        QCOMPARE(after[1].body(), QStringLiteral("changed"));
        QCOMPARE(after[1].id(), QStringLiteral("2"));
        QVERIFY(after[2].sharesWith(before[3]));
        QVERIFY(after[3].sharesWith(before[4]));
        QCOMPARE(after[4].body(), QStringLiteral("m5"));
        QVERIFY(after[0].isMap());
        QVERIFY(!after[5].isMap());
        QCOMPARE(after[5].json(), QJsonObject());
        for (qsizetype i = 0; i < second.size() - 1; ++i)
            QCOMPARE(after[i].json(), second[i].toObject());
    }
};

QTEST_MAIN(TestChatMessage)
#include "tst_chat_message.moc"
