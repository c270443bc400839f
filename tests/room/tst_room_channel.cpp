// What the room does with its channel's events and with the replies it loads: reloads on
// connect, the empty list on a disconnect, entrances, reactions, warnings, contests, private
// notices, forced exits, and the presence and seat-state records with their edge cases.

#include "platform/base/bidi_text.h"
#include "room/state/room_roles.h"
#include "room/state/voice_room_state.h"
#include "tests/support/room_fixture.h"
#include "tests/support/scripted_voice_client.h"

#include <QJsonDocument>
#include <QTest>

using namespace tilmo;
using namespace tilmo::test;

namespace {

// The id the room knows itself by unless a test passes another. It replaces the id of the real
// sign-in, so the presence entries and seats below can name me by a fixed text.
const QString kMe = QStringLiteral("s-me");

// One entry of a presence reply. A null hand means the hand is down; otherwise it is the time at
// which the hand went up.
QJsonObject user(const QString &id, const QString &nickname, const QString &role = "visitor",
                 const QJsonValue &hand = QJsonValue::Null)
{
    return QJsonObject{
        {"id", id}, {"nickname", nickname}, {"role", role}, {"hand_raised_at", hand}};
}

// A presence reply with the fields the room insists on: badPresenceRepliesFailQuietly shows that
// one without permissions fails as a whole.
QJsonObject snapshot(const QJsonArray &users, const QString &role = "visitor")
{
    return QJsonObject{{"users", users}, {"permissions", QJsonArray{"mic.mode"}}, {"role", role}};
}

// The double takes the body of an overridden answer as text, so the replies are serialised here.
QString json(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// A seat-state reply with a valid mode and access. It has no "requests" unless `extra` brings
// them, which the room reads as an empty list.
QJsonObject seatsReply(const QJsonArray &seats, const QJsonObject &extra = {})
{
    QJsonObject reply{{"seats", seats}, {"mode", "request"}, {"access", "request"}};
    // The extras go in last, so one with the same key replaces a default.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        reply.insert(it.key(), it.value());
    return reply;
}

// A null session id is a free seat. `muted` is the mute that staff set on the seat, not the state
// of the user's own microphone.
QJsonObject seat(int n, const QJsonValue &sessionId = QJsonValue::Null, bool muted = false)
{
    return QJsonObject{{"seat_no", n}, {"session_id", sessionId}, {"muted", muted}};
}

} // namespace

// All tests share one backend double, started once and reset before each test or data row, while
// the rooms are built anew. Most run on the fake channel; the server drops use the double's own
// channel, because they need a server that really lets go and refuses.
class TstRoomChannel : public QObject
{
    Q_OBJECT
    BackendDouble backend;

    // A client on a fake channel whose presence answers come from `presence` (changed by tests).
    struct Room
    {
        // Owns the client. The responder that room() installs points back at this Room, so the
        // Room must stay at one address; that is why room() hands it out in a unique_ptr.
        std::unique_ptr<RoomClient> holder;
        QJsonValue presence = FakeChannel::emptyAnswer("presence:list");
        // Answers by event name, ahead of the defaults and of `presence`. An array is sent as the
        // complete acknowledgement, which allows a failing one; any other value is wrapped as the
        // data of a successful one.
        QHash<QString, QJsonValue> answers;
        // Holds presence answers back, so that further requests can arrive while a load is still
        // running.
        int presenceDelayMs = 0;

        RoomClient &client() { return *holder; }
        // Lets a test write **r: the first star opens the unique_ptr, the second reaches the
        // client.
        RoomClient &operator*() { return *holder; }
    };

    // Builds a room that answers its channel questions from the Room's fields and its REST calls
    // from the double, and returns it only once the start-up is over. A test can then change
    // `presence` or `answers` and trigger a load itself.
    std::unique_ptr<Room>
    room(VoiceRoomConfig config = fastConfig(), const QString &me = kMe,
         const QJsonValue &firstPresence = FakeChannel::emptyAnswer("presence:list"))
    {
        auto r = std::make_unique<Room>();
        r->presence = firstPresence;
        config.pollInterval = 60s; // the tests below load by hand
        // REST goes to the double with a real token; the room knows itself by `me`.
        QJsonObject session = signIn(backend, QStringLiteral("أنا")).json();
        // Only the id is replaced. The token of the real sign-in stays, so the double still
        // accepts the REST calls.
        session.insert("id", me);
        r->holder = RoomClient::onFakeChannel(SessionInfo(session), roomOne(backend), config);
        // A plain pointer is enough, since moving the unique_ptr out on return does not move the
        // Room. The fields are read at each question, so changes made later by a test take effect.
        Room *raw = r.get();
        // initState() has run by now, but the fake channel connects from the event loop. The
        // responder is therefore in place before the first question of a connected room is sent.
        r->holder->channel->responder = [raw](const QString &event, const QJsonObject &,
                                              auto callback) {
            QJsonValue data = FakeChannel::emptyAnswer(event);
            int delayMs = 0;
            if (event == QLatin1String("presence:list")) {
                data = raw->presence;
                delayMs = raw->presenceDelayMs;
            }
            // Looked up after the presence default, so an entry for "presence:list" wins over
            // `presence` and still keeps its delay.
            if (raw->answers.contains(event)) {
                const QJsonValue a = raw->answers.value(event);
                // Data that is itself a list cannot be given plainly here, as it would be taken
                // for the acknowledgement; it has to be wrapped with FakeChannel::ok first.
                if (a.isArray()) { // a whole ack
                    answerLater(raw->holder->channel, callback, a.toArray(), delayMs);
                    return;
                }
                data = a;
            }
            answerLater(raw->holder->channel, callback, FakeChannel::ok(data), delayMs);
        };
        // Waits for the loads and the voice attempt, then empties the banner. Without this a late
        // start-up failure could turn up in a test that expects no banner.
        settleStartUp(*r->holder);
        return r;
    }

    // A room on the double's own channel, started and with the start-up's reports behind it.
    static void settleOnTheDouble(RoomClient &c)
    {
        // The RoomClient constructor only builds the state, and onFakeChannel is what normally
        // calls initState(). Here it is called directly, so RoomClient::channel stays null and the
        // channel is reached through the seam.
        c->initState();
        RoomTestSeam seam = c.seam();
        // The voice attempt counts as finished either when it is connected or when its failure has
        // reached the banner. Waiting for success alone would run into the time-out wherever voice
        // cannot connect.
        if (!waitUntil([&] {
                return seam.channel()->isConnected() && c->presence().ready() &&
                       !seam.refreshing() && !seam.presenceLoading() && !seam.stateLoading() &&
                       (c->voice().connected() || !c->banners().errorText().isEmpty());
            }))
            qWarning("the room did not settle on the double");
        seam.clearBanner();
    }

private Q_SLOTS:
    void initTestCase()
    {
        initAppEnvironment();
        QVERIFY(backend.start());
    }

    // Qt calls this before every test function and every data row, so an override or a recorded
    // request does not reach the next one.
    void init() { backend.reset(); }

