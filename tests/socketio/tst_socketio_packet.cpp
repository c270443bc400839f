// The wire formats without a server: Engine.IO frames and handshake, Socket.IO packets both
// ways, the engine address, and the reconnection delays.

#include "platform/socketio/reconnect_backoff.h"
#include "platform/socketio/socket_io_packet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tilmo::socketio;
using namespace std::chrono_literals;

// Lets the test tables hold these types in a QVariant. The macro has to stand outside any
// namespace and ahead of the first use in addColumn or QFETCH.
Q_DECLARE_METATYPE(tilmo::socketio::PacketType)
Q_DECLARE_METATYPE(tilmo::socketio::EngineType)
Q_DECLARE_METATYPE(tilmo::socketio::Packet)

namespace {

// Test rows write JSON as text; "" stands for no data at all.
QJsonValue json(const QString &text)
{
    // Undefined, not null: a packet without data differs from one whose data is the JSON value
    // null, and the comparison has to keep them apart.
    if (text.isEmpty())
        return QJsonValue::Undefined;
    // QJsonDocument takes an object or an array at the top level, so a lone value such as "not
    // authorized" is wrapped in brackets and then taken out again as the first element.
    const QJsonDocument doc = QJsonDocument::fromJson(('[' + text + ']').toUtf8());
    return doc.array().first();
}

} // namespace

