// The room music player on one client: the playlist and its wrapping index, what plays and
// what is sent for each role, switch and kind of track, the share limit of local files, the
// follow-up at a track's end, the room's music states as they arrive, and who may pause the
// room. The player really plays, to a null sink; the room channel is a fake that records.

#include "room/desktop/music_card.h"
#include "room/state/voice_room_state.h"
#include "tests/music/music_fixture.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QTest>

#include <random>

using namespace tilmo;
using namespace tilmo::test;
using audio::AudioPlayer;

namespace {

// The name the test user signs in with; shared tracks must later show it as the DJ's nickname.
// This text and the three below are UTF-8 bytes, so each use goes through QString::fromUtf8 before
// it is compared.
constexpr const char *kMe = "نور";
constexpr const char *kPreparing = "جارٍ تجهيز الصوت من الرابط... ⏳";
constexpr const char *kLinkRefused = "روابط يوتيوب وساوند كلاود تتطلب تفعيل بث الغرفة للمشرفين";
constexpr const char *kTooLarge = "الملف أكبر من 10 ميجا أو غير مدعوم للبث؛ سيتم تشغيله عندك فقط";

// Reduces a local source to its bare file name, so expectations need not know the directory of the
// bundle or of the temporary files. A source that is not local comes back as its whole address,
// and so never equals a bare name by accident.
QString fileNameOf(const QUrl &source)
{
    return source.isLocalFile() ? QFileInfo(source.toLocalFile()).fileName() : source.toString();
}

// The broadcast acknowledgements fail with `error`; everything else is answered as usual.
void failBroadcasts(FakeChannel &channel, const QString &error)
{
    // The responder is stored in the channel it refers to, so the captured reference lives as long
    // as the function does. `error` is copied because the caller passes a temporary.
    channel.responder = [&channel, error](const QString &event, const QJsonObject &,
                                          socketio::SocketChannel::AckCallback callback) {
        // Only "music:broadcast" is refused. Other events still get an ok reply with data of the
        // shape they expect, so a failure seen in the test comes from the broadcast alone.
        const QJsonObject reply =
            event == QLatin1String("music:broadcast")
                ? QJsonObject{{"ok", false}, {"error", error}}
                : QJsonObject{{"ok", true}, {"data", FakeChannel::emptyAnswer(event)}};
        // An acknowledgement is a list of arguments, hence the array around the single reply
        // object.
        answerLater(&channel, callback, QJsonArray{reply});
    };
}

} // namespace

// Qt Test runs the private slots in order, and each `_data` slot supplies the rows for the slot of
// the same name. The sound server, the backend double and the tone files are shared by all the
// tests, while each test builds its own room, so playlist, role and recorded traffic start afresh.
class TstMusicPlayer : public QObject
{
    Q_OBJECT
    PulseNullSink sink;
    // One server for the whole run: started in initTestCase and reset in init before each row, so
    // overrides left by one row do not reach the next.
    BackendDouble backend;
    // The directory is deleted with this object, so the paths below stay valid through the last
    // test.
    QTemporaryDir files;
    QString toneA; // short local files, so their ends come quickly
    QString toneB;
    // Eight seconds, long enough that the track is still playing while a test looks at it.
    QString longTone;

    // Builds a client that has finished starting and has sent nothing yet as far as the test can
    // see. Role and broadcast switch are written straight into the state through the seam instead
    // of arriving from the server. The caller must keep the returned pointer: the references the
    // tests take as `c` point into it.
    std::unique_ptr<RoomClient> room(RoomRole role = RoomRole::Visitor, bool broadcast = true,
                                     VoiceRoomConfig config = fastConfig())
    {
        auto client = RoomClient::onFakeChannel(signIn(backend, QString::fromUtf8(kMe)),
                                                roomOne(backend), std::move(config));
        // Start-up has to settle before the state is overwritten below; otherwise data still
        // arriving could replace the role or the switch that the test asked for.
        settleStartUp(*client);
        RoomTestSeam seam = client->seam();
        seam.holdStill();
        seam.presence([&](PresenceData &d) { d.myRole = role; });
        seam.music([&](MusicData &d) { d.broadcast = broadcast; });
        // Both lists are cleared together because broadcastsOn pairs them by position: entry i of
        // `payloads` belongs to entry i of `emitted`. Start-up traffic would otherwise count as
        // the test's own.
        client->channel->emitted.clear();
        client->channel->payloads.clear();
        return client;
    }

    static MusicTrack fileTrack(const QString &path) { return musicTrackForFile(path); }

    // An audio file served by the double. playingFollowsThePlayer overrides this same path to
    // delay or fail it, so the two must stay equal.
    QString mediaUrl() const { return backend.url() + QStringLiteral("/media/music/1.wav"); }

    // Waits for the start to finish, not for the track to end, so the player's state can be
    // checked straight after it.
    static void play(RoomClient &c, int index) { await(c->playMusicAt(index)); }

    // Another DJ's state for a built-in track.
    static QJsonObject roomState(const QJsonValue &id, const QString &src = "velora_owner.wav")
    {
        // A complete state for something playing. Tests replace `kind` and `src` or add `base64`
        // to get the other forms.
        QJsonObject s{
            {"playing", true},  {"paused", false}, {"djId", "dj-1"}, {"djNickname", "ديجي"},
            {"title", "Theme"}, {"kind", "asset"}, {"src", src}};
        // Undefined means a state with no `id` key at all. Text is put in as it is, which lets
        // receivedStates compare 17 with "17".
        if (!id.isUndefined())
            s.insert("id", id);
        return s;
    }

private Q_SLOTS:
    // Runs once, before the first test; the sound server or the backend failing here ends the run
    // early.
    void initTestCase()
    {
        // This comes before any room is made, since it installs the scripted voice client factory
        // that rooms use and checks that there is an output device.
        startMusicLab(sink);
        QVERIFY(backend.start());
        // whatPlaysAndWhatIsSent builds the same 0.35 s, 440 Hz tone again to compare with the
        // bytes sent, so length and pitch must match there.
        toneA = writeFile(files, "tone_a.wav", wavTone(0.35, 440));
        toneB = writeFile(files, "tone_b.wav", wavTone(0.35, 660));
        longTone = writeFile(files, "long.wav", wavTone(8, 330));
    }

