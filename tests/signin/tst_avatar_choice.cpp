// The avatar carousel and picker of the sign-in form, and the room preview card.

#include "platform/base/bidi_text.h"
#include "shell/avatar_choice.h"
#include "shell/room_preview_card.h"
#include "tests/signin/signin_fixture.h"

#include <QScrollArea>
#include <QToolButton>

using namespace tilmo;

namespace {

// Checks avatar selection from the arithmetic upward: number wrapping and carousel sizing on their
// own, then the carousel and picker inside a whole sign-in screen, and finally the values and
// height of the room preview card. The screen tests share a scripted store, a scripted sign-in and
// one window; init() renews the store before a test and cleanup() closes the window after it. In
// those tests a tap changes the screen's form, while the store's log and values show which choices
// were written. Slots ending in _data supply the rows for the test they are named after.
const QString kServer = QStringLiteral("https://api.tilmo.example");
// Built from the screen's own constant, so the values and log entries looked up below use the same
// key as the sign-in code.
const QString kLastAvatar = QString::fromLatin1(signin::kLastAvatarKey);

} // namespace

// Qt Test runs the private slots as tests, apart from initTestCase(), init(), cleanup() and the
// _data slots. The helpers therefore stay in plain private sections; moved under the slots label
// they would be run as tests too.
class TstAvatarChoice : public QObject
{
    Q_OBJECT
    std::shared_ptr<test::ScriptedStore> store;
    // Lives for the whole run, and callback() captures its address, so it has to outlast the
    // screens that hold the callback.
    test::ScriptedLogin script;
    // Declared after the script, hence destroyed before it.
    test::ScreenHost host;

    IdentityLogin *open(QSize size = {1280, 800})
    {
        return host.open(test::makeRoom(3), kServer, script.callback(), size);
    }
    // Counts log entries equal to "write <key>". The store logs an operation before it decides to
    // fail it, so a failed write counts too. A plain write of an unchanged value is also logged,
    // which the second pick of avatar 12 relies on.
    int lastAvatarWrites() const
    {
        return int(store->log.count(QStringLiteral("write ") + kLastAvatar));
    }
    // The open picker, once its grid is laid out.
    AvatarPicker *picker() const
    {
        // The cast gives null when the top entry is missing or is something other than a picker,
        // so QVERIFY(picker()) also tests that the picker is open.
        auto *shown = qobject_cast<AvatarPicker *>(host.frame->overlay()->topEntry());
        // Taps are aimed with cellRect(), which needs a laid-out grid. If no width arrives in time
        // the result is null, and the caller's check fails instead of a click landing in the wrong
        // place.
        if (shown && !test::waitUntil([shown] { return shown->grid()->width() > 0; }))
            return nullptr;
        return shown;
    }

private Q_SLOTS:
    void initTestCase() { test::initAppEnvironment(); }

    // Runs before a test and again before each data row. The new store drops the values, log and
    // scripted failures of the one before; the script is reused, so its requests are cleared by
    // hand. failWith needs no reset because no test in this class sets it.
    void init()
    {
        store = std::make_shared<test::ScriptedStore>();
        setProtectedStore(store);
        script.requests.clear();
        script.gate.open();
    }

    // Qt Test calls this even after a failed check has left the test early, so no window is
    // carried into the next one.
    void cleanup() { host.close(); }

    void wrapping_data()
    {
        QTest::addColumn<int>("avatar");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("expected");
        // Avatars are numbered from 1 to 34, so one step past the end must give 1 and never 0.
        QTest::newRow("34 + 1") << 34 << 1 << 1;
        QTest::newRow("1 - 1") << 1 << -1 << 34;
        QTest::newRow("1 - 2") << 1 << -2 << 33;
        QTest::newRow("17 + 0") << 17 << 0 << 17;
        QTest::newRow("a full turn") << 5 << 34 << 5;
        // 5 - 35 is -30, and one turn of 34 brings it to 4. The % operator keeps the sign of a
        // negative left operand, so backward offsets larger than the avatar number need a row of
        // their own.
        QTest::newRow("more than a turn back") << 5 << -35 << 4;
    }

