// Contests: what the banner shows for each record and role, the dialog's starting values,
// its requests and what a refusal leaves, and the draw over everyone present.

#include "platform/base/bidi_text.h"
#include "platform/ui/app_frame.h"
#include "platform/ui/overlay.h"
#include "room/standard/contest_banner.h"
#include "room/standard/contest_dialog.h"
#include "tests/moments/moments_room.h"

#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace tilmo;
using namespace tilmo::test;
using namespace std::chrono_literals;

namespace {

// Makes guests u0, u1 and so on. The first is an admin and the rest are visitors; a count of 0
// gives an empty list, which the empty-room test uses.
QJsonArray users(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject{{"id", QStringLiteral("u%1").arg(i)},
                                {"nickname", QStringLiteral("ضيف %1").arg(i)},
                                {"role", i == 0 ? "admin" : "visitor"}});
    return list;
}

// Wraps the record in an optional, so that it can share a conditional expression with std::nullopt
// and go to functions that take an optional.
std::optional<ContestInfo> record(const QJsonObject &o)
{
    return ContestInfo(o);
}

} // namespace

// Three plain functions (contestBannerLook, contestFormFrom, drawContestWinner) are tested without
// a room. The other tests build their own room on the shared backend, act on a banner or dialog,
// and then read the widgets or the messages that the fake channel recorded.
class TstMomentsContest : public QObject
{
    Q_OBJECT
    BackendDouble backend;

    // Opens the contest dialog over `frame` at the size `window` and waits until it shows.
    void openShownDialog(MomentsRoom &r, ui::AppFrame &frame, QSize window, ContestDialog *&dialog)
    {
        frame.resize(window);
        frame.show();
        detach(openContestDialog(r.state(), &frame));
        // On failure QTRY_VERIFY returns from this helper only, so callers must look at
        // currentTestFailed() before they use the dialog. The macro's bare return is also why the
        // function is void and hands the dialog back by reference.
        QTRY_VERIFY(frame.findChild<ContestDialog *>());
        dialog = frame.findChild<ContestDialog *>();
        QTRY_VERIFY(dialog->isVisible());
    }

    // The admin role given to presenceOf() is separate from the roles in the guest list. An empty
    // contest leaves the key out of the presence data instead of adding an empty object.
    std::unique_ptr<MomentsRoom> staffRoom(int present = 3, const QJsonObject &contest = {})
    {
        QJsonObject presence = presenceOf(users(present), "admin");
        if (!contest.isEmpty())
            presence.insert("contest", contest);
        return momentsRoom(backend, fastConfig(), presence);
    }

private Q_SLOTS:
    void initTestCase()
    {
        initAppEnvironment();
        QVERIFY(backend.start());
    }
    void init() { backend.reset(); }

