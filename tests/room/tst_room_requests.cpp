// The room's request helpers: `call` with the session token, `event` and its failures and
// limits, the error banner with its text mapping and timer, the notice line, and the seat
// actions with their guards.

#include "room/state/voice_room_state.h"
#include "tests/support/room_fixture.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>

using namespace tilmo;
using namespace tilmo::test;

// Drives the room state's request side through a RoomClient and checks what reaches the server,
// the banners and the seat data. HTTP requests go to one BackendDouble shared by the whole class
// and reset before each test function and data row. Tests that script acknowledgements or start
// the room get their client from fakeClient(), which swaps in a fake channel; the plain reporting
// tests use a bare client that is never started. seam() sets flags and data directly, in place of
// the events that would change them. The seat tests that count requests or follow a pending one
// first wait for the start-up's seat load, which would otherwise mix with their own.
class TstRoomRequests : public QObject
{
    Q_OBJECT
    BackendDouble backend;

    // The seat state loads only when a test's action asks for it: a poll's load landing in the
    // middle would be counted, or answer for the action with what it read before.
    std::unique_ptr<RoomClient> fakeClient(VoiceRoomConfig config = fastConfig())
    {
        // Set after the argument is taken, so it overrides whatever interval the caller's config
        // carries.
        config.pollInterval = 60s;
        auto client = RoomClient::onFakeChannel(signIn(backend, QStringLiteral("نور")),
                                                roomOne(backend), std::move(config));
        // Runs before the caller gets the client, so responders and state changes are put in after
        // start-up. The first seat-state load may still be on its way then, which is why tests
        // that count loads also wait for requestsLoadedOnce().
        settleStartUp(*client);
        return client;
    }

private Q_SLOTS:
    void initTestCase()
    {
        initAppEnvironment();
        QVERIFY(backend.start());
    }

    // Qt Test calls this before each test function and again before each data row. Overrides set
    // without a "times" limit, as in the seat reply rows, count on it to be gone by the next row.
    void init() { backend.reset(); }

    void reportMapsKnownTexts_data()
    {
        // How the failure arose: "server" a refusal with the server's text, "timeout" no
        // answer in time, "text" a text of the room's own.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("banner");
        QTest::newRow("microphones closed") << "server"
                                            << "microphones closed"
                                            << "المايكات مغلقة بواسطة الإدارة";
        QTest::newRow("already seated") << "server"
                                        << "already seated"
                                        << "أنت بالفعل على المايك";
        // The known text is matched as a part of the server's message: the tail "on seat 3" does
        // not stop the match, and it is not shown either.
        QTest::newRow("no free microphone") << "server"
                                            << "no free microphone on seat 3"
                                            << "لا يوجد مايك متاح";
        QTest::newRow("time-out") << "timeout"
                                  << "TimeoutException after 0:00:10.000000: Future not completed"
                                  << "تأخر الرد من السيرفر، حاول مرة أخرى";
        QTest::newRow("permission denied") << "server"
                                           << "permission denied"
                                           << "ليس لديك صلاحية";
        // The order of the mapping decides, not the order in the message. "permission denied"
        // stands first in this text, yet the banner is the one for "already seated", so that entry
        // has to be tried earlier. Reordering the mapping would break this row.
        QTest::newRow("first row wins") << "server"
                                        << "permission denied, already seated"
                                        << "أنت بالفعل على المايك";
        // A refusal that matches no entry is shown as the server wrote it, so a new server text
        // still reaches the user without a change here.
        QTest::newRow("other server text") << "server"
                                           << "room is full"
                                           << "room is full";
        // Exactly one prefix is cut: "Exception: Exception: x" loses its first "Exception: " and
        // keeps the second. A replace over the whole text would leave just "x".
        QTest::newRow("only a leading prefix goes") << "text"
                                                    << "Exception: Exception: x"
                                                    << "Exception: x";
        // "Exception: " does occur here, but after "Client", so a search for it anywhere in the
        // text would wrongly leave "bad header".
        QTest::newRow("a prefix inside a word stays") << "text"
                                                      << "ClientException: bad header"
                                                      << "ClientException: bad header";
        // Transport failures by kind, whatever language the network stack spoke.
        const QString noServer =
            QStringLiteral("تعذر الاتصال بالسيرفر، تحقق من الإنترنت وحاول مرة أخرى");
        QTest::newRow("refused, in English") << "network"
                                             << "ClientException: Connection refused" << noServer;
        QTest::newRow("refused, in Arabic") << "network"
                                            << "ClientException: رُفض الاتصال" << noServer;
        QTest::newRow("websocket error") << "network"
                                         << "websocket error" << noServer;
        // The network kind alone does not select the general no-server text. This failure is of
        // that kind too, but its message is the room's own and tells the user to wait for the
        // reconnect, so it is kept and just loses its prefix.
        QTest::newRow("an emit while the channel is down")
            << "network"
            << "Exception: الشات غير متصل، انتظر إعادة الاتصال"
            << "الشات غير متصل، انتظر إعادة الاتصال";
        QTest::newRow("plain text unchanged") << "text"
                                              << "انقطع اتصال الشات"
                                              << "انقطع اتصال الشات";
        // Without the colon and space there is no prefix to cut, so the word stays and the banner
        // is not left empty.
        QTest::newRow("bare Exception") << "text"
                                        << "Exception"
                                        << "Exception";
    }

