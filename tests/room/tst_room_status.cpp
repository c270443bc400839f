// My status, reading the room log, refreshing the microphone and the stereo music mode.

#include "platform/base/config.h"
#include "platform/base/failure.h"
#include "room/state/voice_room_state.h"
#include "tests/support/room_fixture.h"
#include "tests/support/scripted_voice_client.h"

#include <QElapsedTimer>
#include <QTest>

using namespace tilmo;
using namespace tilmo::test;

namespace {
// Drives a room state without a backend: a fake channel answers the events and a scripted voice
// client logs microphone switches. Each test builds its own room, puts its state in place through
// the seam, runs one or more operations and checks the banners, the state, the events sent and the
// voice log. The responders answer after a delay, so a test can look at the state while a request
// is still out or prove that requests do not overlap. Tests that need a live microphone go through
// seated(), which also empties the voice log they compare afterwards.
const QString kMe = QStringLiteral("s-me");

// The id is a QJsonValue so that a test can pass a string or a number and check that its type
// survives. A null readAt, the default, makes the notice unread.
QJsonObject notice(const QJsonValue &id, const QJsonValue &readAt = QJsonValue::Null)
{
    return QJsonObject{{"id", id}, {"kind", "private"}, {"body", "رسالة"}, {"read_at", readAt}};
}
} // namespace

// Qt Test runs the private slots in order of declaration and calls a slot named with the suffix
// _data first, to fill the rows of its test. The voice pointer does not own: it follows the client
// the factory made last, so it is only good while that test's room lives.
class TstRoomStatus : public QObject
{
    Q_OBJECT
    ScriptedVoiceClient *voice = nullptr;

    std::unique_ptr<RoomClient> room(VoiceRoomConfig config = fastConfig())
    {
        return offlineRoom(kMe, std::move(config));
    }

    // On a seat, voice up, the microphone in the state given.
    void seated(RoomClient &c, bool micOn, bool mutedByStaff = false)
    {
        // The seat carries the session id the room was built with, which is what makes it the
        // user's own seat.
        c.seam().seats([&](SeatsData &d) {
            d.seats = {SeatEntry(
                QJsonObject{{"seat_no", 1}, {"session_id", kMe}, {"muted", mutedByStaff}})};
        });
        // The connect comes before the voice state is set by hand, so the values given here are
        // the ones that stand when the test starts.
        await(c->liveRoom()->connectToRoom("ws://voice", "token"));
        c.seam().voice([&](VoiceData &d) {
            d.connected = true;
            d.micOn = micOn;
        });
        // Whatever the setup logged is dropped, so a test can compare the whole log with its own
        // switches.
        voice->log.clear();
    }

private Q_SLOTS:
    void initTestCase()
    {
        initAppEnvironment();
        setBackendBaseUrl(QStringLiteral("http://127.0.0.1:9")); // nothing listens
        // The raw pointer is taken before ownership moves to the caller; after the move, v is
        // empty.
        voice::setVoiceRoomClientFactory([this](QObject *parent) {
            auto v = std::make_unique<ScriptedVoiceClient>(parent);
            voice = v.get();
            return std::unique_ptr<voice::VoiceRoomClient>(std::move(v));
        });
    }

    // The factory's lambda holds this object, so it is taken out before the object goes away.
    void cleanupTestCase() { voice::setVoiceRoomClientFactory({}); }

