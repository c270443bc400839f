// The Socket.IO client against the backend double's real socket.io server: authentication,
// events, acks and their single settlement, kicks, restarts and the full stop.

#include "platform/base/failure.h"
#include "platform/socketio/socket_io_client.h"
#include "tests/support/await.h"
#include "tests/support/backend_double.h"
#include "tests/support/test_env.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaEnum>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace tilmo;
using namespace tilmo::socketio;
using namespace std::chrono_literals;
using State = SocketChannel::State;

namespace {

// Uses the enum's own key names, so the expected log lines read like the code. A value without a
// key gives an empty name.
QString stateName(State state)
{
    return QString::fromLatin1(QMetaEnum::fromType<State>().valueToKey(int(state)));
}

// Everything the client announces, in order, as short lines.
struct Log
{
    QStringList lines;

    // The lambdas hold this Log's address, so a copy of it would receive nothing. The client is
    // the context object, which ends the connections when it is destroyed.
    explicit Log(SocketIoClient &client)
    {
        QObject::connect(
            &client, &SocketChannel::stateChanged, &client, [this](State s, const QString &why) {
                // An empty reason would leave a space at the end; trimmed() makes the line plain
                // "state Connected".
                lines << QStringLiteral("state %1 %2").arg(stateName(s), why).trimmed();
            });
        QObject::connect(&client, &SocketChannel::connected, &client,
                         [this] { lines << QStringLiteral("connected"); });
        QObject::connect(&client, &SocketChannel::connectError, &client, [this](const QString &m) {
            lines << QStringLiteral("connect_error ") + m;
        });
        QObject::connect(&client, &SocketChannel::disconnected, &client,
                         [this](const QString &r) { lines << QStringLiteral("disconnect ") + r; });
        QObject::connect(&client, &SocketIoClient::reconnectScheduled, &client,
                         [this](int attempt, int ms) {
                             lines << QStringLiteral("retry %1 in %2").arg(attempt).arg(ms);
                         });
    }
    // Counts whole lines that are equal, not lines that contain the text: "retry 1" does not match
    // "retry 1 in 50".
    int count(const QString &line) const { return int(lines.count(line)); }
    // Used with an earlier lines.size() as the mark. If nothing was announced since then, the
    // result is an empty list.
    QStringList since(qsizetype from) const { return lines.mid(from); }
};

// Collects every settlement of one callback-form emit.
struct AckSpy
{
    // Shared with the callback, so a settlement that comes after the spy is gone still has a list
    // to write to. Keeping every result, not just the last, is what lets a test see an emit
    // settled twice.
    std::shared_ptr<QList<AckResult>> results = std::make_shared<QList<AckResult>>();

    SocketChannel::AckCallback callback() const
    {
        return [r = results](const AckResult &result) {
            r->append(result);
        };
    }
    qsizetype count() const { return results->size(); }
    // Needs at least one result, so tests wait for count() before they call it.
    const AckResult &first() const { return results->first(); }
};

// Short delays, no spread, so a test sees exact attempts quickly.
SocketIoOptions fast(const QString &token)
{
    // A null token leaves auth unset, while an empty but non-null one would still be sent. With
    // the values below the retry delays are exactly 50, 100, 200 and then 200 ms again, which the
    // tests compare as text.
    SocketIoOptions o;
    if (!token.isNull())
        o.auth = QJsonObject{{QStringLiteral("token"), token}};
    o.reconnectionDelay = 50ms;
    o.reconnectionDelayMax = 200ms;
    o.randomizationFactor = 0;
    o.timeout = 3000ms;
    return o;
}

// Placeholders replaced by their part (as base64), so two numberings of the same parts compare.
QJsonValue resolved(const QJsonValue &value, const Attachments &parts)
{
    // Walks arrays and objects recursively and rebuilds them, leaving plain values as they are.
    // With parts {"abc", "x"}, the placeholder for num 1 becomes {"part": "eA=="}, whatever number
    // the other side gave that part.
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &v : value.toArray())
            out.append(resolved(v, parts));
        return out;
    }
    if (!value.isObject())
        return value;
    const QJsonObject o = value.toObject();
    // parts.value() gives an empty array for a number out of range, so a wrong placeholder shows
    // up as a difference in the comparison instead of stopping the run.
    if (o.value("_placeholder").toBool())
        return QJsonObject{
            {"part", QString::fromLatin1(parts.value(o.value("num").toInt()).toBase64())}};
    QJsonObject out;
    for (auto it = o.begin(); it != o.end(); ++it)
        out.insert(it.key(), resolved(it.value(), parts));
    return out;
}

// Turns the coroutine form's exception into text that can be compared. An emit that succeeds gives
// the marker below, which matches none of the expected messages.
QString failureText(QCoro::Task<QJsonArray> task)
{
    try {
        test::await(std::move(task), 10000);
    } catch (const Failure &f) {
        return f.text();
    }
    return QStringLiteral("(no failure)");
}

} // namespace

// One backend double serves the whole class, while init() gives each test and each data row a
// session of its own. Tests steer the double over HTTP (push, kick, ask, delay rules) and watch
// the client through Log and AckSpy. Those that need the first connection logged take client();
// the rest take connectedClient().
class TstSocketIoClient : public QObject
{
    Q_OBJECT
    QTemporaryDir sessionDir;
    // Declared after sessionDir, so it is destroyed first, while the folder with the session file
    // still exists.
    test::BackendDouble backend;
    QJsonObject session;
    int port = 0;

    QString token() const { return session.value(QStringLiteral("token")).toString(); }
    QString sessionId() const { return session.value(QStringLiteral("id")).toString(); }

    // Not connected yet, so a test can attach a Log and see the very first state change.
    std::unique_ptr<SocketIoClient> client(SocketIoOptions options)
    {
        return std::make_unique<SocketIoClient>(backend.url(), std::move(options));
    }