    void reportMapsKnownTexts()
    {
        QFETCH(QString, how);
        QFETCH(QString, failure);
        QFETCH(QString, banner);
        // The client is never started and its session has no token: report() needs neither the
        // server nor the channel to set the banner.
        RoomClient client(SessionInfo(QJsonObject{{"id", "s1"}}), RoomInfo());
        if (how == "server")
            client->report(serverFailure(failure));
        else if (how == "timeout")
            client->report(Failure(failure, FailureKind::Timeout));
        else if (how == "network")
            client->report(Failure(failure, FailureKind::Network));
        else
            client->report(failure);
        QCOMPARE(client->banners().errorText(), banner);
        // None of these failures may end the room. The text that does, an invalid session, has its
        // own test below.
        QVERIFY(!client.screen.closed());
    }

    void reportIsDroppedWhileGoneOrLeaving()
    {
        RoomClient client(SessionInfo(QJsonObject{{"id", "s1"}}), RoomInfo());
        // The two conditions are tested apart: first leaving with the screen still mounted, then
        // not leaving with the screen gone. Either one alone has to be enough to drop both the
        // error and the notice.
        client.seam().setLeaving(true);
        client->report(QStringLiteral("Exception: boom"));
        client->showMicNotice(QStringLiteral("hello"));
        QVERIFY(client->banners().errorText().isEmpty());
        QVERIFY(client->banners().micNotice().isEmpty());
        // Cleared again so that the second half can pass only because of isMounted.
        client.seam().setLeaving(false);
        client.screen.isMounted = false;
        client->report(QStringLiteral("Exception: boom"));
        client->showMicNotice(QStringLiteral("hello"));
        QVERIFY(client->banners().errorText().isEmpty());
        QVERIFY(client->banners().micNotice().isEmpty());
    }

    void invalidSessionAnywhereEndsTheRoom()
    {
        auto holder = fakeClient();
        // The text is wrapped on both sides, so this passes only if "invalid session" is looked
        // for inside the message and not compared with the whole of it.
        RoomClient &client = *holder;
        // Wherever the server says it, the session is gone.
        client->report(serverFailure(QStringLiteral("Bad state: invalid session (401)")));
        QVERIFY(client->banners().errorText().isEmpty());
        // Checked with no turn of the event loop since the report: the flag goes up at once, while
        // the closing of the screen waits for the reason and so needs the QTRY below.
        QVERIFY(client->leaving());
        QTRY_VERIFY(client.screen.closed());
        // Asked for the reason over the channel; none came, so the default text.
        QVERIFY(client.channel->emitted.contains("session:reason"));
        QCOMPARE(client.screen.closedWith->toString(),
                 QStringLiteral("انتهت جلستك في الغرفة، يمكنك تسجيل الدخول مرة أخرى"));
        QVERIFY(client->allowPop());
    }