    void connectClearsTheBannerAndReloadsChatPresenceAndMusic()
    {
        auto r = room();
        RoomClient &c = **r;
        // The first pass checks what the start-up sent and the second what the reconnection at the
        // end of the first pass sent. Both must follow the same order: history, then presence,
        // then music.
        for (int pass = 0; pass < 2; ++pass) {
            const QStringList sent = c.channel->emitted;
            const int first = int(sent.indexOf("chat:history"));
            QVERIFY(first >= 0);
            // The search starts at the history request, so an earlier presence question cannot
            // satisfy the order by accident.
            QVERIFY(sent.indexOf("presence:list", first) > first);
            QVERIFY(sent.indexOf("music:current", first) > sent.indexOf("presence:list", first));
            QVERIFY(c->presence().ready());
            // A reconnection does it all again; the seat state is left to the poll.
            const int seatLoads = requestCount(backend, "GET", "/voice/state");
            // Emptied before the drop, so the next pass sees only what the reconnection asks for.
            c.channel->emitted.clear();
            c.channel->drop();
            QCOMPARE(c->banners().errorText(), QStringLiteral("انقطع اتصال الشات"));
            QVERIFY(c->presence().users().isEmpty());
            QVERIFY(!c->presence().ready());
            c.channel->reconnect();
            // reconnect() raises its signal directly, so the banner is already gone on this line.
            // Presence needs an answer from the event loop and is waited for.
            QVERIFY(c->banners().errorText().isEmpty());
            QTRY_VERIFY(c->presence().ready());
            // The count was taken before the drop. An equal number shows that coming back asks for
            // chat, presence and music but not for the seats.
            QCOMPARE(requestCount(backend, "GET", "/voice/state"), seatLoads);
        }
    }

    // The banner holds one text for all parts of the room, so a connect may clear it only while it
    // shows the channel's own trouble. Otherwise a voice failure would vanish unread as soon as
    // the chat came back.
    void aReconnectionClearsOnlyTheChannelsOwnBanner()
    {
        auto r = room();
        RoomClient &c = **r;
        c.channel->drop();
        // Meanwhile another part fails (the voice connection, say).
        c->report(QStringLiteral("Exception: voice went away"));
        c.channel->reconnect();
        // The text is shown without the "Exception: " it was reported with.
        QCOMPARE(c->banners().errorText(), QStringLiteral("voice went away"));
        // The channel's own banner goes with the next connect.
        c.channel->drop();
        // A new drop replaces the voice failure with the channel's own text, and from then on a
        // connect may clear the banner again.
        QCOMPARE(c->banners().errorText(), QStringLiteral("انقطع اتصال الشات"));
        c.channel->reconnect();
        QVERIFY(c->banners().errorText().isEmpty());
    }

    // My microphone is off in every row. The server's flags are compared with what is true here,
    // and only those that differ are sent.
    void theRoomIsToldMyMicrophoneWhereverItIsWrong_data()
    {
        QTest::addColumn<QJsonObject>("mine"); // my presence entry's flags
        QTest::addColumn<bool>("soundOn");
        QTest::addColumn<QJsonObject>("told"); // empty: nothing sent
        // The sound flag is right, so the message names the microphone alone.
        QTest::newRow("server thinks my microphone live")
            << QJsonObject{{"mic_muted", false}, {"sound_muted", false}} << true
            << QJsonObject{{"micMuted", true}};
        QTest::newRow("both wrong")
            << QJsonObject{{"mic_muted", false}, {"sound_muted", false}} << false
            << QJsonObject{{"micMuted", true}, {"soundMuted", true}};
        QTest::newRow("agrees") << QJsonObject{{"mic_muted", true}, {"sound_muted", false}} << true
                                << QJsonObject();
        // Flags the server does not send count as agreement; otherwise every presence load would
        // send a correction.
        QTest::newRow("a server without the flags") << QJsonObject() << true << QJsonObject();
    }

    void theRoomIsToldMyMicrophoneWhereverItIsWrong()
    {
        // Voice or not, the others read my microphone from the server.
        QFETCH(QJsonObject, mine);
        QFETCH(bool, soundOn);
        QFETCH(QJsonObject, told);
        auto r = room();
        RoomClient &c = **r;
        c.seam().voice([&](VoiceData &d) { d.soundOn = soundOn; });
        QJsonObject entry = user(kMe, "أنا");
        for (auto it = mine.begin(); it != mine.end(); ++it)
            entry.insert(it.key(), it.value());
        r->presence = snapshot(QJsonArray{entry});
        // The events and their payloads are two lists in step: an index found in one is used in
        // the other. They have to be emptied together.
        c.channel->emitted.clear();
        c.channel->payloads.clear();
        await(c->loadPresence());
        const qsizetype at = c.channel->emitted.indexOf("presence:audio_state");
        if (told.isEmpty()) {
            QCOMPARE(at, -1);
            return;
        }
        QVERIFY(at >= 0);
        // The payload is compared as a whole, so a flag that was already right must not be sent
        // along.
        QCOMPARE(c.channel->payloads.at(at), told);
    }

    void emitsThatFailedWithTheOutageClearWithIt()
    {
        auto r = room();
        RoomClient &c = **r;
        c.channel->drop();
        // Something the user did while the channel was down.
        await(c->setMyStatus(QStringLiteral("busy")));
        // The user's action fails with the channel's not-connected text. That counts as part of
        // the outage, so the next connect takes it away, unlike the voice failure in
        // aReconnectionClearsOnlyTheChannelsOwnBanner.
        QCOMPARE(c->banners().errorText(), QStringLiteral("الشات غير متصل، انتظر إعادة الاتصال"));
        c.channel->reconnect();
        QVERIFY(c->banners().errorText().isEmpty());
    }

    void aRefusedConnectionIsRetriedWithBackoff()
    {
        auto r = room();
        RoomClient &c = **r;
        c.channel->drop();
        c.channel->refuseWith = QStringLiteral("server full");
        const int before = c.channel->connectCalls;
        // drop() leaves the channel in Reconnecting, where it would try again by itself. A refused
        // connection is staged as Disconnected, and then it is the room that has to start the next
        // attempt.
        c.channel->current = socketio::SocketChannel::State::Disconnected;
        Q_EMIT c.channel->connectError(QStringLiteral("server full"), QJsonValue());
        // The room's own words, and attempts at growing gaps (100, 200, 300, 300 ms).
        const QString retrying = QStringLiteral("تعذر الاتصال بالشات، جارٍ إعادة المحاولة…");
        QCOMPARE(c->banners().errorText(), retrying);
        // The gap starts at 100 ms, doubles and is capped at 300, without any random part in
        // fastConfig. Three attempts take about 100 + 200 + 300 = 600 ms, well inside the limit.
        QTRY_VERIFY_WITH_TIMEOUT(c.channel->connectCalls >= before + 3, 3000);
        QCOMPARE(c->banners().errorText(), retrying);
        QVERIFY(!c.screen.closed());
        // Accepted at last: the banner goes and the room loads again.
        c.channel->refuseWith.clear();
        QTRY_VERIFY_WITH_TIMEOUT(c.channel->isConnected(), 2000);
        QTRY_VERIFY(c->presence().ready());
        QVERIFY(c->banners().errorText().isEmpty());
        // The wait that follows is 400 ms, longer than the largest gap of 300, so a retry timer
        // left running after the connect would show up as one more attempt.
        const int settled = c.channel->connectCalls;
        QTest::qWait(400);
        QCOMPARE(c.channel->connectCalls, settled);
    }

