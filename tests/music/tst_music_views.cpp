// The two music players on screen: the desktop card and the standard layout's sheet. Their
// titles and status lines for each state, who sees the broadcast chip, the volume label, what
// the close buttons do, the card's playlist dialog, the sheet showing the room's music only
// after its own controls act, and screenshots of both.

#include "platform/base/bidi_text.h"
#include "platform/ui/app_frame.h"
#include "platform/ui/overlay.h"
#include "room/desktop/music_card.h"
#include "room/room_widgets.h"
#include "room/standard/music_controls.h"
#include "room/standard/music_sheet.h"
#include "room/state/voice_room_state.h"
#include "tests/music/music_fixture.h"

#include <QScrollArea>
#include <QSlider>
#include <QTest>

using namespace tilmo;
using namespace tilmo::test;
using audio::AudioPlayer;

namespace {

// A room that never connects; the players' actions play for this user alone.
std::unique_ptr<OfflineRoom> offline(RoomRole role, bool broadcast = false)
{
    auto room = std::make_unique<OfflineRoom>();
    // The role is written straight into the room's state, since no server is there to grant one.
    // Both views read it from there to decide whether the broadcast chip shows.
    room->seam().presence([&](PresenceData &d) { d.myRole = role; });
    room->seam().music([&](MusicData &d) { d.broadcast = broadcast; });
    return room;
}

// Sets the four fields together, so an argument left out also clears what an earlier call put
// there: without `title` the shared title goes back to none. The track index, volume, broadcast
// switch and added tracks keep their values. It changes the state only; the player neither starts
// nor stops.
void stage(OfflineRoom &room, bool playing, bool muted, std::optional<QString> dj,
           std::optional<QString> title = std::nullopt)
{
    room.seam().music([&](MusicData &d) {
        d.playing = playing;
        d.mutedForMe = muted;
        d.djNickname = dj;
        d.title = title;
    });
}

} // namespace

// One sink serves the whole class, while every test builds its own offline room, so no state
// passes from one test to the next. The `_data` functions feed the test of the same name, which Qt
// runs once per row.
class TstMusicViews : public QObject
{
    Q_OBJECT
    PulseNullSink sink;

private Q_SLOTS:
    // Qt runs this once before the first test, so the lab is ready before any room here is made.
    void initTestCase() { startMusicLab(sink); }

