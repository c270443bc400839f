// The voice listener and the room's sounds on a room channel the test answers: active
// speakers with the music lowered while someone speaks, the microphone published again after
// a voice reconnection, the sound switch and remote audio, and the private and mention sounds.

#include "platform/base/bidi_text.h"
#include "platform/base/config.h"
#include "room/desktop/desktop_stage.h"
#include "room/state/voice_room_state.h"
#include "tests/support/room_fixture.h"
#include "tests/support/scripted_voice_client.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace tilmo;
using namespace tilmo::test;

namespace {
// The session the offline room belongs to. The same id goes into the seat, the speaker lists and
// the sender of a private message wherever a test means the user.
const QString kMe = QStringLiteral("s-me");
// A volume no routine here sets, to see the player left alone.
constexpr double kUntouched = 0.33;

// The state keeps the active speakers as a set, so expected lists are converted and their order
// does not count.
QSet<QString> setOf(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}
} // namespace

class TstRoomVoiceEvents : public QObject
{
    Q_OBJECT
    ScriptedVoiceClient *voice = nullptr;

    // Builds a room without a backend. Creating it also runs the factory, so voice points at this
    // room's client as soon as this returns.
    std::unique_ptr<RoomClient> room(VoiceRoomConfig config = fastConfig())
    {
        return offlineRoom(kMe, std::move(config));
    }

    // On a seat, voice up, the microphone in the state given.
    void seated(RoomClient &c, bool micOn, bool mutedByStaff = false)
    {
        // The seat is written straight into the state, since no server is there to grant it.
        c.seam().seats([&](SeatsData &d) {
            d.seats = {SeatEntry(
                QJsonObject{{"seat_no", 1}, {"session_id", kMe}, {"muted", mutedByStaff}})};
        });
        // This connects the client directly and bypasses the room's own connection steps, so the
        // connected flag is set by hand afterwards.
        await(c->liveRoom()->connectToRoom("ws://voice", "token"));
        c.seam().voice([&](VoiceData &d) {
            d.connected = true;
            d.micOn = micOn;
        });
        // The flag and the participant have to agree, as they would after a real switch. Options
        // do not matter here, so they are left at their defaults.
        if (micOn)
            await(c->liveRoom()->localParticipant()->setMicrophoneEnabled(true, {}));
        // Drops the entries made by this set-up, so a "mic on" found later was caused by the test.
        voice->log.clear();
    }

    QList<QJsonObject> audioStates(const RoomClient &c) const
    {
        QList<QJsonObject> list;
        // The channel double keeps names and payloads in two lists of equal order, so one index
        // serves both.
        for (qsizetype i = 0; i < c.channel->emitted.size(); ++i)
            if (c.channel->emitted[i] == QLatin1String("presence:audio_state"))
                list << c.channel->payloads[i];
        return list;
    }

private Q_SLOTS:
    void initTestCase()
    {
        initAppEnvironment();
        setBackendBaseUrl(QStringLiteral("http://127.0.0.1:9")); // nothing listens
        // Installed once for all tests. Each new room moves voice to its own client, so a test
        // must not use voice before it has called room().
        voice::setVoiceRoomClientFactory([this](QObject *parent) {
            auto v = std::make_unique<ScriptedVoiceClient>(parent);
            voice = v.get();
            return std::unique_ptr<voice::VoiceRoomClient>(std::move(v));
        });
    }

    // The factory captures this test object and must not stay installed after it.
    void cleanupTestCase() { voice::setVoiceRoomClientFactory({}); }