    // The words of the refusal decide: "server full" is retried, while "invalid session" is final,
    // because a new attempt would carry the same ended session.
    void aRefusedSessionEndsTheRoomWithoutRetry()
    {
        auto r = room();
        RoomClient &c = **r;
        c.channel->drop();
        c.channel->current = socketio::SocketChannel::State::Disconnected;
        const int before = c.channel->connectCalls;
        Q_EMIT c.channel->connectError(QStringLiteral("invalid session"), QJsonValue());
        QTRY_VERIFY(c.screen.closed());
        // Longer than the first retry gap of 100 ms, so an attempt still scheduled would have been
        // counted by now.
        QTest::qWait(300);
        QCOMPARE(c.channel->connectCalls, before);
    }

    // The server drops every channel (a restart of its socket layer, say): both rooms empty
    // their lists and say so, then come back by themselves and load again, the banner kept
    // until then. Held off for a while, the server's refusals are retried until it takes the
    // rooms again.
    void aServerDropComesBack_data()
    {
        QTest::addColumn<bool>("heldOff");
        QTest::newRow("taken again at once") << false;
        QTest::newRow("refused for a while") << true;
    }

    void aServerDropComesBack()
    {
        QFETCH(bool, heldOff);
        // These two rooms use the double's real channel, so that one server action drops both at
        // once and each can see the other come back.
        RoomClient a(signIn(backend, QStringLiteral("أمل")), roomOne(backend));
        RoomClient b(signIn(backend, QStringLiteral("بدر")), roomOne(backend));
        for (RoomClient *c : {&a, &b})
            settleOnTheDouble(*c);
        // Ready is asked for as well as the number of users, since a drop empties the list and
        // clears the flag until the next load is answered.
        auto bothSee = [&](qsizetype n) {
            return a->presence().ready() && b->presence().ready() &&
                   a->presence().users().size() == n && b->presence().users().size() == n;
        };
        QVERIFY(waitUntil([&] { return bothSee(2); }));
        // What each room shows the moment its channel goes, and whether a banner was cleared
        // before its channel was back.
        QStringList seenAtDrop;
        // Counts each time a banner goes empty while its own channel is still down. Looking only
        // at the end would miss a message that flickered away between two attempts.
        int clearedWhileDown = 0;
        for (RoomClient *c : {&a, &b}) {
            VoiceRoomState *st = c->state.get();
            socketio::SocketChannel *channel = c->seam().channel();
            // Slots run in the order they were connected, and the room connected its own at
            // start-up. What is noted here is therefore the room after it has handled the loss.
            connect(channel, &socketio::SocketChannel::disconnected, st, [&, st] {
                seenAtDrop << QStringLiteral("%1 %2 %3")
                                  .arg(st->presence().users().size())
                                  .arg(st->presence().ready())
                                  .arg(st->banners().errorText());
            });
            connect(&st->banners(), &RoomTopic::changed, st, [&, st, channel] {
                if (st->banners().errorText().isEmpty() && !channel->isConnected())
                    ++clearedWhileDown;
            });
        }
        QJsonObject kick;
        if (heldOff)
            kick.insert("holdOff", true);
        backend.post(QStringLiteral("/__test/kick"), kick);
        QTRY_COMPARE(seenAtDrop.size(), 2);
        // One line per room: 0 users, ready as 0, and the text for a lost chat connection. Any
        // other number of drops or any leftover user would break the equality.
        QCOMPARE(seenAtDrop, QStringList(2, QStringLiteral("0 0 انقطع اتصال الشات")));
        if (heldOff) {
            const QString retrying = QStringLiteral("تعذر الاتصال بالشات، جارٍ إعادة المحاولة…");
            QTRY_VERIFY(a->banners().errorText() == retrying &&
                        b->banners().errorText() == retrying);
            // The banner alone could be left from an earlier attempt, so both channels are also
            // checked to be down while the server holds them off.
            QVERIFY(!a.seam().channel()->isConnected());
            QVERIFY(!b.seam().channel()->isConnected());
            backend.post(QStringLiteral("/__test/kick/release"));
        }
        QVERIFY(waitUntil([&] {
            return a.seam().channel()->isConnected() && b.seam().channel()->isConnected() &&
                   bothSee(2);
        }));
        QVERIFY(a->banners().errorText().isEmpty());
        QVERIFY(b->banners().errorText().isEmpty());
        QCOMPARE(clearedWhileDown, 0);
        QVERIFY(!a.screen.closed() && !b.screen.closed());
        // The channels carry events again both ways.
        await(a->setMyStatus(QStringLiteral("busy")));
        QVERIFY(a->banners().errorText().isEmpty());
        // The status set in one room has to arrive in the other, which shows that sending and
        // receiving both work on the new connections.
        QTRY_COMPARE(jsonText(b->presence().user(a->session().id())->value("user_status")),
                     QStringLiteral("busy"));
    }

    // A session that ended meanwhile is refused at the next connection, and the room ends
    // rather than retrying.
    void aServerDropAfterTheSessionEndedEndsTheRoom()
    {
        RoomClient a(signIn(backend, QStringLiteral("أمل")), roomOne(backend));
        settleOnTheDouble(a);
        // The hold keeps the room from reconnecting before its session has ended; without it the
        // room could be back before the logout.
        backend.post(QStringLiteral("/__test/kick"), QJsonObject{{"holdOff", true}});
        QTRY_VERIFY(!a.seam().channel()->isConnected());
        // The session ends on the server without the room hearing of it.
        await(a->call(QStringLiteral("/logout"), QJsonObject()));
        backend.post(QStringLiteral("/__test/kick/release"));
        // The next attempt after the release carries the ended session, so the refusal is the
        // final kind and the room closes.
        QTRY_VERIFY(a.screen.closed());
    }

    void disconnectDuringAnExitChangesNothing()
    {
        auto r = room();
        RoomClient &c = **r;
        r->presence = snapshot(QJsonArray{user(kMe, "أنا"), user("b", "بسمة")});
        await(c->loadPresence());
        // With an exit under way the room ignores the loss of its channel, which is expected then.
        // The people stay listed and no banner appears while the screen goes away.
        c.seam().setLeaving(true);
        c.channel->drop();
        QCOMPARE(c->presence().users().size(), 2);
        QVERIFY(c->presence().ready());
        QVERIFY(c->banners().errorText().isEmpty());
    }