    void statusShowsAtOnceAndTheNoticeOnlyAfterSuccess()
    {
        auto holder = room();
        RoomClient &c = *holder;
        QJsonObject sent;
        bool refuse = false;
        // Only the status event is held back and recorded; other events get the fake's empty
        // answer, so the rest of the room carries on.
        c.channel->responder = [&](const QString &event, const QJsonObject &payload,
                                   auto callback) {
            if (event != "presence:status")
                return answerLater(c.channel, callback,
                                   FakeChannel::ok(FakeChannel::emptyAnswer(event)));
            sent = payload;
            answerLater(c.channel, callback,
                        refuse ? QJsonArray{QJsonObject{{"ok", false}, {"error", "slow down"}}}
                               : FakeChannel::ok(QJsonObject{{"status", "away"}}),
                        100);
        };
        // Detached, not awaited: the answer takes 100 ms, and the next two checks must run inside
        // that time.
        detach(c->setMyStatus("away"));
        QCOMPARE(c->presence().myStatus(), QStringLiteral("away")); // before the server answers
        QVERIFY(c->banners().micNotice().isEmpty());
        QTRY_COMPARE(c->banners().micNotice(), QStringLiteral("تم تغيير حالتك إلى: في الخارج"));
        QCOMPARE(sent, (QJsonObject{{"status", "away"}}));

        refuse = true;
        // The first change left its success notice up; without clearing it, the empty check below
        // would fail on the old text.
        c.seam().banners([&](BannersData &d) { d.notice.clear(); });
        await(c->setMyStatus("driving"));
        QCOMPARE(c->banners().errorText(), QStringLiteral("slow down"));
        QVERIFY(c->banners().micNotice().isEmpty()); // no success shown for a refused change
        // A refusal does not roll the status back: the choice shown at once stays, next to the
        // error.
        QCOMPARE(c->presence().myStatus(), QStringLiteral("driving"));
        QCOMPARE(VoiceRoomState::myStatusChoices(),
                 (QStringList{"online", "busy", "away", "eating", "driving", "sleeping"}));
    }

    // Of the five entries, n2 is already read and "odd" is not an object, so three ids are
    // expected: n1, 7 and n4.
    void readNoticesMarksUnreadInOrderThenRefreshes()
    {
        auto holder = room();
        RoomClient &c = *holder;
        const QList<RoomNotice> log = RoomNotice::listFrom(QJsonArray{
            notice("n1"), notice("n2", "2024-05-01"), notice(7), QJsonValue("odd"), notice("n4")});
        c.seam().chat([&](ChatData &d) { d.notices = log; });
        QList<QJsonValue> reads;
        QElapsedTimer clock;
        clock.start();
        QList<qint64> sentAt;
        // Starts as null, which equals none of the ids, so the first walk has no failure.
        QJsonValue failOn;
        c.channel->responder = [&](const QString &event, const QJsonObject &payload,
                                   auto callback) {
            if (event == "notifications:read") {
                reads << payload.value("id");
                sentAt << clock.elapsed();
                const bool fail = payload.value("id") == failOn;
                return answerLater(
                    c.channel, callback,
                    fail ? QJsonArray{QJsonObject{{"ok", false}, {"error", "notice not found"}}}
                         : FakeChannel::ok(QJsonObject()),
                    60);
            }
            answerLater(c.channel, callback, FakeChannel::ok(FakeChannel::emptyAnswer(event)));
        };
        // History may have been loaded before this point, so the later checks count from here.
        const int reloads = c.channel->count("chat:history");
        await(c->readNotices());
        QCOMPARE(reads, (QList<QJsonValue>{"n1", 7, "n4"}));                 // the id as it came
        // Each answer takes 60 ms. Requests sent together would be almost no time apart; 55 leaves
        // a little slack for the timer.
        QVERIFY(sentAt[1] - sentAt[0] >= 55 && sentAt[2] - sentAt[1] >= 55); // one after another
        QCOMPARE(c.channel->count("chat:history"), reloads + 1);

        QVERIFY(c->chat().notices().isEmpty()); // replaced by the reload

        // The first failure ends the walk: no further read, no reload.
        c.seam().chat([&](ChatData &d) { d.notices = log; });
        reads.clear();
        // The walk stops at the second unread notice: n1 succeeds, 7 fails, and n4 must not be
        // sent.
        failOn = 7;
        await(c->readNotices());
        QCOMPARE(reads, (QList<QJsonValue>{"n1", 7}));
        QCOMPARE(c.channel->count("chat:history"), reloads + 1);
        QCOMPARE(c->banners().errorText(), QStringLiteral("notice not found"));

        // Nothing unread: nothing marked, the reload all the same.
        c.seam().chat([&](ChatData &d) { d.notices.clear(); });
        reads.clear();
        await(c->readNotices());
        QVERIFY(reads.isEmpty());
        QCOMPARE(c.channel->count("chat:history"), reloads + 2);
    }