    // With the music at 0.5, ducking takes the player down to 0.11 and silence brings it back to
    // 0.5. The other rows expect 0.33 throughout, so even setting the player to the normal 0.5
    // would be noticed.
    void speakersLowerTheMusic_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("autoDuck");
        QTest::addColumn<bool>("mutedForMe");
        QTest::addColumn<double>("whileSpeaking");
        QTest::addColumn<double>("afterSpeaking");
        QTest::newRow("ducked and restored") << true << true << false << 0.11 << 0.5;
        QTest::newRow("music muted for me") << true << true << true << kUntouched << kUntouched;
        QTest::newRow("ducking off") << true << false << false << kUntouched << kUntouched;
        QTest::newRow("no music") << false << true << false << kUntouched << kUntouched;
    }

    void speakersLowerTheMusic()
    {
        QFETCH(bool, playing);
        QFETCH(bool, autoDuck);
        QFETCH(bool, mutedForMe);
        QFETCH(double, whileSpeaking);
        QFETCH(double, afterSpeaking);
        auto holder = room();
        RoomClient &c = *holder;
        // Without a sound device the player cannot play, but it keeps its volume.
        await(c.seam().musicPlayer()->setVolume(kUntouched));
        // The state's volume, 0.5, differs on purpose from the player's 0.33. After ducking, the
        // player returns to the state's value and not to what it had before.
        c.seam().music([&](MusicData &d) {
            d.playing = playing;
            d.autoDuck = autoDuck;
            d.mutedForMe = mutedForMe;
            d.volume = 0.5;
        });
        // Created after the set-up, so the count below covers the speaker change alone.
        QSignalSpy told(&c->voice(), &RoomTopic::changed);

        voice->raiseSpeakers({"peer-1", kMe});
        QCOMPARE(c->voice().activeSpeakers(), setOf({"peer-1", kMe}));
        QCOMPARE(told.count(), 1); // the views drawing the speakers hear of them
        // Polled because the player's volume may change a little after the speaker list does.
        QTRY_COMPARE(c.seam().musicPlayer()->volume(), whileSpeaking);
        voice->raiseSpeakers({"peer-2"});
        QCOMPARE(c->voice().activeSpeakers(), setOf({"peer-2"}));
        // The list is replaced, not added to, and a change of speaker does not duck again: the
        // player stays at 0.11 instead of being lowered from there.
        QCOMPARE(c.seam().musicPlayer()->volume(), whileSpeaking);
        voice->raiseSpeakers({});
        QVERIFY(c->voice().activeSpeakers().isEmpty());
        QTRY_COMPARE(c.seam().musicPlayer()->volume(), afterSpeaking);
        // Ducking moves the player alone. The user's chosen volume and mute stay in the state,
        // which is where the restored level comes from.
        QCOMPARE(c->music().mutedForMe(), mutedForMe);
        QCOMPARE(c->music().volume(), 0.5);
    }

    void speakersAreIgnoredWhileLeavingOrGone()
    {
        auto holder = room();
        RoomClient &c = *holder;
        c.seam().music([&](MusicData &d) { d.playing = true; });
        await(c.seam().musicPlayer()->setVolume(kUntouched));
        // The two conditions are tested apart: leaving is switched off again before the screen is
        // marked as gone, so each speaker list is stopped by one of them alone.
        c.seam().setLeaving(true);
        voice->raiseSpeakers({"peer-1"});
        c.seam().setLeaving(false);
        c.screen.isMounted = false;
        voice->raiseSpeakers({"peer-2"});
        QVERIFY(c->voice().activeSpeakers().isEmpty());
        // A volume change could land a moment later, so the event loop runs briefly before the
        // player is checked.
        QTest::qWait(20);
        QCOMPARE(c.seam().musicPlayer()->volume(), kUntouched);
    }

    // The microphone comes back when the flag is on and staff have not muted the seat. In the last
    // row the flag is still on, so it is the mute that holds it back.
    void reconnectionPublishesTheMicrophoneAgain_data()
    {
        QTest::addColumn<bool>("micOn");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("stereo");
        QTest::addColumn<bool>("expected");
        QTest::newRow("microphone on") << true << false << false << true;
        QTest::newRow("microphone on, stereo mode") << true << false << true << true;
        QTest::newRow("microphone off") << false << false << false << false;
        QTest::newRow("seat muted meanwhile") << true << true << false << false;
    }

    void reconnectionPublishesTheMicrophoneAgain()
    {
        QFETCH(bool, micOn);
        QFETCH(bool, muted);
        QFETCH(bool, stereo);
        QFETCH(bool, expected);
        auto holder = room(); // the product's 250 ms gap
        RoomClient &c = *holder;
        seated(c, micOn, muted);
        c.seam().voice([&](VoiceData &d) { d.stereoMusicMode = stereo; });
        QElapsedTimer clock;
        clock.start();
        voice->raiseReconnected();
        if (!expected) {
            // 350 ms is past the 250 ms gap, so a wrongly planned publication would already be in
            // the log.
            QTest::qWait(350);
            QCOMPARE(voice->log, QStringList{"reconnected"});
            return;
        }
        // The microphone goes off at once, before the event loop runs again; just the second half
        // waits for the gap.
        QCOMPARE(voice->log, (QStringList{"reconnected", "mic off"}));
        QTest::qWait(150);
        QCOMPARE(voice->log.size(), 2); // still in the gap
        QTRY_COMPARE(voice->log, (QStringList{"reconnected", "mic off", "mic on"}));
        // The clock was started before the reconnection, so the time includes the whole gap.
        // QTRY_COMPARE above sets the upper limit.
        QVERIFY(clock.elapsed() >= 250);
        // The options are worked out anew from the current state. In stereo mode this means that
        // echo cancellation is off, as the next check shows.
        QVERIFY(voice->lastCaptureOptions == c->currentCaptureOptions());
        QCOMPARE(voice->lastCaptureOptions.echoCancellation, !stereo);
        QVERIFY(voice->localParticipant()->microphoneEnabled());
        QVERIFY(c->voice().micOn());
        QVERIFY(c.channel->count("presence:audio_state") == 0); // not a change of the user's
    }

    // meanwhile is 0 for the switch, 1 for leaving and 2 for a failing microphone. micOn is the
    // flag in the state and live is the participant's real state. They differ after leaving: the
    // first half turned the microphone off, but the user did not, so the flag stays on.
    void reconnectionGapRespectsWhatHappensMeanwhile_data()
    {
        QTest::addColumn<int>("meanwhile");
        QTest::addColumn<bool>("micOn");
        QTest::addColumn<bool>("live");
        QTest::newRow("switched off") << 0 << false << false;
        QTest::newRow("left the room") << 1 << true << false;
        QTest::newRow("microphone fails, ignored") << 2 << true << true;
    }

    void reconnectionGapRespectsWhatHappensMeanwhile()
    {
        QFETCH(int, meanwhile);
        QFETCH(bool, micOn);
        QFETCH(bool, live);
        VoiceRoomConfig config = fastConfig();
        // Short enough for the test, yet long enough to act inside it. The wait of 250 ms below is
        // more than twice the gap.
        config.reconnectRepublishGap = 120ms;
        auto holder = room(config);
        RoomClient &c = *holder;
        seated(c, true);
        // Set before the event, because the first half of the republication runs inside
        // raiseReconnected(). Its failure leaves the microphone live and puts up no banner.
        if (meanwhile == 2)
            voice->failMic = true;
        voice->raiseReconnected();
        // The toggle finds the flag on and so turns it off; when the gap ends, the republication
        // has to look at the flag again and give up.
        if (meanwhile == 0)
            await(c->toggleMic());
        else if (meanwhile == 1)
            c.seam().setLeaving(true);
        QTest::qWait(250);
        QVERIFY(!voice->log.contains("mic on"));
        QCOMPARE(voice->localParticipant()->microphoneEnabled(), live);
        QCOMPARE(c->voice().micOn(), micOn);
        QVERIFY(c->banners().errorText().isEmpty());
    }

    void soundSwitchTouchesOnlyTheAudioThere()
    {
        auto holder = room();
        RoomClient &c = *holder;
        seated(c, false);
        // The second argument is the number of publications, named a0, a1 and so on within each
        // participant. Two for "a" and one for "b" make three tracks to unsubscribe.
        voice->addRemote("a", 2);
        voice->addRemote("b", 1);
        await(c->toggleSound());
        QVERIFY(!c->voice().soundOn());
        QCOMPARE(voice->log,
                 (QStringList{"unsubscribe a/a0", "unsubscribe a/a1", "unsubscribe b/a0"}));

        // Sound off is silence, also for someone who publishes afterwards.
        QVERIFY(!voice->autoSubscribe());
        ScriptedVoiceClient::Remote *late = voice->addRemote("c", 1);
        QVERIFY(!late->publications[0]->subscribed());
        voice->log.clear();
        await(c->toggleSound());
        QVERIFY(c->voice().soundOn());
        QCOMPARE(voice->log, (QStringList{"subscribe a/a0", "subscribe a/a1", "subscribe b/a0",
                                          "subscribe c/a0"}));
        QVERIFY(voice->autoSubscribe());
        QVERIFY(voice->addRemote("d", 1)->publications[0]->subscribed());
        // After the switch is back on, no track may be left behind, whether it was there from the
        // start, came while sound was off, or came afterwards.
        for (const auto &r : voice->remotes)
            for (const auto &p : r->publications)
                QVERIFY(p->subscribed());
        const QList<QJsonObject> sent{{{"soundMuted", true}}, {{"soundMuted", false}}};
        QCOMPARE(audioStates(c), sent);
    }

    // A failed switch must leave the flag and the client's auto-subscribe setting as they were. If
    // they parted, someone who joined later would be heard with sound off, or be silent with sound
    // on.
    void aFailedSoundSwitchKeepsWhatLaterAudioGets_data()
    {
        QTest::addColumn<bool>("soundOnBefore");
        QTest::newRow("switching off") << true;
        QTest::newRow("switching on") << false;
    }
    void aFailedSoundSwitchKeepsWhatLaterAudioGets()
    {
        QFETCH(bool, soundOnBefore);
        auto holder = room();
        RoomClient &c = *holder;
        seated(c, false);
        c.seam().voice([&](VoiceData &d) { d.soundOn = soundOnBefore; });
        // The flag above was written directly, so the client's setting is brought in line by hand
        // before anyone joins.
        c->liveRoom()->setAutoSubscribe(soundOnBefore);
        voice->addRemote("a", 1);
        voice->failTracks = true;
        await(c->toggleSound());
        QCOMPARE(c->voice().soundOn(), soundOnBefore);
        QCOMPARE(voice->autoSubscribe(), soundOnBefore);
        // Someone new is the real test: their track follows the setting as it was before the
        // failed switch.
        QCOMPARE(voice->addRemote("b", 1)->publications[0]->subscribed(), soundOnBefore);
    }

    void ownSpeakingFollowsTheVoiceClient()
    {
        auto holder = room();
        RoomClient &c = *holder;
        seated(c, true);
        QSignalSpy told(&c->voice(), &RoomTopic::changed);
        // The user's own level comes from the local client, without the round trip to the server
        // that activeSpeakers depends on.
        voice->raiseLocalSpeaking(true);
        QVERIFY(c->voice().localSpeaking());
        QCOMPARE(told.count(), 1);
        // The server's list is its own: my flag does not enter it.
        QVERIFY(c->voice().activeSpeakers().isEmpty());
        voice->raiseLocalSpeaking(false);
        QVERIFY(!c->voice().localSpeaking());

        // Not while leaving.
        c.seam().setLeaving(true);
        voice->raiseLocalSpeaking(true);
        QVERIFY(!c->voice().localSpeaking());
    }

    // The ring needs a live microphone, an unmuted seat and one of two signs of speech: the local
    // level or the server's list. The last two rows give both signs and still expect no ring.
    void myStageSeatRingsWhileISpeak_data()
    {
        QTest::addColumn<bool>("micOn");
        QTest::addColumn<bool>("mutedByStaff");
        QTest::addColumn<bool>("localSpeaking");
        QTest::addColumn<bool>("serverNamesMe");
        QTest::addColumn<bool>("ringing");
        QTest::newRow("quiet") << true << false << false << false << false;
        QTest::newRow("my own level, before the server") << true << false << true << false << true;
        QTest::newRow("the server names me") << true << false << false << true << true;
        QTest::newRow("microphone off") << false << false << true << true << false;
        QTest::newRow("seat muted by staff") << true << true << true << true << false;
    }
    void myStageSeatRingsWhileISpeak()
    {
        QFETCH(bool, micOn);
        QFETCH(bool, mutedByStaff);
        QFETCH(bool, localSpeaking);
        QFETCH(bool, serverNamesMe);
        QFETCH(bool, ringing);
        auto holder = room();
        RoomClient &c = *holder;
        seated(c, micOn, mutedByStaff);
        voice->raiseLocalSpeaking(localSpeaking);
        // An empty list is raised too, so that the server's view is explicit in every row.
        voice->raiseSpeakers(serverNamesMe ? QStringList{kMe} : QStringList{});
        const SeatEntry &mine = c->seats().seats().first();
        QCOMPARE(stageSeatLook(*c.state, mine, 80).speaking, ringing);
    }

    // seated() is not called, so there is no voice connection. The switch still changes the flag
    // and tells the channel, and the lack of a connection is not an error.
    void soundSwitchWorksWithoutVoice()
    {
        auto holder = room();
        RoomClient &c = *holder;
        QVERIFY(!c->voice().connected());
        await(c->toggleSound());
        QVERIFY(!c->voice().soundOn());
        QVERIFY(c->banners().errorText().isEmpty());
        const QList<QJsonObject> sent{{{"soundMuted", true}}};
        QCOMPARE(audioStates(c), sent);
    }

    // The modes are checked on a fresh room, before any sound has been played. The music player is
    // the one that differs from the three effect players.
    void playersAreConfigured()
    {
        auto holder = room();
        RoomClient &c = *holder;
        QCOMPARE(c.seam().musicPlayer()->releaseMode(), audio::ReleaseMode::Stop);
        QCOMPARE(c.seam().privateSfxPlayer()->releaseMode(), audio::ReleaseMode::Release);
        QCOMPARE(c.seam().mentionSfxPlayer()->releaseMode(), audio::ReleaseMode::Release);
        QCOMPARE(c->entrancePlayer()->releaseMode(), audio::ReleaseMode::Release);
    }

    // An empty file name means that the player was given no source. The private sound ignores the
    // sound switch, while the mention sound follows it; a private message sent by the user makes
    // no sound. Volume 0.0 marks rows where nothing is played and no volume is checked.
    void privateAndMentionSounds_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<bool>("soundOn");
        QTest::addColumn<QString>("privateSound");
        QTest::addColumn<QString>("mentionSound");
        QTest::addColumn<double>("volume");
        const QJsonObject fromPeer{{"fromId", "peer"}};
        const QJsonObject mention{{"fromNickname", "نور"}, {"body", "أهلاً"}};
        QTest::newRow("private") << "chat:private_notify" << fromPeer << true << "sfx_private.wav"
                                 << "" << 0.65;
        QTest::newRow("private, sound off")
            << "chat:private_notify" << fromPeer << false << "sfx_private.wav"
            << "" << 0.65;
        QTest::newRow("private from myself")
            << "chat:private_notify" << QJsonObject{{"fromId", kMe}} << true << ""
            << "" << 0.0;
        QTest::newRow("mention") << "chat:mention" << mention << true << ""
                                 << "sfx_mention.wav" << 0.9;
        QTest::newRow("mention, sound off") << "chat:mention" << mention << false << ""
                                            << "" << 0.0;
    }

    void privateAndMentionSounds()
    {
        QFETCH(QString, event);
        QFETCH(QJsonObject, payload);
        QFETCH(bool, soundOn);
        QFETCH(QString, privateSound);
        QFETCH(QString, mentionSound);
        QFETCH(double, volume);
        auto holder = room();
        RoomClient &c = *holder;
        c.seam().voice([&](VoiceData &d) { d.soundOn = soundOn; });
        // The event comes in through the channel, so it takes the same path to the listener as one
        // from a server.
        c.channel->push(event, payload);
        // Played where there is a sound device; either way the player took the sound.
        QTest::qWait(50);
        // A player without a source has an empty URL, which turns into an empty file name and
        // matches the empty columns.
        QCOMPARE(QFileInfo(c.seam().privateSfxPlayer()->source().toLocalFile()).fileName(),
                 privateSound);
        QCOMPARE(QFileInfo(c.seam().mentionSfxPlayer()->source().toLocalFile()).fileName(),
                 mentionSound);
        if (volume > 0) {
            // At most one sound is expected in a row, so an empty private name means that the
            // mention player is the one to check.
            audio::AudioPlayer *player =
                privateSound.isEmpty() ? c.seam().mentionSfxPlayer() : c.seam().privateSfxPlayer();
            QCOMPARE(player->volume(), volume);
            // The name alone would also match a missing file; this shows that the sound exists on
            // disk.
            QVERIFY(QFileInfo(player->source().toLocalFile()).isFile());
        }
        // Both mention rows reach this check, so the notice appears even when the sound is off.
        if (event == QLatin1String("chat:mention"))
            QCOMPARE(bidi::withoutControls(c->banners().micNotice()),
                     QStringLiteral("🔔 نور عملك منشن: أهلاً"));
        QCOMPARE(c.seam().musicPlayer()->source(), QUrl()); // the music player is not used
    }
};

// As Q_OBJECT is used inside this .cpp file, the .moc include has to come after the class.
QTEST_MAIN(TstRoomVoiceEvents)
#include "tst_room_voice_events.moc"