    // An entrance is shown for staff and for visitors with a tier, once for each id. The room
    // remembers ids beyond the queue itself, including those that found no place in it.
    void entrancesAreQueuedOncePerIdAndAtMostTwenty()
    {
        auto r = room();
        RoomClient &c = **r;
        auto entry = [](const QString &id, const QString &role,
                        const QJsonValue &tier = QJsonValue::Null) {
            return QJsonObject{{"id", id}, {"role", role}, {"vipTier", tier}, {"nickname", id}};
        };
        c.channel->push("velora:entry", entry("v1", "visitor"));
        c.channel->push("velora:entry", entry("v2", "visitor", "none"));
        c.channel->push("velora:entry", "not a map");
        // Nothing was queued: a null tier and the text "none" both mean no tier, and a payload
        // that is not an object is ignored.
        QVERIFY(c->effects().entryQueue().isEmpty());
        c.channel->push("velora:entry", entry("f1", "female_master"));
        c.channel->push("velora:entry", entry("k1", "visitor", " King "));
        c.channel->push("velora:entry", entry("f1", "female_master"));
        // " King " with spaces and a capital still counts as a tier, and the second arrival of f1
        // is dropped.
        QCOMPARE(c->effects().entryQueue().size(), 2);
        QCOMPARE(c->effects().entryQueue()[0].id(), QStringLiteral("f1"));
        QCOMPARE(c->effects().entryQueue()[1].id(), QStringLiteral("k1"));

        for (int i = 0; i < 25; ++i)
            c.channel->push("velora:entry", entry(QStringLiteral("m%1").arg(i), "master"));
        QCOMPARE(c->effects().entryQueue().size(), 20);
        // Two places were taken already, so m0 to m17 fill the other eighteen. m18 to m24 are
        // turned away; the queue does not push out older arrivals to admit them.
        QCOMPARE(c->effects().entryQueue().last().id(), QStringLiteral("m17"));
        // A dropped arrival stays dropped, even once the queue has room again.
        c->finishEntrance(); // the head has been shown
        c.channel->push("velora:entry", entry("m18", "master"));
        // Showing the head left 19, and m18 adds nothing although there is room: its id was noted
        // when it was turned away. The new id o1 below is accepted.
        QCOMPARE(c->effects().entryQueue().size(), 19);
        c.channel->push("velora:entry", entry("o1", "owner"));
        QCOMPARE(c->effects().entryQueue().last().id(), QStringLiteral("o1"));
    }

    // The reason in the event comes first, then the server's answer to "session:reason", then the
    // room's own sentence. A value that is not text, or is empty or only spaces, counts as no
    // reason.
    void sessionEndedClosesWithItsReason_data()
    {
        QTest::addColumn<QJsonValue>("payload");
        QTest::addColumn<QJsonValue>("askedReason"); // the answer to "session:reason"
        QTest::addColumn<QString>("result");
        const QString fallback =
            QStringLiteral("انتهت جلستك في الغرفة، يمكنك تسجيل الدخول مرة أخرى");
        // The answer to the question is filled in with a text that must not be used, so asking
        // although a reason was given would be noticed.
        QTest::newRow("reason given") << QJsonValue(QJsonObject{{"reason", "تم طردك من الغرفة"}})
                                      << QJsonValue("غير مستخدم") << "تم طردك من الغرفة";
        QTest::newRow("asked for")
            << QJsonValue(QJsonObject{}) << QJsonValue("انتهت مدة الجلسة") << "انتهت مدة الجلسة";
        QTest::newRow("none anywhere") << QJsonValue(QJsonObject{}) << QJsonValue() << fallback;
        QTest::newRow("reason not a text")
            << QJsonValue(QJsonObject{{"reason", 5}}) << QJsonValue(QJsonValue::Null) << fallback;
        QTest::newRow("payload not a map")
            << QJsonValue("bye") << QJsonValue(QJsonValue::Null) << fallback;
        QTest::newRow("empty reason")
            << QJsonValue(QJsonObject{{"reason", ""}}) << QJsonValue("   ") << fallback;
    }

    void sessionEndedClosesWithItsReason()
    {
        QFETCH(QJsonValue, payload);
        QFETCH(QJsonValue, askedReason);
        QFETCH(QString, result);
        auto r = room();
        RoomClient &c = **r;
        r->answers.insert("session:reason", askedReason);
        c.seam().banners([](BannersData &d) { d.errorText = QStringLiteral("old"); });
        c.channel->push("session:ended", payload);
        // The room marks itself as leaving at once, inside the event. Closing the screen comes
        // later, because the reason may still have to be asked for.
        QVERIFY(c->leaving());
        QVERIFY(!c->voice().micOn());
        QTRY_VERIFY(c.screen.closed());
        QCOMPARE(c.screen.closedWith->toString(), result);
        QCOMPARE(c.screen.closeAboveCalls, 1);
        QVERIFY(c->allowPop());
        QVERIFY(!c.channel->isConnected());
        // The question is sent only if the event brought no usable text. The expected count, 0 or
        // 1, is worked out from the payload by that same rule.
        QCOMPARE(c.channel->count("session:reason"),
                 payload.toObject().value("reason").isString() &&
                         !payload.toObject().value("reason").toString().isEmpty()
                     ? 0
                     : 1);
    }

    void sessionEndedWithoutChannelSkipsTheQuestion()
    {
        auto r = room();
        RoomClient &c = **r;
        // Without a connection nobody could answer the question. It is skipped instead of waited
        // for, and the room closes with its own sentence.
        c.channel->current = socketio::SocketChannel::State::Reconnecting;
        await(c->forceExit());
        QTRY_VERIFY(c.screen.closed());
        QCOMPARE(c.channel->count("session:reason"), 0);
        QCOMPARE(c.screen.closedWith->toString(),
                 QStringLiteral("انتهت جلستك في الغرفة، يمكنك تسجيل الدخول مرة أخرى"));
    }

    void sessionEndedDuringALeaveOnlyRecordsTheReason()
    {
        auto r = room();
        RoomClient &c = **r;
        c.seam().setLeaving(true);
        c.channel->push("session:ended", QJsonObject{{"reason", "late"}});
        QTest::qWait(50);
        // An exit is already running, so the late reason is kept for it and no second exit is
        // started; the screen stays open through the wait.
        QCOMPARE(c->exitReason().value_or(QString()), QStringLiteral("late"));
        QVERIFY(!c.screen.closed());
    }

    void warningsForMeOrEveryone_data()
    {
        QTest::addColumn<QJsonValue>("payload");
        QTest::addColumn<bool>("shown");
        QTest::newRow("no target: the whole room")
            << QJsonValue(QJsonObject{{"message", "هدوء"}}) << true;
        QTest::newRow("null target")
            << QJsonValue(QJsonObject{{"targetId", QJsonValue::Null}}) << true;
        QTest::newRow("my id as text") << QJsonValue(QJsonObject{{"targetId", "42"}}) << true;
        QTest::newRow("my id as number") << QJsonValue(QJsonObject{{"targetId", 42}}) << true;
        QTest::newRow("someone else") << QJsonValue(QJsonObject{{"targetId", "43"}}) << false;
        QTest::newRow("not a map") << QJsonValue("warning") << false;
    }

