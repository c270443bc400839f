// The client against a scripted in-process server, for what a real socket.io server will not
// do on demand: heartbeats of our choosing, silence, broken handshakes, malformed and binary
// packets, duplicate acks.

#include "platform/socketio/socket_io_client.h"
#include "tests/support/test_env.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

using namespace tilmo;
using namespace tilmo::socketio;
using namespace std::chrono_literals;
using State = SocketChannel::State;

namespace {

// Speaks just enough Engine.IO / Socket.IO to be scripted by a test.
class FakeServer : public QObject
{
    Q_OBJECT
public:
    // What a new connection gets first; empty: nothing at all.
    QString openFrame = QStringLiteral(
        R"(0{"sid":"e1","upgrades":[],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000})");
    // When false, the client's CONNECT is still recorded but gets no reply, which leaves the
    // client between the open packet and a usable connection.
    bool answerConnect = true;
    // Looked at before answerConnect, so it takes effect even though answerConnect stays true by
    // default.
    bool closeOnConnect = false;
    // Answers every event with an ack id with these frames ("%1" is the id).
    QStringList ackFrames;

    // Sockets are appended on accept and not removed when they close, so the size counts the
    // connections made so far and shows whether the client has reconnected.
    QList<QWebSocket *> sockets;
    // Emptied on each accept, so after a reconnect first() is the new connection's CONNECT and not
    // the old one's.
    QStringList received; // text frames of the newest connection
    QList<QUrl> urls;