    // Staff get a button to manage a running contest, or to start a new one when it is won or
    // there is none. An empty button text, as in the visitor rows, means no button.
    void bannerVariants_data()
    {
        QTest::addColumn<QJsonValue>("contest"); // null: none
        QTest::addColumn<bool>("staff");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("prize");
        QTest::addColumn<QString>("button");
        using K = ContestBannerLook::Kind;
        const QJsonObject running{{"active", true}, {"title", "من غنى؟"}, {"prize", "تاج"}};
        const QJsonObject won{{"title", "من غنى؟"}, {"prize", "تاج"}, {"winnerNickname", "سارة"}};
        const QJsonObject emptyWinner{{"title", "س"}, {"winnerNickname", ""}};
        QTest::newRow("running, staff")
            << QJsonValue(running) << true << int(K::Running) << "🏆 مسابقة جارية: من غنى؟"
            << "الجائزة: تاج"
            << "إدارة";
        QTest::newRow("running, visitor")
            << QJsonValue(running) << false << int(K::Running) << "🏆 مسابقة جارية: من غنى؟"
            << "الجائزة: تاج"
            << "";
        QTest::newRow("won, staff")
            << QJsonValue(won) << true << int(K::Won) << "🎉 الفائز في \"من غنى؟\": سارة"
            << "الجائزة: تاج"
            << "مسابقة جديدة";
        // The winner's key decides, not its text: an empty name still gives the Won look, with
        // nothing after the colon. The missing prize is filled with the default one.
        QTest::newRow("empty winner still counts")
            << QJsonValue(emptyWinner) << false << int(K::Won) << "🎉 الفائز في \"س\": "
            << "جائزة ملكية"
            << "";
        // Without a winner the look is Running, even though this record has no active key.
        QTest::newRow("no prize") << QJsonValue(QJsonObject{{"title", "t"}}) << false
                                  << int(K::Running) << "🏆 مسابقة جارية: t"
                                  << "جائزة ملكية"
                                  << "";
        QTest::newRow("idle, staff may start one")
            << QJsonValue() << true << int(K::Idle) << "لا توجد مسابقة جارية الآن"
            << ""
            << "مسابقة جديدة";
        QTest::newRow("idle, visitor sees nothing") << QJsonValue() << false << int(K::Hidden) << ""
                                                    << ""
                                                    << "";
    }
    void bannerVariants()
    {
        QFETCH(QJsonValue, contest);
        QFETCH(bool, staff);
        QFETCH(int, kind);
        QFETCH(QString, headline);
        QFETCH(QString, prize);
        QFETCH(QString, button);
        // A null column is no object and becomes nullopt, which keeps "no contest" apart from a
        // record with few keys.
        const std::optional<ContestInfo> c =
            contest.isObject() ? record(contest.toObject()) : std::nullopt;
        const ContestBannerLook look = contestBannerLook(c, staff);
        QCOMPARE(int(look.kind), kind);
        QCOMPARE(look.headline, headline);
        QCOMPARE(look.prizeLine, prize);
        QCOMPARE(look.button, button);
    }

    void bannerKeepsLatinTextInOrder_data()
    {
        QTest::addColumn<QJsonObject>("contest");
        QTest::addColumn<QString>("left");  // drawn left of `right`
        QTest::addColumn<QString>("right"); // in the right-to-left line
        const QJsonObject running{{"active", true}, {"title", "Who sings best?"}};
        // The copy keeps active at true, so the row also shows that a winner outranks it: a
        // running headline would not contain the winner's name.
        QJsonObject won = running;
        won.insert("winnerNickname", "Queen Lina");
        // The question mark ends the title, at its right, not at the line's far left.
        QTest::newRow("running, Latin title") << running << "Who"
                                              << "?";
        // Reading from the right: the title, then the winner further left.
        QTest::newRow("won, Latin title and winner") << won << "Queen"
                                                     << "Who";
    }
    void bannerKeepsLatinTextInOrder()
    {
        QFETCH(QJsonObject, contest);
        QFETCH(QString, left);
        QFETCH(QString, right);
        const ContestBannerLook look = contestBannerLook(record(contest), true);
        QCOMPARE(bidi::withoutControls(look.shownHeadline),
                 look.headline); // only invisible marks added
        // The string is in reading order, which does not tell where each part is drawn, so the
        // test lays the headline out itself in a right-to-left paragraph.
        QTextLayout layout(look.shownHeadline, QFont());
        QTextOption option;
        option.setTextDirection(Qt::RightToLeft);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // Only one line is created, so it has to be wide enough for the whole headline; text that
        // wrapped would have no glyphs to measure.
        line.setLineWidth(2000);
        layout.endLayout();
        const QString &shown = look.shownHeadline;
        // Where a piece of the line is drawn: the middle of its glyphs.
        const auto middle = [&](qsizetype at, qsizetype size) {
            QRectF box;
            // A piece may come back as several runs, for instance where the font changes, so their
            // boxes are united before the middle is taken.
            for (const QGlyphRun &run : layout.glyphRuns(int(at), int(size)))
                box = box.united(run.boundingRect());
            return box.center().x();
        };
        // Positions are looked up in the shown text, marks included, because that is the string
        // the layout holds.
        const qsizetype l = shown.indexOf(left);
        const qsizetype r = shown.lastIndexOf(right);
        QVERIFY(l >= 0 && r >= 0);
        QVERIFY2(middle(l, left.size()) < middle(r, right.size()),
                 qPrintable(QStringLiteral("%1 at %2, %3 at %4")
                                .arg(left)
                                .arg(middle(l, left.size()))
                                .arg(right)
                                .arg(middle(r, right.size()))));
    }