    void warningsForMeOrEveryone()
    {
        QFETCH(QJsonValue, payload);
        QFETCH(bool, shown);
        // The room's own id is "42" here, so that the target can be tried both as the text "42"
        // and as the number 42.
        auto r = room(fastConfig(), QStringLiteral("42"));
        RoomClient &c = **r;
        c.channel->push("user:warning", payload);
        QCOMPARE(c.screen.warnings.size(), shown ? 1 : 0);
        // No row names a sender, so a warning that is shown has to be signed with the general word
        // for the management.
        if (shown)
            QCOMPARE(c.screen.warnings[0].fromNickname(), QStringLiteral("الإدارة"));
    }

    // The last update decides: an object starts a contest, null ends it, and a payload of some
    // other kind ends it as well instead of leaving the old one on screen.
    void contestFollowsTheLastUpdate()
    {
        auto r = room();
        RoomClient &c = **r;
        c.channel->push("contest:update",
                        QJsonObject{{"active", true}, {"title", "سؤال"}, {"mode", "quiz"}});
        QVERIFY(c->effects().contest());
        QCOMPARE(c->effects().contest()->title(), QStringLiteral("سؤال"));
        c.channel->push("contest:update", QJsonValue::Null);
        QVERIFY(!c->effects().contest());
        c.channel->push("contest:update", QJsonObject{{"title", "x"}});
        c.channel->push("contest:update", "over");
        QVERIFY(!c->effects().contest());
    }

    void reactionsSkipEchoesAndKeepTheLast22()
    {
        auto r = room();
        RoomClient &c = **r;
        // An undefined id leaves the key out, which gives a reaction without any id, and the
        // client id is added only when one is given.
        auto reaction = [](const QJsonValue &id, const QString &clientId = {}) {
            QJsonObject o{{"emoji", "🔥"}, {"nickname", "بسمة"}};
            if (!id.isUndefined())
                o.insert("id", id);
            if (!clientId.isEmpty())
                o.insert("clientId", clientId);
            return o;
        };
        // A reaction of mine appears at once under a local id. The server then sends it back to
        // everyone with that id as its clientId, which is how the echo is recognised.
        c->spawnFloatingReaction(
            FloatingReactionRecord(QJsonObject{{"id", "loc_1"}, {"emoji", "🔥"}}));
        c.channel->push("room:reaction", reaction("srv_1", "loc_1")); // my own echo
        c.channel->push("room:reaction", reaction(QJsonValue::Undefined));
        c.channel->push("room:reaction", reaction(7));
        c.channel->push("room:reaction", reaction("7"));
        // Two remain: my own and the one with id 7. The echo and the reaction without an id are
        // skipped, and the text "7" is the same id as the number 7.
        QCOMPARE(c->effects().floatingReactions().size(), 2);
        QCOMPARE(c->effects().floatingReactions()[1].emoji(), QStringLiteral("🔥"));

        // Gone after their lifetime; a late echo is then shown as new.
        QTRY_VERIFY_WITH_TIMEOUT(c->effects().floatingReactions().isEmpty(), 2000);
        // The echo is matched against the reactions still on screen. The local one has gone after
        // its 300 ms, so the same message now counts as new.
        c.channel->push("room:reaction", reaction("srv_1", "loc_1"));
        QCOMPARE(c->effects().floatingReactions().size(), 1);

        for (int i = 0; i < 30; ++i)
            c.channel->push("room:reaction", reaction(QStringLiteral("r%1").arg(i)));
        QCOMPARE(c->effects().floatingReactions().size(), 22);
        // One reaction was there and thirty follow, so r0 to r29 are cut to the newest 22, which
        // begin at r8. Unlike the entrances, new arrivals push out the oldest.
        QCOMPARE(c->effects().floatingReactions().first().id(), QStringLiteral("r8"));
    }

    // A notice adds to the count only if its sender's conversation is not in view, whether that is
    // the private tab or the floating sheet.
    void privateNotices_data()
    {
        QTest::addColumn<QString>("fromId");
        QTest::addColumn<QString>("openWith"); // "", "private" or "floating"
        QTest::addColumn<int>("unread");
        QTest::newRow("closed conversation") << "p1"
                                             << "" << 1;
        QTest::newRow("the open conversation") << "p1"
                                               << "private" << 0;
        QTest::newRow("the floating sheet") << "p1"
                                            << "floating" << 0;
        QTest::newRow("no sender") << ""
                                   << "" << 0;
    }

    void privateNotices()
    {
        QFETCH(QString, fromId);
        QFETCH(QString, openWith);
        QFETCH(int, unread);
        auto r = room();
        RoomClient &c = **r;
        c.seam().privateChat([&](PrivateChatData &d) {
            d.hiddenBubbles.insert("p1");
            // The tab needs private mode and the partner together, while the sheet needs only its
            // partner's id.
            if (openWith == "private") {
                d.privateMode = true;
                d.peerId = QStringLiteral("p1");
            } else if (openWith == "floating") {
                d.floatingPeerId = QStringLiteral("p1");
            }
        });
        const int reloads = c.channel->count("chat:history");
        c.channel->push("chat:private_notify", QJsonObject{{"fromId", fromId}});
        c.channel->push("chat:private_notify", "not a map");
        QCOMPARE(c->privateChat().unreadCounts().value("p1", 0), unread);
        // A notice brings a hidden bubble back, even if the conversation is open and nothing is
        // counted. Without a sender there is no bubble to bring back, so it stays hidden.
        QCOMPARE(c->privateChat().hiddenBubbles().contains("p1"), fromId.isEmpty());
        // The history is loaded again in every row, also without a sender, because the notice only
        // says that something arrived and does not carry the message.
        QTRY_COMPARE(c.channel->count("chat:history"), reloads + 1);
    }

    void mentionsShowANoticeWithOrWithoutSound()
    {
        auto r = room();
        RoomClient &c = **r;
        // The notice text must not depend on the sound being on; the sound setting is switched off
        // for the second round to show it.
        for (bool sound : {true, false}) {
            c.seam().voice([&](VoiceData &d) { d.soundOn = sound; });
            c.channel->push("chat:mention",
                            QJsonObject{{"fromNickname", "سارة"}, {"body", "تعال"}});
            QCOMPARE(bidi::withoutControls(c->banners().micNotice()),
                     QStringLiteral("🔔 سارة عملك منشن: تعال"));
            // Emptied after each round, or the second would pass on the notice left by the first.
            c.seam().banners([&](BannersData &d) { d.notice.clear(); });
        }
    }