    // Runs before each data row as well as before each plain test.
    void init() { backend.reset(); }

    // The order matters beyond this test: others use index 0 for the Velora theme and 1 for the
    // lounge beat, and expect the first added track at index 2.
    void playlistStartsWithTheBuiltInTracks()
    {
        auto holder = room();
        RoomClient &c = *holder;
        const QList<MusicTrack> tracks = c->music().allTracks();
        QCOMPARE(tracks.size(), 2);
        QCOMPARE(tracks[0].title(), QStringLiteral("TILMO Velora Theme"));
        QCOMPARE(tracks[0].src(), QStringLiteral("velora_owner.wav"));
        QCOMPARE(tracks[1].title(), QStringLiteral("Master Lounge Beat"));
        QCOMPARE(tracks[1].kind(), QStringLiteral("asset"));
        // Nothing has been played yet, so the title on show is that of the track at the starting
        // index, 0.
        QCOMPARE(c->music().shownTitle(), QStringLiteral("TILMO Velora Theme"));
        // Both are real files of the bundle that the player can play.
        for (const MusicTrack &t : tracks) {
            // Goes to the player directly, so this proves the files playable without involving the
            // playlist or the broadcast rules.
            await(c.seam().musicPlayer()->playAsset(t.src(), 0.1));
            QCOMPARE(c.seam().musicPlayer()->state(), AudioPlayer::State::Playing);
        }
        await(c.seam().musicPlayer()->stop());
    }