    void bannerFollowsTheServer()
    {
        auto r = momentsRoom(backend, fastConfig(), presenceOf(users(2), "visitor"));
        QWidget host;
        host.resize(600, 60);
        // On the heap because the host, its parent, deletes it. The host is declared after the
        // room, so the banner is gone before the state it was given.
        auto *bannerPtr = new ContestBanner(r->state(), &host);
        ContestBanner &banner = *bannerPtr;
        host.show();
        QVERIFY(banner.isHidden());
        r->channel().push("contest:update", QJsonObject{{"active", true}, {"title", "سؤال"}});
        QTRY_VERIFY(banner.isVisible());
        QVERIFY(banner.button()->isHidden()); // a visitor gets no button
        // A payload that is no object clears the contest, and for a visitor no contest means no
        // banner.
        r->channel().push("contest:update", "over");
        QTRY_VERIFY(banner.isHidden());
    }

    // A missing record gives a quiz with an empty title, and a missing prize gives the default
    // one, which has a crown here that the banner's default lacks. No row carries a duration, so
    // the form is expected to start at 60 seconds in each.
    void dialogStartsFromTheRecord_data()
    {
        QTest::addColumn<QJsonValue>("contest");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("prize");
        QTest::newRow("none") << QJsonValue() << "quiz"
                              << ""
                              << "جائزة ملكية 👑";
        QTest::newRow("raffle without prize")
            << QJsonValue(QJsonObject{{"mode", "raffle"}, {"title", "سحب"}}) << "raffle"
            << "سحب"
            << "جائزة ملكية 👑";
        QTest::newRow("all keys") << QJsonValue(QJsonObject{
                                         {"mode", "quiz"}, {"title", "س"}, {"prize", "تاج"}})
                                  << "quiz"
                                  << "س"
                                  << "تاج";
    }
    void dialogStartsFromTheRecord()
    {
        QFETCH(QJsonValue, contest);
        QFETCH(QString, mode);
        QFETCH(QString, title);
        QFETCH(QString, prize);
        const ContestForm form =
            contestFormFrom(contest.isObject() ? record(contest.toObject()) : std::nullopt);
        QCOMPARE(form.mode, mode);
        QCOMPARE(form.title, title);
        QCOMPARE(form.prize, prize);
        QCOMPARE(form.seconds, 60);
    }

    void runningBoxShowsTheDrawAndTenUsers()
    {
        auto r = staffRoom(14, QJsonObject{{"active", true}, {"title", "س"}});
        ContestDialog dialog(r->state());
        // One chip for the draw and ten for users make 11, though 14 are present. Guests are
        // numbered from 0, so the last chip reads 9 and four people have none.
        QCOMPARE(dialog.winnerChips().size(), 11);
        QCOMPARE(dialog.winnerChips().first()->text(), QStringLiteral("سحب عشوائي 🎲"));
        QCOMPARE(dialog.winnerChips().last()->text(), QStringLiteral("ضيف 9"));
        QVERIFY(dialog.endButton());
        // Without an active record only the start form.
        auto idle = staffRoom(14, QJsonObject{{"active", false}, {"title", "س"}});
        ContestDialog plain(idle->state());
        QVERIFY(plain.winnerChips().isEmpty());
        QVERIFY(!plain.endButton());
    }