    void presenceDiffMakesJoinAndLeaveLines()
    {
        // The load at connect is the first: the users already there make no lines.
        auto r =
            room(fastConfig(), kMe,
                 QJsonObject{
                     {"users", QJsonArray{user(kMe, "أنا", "master", "2024-05-01T10:00:00.000Z"),
                                          user("b", "بسمة")}},
                     {"permissions", QJsonArray{"mic.mode", "kick"}},
                     {"role", "master"},
                     {"privateEnabled", true},
                     {"repliedStaffIds", QJsonArray{7, "s9"}},
                 });
        RoomClient &c = **r;
        QVERIFY(c->chat().systemLines().isEmpty()); // the first load has nobody new
        QVERIFY(c->presence().ready());
        QCOMPARE(c->presence().myRole(), RoomRole::Master);
        QCOMPARE(c->presence().myPermissions(), (QStringList{"mic.mode", "kick"}));
        QVERIFY(c->presence().privateEnabled());
        // The server sent the number 7 and the text "s9"; both are kept as texts, so
        // canPrivateWith can look them up by one form.
        QCOMPARE(c->presence().repliedStaffIds(), (QSet<QString>{"7", "s9"}));
        // My hand, my status and my role are all read from the same reply. An entry without
        // user_status counts as online.
        QVERIFY(c->seats().myHandRaised());
        QCOMPARE(c->presence().myStatus(), QStringLiteral("online"));

        // Compared with the load before, c and d are new and b has gone. The second entry for d
        // replaces the first, so its later nickname is used, and the entries without a usable id
        // make no line.
        r->presence = snapshot(
            QJsonArray{QJsonObject{{"id", kMe}, {"nickname", "أنا"}, {"user_status", "busy"}},
                       user("c", "كريم"), user("d", "دينا الأولى"), user("d", "دينا"),
                       QJsonObject{{"nickname", "بلا رقم"}}, QJsonValue("not a map")});
        await(c->loadPresence());
        QStringList bodies;
        for (const SystemChatLine &line : c->chat().systemLines())
            bodies << line.body();
        // The joins come first, in the order of the list, and then the departures; d gives a
        // single line although it was sent twice.
        QCOMPARE(bodies,
                 (QStringList{"كريم انضم إلى الغرفة", "دينا انضم إلى الغرفة", "بسمة غادر الغرفة"}));
        const SystemChatLine &join = c->chat().systemLines()[0];
        QCOMPARE(join.kind(), QStringLiteral("system"));
        QCOMPARE(join.sysType(), QStringLiteral("join"));
        // The line's id is built from its type and the user's id, which keeps two lines of one
        // load apart although they share their time stamp.
        QVERIFY(join.id().startsWith("sys_join_") && join.id().endsWith("_c"));
        QCOMPARE(join.createdAt(), c->chat().systemLines()[2].createdAt()); // one stamp per load
        QVERIFY(join.createdAt().endsWith('Z'));
        QCOMPARE(c->presence().users().size(), 6); // as received, odd entries too
        QVERIFY(!c->seats().myHandRaised());
        QCOMPARE(c->presence().myStatus(), QStringLiteral("busy"));

        // Only the last 50 lines stay.
        for (int i = 0; i < 60; ++i) {
            // Rounds with an even number bring x in under a new nickname and odd ones take x away,
            // so each round adds at least one line and the limit is passed.
            r->presence = snapshot(
                i % 2 ? QJsonArray{user(kMe, "أنا")}
                      : QJsonArray{user(kMe, "أنا"), user("x", QStringLiteral("x%1").arg(i))});
            await(c->loadPresence());
        }
        QCOMPARE(c->chat().systemLines().size(), 50);
        // The last round is 59, an odd one, so it reports a departure. The name can only come from
        // the load before, round 58, hence x58.
        QCOMPARE(c->chat().systemLines().last().body(), QStringLiteral("x58 غادر الغرفة"));
    }

    // Three cases are kept apart: a reply without the key says nothing about the contest and
    // leaves it, an object replaces it, and an explicit null ends it.
    void presenceContestIsLeftOrReplaced()
    {
        auto r = room();
        RoomClient &c = **r;
        c.seam().effects([](EffectsData &d) {
            d.contest = ContestInfo(QJsonObject{{"title", "old"}});
        });
        await(c->loadPresence()); // no "contest" key
        QVERIFY(c->effects().contest());
        QJsonObject withContest = snapshot({});
        withContest.insert("contest", QJsonObject{{"title", "new"}});
        r->presence = withContest;
        await(c->loadPresence());
        QCOMPARE(c->effects().contest()->title(), QStringLiteral("new"));
        withContest.insert("contest", QJsonValue::Null);
        r->presence = withContest;
        await(c->loadPresence());
        QVERIFY(!c->effects().contest());
    }

    // Each row is a successful acknowledgement whose data has the wrong shape, so the failure
    // arises in reading the reply, not in the channel.
    void badPresenceRepliesFailQuietly_data()
    {
        QTest::addColumn<QJsonValue>("data");
        QTest::newRow("no permissions")
            << QJsonValue(QJsonObject{{"users", QJsonArray()}, {"role", "admin"}});
        QTest::newRow("role not a text")
            << QJsonValue(QJsonObject{{"permissions", QJsonArray()}, {"role", 3}});
        QTest::newRow("users not a list") << QJsonValue(
            QJsonObject{{"users", "x"}, {"permissions", QJsonArray()}, {"role", "a"}});
        QTest::newRow("staff ids not a list") << QJsonValue(
            QJsonObject{{"permissions", QJsonArray()}, {"role", "a"}, {"repliedStaffIds", 1}});
        // This empty list goes through `presence`, not `answers`, so it is wrapped as data and not
        // mistaken for a whole acknowledgement.
        QTest::newRow("not a map") << QJsonValue(QJsonArray());
    }

    void badPresenceRepliesFailQuietly()
    {
        QFETCH(QJsonValue, data);
        auto r = room();
        RoomClient &c = **r;
        // A good load comes first and grants a permission, so that the emptiness checked
        // afterwards must come from the bad reply.
        r->presence = snapshot(QJsonArray{user(kMe, "أنا")});
        await(c->loadPresence());
        QVERIFY(c->presence().ready());
        r->presence = data;
        await(c->loadPresence());
        QVERIFY(!c->presence().ready());
        // After a reply it cannot read the room drops the permissions it had. It neither shows a
        // banner nor closes, so the next good load can put things right.
        QVERIFY(c->presence().myPermissions().isEmpty());
        QVERIFY(c->banners().errorText().isEmpty());
        QVERIFY(!c.screen.closed());
    }

    void presenceInvalidSessionEndsTheRoom()
    {
        auto r = room();
        RoomClient &c = **r;
        // Given as an array, so the responder sends it whole: a refusal with its error text, which
        // ends the room just as a refused connection does.
        r->answers.insert("presence:list",
                          QJsonArray{QJsonObject{{"ok", false}, {"error", "invalid session"}}});
        await(c->loadPresence());
        QVERIFY(c->leaving());
        QTRY_VERIFY(c.screen.closed());
    }

    void presenceBurstCostsOneMoreLoad()
    {
        auto r = room();
        RoomClient &c = **r;
        // Long enough for all four pushes to fall within the first load.
        r->presenceDelayMs = 150;
        const int before = c.channel->count("presence:list");
        c.channel->push("presence:refresh");
        c.channel->push("presence:refresh");
        c.channel->push("presence:refresh");
        c.channel->push("presence:refresh");
        QTRY_VERIFY(!c.seam().presenceLoading());
        QTest::qWait(300);
        // The first push starts a load, and the other three together ask for one more after it: 2
        // in all, not 4. The 300 ms wait spans two further answers, so a third load would be seen.
        QCOMPARE(c.channel->count("presence:list"), before + 2);
    }