    void bannerTimerRestartsWithEachReport()
    {
        // Banner time 600 ms: a second report 300 ms after the first keeps the banner 600 ms more.
        RoomClient client(SessionInfo(QJsonObject{{"id", "s1"}}), RoomInfo());
        client->report(QStringLiteral("Exception: first"));
        QTest::qWait(300);
        QCOMPARE(client->banners().errorText(), QStringLiteral("first"));
        client->report(QStringLiteral("Exception: second"));
        QElapsedTimer since;
        since.start();
        // By now the first report is about 750 ms old, past its 600 ms, and the second about 450
        // ms. A timer left running from the first would have cleared the banner already.
        QTest::qWait(450);
        QCOMPARE(client->banners().errorText(), QStringLiteral("second"));
        QTRY_VERIFY_WITH_TIMEOUT(client->banners().errorText().isEmpty(), 3000);
        // The clock started just after the second report, so a full banner time reads as about 600
        // ms; the 50 ms of slack allow for a timer that fires slightly early.
        QVERIFY2(since.elapsed() >= 550, qPrintable(QString::number(since.elapsed())));
    }

    void noticeTimerRestartsAndStopsWhileLeaving()
    {
        RoomClient client(SessionInfo(QJsonObject{{"id", "s1"}}), RoomInfo());
        client->showMicNotice(QStringLiteral("one"));
        QTest::qWait(250);
        client->showMicNotice(QStringLiteral("two"));
        // Here "one" is at least 600 ms old and "two" at least 350 ms, so the notice that remains
        // has to be timed from its own showing.
        QTest::qWait(350);
        QCOMPARE(client->banners().micNotice(), QStringLiteral("two"));
        QTRY_VERIFY_WITH_TIMEOUT(client->banners().micNotice().isEmpty(), 3000);

        // The notice is left alone over an exit.
        client->showMicNotice(QStringLiteral("three"));
        client.seam().setLeaving(true);
        QTest::qWait(700);
        QCOMPARE(client->banners().micNotice(), QStringLiteral("three"));
    }