    void drawPicksFromEveryonePresent()
    {
        QList<PresenceUser> present;
        for (const QJsonValue &u : users(14))
            present << PresenceUser(u.toObject());
        // The fixed seed makes the draws repeatable. One generator runs through all of them, and
        // 400 draws over 14 people come to about 28 each, enough to reach everyone; a draw over
        // the ten chips would stop at 10.
        std::mt19937 random(12345);
        QSet<QString> picked;
        for (int i = 0; i < 400; ++i)
            picked << drawContestWinner(present, random)->id();
        QCOMPARE(picked.size(), 14); // the four not shown as chips can win too
        // With nobody present there is no winner, and the result tests false.
        QVERIFY(!drawContestWinner({}, random));
    }

    void drawSendsTheWinnerAndAnEmptyRoomSendsNothing()
    {
        auto r = staffRoom(14, QJsonObject{{"active", true}, {"title", "س"}});
        ContestDialog dialog(r->state());
        // The dialog and the test each start a generator from seed 7 and draw from the room's
        // presence list, so the test can name the winner beforehand. A different seed or list
        // order on one side would make the two disagree.
        dialog.setRandom([] { return std::mt19937(7); });
        std::mt19937 same(7);
        QList<PresenceUser> present = (*r)->presence().users();
        const PresenceUser expected = *drawContestWinner(present, same);
        QSignalSpy closed(&dialog, &ContestDialog::finished);
        dialog.winnerChips().first()->click();
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(r->channel().count("contest:win"), 1);
        const QJsonObject sent = r->channel().payloads.last();
        QCOMPARE(sent.value("winnerNickname"), expected.value("nickname"));
        QCOMPARE(sent.value("winnerRole"), expected.value("role"));

        auto empty = staffRoom(0, QJsonObject{{"active", true}, {"title", "س"}});
        // The draw chip is there even with nobody present; pressing it must neither send nor
        // close.
        ContestDialog nobody(empty->state());
        QSignalSpy stays(&nobody, &ContestDialog::finished);
        nobody.winnerChips().first()->click();
        // There is no signal to wait for, so 30 ms of event loop give a wrong send or close time
        // to show.
        QTest::qWait(30);
        QCOMPARE(stays.size(), 0);
        QCOMPARE(empty->channel().count("contest:win"), 0);
    }

