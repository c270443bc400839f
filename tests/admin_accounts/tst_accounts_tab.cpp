// The accounts tab against the backend double: the search, the chips each viewer gets, the
// requests the chips and the dialogs send, and the permission switch that goes to the server
// by itself, outside the panel's action runner.
#include "admin/account_cards.h"
#include "admin/accounts_tab.h"
#include "admin/admin_dialog.h"
#include "admin/admin_panel.h"
#include "admin/admin_roles.h"
#include "admin/admin_switch.h"
#include "admin/create_account_dialog.h"
#include "admin/permissions_dialog.h"
#include "admin/rank_dialog.h"
#include "admin/role_choice.h"
#include "platform/ui/overlay.h"
#include "tests/admin_accounts/live_panel.h"
#include "tests/support/screenshot_check.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

using namespace tilmo;
using namespace tilmo::admin;
using namespace tilmo::test;

namespace {
// The name that LivePanel checks for to sign in as the owner with a one-time code.
const QString kOwner = QStringLiteral("tilmo_owner");

// Rows follow the filtered list, so a nickname hidden by the search gives -1 just like an unknown
// one.
int rowOf(AccountCardList *list, const QString &nickname)
{
    for (int i = 0; i < list->cardCount(); ++i)
        if (list->card(i).nickname == nickname)
            return i;
    return -1;
}

// The result is a position among the chips this viewer sees, and tapChip() uses it as the target
// id. It shifts when chips are left out: Enable is 5 for the owner but 4 for a male master, who
// has no Permissions chip.
int chipIndex(AccountCardList *list, int row, AccountChip kind)
{
    const QList<ChipLook> chips = list->chipsOf(row);
    for (int i = 0; i < chips.size(); ++i)
        if (chips[i].kind == kind)
            return i;
    return -1;
}

// A record without a nickname still gives an entry, an empty one, so it cannot drop out of a
// comparison unseen.
QStringList names(const QList<QJsonObject> &records)
{
    QStringList out;
    for (const QJsonObject &r : records)
        out << r.value("nickname").toString();
    return out;
}

// Text that is not a JSON object gives an empty object and no failure.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}
} // namespace

// One backend double serves all the tests and is reset before each of them, while the panel and
// its sign-in are made anew wherever a test needs them. The first few tests call the filter, card
// and role functions directly and open no panel.
class TstAccountsTab : public QObject
{
    Q_OBJECT
    BackendDouble backend;

    // `list` belongs to the tab inside `panel`, so it is valid only as long as the panel is. It
    // stays null when the tab holds no card list.
    struct Shown
    {
        std::unique_ptr<LivePanel> panel;
        AccountCardList *list = nullptr;
    };
    // The tab is shown before the list is looked up, because the search starts from the host that
    // show() puts the tab in. LivePanel sits behind a pointer, so returning Shown does not move
    // the object its own callback refers to.
    Shown open(const QString &user, const QString &password)
    {
        Shown s{std::make_unique<LivePanel>(backend, user, password)};
        s.panel->show(buildAccountsTab(*s.panel->state, s.panel->context));
        s.list = s.panel->host->findChild<AccountCardList *>();
        return s;
    }
    // Looks up row and chip again on each call, since a reload or a search may have moved the
    // card. A failed check leaves just this helper; the test goes on without the tap.
    void tapChip(Shown &s, const QString &nickname, AccountChip kind)
    {
        const int row = rowOf(s.list, nickname);
        QVERIFY(row >= 0);
        const int chip = chipIndex(s.list, row, kind);
        QVERIFY(chip >= 0);
        LivePanel::tap(s.list, row, chip);
    }

private Q_SLOTS:
    void initTestCase()
    {
        initAppEnvironment();
        // When a check fails in initTestCase, Qt Test runs none of the test functions, so a
        // backend that does not start is reported once.
        QVERIFY(backend.start());
    }
    // Runs before each test function and each data row. The tests that compare the full list of
    // received bodies count from here.
    void init() { backend.reset(); }