    // Returns the client even if it did not connect; the warning then explains why the test's next
    // check fails. A Log attached afterwards starts empty, as the connecting is already over.
    std::unique_ptr<SocketIoClient> connectedClient(SocketIoOptions options)
    {
        auto c = client(std::move(options));
        c->connectToServer();
        if (!test::waitUntil([&] { return c->isConnected(); }))
            qWarning("client did not connect: %s", qPrintable(c->stateReason()));
        return c;
    }

    // The server's own view of who is connected. Tests compare it with the client's state, so a
    // socket that only one side believes in is noticed.
    QJsonArray serverSockets() { return backend.get(QStringLiteral("/__test/sockets")).toArray(); }

    // Sets how the double answers emits, for example late or not at all. Tests pass an empty
    // object to return to normal answers.
    void socketControl(const QJsonObject &rule)
    {
        backend.post(QStringLiteral("/__test/socket"), rule);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Sessions survive restarts of the double, so a reconnection can authenticate again.
        QVERIFY(sessionDir.isValid());
        // Must be set before backend.start(), so that the double has it from its first launch.
        qputenv("TILMO_DOUBLE_SESSION_FILE",
                sessionDir.filePath(QStringLiteral("sessions.json")).toUtf8());
        QVERIFY(backend.start());
        // Kept because clients hold the address they were made with: a double that is started
        // again has to listen on the same port to be found.
        port = backend.port();
    }

    void cleanup()
    {
        // A test that failed while the double was down must not take the next ones along.
        if (!backend.get(QStringLiteral("/health")).toObject().value(QStringLiteral("ok")).toBool())
            QVERIFY(backend.start(port));
    }

    // QTest runs this before every test and every data row. The sign-in follows the reset, so the
    // session belongs to the fresh state, and token() and sessionId() read whichever session is
    // current.
    void init()
    {
        backend.reset();
        session = backend.signInVisitor(1, QStringLiteral("x"));
        QVERIFY(!token().isEmpty());
    }

    void connectsWithToken()
    {
        auto c = client(fast(token()));
        Log log(*c);
        QCOMPARE(c->state(), State::Disconnected);
        c->connectToServer();
        // Checked without returning to the event loop: connectToServer() changes the state before
        // it returns.
        QCOMPARE(c->state(), State::Connecting);
        QTRY_VERIFY(c->isConnected());
        // The order counts as well: the state is already Connected when connected() is announced.
        QCOMPARE(log.lines, (QStringList{"state Connecting", "state Connected", "connected"}));
        QVERIFY(!c->id().isEmpty());

        const QJsonArray sockets = serverSockets();
        QCOMPARE(sockets.size(), 1);
        const QJsonObject seen = sockets.first().toObject();
        QCOMPARE(seen["id"].toString(), c->id());
        QCOMPARE(seen["sessionId"].toString(), sessionId());
        QCOMPARE(seen["auth"].toObject(), (QJsonObject{{"token", token()}}));
    }

    void refusalIsFinal_data()
    {
        QTest::addColumn<QJsonObject>("auth");
        QTest::newRow("unknown token") << QJsonObject{{"token", "not-a-session"}};
        QTest::newRow("token of the wrong type") << QJsonObject{{"token", 42}};
        QTest::newRow("no auth") << QJsonObject{};
    }

    void refusalIsFinal()
    {
        QFETCH(QJsonObject, auth);
        // The null token leaves auth unset, and each row then supplies its own, including a number
        // where text is expected and an empty object.
        SocketIoOptions options = fast(QString());
        options.auth = auth;
        auto c = client(options);
        Log log(*c);
        c->connectToServer();
        QTRY_COMPARE(log.count("connect_error invalid session"), 1);
        QCOMPARE(c->state(), State::Disconnected);
        QCOMPARE(c->stateReason(), QStringLiteral("invalid session"));
        // A refusal by the server's middleware is not retried (several retry delays pass).
        QTest::qWait(500);
        // Compares the whole log, since a retry would add lines such as "retry 1 in 50". The
        // delays of 50, 100 and 200 ms add up to 350, so three retries would fit into the wait.
        QCOMPARE(log.lines, (QStringList{"state Connecting", "state Disconnected invalid session",
                                         "connect_error invalid session"}));
        QVERIFY(serverSockets().isEmpty());
    }

    void serverEventsReachHandlers_data()
    {
        QTest::addColumn<QJsonValue>("data"); // Undefined: the event has no argument
        QTest::addColumn<QJsonArray>("args");
        const QJsonObject map{{"fromNickname", "سارة"}, {"body", "أهلاً"}, {"n", 3}};
        QTest::newRow("map") << QJsonValue(map) << QJsonArray{map};
        QTest::newRow("no payload") << QJsonValue(QJsonValue::Undefined) << QJsonArray{};
        // Null is a value and arrives as one argument, unlike Undefined above, which arrives as no
        // argument at all.
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QJsonArray{QJsonValue::Null};
        QTest::newRow("text") << QJsonValue("x") << QJsonArray{"x"};
        // An array payload stays one argument; it is not spread into the two arguments 1 and 2.
        QTest::newRow("array") << QJsonValue(QJsonArray{1, 2}) << QJsonArray{QJsonArray{1, 2}};
    }

    void serverEventsReachHandlers()
    {
        QFETCH(QJsonValue, data);
        QFETCH(QJsonArray, args);
        auto c = connectedClient(fast(token()));
        QList<QJsonArray> got;
        c->on(QStringLiteral("chat:mention"), [&](const QJsonArray &a) { got << a; });
        backend.push(QStringLiteral("chat:mention"), data, {{"sessionId", sessionId()}});
        QTRY_COMPARE(got.size(), 1);
        QCOMPARE(got.first(), args);
    }

