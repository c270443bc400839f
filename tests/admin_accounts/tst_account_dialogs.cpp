// The account dialogs: a new account's input checks and body, the rank choice, and the
// permission switches that send each change at once and put it back when refused.
#include "admin/create_account_dialog.h"
#include "admin/permissions_dialog.h"
#include "admin/rank_dialog.h"
#include "admin/role_choice.h"
#include "admin/role_combo.h"
#include "platform/base/failure.h"
#include "tests/admin_accounts/dialog_driver.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cmath>

using namespace tilmo;
using namespace tilmo::admin;
using namespace tilmo::test;

namespace {
// Only "admin" gets a title that differs from its code, so a test can tell which of the two a
// dialog sends. The colour is the same for all of them; the colour test takes its choices from
// roleChoices() instead.
QList<RoleChoice> roles(const QStringList &codes)
{
    QList<RoleChoice> out;
    for (const QString &c : codes)
        out.append({c, c == u"admin" ? QStringLiteral("Moderator") : c, QColor(Qt::cyan)});
    return out;
}

// The contrast of two colours as screens rate it: 1 (the same) to 21 (black on white).
double contrast(const QColor &a, const QColor &b)
{
    // Relative luminance as WCAG defines it: the channels are made linear first, then weighted,
    // with green counting most and blue least.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) {
            v /= 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const double x = luminance(a);
    const double y = luminance(b);
    // Larger over smaller makes the order of the arguments irrelevant, and 0.05 keeps the divisor
    // above zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// Compares channel by channel, not by overall distance: with a tolerance of 24, red 200 matches
// 224 but not 225, however close green and blue are.
bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Text that does not parse, or is not an object, gives an empty object and no failure.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}
} // namespace