    FakeServer()
        : server_(QStringLiteral("fake"), QWebSocketServer::NonSecureMode)
    {
        // Port 0 lets the system pick a free port, so runs do not collide. The number is known
        // only after listen(), which is why url() reads it from the server.
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QWebSocketServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting sockets, so the queue is
            // drained until it returns null.
            while (QWebSocket *ws = server_.nextPendingConnection())
                accept(ws);
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    QWebSocket *last() const { return sockets.isEmpty() ? nullptr : sockets.last(); }

    // Needs at least one accepted connection, since last() is null before that. The tests wait for
    // isConnected() first.
    void send(const QString &frame) { last()->sendTextMessage(frame); }
    void sendBinary(const QByteArray &frame) { last()->sendBinaryMessage(frame); }

private:
    void accept(QWebSocket *ws)
    {
        // Taking over the parent keeps closed sockets alive as long as the fake itself, so the
        // pointers in the list stay valid.
        ws->setParent(this);
        sockets << ws;
        urls << ws->requestUrl();
        received.clear();
        // Late frames from a replaced connection are ignored; otherwise they would mix into the
        // list that was cleared for the new one.
        connect(ws, &QWebSocket::textMessageReceived, this, [this, ws](const QString &frame) {
            if (ws != last())
                return;
            received << frame;
            // "40" is an Engine.IO message (4) holding a Socket.IO CONNECT (0). The sid in the
            // answer comes from the connection count: s1 for the first connection, s2 for the
            // second.
            if (frame.startsWith(QLatin1String("40"))) {
                if (closeOnConnect)
                    ws->close();
                else if (answerConnect)
                    ws->sendTextMessage(QStringLiteral(R"(40{"sid":"s%1"})").arg(sockets.size()));
                return;
            }
            // Only Engine.IO messages carry a Socket.IO packet, so the leading 4 is cut off before
            // decoding. A pong such as "3" gives nullopt and is merely recorded.
            const std::optional<Packet> p = frame.startsWith(QLatin1Char('4'))
                                                ? decodePacket(QStringView(frame).mid(1))
                                                : std::nullopt;
            // Tests that an id is present, not its value, because 0 is a valid ack id. An event
            // with id 0 turns "43%1[...]" into "430[...]".
            if (p && p->type == PacketType::Event && p->id)
                for (const QString &ack : ackFrames)
                    ws->sendTextMessage(ack.arg(*p->id));
        });
        // Sent last, once the message handler is connected, so the client's reply cannot be
        // missed.
        if (!openFrame.isEmpty())
            ws->sendTextMessage(openFrame);
    }

    QWebSocketServer server_;
};

// Delays short enough for a lost connection to be remade well within the default wait of the QTRY
// macros, and with no random spread, so the timing is the same on each run.
SocketIoOptions fast()
{
    SocketIoOptions o;
    o.auth = QJsonObject{{QStringLiteral("token"), QStringLiteral("t0k")}};
    o.reconnectionDelay = 50ms;
    o.reconnectionDelayMax = 200ms;
    o.randomizationFactor = 0;
    // Kept below the five seconds a QTRY check waits by default, so a stuck attempt would end
    // before the check gives up.
    o.timeout = 3000ms;
    return o;
}

// Builds the server's first frame with a chosen heartbeat, both values in milliseconds. It shares
// its name with the FakeServer string it is usually assigned to.
QString openFrame(int interval, int timeout)
{
    return QStringLiteral(
               R"(0{"sid":"e1","upgrades":[],"pingInterval":%1,"pingTimeout":%2,"maxPayload":1000000})")
        .arg(interval)
        .arg(timeout);
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data". Each test declares its server before its client, so the client is destroyed first
// and the server outlives it.
class TstSocketIoEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Follows one connection from the handshake to a clean goodbye. The growing size of received
    // marks each step, so an extra frame from the client would make a later check fail.
    void handshakeSendsAuthAndAnswersPings()
    {
        FakeServer server;
        SocketIoClient client(server.url(), fast());
        client.connectToServer();
        QTRY_VERIFY(client.isConnected());
        // The id comes from the answer to CONNECT ("s1"), not from the Engine.IO handshake, whose
        // sid is "e1".
        QCOMPARE(client.id(), QStringLiteral("s1"));
        QCOMPARE(server.urls.first().path(), QStringLiteral("/socket.io/"));
        QCOMPARE(server.urls.first().query(), QStringLiteral("EIO=4&transport=websocket"));
        // The auth object travels as the data of the CONNECT packet; the URL checked above carries
        // no token.
        QCOMPARE(server.received, (QStringList{R"(40{"token":"t0k"})"}));

        server.send(QStringLiteral("2"));
        QTRY_COMPARE(server.received.size(), 2);
        QCOMPARE(server.received.last(), QStringLiteral("3"));

        QVERIFY(client.emitEvent(QStringLiteral("room:reaction"), {QJsonObject{{"emoji", "🔥"}}}));
        QTRY_COMPARE(server.received.size(), 3);
        // Reads as message (4), event (2), then the array with the name first. With no callback
        // there is no ack id between the 2 and the bracket.
        QCOMPARE(server.received.last(), QString::fromUtf8(R"(42["room:reaction",{"emoji":"🔥"}])"));

        client.disconnectFromServer();
        QTRY_COMPARE(server.received.size(), 4);
        // The client says goodbye with a DISCONNECT packet (message 4, type 1) that reaches the
        // server before the socket is gone.
        QCOMPARE(server.received.last(), QStringLiteral("41"));
    }

    void silentServerIsDeadConnection()
    {
        FakeServer server;
        // The limit on silence is interval plus timeout, so here 200 + 200 = 400 ms without a ping
        // ends the connection.
        server.openFrame = openFrame(200, 200);
        SocketIoClient client(server.url(), fast());
        QStringList reasons;
        connect(&client, &SocketChannel::disconnected, this,
                [&](const QString &r) { reasons << r; });
        client.connectToServer();
        QTRY_VERIFY(client.isConnected());

        // Pings well inside pingInterval + pingTimeout keep it up.
        QTimer pinger;
        connect(&pinger, &QTimer::timeout, &server, [&] { server.send(QStringLiteral("2")); });
        pinger.start(100);
        // One second is two and a half times the 400 ms limit, so the connection lasts this long
        // only if each ping, 100 ms apart, restarts the wait.
        QTest::qWait(1000);
        QVERIFY(reasons.isEmpty());
        QVERIFY(client.isConnected());

        // Then silence: the connection is declared dead and a new one is made.
        pinger.stop();
        // The new connection gets the same 200/200 handshake and no pings either, so it has about
        // 400 ms to live in its turn. This check and the two after it have to see their state
        // within that time.
        QTRY_COMPARE_WITH_TIMEOUT(reasons, QStringList{"ping timeout"}, 3000);
        QTRY_COMPARE(server.sockets.size(), 2);
        QTRY_VERIFY(client.isConnected());
    }

    // Three of the scripts are keywords that set a switch on the fake server; the others are sent
    // as they stand in place of the open frame.
    void failedAttemptsAreRetried_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("error");
        QTest::newRow("no open packet") << "silent"
                                        << "timeout";
        QTest::newRow("no answer to CONNECT") << "no connect answer"
                                              << "timeout";
        QTest::newRow("handshake without sid") << R"(0{"pingInterval":1,"pingTimeout":1})"
                                               << "invalid handshake: no sid";
        QTest::newRow("handshake not JSON") << "0hello"
                                            << "invalid handshake: not a JSON object";
        // 1e102 is a valid JSON number but fits no integer type, so the range has to be checked
        // before the value is converted.
        QTest::newRow("ping interval past any integer")
            << R"(0{"sid":"e1","pingInterval":1e102,"pingTimeout":1000})"
            << "invalid handshake: pingInterval out of range";
        QTest::newRow("maxPayload past any integer")
            << R"(0{"sid":"e1","pingInterval":1000,"pingTimeout":1000,"maxPayload":1e102})"
            << "invalid handshake: maxPayload out of range";
        QTest::newRow("closed after CONNECT") << "close on connect"
                                              << "transport close";
    }