    // Each row takes away one condition and leaves the others met, so a refusal can only come from
    // that one.
    void refreshMicAudioNeedsAUsableSeat_data()
    {
        QTest::addColumn<bool>("onSeat");
        QTest::addColumn<bool>("mutedByStaff");
        QTest::addColumn<bool>("voiceUp");
        QTest::newRow("no seat") << false << false << true;
        QTest::newRow("muted by staff") << true << true << true;
        QTest::newRow("no voice") << true << false << false;
    }

    void refreshMicAudioNeedsAUsableSeat()
    {
        QFETCH(bool, onSeat);
        QFETCH(bool, mutedByStaff);
        QFETCH(bool, voiceUp);
        auto holder = room();
        RoomClient &c = *holder;
        // Starts from a live microphone on a seat; the row's missing condition is applied
        // afterwards, because seated() itself fills the seat and turns the voice on.
        seated(c, true, mutedByStaff);
        if (!onSeat)
            c.seam().seats([&](SeatsData &d) { d.seats.clear(); });
        c.seam().voice([&](VoiceData &d) { d.connected = voiceUp; });
        await(c->refreshMicAudio());
        QCOMPARE(c->banners().errorText(), QStringLiteral("اصعد على المايك أولاً"));
        // The refusal comes before the microphone is touched: not even a "mic off".
        QVERIFY(voice->log.isEmpty());
        QVERIFY(c->banners().micNotice().isEmpty());
    }

    void refreshMicAudioRestartsALiveMicrophone()
    {
        auto holder = room();
        RoomClient &c = *holder;
        seated(c, true);
        // Set straight in the state, without the toggle and its own restart. The echo cancellation
        // check below then shows that the refresh works out the capture options itself.
        c.seam().voice([&](VoiceData &d) { d.stereoMusicMode = true; });
        const int announced = c.channel->count("presence:audio_state"); // the connect's
        QElapsedTimer clock;
        clock.start();
        await(c->refreshMicAudio());
        QVERIFY(clock.elapsed() >= 55); // the gap between off and on
        QCOMPARE(voice->log, (QStringList{"mic off", "mic on"}));
        QVERIFY(!voice->lastCaptureOptions.echoCancellation);
        QVERIFY(c->voice().micOn());
        QCOMPARE(c->banners().micNotice(), QStringLiteral("🔄 تم إنعاش صوت المايك بنجاح"));
        QCOMPARE(c.channel->count("presence:audio_state"), announced); // still live: nothing new
    }

    void refreshMicAudioLeavesAMutedMicrophoneOff()
    {
        auto holder = room();
        RoomClient &c = *holder;
        // The seat and the voice are fine here, so the refresh is not refused with the error; only
        // the microphone is off.
        seated(c, false);
        await(c->refreshMicAudio());
        QVERIFY(voice->log.isEmpty());
        QVERIFY(!c->voice().micOn());
        // Nothing was refreshed, and no success is claimed.
        QCOMPARE(c->banners().micNotice(),
                 QStringLiteral("المايك مغلق؛ سيعمل بالإعدادات الحالية عند تشغيله"));
    }

    void aLeaveDuringTheRestartKeepsTheMicrophoneOff()
    {
        VoiceRoomConfig config = fastConfig();
        // A wide gap gives the test time to act between "mic off" and "mic on".
        config.refreshMicGap = 200ms;
        auto holder = room(config);
        RoomClient &c = *holder;
        seated(c, true);
        detach(c->refreshMicAudio());
        QTRY_COMPARE(voice->log, (QStringList{"mic off"}));
        c.seam().setLeaving(true);
        // Outlasts the 200 ms gap, so a "mic on" would have shown up in the log by now.
        QTest::qWait(300);
        QCOMPARE(voice->log, (QStringList{"mic off"}));
    }

    void aSwitchOffDuringTheRestartKeepsTheMicrophoneOff()
    {
        VoiceRoomConfig config = fastConfig();
        config.refreshMicGap = 200ms;
        auto holder = room(config);
        RoomClient &c = *holder;
        seated(c, true);
        bool done = false;
        // The flag tells when the refresh has run to its end; the log checked before that would
        // prove nothing.
        c->refreshMicAudio().then([&done] { done = true; });
        QTRY_COMPARE(voice->log, (QStringList{"mic off"}));
        c.seam().voice(
            [&](VoiceData &d) { d.micOn = false; }); // the user switched it off in the gap
        QTRY_VERIFY(done);
        QCOMPARE(voice->log, (QStringList{"mic off"}));
        QVERIFY(!c->voice().micOn());
    }

