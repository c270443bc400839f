// The VIP dialogs and the rules the VIP tab shares with them: the record's derived values,
// the filter chips and search, the days a dialog sends and the end-date preview.
#include "admin/create_vip_account_dialog.h"
#include "admin/grant_vip_dialog.h"
#include "admin/vip_accounts.h"
#include "admin/vip_tier_card.h"
#include "tests/admin/typing.h"
#include "tests/admin_accounts/dialog_driver.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimeZone>

// The macro has to stand at global scope. It lets createVipRoomChoice_data() use a list of rooms
// as a table column, since addColumn and QFETCH identify a column's type through Qt's meta-type
// system.
Q_DECLARE_METATYPE(QList<tilmo::admin::RoomChoice>)

using namespace tilmo;
using namespace tilmo::admin;
using namespace tilmo::test;

namespace {
// Text that does not parse, or whose top level is not an object, gives an empty object. A typo in
// a literal therefore shows up as missing fields in the test, not as a parse error.
QJsonObject json(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// A fixed clock keeps the date checks independent of the day they run. Thirty days from here is
// 2026-03-31, the date expected wherever counting starts from now.
const QDateTime kNow(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// The entries differ on purpose: days as a number, as text, negative or absent; tiers exact,
// capitalised, padded or absent; and one entry that is not an object. The expected id lists in
// filterChipsAndSearch_data() depend on these values, so a change here has to be traced through
// each row there.
QJsonArray fixture()
{
    return QJsonDocument::fromJson(R"([
        {"id":1,"nickname":"Ahmed","vipTier":"king","daysRemaining":40,"roomName":"Lounge","vipNotes":"Cash"},
        {"id":2,"nickname":"نور","vipTier":"queen","daysRemaining":"7","roomName":"Garden"},
        {"id":3,"nickname":"sami","vipTier":"queen","daysRemaining":8,"roomName":"Lounge"},
        {"id":4,"nickname":"old","vipTier":"none","isExpired":true},
        {"id":5,"nickname":"Capital","vipTier":"King"},
        {"id":6,"nickname":"spaced","vipTier":" queen"},
        {"id":7,"nickname":"nodays","vipTier":"king"},
        {"id":8,"nickname":"never"},
        "not a map",
        {"id":9,"nickname":"negative","vipTier":"king","daysRemaining":-2,"vipNotes":"فودافون كاش"}
    ])")
        .array();
}

// Keeps the order of the records, so a comparison checks the order as well as the selection. A
// record without a numeric id comes out as 0, which would expose the "not a map" entry if it
// slipped through as an empty object.
QList<int> ids(const QList<QJsonObject> &records)
{
    QList<int> out;
    for (const QJsonObject &r : records)
        out << r.value("id").toInt();
    return out;
}
} // namespace

class TstVipDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initAppEnvironment(); }

    // Numbers may arrive as JSON numbers or as text, and fields may be null or absent. The first
    // record checks the conversions, the second the values used when nothing usable is there.
    void recordValues()
    {
        const VipAccountView v = vipAccountView(
            json(R"({"vipTier":"queen","daysRemaining":"12","vipExpiresAt":"2026-04-02T10:00:00Z",
                     "profileViews":5,"likesCount":"3"})"));
        QVERIFY(v.active);
        QCOMPARE(v.daysLeft, 12);
        // Just the date part is kept. That is why endDatePreview() passes the raw vipExpiresAt
        // beside the view.
        QCOMPARE(v.expiryDate, QStringLiteral("2026-04-02"));
        QCOMPARE(v.profileViews, QStringLiteral("5"));
        const VipAccountView bare =
            vipAccountView(json(R"({"daysRemaining":"3.5","vipExpiresAt":null})"));
        QCOMPARE(bare.tier, QStringLiteral("none"));
        QVERIFY(!bare.active);
        // "3.5" is not a whole number, so it counts as 0 days; it is not cut down to 3.
        QCOMPARE(bare.daysLeft, 0);
        QCOMPARE(bare.expiryDate, QString());
    }

    // A record has to pass both the search and the chip. The search looks in the room name and the
    // note, ignoring case and outer spaces; the chips compare the tier exactly.
    void filterChipsAndSearch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("all") << ""
                             << "all" << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9};
        // A key that matches no chip behaves like "all" and does not empty the list.
        QTest::newRow("unknown key passes all") << ""
                                                << "gold" << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9};
        // Records 5 ("King") and 6 (" queen") drop out because the tier is neither case-folded nor
        // trimmed. Record 4 has the tier "none" and record 8 has no tier.
        QTest::newRow("active: exact tiers only") << ""
                                                  << "active" << QList<int>{1, 2, 3, 7, 9};
        QTest::newRow("king") << ""
                              << "king" << QList<int>{1, 7, 9};
        QTest::newRow("queen") << ""
                               << "queen" << QList<int>{2, 3};
        // 7 days, none and negative ones count; 8 does not.
        QTest::newRow("expiring") << ""
                                  << "expiring" << QList<int>{2, 7, 9};
        // Missing tier counts as none; a capital or spaced tier is none of the chips.
        QTest::newRow("none") << ""
                              << "none" << QList<int>{4, 8};
        QTest::newRow("spaces do not filter") << "   "
                                              << "all" << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9};
        // The query is trimmed and folded to match the room "Lounge" of records 1 and 3.
        QTest::newRow("capitals fold") << " LOUNGE "
                                       << "all" << QList<int>{1, 3};
        QTest::newRow("note") << "cash"
                              << "active" << QList<int>{1};
        QTest::newRow("arabic unchanged") << "فودافون"
                                          << "all" << QList<int>{9};
        // "lounge" leaves records 1 and 3; of these the queen chip keeps 3.
        QTest::newRow("search then chip") << "lounge"
                                          << "queen" << QList<int>{3};
    }
    void filterChipsAndSearch()
    {
        QFETCH(QString, query);
        QFETCH(QString, filter);
        QFETCH(QList<int>, expected);
        QCOMPARE(ids(filterVipAccounts(fixture(), query, filter)), expected);
    }

    // The text is trimmed and read as a whole number, then clamped to 1..3650. Text that is not a
    // whole number gives the fallback. The rows use different fallbacks (30, 90, 180) so that a
    // fixed default could not pass for the one handed in.
    void effectiveDays_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("fallback");
        QTest::addColumn<int>("days");
        QTest::newRow("typed") << " 45 " << 30 << 45;
        // A typed 0 is a valid number, so it is raised to 1 and does not fall back to the preset
        // of 30.
        QTest::newRow("zero") << "0" << 30 << 1;
        QTest::newRow("negative") << "-5" << 30 << 1;
        QTest::newRow("too many") << "99999" << 30 << 3650;
        QTest::newRow("empty: preset") << "" << 90 << 90;
        QTest::newRow("letters: preset") << "abc" << 30 << 30;
        // A fraction is neither rounded nor cut: "2.5" gives the preset 180, not 2 or 3.
        QTest::newRow("fraction: preset") << "2.5" << 180 << 180;
        QTest::newRow("Arabic-Indic") << QString::fromUtf8("٤٥") << 30 << 45;
        // These digits are a separate Unicode range from the row above, so both need their own
        // check. The outer spaces are trimmed here too.
        QTest::newRow("Eastern Arabic-Indic") << QString::fromUtf8(" ۱۲۰ ") << 30 << 120;
    }
    void effectiveDays()
    {
        QFETCH(QString, text);
        QFETCH(int, fallback);
        QFETCH(int, days);
        QCOMPARE(effectiveVipDays(text, fallback), days);
    }

    // Every row adds 30 days; what varies is the day the count starts from. Extending starts from
    // the current end if the account is active and that end is still ahead, otherwise from now.
    void endDatePreview_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("extend");
        QTest::addColumn<QString>("date");
        // 23:30 at +03:00 is still 20 March, and 30 days later is 19 April. Read in a zone half an
        // hour or more further east it would already be 21 March, and the preview would say 20
        // April.
        const QString future = R"({"vipTier":"king","vipExpiresAt":"2026-03-20T23:30:00+03:00"})";
        QTest::newRow("extend from the future end, in its zone") << future << true << "2026-04-19";
        QTest::newRow("set counts from now") << future << false << "2026-03-31";
        // Counting from the old end would give 2026-03-03; counting from now gives 2026-03-31.
        QTest::newRow("extend a past end from now")
            << R"({"vipTier":"king","vipExpiresAt":"2026-02-01T00:00:00Z"})" << true
            << "2026-03-31";
        QTest::newRow("extend without an end from now")
            << R"({"vipTier":"queen"})" << true << "2026-03-31";
        // The end lies in the future, but with the tier "none" there is nothing to extend. Using
        // it would give 2026-04-19.
        QTest::newRow("not active ignores the end")
            << R"({"vipTier":"none","vipExpiresAt":"2026-03-20T00:00:00Z"})" << true
            << "2026-03-31";
    }
    void endDatePreview()
    {
        QFETCH(QString, account);
        QFETCH(bool, extend);
        QFETCH(QString, date);
        const QJsonObject record = json(account);
        QCOMPARE(vipEndDate(vipAccountView(record), record.value("vipExpiresAt").toString(), extend,
                            30, kNow),
                 date);
    }

    // Covers the opening state for an active account and for one without a subscription. Both
    // dialogs get the fixed clock as a function, so the preview text can be compared word for
    // word.
    void grantDialogStartsFromTheAccount()
    {
        GrantVipDialog active(
            json(R"({"id":3,"nickname":"sami","vipTier":"queen","vipNotes":"old note",
                                       "vipExpiresAt":"2026-03-10T12:00:00Z"})"),
            [] { return kNow; });
        QCOMPARE(active.tier(), QStringLiteral("queen"));
        QCOMPARE(active.mode(), QStringLiteral("extend"));
        // Both segments exist for an active account. Without a subscription extendSegment() is
        // null, so callers must test it before use.
        QVERIFY(active.extendSegment() && active.setSegment());
        QVERIFY(active.extendSegment()->text().startsWith(QStringLiteral("✓")));
        QCOMPARE(active.noteField()->text(), QStringLiteral("old note"));
        QVERIFY(active.presetChips()[0]->isChecked());
        // Extending is preselected: 10 March plus the 30 days of the first chip is 9 April.
        QCOMPARE(active.previewText(),
                 QStringLiteral("تاريخ انتهاء الاشتراك بعد التنفيذ: 2026-04-09 (لمدة 30 يوم)"));
        QCOMPARE(active.title()->text(), QStringLiteral("تفعيل / تجديد VIP — sami"));

        // Without a subscription: king, no mode choice, "set" sent.
        GrantVipDialog fresh(json(R"({"id":"8","nickname":"never","vipTier":"Queen"})"),
                             [] { return kNow; });
        // "Queen" with a capital is not an active tier, so the dialog starts from king as it would
        // for an account with no tier.
        QCOMPARE(fresh.tier(), QStringLiteral("king"));
        QVERIFY(!fresh.extendSegment());
        // The id goes back in the JSON type it came in, here the text "8"; the next test sends the
        // number 1. QJsonObject comparison tells the two apart.
        QCOMPARE(fresh.request(), (QJsonObject{{"accountId", "8"},
                                               {"tier", "king"},
                                               {"days", 30},
                                               {"mode", "set"},
                                               {"notes", ""}}));
    }

    // Follows one dialog from opening to the sent body, with a check after each choice. The steps
    // build on each other: the 90 days in the final body come from the text typed further up.
    void grantDialogChoicesShapeTheRequest()
    {
        Window w;
        const QJsonObject account = json(R"({"id":1,"nickname":"Ahmed","vipTier":"king",
            "vipNotes":"  Cash  ","vipExpiresAt":"2026-03-20T00:00:00Z"})");
        Opened opened(openGrantVipDialog(&w.frame, account));
        auto *d = w.dialog<GrantVipDialog>();
        QVERIFY(d);
        // A chip makes itself the preset; letters then fall back to it.
        d->presetChips()[1]->click();
        QCOMPARE(d->daysField()->text(), QStringLiteral("90"));
        QVERIFY(d->presetChips()[1]->isChecked());
        // The text no longer matches the chip, so the chip loses its mark, yet 90 stays behind as
        // the fallback.
        d->daysField()->setText("abc");
        QCOMPARE(d->effectiveDays(), 90);
        QVERIFY(!d->presetChips()[1]->isChecked());
        // Typing a preset's number by hand while another is the preset selects no chip.
        d->presetChips()[0]->click();
        // A chip is marked when it is the preset and the field holds its number. Here the preset
        // is 30 and the field says 90, so neither of the two qualifies.
        d->daysField()->setText("90");
        for (QPushButton *chip : d->presetChips())
            QVERIFY(!chip->isChecked());
        QVERIFY(d->preview()->text().endsWith(QStringLiteral("(لمدة 90 يوم)")));
        // The tier follows the card; the outline and the button follow the tier.
        d->card("queen")->click();
        QCOMPARE(d->tier(), QStringLiteral("queen"));
        QVERIFY(d->card("queen")->isChecked() && !d->card("king")->isChecked());
        QCOMPARE(d->border().rgb(), vipTierColor("queen").rgb());
        // The account is active, so the dialog stands on "extend" until this click. Clearing the
        // note removes the one taken from the account, which is why the body carries an empty
        // text.
        d->setSegment()->click();
        d->noteField()->clear();
        d->confirmButton()->click();
        const auto body = opened.result();
        QVERIFY(body);
        QCOMPARE(*body, (QJsonObject{{"accountId", 1},
                                     {"tier", "queen"},
                                     {"days", 90},
                                     {"mode", "set"},
                                     {"notes", ""}}));
        QCOMPARE(GrantVipDialog::successText("queen", "Ahmed"),
                 QStringLiteral("تم تفعيل QUEEN VIP بنجاح لـ Ahmed ✅"));
    }

    // Checks both ends of the width rule: in a window of 420 the dialog shrinks to fit, in one of
    // 1280 it takes its full width.
    void dialogsFitANarrowWindow()
    {
        Window w;
        // Resized before opening, so that the dialog is laid out for the narrow window from the
        // start.
        w.frame.resize(420, 800);
        Opened grant(openGrantVipDialog(&w.frame, json(R"({"id":1,"vipTier":"king"})")));
        auto *d = w.dialog<GrantVipDialog>();
        QVERIFY(d);
        QTRY_VERIFY(d->isVisible());
        QVERIFY2(QRect(QPoint(), w.frame.size()).contains(d->geometry()),
                 qPrintable(QStringLiteral("%1 wide").arg(d->width())));
        // The fields follow the dialog's width instead of running past its edge.
        QVERIFY(d->scroll()->widget()->width() <= d->scroll()->viewport()->width());
        d->cancelButton()->click();
        // A cancelled dialog yields an empty result, and no body is left to send.
        QVERIFY(!grant.result());

        w.frame.resize(1280, 720);
        Opened wide(openGrantVipDialog(&w.frame, json(R"({"id":1})")));
        // Fetched again because the old pointer belongs to the dialog that was cancelled above.
        d = w.dialog<GrantVipDialog>();
        QVERIFY(d);
        // Polled, since the width may settle only after the event loop has run the layout.
        QTRY_COMPARE(d->width(), dialogshell::kWidth);
        d->cancelButton()->click();
        QVERIFY(!wide.result());
    }

    void grantDialogDeclinedSendsNothing()
    {
        Window w;
        Opened cancelled(openGrantVipDialog(&w.frame, json(R"({"id":1})")));
        w.dialog<GrantVipDialog>()->cancelButton()->click();
        QVERIFY(!cancelled.result());
        Opened dismissed(openGrantVipDialog(&w.frame, json(R"({"id":1})")));
        QVERIFY(w.dialog<GrantVipDialog>());
        QVERIFY(w.frame.back()); // Escape, as a tap outside
        QVERIFY(!dismissed.result());
    }

    // The panel's room is "4" in every row. It wins if it is listed; otherwise the first listed
    // room is taken; with no list at all the panel's room is used and there is no selector.
    void createVipRoomChoice_data()
    {
        QTest::addColumn<QList<RoomChoice>>("rooms");
        QTest::addColumn<QString>("room");
        QTest::addColumn<bool>("selector");
        const QList<RoomChoice> two{{"1", "Velora Lounge"}, {"4", "Queen Garden"}};
        QTest::newRow("panel room listed") << two << "4" << true;
        QTest::newRow("not listed: the first")
            << QList<RoomChoice>{{"1", "Velora Lounge"}} << "1" << true;
        QTest::newRow("none listed: the panel room") << QList<RoomChoice>{} << "4" << false;
    }
    void createVipRoomChoice()
    {
        QFETCH(QList<RoomChoice>, rooms);
        QFETCH(QString, room);
        QFETCH(bool, selector);
        CreateVipAccountDialog d(rooms, "4");
        QCOMPARE(d.room(), room);
        // roomBox() is null when there are no rooms to choose from, so the last check reads it
        // only when a selector is expected.
        QCOMPARE(d.roomBox() != nullptr, selector);
        QCOMPARE(d.request().value("roomId").toString(), room);
        if (selector)
            QCOMPARE(d.roomBox()->currentData().toString(), room);
    }

    // The name and the note are trimmed before sending; the password goes out exactly as typed,
    // because its blanks are part of it.
    void createVipSendsWhatWasTyped()
    {
        Window w;
        Opened opened(openCreateVipAccountDialog(&w.frame, {{"1", "Velora Lounge"}}, "1"));
        auto *d = w.dialog<CreateVipAccountDialog>();
        QVERIFY(d);
        // The request carries the role code, the box shows its label: "admin" appears as
        // "Moderator".
        QCOMPARE(d->role(), QStringLiteral("admin"));
        QCOMPARE(d->roleBox()->currentText(), QStringLiteral("Moderator"));
        QCOMPARE(d->tier(), QStringLiteral("king"));
        QCOMPARE(d->border().rgb(), vipTierColor("king").rgb());
        QVERIFY(d->dayChips()[0]->isChecked());
        d->nicknameField()->setText("  vip_new ");
        d->passwordField()->setText(" pw ");
        d->noteField()->setText("  cash ");
        // Typing alone does not redraw the chips; the next redraw does.
        d->daysField()->setText("90");
        QVERIFY(d->dayChips()[0]->isChecked() && !d->dayChips()[1]->isChecked());
        d->card("queen")->click();
        QVERIFY(!d->dayChips()[0]->isChecked() && d->dayChips()[1]->isChecked());
        QCOMPARE(d->border().rgb(), vipTierColor("queen").rgb());
        d->roleBox()->setCurrentIndex(2);
        // setCurrentIndex() does not emit activated(), which Qt sends when a user picks an entry.
        // The test emits it so that the dialog takes over the new role.
        Q_EMIT d->roleBox()->activated(2);
        d->confirmButton()->click();
        const auto body = opened.result();
        QVERIFY(body);
        QCOMPARE(*body, (QJsonObject{{"nickname", "vip_new"},
                                     {"password", " pw "},
                                     {"roomId", "1"},
                                     {"roleCode", "male_master"},
                                     {"tier", "queen"},
                                     {"days", 90},
                                     {"notes", "cash"}}));
        QCOMPARE(CreateVipAccountDialog::successText("king", "vip_new"),
                 QStringLiteral("تم إنشاء وتفعيل اشتراك KING VIP لـ vip_new بنجاح ✅"));
    }

    // Days are not a reason to hold the request back: numbers are clamped to 1..3650, and text
    // that is no number falls back to the preset of 30.
    void createVipDaysAreClampedNotChecked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("days");
        QTest::newRow("left at 30") << "30" << 30;
        QTest::newRow("zero") << "0" << 1;
        QTest::newRow("5000") << "5000" << 3650;
        QTest::newRow("letters") << "abc" << 30;
        QTest::newRow("empty") << "" << 30;
    }
    void createVipDaysAreClampedNotChecked()
    {
        QFETCH(QString, text);
        QFETCH(int, days);
        CreateVipAccountDialog d({}, "1");
        d.daysField()->setText(text);
        QCOMPARE(d.request().value("days").toInt(), days);
    }

    // The name must hold something besides blanks, and the password needs at least four
    // characters, blanks included. The rows with three and four characters mark the limit.
    void createVipHoldsBackANameOrPasswordTheServerRefuses_data()
    {
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("sent");
        QTest::newRow("no name") << ""
                                 << "abcd" << false;
        QTest::newRow("a name of blanks") << "   "
                                          << "abcd" << false;
        QTest::newRow("two characters") << "nour"
                                        << "ab" << false;
        QTest::newRow("three characters") << "nour"
                                          << "abc" << false;
        QTest::newRow("four") << "nour"
                              << "abcd" << true;
        QTest::newRow("four blanks are a password") << "nour"
                                                    << "    " << true;
    }
    void createVipHoldsBackANameOrPasswordTheServerRefuses()
    {
        QFETCH(QString, nickname);
        QFETCH(QString, password);
        QFETCH(bool, sent);
        Window w;
        // Without an active window QApplication::focusWidget() returns null, and the focus checks
        // and key clicks below would have nothing to work on.
        QVERIFY(QTest::qWaitForWindowActive(&w.frame));
        Opened opened(openCreateVipAccountDialog(&w.frame, {{"1", "Velora Lounge"}}, "1"));
        auto *d = w.dialog<CreateVipAccountDialog>();
        QVERIFY(d);
        // Typed as a user types: the dialog opens on its name field, Tab reaches the password.
        QCOMPARE(QApplication::focusWidget(), d->nicknameField());
        typeIntoFocus(nickname);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), d->passwordField());
        typeIntoFocus(password);
        // Tier, days and note are changed from their defaults before confirming, so the refused
        // rows can tell kept choices from a form that was reset.
        d->card("queen")->click();
        d->dayChips()[2]->click();
        d->noteField()->setFocus();
        typeInto(d->noteField(), QStringLiteral("كاش"));
        d->confirmButton()->click();
        if (sent) {
            const auto body = opened.result();
            QVERIFY(body);
            QCOMPARE(body->value("password").toString(), password);
            return;
        }
        // Nothing sent, nothing lost: the dialog stays with the tier, the days and the note.
        QCoreApplication::processEvents();
        // The events were processed first to give a dialog that closes by mistake the chance to
        // finish before this check.
        QVERIFY(!opened.done());
        // The same pointer means the same dialog is still open, not a new one in its place.
        QCOMPARE(w.dialog<CreateVipAccountDialog>(), d);
        QCOMPARE(d->tier(), QStringLiteral("queen"));
        QCOMPARE(d->effectiveDays(), 180);
        QCOMPARE(d->noteField()->text(), QStringLiteral("كاش"));
        // Ends the request that is still open; the empty result shows that nothing is sent on the
        // way out either.
        d->cancelButton()->click();
        QVERIFY(!opened.result());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstVipDialogs)
#include "tst_vip_dialogs.moc"