    // The chip column is an index into durationChips(): 0 is 30 s, 1 is the initial 60 s and 3 is
    // 120 s. In the row that is not sent, the last two columns are not compared.
    void startSendsTrimmedValuesAndTheChosenDuration_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("prize");
        QTest::addColumn<int>("chip"); // duration chip, -1 keeps 60
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("sentPrize");
        QTest::addColumn<int>("seconds");
        QTest::newRow("blank title") << "   "
                                     << "x" << -1 << false << "" << 0;
        // A prize of spaces goes out as an empty string: it neither blocks the start, as the blank
        // title above does, nor turns into the default prize.
        QTest::newRow("spaces prize") << " من؟ "
                                      << "   " << -1 << true << "" << 60;
        QTest::newRow("30 s") << "a"
                              << "p" << 0 << true << "p" << 30;
        QTest::newRow("120 s") << "a"
                               << " p " << 3 << true << "p" << 120;
    }
    void startSendsTrimmedValuesAndTheChosenDuration()
    {
        QFETCH(QString, title);
        QFETCH(QString, prize);
        QFETCH(int, chip);
        QFETCH(bool, sent);
        QFETCH(QString, sentPrize);
        QFETCH(int, seconds);
        auto r = staffRoom();
        ContestDialog dialog(r->state());
        QCOMPARE(dialog.durationChips().size(), 4);
        QVERIFY(dialog.durationChips().at(1)->isChecked()); // 60 to begin with
        dialog.titleField()->setText(title);
        dialog.prizeField()->setText(prize);
        if (chip >= 0)
            dialog.durationChips().at(chip)->click();
        // The second chip switches to a raffle, which also changes the label of the title field.
        dialog.modeChips().at(1)->click();
        QCOMPARE(dialog.titleLabel()->text(), QStringLiteral("عنوان السحب"));
        // A spy records only signals sent after it is made, so it has to stand before the click.
        QSignalSpy closed(&dialog, &ContestDialog::finished);
        dialog.startButton()->click();
        if (!sent) {
            QTest::qWait(30);
            QCOMPARE(r->channel().count("contest:start"), 0);
            QCOMPARE(closed.size(), 0);
            return;
        }
        // The dialog closes on the acknowledgement, some turns of the event loop later.
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(r->channel().count("contest:start"), 1);
        const QJsonObject p = r->channel().payloads.last();
        QCOMPARE(p.value("title").toString(), title.trimmed());
        QCOMPARE(p.value("prize").toString(), sentPrize);
        QCOMPARE(p.value("mode").toString(), QStringLiteral("raffle"));
        // toInt() below would turn a text into 0; this line says outright that the duration must
        // be a JSON number.
        QVERIFY(p.value("seconds").isDouble());
        QCOMPARE(p.value("seconds").toInt(), seconds);
    }

    void refusedStartKeepsWhatWasTyped()
    {
        auto r = staffRoom();
        // An array is passed on as the whole ack, so ok can be false; a plain object would be
        // wrapped as a success.
        r->answers.insert("contest:start",
                          QJsonArray{QJsonObject{{"ok", false}, {"error", "permission denied"}}});
        ContestDialog dialog(r->state());
        dialog.titleField()->setText(QStringLiteral("سؤال طويل"));
        dialog.prizeField()->setText(QStringLiteral("تاج ذهبي"));
        QSignalSpy closed(&dialog, &ContestDialog::finished);
        dialog.startButton()->click();
        // First the refusal must have reached the room's state, then the dialog must be free
        // again; the checks on the kept text come after both.
        QTRY_VERIFY(!(*r)->banners().errorText().isEmpty());
        QTRY_VERIFY(!dialog.busy());
        QCOMPARE(closed.size(), 0);
        QCOMPARE(dialog.titleField()->text(), QStringLiteral("سؤال طويل"));
        QCOMPARE(dialog.prizeField()->text(), QStringLiteral("تاج ذهبي"));
        QVERIFY(dialog.startButton()->isEnabled());
    }

    void bannerButtonOpensTheDialogInTheAppsWindow()
    {
        // As the app runs: the frame inside the engine's top-level view, the banner in the frame.
        auto r = staffRoom();
        // Only the host is on the stack. The layout, the frame and the banner belong to it and go
        // with it, before the room declared above.
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        auto *frame = new ui::AppFrame(&host);
        column->addWidget(frame);
        auto *banner = new ContestBanner(r->state(), frame);
        host.resize(900, 600);
        host.show();
        auto *button = banner->findChild<QPushButton *>("contestButton");
        QVERIFY(button && button->isVisible());
        QCOMPARE(button->text(), QStringLiteral("مسابقة جديدة"));
        button->click();
        QTRY_VERIFY(frame->overlay()->hasEntries());
        QVERIFY(frame->findChild<ContestDialog *>());
    }

    // A known refusal is shown in translation, while a sentence from the server is shown as it
    // came.
    void refusalReadsInTheOpenDialog_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("shown");
        const QString tooLong = QStringLiteral("عنوان المسابقة طويل جداً، الحد الأقصى 200 حرف");
        QTest::newRow("desktop, the server's sentence") << QSize(1280, 720) << tooLong << tooLong;
        QTest::newRow("standard, a known refusal")
            << QSize(890, 700) << "permission denied" << QStringLiteral("ليس لديك صلاحية");
        QTest::newRow("phone, the server's sentence") << QSize(420, 800) << tooLong << tooLong;
    }
    void refusalReadsInTheOpenDialog()
    {
        // The room's own banner is under the dialog's barrier: the dialog must show the reason.
        QFETCH(QSize, window);
        QFETCH(QString, error);
        QFETCH(QString, shown);
        auto r = staffRoom();
        r->answers.insert("contest:start",
                          QJsonArray{QJsonObject{{"ok", false}, {"error", error}}});
        ui::AppFrame frame;
        ContestDialog *dialog = nullptr;
        openShownDialog(*r, frame, window, dialog);
        if (QTest::currentTestFailed())
            return;
        // 205 characters go over the 200 that the message names, but the refusal comes from the
        // prepared answer. The last check of the test shows that the field keeps the full text and
        // does not cut it.
        dialog->titleField()->setText(QString(205, u'س'));
        dialog->startButton()->click();
        auto *line = dialog->findChild<QLabel *>("contestError");
        QVERIFY(line);
        QTRY_VERIFY(line->isVisible());
        QCOMPARE(line->text(), shown);
        QCOMPARE(line->text(), (*r)->banners().errorText());
        // visibleRegion() leaves out what is clipped by parents, so equal sizes mean that the
        // whole line can be read. It is tried repeatedly because the layout may still be settling
        // after the line appears.
        QTRY_COMPARE(line->visibleRegion().boundingRect().size(), line->size());
        QCOMPARE(dialog->titleField()->text(), QString(205, u'س'));
    }

    void dialogFitsNarrowWindows_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("running");
        QTest::newRow("phone, start form") << QSize(420, 800) << false;
        QTest::newRow("phone, running contest") << QSize(420, 800) << true;
        QTest::newRow("desktop, running contest") << QSize(1280, 720) << true;
    }
    void dialogFitsNarrowWindows()
    {
        // Nothing of the form may sit outside the dialog's sides, where it cannot be reached.
        QFETCH(QSize, window);
        QFETCH(bool, running);
        // An empty object makes staffRoom() leave the contest out, which gives the start form. A
        // running contest adds the winner chips, so there is more to fit.
        auto r = staffRoom(14, running ? QJsonObject{{"active", true}, {"title", "سؤال"}}
                                       : QJsonObject{});
        ui::AppFrame frame;
        ContestDialog *dialog = nullptr;
        openShownDialog(*r, frame, window, dialog);
        if (QTest::currentTestFailed())
            return;
        QTest::qWait(20);
        QVERIFY(dialog->width() <= window.width());
        const QList<QWidget *> parts = dialog->findChildren<QWidget *>();
        int checked = 0;
        for (QWidget *w : parts) {
            // Hidden parts and plain containers are passed over; the test is about what a user
            // reads, types in or presses.
            if (!w->isVisible() || !(qobject_cast<QLabel *>(w) || qobject_cast<QPushButton *>(w) ||
                                     qobject_cast<QLineEdit *>(w)))
                continue;
            const QRect at(w->mapTo(dialog, QPoint(0, 0)), w->size());
            // QRect::right() is left + width - 1, so in a dialog 400 wide the last allowed column
            // is 399. Only the sides are tested here, not the height.
            QVERIFY2(at.left() >= 0 && at.right() <= dialog->width() - 1,
                     qPrintable(QStringLiteral("%1 \"%2\" spans %3..%4 of %5")
                                    .arg(QString::fromLatin1(w->metaObject()->className()),
                                         w->property("text").toString())
                                    .arg(at.left())
                                    .arg(at.right())
                                    .arg(dialog->width())));
            ++checked;
        }
        // Keeps the loop from passing just because it found next to nothing to check.
        QVERIFY(checked > 10);
    }

    void visitorsCannotOpenTheDialog()
    {
        auto r = momentsRoom(backend, fastConfig(), presenceOf(users(2), "visitor"));
        ui::AppFrame window;
        window.resize(800, 600);
        window.show();
        detach(openContestDialog(r->state(), &window));
        QTest::qWait(20);
        QVERIFY(!window.overlay()->hasEntries());
        // Staff get it.
        auto staff = staffRoom();
        // The same window is used again. Its overlay was just seen to be empty, so the entry that
        // appears now comes from the staff call.
        detach(openContestDialog(staff->state(), &window));
        QTRY_VERIFY(window.overlay()->hasEntries());
        QVERIFY(window.findChild<ContestDialog *>());
    }
};

// Supplies a main() with the application object that widgets need. The .moc include has to follow,
// because the Q_OBJECT class is declared in a .cpp and not in a header.
QTEST_MAIN(TstMomentsContest)
#include "tst_moments_contest.moc"