    // Rows 1 to 4 are Sara (admin), Omar (super_admin), NoRole (no role) and Khaled (custom_rank).
    // A role with a title is searched by the title alone, one without a title by its code.
    void searchMatchesNameOrRoleText_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("empty keeps all") << "" << QStringList{"Sara", "Omar", "NoRole", "Khaled"};
        // admin is searched by its title, so "admin" finds only the super admin's title.
        QTest::newRow("title, trimmed and folded") << " MODER " << QStringList{"Sara"};
        QTest::newRow("a titled code is not its text") << "admin" << QStringList{"Omar"};
        QTest::newRow("an untitled code is") << "custom" << QStringList{"Khaled"};
        QTest::newRow("name") << "sar" << QStringList{"Sara"};
        // The card of an account without a role reads "Moderator", as cardReadsWithDefaults()
        // checks, yet the search must not find it by that word.
        QTest::newRow("missing role has no role text") << "moderator" << QStringList{"Sara"};
    }
    void searchMatchesNameOrRoleText()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        const QJsonArray accounts = QJsonDocument::fromJson(R"([
            {"id":1,"nickname":"Sara","role_code":"admin"},
            {"id":2,"nickname":"Omar","role_code":"super_admin"},
            {"id":3,"nickname":"NoRole"},
            {"id":4,"nickname":"Khaled","role_code":"custom_rank"},
            "not a map"])")
                                        .array();
        // The entry that is no object is dropped even by the empty query; otherwise that row would
        // give five names.
        QCOMPARE(names(filterAccounts(accounts, query)), found);
    }

    // Reads incomplete or odd records, where the card has to fall back on defaults.
    void cardReadsWithDefaults()
    {
        const AccountCard noRole = accountCard(json(R"({"id":3,"nickname":"x","enabled":"true"})"));
        QCOMPARE(noRole.roleCode, QStringLiteral("admin"));
        QCOMPARE(noRole.roleTitle, QStringLiteral("Moderator"));
        QCOMPARE(noRole.roleColor, adminRoleColor("admin", Qt::white));
        // The text "true" is not a true value, so the account counts as disabled and its chip
        // offers to enable it.
        QVERIFY(!noRole.enabled);
        // With nothing passed as the second argument the list ends at the enable chip; the owner's
        // list, checked further down, goes on to Delete.
        const QList<ChipLook> chips = accountChips(noRole, {});
        QCOMPARE(chips.last().label, QStringLiteral("تفعيل"));
        const AccountCard locked =
            accountCard(json(R"({"id":3,"ip_lock_enabled":true,"role_code":"odd"})"));
        // A lock can be on before any address is bound to it, so the two are read separately.
        QVERIFY(locked.ipLocked && !locked.lockedIp);
        // An unknown code is its own title, and its colour is white.
        QCOMPARE(locked.roleTitle, QStringLiteral("odd"));
        QCOMPARE(locked.roleColor, QColor(Qt::white));
        QCOMPARE(accountChips(locked, {}).first().label, QStringLiteral("فك قفل الجهاز"));
    }

    void assignableRolesByWeight_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("perms");
        QTest::addColumn<QStringList>("offered");
        // The order matters, as the rows below cut from the front: mid(1) leaves male_master and
        // everything after it, mid(3) leaves super_admin and admin.
        const QStringList all{"master", "male_master", "female_master", "super_admin", "admin"};
        QTest::newRow("owner") << "owner" << QStringList{} << all;
        QTest::newRow("master") << "master" << QStringList{} << all.mid(1);
        // The extra permission does not widen the offer: a master still cannot hand out its own
        // rank.
        QTest::newRow("master with master.assign still below itself")
            << "master" << QStringList{"master.assign"} << all.mid(1);
        // A male master and a female master stand on the same level, so neither is offered the
        // other's rank.
        QTest::newRow("male master") << "male_master" << QStringList{} << all.mid(3);
        QTest::newRow("female master") << "female_master" << QStringList{} << all.mid(3);
        QTest::newRow("super admin") << "super_admin" << QStringList{} << QStringList{"admin"};
        // Nothing ranks below an admin, so account.create alone gives no role to assign; an
        // unknown role gets none either.
        QTest::newRow("admin") << "admin" << QStringList{"account.create"} << QStringList{};
        QTest::newRow("unknown") << "boss" << QStringList{} << QStringList{};
    }
    void assignableRolesByWeight()
    {
        QFETCH(QString, role);
        QFETCH(QStringList, perms);
        QFETCH(QStringList, offered);
        QCOMPARE(assignableRoles(role, perms), offered);
    }

    void chipsFollowTheViewer_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("newButton");
        QTest::addColumn<QList<int>>("chips");
        // Kinds are cast to int so that the column and the comparison can use a plain QList<int>.
        const int lock = int(AccountChip::Lock), rank = int(AccountChip::Rank),
                  pass = int(AccountChip::Password), name = int(AccountChip::Name),
                  perms = int(AccountChip::Permissions), enable = int(AccountChip::Enable),
                  del = int(AccountChip::Delete);
        // The expected lists also fix the order of the chips on the card, not just which ones are
        // there.
        QTest::newRow("owner") << kOwner << "owner-pass" << true
                               << QList<int>{lock, rank, pass, name, perms, enable, del};
        QTest::newRow("master") << "master_ali"
                                << "master-pass" << true
                                << QList<int>{lock, rank, pass, name, perms, enable, del};
        QTest::newRow("male master: no permission.change")
            << "khaled_mm"
            << "male-master-pass" << true << QList<int>{lock, rank, pass, name, enable, del};
    }
    void chipsFollowTheViewer()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, newButton);
        QFETCH(QList<int>, chips);
        Shown s = open(user, password);
        QVERIFY(s.list);
        // The button is found even when the viewer may not use it; it is hidden, not left out.
        QCOMPARE(s.panel->host->findChild<QPushButton *>("newAccountButton")->isVisible(),
                 newButton);
        QList<int> kinds;
        // The first card stands for the viewer: the chips compared here are those of row 0.
        for (const ChipLook &c : s.list->chipsOf(0))
            kinds << int(c.kind);
        QCOMPARE(kinds, chips);
    }

    void accountEditWithoutCreateHidesTheNewButton()
    {
        {
            // The master keeps account.edit but loses account.create for this test.
            LivePanel owner(backend, kOwner, "owner-pass");
            // Account 102 is master_ali. The change is made before that account signs in below, so
            // its first load already carries the missing permission.
            await(owner.state->call()("/permissions", QJsonObject{{"accountId", 102},
                                                                  {"permission", "account.create"},
                                                                  {"allowed", false}}));
        }
        Shown s = open("master_ali", "master-pass");
        // Editing alone is enough to manage accounts; creating is a separate right that governs
        // the button.
        QVERIFY(s.panel->state->canManageAccounts());
        QVERIFY(s.list);
        QVERIFY(!s.panel->host->findChild<QPushButton *>("newAccountButton")->isVisible());
        QVERIFY(chipIndex(s.list, 0, AccountChip::Delete) >= 0);
    }

    // Takes three pictures in one session: the tab, the permissions dialog and the dialog for a
    // new account.
    void screenshotAt1280x720()
    {
        Shown s = open(kOwner, "owner-pass");
        // One card with its lock pill.
        await(s.panel->state->call()("/admin/account",
                                     QJsonObject{{"accountId", 104}, {"ipLock", true}}));
        // The call above goes straight to the backend, so the panel's data does not know of the
        // lock until it is loaded again.
        await(s.panel->state->load());
        // checkScreenshot() answers with the fault it found, or with an empty text if there is
        // none.
        QString fault = checkScreenshot(&s.panel->window.frame, "admin_accounts_tab_1280x720",
                                        QList<QWidget *>{s.list});
        QVERIFY2(fault.isEmpty(), qPrintable(fault));

        tapChip(s, "sara_admin", AccountChip::Permissions);
        auto *perms = s.panel->window.dialog<PermissionsDialog>();
        QVERIFY(perms);
        fault = checkScreenshot(&s.panel->window.frame, "admin_permissions_dialog",
                                QList<QWidget *>{perms->switchFor("kick")});
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        perms->closeButton()->click();
        // The first dialog has to be gone before the next one opens, or both would be in the
        // picture.
        QVERIFY(s.panel->window.gone<PermissionsDialog>());
        s.panel->host->findChild<QPushButton *>("newAccountButton")->click();
        auto *create = s.panel->window.dialog<CreateAccountDialog>();
        QVERIFY(create);
        fault = checkScreenshot(&s.panel->window.frame, "admin_create_account_dialog",
                                QList<QWidget *>{create->roleBox()});
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        create->cancelButton()->click();
    }

    // Builds the whole AdminPanel instead of a single tab, so it signs in and takes its config
    // from the static helpers; LivePanel would make a second state.
    void besideTheRoomTabInTheWidePanel()
    {
        Window w;
        auto *panel =
            new AdminPanel(LivePanel::config(LivePanel::signIn(backend, kOwner, "owner-pass")));
        ui::OverlayOptions options;
        options.placement = ui::OverlayOptions::Placement::Fill;
        w.frame.overlay()->open(panel, options);
        // The panel loads by itself after it is opened; switching tabs waits until that is over.
        QVERIFY(waitUntil([&] { return !panel->state().loading(); }));
        panel->state().setTab("room");
        AccountCardList *list = nullptr;
        // The list is looked up again on each try, because it may not exist yet when the wait
        // begins. The assignment inside the condition keeps the last one found.
        QVERIFY(waitUntil(
            [&] { return (list = panel->findChild<AccountCardList *>()) && list->isVisible(); }));
        // The narrow column wraps the chips; every card still shows all of them.
        QVERIFY(list->width() < 600);
        // Seven is the owner's full set of chips, as in chipsFollowTheViewer_data().
        QCOMPARE(list->chipsOf(0).size(), 7);
        const QString fault = checkScreenshot(&w.frame, "admin_accounts_beside_room_1280x720",
                                              QList<QWidget *>{list});
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void typingFiltersAndKeepsTheText()
    {
        Shown s = open(kOwner, "owner-pass");
        auto *search = s.panel->host->findChild<QLineEdit *>("accountSearch");
        QTest::keyClicks(search, " super ");
        // The state keeps the query as typed, spaces included, and the trimming is left to the
        // filter: " super " still finds yousef_super.
        QCOMPARE(s.panel->state->accountQuery(), QStringLiteral(" super "));
        QCOMPARE(s.list->cardCount(), 1);
        QCOMPARE(s.list->card(0).nickname, QStringLiteral("yousef_super"));
        QTest::keyClicks(search, "zzz");
        // The query is now " super zzz", which matches nothing, so the list gives way to the
        // label.
        QVERIFY(!s.list->isVisible());
        QVERIFY(s.panel->host->findChild<QLabel *>("noAccounts")->isVisible());
        // The text survives the filtering after each key: a field set from a trimmed query would
        // have lost its leading space.
        QCOMPARE(search->text(), QStringLiteral(" super zzz"));
    }

    void createAccountRefusesLocallyThenSends()
    {
        Shown s = open(kOwner, "owner-pass");
        s.panel->host->findChild<QPushButton *>("newAccountButton")->click();
        auto *d = s.panel->window.dialog<CreateAccountDialog>();
        QVERIFY(d);
        // The owner with several rooms picks one; five roles, Moderator first chosen.
        QVERIFY(d->roomBox());
        // Room 1 is the room LivePanel is configured with.
        QCOMPARE(d->roomBox()->currentData().toString(), QStringLiteral("1"));
        QCOMPARE(d->roleBox()->count(), 5);
        QCOMPARE(d->roleBox()->currentText(), QStringLiteral("Moderator"));
        d->nicknameField()->setText("  new_mod ");
        d->passwordField()->setText("abc");
        d->createButton()->click();
        // Lets a request go out if the dialog wrongly accepted three characters, so that the empty
        // list below means something.
        QCoreApplication::processEvents();
        QVERIFY(LivePanel::bodiesOf(backend, "/accounts").isEmpty());
        QVERIFY(s.panel->window.frame.findChild<CreateAccountDialog *>());
        d->passwordField()->setText("abcd");
        d->createButton()->click();
        QTRY_COMPARE(s.panel->state->notice(), QStringLiteral("تم إنشاء حساب (new_mod) بنجاح"));
        // The notice can come before the reload that brings the new card, so the card is waited
        // for on its own.
        QTRY_VERIFY(rowOf(s.list, "new_mod") >= 0);
        const QList<QJsonObject> bodies = LivePanel::bodiesOf(backend, "/accounts");
        QCOMPARE(bodies.size(), 1);
        // Compares the whole object, so an extra field would fail too. The name goes trimmed, and
        // the role goes as the code admin although the box reads "Moderator".
        QCOMPARE(bodies[0], (QJsonObject{{"roomId", "1"},
                                         {"nickname", "new_mod"},
                                         {"password", "abcd"},
                                         {"role", "admin"}}));
        // Nothing of the password stays on screen or in the panel's data.
        QVERIFY(!s.panel->window.frame.findChild<CreateAccountDialog *>());
        // Searches all of the panel's data as text, so the password would be found under any key.
        const QByteArray kept = QJsonDocument(s.panel->state->adminState()).toJson();
        QVERIFY(!kept.contains("abcd"));
    }

    void nonOwnerCreatesInThePanelRoomWithoutRoomChoice()
    {
        Shown s = open("khaled_mm", "male-master-pass");
        s.panel->host->findChild<QPushButton *>("newAccountButton")->click();
        auto *d = s.panel->window.dialog<CreateAccountDialog>();
        QVERIFY(d);
        QVERIFY(!d->roomBox());
        // A male master may hand out super_admin and admin, the two roles below it.
        QCOMPARE(d->roleBox()->count(), 2);
        d->nicknameField()->setText("helper");
        // Four spaces meet the length rule and must arrive untrimmed.
        d->passwordField()->setText("    ");
        d->createButton()->click();
        QTRY_COMPARE(s.panel->state->notice(), QStringLiteral("تم إنشاء حساب (helper) بنجاح"));
        // value(0) gives an empty object if nothing was received, so a missing request fails the
        // comparison instead of reading past the end.
        QCOMPARE(LivePanel::bodiesOf(backend, "/accounts").value(0).value("password").toString(),
                 QStringLiteral("    "));
    }

    void rankChangeSendsTheChosenRole()
    {
        Shown s = open(kOwner, "owner-pass");
        tapChip(s, "master_ali", AccountChip::Rank);
        auto *d = s.panel->window.dialog<RankDialog>();
        QVERIFY(d);
        // The dialog opens on the account's present role, which the owner may assign.
        QCOMPARE(d->chosenRole(), QStringLiteral("master"));
        // The rows carry object names made of "rank_" and the role code.
        d->findChild<QRadioButton *>("rank_male_master")->click();
        d->saveButton()->click();
        QTRY_COMPARE(s.panel->state->notice(), QStringLiteral("تم تغيير الرتبة بنجاح"));
        // The whole list is compared, so this also shows that one press of Save sends one request.
        QCOMPARE(LivePanel::bodiesOf(backend, "/admin/account"),
                 (QList<QJsonObject>{{{"accountId", 102}, {"role", "male_master"}}}));
        // Both the row and its card are read again on each try, since the reload may replace them.
        QTRY_COMPARE(s.list->card(rowOf(s.list, "master_ali")).roleCode,
                     QStringLiteral("male_master"));
    }

    void refusedRankShowsTheServerText()
    {
        // A master cannot hand out a rank to the owner; the server says so.
        Shown s = open("master_ali", "master-pass");
        // The chip is there on the owner's card as well; the refusal comes from the server, not
        // from a missing chip.
        tapChip(s, "tilmo_owner", AccountChip::Rank);
        auto *d = s.panel->window.dialog<RankDialog>();
        QVERIFY(d);
        // The owner's own role is not offered: nothing is chosen until a row is.
        QCOMPARE(d->chosenRole(), QString());
        QVERIFY(!d->saveButton()->isEnabled());
        d->rows().first()->click();
        // The first role a master may assign is male_master, so the first row is a real choice the
        // server can refuse.
        QCOMPARE(d->chosenRole(), QStringLiteral("male_master"));
        d->saveButton()->click();
        // The server's English refusal in the app's words.
        QTRY_COMPARE(s.panel->state->error(), QStringLiteral("ليس لديك صلاحية"));
        // A refused action must not leave a success notice beside the error.
        QVERIFY(s.panel->state->notice().isEmpty());
    }

    // Runs three kinds of change through the action runner in one session, so each waits for the
    // one before it to finish.
    void lockEnableAndPasswordChips()
    {
        Shown s = open(kOwner, "owner-pass");
        tapChip(s, "member_omar", AccountChip::Lock);
        QTRY_COMPARE(s.panel->state->notice(), QStringLiteral("تم قفل الرتبة على جهاز واحد (IP)"));
        QTRY_VERIFY(s.list->card(rowOf(s.list, "member_omar")).ipLocked);
        QVERIFY(!s.panel->state->busy());
        QTRY_VERIFY(!s.panel->state->busy());
        tapChip(s, "old_member", AccountChip::Enable);
        QTRY_COMPARE(s.panel->state->notice(), QStringLiteral("تم إعادة تفعيل الحساب"));
        // 104 is member_omar and 109 is old_member. A chip sends the value it switches to, and
        // only that field besides the id.
        QCOMPARE(LivePanel::bodiesOf(backend, "/admin/account"),
                 (QList<QJsonObject>{{{"accountId", 104}, {"ipLock", true}},
                                     {{"accountId", 109}, {"enabled", true}}}));

        // Three characters are dropped; four spaces go as they are.
        for (const QString &typed : {QStringLiteral("abc"), QStringLiteral("    ")}) {
            // A tap while an action is running is dropped, so the chip is pressed only once the
            // panel is idle.
            QTRY_VERIFY(!s.panel->state->busy());
            tapChip(s, "member_omar", AccountChip::Password);
            QWidget *dialog = nullptr;
            // This dialog is found as the topmost one over the tab and its parts by widget type
            // and button text.
            QVERIFY(waitUntil([&] { return (dialog = topDialog(s.panel->host)) != nullptr; }));
            auto *field = dialog->findChild<QLineEdit *>();
            QVERIFY(field);
            QCOMPARE(field->echoMode(), QLineEdit::Password);
            field->setText(typed);
            for (QPushButton *b : dialog->findChildren<QPushButton *>())
                if (b->text() == u"حفظ")
                    b->click();
            // Waits for the dialog to close before the next round, where topDialog() could
            // otherwise find this one again. The refused "abc" closes it as well.
            QVERIFY(waitUntil([&] { return topDialog(s.panel->host) == nullptr; }));
        }
        // Two bodies from the lock and enable chips plus one for the four spaces; "abc" adds none.
        QTRY_COMPARE(LivePanel::bodiesOf(backend, "/admin/account").size(), 3);
        QCOMPARE(LivePanel::bodiesOf(backend, "/admin/account").last(),
                 (QJsonObject{{"accountId", 104}, {"password", "    "}}));
    }

    // Tab reaches the chips one by one in reading order and then leaves the list, Shift+Tab
    // and the arrows walk back, Enter taps the chip in focus; a busy list lets Tab through.
    void chipsAreReachedByKeyboard()
    {
        Shown s = open(kOwner, "owner-pass");
        // A widget has the keyboard focus only while its window is active.
        s.panel->host->window()->activateWindow();
        s.list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(s.list->hasFocus());
        using Focus = std::pair<int, int>;
        // Pairs are (row, chip index); entering by Tab starts at the first chip of the first card.
        QCOMPARE(s.list->focusedTarget(), Focus(0, 0));
        QTest::keyClick(s.list, Qt::Key_Tab);
        QCOMPARE(s.list->focusedTarget(), Focus(0, 1));
        QTest::keyClick(s.list, Qt::Key_Left); // right to left: the next one
        QCOMPARE(s.list->focusedTarget(), Focus(0, 2));
        // Right goes back from chip 2 to chip 1, and Shift+Tab from 1 to 0.
        QTest::keyClick(s.list, Qt::Key_Right);
        QTest::keyClick(s.list, Qt::Key_Backtab);
        QCOMPARE(s.list->focusedTarget(), Focus(0, 0));
        QTest::keyClick(s.list, Qt::Key_Backtab); // before the first: out of the list
        QVERIFY(!s.list->hasFocus());

        // From the last chip of the first card to the first of the second.
        s.list->setFocus(Qt::TabFocusReason);
        const int chips = int(s.list->chipsOf(0).size());
        // Focus has entered at chip 0 again, so one Tab fewer than there are chips reaches the
        // last: six for the owner's seven.
        for (int i = 1; i < chips; ++i)
            QTest::keyClick(s.list, Qt::Key_Tab);
        QCOMPARE(s.list->focusedTarget(), Focus(0, chips - 1));
        QTest::keyClick(s.list, Qt::Key_Tab);
        QCOMPARE(s.list->focusedTarget(), Focus(1, 0));

        const int omar = rowOf(s.list, "member_omar");
        const int lock = chipIndex(s.list, omar, AccountChip::Lock);
        // Ends only if the chip lies at (1, 0) or after it in reading order, because Tab moves
        // forward and in the end leaves the list.
        while (s.list->focusedTarget() != Focus(omar, lock))
            QTest::keyClick(s.list, Qt::Key_Tab);
        QTest::keyClick(s.list, Qt::Key_Return);
        QTRY_COMPARE(s.panel->state->notice(), QStringLiteral("تم قفل الرتبة على جهاز واحد (IP)"));
        QCOMPARE(LivePanel::bodiesOf(backend, "/admin/account"),
                 (QList<QJsonObject>{{{"accountId", 104}, {"ipLock", true}}}));
        // Waits for the lock action to end, so that its finish cannot fall into the part below,
        // which sets the list busy by hand.
        QTRY_VERIFY(!s.panel->state->busy());

        s.list->setBusy(true);
        // Focus is dropped and given back so that the list is entered while busy; then no chip
        // takes it, which reads as (-1, -1).
        s.list->clearFocus();
        s.list->setFocus(Qt::TabFocusReason);
        QCOMPARE(s.list->focusedTarget(), Focus(-1, -1));
        QTest::keyClick(s.list, Qt::Key_Return);
        QTest::keyClick(s.list, Qt::Key_Tab);
        QVERIFY(!s.list->hasFocus());
        // Still the one body from the lock above: Return on the busy list sent nothing.
        QCOMPARE(LivePanel::bodiesOf(backend, "/admin/account").size(), 1);
    }

    void chipsTakeNoTapWhileBusy()
    {
        Shown s = open(kOwner, "owner-pass");
        // Holds the answer back for 400 ms, so the taps below fall within the busy time.
        backend.override(QJsonObject{{"path", "/admin/account"}, {"delayMs", 400}});
        tapChip(s, "member_omar", AccountChip::Enable);
        QTRY_VERIFY(s.panel->state->busy());
        tapChip(s, "sara_admin", AccountChip::Enable);
        tapChip(s, "sara_admin", AccountChip::Rank);
        QVERIFY(!s.panel->host->findChild<QPushButton *>("newAccountButton")->isEnabled());
        QTRY_VERIFY(!s.panel->state->busy());
        // Counted after the panel is idle again, so a tap that had been queued instead of dropped
        // has had a chance to run. The one body is member_omar's.
        QCOMPARE(LivePanel::bodiesOf(backend, "/admin/account").size(), 1);
        // The Rank chip would open a dialog before sending anything, so it is checked for apart
        // from the requests.
        QVERIFY(!s.panel->window.frame.findChild<RankDialog *>());
    }

    void permissionSwitchGoesOutsideTheActionRunner()
    {
        Shown s = open(kOwner, "owner-pass");
        tapChip(s, "sara_admin", AccountChip::Permissions);
        auto *d = s.panel->window.dialog<PermissionsDialog>();
        QVERIFY(d);
        QCOMPARE(d->table().size(), 6); // the admin role's grants
        AdminSwitch *kick = d->switchFor("kick");
        QVERIFY(kick && kick->isOn() && kick->isEnabled());
        bool everBusy = false;
        // Looks at busy() on each change signal, because a short busy spell could begin and end
        // between two checks of the test.
        connect(s.panel->state.get(), &AdminPanelState::changed, s.panel->state.get(),
                [&] { everBusy = everBusy || s.panel->state->busy(); });
        kick->click();
        // The switch moves at the click, before the server has answered.
        QVERIFY(!kick->isOn());
        QTRY_COMPARE(LivePanel::bodiesOf(backend, "/permissions").size(), 1);
        // The reload brings the stored setting back into the panel's data.
        QTRY_VERIFY(s.panel->state->reply().accountPermissions().size() == 1);
        QVERIFY(!everBusy);
        QVERIFY(s.panel->state->notice().isEmpty());
        // Turns the same permission back on, so the stored setting must change to allowed.
        kick->click();
        QVERIFY(kick->isOn());
        QTRY_COMPARE(LivePanel::bodiesOf(backend, "/permissions").size(), 2);
        QCOMPARE(
            LivePanel::bodiesOf(backend, "/permissions"),
            (QList<QJsonObject>{{{"accountId", 103}, {"permission", "kick"}, {"allowed", false}},
                                {{"accountId", 103}, {"permission", "kick"}, {"allowed", true}}}));
        // Also lets the second change come back before the override below starts to refuse.
        QTRY_VERIFY(s.panel->state->reply().accountPermissions().value(0).allowed());

        // A refusal puts the switch back and shows the server's words in the panel's banner.
        backend.override(QJsonObject{{"path", "/permissions"},
                                     {"status", 403},
                                     {"body", R"({"error":"لا يمكنك تعديل هذه الصلاحية"})"}});
        AdminSwitch *mute = d->switchFor("mic.mute");
        mute->click();
        QVERIFY(!mute->isOn());
        QTRY_VERIFY(mute->isOn());
        // The banner shows the server's words alone, without the "Exception: " that the failure's
        // text() has in front.
        QCOMPARE(s.panel->state->error(), QStringLiteral("لا يمكنك تعديل هذه الصلاحية"));
        // Covers all three clicks, the refused one included.
        QVERIFY(!everBusy);
    }

    // old_member is disabled at the start, which is also why lockEnableAndPasswordChips() can
    // enable it.
    void permissionsOfADisabledAccountAreShownLocked()
    {
        Shown s = open(kOwner, "owner-pass");
        tapChip(s, "old_member", AccountChip::Permissions);
        auto *d = s.panel->window.dialog<PermissionsDialog>();
        QVERIFY(d);
        // An empty table would let the loop below pass without checking a single switch.
        QVERIFY(!d->table().isEmpty());
        for (const auto &[code, on] : d->table())
            QVERIFY(!d->switchFor(code)->isEnabled());
        // click() does nothing on a disabled switch, so no request may follow.
        d->switchFor("kick")->click();
        QCoreApplication::processEvents();
        QVERIFY(LivePanel::bodiesOf(backend, "/permissions").isEmpty());
    }

    void deleteAsksFirst()
    {
        Shown s = open(kOwner, "owner-pass");
        tapChip(s, "ليلى", AccountChip::Delete);
        QWidget *dialog = nullptr;
        QVERIFY(waitUntil([&] { return (dialog = topDialog(s.panel->host)) != nullptr; }));
        bool asked = false;
        // Goes through all the labels and remembers a match, since the question may be any one of
        // them. The nickname is part of the text, so the dialog must name the right account.
        for (QLabel *l : dialog->findChildren<QLabel *>())
            asked =
                asked || l->text() == QStringLiteral("هل أنت متأكد من حذف حساب \"ليلى\"؟ لا يمكن "
                                                     "التراجع عن هذا الإجراء.");
        QVERIFY(asked);
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == u"تأكيد")
                b->click();
        QTRY_COMPARE(s.panel->state->notice(), QStringLiteral("تم حذف الحساب نهائياً"));
        // The card goes with the reload after the notice; rowOf() then gives -1.
        QTRY_COMPARE(rowOf(s.list, "ليلى"), -1);
        // 108 is the id of the account on the tapped card, and confirming sends one request.
        QCOMPARE(LivePanel::bodiesOf(backend, "/admin/account/delete"),
                 (QList<QJsonObject>{{{"accountId", 108}}}));
    }
};

QTEST_MAIN(TstAccountsTab)
#include "tst_accounts_tab.moc"