    void handlersRunInOrderAndOffRemovesThem()
    {
        auto c = connectedClient(fast(token()));
        QStringList calls;
        c->on(QStringLiteral("chat:refresh"), [&](const QJsonArray &) { calls << "first"; });
        c->on(QStringLiteral("chat:refresh"), [&](const QJsonArray &) { calls << "second"; });
        c->on(QStringLiteral("presence:refresh"), [&](const QJsonArray &) { calls << "presence"; });
        backend.push(QStringLiteral("chat:refresh"));
        backend.push(QStringLiteral("presence:refresh"));
        // Two handlers of one event run in the order they were added, and the two events in the
        // order they were pushed.
        QTRY_COMPARE(calls, (QStringList{"first", "second", "presence"}));

        c->off(QStringLiteral("chat:refresh"));
        backend.push(QStringLiteral("chat:refresh"));
        backend.push(QStringLiteral("presence:refresh"));
        // The presence event is pushed last and so marks the end: a chat handler that was still
        // registered would have been called before it, making the count pass 4 or the last call
        // differ.
        QTRY_COMPARE(calls.size(), 4);
        QCOMPARE(calls.last(), QStringLiteral("presence"));
    }

    void ackRoundTrip()
    {
        auto c = connectedClient(fast(token()));
        // Covers Arabic text, a character outside the basic plane, an array of mixed types with
        // null, and a fraction deep in nested objects; all must come back equal.
        const QJsonObject payload{{"body", "مرحبا 👋"},
                                  {"list", QJsonArray{1, "two", QJsonValue::Null, true}},
                                  {"nested", QJsonObject{{"a", QJsonObject{{"b", 2.5}}}}}};
        const QJsonArray args = test::await(c->emitWithAck(QStringLiteral("echo"), {payload}, 5s));
        QCOMPARE(args, (QJsonArray{QJsonObject{{"ok", true}, {"data", payload}}}));

        AckSpy spy;
        c->emitWithAck(QStringLiteral("echo"), {QJsonObject{{"n", 1}}}, 5s, spy.callback());
        QTRY_COMPARE(spy.count(), 1);
        QVERIFY(spy.first().acknowledged());
        QCOMPARE(spy.first().args.first()["data"].toObject(), (QJsonObject{{"n", 1}}));
    }

    void largeFramesGiveBackTheirScratchWhenQuiet()
    {
        const QString big(1'500'000, QLatin1Char('x'));
        // The size is taken from the echoed text, so a match shows that the large frame passed
        // whole in both directions.
        auto echoedSize = [&](SocketIoClient &c) {
            const QJsonArray args = test::await(c.emitWithAck(QStringLiteral("echo"), {big}, 10s));
            return args.first()[QStringLiteral("data")].toString().size();
        };
        {
            // Between frames of a stream the space stays for the next one: a release that
            // cannot come while the stream runs, however slow the machine.
            SocketIoOptions options = fast(token());
            options.scratchRelease = 10min;
            auto c = connectedClient(options);
            for (int i = 0; i < 3; ++i) {
                QCOMPARE(echoedSize(*c), big.size());
                // The frame holds the 1,500,000 letters and more, so the scratch space must be at
                // least that large while it is kept.
                QVERIFY2(c->scratchBytes() >= big.size(),
                         qPrintable(QString::number(c->scratchBytes())));
            }
        }
        // Once quiet, it is given back.
        SocketIoOptions options = fast(token());
        options.scratchRelease = 100ms;
        auto c = connectedClient(options);
        QCOMPARE(echoedSize(*c), big.size());
        // Polled, because the release comes from the event loop some time after the last frame. It
        // need not reach zero; 65,536 bytes may remain.
        QTRY_VERIFY_WITH_TIMEOUT(c->scratchBytes() <= 64 * 1024, 8000);
        // And the connection works on after it.
        const QJsonArray small = test::await(c->emitWithAck(QStringLiteral("echo"), {1}, 5s));
        QCOMPARE(small.first()[QStringLiteral("data")], QJsonValue(1));
    }

