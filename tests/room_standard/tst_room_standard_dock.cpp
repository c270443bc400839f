// The dock: the microphone control in each seat and request state, the hand and speaker
// controls, the round control's tap and long press, and the composer's look and binding.

#include "room/room_entry_points.h"
#include "room/room_widgets.h"
#include "room/standard/room_dock.h"
#include "tests/room_standard/room_window.h"

#include <QLineEdit>
#include <QSignalSpy>

using namespace tilmo;
using namespace tilmo::test;

// Checks the dock's controls at two levels: the functions that turn room state into an OrbSpec or
// a MicOrb are called directly, and the SleekOrb and StandardDock widgets are driven with clicks,
// key presses and state changes. Tests that need room state build a fresh OfflineRoom, write to it
// through room.seam(), whose calls hand a topic's data to a lambda, and read the result back. The
// functions compute on the spot, so their results are compared at once; the dock redraws later, so
// checks on what it shows after a change wait with the QTRY_ macros. Slots ending in _data feed
// their rows to the slot of the same name.
class TstRoomStandardDock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this slot once before the first test, so the app environment stands before any
    // room or widget is built.
    void initTestCase() { initAppEnvironment(); }

    // The first six columns are the room's state, the rest what micOrbFor() must derive from it.
    // Read together, the rows give the precedence: a seat comes first, then closed access, which
    // keeps its lock even with a request pending, then a pending request with its hourglass.
    // Leaving the room or an action in flight changes neither icon nor tip and only takes the tap
    // away.
    void micControl_data()
    {
        QTest::addColumn<bool>("seated");
        QTest::addColumn<bool>("micOn");
        QTest::addColumn<QString>("access");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("leaving");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<quint32>("col");
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("tap");
        QTest::addColumn<bool>("leaves");
        // The enum crosses the table as an int, and micControl() casts orb.tap the same way before
        // comparing, so both ends must change together.
        const int none = int(MicOrb::Tap::None);
        const int toggle = int(MicOrb::Tap::ToggleMic);
        const int request = int(MicOrb::Tap::RequestSeat);
        const quint32 gold = 0xFFFFD56B;
        QTest::newRow("seated, mic on")
            << true << true << "request" << false << false << false << "mic"
            << "كتم المايك (اضغط مطولاً للنزول)" << 0xFF32FF7Eu << true << toggle << true;
        // Access is closed in this row, yet the tap still toggles the microphone: the access code
        // matters only to someone without a seat.
        QTest::newRow("seated, mic off")
            << true << false << "closed" << false << false << false << "mic_off"
            << "فتح المايك (اضغط مطولاً للنزول)" << 0xFFFF4D6Du << true << toggle << true;
        QTest::newRow("closed") << false << false << "closed" << false << false << false << "lock"
                                << "المايكات مغلقة" << gold << false << none << false;
        QTest::newRow("closed, pending")
            << false << false << "closed" << true << false << false << "lock"
            << "المايكات مغلقة" << gold << true << none << false;
        QTest::newRow("direct") << false << false << "direct" << false << false << false
                                << "mic_none"
                                << "صعود على المايك" << gold << false << request << false;
        // The same pending flag acts differently by access: under direct access the tap still asks
        // for the seat, under request access (next row) it does nothing until the answer comes.
        QTest::newRow("direct, pending")
            << false << false << "direct" << true << false << false << "hourglass_top"
            << "صعود على المايك" << gold << true << request << false;
        QTest::newRow("request, pending")
            << false << false << "request" << true << false << false << "hourglass_top"
            << "في انتظار الموافقة" << gold << true << none << false;
        QTest::newRow("request") << false << false << "request" << false << false << false
                                 << "mic_none"
                                 << "طلب مايك" << gold << false << request << false;
        QTest::newRow("leaving") << false << false << "direct" << false << true << false
                                 << "mic_none"
                                 << "صعود على المايك" << gold << false << none << false;
        QTest::newRow("request in flight")
            << false << false << "request" << false << false << true << "mic_none"
            << "طلب مايك" << gold << false << none << false;
    }

    void micControl()
    {
        QFETCH(bool, seated);
        QFETCH(bool, micOn);
        QFETCH(QString, access);
        QFETCH(bool, pending);
        QFETCH(bool, leaving);
        QFETCH(bool, busy);
        QFETCH(QString, icon);
        QFETCH(QString, tip);
        QFETCH(quint32, col);
        QFETCH(bool, active);
        QFETCH(int, tap);
        QFETCH(bool, leaves);
        OfflineRoom room;
        // A staff mute does not unseat me: the control still switches the microphone.
        room.seam().seats([&](SeatsData &d) {
            d.seats = {seatEntry(1, seated ? std::optional<QString>("me") : std::nullopt,
                                 {{"muted", seated && !micOn}}),
                       seatEntry(2, QStringLiteral("u1"))};
            d.micAccess = micAccessFromCode(access);
            d.ownPending = pending;
            d.actionBusy = busy;
        });
        room.seam().voice([&](VoiceData &d) { d.micOn = micOn; });
        room.seam().setLeaving(leaving);
        const MicOrb orb = micOrbFor(*room.state);
        QCOMPARE(orb.spec.icon, icon);
        QCOMPARE(orb.spec.tip, tip);
        QCOMPARE(orb.spec.col.rgba(), col);
        QCOMPARE(orb.spec.active, active);
        QCOMPARE(int(orb.tap), tap);
        // A control is tappable exactly when its tap has an action. If the two drifted apart, it
        // would look live and do nothing, or look disabled while holding an action.
        QCOMPARE(orb.spec.tappable, tap != int(MicOrb::Tap::None));
        QCOMPARE(orb.longPressLeaves, leaves);
        QCOMPARE(isSeated(*room.state), seated);
    }

    void handAndSpeaker()
    {
        OfflineRoom room;
        room.seam().presence([](PresenceData &d) {
            d.users = {
                presenceUser("a", "أ", "visitor", {{"hand_raised_at", "2024-01-01T10:00:00Z"}}),
                presenceUser("me", "أنا", "visitor", {{"hand_raised_at", "2024-01-01T10:02:00Z"}}),
                presenceUser("b", "ب", "visitor", {{"hand_raised_at", "2024-01-01T10:01:00Z"}})};
        });
        // My hand is recorded twice: as hand_raised_at in the presence list and as this flag in
        // the seats topic. The test sets and clears both before it asks for the control again.
        room.seam().seats([&](SeatsData &d) { d.myHandRaised = true; });
        OrbSpec hand = handOrbFor(*room.state);
        QCOMPARE(hand.badgeCount, 3);
        QCOMPARE(hand.tip, QStringLiteral("إنزال اليد"));
        QVERIFY(hand.active);
        room.seam().presence([&](PresenceData &d) { d.users.removeAt(1); });
        room.seam().seats([&](SeatsData &d) { d.myHandRaised = false; });
        hand = handOrbFor(*room.state);
        // Two hands are still up here, a and b, so the badge is not simply the number of raised
        // hands: it drops to 0 once mine is gone.
        QCOMPARE(hand.badgeCount, 0);
        QCOMPARE(hand.tip, QStringLiteral("رفع اليد للدور"));
        QVERIFY(!hand.active);

        OrbSpec speaker = speakerOrbFor(*room.state);
        QCOMPARE(speaker.icon, QStringLiteral("volume_up"));
        QCOMPARE(speaker.tip, QStringLiteral("كتم السماعة"));
        QVERIFY(!speaker.active);
        room.seam().voice([&](VoiceData &d) { d.soundOn = false; });
        speaker = speakerOrbFor(*room.state);
        QCOMPARE(speaker.icon, QStringLiteral("volume_off"));
        QCOMPARE(speaker.tip, QStringLiteral("تشغيل السماعة"));
        QVERIFY(speaker.active); // lit while the room is silenced for me
    }

    // A tap arrives through the button's clicked signal and a long press through the callback.
    // Counting both after each gesture shows that one press never sets off the two together.
    void orbTapAndLongPress()
    {
        SleekOrb orb;
        orb.show();
        int longPresses = 0;
        orb.setLongPressAction([&] { ++longPresses; });
        OrbSpec spec;
        spec.icon = "mic";
        spec.tip = "كتم";
        spec.col = Qt::green;
        spec.active = true;
        spec.tappable = true;
        spec.longPressable = true;
        orb.setSpec(spec, false);
        QCOMPARE(orb.toolTip(), QStringLiteral("كتم"));
        QSignalSpy taps(&orb, &QAbstractButton::clicked);
        clickAt(&orb, QPointF(20, 20));
        QCOMPARE(taps.count(), 1);
        QCOMPARE(longPresses, 0);
        longPressAt(&orb, QPointF(20, 20));
        QCOMPARE(longPresses, 1);
        QCOMPARE(taps.count(), 1); // the long press is not also a tap
        // Without a tap action the control is drawn and held as disabled.
        spec.tappable = false;
        spec.longPressable = false;
        orb.setSpec(spec, false);
        QVERIFY(!orb.isEnabled());
        // A disabled button ignores the mouse, so the count stays at the one tap made earlier.
        clickAt(&orb, QPointF(20, 20));
        QCOMPARE(taps.count(), 1);
        // The spec still says green; the disabled look replaces it with white at alpha 0x3D, which
        // is 61 of 255 or about 24 percent.
        QCOMPARE(orb.currentLook().icon, QColor::fromRgba(0x3DFFFFFF));
    }

    // The two greys bracket the limit: 0.133 counts as dark and 0.184 does not, so the cut lies
    // between them. Pure blue is dark although one channel is at full strength, because blue adds
    // only about 0.072 to relative luminance; a test on the brightest channel would get it wrong.
    void darkChatColour_data()
    {
        QTest::addColumn<quint32>("color");
        QTest::addColumn<bool>("dark");
        QTest::newRow("default") << 0xFFEEF0FFu << false;
        QTest::newRow("white") << 0xFFFFFFFFu << false;
        QTest::newRow("black") << 0xFF000000u << true;
        QTest::newRow("#777") << 0xFF777777u << false; // luminance 0.184
        QTest::newRow("#666") << 0xFF666666u << true;  // luminance 0.133
        QTest::newRow("pure blue") << 0xFF0000FFu << true;
    }

    void darkChatColour()
    {
        QFETCH(quint32, color);
        QFETCH(bool, dark);
        QCOMPARE(isDarkChatColor(QColor::fromRgba(color)), dark);
    }

    void composerHintIsSmallerThanTheText_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("textSize");
        QTest::newRow("compact") << true << 14;
        QTest::newRow("standard") << false << 16;
    }

    void composerHintIsSmallerThanTheText()
    {
        QFETCH(bool, compact);
        QFETCH(int, textSize);
        OfflineRoom room;
        // The dock is given a bare state pointer and the address of the view, so it is declared
        // after the room and destroyed before it.
        StandardDock dock(room.state.get(), &room.view);
        dock.setCompact(compact);
        dock.show();
        dock.refresh();
        auto *field = qobject_cast<ComposerField *>(dock.composer()->field());
        QVERIFY(field);
        // A font set by a style sheet reaches a widget when it is polished; forcing that here
        // keeps the size checks below from reading the font it had before.
        field->ensurePolished();
        // QFontInfo reports the size the font system settled on, while QFont::pixelSize() gives
        // only the size asked for, or -1 if it was set in points.
        QCOMPARE(QFontInfo(field->font()).pixelSize(), textSize);
        QCOMPARE(field->hintFont().pixelSize(), 13);
        // The toolkit's own hint, drawn at the text's size, stays invisible.
        QCOMPARE(field->palette().color(QPalette::PlaceholderText).alpha(), 0);
        QVERIFY(field->hintColor().alpha() > 0);
    }

    // refresh() is called by hand once, for a known start; after that only the room changes and
    // the dock must notice. The steps build on each other: private mode, once switched on, stays
    // on to the end, so moving a step changes what the later ones see.
    void composerFollowsTheRoom()
    {
        OfflineRoom room;
        StandardDock dock(room.state.get(), &room.view);
        dock.show();
        dock.refresh();
        ComposerBox *composer = dock.composer();
        QVERIFY(composer->isVisible());
        QCOMPARE(composer->field()->placeholderText(), QStringLiteral("اكتب رسالة في العام..."));
        QVERIFY(!composer->imageButton()->isVisible());
        QCOMPARE(composer->sendButton()->iconName(), QStringLiteral("send"));

        // The dock follows the topics it draws by itself. The announcements and the log hide
        // the composer; private mode brings it back.
        room.view.setActiveTab(ChatTab::Announcements);
        QTRY_VERIFY(!composer->isVisible());
        // Only the composer goes away; the dock keeps its orbs on these tabs.
        QVERIFY(dock.micOrb()->isVisible() && dock.handOrb()->isVisible());
        // The active tab is still Announcements here, so private mode outranks the tab in deciding
        // whether the composer shows.
        room.seam().privateChat([](PrivateChatData &d) { d.privateMode = true; });
        QTRY_VERIFY(composer->isVisible());
        QCOMPARE(composer->field()->placeholderText(), QStringLiteral("اختر شخصاً..."));
        QCOMPARE(composer->sendButton()->iconName(), QStringLiteral("lock"));
        room.seam().privateChat([](PrivateChatData &d) {
            d.peerId = QStringLiteral("u1");
            d.peerNickname = QStringLiteral("ريم");
        });
        QTRY_COMPARE(composer->field()->placeholderText(), QStringLiteral("خاص إلى ريم..."));

        // A VIP tier shows the picture button in the tier's accent.
        room.seam().presence([](PresenceData &d) {
            d.users = {presenceUser("me", "أنا", "admin", {{"vip_tier", "queen"}})};
        });
        QTRY_VERIFY(composer->imageButton()->isVisible());

        // The field and the layouts' shared composer text follow each other.
        QTest::keyClicks(composer->field(), "salam");
        // Both directions are compared without a wait: the text is passed on at once and does not
        // depend on the later redraw.
        QCOMPARE(room.view.composerText(), QStringLiteral("salam"));
        room.view.setComposerText(QStringLiteral("أهلاً"));
        QCOMPARE(composer->field()->text(), QStringLiteral("أهلاً"));

        // The flame button opens and closes the reaction tray.
        composer->reactionButton()->click();
        // The flag in the view flips within the click, while the button's colour follows with the
        // next refresh, hence the waiting check after it.
        QVERIFY(room.view.showReactionTray());
        QTRY_COMPARE(composer->reactionButton()->color(), QColor::fromRgba(0xFFFF6B81));
        composer->reactionButton()->click();
        QVERIFY(!room.view.showReactionTray());

        // The emoji button opens the picker (over the window's overlay, none here): it no
        // longer says the feature is missing.
        composer->emojiButton()->click();
        QVERIFY(room.screen.snackBars.isEmpty());
    }
};

// QTEST_MAIN supplies main() and runs the slots. The .moc include after it is needed because the
// Q_OBJECT class is declared in a .cpp, so its generated meta-object code must be compiled as part
// of this same file.
QTEST_MAIN(TstRoomStandardDock)
#include "tst_room_standard_dock.moc"