// Mostly pairs of slots, where a "_data" slot fills a table and its partner runs once per row. No
// event loop, socket or waiting is involved, so a failure here points at the formats and not at
// timing.
class TstSocketIoPacket : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The texts are Socket.IO packets alone, without the Engine.IO 4 in front. On the wire the
    // order is type, part count with a dash, namespace with a comma, ack id, then JSON.
    void decodesPackets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<PacketType>("type");
        QTest::addColumn<QString>("nsp");
        // A column's type must match the streamed values exactly, which is why the rows write -1ll
        // and 12ll and not plain ints.
        QTest::addColumn<qint64>("id"); // -1: none
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("attachments");

        QTest::newRow("connect, no data") << "0" << PacketType::Connect << "/" << -1ll << "" << 0;
        QTest::newRow("connect answer")
            << R"(0{"sid":"abc"})" << PacketType::Connect << "/" << -1ll << R"({"sid":"abc"})" << 0;
        // The namespace runs from the slash up to the comma, and the comma belongs to neither
        // side. Without one the packet belongs to "/".
        QTest::newRow("connect, namespace") << R"(0/admin,{"sid":"x"})" << PacketType::Connect
                                            << "/admin" << -1ll << R"({"sid":"x"})" << 0;
        QTest::newRow("disconnect") << "1" << PacketType::Disconnect << "/" << -1ll << "" << 0;
        QTest::newRow("event") << R"(2["presence:refresh",1,{"a":"ب"}])" << PacketType::Event << "/"
                               << -1ll << R"(["presence:refresh",1,{"a":"ب"}])" << 0;
        QTest::newRow("event, namespace")
            << R"(2/chat,["m"])" << PacketType::Event << "/chat" << -1ll << R"(["m"])" << 0;
        // Only the first digit is the type, so "212" is an event (2) with ack id 12.
        QTest::newRow("event with ack id")
            << R"(212["echo",{}])" << PacketType::Event << "/" << 12ll << R"(["echo",{}])" << 0;
        QTest::newRow("ack") << R"(37[{"ok":true,"data":null}])" << PacketType::Ack << "/" << 7ll
                             << R"([{"ok":true,"data":null}])" << 0;
        // Fifteen digits are well past 32 bits, so the id has to be kept as a 64-bit number from
        // end to end.
        QTest::newRow("ack, namespace and long id") << R"(3/x,123456789012345[])" << PacketType::Ack
                                                    << "/x" << 123456789012345ll << "[]" << 0;
        QTest::newRow("connect error")
            << R"(4{"message":"invalid session"})" << PacketType::ConnectError << "/" << -1ll
            << R"({"message":"invalid session"})" << 0;
        // A connect error may carry a bare string as well as an object, unlike an event or an ack,
        // whose data has to be an array.
        QTest::newRow("connect error as text") << R"(4"not authorized")" << PacketType::ConnectError
                                               << "/" << -1ll << R"("not authorized")" << 0;
        QTest::newRow("binary event")
            << R"(51-["up",{"_placeholder":true,"num":0}])" << PacketType::BinaryEvent << "/"
            << -1ll << R"(["up",{"_placeholder":true,"num":0}])" << 1;
        // "62-5" reads as binary ack (6), two parts, ack id 5. The dash is what keeps the part
        // count apart from the id.
        QTest::newRow("binary ack")
            << R"(62-5[{"_placeholder":true,"num":0},{"_placeholder":true,"num":1}])"
            << PacketType::BinaryAck << "/" << 5ll
            << R"([{"_placeholder":true,"num":0},{"_placeholder":true,"num":1}])" << 2;
    }

    void decodesPackets()
    {
        QFETCH(QString, text);
        QFETCH(PacketType, type);
        QFETCH(QString, nsp);
        QFETCH(qint64, id);
        QFETCH(QString, data);
        QFETCH(int, attachments);

        QString error;
        const std::optional<Packet> p = decodePacket(text, &error);
        // Ends the test for this row when decoding failed, with the decoder's own message, so the
        // lines below may dereference p.
        QVERIFY2(p, qPrintable(error));
        QCOMPARE(p->type, type);
        QCOMPARE(p->nsp, nsp);
        // The table cannot leave an id out, so a missing one is mapped to -1, a value no packet
        // can carry.
        QCOMPARE(p->id.value_or(-1), id);
        QCOMPARE(p->data, json(data));
        QCOMPARE(p->attachments, attachments);
        // What we decode survives encoding (the text itself may differ in key order).
        QCOMPARE(decodePacket(encodePacket(*p)), p);
    }

    // The second column is only a fragment the message must contain, so wording may change around
    // it while the kind of refusal stays pinned.
    void rejectsMalformedPackets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");

        QTest::newRow("empty") << ""
                               << "empty packet";
        QTest::newRow("unknown type") << "7"
                                      << "unknown packet type";
        QTest::newRow("not a type") << "x[1]"
                                    << "unknown packet type";
        QTest::newRow("event without data") << "2"
                                            << "event data";
        // The data of an event is an array with its name in front, so a map, an empty array and a
        // first element that is not a string fail alike.
        QTest::newRow("event with a map") << "2{}"
                                          << "event data";
        QTest::newRow("event, empty array") << "2[]"
                                            << "event data";
        QTest::newRow("event name not a text") << "2[1]"
                                               << "event data";
        QTest::newRow("truncated JSON") << R"(2["a")"
                                        << "invalid JSON";
        // The JSON has to reach the end of the packet. A parser that stopped after the first
        // complete value would let this row and the next one through.
        QTest::newRow("garbage after JSON") << R"(2["a"]x)"
                                            << "invalid JSON";
        QTest::newRow("two values") << R"(2["a"],1)"
                                    << "invalid JSON";
        // The sign is a decimal digit in Unicode, which QChar::isDigit() would accept. Only 0 to 9
        // count for an id, so the JSON is taken to start at this sign and fails there.
        QTest::newRow("non-ASCII digit is no id")
            << QString::fromUtf8("2٣[\"a\"]") << "invalid JSON";
        QTest::newRow("connect with an array") << "0[1]"
                                               << "connect data";
        QTest::newRow("disconnect with data") << "1{}"
                                              << "disconnect";
        QTest::newRow("ack without id") << "3[1]"
                                        << "ack without an id";
        // Here the 1 is a valid ack id, so the refusal is for the map: the arguments of an ack
        // have to be an array.
        QTest::newRow("ack with a map") << "31{}"
                                        << "ack data";
        // The id after the type is 1234567890123456, sixteen digits. That would still fit 64 bits,
        // so the accepted length is bounded more tightly than the type is; the fifteen-digit id in
        // the decoding rows passes.
        QTest::newRow("ack id too long") << "31234567890123456[1]"
                                         << "out of range";
        QTest::newRow("connect error with an array") << "4[]"
                                                     << "connect error";
        // A binary packet has to say how many parts follow. Without the count the receiver could
        // not tell when the packet is complete.
        QTest::newRow("binary without count") << R"(5["a"])"
                                              << "attachment";
        QTest::newRow("binary, bad count") << R"(5x-["a"])"
                                           << "attachment";
        // Type 5 followed by a count of 1001. The limit keeps one short text frame from making the
        // receiver wait for a huge number of parts.
        QTest::newRow("binary, count over the limit") << R"(51001-["a"])"
                                                      << "attachment";
        // With one part the only valid index is 0, so num 1 is already past the end.
        QTest::newRow("placeholder past the parts") << R"(51-["a",{"_placeholder":true,"num":1}])"
                                                    << "placeholder";
        QTest::newRow("negative placeholder") << R"(51-["a",{"_placeholder":true,"num":-1}])"
                                              << "placeholder";
        // Two parts are announced so that 0.5 lies inside the range; only the demand for a whole
        // number can refuse it.
        QTest::newRow("fractional placeholder") << R"(52-["a",{"_placeholder":true,"num":0.5}])"
                                                << "placeholder";
        // The placeholder sits in an array inside an object, so the check has to go through nested
        // values. 1e300 also has to be refused before it is converted to an integer.
        QTest::newRow("huge placeholder") << R"(51-["a",{"x":[{"_placeholder":true,"num":1e300}]}])"
                                          << "placeholder";
        // A number written as text is not converted: "0" is refused although 0 itself would be a
        // valid index.
        QTest::newRow("placeholder without a number") << R"(61-0[{"_placeholder":true,"num":"0"}])"
                                                      << "placeholder";
        QTest::newRow("binary, huge count") << R"(599999-["a"])"
                                            << "attachment";
    }

    void rejectsMalformedPackets()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QString why;
        QVERIFY(!decodePacket(text, &why));
        // On failure the full message is printed, so one can see which refusal came in place of
        // the expected one.
        QVERIFY2(why.contains(error), qPrintable(why));
    }

    // Each text is compared exactly and then decoded again, so the rows are written in the compact
    // form the encoder makes, without spaces.
    void encodesPackets_data()
    {
        QTest::addColumn<Packet>("packet");
        QTest::addColumn<QString>("text");

        // No auth means no data at all, so the text is just the type digit and not "0{}" or
        // "0null".
        QTest::newRow("connect without auth") << makePacket(PacketType::Connect) << "0";
        QTest::newRow("connect with auth")
            << makePacket(PacketType::Connect, QJsonObject{{"token", "t0k"}})
            << R"(0{"token":"t0k"})";
        QTest::newRow("disconnect") << makePacket(PacketType::Disconnect) << "1";
        QTest::newRow("event, no args")
            << eventPacket("music:current", {}) << R"(2["music:current"])";
        // The third argument is the ack id and is written between the type and the array: type 2
        // and id 3 give "23".
        QTest::newRow("event with ack id")
            << eventPacket("echo", {QJsonObject{{"n", 1}}}, 3) << R"(23["echo",{"n":1}])";
        QTest::newRow("Arabic stays UTF-8")
            << eventPacket("chat:send", {QJsonObject{{"body", "سلام"}}})
            << QString::fromUtf8(R"(2["chat:send",{"body":"سلام"}])");
        QTest::newRow("several args")
            << eventPacket("x", {1, "two", QJsonValue::Null, QJsonArray{true}})
            << R"(2["x",1,"two",null,[true]])";
        // A namespace other than "/" is set by hand here. It is written after the type and closed
        // by a comma, even when no ack id follows.
        Packet nsp = eventPacket("x", {});
        nsp.nsp = "/admin";
        QTest::newRow("namespace") << nsp << R"(2/admin,["x"])";
        Packet ack = makePacket(PacketType::Ack, QJsonArray{true});
        ack.id = 4;
        QTest::newRow("ack") << ack << "34[true]";
        // eventPacket() gives a plain event, so the binary type and the part count are set
        // afterwards. Both have to agree with the placeholders, because the text is decoded again
        // below and would otherwise be refused.
        Packet binary = eventPacket("up", {attachmentPlaceholder(0)}, 2);
        binary.type = PacketType::BinaryEvent;
        binary.attachments = 1;
        QTest::newRow("binary event") << binary << R"(51-2["up",{"_placeholder":true,"num":0}])";
    }

    void encodesPackets()
    {
        QFETCH(Packet, packet);
        QFETCH(QString, text);
        QCOMPARE(encodePacket(packet), text);
        const std::optional<Packet> back = decodePacket(text);
        QVERIFY(back);
        // Compares whole packets, so a field that the text dropped or changed would show up even
        // where the text itself looked right.
        QCOMPARE(*back, packet);
    }

    // Here the frames start with the Engine.IO 4, because the codec's event and ack builders write
    // the whole frame in one go. Event rows leave out the name, which the test fixes as
    // "chat:send".
    void codecBuildsEventsAndAcksFromTheirParts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QJsonArray>("args");
        QTest::addColumn<qint64>("id"); // -1: none
        QTest::addColumn<int>("attachments");
        QTest::addColumn<QString>("frame");

        // QJsonObject keeps its keys sorted, so "body" comes before "n" in the frame whatever
        // order they are listed in.
        const QJsonObject map{{"body", "سلام"}, {"n", 2}};
        QTest::newRow("event") << "event" << QJsonArray{map} << -1ll << 0
                               << QString::fromUtf8(R"(42["chat:send",{"body":"سلام","n":2}])");
        // Reads as message 4, event 2, ack id 17; with no arguments the array still holds the
        // name.
        QTest::newRow("event, no args, ack id")
            << "event" << QJsonArray{} << 17ll << 0 << R"(4217["chat:send"])";
        QTest::newRow("event, lone values") << "event" << QJsonArray{1.5, "x\"y", QJsonValue::Null}
                                            << -1ll << 0 << "42[\"chat:send\",1.5,\"x\\\"y\",null]";
        const QString tricky = QString::fromUtf8("q\"b\\s/\n\t\x01\x1f 😀 ب é");
        const QString escaped = QString::fromUtf8("\"q\\\"b\\\\s/\\n\\t\\u0001\\u001f 😀 ب é\"");
        // The string serves as key and as value, since keys need the same escaping; that is why %1
        // stands twice. Among the numbers, 1e300 is written as 1e+300, while 123456789012.0 loses
        // its fraction.
        QTest::newRow("escapes and every UTF-8 length")
            << "event" << QJsonArray{QJsonObject{{tricky, tricky}}, -0.25, 1e300, 123456789012.0}
            << -1ll << 0
            << QStringLiteral("42[\"chat:send\",{%1:%1},-0.25,1e+300,123456789012]").arg(escaped);
        QTest::newRow("binary event")
            << "event" << QJsonArray{attachmentPlaceholder(0), attachmentPlaceholder(1)} << 3ll << 2
            << R"(452-3["chat:send",{"_placeholder":true,"num":0},{"_placeholder":true,"num":1}])";
        QTest::newRow("ack") << "ack" << QJsonArray{map} << 9ll << 0
                             << QString::fromUtf8(R"(439[{"body":"سلام","n":2}])");
        // Zero is a real ack id and has to be written, and an ack without arguments still carries
        // an empty array, giving "430[]".
        QTest::newRow("empty ack") << "ack" << QJsonArray{} << 0ll << 0 << "430[]";
        QTest::newRow("binary ack") << "ack" << QJsonArray{attachmentPlaceholder(0)} << 5ll << 1
                                    << R"(461-5[{"_placeholder":true,"num":0}])";
    }

    void codecBuildsEventsAndAcksFromTheirParts()
    {
        QFETCH(QString, kind);
        QFETCH(QJsonArray, args);
        QFETCH(qint64, id);
        QFETCH(int, attachments);
        QFETCH(QString, frame);
        PacketCodec codec;
        // An event may go without an id, so a negative value becomes nullopt. An ack cannot, so
        // encodeAck() below takes the plain number.
        const std::optional<qint64> ackId = id < 0 ? std::nullopt : std::optional<qint64>(id);
        const QString built = kind == QLatin1String("ack")
                                  ? codec.encodeAck(id, args, attachments, true)
                                  : codec.encodeEvent("chat:send", args, ackId, attachments, true);
        QCOMPARE(built, frame);
        // The size is counted in UTF-8 bytes, not in QString characters: the four letters of
        // "سلام" are eight bytes. It has to be read before the codec encodes anything else.
        QCOMPARE(codec.lastEncodedBytes(), frame.toUtf8().size());
        // The same JSON the toolkit's own writer makes.
        QJsonArray whole = args;
        // An event's array starts with its name while an ack's holds only the arguments, so the
        // array for comparison is completed for events alone.
        if (kind != QLatin1String("ack"))
            whole.prepend(QStringLiteral("chat:send"));
        // section() drops everything up to and including the first bracket, such as "42[" or
        // "452-3[", so the bracket is put back. What remains is the bare JSON, compared byte for
        // byte.
        QCOMPARE(built.section(QLatin1Char('['), 1).prepend(QLatin1Char('[')).toUtf8(),
                 QJsonDocument(whole).toJson(QJsonDocument::Compact));
        // The same packet through the general path, and back.
        const std::optional<Packet> back = codec.decode(QStringView(built).mid(1));
        QVERIFY(back);
        // mid(1) cuts off the Engine.IO 4, which decode() and encode() do not deal with. Both ways
        // of writing a packet have to give the same text.
        QCOMPARE(codec.encode(*back), built.mid(1));
    }

    void codecReusesItsBuffers()
    {
        // Frame after frame of one size: the texts come out right whatever the caller keeps.
        PacketCodec codec;
        // Large enough that reusing one buffer matters, and the same in each round, so the texts
        // differ only in their ids and in the digit at the end.
        const QString big(300000, QLatin1Char('x'));
        QStringList kept;
        for (int i = 0; i < 4; ++i) {
            const QString frame = codec.encodeEvent("e", {big + QString::number(i)}, i, 0, true);
            // QString shares its data between copies, so a kept frame may still be the codec's own
            // buffer. Rounds 0 and 2 are kept, while frames 1 and 3 are let go and their memory
            // may be used again.
            if (i % 2 == 0)
                kept << frame; // held on to: the next encode must not write into it
            const std::optional<Packet> p = codec.decode(QStringView(frame).mid(1));
            QVERIFY(p);
            // Element 0 is the event name, so the argument stands at index 1.
            QCOMPARE(p->data.toArray().at(1).toString(), big + QString::number(i));
        }
        QCOMPARE(kept.size(), 2);
        // The last digit tells the rounds apart: a kept text that a later round had written over
        // would end in another number.
        QVERIFY(kept[0].endsWith(QLatin1String("x0\"]")));
        QVERIFY(kept[1].endsWith(QLatin1String("x2\"]")));
        // Decoding a short packet after a long one sees only the short one.
        const std::optional<Packet> small = codec.decode(QStringLiteral(R"(2["a",1])"));
        QVERIFY(small);
        QCOMPARE(small->data, QJsonValue(QJsonArray{"a", 1}));
        // Giving the memory back must leave the codec usable, so it encodes once more right after.
        codec.trim();
        QCOMPARE(codec.encode(eventPacket("a", {1})), QStringLiteral(R"(2["a",1])"));
        // A lone surrogate leaves as the encoder's replacement: its size counts as that.
        const QString lone = codec.encodeEvent("e", {QString(QChar(0xD800))}, {}, 0, true);
        QCOMPARE(codec.lastEncodedBytes(), lone.toUtf8().size());
    }

    void decodesEngineFrames_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<bool>("valid");
        // The table needs a value in each column, so refused rows fill in Noop and an empty
        // string. The test returns before it would compare them.
        QTest::addColumn<EngineType>("type");
        QTest::addColumn<QString>("data");

        QTest::newRow("open") << R"(0{"sid":"s"})" << true << EngineType::Open << R"({"sid":"s"})";
        QTest::newRow("close") << "1" << true << EngineType::Close << "";
        QTest::newRow("ping") << "2" << true << EngineType::Ping << "";
        QTest::newRow("pong with data") << "3probe" << true << EngineType::Pong << "probe";
        // Only the first character belongs to Engine.IO. The rest, 2["a"], is what decodePacket()
        // takes.
        QTest::newRow("message") << R"(42["a"])" << true << EngineType::Message << R"(2["a"])";
        QTest::newRow("noop") << "6" << true << EngineType::Noop << "";
        QTest::newRow("empty") << "" << false << EngineType::Noop << "";
        QTest::newRow("unknown type") << "7x" << false << EngineType::Noop << "";
        QTest::newRow("letter") << "a" << false << EngineType::Noop << "";
    }

    void decodesEngineFrames()
    {
        QFETCH(QString, frame);
        QFETCH(bool, valid);
        QFETCH(EngineType, type);
        QFETCH(QString, data);
        const std::optional<EnginePacket> p = decodeEnginePacket(frame);
        // Checks both directions at once: a good frame that is refused fails, and so does a bad
        // one that is accepted.
        QCOMPARE(bool(p), valid);
        if (!p)
            return;
        QCOMPARE(p->type, type);
        QCOMPARE(p->data.toString(), data);
        // Encoding the expected type and data has to give back the very frame, so both functions
        // use the same digit for each type.
        QCOMPARE(encodeEnginePacket(type, data), frame);
    }

    // Times are in milliseconds. In refused rows the three numbers are fillers that are not
    // compared.
    void readsHandshake_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<qint64>("maxPayload");
        // Refusals name what was wrong.

        QTest::newRow("socket.io server")
            << R"({"sid":"Lbo5","upgrades":[],"pingInterval":25000,"pingTimeout":20000,"maxPayload":16000000})"
            << true << 25000 << 20000 << 16000000ll;
        // A missing maxPayload is read as 0, which stands for "no limit".
        QTest::newRow("no maxPayload")
            << R"({"sid":"a","pingInterval":300,"pingTimeout":200})" << true << 300 << 200 << 0ll;
        QTest::newRow("no sid") << R"({"pingInterval":300,"pingTimeout":200})" << false << 0 << 0
                                << 0ll;
        QTest::newRow("empty sid")
            << R"({"sid":"","pingInterval":3,"pingTimeout":2})" << false << 0 << 0 << 0ll;
        // No conversion from text: "300" is refused where 300 would pass.
        QTest::newRow("interval as text")
            << R"({"sid":"a","pingInterval":"300","pingTimeout":200})" << false << 0 << 0 << 0ll;
        QTest::newRow("zero timeout")
            << R"({"sid":"a","pingInterval":300,"pingTimeout":0})" << false << 0 << 0 << 0ll;
        // 1e12 ms is a whole number but far over the limit of one day, and it would not fit a
        // 32-bit int either.
        QTest::newRow("absurd interval")
            << R"({"sid":"a","pingInterval":1e12,"pingTimeout":200})" << false << 0 << 0 << 0ll;
        QTest::newRow("interval past any integer")
            << R"({"sid":"a","pingInterval":1e102,"pingTimeout":200})" << false << 0 << 0 << 0ll;
        QTest::newRow("negative timeout")
            << R"({"sid":"a","pingInterval":300,"pingTimeout":-5})" << false << 0 << 0 << 0ll;
        QTest::newRow("short heartbeat kept in milliseconds")
            << R"({"sid":"a","pingInterval":250,"pingTimeout":999})" << true << 250 << 999 << 0ll;
        // 0.4 rounds up to 1 and 999.2 to 1000. Rounding down would turn 0.4 into the zero that an
        // earlier row refuses.
        QTest::newRow("fractions round up, never to zero")
            << R"({"sid":"a","pingInterval":0.4,"pingTimeout":999.2})" << true << 1 << 1000 << 0ll;
        // 24 * 60 * 60 * 1000 = 86400000, and the limit itself is still accepted.
        QTest::newRow("a day at most") << R"({"sid":"a","pingInterval":86400000,"pingTimeout":1})"
                                       << true << 86400000 << 1 << 0ll;
        QTest::newRow("maxPayload past any integer")
            << R"({"sid":"a","pingInterval":300,"pingTimeout":200,"maxPayload":1e102})" << false
            << 0 << 0 << 0ll;
        QTest::newRow("negative maxPayload")
            << R"({"sid":"a","pingInterval":300,"pingTimeout":200,"maxPayload":-1})" << false << 0
            << 0 << 0ll;
        QTest::newRow("maxPayload as text")
            << R"({"sid":"a","pingInterval":300,"pingTimeout":200,"maxPayload":"1e6"})" << false
            << 0 << 0 << 0ll;
        // Unlike the two times, the size is rounded down, 1000.9 to 1000, so the client never
        // takes the limit to be higher than the server said.
        QTest::newRow("fractional maxPayload")
            << R"({"sid":"a","pingInterval":300,"pingTimeout":200,"maxPayload":1000.9})" << true
            << 300 << 200 << 1000ll;
        // Null counts as absent, while text or a negative number in the same place refuses the
        // whole handshake.
        QTest::newRow("null maxPayload: no limit")
            << R"({"sid":"a","pingInterval":300,"pingTimeout":200,"maxPayload":null})" << true
            << 300 << 200 << 0ll;
        QTest::newRow("array") << "[]" << false << 0 << 0 << 0ll;
        QTest::newRow("not JSON") << "hello" << false << 0 << 0 << 0ll;
        QTest::newRow("empty") << "" << false << 0 << 0 << 0ll;
    }

    void readsHandshake()
    {
        QFETCH(QString, data);
        QFETCH(bool, valid);
        QFETCH(int, interval);
        QFETCH(int, timeout);
        QFETCH(qint64, maxPayload);
        QString why;
        const std::optional<EngineHandshake> h = parseEngineHandshake(data, &why);
        QCOMPARE(bool(h), valid);
        if (!h) {
            // A refusal must always say why, since the reason is what ends up in the client's
            // connection error.
            QVERIFY(!why.isEmpty());
            return;
        }
        QCOMPARE(h->pingInterval.count(), interval);
        QCOMPARE(h->pingTimeout.count(), timeout);
        QCOMPARE(h->maxPayload, maxPayload);
    }

    void buildsEngineUrl_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("url");

        QTest::newRow("http with port")
            << "http://127.0.0.1:8787"
            << "ws://127.0.0.1:8787/socket.io/?EIO=4&transport=websocket";
        QTest::newRow("https") << "https://api.tilmo.example"
                               << "wss://api.tilmo.example/socket.io/?EIO=4&transport=websocket";
        // Schemes are compared without regard to case, and the trailing slash must not lead to
        // "//socket.io/".
        QTest::newRow("upper-case scheme, trailing slash")
            << "HTTPS://api.tilmo.example/"
            << "wss://api.tilmo.example/socket.io/?EIO=4&transport=websocket";
        // Only the host and port are taken from the base address; its path and query give way to
        // the engine's own.
        QTest::newRow("path and query dropped")
            << "https://h.example:9443/v1?x=1"
            << "wss://h.example:9443/socket.io/?EIO=4&transport=websocket";
        QTest::newRow("ws kept") << "ws://h:1"
                                 << "ws://h:1/socket.io/?EIO=4&transport=websocket";
        // An address that cannot be used gives an empty URL, whose text is "", and not a guess at
        // some other scheme.
        QTest::newRow("other scheme") << "ftp://h.example"
                                      << "";
        QTest::newRow("no host") << "http://"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void buildsEngineUrl()
    {
        QFETCH(QString, base);
        QFETCH(QString, url);
        QCOMPARE(engineUrl(QUrl(base)).toString(), url);
    }

    // Each delay is base * 2^attempt, spread by the draw and then capped at max. A draw runs from
    // 0 to 1, and 0.5 leaves the delay as it is.
    void backoffDelays_data()
    {
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("max");
        QTest::addColumn<double>("jitter");
        QTest::addColumn<double>("random");
        QTest::addColumn<QList<int>>("delays"); // attempts 0, 1, 2...

        QTest::newRow("room defaults, no spread")
            << 1000 << 5000 << 0.0 << 0.5 << QList<int>{1000, 2000, 4000, 5000, 5000};
        // A draw of 0 with jitter 0.5 halves each step, so attempt 3 gives 8000 * 0.5 = 4000. Had
        // the cap come before the spread, it would be 5000 * 0.5 = 2500.
        QTest::newRow("spread, low draw")
            << 1000 << 5000 << 0.5 << 0.0 << QList<int>{500, 1000, 2000, 4000, 5000};
        QTest::newRow("spread, middle draw")
            << 1000 << 5000 << 0.5 << 0.5 << QList<int>{1000, 2000, 4000, 5000, 5000};
        // A draw of 0.75 is halfway to the top, so the factor is 1.25: 1250, 2500, then 4000 *
        // 1.25 = 5000. The next step, 10000, is cut to the cap.
        QTest::newRow("spread, high draw capped")
            << 1000 << 5000 << 0.5 << 0.75 << QList<int>{1250, 2500, 5000, 5000, 5000};
        QTest::newRow("short test delays")
            << 50 << 200 << 0.0 << 0.0 << QList<int>{50, 100, 200, 200};
    }

    void backoffDelays()
    {
        QFETCH(int, base);
        QFETCH(int, max);
        QFETCH(double, jitter);
        QFETCH(double, random);
        QFETCH(QList<int>, delays);
        // The last argument replaces the random source with a fixed draw, which makes the delays
        // exact.
        const ReconnectBackoff backoff(std::chrono::milliseconds(base),
                                       std::chrono::milliseconds(max), jitter,
                                       [random] { return random; });
        for (int attempt = 0; attempt < delays.size(); ++attempt)
            QCOMPARE(backoff.delay(attempt).count(), delays[attempt]);
    }

    void backoffStaysInBounds()
    {
        // Without that argument the backoff makes its own draws, so only bounds can be checked,
        // over many rounds.
        const ReconnectBackoff backoff(1000ms, 5000ms, 0.5);
        for (int i = 0; i < 500; ++i) {
            const auto first = backoff.delay(0).count();
            // 1000 ms spread by half either way gives 500 to 1500.
            QVERIFY(first >= 500 && first <= 1500);
            const auto third = backoff.delay(2).count();
            // Attempt 2 starts from 4000, so the spread alone would give 2000 to 6000; the cap
            // brings the upper end down to 5000.
            QVERIFY(third >= 2000 && third <= 5000);
            // Long outages must neither overflow nor leave the cap.
            QCOMPARE(backoff.delay(1000000).count(), 5000);
        }
    }
};

// Defines a main() of its own, so these tests have to be built as a separate executable from the
// ones that need a server.
QTEST_GUILESS_MAIN(TstSocketIoPacket)
#include "tst_socketio_packet.moc"