    void failedAttemptsAreRetried()
    {
        QFETCH(QString, script);
        QFETCH(QString, error);
        FakeServer server;
        // With an empty open frame the WebSocket itself connects, but no handshake follows, so
        // only the client's own timeout can end the attempt.
        if (script == QLatin1String("silent"))
            server.openFrame.clear();
        else if (script == QLatin1String("no connect answer"))
            server.answerConnect = false;
        else if (script == QLatin1String("close on connect"))
            server.closeOnConnect = true;
        else
            server.openFrame = script;
        SocketIoOptions options = fast();
        // The two timeout rows have to sit this out in full, so it is cut from 3000 ms to keep
        // them quick.
        options.timeout = 300ms;
        SocketIoClient client(server.url(), options);
        QStringList errors;
        connect(&client, &SocketChannel::connectError, this,
                [&](const QString &m) { errors << m; });
        client.connectToServer();

        QTRY_VERIFY(!errors.isEmpty());
        QCOMPARE(errors.first(), error);
        // A failed first attempt leads to a retry and not to a final stop, and the state carries
        // the same reason that the signal gave.
        QCOMPARE(client.state(), State::Reconnecting);
        QCOMPARE(client.stateReason(), error);
        // At least two, not exactly two: each retry meets the same broken server and fails as
        // well, so more may have come by now.
        QTRY_VERIFY(server.sockets.size() >= 2);
    }