// The dialogs run without a backend here. A test either opens one through its open function and
// reads the answer from Opened, or builds it directly and hands it hooks of its own.
class TstAccountDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initAppEnvironment(); }

    // `sentNickname` is compared only for rows that are sent, so the refused rows leave it empty.
    // The last row has three emoji, which are six UTF-16 units: a check on QString::size() would
    // let it through, a count of characters refuses it.
    void createAccountChecksInputBeforeClosing_data()
    {
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("sentNickname");
        QTest::newRow("empty name") << ""
                                    << "abcd" << false << "";
        QTest::newRow("spaces for a name") << "   "
                                           << "abcd" << false << "";
        QTest::newRow("three characters") << "omar"
                                          << "abc" << false << "";
        // Spaces are trimmed from the name but count in the password, so four of them pass the
        // limit that "abc" misses by one.
        QTest::newRow("four spaces are a password") << "omar"
                                                    << "    " << true << "omar";
        QTest::newRow("name trimmed") << "  omar  "
                                      << "abcd" << true << "omar";
        // Two UTF-16 units per emoji: four characters are still four.
        QTest::newRow("characters, not units") << "omar"
                                               << "🔑🔑🔑" << false << "";
    }
    void createAccountChecksInputBeforeClosing()
    {
        QFETCH(QString, nickname);
        QFETCH(QString, password);
        QFETCH(bool, sent);
        QFETCH(QString, sentNickname);
        Window w;
        // No rooms are offered, so the body's room has to come from the room id passed here.
        Opened opened(openCreateAccountDialog(&w.frame, roles({"super_admin", "admin"}), {},
                                              QStringLiteral("1"), nickname));
        auto *d = w.dialog<CreateAccountDialog>();
        QVERIFY(d);
        // The field shows the name as it was passed in, spaces included; trimming shows up only in
        // the body.
        QCOMPARE(d->nicknameField()->text(), nickname);
        QCOMPARE(d->passwordField()->echoMode(), QLineEdit::Password);
        d->passwordField()->setText(password);
        d->createButton()->click();
        // Gives the waiting code a chance to finish, so that a dialog still open below was really
        // refused and not just late.
        QCoreApplication::processEvents();
        if (!sent) {
            // Refused silently: the dialog stays with its input.
            QVERIFY(!opened.done());
            QVERIFY(w.frame.findChild<CreateAccountDialog *>());
            QCOMPARE(d->passwordField()->text(), password);
            // Cancel ends the wait with an empty answer, which a caller can tell from a body.
            d->cancelButton()->click();
            QVERIFY(!opened.result());
            return;
        }
        const auto body = opened.result();
        QVERIFY(body);
        QCOMPARE(body->value("nickname").toString(), sentNickname);
        QCOMPARE(body->value("password").toString(), password);
        // admin stands second in the offered roles, so this is the dialog's preference and not
        // simply the first entry.
        QCOMPARE(body->value("role").toString(), QStringLiteral("admin"));
        QCOMPARE(body->value("roomId").toString(), QStringLiteral("1"));
        QVERIFY(w.gone<CreateAccountDialog>());
    }

    // Builds the dialogs directly and reads request() without opening them, so neither a window
    // nor an answer to wait for is needed.
    void createAccountRoleAndRoomChoices()
    {
        // Without admin among the roles the first one is chosen.
        CreateAccountDialog noAdmin(roles({"super_admin"}), {}, "1", "x");
        QCOMPARE(noAdmin.chosenRole(), QStringLiteral("super_admin"));
        QVERIFY(!noAdmin.roomBox());

        const QList<RoomChoice> rooms{{"1", "Velora Lounge"}, {"4", "Queen Garden"}};
        // admin is last of the three roles and room 4 second of the two rooms, so neither
        // preselection can come from falling back to index 0.
        CreateAccountDialog d(roles({"master", "male_master", "admin"}), rooms, "4", "x");
        QCOMPARE(d.roleBox()->count(), 3);
        QCOMPARE(d.roleBox()->currentData().toString(), QStringLiteral("admin"));
        QCOMPARE(d.roomBox()->currentData().toString(), QStringLiteral("4"));
        d.roleBox()->setCurrentIndex(1);
        d.roomBox()->setCurrentIndex(0);
        d.passwordField()->setText("abcd");
        // The body follows the boxes as they stand now: role index 1 is male_master and room index
        // 0 is "1", although the dialog was built for room 4.
        const auto body = d.request();
        QVERIFY(body);
        QCOMPARE(body->value("role").toString(), QStringLiteral("male_master"));
        QCOMPARE(body->value("roomId").toString(), QStringLiteral("1"));
        QCOMPARE(CreateAccountDialog::successText("omar"),
                 QStringLiteral("تم إنشاء حساب (omar) بنجاح"));
    }

    // Opens the real drop-down, grabs its pixels and counts, row by row, how many lie close to the
    // colour of each role.
    void roleListDrawsEachRoleInItsOwnColour()
    {
        Window w;
        const QList<RoleChoice> choices =
            roleChoices({"master", "male_master", "super_admin", "admin"});
        auto *host = new QWidget(&w.frame);
        host->setLayoutDirection(Qt::RightToLeft);
        host->setGeometry(100, 100, 320, 60);
        QComboBox *box = makeRoleCombo(choices, QStringLiteral("super_admin"), host);
        box->setGeometry(10, 10, 300, 40);
        host->show();
        // The popup is placed and painted by the window system, so the window has to be on screen
        // before it opens.
        QVERIFY(QTest::qWaitForWindowExposed(&w.frame));
        box->showPopup();
        QAbstractItemView *view = box->view();
        QTRY_VERIFY(view->isVisible());
        // Visible does not yet mean painted; the short wait lets the popup settle before the grab.
        QTest::qWait(30);
        // super_admin is entry 2, so the highlighted row is among those measured below.
        QCOMPARE(view->currentIndex().row(), 2);
        const QImage shot = view->viewport()->grab().toImage();
        saveScreenshot(shot, QStringLiteral("admin_role_list"));
        const qreal dpr = shot.devicePixelRatio();
        for (int row = 0; row < choices.size(); ++row) {
            const QRect place = view->visualRect(box->model()->index(row, 0));
            const QRect pixels(place.topLeft() * dpr, place.size() * dpr);
            // How much of each role's colour the row holds: its own the most.
            QList<int> counts(choices.size(), 0);
            // near() adds 1 for a match and 0 otherwise. One pixel may count for several roles if
            // their colours lie close together, which is why the checks below compare counts.
            for (int y = pixels.top(); y <= pixels.bottom(); ++y)
                for (int x = pixels.left(); x <= pixels.right(); ++x)
                    for (int c = 0; c < choices.size(); ++c)
                        counts[c] += near(shot.pixelColor(x, y), choices[c].color, 24);
            const QString name = choices[row].code;
            // More than 20 matching pixels show that something is drawn in the role's colour at
            // all; without this, a blank row would be told apart only by the comparison below.
            QVERIFY2(counts[row] > 20, qPrintable(name));
            // The row's own colour must win by more than double: with 60 pixels of its own,
            // another role may have 29 but not 30.
            for (int c = 0; c < choices.size(); ++c)
                if (c != row)
                    QVERIFY2(counts[row] > 2 * counts[c], qPrintable(name));
            // Under each entry, the highlighted one too, its colour stands out.
            const QColor under = shot.pixelColor(pixels.left() + int(6 * dpr), pixels.center().y());
            // 4.5 to 1 is the WCAG AA minimum for normal text. The background is read 6 logical
            // pixels in from the left edge, away from where right-to-left text starts.
            QVERIFY2(contrast(under, choices[row].color) >= 4.5,
                     qPrintable(QStringLiteral("%1 on %2: %3")
                                    .arg(name, under.name())
                                    .arg(contrast(under, choices[row].color))));
        }
        box->hidePopup();
    }

    void noRolesShowNothing()
    {
        Window w;
        Opened create(openCreateAccountDialog(&w.frame, {}, {}, "1", "x"));
        Opened rank(openRankDialog(&w.frame, {}, json(R"({"id":1,"role_code":"admin"})")));
        // Checked with no wait after opening: with no roles to offer, both must end by themselves
        // and without an answer.
        QVERIFY(create.done() && rank.done());
        QVERIFY(!create.result());
        QVERIFY(!rank.result());
        QVERIFY(!w.frame.findChild<DialogShell *>());
    }

    // The test offers male_master, super_admin and admin. A start is expected only where the
    // account's role is one of these; master is not, and a role given as the number 7 is treated
    // like a missing one.
    void rankDialogStartsOnTheOwnRoleOrOnNothing_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("start"); // empty: nothing chosen, nothing to save yet
        QTest::newRow("own role offered") << R"({"id":5,"nickname":"a","role_code":"admin"})"
                                          << "admin";
        QTest::newRow("own role above mine") << R"({"id":5,"nickname":"a","role_code":"master"})"
                                             << "";
        QTest::newRow("no role") << R"({"id":5,"nickname":"a"})"
                                 << "";
        QTest::newRow("role as a number") << R"({"id":5,"nickname":"a","role_code":7})"
                                          << "";
    }
    void rankDialogStartsOnTheOwnRoleOrOnNothing()
    {
        QFETCH(QString, account);
        QFETCH(QString, start);
        Window w;
        // The temporary UTF-8 bytes live until the end of this statement, which is enough because
        // json() parses them before it returns.
        const QJsonObject record = json(account.toUtf8().constData());
        Opened opened(
            openRankDialog(&w.frame, roles({"male_master", "super_admin", "admin"}), record));
        auto *d = w.dialog<RankDialog>();
        QVERIFY(d);
        QCOMPARE(d->title()->text(), QStringLiteral("تغيير رتبة: a"));
        QCOMPARE(d->rows().size(), 3);
        QCOMPARE(d->chosenRole(), start);
        if (start.isEmpty()) {
            // An account the viewer may not rank is not one press away from a demotion.
            for (QRadioButton *row : d->rows())
                QVERIFY(!row->isChecked());
            QVERIFY(!d->saveButton()->isEnabled());
            // A disabled button takes no press, so the dialog must still be waiting afterwards.
            QTest::mouseClick(d->saveButton(), Qt::LeftButton);
            QVERIFY(!opened.done());
            QRadioButton *last = d->rows().last();
            // Pressed 8 pixels from the left edge, so the row has to answer there and not just at
            // its centre.
            QTest::mouseClick(last, Qt::LeftButton, {}, QPoint(8, last->height() / 2));
            QVERIFY(d->saveButton()->isEnabled());
            // The last offered role is admin, so from here on both kinds of row expect a real
            // code.
            start = QStringLiteral("admin");
        }
        // Saving unchanged still answers with the role.
        d->saveButton()->click();
        // value_or turns a missing answer into an empty string, which cannot match because `start`
        // is no longer empty here.
        QCOMPARE(opened.result().value_or(QString()), start);
    }

    void rankDialogTakesTheTappedRow()
    {
        Window w;
        Opened opened(openRankDialog(&w.frame, roles({"super_admin", "admin"}),
                                     json(R"({"id":5,"nickname":"a","role_code":"admin"})")));
        auto *d = w.dialog<RankDialog>();
        QVERIFY(d);
        QTest::mouseClick(d->rows()[0], Qt::LeftButton, {}, QPoint(8, d->rows()[0]->height() / 2));
        QCOMPARE(d->chosenRole(), QStringLiteral("super_admin"));
        // The choice has already moved to super_admin, so the empty answer shows that Cancel drops
        // a changed choice too.
        d->cancelButton()->click();
        QVERIFY(!opened.result());
    }

    void permissionTableFollowsTheRoleAndOverrides()
    {
        // kick is granted twice but must appear once in the table, and master's mic.lock must not
        // reach an admin's account.
        const QJsonObject grants =
            json(R"({"admin":["kick","ban","custom.code","kick"],"master":["mic.lock"]})");
        // Traced for account 7: the id "7" as text still matches, so ban goes off. The text "true"
        // is not a true value, so kick goes off as well. mic.lock is not among the admin grants,
        // and an override does not add it. The entry for account 8 leaves custom.code on, and the
        // entry that is no object is skipped.
        const QJsonArray overrides = QJsonDocument::fromJson(R"([
            {"account_id":"7","permission_code":"ban","allowed":false},
            {"account_id":7,"permission_code":"kick","allowed":"true"},
            {"account_id":7,"permission_code":"mic.lock","allowed":false},
            {"account_id":8,"permission_code":"custom.code","allowed":false},
            "not a map"])")
                                         .array();
        const PermissionTable table =
            permissionTable(grants, overrides, json(R"({"id":7,"role_code":"admin"})"));
        const PermissionTable expected{{"kick", false}, {"ban", false}, {"custom.code", true}};
        QCOMPARE(table, expected);
        QCOMPARE(permissionLabel("kick"), QStringLiteral("طرد الأعضاء"));
        // A code without a label of its own is shown as it is.
        QCOMPARE(permissionLabel("custom.code"), QStringLiteral("custom.code"));
        // Without a role there are no grants to start from, so the overrides for account 7 add
        // nothing; a role missing from the grants ends the same way.
        QVERIFY(permissionTable(grants, overrides, json(R"({"id":7})")).isEmpty());
        QVERIFY(permissionTable(grants, {}, json(R"({"id":7,"role_code":"visitor"})")).isEmpty());
        // Pins the number of labels, so adding or removing one means changing this line as well.
        QCOMPARE(permissionLabels().size(), std::size_t(25));
    }

    void emptyTableAndLockedSwitches()
    {
        PermissionsDialog empty(json(R"({"id":1,"nickname":"x"})"), {}, true, {});
        QVERIFY(empty.emptyText());
        QCOMPARE(empty.title()->text(), QStringLiteral("صلاحيات: x"));

        int calls = 0;
        PermissionsDialog::Hooks hooks;
        // Counts instead of sending, so a request from a locked switch would show up in `calls`.
        hooks.call = [&calls](QString, std::optional<QJsonObject>) -> QCoro::Task<QJsonValue> {
            ++calls;
            co_return QJsonValue();
        };
        PermissionsDialog locked(json(R"({"id":1,"enabled":false})"), {{"kick", true}}, false,
                                 hooks);
        locked.show();
        // A real mouse press at a switch that is on: it must neither move nor send.
        QTest::mouseClick(locked.switchFor("kick"), Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(locked.switchFor("kick")->isOn());
        QCOMPARE(calls, 0);
    }

    void switchSendsAtOnceAndRevertsOnlyItsOwnRefusal()
    {
        // These are declared before the dialog because its hooks refer to them and must not
        // outlive them.
        QList<QJsonObject> bodies;
        int reloads = 0;
        QStringList errors;
        PermissionsDialog::Hooks hooks;
        // Path and data are taken by value, so they live in the coroutine's own frame and `data`
        // can still be read after the delay.
        hooks.call = [&bodies](QString path,
                               std::optional<QJsonObject> data) -> QCoro::Task<QJsonValue> {
            Q_ASSERT(path == u"/permissions");
            bodies.append(*data);
            // Keeps both requests unanswered for a while, so the checks after the clicks see the
            // switches before any reply.
            co_await delay(std::chrono::milliseconds(20));
            // Only ban is refused; the exception ends the task in place of a reply.
            if (data->value("permission").toString() == u"ban")
                throw serverFailure(QStringLiteral("لا يمكنك تعديل صلاحيات هذا الحساب"));
            co_return QJsonObject{{"ok", true}};
        };
        hooks.changed = [&reloads] {
            ++reloads;
        };
        hooks.failed = [&errors](const Failure &failure) {
            errors << failure.text();
        };
        PermissionsDialog d(json(R"({"id":42,"enabled":true})"), {{"kick", true}, {"ban", true}},
                            true, hooks);
        d.show();
        d.switchFor("kick")->click();
        d.switchFor("ban")->click();
        // Both show the new value before any answer.
        QVERIFY(!d.switchFor("kick")->isOn());
        QVERIFY(!d.switchFor("ban")->isOn());
        // The second request does not wait for the first one's answer.
        QCOMPARE(bodies.size(), 2);
        // `allowed` carries the new value, so a switch that started on sends false, and the
        // account id goes as a number.
        QCOMPARE(bodies[0],
                 (QJsonObject{{"accountId", 42}, {"permission", "kick"}, {"allowed", false}}));
        QTRY_COMPARE(errors.size(), 1);
        QTRY_VERIFY(d.switchFor("ban")->isOn());
        // The refusal of ban must not bring back the table as it was opened: kick was accepted and
        // keeps its new value.
        QVERIFY(!d.switchFor("kick")->isOn());
        // One reload for two requests: the accepted one asks for it, the refused one goes to
        // `failed` instead.
        QCOMPARE(reloads, 1);
        QCOMPARE(errors[0], QStringLiteral("Exception: لا يمكنك تعديل صلاحيات هذا الحساب"));
    }
};

QTEST_MAIN(TstAccountDialogs)
#include "tst_account_dialogs.moc"