    void concurrentAcksMeetTheirEmits()
    {
        auto c = connectedClient(fast(token()));
        // Later emits answered first: each answer must still reach its own emit.
        socketControl({{"ackDelayMs", QJsonObject{{"echo", 150}}}});
        // These five go out under the 150 ms delay; the next five follow once the rule is lifted,
        // so their answers can overtake the first.
        QList<AckSpy> slow(5);
        for (int i = 0; i < 5; ++i)
            c->emitWithAck("echo", {QJsonObject{{"n", i}}}, 5s, slow[i].callback());
        socketControl({});
        QList<AckSpy> quick(5);
        for (int i = 0; i < 5; ++i)
            c->emitWithAck("echo", {QJsonObject{{"n", 10 + i}}}, 5s, quick[i].callback());
        QTRY_VERIFY(
            std::all_of(slow.begin(), slow.end(), [](const AckSpy &s) { return s.count(); }));
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(slow[i].count(), 1);
            QCOMPARE(quick[i].count(), 1);
            // Every emit carries a different number, 0 to 4 here and 10 to 14 for the quick ones,
            // so an answer given to the wrong emit is seen at once.
            QCOMPARE(slow[i].first().args.first()["data"]["n"].toInt(), i);
            QCOMPARE(quick[i].first().args.first()["data"]["n"].toInt(), 10 + i);
        }
    }

    void missingAckTimesOutOnce_data()
    {
        QTest::addColumn<QJsonObject>("control");
        QTest::addColumn<int>("waitMs"); // long enough for any late answer to arrive
        QTest::newRow("no ack at all") << QJsonObject{{"noAck", QJsonArray{"echo"}}} << 600;
        // The limit in the test is 200 ms and the answer comes after 500, so it finds its emit
        // already settled. Waiting 900 ms lets it arrive before the count is checked.
        QTest::newRow("late ack") << QJsonObject{{"ackDelayMs", QJsonObject{{"echo", 500}}}} << 900;
    }

    void missingAckTimesOutOnce()
    {
        QFETCH(QJsonObject, control);
        QFETCH(int, waitMs);
        auto c = connectedClient(fast(token()));
        Log log(*c);
        socketControl(control);

        QElapsedTimer clock;
        clock.start();
        const QString text =
            failureText(c->emitWithAck(QStringLiteral("echo"), {QJsonObject{}}, 200ms));
        QVERIFY2(text.contains("TimeoutException"), qPrintable(text));
        QCOMPARE(text, ackTimeoutText(200ms));
        // 10 ms less than the limit, as a timer may fire slightly early.
        QVERIFY(clock.elapsed() >= 190);

        AckSpy spy;
        c->emitWithAck(QStringLiteral("echo"), {QJsonObject{}}, 200ms, spy.callback());
        QTest::qWait(waitMs);
        // The wait above outlasts the late answer, so one that settled the emit again would make
        // this 2.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().status, AckResult::Status::TimedOut);
        QVERIFY(spy.first().args.isEmpty());

        // The late answers changed nothing and the connection still works.
        QVERIFY(log.lines.isEmpty());
        socketControl({});
        QVERIFY(
            test::await(c->emitWithAck(QStringLiteral("echo"), {1}, 5s)).first()["ok"].toBool());
    }

    void binaryPartsRoundTrip_data()
    {
        QTest::addColumn<Attachments>("parts");
        QByteArray everyByte(256, '\0');
        for (int i = 0; i < 256; ++i)
            everyByte[i] = char(i);
        // 1,048,576 bytes that do not simply repeat, so a shifted or swapped piece shows. For i =
        // 1, 7919 >> 3 is 989, stored as 221. The product wraps for large i, which is well defined
        // for unsigned numbers.
        QByteArray large(1 << 20, '\0');
        for (int i = 0; i < large.size(); ++i)
            large[i] = char((unsigned(i) * 7919u) >> 3);
        QTest::newRow("one small part") << Attachments{QByteArray("abc")};
        QTest::newRow("empty part") << Attachments{QByteArray()};
        // Two equal parts must stay two; merging them would change the number of attachments.
        QTest::newRow("every byte value, twice") << Attachments{everyByte, everyByte};
        QTest::newRow("1 MiB") << Attachments{large};
        // The length is given for the last part because it begins with a zero byte, where a plain
        // C string would end.
        QTest::newRow("three parts")
            << Attachments{QByteArray("x"), QByteArray(70000, 'y'), QByteArray("\0z", 2)};
    }

    void binaryPartsRoundTrip()
    {
        QFETCH(Attachments, parts);
        auto c = connectedClient(fast(token()));
        // Parts referred to from a nested map and in reverse order.
        QJsonArray refs;
        // Three parts give the references 2, 1, 0, so code that ignored the numbers and paired
        // parts by position would fail.
        for (int i = int(parts.size()) - 1; i >= 0; --i)
            refs.append(attachmentPlaceholder(i));
        const QJsonArray args{QJsonObject{{"name", "صوت.mp3"}, {"parts", refs}}, 7};

        AckSpy echo;
        c->emitWithAck(QStringLiteral("echo:binary"), args, parts, 10s, echo.callback());
        QTRY_COMPARE_WITH_TIMEOUT(echo.count(), 1, 10000);
        QVERIFY2(echo.first().acknowledged(), qPrintable(echo.first().errorText));
        // The server numbers the parts its own way; what they stand for must not change.
        QCOMPARE(resolved(echo.first().args, echo.first().attachments), resolved(args, parts));
        QCOMPARE(echo.first().attachments.size(), parts.size());

        // The server saw real binary data, not JSON.
        AckSpy seen;
        c->emitWithAck(QStringLiteral("echo:describe"), args, parts, 10s, seen.callback());
        QTRY_COMPARE_WITH_TIMEOUT(seen.count(), 1, 10000);
        QVERIFY(seen.first().acknowledged());
        const QJsonArray described = seen.first().args.first().toArray();
        // Two arguments were sent, the map and the number 7; the binary parts do not count as
        // arguments of their own.
        QCOMPARE(described.size(), 2);
        const QJsonArray got = described.first()["parts"].toArray();
        QCOMPARE(got.size(), parts.size());
        for (int i = 0; i < got.size(); ++i) {
            // Undoes the reverse order used for refs: with three parts, entry 0 describes part 2
            // and entry 2 describes part 0.
            const int num = int(parts.size()) - 1 - i;
            QCOMPARE(QByteArray::fromBase64(got[i]["buffer"].toString().toLatin1()), parts[num]);
        }
        QVERIFY(c->isConnected());
    }

    void badPlaceholdersAreNotSent()
    {
        auto c = connectedClient(fast(token()));
        AckSpy spy;
        // With a single part the only valid number is 0, so 1 points past the end. The callback
        // form reports this in its error text, while emitEvent below returns false.
        c->emitWithAck(QStringLiteral("echo:binary"), {attachmentPlaceholder(1)},
                       Attachments{QByteArray("only one")}, 5s, spy.callback());
        QTRY_COMPARE(spy.count(), 1);
        QVERIFY(!spy.first().acknowledged());
        QVERIFY(spy.first().errorText.contains(QLatin1String("placeholder")));
        QVERIFY(!c->emitEvent(QStringLiteral("echo:binary"), {attachmentPlaceholder(2)},
                              Attachments{QByteArray("x")}));
        // A refused emit is the caller's mistake and must not cost the connection.
        QVERIFY(c->isConnected());
    }

    // QTest does not run this as a test, even among the slots, because it takes an argument and
    // returns a value. It has the double ask this session's client, then polls until an answer is
    // recorded. If none comes, the empty array makes the caller's size check fail.
    QJsonArray askClient(const QJsonObject &request)
    {
        QJsonObject body = request;
        body.insert("sessionId", sessionId());
        const QJsonObject reply = backend.post("/__test/socket/ask", body).toObject();
        if (reply["asked"].toInt() != 1)
            qWarning("asked %d sockets", reply["asked"].toInt());
        QJsonArray answers;
        test::waitUntil([&] {
            answers = backend.get("/__test/socket/answers").toArray();
            return !answers.isEmpty();
        });
        return answers;
    }

    void serverAsksAreAnswered_data()
    {
        QTest::addColumn<QString>("handler");
        QTest::addColumn<QJsonValue>("answers"); // what the server's callback got
        QTest::newRow("answered with data") << "json" << QJsonValue(QJsonArray{"got", 2});
        // The buffer text is the base64 form of the four-byte part that the "binary" handler
        // answers with.
        QTest::newRow("answered with a binary part")
            << "binary"
            << QJsonValue(QJsonArray{QJsonObject{{"file", QJsonObject{{"buffer", "AAEC/w=="}}}}});
        QTest::newRow("answered later") << "later" << QJsonValue(QJsonArray{"later"});
        // Here and in the next row the server still gets its answer, with no arguments, although
        // no code in the test gives one.
        QTest::newRow("handler that cannot answer") << "plain" << QJsonValue(QJsonArray{});
        QTest::newRow("no handler at all") << "none" << QJsonValue(QJsonArray{});
    }

    void serverAsksAreAnswered()
    {
        QFETCH(QString, handler);
        QFETCH(QJsonValue, answers);
        auto c = connectedClient(fast(token()));
        QList<IncomingEvent> seen;
        // Holds what answer() returned, mainly for the second tries, which must give false.
        QList<bool> second;
        const QString event = QStringLiteral("room:ask");
        if (handler == QLatin1String("plain")) {
            // A handler added with on() gets the arguments alone, so the event is built without
            // attachments and without a way to answer.
            c->on(event, [&](const QJsonArray &args) { seen << IncomingEvent{args, {}, {}}; });
        } else if (handler != QLatin1String("none")) {
            // handler is captured by value and the rest by reference. The first answer is given
            // inside the call or, for "later", from a timer after the handler has returned.
            c->onEvent(event, [&, handler](const IncomingEvent &e) {
                seen << e;
                if (handler == QLatin1String("json")) {
                    QVERIFY(e.answer(QJsonArray{"got", e.args.size()}, {}));
                } else if (handler == QLatin1String("binary")) {
                    QVERIFY(e.answer(QJsonArray{QJsonObject{{"file", attachmentPlaceholder(0)}}},
                                     Attachments{QByteArray("\x00\x01\x02\xff", 4)}));
                } else {
                    // answer is copied because e is just a reference lent for this call. The
                    // client as context cancels the timer if the client goes first.
                    QTimer::singleShot(100, c.get(), [&, answer = e.answer] {
                        second << answer(QJsonArray{"later"}, {});
                        second << answer(QJsonArray{"again"}, {});
                    });
                    // Leaves before the second try below; the timer makes both tries itself.
                    return;
                }
                second << e.answer(QJsonArray{"again"}, {});
            });
        }
        const QJsonArray got = askClient({{"event", event},
                                          {"args", QJsonArray{QJsonObject{{"q", 1}}}},
                                          {"binary", QJsonArray{"AAEC"}}});
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.first()["error"].toString(), QString());
        // If the second try had got through, "again" would be here or in a further entry, which
        // the last check of this test looks for.
        QCOMPARE(got.first()["answers"], answers);
        if (handler != QLatin1String("none")) {
            QCOMPARE(seen.size(), 1);
            // The server's binary argument arrived as a part.
            QCOMPARE(seen.first().args,
                     (QJsonArray{QJsonObject{{"q", 1}}, attachmentPlaceholder(0)}));
            if (handler != QLatin1String("plain"))
                QCOMPARE(seen.first().attachments, Attachments{QByteArray("\x00\x01\x02", 3)});
        }
        if (handler != QLatin1String("plain") && handler != QLatin1String("none")) {
            // "later" records both of its tries, true and then false; the other two record just
            // the second one.
            QTRY_COMPARE(second.size(), handler == QLatin1String("later") ? 2 : 1);
            QCOMPARE(second.last(), false); // answered once only
        }
        QTest::qWait(100);
        QCOMPARE(backend.get("/__test/socket/answers").toArray().size(), 1);
    }

    void answerAfterTheConnectionEndedIsDropped()
    {
        auto c = connectedClient(fast(token()));
        std::function<bool(const QJsonArray &, const Attachments &)> answer;
        // Keeps the answer function and does not call it, so the question is still open when the
        // connection ends.
        c->onEvent(QStringLiteral("room:ask"), [&](const IncomingEvent &e) { answer = e.answer; });
        backend.post(
            "/__test/socket/ask",
            QJsonObject{{"event", "room:ask"}, {"sessionId", sessionId()}, {"timeoutMs", 300}});
        QTRY_VERIFY(bool(answer));
        backend.post(QStringLiteral("/__test/kick"), QJsonObject{{"sessionId", sessionId()}});
        QTRY_COMPARE(c->state(), State::Disconnected);
        // The client is brought back on purpose: with a live connection, the refusal below can
        // only come from the answer belonging to the old one, not from there being nowhere to send
        // it.
        c->connectToServer();
        QTRY_VERIFY(c->isConnected());
        // A new connection: the old question is not answered on it.
        QVERIFY(!answer(QJsonArray{"late"}, {}));
    }

    void emitsOverTheServerLimitAreRefused()
    {
        // Connections made from now on are told, and held to, 4000 bytes a message.
        backend.post("/__test/socket/max-payload", QJsonObject{{"bytes", 4000}});
        auto c = connectedClient(fast(token()));
        Log log(*c);
        QCOMPARE(c->maxPayload(), 4000);
        // Compared at the end: an unchanged id proves that the connection was not dropped and
        // replaced in between.
        const QString id = c->id();

        // The frame is 4"2N["echo","xxx…"]": find the body that makes it exactly 4000 bytes.
        const int overhead = int(QByteArray(R"(420["echo",""])").size());
        AckSpy fits;
        c->emitWithAck(QStringLiteral("echo"), {QString(4000 - overhead, QLatin1Char('x'))}, 5s,
                       fits.callback());
        QTRY_COMPARE(fits.count(), 1);
        QVERIFY2(fits.first().acknowledged(), qPrintable(fits.first().errorText));

        AckSpy tooBig;
        const QString body(4000, QChar(0x0628)); // two bytes each in UTF-8
        c->emitWithAck(QStringLiteral("echo"), {body}, 5s, tooBig.callback());
        // A refusal is not delivered inside the call but from the event loop, like other
        // settlements.
        QCOMPARE(tooBig.count(), 0);
        QTRY_COMPARE(tooBig.count(), 1);
        QCOMPARE(tooBig.first().status, AckResult::Status::TooLarge);
        // 14 bytes of frame and 4000 letters of two bytes make 8014. Counting letters instead of
        // bytes would give 4014 and a different message.
        const int frameBytes = int(QByteArray(R"(421["echo",""])").size()) + 8000;
        QCOMPARE(tooBig.first().errorText, tooLargeText(frameBytes, 4000));
        QVERIFY(tooBig.first().errorText.startsWith(QLatin1String("Exception: ")));
        try {
            test::await(c->emitWithAck(QStringLiteral("echo"), {body}, 5s));
            QFAIL("the emit was sent");
        } catch (const Failure &f) {
            // The coroutine form throws the same text. The size in it agrees because the ack
            // number still has one digit.
            QCOMPARE(f.text(), tooBig.first().errorText);
        }
        QVERIFY(!c->emitEvent(QStringLiteral("echo"), {body}));

        // A binary part is one message of its own.
        AckSpy bigPart;
        // One byte over the limit. The text frame that goes with it is short, so the size of the
        // part alone causes the refusal.
        c->emitWithAck(QStringLiteral("echo:binary"), {attachmentPlaceholder(0)},
                       Attachments{QByteArray(4001, 'b')}, 5s, bigPart.callback());
        QTRY_COMPARE(bigPart.count(), 1);
        QCOMPARE(bigPart.first().status, AckResult::Status::TooLarge);
        AckSpy part;
        // Exactly 4000 bytes still pass, so the limit itself is allowed.
        c->emitWithAck(QStringLiteral("echo:binary"), {attachmentPlaceholder(0)},
                       Attachments{QByteArray(4000, 'b')}, 5s, part.callback());
        QTRY_COMPARE(part.count(), 1);
        QVERIFY(part.first().acknowledged());
        QCOMPARE(part.first().attachments, Attachments{QByteArray(4000, 'b')});

        // Nothing was dropped: the same connection, still working.
        QTest::qWait(200);
        QCOMPARE(log.lines, QStringList());
        QCOMPARE(c->id(), id);
        QVERIFY(
            test::await(c->emitWithAck(QStringLiteral("echo"), {1}, 5s)).first()["ok"].toBool());
    }

    void realServerHandshake()
    {
        auto c = connectedClient(fast(token()));
        // This test sets no limit, so the value is the one the server announces by itself.
        QCOMPARE(c->maxPayload(), 16000000);
    }

    void emitWhileDownFailsAtOnce()
    {
        // Never connected, so the emits below have no connection to go out on.
        auto c = client(fast(token()));
        AckSpy spy;
        c->emitWithAck(QStringLiteral("echo"), {}, 5s, spy.callback());
        // Never inside the call, where the caller may not be ready for it.
        QCOMPARE(spy.count(), 0);
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.first().status, AckResult::Status::NotConnected);
        QCOMPARE(spy.first().errorText, notConnectedText());
        // Written out in full, so that a change to the wording the user sees is noticed here.
        QCOMPARE(notConnectedText(),
                 QStringLiteral("Exception: الشات غير متصل، انتظر إعادة الاتصال"));

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(failureText(c->emitWithAck(QStringLiteral("echo"), {}, 5s)), notConnectedText());
        // Far below the 5 s limit: the coroutine form fails because there is no connection, not
        // because it waited.
        QVERIFY(clock.elapsed() < 1000);
        QVERIFY(!c->emitEvent(QStringLiteral("echo"), {}));
    }

    void serverKickIsNotRetried()
    {
        auto c = connectedClient(fast(token()));
        Log log(*c);
        // Delays the answer past the kick, so the emit is still pending when the connection ends.
        socketControl({{"ackDelayMs", QJsonObject{{"echo", 3000}}}});
        AckSpy pending;
        c->emitWithAck(QStringLiteral("echo"), {}, 10s, pending.callback());

        backend.post(QStringLiteral("/__test/kick"), QJsonObject{{"sessionId", sessionId()}});
        QTRY_COMPARE(log.count("disconnect io server disconnect"), 1);
        QCOMPARE(c->state(), State::Disconnected);
        QCOMPARE(c->stateReason(), QStringLiteral("io server disconnect"));
        // The answer can no longer come: the emit fails now, not at its limit.
        QTRY_COMPARE_WITH_TIMEOUT(pending.count(), 1, 1000);
        QCOMPARE(pending.first().status, AckResult::Status::ConnectionLost);
        QCOMPARE(pending.first().errorText, notConnectedText());

        QTest::qWait(500);
        // Exactly two lines: the state changes first, then the disconnect is announced. The wait
        // covers the first three retry delays, so a retry would have been logged.
        QCOMPARE(log.lines, (QStringList{"state Disconnected io server disconnect",
                                         "disconnect io server disconnect"}));
        QVERIFY(serverSockets().isEmpty());

        // Coming back is the owner's call.
        c->connectToServer();
        QTRY_VERIFY(c->isConnected());
    }

    // Asked to, the client comes back after the server dropped it, with the usual backoff, and
    // a pending emit fails at once all the same.
    void serverKickIsRetriedWhenAsked()
    {
        SocketIoOptions options = fast(token());
        // The only difference from the previous test's options; everything that changes in the
        // outcome comes from it.
        options.reconnectAfterServerDisconnect = true;
        auto c = connectedClient(options);
        Log log(*c);
        const QString firstId = c->id();
        socketControl({{"ackDelayMs", QJsonObject{{"echo", 3000}}}});
        AckSpy pending;
        c->emitWithAck(QStringLiteral("echo"), {}, 10s, pending.callback());

        backend.post(QStringLiteral("/__test/kick"), QJsonObject{{"sessionId", sessionId()}});
        QTRY_COMPARE(pending.count(), 1);
        QCOMPARE(pending.first().status, AckResult::Status::ConnectionLost);
        QTRY_VERIFY(c->isConnected());
        QVERIFY(c->id() != firstId);
        // The state goes straight to Reconnecting, without a stop at Disconnected, and the first
        // retry is scheduled after the disconnect is announced.
        QCOMPARE(log.lines.mid(0, 3),
                 (QStringList{"state Reconnecting io server disconnect",
                              "disconnect io server disconnect", "retry 1 in 50"}));
        // Compares the end of the log, leaving open how many attempts came between the drop and
        // the return.
        QCOMPARE(log.lines.mid(log.lines.size() - 2),
                 (QStringList{"state Connected", "connected"}));
        QCOMPARE(serverSockets().size(), 1);
        socketControl({});
        QVERIFY(
            test::await(c->emitWithAck(QStringLiteral("echo"), {1}, 5s)).first()["ok"].toBool());

        // Without the option the old rule holds: the owner decides.
        options.reconnectAfterServerDisconnect = false;
        // Shares the session with c, so the kick below drops both. One run then shows both rules:
        // c returns while plain stays down.
        auto plain = connectedClient(options);
        backend.post(QStringLiteral("/__test/kick"), QJsonObject{{"sessionId", sessionId()}});
        QTRY_COMPARE(plain->state(), State::Disconnected);
        QTRY_VERIFY(c->isConnected());
        QTest::qWait(300);
        QCOMPARE(plain->state(), State::Disconnected);
    }

    void reconnectsAfterServerRestart()
    {
        auto c = connectedClient(fast(token()));
        Log log(*c);
        QJsonArray events;
        // Registered before the restart and not again, so the event further down also shows that
        // handlers outlive a connection.
        c->on(QStringLiteral("presence:refresh"), [&](const QJsonArray &a) { events.append(a); });
        const QString firstId = c->id();

        QVERIFY(backend.restart());
        QTRY_COMPARE(log.count("disconnect transport close"), 1);
        QTRY_VERIFY_WITH_TIMEOUT(c->isConnected(), 10000);
        QCOMPARE(log.lines.mid(0, 3), (QStringList{"state Reconnecting transport close",
                                                   "disconnect transport close", "retry 1 in 50"}));
        QCOMPARE(log.lines.mid(log.lines.size() - 2),
                 (QStringList{"state Connected", "connected"}));
        // A new id means a new connection, not the old one resumed.
        QVERIFY(c->id() != firstId);

        // The new connection authenticated with the same token and works both ways.
        const QJsonArray sockets = serverSockets();
        QCOMPARE(sockets.size(), 1);
        QCOMPARE(sockets.first()["auth"].toObject(), (QJsonObject{{"token", token()}}));
        QCOMPARE(sockets.first()["sessionId"].toString(), sessionId());
        backend.push(QStringLiteral("presence:refresh"), QJsonObject{{"n", 1}});
        QTRY_COMPARE(events.size(), 1);
        QVERIFY(
            test::await(c->emitWithAck(QStringLiteral("echo"), {2}, 5s)).first()["ok"].toBool());
    }

    void backsOffWhileServerIsDown()
    {
        auto c = connectedClient(fast(token()));
        Log log(*c);
        backend.stop();
        // Delays double from 50 ms and stop at 200: 50, 100, 200, 200. Waiting for the fourth
        // shows the cap, since without it that line would say 400.
        QTRY_VERIFY_WITH_TIMEOUT(log.count("retry 4 in 200"), 5000);
        QCOMPARE(c->state(), State::Reconnecting);
        QCOMPARE(log.lines.mid(0, 3), (QStringList{"state Reconnecting transport close",
                                                   "disconnect transport close", "retry 1 in 50"}));
        // Each failed attempt is reported and the delay doubles up to its cap.
        for (const char *line : {"retry 2 in 100", "retry 3 in 200", "retry 4 in 200"})
            QCOMPARE(log.count(line), 1);
        // Each of retries 2 to 4 follows a failed attempt, which makes three errors. More are
        // allowed, as another attempt may fail before this line runs.
        QVERIFY2(log.count("connect_error websocket error") >= 3, qPrintable(log.lines.join("\n")));
        QCOMPARE(c->stateReason(), QStringLiteral("websocket error"));
        QCOMPARE(failureText(c->emitWithAck(QStringLiteral("echo"), {}, 5s)), notConnectedText());

        QVERIFY(backend.start(port));
        QTRY_VERIFY_WITH_TIMEOUT(c->isConnected(), 5000);

        // A connection that came back starts the backoff over.
        const qsizetype mark = log.lines.size();
        QVERIFY(backend.restart());
        QTRY_VERIFY_WITH_TIMEOUT(log.since(mark).contains("connected"), 10000);
        QVERIFY(c->isConnected());
        QVERIFY(log.since(mark).contains("retry 1 in 50"));
    }

    void disconnectStopsEverything_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("connected") << "connected";
        QTest::newRow("connecting") << "connecting";
        QTest::newRow("reconnecting") << "reconnecting";
    }

    void disconnectStopsEverything()
    {
        QFETCH(QString, from);
        auto c = client(fast(token()));
        Log log(*c);
        AckSpy pending;
        c->connectToServer();
        // A client that is still connecting cannot have an emit on its way, so in that row pending
        // stays empty to the end.
        if (from != QLatin1String("connecting")) {
            QTRY_VERIFY(c->isConnected());
            socketControl({{"ackDelayMs", QJsonObject{{"echo", 2000}}}});
            c->emitWithAck(QStringLiteral("echo"), {}, 10s, pending.callback());
        }
        if (from == QLatin1String("reconnecting")) {
            backend.stop();
            QTRY_COMPARE(c->state(), State::Reconnecting);
        }

        // Takes effect within the call: state and reason are checked without returning to the
        // event loop.
        c->disconnectFromServer();
        QCOMPARE(c->state(), State::Disconnected);
        QCOMPARE(c->stateReason(), QStringLiteral("io client disconnect"));
        // Announced just when a live connection ends. While connecting there was none yet, and
        // while reconnecting its loss was already announced as "transport close".
        QCOMPARE(log.count("disconnect io client disconnect"),
                 from == QLatin1String("connected") ? 1 : 0);
        if (from != QLatin1String("connecting")) {
            QTRY_COMPARE(pending.count(), 1);
            QVERIFY(!pending.first().acknowledged());
        }

        // The double has to be up again in each row; otherwise an attempt that was still scheduled
        // could not succeed and would be easier to miss.
        if (from == QLatin1String("reconnecting"))
            QVERIFY(backend.start(port));
        else
            QVERIFY(backend.restart());
        const qsizetype mark = log.lines.size();
        // Longer than the first three retry delays together, 350 ms, so a retry timer that was
        // left running would show in the log.
        QTest::qWait(600);
        QCOMPARE(log.since(mark), QStringList());
        QCOMPARE(c->state(), State::Disconnected);
        QVERIFY(serverSockets().isEmpty());
        QCOMPARE(pending.count(), from == QLatin1String("connecting") ? 0 : 1);
    }

    void clientSeenLeavingByServer()
    {
        // The server sees a proper namespace disconnect, not a dropped transport.
        auto c = connectedClient(fast(token()));
        c->disconnectFromServer();
        // The client object is still alive here, so the socket goes because of the disconnect and
        // not because of destruction.
        QTRY_VERIFY(serverSockets().isEmpty());
    }

    void reconnectionOffOrLimited_data()
    {
        QTest::addColumn<bool>("reconnection");
        QTest::addColumn<int>("attempts"); // -1: unlimited
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("retries");
        // With reconnection off, the reason stays the one that ended the connection. When the
        // attempts run out, as in the next row, "reconnect failed" takes its place.
        QTest::newRow("off") << false << -1 << "transport close" << 0;
        QTest::newRow("two attempts") << true << 2 << "reconnect failed" << 2;
    }

    void reconnectionOffOrLimited()
    {
        QFETCH(bool, reconnection);
        QFETCH(int, attempts);
        QFETCH(QString, reason);
        QFETCH(int, retries);
        SocketIoOptions options = fast(token());
        options.reconnection = reconnection;
        // For -1 the option is left alone, so its default applies.
        if (attempts >= 0)
            options.reconnectionAttempts = attempts;
        auto c = connectedClient(options);
        Log log(*c);
        backend.stop();
        QTRY_COMPARE_WITH_TIMEOUT(c->state(), State::Disconnected, 5000);
        QCOMPARE(c->stateReason(), reason);
        QCOMPARE(log.count("disconnect transport close"), 1);
        // Two attempts mean two scheduled retries and no third, and none at all when reconnection
        // is off.
        QCOMPARE(int(log.lines.filter(QStringLiteral("retry ")).size()), retries);

        QVERIFY(backend.start(port));
        // The server is reachable again, so staying down shows that the client has really given
        // up.
        QTest::qWait(400);
        QCOMPARE(c->state(), State::Disconnected);
    }

    void destroyedClientSettlesPendingAcks()
    {
        auto c = connectedClient(fast(token()));
        socketControl({{"ackDelayMs", QJsonObject{{"echo", 2000}}}});
        // Started before the client goes, so both forms, coroutine and callback, are pending when
        // it is destroyed.
        QCoro::Task<QJsonArray> task = c->emitWithAck(QStringLiteral("echo"), {}, 10s);
        AckSpy spy;
        c->emitWithAck(QStringLiteral("echo"), {}, 10s, spy.callback());
        c.reset();
        // Neither waits for its time limit, and the coroutine does not hang.
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(failureText(std::move(task)), notConnectedText());
        QTRY_COMPARE(spy.count(), 1);
        // Closed, not ConnectionLost as after a kick: here the client itself went away.
        QCOMPARE(spy.first().status, AckResult::Status::Closed);
        // Less than the 2000 ms answer delay and the 10 s limit, so neither of them can have
        // settled the emits.
        QVERIFY(clock.elapsed() < 1500);
    }

    void handlerMayTearTheClientDown()
    {
        std::unique_ptr<SocketIoClient> c = connectedClient(fast(token()));
        int after = 0;
        // Destroys the client from inside its own event delivery. The client must not touch its
        // members once this handler has returned.
        c->on(QStringLiteral("session:ended"), [&](const QJsonArray &) { c.reset(); });
        c->on(QStringLiteral("session:ended"), [&](const QJsonArray &) { ++after; });
        backend.push(QStringLiteral("session:ended"), QJsonObject{{"reason", "x"}});
        QTRY_VERIFY(!c);
        QTest::qWait(100);
        // The second handler of the same event is skipped, because the client it belonged to is
        // gone.
        QCOMPARE(after, 0);
        QTRY_VERIFY(serverSockets().isEmpty());
    }
};

// Gives the tests an event loop without a GUI application, so they need no display.
QTEST_GUILESS_MAIN(TstSocketIoClient)
#include "tst_socketio_client.moc"