    // Each row is input the client has to shrug off: the connection stays up, its id stays the
    // same and no "ev" handler runs.
    void malformedInputLosesNothing_data()
    {
        // Frames sent once connected; "b:" marks a binary frame.
        QTest::addColumn<QStringList>("frames");
        QTest::newRow("empty frame") << QStringList{""};
        QTest::newRow("unknown engine type") << QStringList{"9hello"};
        QTest::newRow("empty message") << QStringList{"4"};
        QTest::newRow("event without data") << QStringList{"42"};
        QTest::newRow("event with a map") << QStringList{"42{}"};
        QTest::newRow("event without name") << QStringList{"42[]", "42[1]"};
        QTest::newRow("truncated JSON") << QStringList{R"(42["ev")"};
        QTest::newRow("ack without id") << QStringList{"43[1]"};
        QTest::newRow("ack for an unknown id") << QStringList{"4377[1]"};
        // Twenty digits do not fit a signed 64-bit integer, so the id must be refused and not wrap
        // around to some other one.
        QTest::newRow("ack id too long") << QStringList{"4312345678901234567890[1]"};
        // Reads as message 4, binary ack 6, one part, id 0. Nobody waits for id 0, yet the part
        // that follows still has to be taken in with it so that the next packet is read afresh.
        QTest::newRow("binary ack for an unknown id and its attachment")
            << QStringList{R"(461-0[{"_placeholder":true,"num":0}])", "b:x"};
        // The two literals join into the bytes 42["ev"], a valid event if it were text. Sent as a
        // binary frame it must not be read as one.
        QTest::newRow("binary frame alone") << QStringList{"b:4"
                                                           R"(2["ev"])"};
        // Two parts are announced but a text packet arrives after the first. The half-built "ev"
        // must be dropped, and the late second part then belongs to nothing.
        QTest::newRow("binary event missing a part") << QStringList{
            R"(452-["ev",{"_placeholder":true,"num":0},{"_placeholder":true,"num":1}])", "b:x",
            R"(42["ev2"])", "b:y"};
        QTest::newRow("binary event, placeholder past its parts")
            << QStringList{R"(451-["ev",{"_placeholder":true,"num":3}])", "b:x"};
        QTest::newRow("another namespace") << QStringList{R"(42/admin,["ev",1])"};
        QTest::newRow("connect error while connected") << QStringList{R"(44{"message":"x"})"};
        QTest::newRow("second connect answer") << QStringList{R"(40{"sid":"again"})"};
        // Taken at its word, this handshake would allow only 1 + 1 = 2 ms of silence, which the 50
        // ms wait at the end of the test would expose.
        QTest::newRow("second handshake") << QStringList{openFrame(1, 1)};
        QTest::newRow("noop and pong") << QStringList{"6", "3"};
    }

    void malformedInputLosesNothing()
    {
        QFETCH(QStringList, frames);
        FakeServer server;
        SocketIoClient client(server.url(), fast());
        QList<QJsonArray> ok;
        int ev = 0;
        // "ok" is the marker sent after the bad frames. One connection keeps its frames in order,
        // so once it arrives the earlier ones have been handled and the counters can be checked.
        client.on(QStringLiteral("ok"), [&](const QJsonArray &args) { ok << args; });
        client.on(QStringLiteral("ev"), [&](const QJsonArray &) { ++ev; });
        QStringList lost;
        connect(&client, &SocketChannel::disconnected, this, [&](const QString &r) { lost << r; });
        client.connectToServer();
        QTRY_VERIFY(client.isConnected());

        for (const QString &frame : frames) {
            // The "b:" only marks the row and is cut off; toLatin1() then turns each remaining
            // character into one byte.
            if (frame.startsWith(QLatin1String("b:")))
                server.sendBinary(frame.mid(2).toLatin1());
            else
                server.send(frame);
        }
        server.send(QStringLiteral(R"(42["ok",1])"));
        QTRY_COMPARE(ok.size(), 1);
        QCOMPARE(ok.first(), QJsonArray{1});
        QCOMPARE(ev, 0);
        QCOMPARE(client.id(), QStringLiteral("s1"));
        // Still the same healthy connection (a second handshake must not shorten its heartbeat).
        QTest::qWait(50);
        QVERIFY(lost.isEmpty());
        QVERIFY(client.isConnected());
        // A quick drop and reconnect would also end with isConnected() true, but it would leave a
        // second socket here.
        QCOMPARE(server.sockets.size(), 1);
    }