    // Rank comes from the role alone and the tier mostly from my presence entry. The owner role is
    // the exception: it gives the owner tier even if the entry says none or does not exist.
    void ranksAndTiers_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QJsonValue>("tier"); // undefined: no own presence entry
        QTest::addColumn<int>("rank");
        QTest::addColumn<QString>("vipTier");
        QTest::newRow("owner without tier") << "owner" << QJsonValue("none") << 60 << "owner";
        QTest::newRow("owner without entry")
            << "owner" << QJsonValue(QJsonValue::Undefined) << 60 << "owner";
        // Spaces and capitals in the tier are ignored, so " KING " is read as king.
        QTest::newRow("male master") << "male_master" << QJsonValue(" KING ") << 40 << "king";
        QTest::newRow("female master") << "female_master" << QJsonValue("queen") << 40 << "queen";
        // A tier adds no rank: the visitor stays at 10.
        QTest::newRow("visitor with owner tier")
            << "visitor" << QJsonValue("Owner") << 10 << "owner";
        QTest::newRow("unknown tier") << "admin" << QJsonValue("gold") << 20 << "none";
        QTest::newRow("unknown role") << "dj" << QJsonValue(QJsonValue::Undefined) << 0 << "none";
    }

    void ranksAndTiers()
    {
        QFETCH(QString, role);
        QFETCH(QJsonValue, tier);
        QFETCH(int, rank);
        QFETCH(QString, vipTier);
        const RoomRole parsed = roomRoleFromCode(role);
        QCOMPARE(VoiceRoomState::rank(parsed), rank);
        RoomClient c(SessionInfo(QJsonObject{{"id", kMe}}), RoomInfo());
        c.seam().presence([&](PresenceData &d) {
            d.myRole = parsed;
            // An undefined tier leaves me out of the list entirely, which also means that no
            // account id can be found below.
            if (!tier.isUndefined())
                d.users = {
                    PresenceUser(QJsonObject{{"id", kMe}, {"vip_tier", tier}, {"account_id", 9}})};
        });
        QCOMPARE(c->myVipTier(), vipTier);
        QCOMPARE(c->myAccountId().value_or("none"),
                 tier.isUndefined() ? QStringLiteral("none") : "9");
        // Titles follow the rank: an unknown role has 0 and no title, a visitor has 10 and a
        // general title only, and the staff roles lie above that.
        QCOMPARE(roleTitles.value(parsed).has_value(), rank > 0);
        QCOMPARE(staffRoleTitles.value(parsed).has_value(), rank > 10);
    }

    void raisedHandsQueueByTheTimeTheTextsStandFor()
    {
        // Offsets and precisions mixed: the text order would put "late" first.
        RoomClient c(SessionInfo(QJsonObject{{"id", kMe}}), RoomInfo());
        c.seam().presence([](PresenceData &d) {
            // In UTC the entry "late" is 10:00:03, after 10:00:01.5 and 10:00:02, although its
            // text begins with 09 and would sort first. A time that cannot be read goes to the
            // end, so that person is still in the queue.
            d.users = recordsFrom<PresenceUser>(
                QJsonArray{user("late", "متأخر", "visitor", "2024-05-01T09:00:03-01:00"),
                           user("junk", "غريب", "visitor", "(unknown)"),
                           user("early", "مبكر", "visitor", "2024-05-01T10:00:01.500Z"),
                           user("middle", "وسط", "visitor", "2024-05-01T10:00:02Z")});
        });
        QStringList order;
        for (const PresenceUser &u : c->raisedHandQueue())
            order << u.id();
        QCOMPARE(order, (QStringList{"early", "middle", "late", "junk"}));
    }

    void myRowAndMySeatAgreeAtOnce()
    {
        // An accepted request moves my people row: the seats follow with it, not at the poll.
        auto r = room();
        RoomClient &c = **r;
        QTRY_VERIFY(!c.seam().stateLoading());
        QVERIFY(!c->seats().seated(kMe));
        const int loads = requestCount(backend, "GET", "/voice/state");
        // My presence entry says seat 2 while the loaded seats do not have me. That disagreement
        // makes the presence load ask for the seat state once.
        QJsonObject seated = user(kMe, "أنا");
        seated.insert("seat_no", 2);
        r->presence = snapshot(QJsonArray{seated});
        await(c->loadPresence());
        QTRY_COMPARE(requestCount(backend, "GET", "/voice/state"), loads + 1);
        // A row that agrees with the seats loads nothing more.
        QJsonObject unseated = user(kMe, "أنا");
        // A null seat number agrees with seats that do not contain me, so no further request may
        // follow.
        unseated.insert("seat_no", QJsonValue::Null);
        r->presence = snapshot(QJsonArray{unseated});
        QTRY_VERIFY(!c.seam().stateLoading());
        await(c->loadPresence());
        QTest::qWait(100);
        QCOMPARE(requestCount(backend, "GET", "/voice/state"), loads + 1);
        // One asked for while a load runs is not lost: the load runs once more.
        backend.override(QJsonObject{{"path", "/voice/state"}, {"delayMs", 200}, {"times", 1}});
        // Started without waiting, and the double holds its answer back for 200 ms. The presence
        // load below then finds a seat load in progress.
        detach(c->state());
        QVERIFY(c.seam().stateLoading());
        r->presence = snapshot(QJsonArray{seated});
        await(c->loadPresence());
        // One load came from the first disagreement, one is the delayed load, and the third is the
        // repeat that the second disagreement asked for while the delayed one was running.
        QTRY_COMPARE(requestCount(backend, "GET", "/voice/state"), loads + 3);
    }

    // A null hand and an entry that is not an object are left out. Equal times keep the order of
    // the list, so "late" stands before "same".
    void raisedHandsQueueByTime()
    {
        RoomClient c(SessionInfo(QJsonObject{{"id", kMe}}), RoomInfo());
        c.seam().presence([](PresenceData &d) {
            d.users = recordsFrom<PresenceUser>(QJsonArray{
                user("late", "متأخر", "visitor", "2024-05-01T10:00:02.000Z"), user("down", "نازل"),
                user("early", "مبكر", "visitor", "2024-05-01T10:00:01.000Z"), QJsonValue(5),
                user("same", "مثله", "visitor", "2024-05-01T10:00:02.000Z")});
        });
        QStringList order;
        for (const PresenceUser &u : c->raisedHandQueue())
            order << u.id();
        QCOMPARE(order, (QStringList{"early", "late", "same"}));
        // Positions are counted from 1, and someone whose hand is down has none at all, not 0.
        QCOMPARE(c->handOrderOf("early").value_or(0), 1);
        QCOMPARE(c->handOrderOf("same").value_or(0), 3);
        QVERIFY(!c->handOrderOf("down"));
    }