    // The prefix of `source` picks the function under test: "f:" for a file, "l:" for a link. A
    // title of "-" means that no track may come back, and the src and kind of that row are not
    // looked at.
    void addedTracksFromFilesAndLinks_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("src");
        QTest::addColumn<QString>("kind");
        QTest::newRow("file with slashes") << "f:/home/me/Songs/one.mp3"
                                           << ""
                                           << "one.mp3"
                                           << "/home/me/Songs/one.mp3"
                                           << "file";
        // The title is what follows the last separator, and a backslash counts as one even where
        // the platform's own separator is a slash.
        QTest::newRow("file with backslashes") << "f:C:\\Music\\ليالي.wav"
                                               << ""
                                               << "ليالي.wav"
                                               << "C:\\Music\\ليالي.wav"
                                               << "file";
        // Nothing follows the last slash, so the title is empty, yet a track is still made with
        // its path unchanged.
        QTest::newRow("path ending in a separator") << "f:/tmp/songs/"
                                                    << ""
                                                    << ""
                                                    << "/tmp/songs/"
                                                    << "file";
        QTest::newRow("link and name, trimmed") << "l:  https://cdn.example/a.mp3 "
                                                << " أغنيتي "
                                                << "أغنيتي"
                                                << "https://cdn.example/a.mp3"
                                                << "url";
        // A name of nothing but spaces is blank after trimming, so a default title takes its
        // place. A blank link, in the next row, gives no track even though it has a name.
        QTest::newRow("link without a name") << "l:https://youtu.be/x"
                                             << "   "
                                             << "أغنية من الرابط"
                                             << "https://youtu.be/x"
                                             << "url";
        QTest::newRow("blank link") << "l:   "
                                    << "name"
                                    << "-"
                                    << ""
                                    << "";
    }

    void addedTracksFromFilesAndLinks()
    {
        QFETCH(QString, source);
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QString, src);
        QFETCH(QString, kind);
        // Cuts the two-character prefix and nothing else: "f:C:\Music\x.wav" becomes
        // "C:\Music\x.wav", keeping the drive's own colon.
        const QString value = source.mid(2);
        std::optional<MusicTrack> track;
        if (source.startsWith("f:"))
            track = musicTrackForFile(value);
        else
            track = musicTrackForLink(value, name);
        if (title == "-") {
            // Leaves before the checks below, which read through the optional.
            QVERIFY(!track);
            return;
        }
        QVERIFY(track);
        QCOMPARE(track->title(), title);
        QCOMPARE(track->src(), src);
        QCOMPARE(track->kind(), kind);
    }

    // The site is looked for inside the whole text and without regard to case, so neither a scheme
    // nor a position at the start is needed. The hyphen in "you-tube" is enough to make it a
    // different site.
    void streamingSiteLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("streaming");
        QTest::newRow("youtube") << "https://www.youtube.com/watch?v=abc" << true;
        QTest::newRow("short link, any case") << "HTTPS://YOUTU.BE/abc" << true;
        QTest::newRow("soundcloud") << "https://soundcloud.com/a/b" << true;
        QTest::newRow("anywhere in the text") << "see m.youtube.com/x" << true;
        QTest::newRow("plain mp3") << "https://cdn.example/song.mp3" << false;
        QTest::newRow("look-alike") << "https://you-tube.example/x" << false;
    }

    void streamingSiteLinks()
    {
        QFETCH(QString, link);
        QFETCH(bool, streaming);
        QCOMPARE(isStreamingSiteLink(link), streaming);
    }

    // The playlist here has four tracks, two built in and two added. 9 wraps to 1 (9 - 8) and -6
    // to 2 (-6 + 8). The negative rows matter because `%` in C++ keeps the sign: -6 % 4 is -2,
    // which is no index.
    void indexWrapsAroundThePlaylist_data()
    {
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("played");
        QTest::newRow("-1 is the last") << -1 << 3;
        QTest::newRow("n is the first") << 4 << 0;
        QTest::newRow("far past the end") << 9 << 1;
        QTest::newRow("far before the start") << -6 << 2;
        QTest::newRow("inside") << 2 << 2;
    }

    void indexWrapsAroundThePlaylist()
    {
        QFETCH(int, requested);
        QFETCH(int, played);
        auto holder = room();
        RoomClient &c = *holder;
        // Writing the list through the seam adds tracks without starting one; addSongs would play
        // the first of them.
        c.seam().music([&](MusicData &d) {
            d.addedTracks = {fileTrack(longTone), fileTrack(toneA)};
        });
        play(c, requested);
        QCOMPARE(c->music().trackIndex(), played);
        QVERIFY(c->music().playing());
        const QString expected = c->music().allTracks().at(played).src();
        // Compares just the end of the address, since an asset and an added file lie in different
        // directories.
        QVERIFY2(
            c.seam().musicPlayer()->source().toString().endsWith(QFileInfo(expected).fileName()),
            qPrintable(c.seam().musicPlayer()->source().toString()));
        await(c->toggleMusicMutedForMe()); // stops it
    }

    // Covers all combinations of role, switch and kind of track, sixteen rows. What is sent
    // depends on role and switch together, what plays here on the kind alone.
    void whatPlaysAndWhatIsSent_data()
    {
        QTest::addColumn<bool>("staff");
        QTest::addColumn<bool>("broadcast");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("playsHere");
        QTest::addColumn<QString>("sent"); // the broadcast's kind, "" for none
        QTest::addColumn<QString>("banner");
        const QString refused = QString::fromUtf8(kLinkRefused);
        for (const bool staff : {false, true}) {
            for (const bool broadcast : {true, false}) {
                // Sharing takes both the staff role and the switch. A visitor with the switch on
                // and staff with it off are treated alike: the track plays here and nothing is
                // sent.
                const bool shares = staff && broadcast;
                const QByteArray who = QByteArray(staff ? "staff" : "visitor") +
                                       (broadcast ? ", broadcast on" : ", broadcast off");
                QTest::newRow(who + ", asset")
                    << staff << broadcast << "asset" << true << (shares ? "asset" : "") << "";
                // A path on this computer means nothing to the others, so a shared file goes out
                // as "bytes" with its contents.
                QTest::newRow(who + ", file")
                    << staff << broadcast << "file" << true << (shares ? "bytes" : "") << "";
                QTest::newRow(who + ", plain link")
                    << staff << broadcast << "url" << true << (shares ? "url" : "") << "";
                // A streaming link does not play here in any row, as the player cannot start from
                // such a page. Shared, it goes out as a "url" for the room; unshared, there is
                // nothing to play and the banner says so.
                QTest::newRow(who + ", streaming link")
                    << staff << broadcast << "streaming" << false << (shares ? "url" : "")
                    << (shares ? QString() : refused);
            }
        }
    }

    void whatPlaysAndWhatIsSent()
    {
        QFETCH(bool, staff);
        QFETCH(bool, broadcast);
        QFETCH(QString, kind);
        QFETCH(bool, playsHere);
        QFETCH(QString, sent);
        QFETCH(QString, banner);
        auto holder = room(staff ? RoomRole::Admin : RoomRole::Visitor, broadcast);
        RoomClient &c = *holder;
        // Something plays before, so a refusal shows that it stopped it.
        await(c.seam().musicPlayer()->playAsset(QStringLiteral("velora_master.wav"), 0.2));
        // The player was started directly and not through playMusicAt, so the state is brought
        // into line by hand. Without it, the later check that a refusal clears `playing` would
        // prove nothing.
        c.seam().music([](MusicData &d) { d.playing = true; });

        const QString link =
            kind == "streaming" ? QStringLiteral("https://youtu.be/abc") : mediaUrl();
        // The link is not blank in either case, so the optional holds a track and may be read.
        MusicTrack track = kind == "asset"  ? c->music().allTracks().at(0)
                           : kind == "file" ? fileTrack(toneA)
                                            : *musicTrackForLink(link, QStringLiteral("Link"));
        if (kind != "asset")
            c.seam().music([&](MusicData &d) { d.addedTracks = {track}; });
        // An added track follows the two built-in ones, hence 2.
        const int index = kind == "asset" ? 0 : 2;
        play(c, index);

        AudioPlayer *player = c.seam().musicPlayer();
        QCOMPARE(player->state() == AudioPlayer::State::Playing, playsHere);
        QCOMPARE(c->banners().errorText(), banner);
        // Polls, because the send may come after playMusicAt has returned.
        QTRY_COMPARE(broadcastsOn(*c.channel).size(), sent.isEmpty() ? 0 : 1);
        if (!sent.isEmpty()) {
            const QJsonObject payload = broadcastsOn(*c.channel).first();
            QCOMPARE(payload.value("action").toString(), QStringLiteral("play"));
            QCOMPARE(payload.value("title").toString(), track.title());
            QCOMPARE(payload.value("kind").toString(), sent);
            // For a file the decoded contents must equal the original byte for byte. The other
            // kinds carry the track's own `src`.
            if (sent == "bytes")
                QCOMPARE(QByteArray::fromBase64(payload.value("base64").toString().toLatin1()),
                         wavTone(0.35, 440));
            else
                QCOMPARE(payload.value("src").toString(), track.src());
        }
        if (kind == "streaming" && sent.isEmpty()) {
            QVERIFY(!c->music().playing()); // refused, and what played has stopped
        } else if (kind == "streaming") {
            // A shared streaming link is pending at this point: the title is the "preparing" text
            // instead of the track's, while index and DJ already point to the new choice. The
            // playable source comes later as a received state, the `fromYtDlp` case in
            // receivedStates.
            QCOMPARE(c->music().title(), QString::fromUtf8(kPreparing));
            QCOMPARE(c->music().djNickname(), QString::fromUtf8(kMe));
            QCOMPARE(c->music().trackIndex(), 2);
        } else {
            QVERIFY(c->music().playing());
            QCOMPARE(c->music().title(), track.title());
            // The nickname tells who plays for the room, so it stays empty when the track is heard
            // here alone.
            QCOMPARE(c->music().djNickname(), sent.isEmpty()
                                                  ? std::nullopt
                                                  : std::optional<QString>(QString::fromUtf8(kMe)));
            // The track played before was started at 0.2, so this shows that the new start sets
            // the room's volume afresh.
            QCOMPARE(player->volume(), c->music().volume());
        }
        await(player->stop());
    }

    // The two sizes sit on either side of 10 x 1024 x 1024 bytes. Their Base64 texts are equally
    // long: both need 3,495,254 groups of four characters, or 13,981,016 in all. A limit checked
    // on the encoded length alone would let the second one through, so the file's size has to
    // decide.
    void sharedFilesUpToTenMebibytes_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("shared");
        QTest::newRow("exactly 10,485,760 bytes") << qint64(10485760) << true;
        QTest::newRow("one byte more") << qint64(10485761) << false;
    }

    void sharedFilesUpToTenMebibytes()
    {
        QFETCH(qint64, size);
        QFETCH(bool, shared);
        // The third argument sets the total size of the file, header included; the next line makes
        // sure of that, since one byte off would test the wrong side of the limit.
        const QByteArray wav = wavTone(0, 0, size);
        QCOMPARE(qint64(wav.size()), size);
        // The size in the name keeps the two rows from writing over each other's file in the
        // shared directory.
        const QString path = writeFile(files, QStringLiteral("big_%1.wav").arg(size), wav);
        auto holder = room(RoomRole::Admin);
        RoomClient &c = *holder;
        // addSongs appends to the playlist and then plays the first track it added.
        await(c->addSongs({fileTrack(path)}));
        QVERIFY(c->music().playing()); // it plays here either way
        QTRY_COMPARE(broadcastsOn(*c.channel).size(), shared ? 1 : 0);
        if (shared) {
            // The largest permitted file fills the constant exactly, which ties the sender's limit
            // in bytes to the receiver's limit in characters, tested in refusedReceivedSources.
            QCOMPARE(broadcastsOn(*c.channel).first().value("base64").toString().size(),
                     kMaxSyncedMusicBase64);
            QCOMPARE(c->music().djNickname(), QString::fromUtf8(kMe));
            QCOMPARE(c->banners().errorText(), QString());
        } else {
            QCOMPARE(c->banners().errorText(), QString::fromUtf8(kTooLarge));
            // Played for this user alone, so nobody is shown as the room's DJ.
            QCOMPARE(c->music().djNickname(), std::nullopt);
            QCOMPARE(c->music().origin(), MusicOrigin::PlayedHere);
        }
        await(c.seam().musicPlayer()->stop());
    }

    void addingThreeFilesPlaysOnlyTheFirst()
    {
        auto holder = room();
        RoomClient &c = *holder;
        // Counting begins before the songs are added, so a short-lived start of a second file
        // would be noticed even though the source at the end is right.
        PlayerStarts starts(c.seam().musicPlayer());
        await(c->addSongs({fileTrack(longTone), fileTrack(toneA), fileTrack(toneB)}));
        QCOMPARE(c->music().addedTracks().size(), 3);
        QCOMPARE(c->music().trackIndex(), 2);
        QCOMPARE(fileNameOf(c.seam().musicPlayer()->source()), QStringLiteral("long.wav"));
        // Leaves time for an unwanted second start to show up before the count is taken.
        QTest::qWait(100);
        QCOMPARE(starts.count(), 1);
        // The others follow with next.
        play(c, c->music().trackIndex() + 1);
        QCOMPARE(fileNameOf(c.seam().musicPlayer()->source()), QStringLiteral("tone_a.wav"));
        await(c.seam().musicPlayer()->stop());
    }

    void aNewerStartWinsQuietly()
    {
        auto holder = room();
        RoomClient &c = *holder;
        // A QCoro task begins running when it is called, so the second start is under way before
        // the first is awaited. Both are awaited so that neither is still running when the room
        // goes away; a task can be moved but not copied.
        QCoro::Task<> first = c->playMusicAt(0);
        QCoro::Task<> second = c->playMusicAt(1);
        await(std::move(first));
        await(std::move(second));
        QCOMPARE(c->music().trackIndex(), 1);
        QCOMPARE(fileNameOf(c.seam().musicPlayer()->source()), QStringLiteral("velora_master.wav"));
        QCOMPARE(c->banners().errorText(), QString()); // the first one's end is no failure
        await(c.seam().musicPlayer()->stop());
    }

    // In `next`, -1 and -2 are marks and not indexes: the music stops, or the expected index is
    // worked out in the test from the seeded generator.
    void endOfTrack_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<bool>("shuffle");
        QTest::addColumn<int>("next"); // -1: the music stops
        // Playlist: two built-in tracks, then tone A (2) and tone B (3).
        QTest::newRow("the next track") << 2 << false << false << 3;
        // The natural end of the last track stops the music, unlike a request for index 4, which
        // playMusicAt wraps to 0.
        QTest::newRow("no wrap at the end") << 3 << false << false << -1;
        QTest::newRow("repeat") << 3 << true << false << 3;
        // With both switches on, repeat decides and the same track starts again.
        QTest::newRow("repeat before shuffle") << 2 << true << true << 2;
        QTest::newRow("shuffle") << 3 << false << true << -2; // the seeded pick
    }

    void endOfTrack()
    {
        QFETCH(int, start);
        QFETCH(bool, repeat);
        QFETCH(bool, shuffle);
        QFETCH(int, next);
        VoiceRoomConfig config = fastConfig();
        // The picks and the generator are held by shared pointers because the config is copied and
        // moved into the room. All copies of the function then advance one generator and write to
        // one list that the test can read.
        auto picks = std::make_shared<std::vector<int>>();
        config.shufflePick = [picks, gen = std::make_shared<std::mt19937>(7)](int bound) {
            const int pick = std::uniform_int_distribution<int>(0, bound - 1)(*gen);
            // Packs the bound and the pick into one number: a pick of 2 out of 4 is stored as 402.
            // The bound shows which range the room asked for, which the resulting index alone
            // would not.
            picks->push_back(bound * 100 + pick);
            return pick;
        };
        auto holder = room(RoomRole::Visitor, true, config);
        RoomClient &c = *holder;
        c.seam().music([&](MusicData &d) {
            d.addedTracks = {fileTrack(toneA), fileTrack(toneB)};
            d.repeat = repeat;
            d.shuffle = shuffle;
        });
        AudioPlayer *player = c.seam().musicPlayer();
        // Both watchers are set up before the start, as a tone of 0.35 s could end before a later
        // one was connected.
        QSignalSpy ended(player, &AudioPlayer::completed);
        PlayerStarts starts(player);
        play(c, start);
        QTRY_VERIFY_WITH_TIMEOUT(ended.size() >= 1, 5000);
        if (next == -1) {
            // Waits for the state to follow the end of the track, then checks that the index
            // stayed and that no second start happened.
            QTRY_VERIFY(!c->music().playing());
            QCOMPARE(c->music().trackIndex(), start);
            QCOMPARE(starts.count(), 1);
            return;
        }
        QTRY_COMPARE(starts.count(), 2);
        if (next == -2) {
            // A fresh generator with the same seed and the same range repeats the first draw. The
            // first pick is the one compared, since a short follow-up can end and draw again.
            std::mt19937 same(7);
            next = std::uniform_int_distribution<int>(0, 3)(same);
            QCOMPARE(picks->front(), 400 + next); // drawn from the whole playlist of 4
        }
        QCOMPARE(c->music().trackIndex(), next);
        QVERIFY(c->music().playing());
        await(c->toggleMusicMutedForMe()); // ends the chain
    }

    // Both rows run as staff with the broadcast switch on, so sending is permitted and the
    // difference lies in where the track came from.
    void aSyncedTracksEndSendsNothing_data()
    {
        QTest::addColumn<bool>("mine");
        QTest::newRow("a track of the room's DJ") << false;
        QTest::newRow("a track I shared") << true;
    }

    void aSyncedTracksEndSendsNothing()
    {
        QFETCH(bool, mine);
        auto holder = room(RoomRole::Admin);
        RoomClient &c = *holder;
        c.seam().music([&](MusicData &d) {
            // The long tone follows the short one, so in the `mine` row the chain rests at index 3
            // while the checks run.
            d.addedTracks = {fileTrack(toneA), fileTrack(longTone)};
        });
        QSignalSpy ended(c.seam().musicPlayer(), &AudioPlayer::completed);
        if (mine) {
            play(c, 2);
        } else {
            QJsonObject s = roomState(41);
            // A "bytes" state carries its own audio. With a 0.35 s tone the end comes quickly,
            // where a built-in track would have to be waited out.
            s.insert("kind", "bytes");
            s.insert("base64", QString::fromLatin1(wavTone(0.35, 440).toBase64()));
            await(c->applySyncedMusic(MusicSyncState(s)));
            QCOMPARE(c->music().origin(), MusicOrigin::FromRoom);
        }
        QTRY_VERIFY_WITH_TIMEOUT(ended.size() >= 1, 5000);
        if (mine) {
            // The DJ goes on with the next track and shares it.
            QTRY_COMPARE(broadcastsOn(*c.channel).size(), 2);
            QCOMPARE(c->music().trackIndex(), 3);
            await(c->toggleMusicMutedForMe());
        } else {
            // Every listener going on by its own playlist would broadcast over the DJ.
            QTRY_VERIFY(!c->music().playing());
            // Gives a wrongly started follow-up time to broadcast before the count is taken.
            QTest::qWait(200);
            QCOMPARE(broadcastsOn(*c.channel).size(), 0);
            // Completed, not Stopped or Playing: the player was left as the track's end left it.
            QCOMPARE(c.seam().musicPlayer()->state(), AudioPlayer::State::Completed);
        }
    }

    void receivedStates_data()
    {
        // States applied in order; what the player and the fields show after the last.
        QTest::addColumn<QJsonArray>("states");
        QTest::addColumn<bool>("mutedForMe");
        QTest::addColumn<int>("starts");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QString>("source"); // the player's source file, "" when untouched
        QTest::addColumn<QJsonValue>("lastId");
        // Has no id, title or source, like a bare pause. The row that uses it shows that the id
        // seen before survives it.
        const QJsonObject pause{{"playing", false}, {"paused", true}, {"djId", "dj-1"}};
        QJsonObject echo = roomState(3);
        // The session's id is not known until the room exists, so "SELF" stands in here and the
        // test swaps in the real one.
        echo.insert("djId", "SELF");
        QJsonObject resolved = echo;
        // Marks a link that the server has turned into something playable. The sender could not
        // play the original link, so this state from "myself" must start the player, unlike a
        // plain echo.
        resolved.insert("fromYtDlp", true);
        QJsonObject bytesWithoutBase64 = roomState(9, "velora_master.wav");
        bytesWithoutBase64.insert("kind", "bytes");

        QTest::newRow("another DJ") << QJsonArray{roomState(5)} << false << 1 << true
                                    << "velora_owner.wav" << QJsonValue(5);
        // The track already plays here, so starting it again would jump back to its beginning. The
        // fields are taken over, but the id is not remembered.
        QTest::newRow("the echo of my own broadcast")
            << QJsonArray{echo} << false << 0 << true << "" << QJsonValue();
        QTest::newRow("my link, resolved by the server")
            << QJsonArray{resolved} << false << 1 << true << "velora_owner.wav" << QJsonValue(3);
        // The state is dropped for the player and for `playing`, and its id is not remembered
        // either, while title and DJ are still shown.
        QTest::newRow("muted for me")
            << QJsonArray{roomState(5)} << true << 0 << false << "" << QJsonValue();
        // A repeated id means the same playback, so the second state must not restart the track.
        QTest::newRow("same id while playing") << QJsonArray{roomState(5), roomState(5)} << false
                                               << 1 << true << "velora_owner.wav" << QJsonValue(5);
        // The same id is skipped only while it plays. After a pause it starts again, which makes
        // two starts with the id still 5.
        QTest::newRow("same id after a pause")
            << QJsonArray{roomState(5), pause, roomState(5)} << false << 2 << true
            << "velora_owner.wav" << QJsonValue(5);
        QTest::newRow("id as text is the number")
            << QJsonArray{roomState(17), roomState("17")} << false << 1 << true
            << "velora_owner.wav" << QJsonValue(17);
        // An id that cannot be read as a number counts as none, so there is nothing to recognise a
        // repeat by and both states start the track. The "no id" row behaves the same way.
        QTest::newRow("id that is no number")
            << QJsonArray{roomState("abc"), roomState("abc")} << false << 2 << true
            << "velora_owner.wav" << QJsonValue();
        QTest::newRow("no id") << QJsonArray{roomState(QJsonValue::Undefined),
                                             roomState(QJsonValue::Undefined)}
                               << false << 2 << true << "velora_owner.wav" << QJsonValue();
        QTest::newRow("bytes without base64 play the asset")
            << QJsonArray{bytesWithoutBase64} << false << 1 << true << "velora_master.wav"
            << QJsonValue(9);
    }

    // Applies the states one after another, each awaited, so a repeated id always meets a player
    // that has finished its previous start.
    void receivedStates()
    {
        QFETCH(QJsonArray, states);
        QFETCH(bool, mutedForMe);
        QFETCH(int, starts);
        QFETCH(bool, playing);
        QFETCH(QString, source);
        QFETCH(QJsonValue, lastId);
        auto holder = room();
        RoomClient &c = *holder;
        const QString me = c->session().id();
        // Set before the first state arrives and written directly, since toggleMusicMutedForMe
        // would also act on the player.
        c.seam().music([&](MusicData &d) { d.mutedForMe = mutedForMe; });
        AudioPlayer *player = c.seam().musicPlayer();
        PlayerStarts counted(player);
        for (const QJsonValue &v : states) {
            QJsonObject s = v.toObject();
            if (s.value("djId") == QLatin1String("SELF"))
                s.insert("djId", me);
            await(c->applySyncedMusic(MusicSyncState(s)));
        }
        QCOMPARE(counted.count(), starts);
        QCOMPARE(c->music().playing(), playing);
        const QJsonObject last = states.last().toObject();
        // The fields follow the last state in all rows, those in which the player was never
        // touched included.
        if (last.value("playing").toBool()) {
            QCOMPARE(c->music().title(), last.value("title").toString());
            QCOMPARE(c->music().djNickname(), last.value("djNickname").toString());
        }
        if (!source.isEmpty()) {
            QCOMPARE(fileNameOf(player->source()), source);
            QCOMPARE(player->state(), AudioPlayer::State::Playing);
        }
        // A null in the table stands for "nothing remembered", so it is turned into an empty
        // optional before comparing.
        QCOMPARE(c->music().lastSyncedId(),
                 lastId.isDouble() ? std::optional<qint64>(lastId.toInteger()) : std::nullopt);
        await(player->stop());
    }

    // Received sources come from another client, so they are checked before they reach the player:
    // an asset must be a known track by bare name, a link must have an accepted scheme, and bytes
    // must be valid Base64 within the limit.
    void refusedReceivedSources_data()
    {
        QTest::addColumn<QJsonObject>("state");
        QJsonObject s = roomState(1);
        // Takes the object by value, so each row alters its own copy and `s` stays a valid state
        // for the next one.
        auto with = [&](QJsonObject o, const char *key, const QJsonValue &v) {
            o.insert(QString::fromLatin1(key), v);
            return o;
        };
        QTest::newRow("a path for an asset") << with(s, "src", "../velora_owner.wav");
        QTest::newRow("a folder for an asset") << with(s, "src", "sub/velora_owner.wav");
        // The name has no path in it, but it is not a track of the playlist, so a well-formed file
        // name is not enough.
        QTest::newRow("another sound of the app") << with(s, "src", "sfx_private.wav");
        QTest::newRow("a file address") << with(with(s, "kind", "url"), "src", "file:///etc/hosts");
        QTest::newRow("another scheme")
            << with(with(s, "kind", "url"), "src", "ftp://media.example/a.wav");
        // Four characters are one more whole Base64 group, so the text is still well formed and is
        // refused for its length alone.
        QTest::newRow("Base64 above the limit")
            << with(with(s, "kind", "bytes"), "base64",
                    QString(kMaxSyncedMusicBase64 + 4, QLatin1Char('A')));
        QTest::newRow("broken Base64") << with(with(s, "kind", "bytes"), "base64", "@@@@not*");
        QTest::newRow("nothing named") << with(with(s, "kind", "url"), "src", "");
    }

    void refusedReceivedSources()
    {
        QFETCH(QJsonObject, state);
        // The refusal is reported as a debug message, and Qt Test fails a test whose expected
        // message never comes. The category therefore has to be on while the state is applied, and
        // is put back afterwards for the other tests.
        QLoggingCategory::setFilterRules(QStringLiteral("tilmo.room.debug=true"));
        auto holder = room();
        RoomClient &c = *holder;
        // Something plays before: the new state stops it first.
        await(c->applySyncedMusic(MusicSyncState(roomState(77, "velora_master.wav"))));
        QCOMPARE(c.seam().musicPlayer()->state(), AudioPlayer::State::Playing);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Music sync error: "));
        await(c->applySyncedMusic(MusicSyncState(state)));
        QLoggingCategory::setFilterRules(QString());
        // Stopped proves that the earlier track was ended before the new source was turned down.
        QCOMPARE(c.seam().musicPlayer()->state(), AudioPlayer::State::Stopped);
        // Nothing plays: the line must not say that the DJ is heard.
        QVERIFY(!c->music().playing());
        // The title of the refused state is kept even though `playing` is off.
        QCOMPARE(c->music().title(), QStringLiteral("Theme"));
        QCOMPARE(c->banners().errorText(), QString()); // nothing is shown
    }

    // A pause and a stop both have `playing` false, and `paused` tells them apart. Echoes of one's
    // own action must change nothing, as it was already carried out here.
    void receivedPauseAndStop_data()
    {
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("fromMe");
        QTest::newRow("pause from the DJ") << true << false;
        QTest::newRow("stop from the DJ") << false << false;
        QTest::newRow("my own pause echoed") << true << true;
        QTest::newRow("my own stop echoed") << false << true;
    }

    void receivedPauseAndStop()
    {
        QFETCH(bool, paused);
        QFETCH(bool, fromMe);
        auto holder = room();
        RoomClient &c = *holder;
        // Starts from a track played by dj-1, so there is a title, a nickname and a running player
        // to keep or to clear.
        await(c->applySyncedMusic(MusicSyncState(roomState(4))));
        const QJsonObject off{{"playing", false},
                              {"paused", paused},
                              {"djId", fromMe ? c->session().id() : QStringLiteral("dj-1")}};
        await(c->applySyncedMusic(MusicSyncState(off)));
        AudioPlayer *player = c.seam().musicPlayer();
        if (fromMe) {
            QVERIFY(c->music().playing());
            QCOMPARE(player->state(), AudioPlayer::State::Playing);
        } else {
            QVERIFY(!c->music().playing());
            QCOMPARE(player->state(),
                     paused ? AudioPlayer::State::Paused : AudioPlayer::State::Stopped);
        }
        // A pause keeps what plays and who plays it; a stop clears both.
        const bool kept = fromMe || paused;
        QCOMPARE(c->music().title(), kept ? std::optional<QString>("Theme") : std::nullopt);
        QCOMPARE(c->music().djNickname(), kept ? std::optional<QString>("ديجي") : std::nullopt);
        await(player->stop());
    }

    // `playback` says how the music began: "shared" with the switch on, "local" with it off,
    // "room" as a received state. The strip asks for the room's reach, which needs the staff role
    // alone; the card and the sheet also need the switch as it is at the moment of the pause.
    void whoPausesTheRoom_data()
    {
        QTest::addColumn<QString>("playback"); // shared, local, room
        QTest::addColumn<bool>("staff");
        QTest::addColumn<bool>("switchAfter"); // the broadcast switch at the pause
        QTest::addColumn<int>("reach");        // 0 the strip's, 1 the card's and the sheet's
        QTest::addColumn<bool>("sent");
        QTest::newRow("DJ, strip") << "shared" << true << true << 0 << true;
        QTest::newRow("DJ, strip, switch now off") << "shared" << true << false << 0 << true;
        QTest::newRow("DJ, card") << "shared" << true << true << 1 << true;
        QTest::newRow("DJ, card, switch now off") << "shared" << true << false << 1 << false;
        // Staff pause the room's music whoever started it; the card and the sheet only with
        // the broadcast switch on.
        QTest::newRow("staff playing alone, strip") << "local" << true << false << 0 << true;
        QTest::newRow("staff playing alone, card, switch now on")
            << "local" << true << true << 1 << true;
        QTest::newRow("staff playing alone, card") << "local" << true << false << 1 << false;
        QTest::newRow("staff listener, strip") << "room" << true << true << 0 << true;
        QTest::newRow("staff listener, card") << "room" << true << true << 1 << true;
        QTest::newRow("staff listener, card, switch off") << "room" << true << false << 1 << false;
        QTest::newRow("visitor listener, card") << "room" << false << true << 1 << false;
        QTest::newRow("visitor listener, strip") << "room" << false << true << 0 << false;
    }

    void whoPausesTheRoom()
    {
        QFETCH(QString, playback);
        QFETCH(bool, staff);
        QFETCH(bool, switchAfter);
        QFETCH(int, reach);
        QFETCH(bool, sent);
        // A "local" row enters with the switch off, so its start is not broadcast; the switch may
        // then be turned on before the pause.
        auto holder = room(staff ? RoomRole::Admin : RoomRole::Visitor, playback != "local");
        RoomClient &c = *holder;
        if (playback == "room")
            await(c->applySyncedMusic(MusicSyncState(roomState(8))));
        else
            play(c, 0);
        QVERIFY(c->music().playing());
        c.seam().music([&](MusicData &d) { d.broadcast = switchAfter; });
        // The start itself may have been broadcast; it is dropped so that the count below covers
        // the pause alone.
        c.channel->emitted.clear();
        c.channel->payloads.clear();
        await(c->pauseMusic(reach == 0 ? MusicPauseReach::Room : MusicPauseReach::BroadcastSwitch));
        QVERIFY(!c->music().playing());
        // The player here pauses in all rows; role, switch and reach decide merely whether the
        // room is told.
        QCOMPARE(c.seam().musicPlayer()->state(), AudioPlayer::State::Paused);
        // Time for a send that should not happen to appear, since an immediate count of zero would
        // say little.
        QTest::qWait(50);
        const QList<QJsonObject> sentNow = broadcastsOn(*c.channel);
        QCOMPARE(sentNow.size(), sent ? 1 : 0);
        if (sent)
            QCOMPARE(sentNow.first(), QJsonObject({{"action", "pause"}}));
        await(c.seam().musicPlayer()->stop());
    }

    // The two rows differ in what is left when the room refuses: a built-in track is already
    // playing here, a streaming link has nothing to fall back on.
    void failedBroadcasts_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("a streaming link") << true;
        QTest::newRow("a built-in track") << false;
    }

    void failedBroadcasts()
    {
        QFETCH(bool, link);
        auto holder = room(RoomRole::Admin);
        RoomClient &c = *holder;
        // Installed after the room has started up, and before the play whose acknowledgement it is
        // to fail.
        failBroadcasts(*c.channel, QStringLiteral("permission denied"));
        if (link)
            await(c->addSongs({*musicTrackForLink("https://youtu.be/q", "Q")}));
        else
            play(c, 0);
        // The server's English error reaches the user as a translated text. It is polled for
        // because the acknowledgement arrives after the start.
        QTRY_COMPARE(c->banners().errorText(), QStringLiteral("ليس لديك صلاحية"));
        // Nobody is shown as the room's DJ; a link is not shown as being prepared.
        QCOMPARE(c->music().djNickname(), std::nullopt);
        if (link) {
            // The "preparing" title set while waiting must be withdrawn, or the link would seem to
            // be on its way for good.
            QCOMPARE(c->music().title(), std::nullopt);
            QVERIFY(!c->music().playing());
        } else {
            QVERIFY(c->music().playing()); // it goes on here
            QCOMPARE(c->music().origin(), MusicOrigin::PlayedHere);
            await(c.seam().musicPlayer()->stop());
        }
    }

    // The music plays, and the card says so, only while the player really plays: a start
    // that is late shows nothing playing until it starts, and a player that fails once shows
    // nothing playing until a later start succeeds, a track's natural follow-up too.
    void playingFollowsThePlayer_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("late start") << "late";
        QTest::newRow("fails once") << "fails";
        QTest::newRow("follow-up fails once") << "follow-up";
    }
    void playingFollowsThePlayer()
    {
        QFETCH(QString, how);
        auto holder = room();
        RoomClient &c = *holder;
        const MusicTrack link = *musicTrackForLink(mediaUrl(), QStringLiteral("Link"));
        c.seam().music([&](MusicData &d) { d.addedTracks = {fileTrack(toneA), link}; });
        // The short tone is at 2 and the link at 3, so the tone's natural follow-up is the link.
        const int linkIndex = 3;
        const QString pressPlay = QStringLiteral("اضغط تشغيل للاستماع");
        const QString playing = QStringLiteral("قيد التشغيل الآن 🎵");
        AudioPlayer *player = c.seam().musicPlayer();
        // The override answers one request with status 500 and is then used up, so the next
        // attempt on the same address gets the real file.
        auto failOnce = [&] {
            backend.post("/__test/override", QJsonObject{{"path", "/media/music/1.wav"},
                                                         {"status", 500},
                                                         {"body", "{}"},
                                                         {"times", 1}});
        };

        if (how == "late") {
            // Something plays first, then the next start waits for its server.
            play(c, 0);
            QVERIFY(c->music().playing());
            // The answer is held back for 1500 ms and the test looks after 500, well inside the
            // wait.
            backend.post(
                "/__test/override",
                QJsonObject{{"path", "/media/music/1.wav"}, {"delayMs", 1500}, {"times", 1}});
            // Kept as a task and not awaited yet, so the state can be examined while the start is
            // still pending.
            QCoro::Task<> late = c->playMusicAt(linkIndex);
            QTest::qWait(500);
            QVERIFY(player->state() != AudioPlayer::State::Playing);
            // The earlier track has been stopped and the new one is not audible yet, so neither
            // may be shown as playing.
            QVERIFY(!c->music().playing());
            QCOMPARE(musicCardStatus(*c.state), pressPlay);
            await(std::move(late));
        } else if (how == "fails") {
            failOnce();
            play(c, linkIndex);
            QVERIFY(!c->banners().errorText().isEmpty());
            QVERIFY(player->state() != AudioPlayer::State::Playing);
            QVERIFY(!c->music().playing());
            QCOMPARE(musicCardStatus(*c.state), pressPlay);
            // The single failure has been spent, so the same index now starts.
            play(c, linkIndex);
        } else {
            // Armed before the tone starts. The tone is a local file and makes no request for that
            // path, so the failure is left for the link that follows it.
            failOnce();
            QSignalSpy ended(player, &AudioPlayer::completed);
            play(c, 2);
            QVERIFY(c->music().playing());
            QTRY_VERIFY_WITH_TIMEOUT(ended.size() >= 1, 5000);
            // The follow-up's start failed: nothing plays, and the card says so.
            QTRY_VERIFY(!c->banners().errorText().isEmpty());
            QVERIFY(player->state() != AudioPlayer::State::Playing);
            QVERIFY(!c->music().playing());
            QCOMPARE(musicCardStatus(*c.state), pressPlay);
            // A start by hand after the failed follow-up, which shows that the failure leaves the
            // player usable.
            play(c, linkIndex);
        }
        // All three ways end here, with the link really playing and the card's text in agreement.
        QCOMPARE(player->state(), AudioPlayer::State::Playing);
        QVERIFY(c->music().playing());
        QCOMPARE(c->music().trackIndex(), linkIndex);
        QCOMPARE(musicCardStatus(*c.state), playing);
        await(player->stop());
    }

    // A file removed since it was added to the playlist is a plain case of this: the track exists,
    // its path does not.
    void aLocalTrackThatCannotPlayIsReported()
    {
        auto holder = room();
        RoomClient &c = *holder;
        await(c.seam().musicPlayer()->playAsset(QStringLiteral("velora_master.wav"), 0.2));
        // As in whatPlaysAndWhatIsSent, the state is matched to the directly started player, so
        // the later check of `playing` sees a real change.
        c.seam().music([&](MusicData &d) {
            d.playing = true;
            d.addedTracks = {fileTrack(files.filePath("missing.mp3"))};
        });
        play(c, 2);
        // The banner names the file, so the user can tell which track of the list failed.
        QVERIFY(c->banners().errorText().contains("missing.mp3"));
        QVERIFY(!c->music().playing()); // what played before was stopped
        // The index stays on the first track instead of moving to 2, the one that could not start.
        QCOMPARE(c->music().trackIndex(), 0);
    }
};

QTEST_MAIN(TstMusicPlayer)
#include "tst_music_player.moc"
