// Shared music between clients on the backend double's real channel: a DJ's built-in track,
// local file and links reach a listener, whose player really plays them to the null sink; a
// late joiner picks up the current track; a visitor cannot broadcast; the DJ's pause, and
// another staff member's, reach the room. The DJ's own player plays silently, so what the sink
// hears is the listener's.

#include "room/state/voice_room_state.h"
#include "tests/music/music_fixture.h"

#include <QTest>

using namespace tilmo;
using namespace tilmo::test;
using audio::AudioPlayer;

class TstMusicRoom : public QObject
{
    Q_OBJECT
    PulseNullSink sink;
    BackendDouble backend;
    QTemporaryDir files;
    QString localTone;

    std::unique_ptr<RoomClient> dj()
    {
        auto client = enterMusicRoom(backend, staffSignIn(backend));
        client->state->setMusicVolumeExactly(0); // the sink hears only the others
        return client;
    }
    std::unique_ptr<RoomClient> listener(const QString &nickname = QStringLiteral("سامع"))
    {
        return enterMusicRoom(backend, signIn(backend, nickname));
    }
    // Waits until `c` has started a new state from the room (its id moved past `before`).
    static bool startedAfter(RoomClient &c, std::optional<qint64> before)
    {
        return waitUntil([&] {
            return c->music().lastSyncedId() && c->music().lastSyncedId() != before &&
                   c.seam().musicPlayer()->state() == AudioPlayer::State::Playing;
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        startMusicLab(sink);
        QVERIFY(backend.start());
        QString why;
        QVERIFY2(sink.startListening(&why), qPrintable(why));
        localTone = writeFile(files, "local_tone.wav", wavTone(3, 494));
    }

    void init() { backend.reset(); }

    void aListenerHearsWhatTheDjPlays_data()
    {
        QTest::addColumn<QString>("kind"); // asset, file, link, streaming
        QTest::addColumn<QString>("sentKind");
        QTest::addColumn<bool>("resolved"); // the server turned a streaming link into a tone
        QTest::newRow("built-in track") << "asset"
                                        << "asset" << false;
        QTest::newRow("local file") << "file"
                                    << "bytes" << false;
        QTest::newRow("plain link") << "link"
                                    << "url" << false;
        QTest::newRow("streaming-site link") << "streaming"
                                             << "url" << true;
    }

    void aListenerHearsWhatTheDjPlays()
    {
        QFETCH(QString, kind);
        QFETCH(QString, sentKind);
        QFETCH(bool, resolved);
        auto theDj = dj();
        auto ear = listener();
        PlayerStarts earStarts(ear->seam().musicPlayer());
        const std::optional<qint64> before = (*ear)->music().lastSyncedId();
        // Let start-up sounds (the listener's entrance) fade first.
        sink.waitForSilence(200, 3000);
        const qint64 pressed = sink.now();

        if (kind == "asset") {
            await((*theDj)->playMusicAt(1));
        } else if (kind == "file") {
            await((*theDj)->addSongs({musicTrackForFile(localTone)}));
        } else if (kind == "link") {
            // A plain link the listener's player fetches from the double.
            const QString link = backend.url() + QStringLiteral("/media/music/1.wav");
            await((*theDj)->addSongs({*musicTrackForLink(link, QStringLiteral("لحن"))}));
        } else {
            await((*theDj)->addSongs(
                {*musicTrackForLink("https://youtu.be/abc", QStringLiteral("من يوتيوب"))}));
        }
        QVERIFY(startedAfter(*ear, before));
        QCOMPARE(earStarts.count(), 1);
        QVERIFY2(sink.waitForSound(pressed), "the listener's sink heard nothing");

        const MusicTopic &heard = (*ear)->music();
        QVERIFY(heard.playing());
        QCOMPARE(heard.djNickname(), (*theDj)->session().nickname());
        const QString url = ear->seam().musicPlayer()->source().toString();
        if (kind == "asset")
            QVERIFY2(url.endsWith("velora_master.wav"), qPrintable(url));
        if (kind == "link" || resolved)
            QVERIFY2(url.startsWith(backend.url() + "/media/music/"), qPrintable(url));

        const QList<QJsonObject> sent = broadcastsFrom(backend, (*theDj)->session().id());
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().value("kind").toString(), sentKind);
        // The DJ plays the resolved link too, and is shown as the DJ on both sides.
        if (resolved) {
            QTRY_COMPARE(theDj->seam().musicPlayer()->state(), AudioPlayer::State::Playing);
            QCOMPARE((*theDj)->music().title(), QStringLiteral("من يوتيوب"));
        }
        QCOMPARE((*theDj)->music().djNickname(), (*theDj)->session().nickname());
        await(theDj->seam().musicPlayer()->stop());
        await(ear->seam().musicPlayer()->stop());
    }

    void aLateJoinerPicksUpTheCurrentTrack()
    {
        auto theDj = dj();
        await((*theDj)->playMusicAt(0));
        QTRY_VERIFY(!broadcastsFrom(backend, (*theDj)->session().id()).isEmpty());
        auto late = listener(QStringLiteral("متأخر"));
        QTRY_COMPARE(late->seam().musicPlayer()->state(), AudioPlayer::State::Playing);
        QVERIFY(late->seam().musicPlayer()->source().toString().endsWith("velora_owner.wav"));
        QCOMPARE((*late)->music().title(), QStringLiteral("TILMO Velora Theme"));
        QVERIFY((*late)->music().playing());
        await(theDj->seam().musicPlayer()->stop());
        await(late->seam().musicPlayer()->stop());
    }

    void visitorsCannotBroadcast_data()
    {
        QTest::addColumn<bool>("clientThinksStaff"); // the client's own check bypassed
        QTest::newRow("a visitor plays for himself") << false;
        QTest::newRow("the server refuses a visitor") << true;
    }

    void visitorsCannotBroadcast()
    {
        QFETCH(bool, clientThinksStaff);
        auto visitor = enterMusicRoom(backend, signIn(backend, QStringLiteral("زائر")));
        auto ear = listener();
        QCOMPARE((*visitor)->presence().myRole(), RoomRole::Visitor);
        if (clientThinksStaff)
            visitor->seam().presence([](PresenceData &d) { d.myRole = RoomRole::Admin; });
        (*visitor)->setMusicVolumeExactly(0);
        await((*visitor)->playMusicAt(0));
        // It plays on the visitor's own player in either case.
        QCOMPARE(visitor->seam().musicPlayer()->state(), AudioPlayer::State::Playing);
        if (clientThinksStaff) {
            QTRY_COMPARE((*visitor)->banners().errorText(), QStringLiteral("ليس لديك صلاحية"));
            // Nobody is shown as the room's DJ when the room never heard of it.
            QCOMPARE((*visitor)->music().djNickname(), std::nullopt);
        } else {
            QTest::qWait(300);
            QCOMPARE(broadcastsFrom(backend, (*visitor)->session().id()).size(), 0);
            QCOMPARE((*visitor)->music().djNickname(), std::nullopt);
        }
        QCOMPARE(ear->seam().musicPlayer()->state(), AudioPlayer::State::Stopped);
        QVERIFY(!(*ear)->music().playing());
        await(visitor->seam().musicPlayer()->stop());
    }

    void theDjsPauseReachesTheRoom()
    {
        auto theDj = dj();
        auto ear = listener();
        const std::optional<qint64> before = (*ear)->music().lastSyncedId();
        await((*theDj)->playMusicAt(0));
        QVERIFY(startedAfter(*ear, before));
        await((*theDj)->pauseMusic(MusicPauseReach::BroadcastSwitch));
        QTRY_COMPARE(ear->seam().musicPlayer()->state(), AudioPlayer::State::Paused);
        QVERIFY(!(*ear)->music().playing());
        // A pause keeps what plays and who plays it.
        QCOMPARE((*ear)->music().title(), QStringLiteral("TILMO Velora Theme"));
        QCOMPARE((*ear)->music().djNickname(), (*theDj)->session().nickname());
        // The DJ's own pause echoed back changes nothing there.
        QTest::qWait(100);
        QCOMPARE(theDj->seam().musicPlayer()->state(), AudioPlayer::State::Paused);
        await(ear->seam().musicPlayer()->stop());
        await(theDj->seam().musicPlayer()->stop());
    }

    // Staff pause the room's music whoever plays it: a master's pause on the card stops the
    // DJ's track for the DJ and for every listener.
    void staffPauseAnotherDjsTrack()
    {
        auto theDj = dj();
        auto staff = enterMusicRoom(backend, signIn(backend, {}, QStringLiteral("sara_admin"),
                                                    QStringLiteral("admin-pass")));
        (*staff)->setMusicVolumeExactly(0);
        auto ear = listener();
        const std::optional<qint64> before = (*ear)->music().lastSyncedId();
        await((*theDj)->playMusicAt(0));
        QVERIFY(startedAfter(*ear, before));
        QVERIFY(startedAfter(*staff, before));
        await((*staff)->pauseMusic(MusicPauseReach::BroadcastSwitch));
        QTRY_COMPARE(ear->seam().musicPlayer()->state(), AudioPlayer::State::Paused);
        QTRY_COMPARE(theDj->seam().musicPlayer()->state(), AudioPlayer::State::Paused);
        QVERIFY(!(*theDj)->music().playing());
        QVERIFY(!(*ear)->music().playing());
        QCOMPARE(broadcastsFrom(backend, (*staff)->session().id()),
                 (QList<QJsonObject>{QJsonObject{{"action", "pause"}}}));
        await(ear->seam().musicPlayer()->stop());
        await(theDj->seam().musicPlayer()->stop());
        await(staff->seam().musicPlayer()->stop());
    }
};

QTEST_MAIN(TstMusicRoom)
#include "tst_music_room.moc"