    void seatStateRecords()
    {
        // A staff member sees new requests from the second load on; outcomes are told once.
        auto r = room();
        RoomClient &c = **r;
        QTRY_VERIFY(c->seats().requestsLoadedOnce());
        const QJsonArray three{QJsonObject{{"id", 1}}, QJsonObject{{"id", 2}},
                               QJsonObject{{"id", 3}}};
        // Serves one reply to exactly one load and waits for it. Later loads get the double's own
        // answer again, so each step below stands alone.
        auto serve = [&](const QJsonObject &reply) {
            backend.override(QJsonObject{
                {"path", "/voice/state"}, {"status", 200}, {"body", json(reply)}, {"times", 1}});
            await(c->state());
        };
        c.screen.snackBars.clear();
        // The start-up has already loaded the seats once, so the list and the flag are put back to
        // make the next reply count as a first load.
        c.seam().seats([](SeatsData &d) {
            d.micRequests.clear();
            d.requestsLoadedOnce = false;
        });
        serve(seatsReply({seat(1), seat(2, kMe)},
                         {{"requests", three}, {"canManageRequests", true}, {"ownPending", true}}));
        QVERIFY(c.screen.snackBars.isEmpty()); // the first load tells nothing
        QVERIFY(!c->seats().ownPending());     // seated: nothing pending
        QVERIFY(c->allowed());
        QVERIFY(c->seats().canManageRequests());

        QJsonArray four = three;
        // The new id is the text "4" among numbers. Only ids that were not in the list before are
        // new, so the staff member hears of one request, not four.
        four.append(QJsonObject{{"id", "4"}});
        serve(seatsReply({seat(1), seat(2, kMe, true)},
                         {{"requests", four},
                          {"canManageRequests", true},
                          {"ownRequest", QJsonObject{{"id", 8}, {"status", "accepted"}}}}));
        QCOMPARE(c.screen.snackBars.size(), 1);
        QCOMPARE(bidi::withoutControls(c.screen.snackBars[0]), "طلبات مايك جديدة: 1");
        QVERIFY(!c->allowed()); // muted by staff
        QCOMPARE(c->banners().micNotice(),
                 QStringLiteral("تم قبول طلب المايك، يمكنك التحدث الآن."));

        // Emptied so that the next reply, which repeats the accepted request 8, would be caught if
        // it were announced again.
        c.seam().banners([&](BannersData &d) { d.notice.clear(); });
        four.append(QJsonObject{{"id", 5}});
        serve(seatsReply({seat(1)},
                         {{"requests", four},
                          {"canManageRequests", "true"},
                          {"ownRequest", QJsonObject{{"id", 8}, {"status", "accepted"}}}}));
        QVERIFY(!c->seats().canManageRequests());    // only the value true counts
        // Request 5 is new, but without the right to manage requests no message may appear, so the
        // one from before stays the only one.
        QCOMPARE(c.screen.snackBars.size(), 1);      // and only staff are told
        QVERIFY(c->banners().micNotice().isEmpty()); // told once
        serve(seatsReply({seat(1)},
                         {{"ownRequest", QJsonObject{{"id", 9}, {"status", "rejected"}}}}));
        // The id 9 differs from the request told about before, so its outcome is announced.
        QCOMPARE(c->banners().micNotice(), QStringLiteral("تم رفض طلب المايك بواسطة الإدارة."));
        QVERIFY(c->seats().micRequests().isEmpty()); // no "requests": none
    }

    void badSeatStateIsReportedAndKeepsWhatCameFirst()
    {
        auto r = room();
        RoomClient &c = **r;
        QTRY_VERIFY(c->seats().requestsLoadedOnce());
        // The mode is a number where a text is expected. The reply is read field by field, so this
        // row shows which fields were taken over before the failure and which never were.
        const QJsonObject reply{{"seats", QJsonArray{seat(1)}},
                                {"mode", 3},
                                {"access", "direct"},
                                {"canManageRequests", true},
                                {"ownPending", true}};
        backend.override(QJsonObject{
            {"path", "/voice/state"}, {"status", 200}, {"body", json(reply)}, {"times", 1}});
        await(c->state());
        // The message names the field that could not be read.
        QVERIFY(c->banners().errorText().contains("mode"));
        QVERIFY(c->seats().canManageRequests()); // set before the failing field
        QCOMPARE(c->seats().seats().size(), 1);
        // The reply says "direct", but reading stopped at the mode, so the earlier access is still
        // in force.
        QCOMPARE(c->seats().micAccess(), MicAccess::Request); // after it: unchanged
        // The flag must be cleared after a failure too. While it is set a new request only marks
        // the running load to be repeated, so the seats would not be loaded again.
        QVERIFY(!c.seam().stateLoading());
    }

    void mutedSeatSwitchesTheMicrophoneOff_data()
    {
        QTest::addColumn<bool>("switchOffFails");
        QTest::newRow("switched off") << false;
        QTest::newRow("would not go off: still shown live") << true;
    }

    void mutedSeatSwitchesTheMicrophoneOff()
    {
        QFETCH(bool, switchOffFails);
        ScriptedVoiceClient *voice = nullptr;
        // The room creates its voice client through this factory, and the test keeps a plain
        // pointer to the scripted one, which the room owns.
        voice::setVoiceRoomClientFactory([&voice](QObject *parent) {
            auto v = std::make_unique<ScriptedVoiceClient>(parent);
            voice = v.get();
            return std::unique_ptr<voice::VoiceRoomClient>(std::move(v));
        });
        auto r = room();
        // Reset as soon as the room exists: the factory refers to a local variable of this test
        // and must not be called after it has ended.
        voice::setVoiceRoomClientFactory({});
        RoomClient &c = **r;
        QTRY_VERIFY(c->seats().requestsLoadedOnce());
        await(c->liveRoom()->connectToRoom("ws://x", "t"));
        await(c->liveRoom()->localParticipant()->setMicrophoneEnabled(true));
        // The microphone was switched on at the voice client directly, past the room, so the
        // room's own flag has to be set to match.
        c.seam().voice([](VoiceData &d) { d.micOn = true; });
        // Set only now, because the same failure would have kept the microphone from being
        // switched on above.
        voice->failMic = switchOffFails;
        backend.override(QJsonObject{{"path", "/voice/state"},
                                     {"status", 200},
                                     {"body", json(seatsReply({seat(1, kMe, true)}))},
                                     {"times", 1}});
        c.channel->emitted.clear();
        c.channel->payloads.clear();
        await(c->state());
        // In both rows the room must at least try to switch off. The rest depends on whether the
        // voice client did so.
        QCOMPARE(voice->log.last(), QStringLiteral("mic off"));
        if (switchOffFails) {
            // micOn follows the voice client, not the wish.
            QVERIFY(c->voice().micOn());
            QCOMPARE(c->banners().errorText(), QStringLiteral("microphone unavailable"));
            // The microphone is still live, so the others must not be told that it is muted.
            QCOMPARE(c.channel->count("presence:audio_state"), 0);
            return;
        }
        QVERIFY(!c->voice().micOn());
        // The others see it go off, and the user hears who did it.
        const qsizetype at = c.channel->emitted.indexOf("presence:audio_state");
        QVERIFY(at >= 0);
        // Only the microphone flag is sent, since the sound did not change.
        QCOMPARE(c.channel->payloads.at(at), (QJsonObject{{"micMuted", true}}));
        QCOMPARE(c->banners().micNotice(), QStringLiteral("🔇 أغلقت الإدارة مايكك"));
    }
};

// As the test class is defined in this .cpp, its generated .moc has to be included at the end for
// the program to link.
QTEST_MAIN(TstRoomChannel)
#include "tst_room_channel.moc"