    void eventFailures_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QJsonValue>("answer"); // undefined: no answer at all
        QTest::addColumn<QString>("expected");
        // The null answer is not used: the event fails before anything is emitted, so the
        // responder does not run.
        QTest::newRow("channel down")
            << false << QJsonValue() << "Exception: الشات غير متصل، انتظر إعادة الاتصال";
        // The acknowledgement's first argument has to be a JSON object. A string in its place and
        // an empty argument list end in the same failure.
        QTest::newRow("ack not a map")
            << true << QJsonValue(QJsonArray{"yes"}) << "Exception: invalid response";
        QTest::newRow("ack without arguments")
            << true << QJsonValue(QJsonArray{}) << "Exception: invalid response";
        QTest::newRow("error ack")
            << true
            << QJsonValue(QJsonArray{QJsonObject{{"ok", false}, {"error", "permission denied"}}})
            << "Exception: permission denied";
        // "ok" has to be the boolean true; the string "true" counts as a refusal even though data
        // came with it. With no "error" to quote, the failure is a bare "Exception".
        QTest::newRow("ok is not true")
            << true << QJsonValue(QJsonArray{QJsonObject{{"ok", "true"}, {"data", 1}}})
            << "Exception";
        QTest::newRow("no acknowledgement")
            << true << QJsonValue(QJsonValue::Undefined) << "TimeoutException";
    }

    void eventFailures()
    {
        QFETCH(bool, connected);
        QFETCH(QJsonValue, answer);
        QFETCH(QString, expected);
        VoiceRoomConfig config = fastConfig();
        config.eventLimit = 300ms;
        auto holder = fakeClient(config);
        RoomClient &client = *holder;
        // The state is changed after start-up has run on a connected channel, as when a connection
        // drops in the middle of a visit.
        if (!connected)
            client.channel->current = socketio::SocketChannel::State::Reconnecting;
        // For the undefined answer the callback is left uncalled, so only the 300 ms event limit
        // can end the wait.
        client.channel->responder = [&](const QString &, const QJsonObject &, auto callback) {
            if (!answer.isUndefined())
                answerLater(client.channel, callback, answer.toArray());
        };
        const int before = client.channel->count("x:y");
        QElapsedTimer clock;
        clock.start();
        const QString failure =
            failureOf(client->event(QStringLiteral("x:y"), QJsonObject{{"a", 1}}));
        // Compared by prefix, since a time-out's text goes on with its duration.
        // "TimeoutException" does not begin with "Exception", so the two kinds of row cannot pass
        // for each other.
        QVERIFY2(failure.startsWith(expected), qPrintable(failure));
        if (!connected)
            QCOMPARE(client.channel->count("x:y"), before); // nothing was sent
        // Shows that the failure came from the limit running out and not from an early refusal;
        // 280 leaves 20 ms for timer rounding.
        if (expected == QLatin1String("TimeoutException"))
            QVERIFY(clock.elapsed() >= 280);
    }

    void eventSettlesOnceAndIgnoresLateAcks()
    {
        VoiceRoomConfig config = fastConfig();
        config.eventLimit = 300ms;
        auto holder = fakeClient(config);
        RoomClient &client = *holder;
        client.channel->rawCallbacks = true;
        client.channel->responder = [&](const QString &, const QJsonObject &, auto callback) {
            // Three answers to one emit: the first at 10 ms settles the event with 1, the second
            // at 20 ms comes when it is already settled, and the third at 600 ms comes after the
            // 300 ms limit as well. The last is not even a map, so handling it would produce an
            // "invalid response" failure.
            answerLater(client.channel, callback, FakeChannel::ok(QJsonValue(1)), 10);
            answerLater(client.channel, callback, FakeChannel::ok(QJsonValue(2)), 20);
            answerLater(client.channel, callback, QJsonArray{"late"}, 600);
        };
        const QJsonValue data = await(client->event(QStringLiteral("x:y")));
        QCOMPARE(data, QJsonValue(1));
        QTest::qWait(700); // the late answers arrive and change nothing
        QVERIFY(client->banners().errorText().isEmpty());
    }

    void musicBroadcastWaitsLonger()
    {
        VoiceRoomConfig config = fastConfig();
        config.eventLimit = 300ms;
        config.musicEventLimit = 2000ms;
        auto holder = fakeClient(config);
        RoomClient &client = *holder;
        // The same 700 ms answer serves both events. It is too late for chat:send, which gives up
        // at 300 ms, and in time for music:broadcast, which has 2000 ms.
        client.channel->responder = [&](const QString &, const QJsonObject &, auto callback) {
            answerLater(client.channel, callback, FakeChannel::ok(QJsonArray{"played"}), 700);
        };
        QVERIFY(failureOf(client->event(QStringLiteral("chat:send"))).contains("TimeoutException"));
        QCOMPARE(await(client->event(QStringLiteral("music:broadcast"),
                                     QJsonObject{{"action", "pause"}})),
                 QJsonValue(QJsonArray{"played"}));
    }

    void callSendsTheSessionToken()
    {
        const SessionInfo session = signIn(backend, QStringLiteral("نور"));
        RoomClient client(session, roomOne(backend));
        // The body decides the method: without one the call is a GET, and with one, even an empty
        // object, it is a POST carrying "{}".
        await(client->call(QStringLiteral("/voice/state")));
        await(client->call(QStringLiteral("/voice/leave"), QJsonObject()));
        // Signing in adds requests to the log too, so the pair is taken from its end. Nothing else
        // follows them, as this room is not started.
        const QJsonArray log = backend.requests();
        const QJsonObject get = log.at(log.size() - 2).toObject();
        const QJsonObject post = log.at(log.size() - 1).toObject();
        QCOMPARE(get["method"].toString(), QStringLiteral("GET"));
        QCOMPARE(get["headers"].toObject()["authorization"].toString(),
                 "Bearer " + session.token());
        QCOMPARE(post["method"].toString(), QStringLiteral("POST"));
        QCOMPARE(post["body"].toString(), QStringLiteral("{}"));
        QCOMPARE(post["headers"].toObject()["authorization"].toString(),
                 "Bearer " + session.token());
    }

    void voiceTokenNamesTheSession()
    {
        const SessionInfo session = signIn(backend, QStringLiteral("نور"));
        RoomClient client(session, roomOne(backend));
        const QJsonObject reply = await(client->call("/voice/token", QJsonObject())).toObject();
        QVERIFY(reply["url"].isString() && !reply["url"].toString().isEmpty());
        const QString token = reply["token"].toString();
        // A JWT is three base64url parts joined by dots, header.payload.signature, so section 1 is
        // the payload with the claims. Plain base64 decoding would fail on the "-" and "_" of the
        // URL alphabet. The signature is not checked here.
        const QJsonObject claims =
            QJsonDocument::fromJson(QByteArray::fromBase64(token.section('.', 1, 1).toLatin1(),
                                                           QByteArray::Base64UrlEncoding))
                .object();
        // A LiveKit access token: its subject is the participant's identity.
        QCOMPARE(claims["sub"].toString(), session.id());
        QCOMPARE(await(client->call("/voice/ready", QJsonObject())).toObject()["ok"],
                 QJsonValue(true));
        RoomClient stranger(SessionInfo(QJsonObject{{"id", "x"}, {"token", "forged"}}),
                            roomOne(backend));
        // call() passes the refusal on as a failure with its "Exception: " prefix; the cutting and
        // mapping to Arabic happen only in report().
        QCOMPARE(failureOf(stranger->call("/voice/token", QJsonObject())),
                 QStringLiteral("Exception: invalid session"));
    }

    void seatRequestGuards()
    {
        auto holder = fakeClient();
        RoomClient &client = *holder;
        QTRY_VERIFY(client->seats().requestsLoadedOnce()); // the start-up's seat-state load
        QCOMPARE(client->seats().micAccess(), MicAccess::Request);

        // While one request is in flight a second sends nothing.
        backend.override(QJsonObject{{"path", "/voice/request"}, {"delayMs", 300}, {"times", 1}});
        // Detached, not awaited: the coroutine runs up to its first wait and returns here, by
        // which time the busy flag is set. Awaiting it would end the request before the second
        // could overlap.
        detach(client->action(QStringLiteral("/voice/request")));
        QVERIFY(client->seats().actionBusy());
        await(client->action(QStringLiteral("/voice/request")));
        QTRY_VERIFY(!client->seats().actionBusy());
        QCOMPARE(requestCount(backend, "POST", "/voice/request"), 1);
        QVERIFY(client->seats().ownPending());
        QCOMPARE(client->banners().micNotice(), QStringLiteral("تم إرسال طلب المايك للإدارة"));

        // A pending request is not sent again, and the user is told why nothing happened...
        client.seam().clearNotice();
        // Naming a seat makes no difference: while ownPending is set in request mode, the guard
        // stops this call as well.
        await(client->action(QStringLiteral("/voice/request"), SeatRequest::forSeat(2).json()));
        QCOMPARE(requestCount(backend, "POST", "/voice/request"), 1);
        QCOMPARE(client->banners().micNotice(),
                 QStringLiteral("طلبك للمايك قيد الانتظار، انتظر موافقة الإدارة"));
        // ...unless the access is direct.
        client.seam().seats([](SeatsData &d) { d.micAccess = MicAccess::Direct; });
        await(client->action(QStringLiteral("/voice/request"), SeatRequest::forSeat(2).json()));
        QCOMPARE(requestCount(backend, "POST", "/voice/request"), 2);
        const QJsonArray log = backend.requests();
        // The newest matching entry is searched for, because an action reloads the seat state and
        // the log need not end with the POST.
        QJsonObject last;
        for (const QJsonValue &r : log)
            if (r.toObject()["path"] == "/voice/request")
                last = r.toObject();
        QCOMPARE(QJsonDocument::fromJson(last["body"].toString().toUtf8()).object(),
                 (QJsonObject{{"seatNo", 2}, {"seat_no", 2}}));
    }

    void seatRequestReplyDecidesTheNotice_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("queuedNotice");
        // The notice says the request was queued, which holds when the reply is a map without a
        // seat number, missing or null. A number such as 3 means the user already sits, and a
        // reply that is not a map says nothing about a queue.
        QTest::newRow("empty map") << "{}" << true;
        QTest::newRow("null seat") << R"({"seat_no":null})" << true;
        QTest::newRow("seated at once") << R"({"seat_no":3})" << false;
        QTest::newRow("not a map") << "[]" << false;
    }

    void seatRequestReplyDecidesTheNotice()
    {
        QFETCH(QString, reply);
        QFETCH(bool, queuedNotice);
        // The notice outlasts the seat-state load the request waits for, however slow.
        VoiceRoomConfig config = fastConfig();
        config.noticeTime = 10min;
        auto holder = fakeClient(config);
        RoomClient &client = *holder;
        QTRY_VERIFY(client->seats().requestsLoadedOnce());
        backend.override(QJsonObject{{"path", "/voice/request"}, {"status", 200}, {"body", reply}});
        // An old error is planted to show that a successful action clears it, whatever the reply's
        // shape.
        client.seam().banners([](BannersData &d) { d.errorText = QStringLiteral("old banner"); });
        // Read after the start-up load has finished, so the one extra load at the end can only be
        // the action's own, which is awaited as part of it.
        const int loads = requestCount(backend, "GET", "/voice/state");
        await(client->action(QStringLiteral("/voice/request")));
        QCOMPARE(client->banners().micNotice().isEmpty(), !queuedNotice);
        QVERIFY(client->banners().errorText().isEmpty());
        QCOMPARE(requestCount(backend, "GET", "/voice/state"), loads + 1); // the seats again
    }

    void seatLeaveClearsPendingAndNotice()
    {
        // Notices long enough to be read after the loads that come with them, however slow.
        VoiceRoomConfig config = fastConfig();
        config.noticeTime = 3s;
        auto holder = fakeClient(config);
        RoomClient &client = *holder;
        QTRY_VERIFY(client->seats().requestsLoadedOnce());
        await(client->action(QStringLiteral("/voice/request")));
        QVERIFY(client->seats().ownPending());
        QCOMPARE(client->banners().micNotice(), QStringLiteral("تم إرسال طلب المايك للإدارة"));

        // The seat state is held back, so the leave's own clearing shows.
        backend.override(QJsonObject{{"path", "/voice/state"}, {"delayMs", 300}, {"times", 1}});
        // Awaiting this would run through the reload too, and the short time in which the pending
        // mark and the notice are both gone would be missed.
        detach(client->action(QStringLiteral("/voice/leave")));
        QTRY_VERIFY(!client->seats().ownPending());
        QVERIFY(client->banners().micNotice().isEmpty());
        // Then the reload announces the cancelled request, once.
        QTRY_COMPARE(client->banners().micNotice(), QStringLiteral("تم إلغاء طلب المايك."));
        QTRY_VERIFY_WITH_TIMEOUT(client->banners().micNotice().isEmpty(), 10000);
        // With the notice expired, one more load must stay silent: the announcement belongs to the
        // change from pending to cancelled, not to each state in which no request is found.
        await(client->state());
        QVERIFY(client->banners().micNotice().isEmpty());
    }

    void actionFailureGoesToTheBanner()
    {
        auto holder = fakeClient();
        RoomClient &client = *holder;
        // The user here has no right to change settings, so the server refuses. The await returns
        // normally: action() takes the failure itself and hands it to the banner.
        await(client->action(QStringLiteral("/voice/settings"),
                             MicModeRequest::make(MicMode::Free).json()));
        QCOMPARE(client->banners().errorText(), QStringLiteral("ليس لديك صلاحية"));
        await(client->action(QStringLiteral("/voice/settings"),
                             MicModeRequest::make(MicMode::Free).json()));
        // The busy flag has to be released after a failure as well, or each later seat action
        // would be dropped by the in-flight guard.
        QVERIFY(!client->seats().actionBusy());
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(TstRoomRequests)
#include "tst_room_requests.moc"