    void refreshMicAudioFailureIsReported()
    {
        auto holder = room();
        RoomClient &c = *holder;
        seated(c, true);
        // The client refuses the switch, and its own message must reach the error banner with no
        // success notice beside it.
        voice->failMic = true;
        await(c->refreshMicAudio());
        QCOMPARE(c->banners().errorText(), QStringLiteral("microphone unavailable"));
        QVERIFY(c->banners().micNotice().isEmpty());
        voice->failMic = false;
    }

    void stereoModeSwitchesCaptureAndStoresIt()
    {
        QStringList stored;
        bool storeFails = false;
        VoiceRoomConfig config = fastConfig();
        // The pair is recorded before the throw, so a failed write can still be checked. The
        // captured locals are declared before the room and so outlive it.
        config.storeWrite = [&](QString key, QString value) -> QCoro::Task<> {
            stored << key + "=" + value;
            if (storeFails)
                throw Failure(QStringLiteral("Exception: disk full"));
            co_return;
        };
        auto holder = room(config);
        RoomClient &c = *holder;
        // The speech defaults, which the switch to stereo is compared with further down.
        QVERIFY(c->currentCaptureOptions().echoCancellation);
        QVERIFY(c->currentCaptureOptions().noiseSuppression);
        QVERIFY(c->currentCaptureOptions().autoGainControl);
        QVERIFY(!c->currentCaptureOptions().highPassFilter);
        QVERIFY(c->currentCaptureOptions().typingNoiseDetection);

        // Off a seat: the flag, the stored value and the notice only.
        await(c->toggleStereoMusicMode());
        QVERIFY(c->voice().stereoMusicMode());
        QCOMPARE(stored, (QStringList{"tilmo_stereo_mode=1"}));
        QCOMPARE(c->banners().micNotice(),
                 QStringLiteral("🎧 تم تفعيل وضع ستريو ميكس / الأغاني (Hi-Fi بدون كتم أو تقطيع)"));
        QVERIFY(!c->currentCaptureOptions().echoCancellation);
        QVERIFY(!c->currentCaptureOptions().autoGainControl);

        // Talking: the microphone restarts with the new options; a failed store changes nothing.
        seated(c, true);
        storeFails = true;
        QElapsedTimer clock;
        clock.start();
        await(c->toggleStereoMusicMode());
        QVERIFY(clock.elapsed() >= 35);
        QVERIFY(!c->voice().stereoMusicMode());
        QCOMPARE(stored.last(), QStringLiteral("tilmo_stereo_mode=0"));
        QCOMPARE(voice->log, (QStringList{"mic off", "mic on"}));
        QVERIFY(voice->lastCaptureOptions.echoCancellation);
        QCOMPARE(
            c->banners().micNotice(),
            QStringLiteral("🎙️ تم تفعيل وضع الكلام الصافي (Voice HD)"));
        // The store threw, yet no error is shown: the mode holds for this session even when it
        // could not be saved.
        QCOMPARE(c->banners().errorText(), QString());

        // A failed restart is reported and the notice still comes.
        voice->failMic = true;
        // Third toggle, to stereo again. The store still fails too, so the error text shows that
        // only the microphone's failure is reported. Unlike a failed refresh, the mode notice
        // appears, since the mode did change.
        await(c->toggleStereoMusicMode());
        QCOMPARE(c->banners().errorText(), QStringLiteral("microphone unavailable"));
        QCOMPARE(c->banners().micNotice(),
                 QStringLiteral("🎧 تم تفعيل وضع ستريو ميكس / الأغاني (Hi-Fi بدون كتم أو تقطيع)"));
        voice->failMic = false;
    }
};

// Supplies main(). The moc include after it is needed because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_MAIN(TstRoomStatus)
#include "tst_room_status.moc"