    void binaryPartsSurviveHeartbeats()
    {
        // An Engine.IO ping between a packet and its parts belongs to the transport, not the
        // packet: the event still arrives whole, and the ping is answered.
        FakeServer server;
        SocketIoClient client(server.url(), fast());
        QList<IncomingEvent> got;
        client.onEvent(QStringLiteral("ev"), [&](const IncomingEvent &e) { got << e; });
        client.connectToServer();
        QTRY_VERIFY(client.isConnected());
        // The placeholder numbers run against the order of the arguments: the first argument
        // points to part 1, the second to part 0. Parts are numbered by arrival, so a mix-up of
        // the two orders would show.
        server.send(QStringLiteral(
            R"(452-["ev",{"a":{"_placeholder":true,"num":1}},{"_placeholder":true,"num":0}])"));
        server.sendBinary(QByteArray("\x00first", 6));
        server.send(QStringLiteral("2"));
        server.sendBinary(QByteArray("second"));
        QTRY_COMPARE(got.size(), 1);
        QCOMPARE(got.first().args, (QJsonArray{QJsonObject{{"a", attachmentPlaceholder(1)}},
                                               attachmentPlaceholder(0)}));
        QCOMPARE(got.first().attachments, (Attachments{QByteArray("\x00first", 6), "second"}));
        // The packet has no ack id (452- is followed directly by the array), so there is nothing
        // to answer and the member is empty.
        QVERIFY(!got.first().answer);
        QTRY_VERIFY(server.received.contains(QStringLiteral("3")));
    }

    void duplicateAckSettlesOnce()
    {
        FakeServer server;
        // The id replaces %1 and both frames leave back to back, so the second reaches the client
        // when the first has already settled the call.
        server.ackFrames = {R"(43%1["first"])", R"(43%1["second"])"};
        SocketIoClient client(server.url(), fast());
        client.connectToServer();
        QTRY_VERIFY(client.isConnected());
        int calls = 0;
        QJsonArray args;
        client.emitWithAck(QStringLiteral("x"), {}, 2s, [&](const AckResult &r) {
            ++calls;
            args = r.args;
        });
        QTRY_COMPARE(calls, 1);
        // Gives the second ack time to arrive, while staying far below the 2 s ack timeout, so a
        // second call could come only from the duplicate.
        QTest::qWait(100);
        QCOMPARE(calls, 1);
        QCOMPARE(args, QJsonArray{"first"});
        // Message 4, event 2, ack id 0: the first id a client hands out is zero, so zero cannot
        // double as "no id".
        QCOMPARE(server.received.last(), QStringLiteral(R"(420["x"])"));
    }

    // "1" is sent as a text frame, the Engine.IO close packet. The other two words act on the
    // socket itself, with or without a closing handshake.
    void transportLossIsRetried_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("engine close packet") << "1";
        QTest::newRow("socket closed") << "close";
        QTest::newRow("socket aborted") << "abort";
    }

    void transportLossIsRetried()
    {
        QFETCH(QString, how);
        FakeServer server;
        SocketIoClient client(server.url(), fast());
        QStringList lost;
        connect(&client, &SocketChannel::disconnected, this, [&](const QString &r) { lost << r; });
        // Counted by signal, because isConnected() alone could not tell the first connection from
        // the second.
        int connects = 0;
        connect(&client, &SocketChannel::connected, this, [&] { ++connects; });
        client.connectToServer();
        QTRY_VERIFY(client.isConnected());

        if (how == QLatin1String("close"))
            server.last()->close();
        else if (how == QLatin1String("abort"))
            server.last()->abort();
        else
            server.send(how);
        // The three kinds of loss are reported with the same reason, and just once each.
        QTRY_COMPARE(lost, QStringList{"transport close"});
        QTRY_COMPARE(connects, 2);
        QCOMPARE(server.sockets.size(), 2);
        // The list was cleared for the second connection, so its first frame proves that the auth
        // is sent again on a reconnect.
        QCOMPARE(server.received.first(), QStringLiteral(R"(40{"token":"t0k"})"));
    }
};

// Runs the tests on a QCoreApplication, which gives sockets and timers an event loop without a
// display. The .moc include below is needed because the Q_OBJECT classes are defined in this .cpp.
QTEST_GUILESS_MAIN(TstSocketIoEngine)
#include "tst_socketio_engine.moc"