    void statusLines_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("muted");
        // The column is a plain QString and cannot hold "no value", so a dash stands for it. An
        // empty string stays free to mean a DJ whose name is empty, which is a case of its own
        // below.
        QTest::addColumn<QString>("dj"); // "-" for none
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("nothing yet") << false << false << "-"
                                     << "اضغط تشغيل للاستماع"
                                     << "اضغط تشغيل للاستماع";
        QTest::newRow("playing alone") << true << false << "-"
                                       << "قيد التشغيل الآن 🎵"
                                       << "قيد التشغيل الآن 🎵";
        // The DJ is set here but has no name to show, so both views must fall back to the line for
        // playing alone.
        QTest::newRow("empty DJ name") << true << false << ""
                                       << "قيد التشغيل الآن 🎵"
                                       << "قيد التشغيل الآن 🎵";
        QTest::newRow("a DJ plays") << true << false << "ديجي"
                                    << "بث مباشر من ديجي 📡"
                                    << "بث مباشر من ديجي 📡";
        // The room is playing and has a named DJ, so the broadcast line would fit too; mute has to
        // be tested before it. This is the one row where the card and the sheet word the status
        // differently.
        QTest::newRow("muted wins") << true << true << "ديجي"
                                    << "تم كتم الموسيقى لديك 🔇"
                                    << "الموسيقى مكتومة لديك 🔇";
        // The DJ's name outlives a pause, so the name alone must not bring up the broadcast line:
        // `playing` decides first.
        QTest::newRow("paused DJ") << false << false << "ديجي"
                                   << "اضغط تشغيل للاستماع"
                                   << "اضغط تشغيل للاستماع";
    }

    void statusLines()
    {
        QFETCH(bool, playing);
        QFETCH(bool, muted);
        QFETCH(QString, dj);
        QFETCH(QString, card);
        QFETCH(QString, sheet);
        auto room = offline(RoomRole::Admin);
        // Turns the dash back into no DJ. The explicit optional gives both branches of the
        // conditional a common type.
        stage(*room, playing, muted, dj == "-" ? std::nullopt : std::optional<QString>(dj));
        // The comparison is on the visible text: invisible direction marks are removed first, as
        // they would make otherwise equal strings differ.
        QCOMPARE(bidi::withoutControls(musicCardStatus(*room->state)), card);
        QCOMPARE(bidi::withoutControls(musicSheetStatus(*room->state)), sheet);
    }

    void shownTitles_data()
    {
        QTest::addColumn<QString>("title"); // "-" for none
        // Counts only while there is no shared title. In the second row index 0 would give "TILMO
        // Velora Theme", yet the shared title is what shows.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("shown");
        QTest::newRow("before anything plays") << "-" << 0 << "TILMO Velora Theme";
        QTest::newRow("the shared title") << "من الغرفة" << 0 << "من الغرفة";
        // With nothing added the list holds just the two built-in tracks, at 0 and 1. Index 7 is
        // therefore brought down to 1, and -3 in the next row up to 0.
        QTest::newRow("index past the end, clamped") << "-" << 7 << "Master Lounge Beat";
        QTest::newRow("negative index, clamped") << "-" << -3 << "TILMO Velora Theme";
    }

    void shownTitles()
    {
        QFETCH(QString, title);
        QFETCH(int, index);
        QFETCH(QString, shown);
        auto room = offline(RoomRole::Visitor);
        room->seam().music([&](MusicData &d) {
            d.title = title == "-" ? std::nullopt : std::optional<QString>(title);
            d.trackIndex = index;
        });
        // Both views are built after the state is set and are never shown, so the title has to be
        // right from construction on.
        MusicCard card(room->state.get(), &room->view);
        MusicSheet sheet(room->state.get(), nullptr);
        QCOMPARE(card.titleText(), shown);
        QCOMPARE(sheet.titleText(), shown);
    }

    void chipsAndVolume_data()
    {
        QTest::addColumn<RoomRole>("role");
        QTest::addColumn<bool>("broadcast");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QString>("cardBroadcast"); // "-" when hidden
        QTest::addColumn<QString>("cardMute");
        QTest::addColumn<QString>("sheetBroadcast");
        QTest::addColumn<QString>("sheetMute");
        // The broadcast switch is on in this row and the chip is still hidden: the role alone
        // decides whether it is shown.
        QTest::newRow("visitor") << RoomRole::Visitor << true << false << "-"
                                 << "سماع البث"
                                 << "-"
                                 << "سماع البث 🔊";
        QTest::newRow("staff, broadcasting")
            << RoomRole::Admin << true << false << "بث للغرفة: مفعّل"
            << "سماع البث"
            << "بث للغرفة: مفعّل 📡"
            << "سماع البث 🔊";
        QTest::newRow("staff, alone, muted")
            << RoomRole::Master << false << true << "استماع شخصي فقط"
            << "الموسيقى مكتومة"
            << "استماع شخصي فقط"
            << "الموسيقى مكتومة 🔇";
    }

    void chipsAndVolume()
    {
        QFETCH(RoomRole, role);
        QFETCH(bool, broadcast);
        QFETCH(bool, muted);
        QFETCH(QString, cardBroadcast);
        QFETCH(QString, cardMute);
        QFETCH(QString, sheetBroadcast);
        QFETCH(QString, sheetMute);
        auto room = offline(role, broadcast);
        stage(*room, false, muted, std::nullopt);
        MusicCard card(room->state.get(), &room->view);
        MusicSheet sheet(room->state.get(), nullptr);
        // isVisible() is false for any widget whose window has not been shown, so without these
        // two calls the staff rows would fail and the visitor row would pass for the wrong reason.
        card.show();
        sheet.show();
        QCOMPARE(card.broadcastChip()->isVisible(), cardBroadcast != "-");
        QCOMPARE(sheet.broadcastChip()->isVisible(), sheetBroadcast != "-");
        // A hidden chip's text is left unchecked, as the dash is not a label.
        if (cardBroadcast != "-") {
            QCOMPARE(card.broadcastChip()->text(), cardBroadcast);
            QCOMPARE(sheet.broadcastChip()->text(), sheetBroadcast);
            QCOMPARE(sheet.broadcastChip()->selected(), broadcast);
        }
        QCOMPARE(card.muteChip()->text(), cardMute);
        QCOMPARE(sheet.muteChip()->text(), sheetMute);
        // The sheet's mute chip is selected while the music is heard; the card's while muted.
        QCOMPARE(sheet.muteChip()->selected(), !muted);
        QCOMPARE(card.muteChip()->selected(), muted);

        // The volume label rounds to the whole percentage.
        for (const auto &[volume, label] : {std::pair{0.554, "55%"}, std::pair{0.556, "56%"},
                                            std::pair{0.0, "0%"}, std::pair{1.0, "100%"}}) {
            // 0.554 and 0.556 lie on either side of a half: 55.4 becomes 55% and 55.6 becomes 56%.
            // Cutting off the fraction would give 55% for both.
            room->state->setMusicVolumeExactly(volume);
            // The sheet does not follow changes made outside it, so it is told to reread the
            // state. The card updates by itself, perhaps only once events have run, hence the
            // retrying comparison for it.
            sheet.refresh();
            QTRY_COMPARE(card.volume()->percentText(), QString::fromLatin1(label));
            QCOMPARE(sheet.volume()->percentText(), QString::fromLatin1(label));
        }
        // The slider puts exactly its value on the player, with nobody speaking or not.
        card.volume()->slider()->setValue(card.volume()->slider()->maximum() / 4);
        // The division by four above is on integers, so a quarter comes out exactly only if the
        // slider's maximum is a multiple of four: 1000 would give 250 / 1000 = 0.25, but 250 would
        // give 62 / 250 = 0.248.
        QCOMPARE(room->state->music().volume(), 0.25);
        QCOMPARE(room->seam().musicPlayer()->volume(), 0.25);
    }

    // One continuous run on a single card: each step starts from what the one before left behind,
    // so the steps cannot be reordered freely.
    void theCardsControls()
    {
        auto room = offline(RoomRole::Visitor);
        // Turned on first so that the check after the close button sees a real change from true to
        // false.
        room->view.setShowMusicPanel(true);
        ui::AppFrame frame;
        frame.resize(520, 720);
        // The frame is the card's parent and deletes it. The card holds bare pointers into `room`,
        // which is declared before the frame and so is destroyed after it.
        auto *card = new MusicCard(room->state.get(), &room->view, &frame);
        card->setGeometry(20, 20, MusicCard::kWidth, 660);
        frame.show();
        QTest::qWait(20);
        QCOMPARE(card->titleText(), QStringLiteral("TILMO Velora Theme"));
        QCOMPARE(card->statusText(), QStringLiteral("اضغط تشغيل للاستماع"));
        QCOMPARE(card->transport()->previousButton()->toolTip(), QStringLiteral("السابق"));
        QCOMPARE(card->transport()->nextButton()->toolTip(), QStringLiteral("التالي"));
        QCOMPARE(card->transport()->shuffleButton()->toolTip(), QStringLiteral("تشغيل عشوائي"));
        QCOMPARE(card->transport()->repeatButton()->toolTip(), QStringLiteral("تكرار"));

        room->state->setMusicVolumeExactly(0.05);
        card->transport()->playButton()->click();
        // The click only begins the playback, so the state is polled until it reports playing.
        QTRY_VERIFY(room->state->music().playing());
        QTRY_COMPARE(card->statusText(), QStringLiteral("قيد التشغيل الآن 🎵"));
        QCOMPARE(card->transport()->playButton()->iconName(), QStringLiteral("pause"));
        card->transport()->nextButton()->click();
        QTRY_COMPARE(card->titleText(), QStringLiteral("Master Lounge Beat"));
        QCOMPARE(room->state->music().trackIndex(), 1);
        // Shuffle comes after the next button has been checked. Turned on earlier, it could make
        // the step from track 0 to track 1 unpredictable.
        card->transport()->shuffleButton()->click();
        QVERIFY(room->state->music().shuffle());

        const QString shown = checkScreenshot(
            &frame, QStringLiteral("music_card_playing"),
            {{regionOf(card->transport()->playButton(), &frame), ui::argb(palette::kVioletNeon)},
             {regionOf(card->muteChip(), &frame)},
             {regionOf(card->addButton(), &frame), ui::argb(palette::kGold), 40}});
        // An empty string means the screenshot passed; otherwise the text says what was wrong and
        // becomes the failure message.
        QVERIFY2(shown.isEmpty(), qPrintable(shown));

        // Muting stops the sound at once; unmuting starts nothing.
        card->muteChip()->click();
        QTRY_COMPARE(card->statusText(), QStringLiteral("تم كتم الموسيقى لديك 🔇"));
        // Stopped and not Paused: there is nothing left to resume, which is why the status after
        // unmuting is the idle line and not the playing one.
        QCOMPARE(room->seam().musicPlayer()->state(), AudioPlayer::State::Stopped);
        card->muteChip()->click();
        QTRY_COMPARE(card->statusText(), QStringLiteral("اضغط تشغيل للاستماع"));
        QCOMPARE(room->seam().musicPlayer()->state(), AudioPlayer::State::Stopped);

        // Closing the card only hides it: the music plays on.
        await(room->state->playMusicAt(0));
        card->closeButton()->click();
        // The button works through the view's flag, which is what gets checked here; the player is
        // looked at separately below.
        QVERIFY(!room->view.showMusicPanel());
        QCOMPARE(room->seam().musicPlayer()->state(), AudioPlayer::State::Playing);
        QVERIFY(room->state->music().playing());
        await(room->seam().musicPlayer()->stop());
    }

    void theCardsPlaylistPlaysTheChosenRow()
    {
        auto room = offline(RoomRole::Visitor);
        room->state->setMusicVolumeExactly(0.05);
        // The added track comes after the two built-in ones, so it is row 2 of three. It is there
        // to be listed only; the row clicked below is a built-in one.
        room->seam().music([](MusicData &d) {
            d.addedTracks = {*musicTrackForLink("https://cdn.example/a.mp3", "أغنية")};
        });
        ui::AppFrame frame;
        frame.resize(520, 720);
        auto *card = new MusicCard(room->state.get(), &room->view, &frame);
        card->setGeometry(20, 20, MusicCard::kWidth, 660);
        frame.show();
        card->playlistButton()->click();
        QTRY_VERIFY(frame.overlay()->hasEntries());
        // The list belongs to the dialog and is found by its object name. The pointer is good only
        // while the dialog is open, so the click on a row is its last use.
        auto *rows = frame.overlay()->topEntry()->findChild<MusicTrackList *>("musicPlaylistRows");
        QVERIFY(rows);
        QCOMPARE(rows->count(), 3);
        QCOMPARE(rows->titleAt(2), QStringLiteral("أغنية"));
        QCOMPARE(rows->iconAt(0), QStringLiteral("music_note"));
        QCOMPARE(rows->colorAt(0), ui::argb(palette::kGold));
        QCOMPARE(rows->colorAt(1), ui::argb(palette::kPink));
        QTest::qWait(20);
        const QString shown = checkScreenshot(&frame, QStringLiteral("music_card_playlist"),
                                              {{regionOf(frame.overlay()->topEntry(), &frame)}});
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
        // The position is relative to `rows`, as mouseClick expects. Row 1 is chosen because the
        // track index starts at 0, so a click that did nothing would be noticed.
        QTest::mouseClick(rows, Qt::LeftButton, {}, rows->rowRect(1).center());
        // The dialog closes first, then the row plays.
        QVERIFY(!frame.overlay()->hasEntries());
        QTRY_COMPARE(room->state->music().trackIndex(), 1);
        QTRY_COMPARE(room->seam().musicPlayer()->state(), AudioPlayer::State::Playing);
        await(room->seam().musicPlayer()->stop());
    }

    // Walks one open sheet through listing, rereading the state, the broadcast switch, playing,
    // pausing and closing. The steps build on each other, above all on broadcasting being off
    // again before the pause.
    void theSheet()
    {
        auto room = offline(RoomRole::Admin);
        room->state->setMusicVolumeExactly(0.05);
        QList<MusicTrack> many;
        // Eight files after the two built-in tracks make ten rows, with song number i at row i +
        // 1, so song 8 is at row 9. None of these rows is clicked, so the files need not exist.
        for (int i = 1; i <= 8; ++i)
            many << musicTrackForFile(QStringLiteral("/music/song_%1.mp3").arg(i));
        room->seam().music([&](MusicData &d) { d.addedTracks = many; });
        ui::AppFrame frame;
        frame.resize(420, 800);
        frame.show();
        // Detached and not awaited, so that the test can go on to use the sheet while it is open.
        // Its arrival is seen by polling the overlay.
        detach(openMusicSheet(room->state.get(), &frame));
        QTRY_VERIFY(frame.overlay()->hasEntries());
        // The cast gives null when the top entry is something other than a MusicSheet; the check
        // after it then ends the test before the pointer is used.
        auto *sheet = qobject_cast<MusicSheet *>(frame.overlay()->topEntry());
        QVERIFY(sheet);
        // All ten tracks are listed; the box scrolls within its 150.
        QCOMPARE(sheet->tracks()->count(), 10);
        QCOMPARE(sheet->tracks()->titleAt(9), QStringLiteral("song_8.mp3"));
        auto *scroll = sheet->findChild<QScrollArea *>("musicTrackScroll");
        QVERIFY(scroll->height() <= 150);
        // The height limit alone would also hold for a short list. Rows taller than the viewport
        // show that there is really something to scroll.
        QVERIFY(sheet->tracks()->height() > scroll->viewport()->height());
        // Unlike the card's transport, the sheet's has no tooltips.
        QVERIFY(sheet->transport()->previousButton()->toolTip().isEmpty());
        QTest::qWait(20);
        const QString shown = checkScreenshot(
            &frame, QStringLiteral("music_sheet"),
            {{regionOf(sheet->transport()->playButton(), &frame), ui::argb(palette::kVioletNeon)},
             {regionOf(sheet->tracks(), &frame)},
             {regionOf(sheet->broadcastChip(), &frame)}});
        QVERIFY2(shown.isEmpty(), qPrintable(shown));

        // The room's music shows in the sheet only after one of its own controls acts.
        stage(*room, true, false, QStringLiteral("ديجي"), QStringLiteral("من الغرفة"));
        // Gives a queued update time to arrive. Checked at once, the old title would prove
        // nothing.
        QTest::qWait(30);
        QCOMPARE(sheet->titleText(), QStringLiteral("TILMO Velora Theme"));
        // Repeat serves here because it makes the sheet reread the state without starting or
        // pausing anything.
        sheet->transport()->repeatButton()->click();
        QCOMPARE(sheet->titleText(), QStringLiteral("من الغرفة"));
        QCOMPARE(bidi::withoutControls(sheet->statusText()), QStringLiteral("بث مباشر من ديجي 📡"));
        // The state claimed a playing DJ though the player never started. Clearing it brings the
        // two back into line before real playback begins below.
        stage(*room, false, false, std::nullopt);
        // The broadcast chip only flips the switch (on and back off here: nothing is sent).
        sheet->broadcastChip()->click();
        // The room was created with broadcasting off, so the first click must turn it on and the
        // second off again. The pause further down counts on it being off.
        QVERIFY(room->state->music().broadcast());
        QCOMPARE(sheet->broadcastChip()->text(), QStringLiteral("بث للغرفة: مفعّل 📡"));
        sheet->broadcastChip()->click();
        QVERIFY(!room->state->music().broadcast());

        // A row plays and the sheet stays open; tapping the playing row starts it again.
        PlayerStarts starts(room->seam().musicPlayer());
        QTest::mouseClick(sheet->tracks(), Qt::LeftButton, {},
                          sheet->tracks()->rowRect(1).center());
        // Waiting for the playing mark makes sure the second click lands on a row that is already
        // playing, which is the case to be tested.
        QTRY_COMPARE(sheet->tracks()->iconAt(1), QStringLiteral("equalizer"));
        QCOMPARE(sheet->tracks()->colorAt(1), ui::argb(palette::kGold));
        QVERIFY(frame.overlay()->hasEntries());
        QTest::mouseClick(sheet->tracks(), Qt::LeftButton, {},
                          sheet->tracks()->rowRect(1).center());
        // One start for each click, counted from before the first. Had the second tap paused the
        // track or been ignored, the count would stay at 1.
        QTRY_COMPARE(starts.count(), 2);
        QCOMPARE(sheet->transport()->playButton()->iconName(), QStringLiteral("pause"));

        // Pause with broadcasting off stays on this client; then the sheet closes.
        sheet->transport()->playButton()->click();
        QTRY_COMPARE(room->seam().musicPlayer()->state(), AudioPlayer::State::Paused);
        // A paused track shows the same line as one never started, so the player's own state is
        // checked as well.
        QTRY_COMPARE(sheet->statusText(), QStringLiteral("اضغط تشغيل للاستماع"));
        QVERIFY(
            room->state->banners().errorText().isEmpty()); // nothing was sent, so nothing failed
        sheet->closeButton()->click();
        QTRY_VERIFY(!frame.overlay()->hasEntries());
        await(room->seam().musicPlayer()->stop());
    }

    void theSheetsAddButtonClosesItFirst()
    {
        auto room = offline(RoomRole::Admin);
        ui::AppFrame frame;
        frame.resize(420, 800);
        frame.show();
        detach(openMusicSheet(room->state.get(), &frame));
        QTRY_VERIFY(frame.overlay()->hasEntries());
        auto *sheet = qobject_cast<MusicSheet *>(frame.overlay()->topEntry());
        QVERIFY(sheet);
        // The click closes the sheet, so from here on `sheet` is only compared as an address and
        // never followed. The wait asks for an entry as well as a different one, so that an empty
        // overlay in between does not end it.
        sheet->addButton()->click();
        // The choice dialog of the song adder replaces the sheet.
        QTRY_VERIFY(frame.overlay()->hasEntries() && frame.overlay()->topEntry() != sheet);
        QWidget *choice = frame.overlay()->topEntry();
        // Finding the link option by its object name tells the choice dialog from any other entry
        // that might be on top.
        QVERIFY(choice->findChild<QWidget *>("songSourceLink"));
        QTest::qWait(20);
        const QString shown = checkScreenshot(&frame, QStringLiteral("music_song_source"),
                                              {{regionOf(choice, &frame)}});
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
        frame.overlay()->back();
        QTRY_VERIFY(!frame.overlay()->hasEntries());
        // Going back out of the choice must add nothing; the list was empty when the room was
        // made.
        QCOMPARE(room->state->music().addedTracks().size(), 0);
    }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstMusicViews)
#include "tst_music_views.moc"