    void wrapping()
    {
        QFETCH(int, avatar);
        QFETCH(int, offset);
        QFETCH(int, expected);
        QCOMPARE(avatarAt(avatar, offset), expected);
    }

    // The rows fit (width - 72) / 6.5 held between 22 and 46. Width 100 gives about 4.3 and width
    // 0 a negative number, both raised to 22; 300 gives 228 / 6.5, about 35.1; 372 gives about
    // 46.15, cut to 46.
    void baseSize_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("base");
        QTest::newRow("very narrow") << qreal(100) << qreal(22);
        QTest::newRow("no width") << qreal(0) << qreal(22);
        QTest::newRow("between") << qreal(300) << qreal(228 / 6.5);
        QTest::newRow("just past the cap") << qreal(372) << qreal(46);
        QTest::newRow("very wide") << qreal(2000) << qreal(46);
    }

    void baseSize()
    {
        QFETCH(qreal, width);
        QFETCH(qreal, base);
        QCOMPARE(carouselBaseSize(width), base);
        // The carousel is never shown here: its rectangles follow from the size set by resize(),
        // which takes effect on a hidden widget as well.
        AvatarCarousel carousel;
        carousel.resize(int(width), 120);
        // The chosen face is 1.95 times the base, its neighbours 1.25 and the outer faces 0.95. At
        // base 46 that is 89.7, 57.5 and 43.7. One offset is taken from either side of the middle.
        QCOMPARE(carousel.faceRect(0).width(), 1.95 * base);
        QCOMPARE(carousel.faceRect(1).width(), 1.25 * base);
        QCOMPARE(carousel.faceRect(-2).width(), 0.95 * base);
    }

    void carouselShowsNeighbours_data()
    {
        QTest::addColumn<int>("avatar");
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("1") << 1 << QList<int>{33, 34, 1, 2, 3};
        QTest::newRow("34") << 34 << QList<int>{32, 33, 34, 1, 2};
        QTest::newRow("17") << 17 << QList<int>{15, 16, 17, 18, 19};
        // 99 is held at 34, not wrapped: wrapping would give 31, with a different list of
        // neighbours.
        QTest::newRow("out of range comes in") << 99 << QList<int>{32, 33, 34, 1, 2};
    }

    void carouselShowsNeighbours()
    {
        QFETCH(int, avatar);
        QFETCH(QList<int>, shown);
        AvatarCarousel carousel;
        carousel.setAvatar(avatar);
        QCOMPARE(carousel.shownAvatars(), shown);
    }

    void carouselTaps()
    {
        AvatarCarousel carousel;
        // No layout sizes this top-level widget, so the test asks it for the height that suits the
        // width.
        carousel.resize(380, carousel.heightForWidth(380));
        carousel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&carousel));
        // Reading order right to left: previous at the right end, next at the left.
        QVERIFY(carousel.previousRect().left() > carousel.faceRect(-2).right());
        // The strict comparisons also prove a gap between neighbours, so a tap at the centre of
        // one item cannot fall on another.
        QVERIFY(carousel.faceRect(-2).left() > carousel.faceRect(-1).right());
        QVERIFY(carousel.faceRect(-1).left() > carousel.faceRect(0).right());
        QVERIFY(carousel.faceRect(1).left() > carousel.faceRect(2).right());
        QVERIFY(carousel.faceRect(2).left() > carousel.nextRect().right());

        QSignalSpy chosen(&carousel, &AvatarCarousel::avatarChosen);
        QSignalSpy picker(&carousel, &AvatarCarousel::pickerRequested);
        auto tap = [&](const QRectF &r) {
            QTest::mouseClick(&carousel, Qt::LeftButton, {}, r.center().toPoint());
        };
        carousel.setAvatar(1);
        tap(carousel.previousRect());
        carousel.setAvatar(34);
        tap(carousel.nextRect());
        // The carousel only reports a tap and does not move by itself. It still stands at 34 after
        // the tap on next, so offset -2 reports 32 and offset 1 reports 1.
        tap(carousel.faceRect(-2));
        tap(carousel.faceRect(1));
        QCOMPARE(chosen.size(), 4);
        QCOMPARE(chosen[0][0].toInt(), 34);
        QCOMPARE(chosen[1][0].toInt(), 1);
        QCOMPARE(chosen[2][0].toInt(), 32);
        QCOMPARE(chosen[3][0].toInt(), 1);
        QCOMPARE(picker.size(), 0);
        // The middle face asks for the picker and chooses nothing, so the other count stays at 4.
        tap(carousel.faceRect(0));
        QCOMPARE(picker.size(), 1);
        QCOMPARE(chosen.size(), 4);
        // Between the items nothing happens.
        QTest::mouseClick(&carousel, Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(chosen.size() + picker.size(), 5);
    }

    void screenCarouselSetsTheAvatar()
    {
        IdentityLogin *screen = open();
        // Loading the saved sign-ins can refill the form, so a tap made before it ends could be
        // overwritten.
        QVERIFY(host.settled());
        auto *carousel = host.child<AvatarCarousel>("avatarCarousel");
        host.click(carousel, carousel->previousRect().center().toPoint());
        QCOMPARE(screen->form().avatar, 34);
        // The label holds invisible direction marks for its mixed text; they are stripped before
        // comparing.
        QCOMPARE(bidi::withoutControls(host.button("avatarChip")->text()),
                 QStringLiteral("34 / 34  •  عرض الكل"));
        host.click(carousel, carousel->nextRect().center().toPoint());
        // Next leads from 34 to 1, and the face at offset 2 then gives 3.
        host.click(carousel, carousel->faceRect(2).center().toPoint());
        QCOMPARE(screen->form().avatar, 3);
        QCOMPARE(carousel->shownAvatars(), (QList<int>{1, 2, 3, 4, 5}));
        // Stepping is no pick: the last avatar is written at sign-in only.
        QCOMPARE(lastAvatarWrites(), 0);
        submit();
        QVERIFY(host.waitClosed());
        QCOMPARE(script.requests.first().object()[QStringLiteral("avatar")].toInt(), 3);
        QCOMPARE(store->values.value(kLastAvatar), QStringLiteral("3"));
    }

    // A pick in the grid sets the form's avatar and writes it at once, unlike a carousel step. The
    // picker is opened from the chip and from the middle face, then dismissed by its close button
    // and by back.
    void pickerPicksAndRemembers()
    {
        IdentityLogin *screen = open();
        QVERIFY(host.settled());
        host.click(host.button("avatarChip"));
        QVERIFY(picker());
        QCOMPARE(picker()->grid()->current(), 1);
        QCOMPARE(test::checkScreenshot(host.frame.get(), QStringLiteral("signin_avatar_picker"),
                                       {{test::regionOf(picker()->grid(), host.frame.get())}}),
                 QString());
        AvatarGrid *grid = picker()->grid();
        // Right to left: avatar 1 at the top right, 7 ends the first row at the left.
        QVERIFY(grid->cellRect(1).left() > grid->cellRect(7).right());
        // Cell 8 opens the second row, which fixes seven columns and a gap of 10 between rows.
        QCOMPARE(grid->cellRect(8).top(), grid->cellRect(1).bottom() + 10);
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(12).center().toPoint());
        QVERIFY(test::waitUntil([&] { return screen->form().avatar == 12; }));
        QVERIFY(!host.frame->overlay()->hasEntries());
        QCOMPARE(store->values.value(kLastAvatar), QStringLiteral("12"));
        QCOMPARE(lastAvatarWrites(), 1);

        // The middle face opens it too; the avatar already chosen is still written.
        auto *carousel = host.child<AvatarCarousel>("avatarCarousel");
        host.click(carousel, carousel->faceRect(0).center().toPoint());
        QVERIFY(picker());
        QCOMPARE(picker()->grid()->current(), 12);
        grid = picker()->grid();
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(12).center().toPoint());
        // The form already holds 12, so waiting on it would prove nothing; the second write is
        // what shows that the pick went through.
        QVERIFY(test::waitUntil([&] { return lastAvatarWrites() == 2; }));
        QVERIFY(!host.frame->overlay()->hasEntries());

        // Closing it any other way changes nothing.
        host.click(host.button("avatarChip"));
        QVERIFY(picker());
        host.click(picker()->findChild<QToolButton *>(QStringLiteral("avatarPickerClose")));
        QVERIFY(!host.frame->overlay()->hasEntries());
        // A person cannot close two dialogs in one pass of the event loop; the overlay's
        // waiters resume from queued calls and rely on that.
        QTest::qWait(20);
        host.click(host.button("avatarChip"));
        QVERIFY(picker());
        // Back has to be taken by the picker, leaving the sign-in screen below in place, since its
        // form is read afterwards.
        QVERIFY(host.frame->back());
        QVERIFY(!host.frame->overlay()->hasEntries());
        QTest::qWait(20);
        QCOMPARE(screen->form().avatar, 12);
        QCOMPARE(lastAvatarWrites(), 2);
    }

    void pickerWriteFailureIsSilent()
    {
        IdentityLogin *screen = open();
        QVERIFY(host.settled());
        // Set after loading, and naming the full operation, so reads and writes of other keys
        // still succeed.
        store->failOn = {QStringLiteral("write ") + kLastAvatar};
        host.click(host.button("avatarChip"));
        AvatarGrid *grid = picker()->grid();
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(5).center().toPoint());
        // The pick must reach the form although its write throws, with neither a banner nor a
        // snack bar to show for it.
        QVERIFY(test::waitUntil([&] { return screen->form().avatar == 5; }));
        QVERIFY(screen->errorText().isEmpty());
        QVERIFY(host.frame->overlay()->lastSnackBarText().isEmpty());
    }

    void previewValues_data()
    {
        QTest::addColumn<QJsonObject>("room");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("microphones");
        QTest::addColumn<QString>("online");
        QTest::addColumn<QString>("description");
        const QString welcome = QString::fromUtf8(preview::kWelcome);
        const QString live = QStringLiteral("LIVE");
        const QString locked = QString::fromUtf8(preview::kProtectedBadge);
        const QString open = QString::fromUtf8(preview::kOpenBadge);
        const QString closed = QString::fromUtf8(preview::kClosedBadge);
        // Starts with just an id and a name and lays the row's fields over them, so whatever a row
        // leaves out tests a default: 4 microphones, 0 online and the welcome text.
        auto room = [](QJsonObject extra) {
            QJsonObject r{{QStringLiteral("id"), 1},
                          {QStringLiteral("name"), QStringLiteral("غرفة")}};
            for (auto it = extra.begin(); it != extra.end(); ++it)
                r.insert(it.key(), it.value());
            return r;
        };
        // Anyone online gives the LIVE badge, and the description loses its outer spaces.
        QTest::newRow("live") << room({{QStringLiteral("online_count"), 12},
                                       {QStringLiteral("mic_count"), 8},
                                       {QStringLiteral("description"), QStringLiteral("  سهر  ")}})
                              << live << "8 مايك متاح"
                              << "12 متواجد الآن"
                              << "سهر";
        // A count sent as the text "5" is still read as 5, and LIVE goes ahead of the protected
        // badge.
        QTest::newRow("online as text, protected")
            << room({{QStringLiteral("online_count"), QStringLiteral("5")},
                     {QStringLiteral("protected"), true}})
            << live << "4 مايك متاح"
            << "5 متواجد الآن" << welcome;
        QTest::newRow("online not a number, protected")
            << room({{QStringLiteral("online_count"), QStringLiteral("x")},
                     {QStringLiteral("protected"), true}})
            << locked << "4 مايك متاح"
            << "0 متواجد الآن" << welcome;
        // 3.5 is neither rounded nor cut to 3: it counts as 0, so the badge falls back to open.
        QTest::newRow("fraction counts nothing, open")
            << room({{QStringLiteral("online_count"), 3.5},
                     {QStringLiteral("mic_count"), QStringLiteral("6")}})
            << open << "6 مايك متاح"
            << "0 متواجد الآن" << welcome;
        // Only a JSON true protects a room. A description of nothing but spaces counts as missing.
        QTest::newRow("protected as text is not protected")
            << room({{QStringLiteral("protected"), QStringLiteral("true")},
                     {QStringLiteral("description"), QStringLiteral("   ")}})
            << open << "4 مايك متاح"
            << "0 متواجد الآن" << welcome;
        QTest::newRow("closed is never called open")
            << room({{QStringLiteral("closed"), true}}) << closed << "4 مايك متاح"
            << "0 متواجد الآن" << welcome;
        // Closed goes ahead of protected when both are set.
        QTest::newRow("closed and protected")
            << room({{QStringLiteral("closed"), true}, {QStringLiteral("protected"), true}})
            << closed << "4 مايك متاح"
            << "0 متواجد الآن" << welcome;
        QTest::newRow("closed as text is not closed")
            << room({{QStringLiteral("closed"), QStringLiteral("true")}}) << open << "4 مايك متاح"
            << "0 متواجد الآن" << welcome;
        QTest::newRow("mic count as it came")
            << room({{QStringLiteral("mic_count"), QStringLiteral("ستة")}}) << open
            << "ستة مايك متاح"
            << "0 متواجد الآن" << welcome;
    }

    void previewValues()
    {
        QFETCH(QJsonObject, room);
        QFETCH(QString, badge);
        QFETCH(QString, microphones);
        QFETCH(QString, online);
        QFETCH(QString, description);
        const RoomPreview p = RoomPreview::of(RoomInfo(room));
        QCOMPARE(p.badge(), badge);
        QCOMPARE(bidi::withoutControls(p.microphonesText()), microphones);
        QCOMPARE(bidi::withoutControls(p.onlineText()), online);
        QCOMPARE(p.description, description);
        QCOMPARE(p.name, QStringLiteral("غرفة"));
        RoomPreviewCard card{RoomInfo(room)};
        QCOMPARE(card.sizeHint().width(), 332);
        // grab() paints the card without showing it, so the drawing code runs for each row's
        // values.
        QVERIFY(!card.grab().isNull());
    }

    void longDescriptionKeepsTwoLines()
    {
        QString text;
        for (int i = 0; i < 40; ++i)
            text += QStringLiteral("كلمة ");
        RoomPreviewCard shortCard{
            RoomInfo(QJsonObject{{QStringLiteral("description"), QStringLiteral("سهر")}})};
        RoomPreviewCard longCard{RoomInfo(QJsonObject{{QStringLiteral("description"), text}})};
        // Twice the text must give the same height, which shows that the limit holds and not
        // merely that long text is taller than short.
        RoomPreviewCard longer{RoomInfo(QJsonObject{{QStringLiteral("description"), text + text}})};
        QVERIFY(longCard.sizeHint().height() > shortCard.sizeHint().height());
        QCOMPARE(longer.sizeHint().height(), longCard.sizeHint().height());
    }

private:
    void submit() { host.click(host.button("submitButton")); }
};

QTEST_MAIN(TstAvatarChoice)
#include "tst_avatar_choice.moc"
