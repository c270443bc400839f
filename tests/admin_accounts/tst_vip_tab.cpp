// The VIP tab against the backend double: counters, filter chips and search over the rows,
// the grant, create and revoke requests, the previews, and a screenshot at 1280×720.
#include "admin/admin_dialog.h"
#include "admin/admin_panel.h"
#include "admin/create_vip_account_dialog.h"
#include "admin/grant_vip_dialog.h"
#include "admin/vip_rows.h"
#include "admin/vip_tab.h"
#include "admin/vip_tier_card.h"
#include "platform/base/bidi_text.h"
#include "platform/ui/overlay.h"
#include "tests/admin_accounts/live_panel.h"
#include "tests/support/screenshot_check.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>

using namespace tilmo;
using namespace tilmo::admin;
using namespace tilmo::test;

namespace {
// Finds rows by the name shown, so the tests do not depend on their position. The first match
// wins, and an absent name gives -1, which must be ruled out before the result is used as an
// index.
int rowOf(VipRowList *list, const QString &nickname)
{
    for (int i = 0; i < list->rowCount(); ++i)
        if (list->row(i).view.name == nickname)
            return i;
    return -1;
}

// A hidden list gives no names whatever rows it still holds, so the result stands for what the
// user sees. The order is that of the list.
QStringList shownNames(VipRowList *list)
{
    QStringList out;
    if (!list->isVisible())
        return out;
    for (int i = 0; i < list->rowCount(); ++i)
        out << list->row(i).view.name;
    return out;
}

// Searches the whole tree below the dialog and compares the full caption, so a reworded button
// gives nullptr here.
QPushButton *buttonIn(QWidget *dialog, const QString &text)
{
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}
} // namespace

// One backend serves all tests of the class and is reset before each of them. Each test opens its
// own signed-in panel, acts on the tab's widgets, then checks three places: the request bodies the
// backend received, the notice or error in the panel's state, and the rows after the reload.
class TstVipTab : public QObject
{
    Q_OBJECT
    BackendDouble backend;

    // The panel is owned here; the other two are borrowed pointers. rows is a descendant of tab
    // and goes when tab is deleted, so neither may be used after the panel is gone.
    struct Shown
    {
        std::unique_ptr<LivePanel> panel;
        VipRowList *rows = nullptr;
        QWidget *tab = nullptr;
    };
    // The tab is built from the panel's own state and context, then shown, and the row list is
    // looked up last. Tests read rows and counters right after this returns. An override of the
    // overview reply therefore has to be set before the call.
    Shown open(bool wide = true)
    {
        Shown s{std::make_unique<LivePanel>(backend, "tilmo_owner", "owner-pass")};
        s.tab = buildVipTab(*s.panel->state, s.panel->context, wide);
        s.panel->show(s.tab);
        s.rows = s.tab->findChild<VipRowList *>();
        return s;
    }
    // The tap target is the position of the action among those the row offers: for master_ali,
    // Profile is 0, Grant 1 and Revoke 2. A failed QVERIFY leaves this helper but not the calling
    // test, which goes on with its next line.
    static void tapAction(Shown &s, const QString &nickname, VipRowAction action)
    {
        const int row = rowOf(s.rows, nickname);
        QVERIFY(row >= 0);
        const int id = int(s.rows->actionsOf(row).indexOf(action));
        QVERIFY(id >= 0);
        LivePanel::tap(s.rows, row, id);
    }

private Q_SLOTS:
    void initTestCase()
    {
        initAppEnvironment();
        // If this fails, QtTest skips the test functions, as none of them can work without the
        // backend.
        QVERIFY(backend.start());
    }
    // QtTest calls this before each test and each data row. It keeps overrides and changed
    // accounts from leaking, and the checks that expect exactly one request body rely on it.
    void init() { backend.reset(); }

    // The names are compared in list order. Trimming and case folding of the search are checked
    // here through the real search field.
    void countersAndChipsFilterTheRows_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("active") << "active"
                                << "" << QStringList{"master_ali", "sara_admin", "noor_fm"};
        QTest::newRow("king") << "king"
                              << "" << QStringList{"master_ali"};
        QTest::newRow("queen") << "queen"
                               << "" << QStringList{"sara_admin", "noor_fm"};
        QTest::newRow("expiring") << "expiring"
                                  << "" << QStringList{"sara_admin"};
        QTest::newRow("note search") << "all"
                                     << " فودافون " << QStringList{"master_ali"};
        QTest::newRow("room search in capitals")
            << "queen"
            << "VELORA" << QStringList{"sara_admin", "noor_fm"};
        // noor_fm matches the search but is a queen, so the king chip leaves nothing and the empty
        // notice must appear.
        QTest::newRow("nothing") << "king"
                                 << "noor" << QStringList{};
    }
    // The same four counts are expected in every data row because they do not follow the chip or
    // the search.
    void countersAndChipsFilterTheRows()
    {
        QFETCH(QString, chip);
        QFETCH(QString, query);
        QFETCH(QStringList, names);
        Shown s = open();
        QVERIFY(s.rows);
        // The server's counts, not the list's.
        const QStringList counts{"3", "1", "2", "1"};
        // The keys run parallel to counts above: 3 active, 1 king, 2 queens, 1 expiring. Both
        // lists have to change together.
        const char *keys[] = {"kpi_totalActive", "kpi_activeKing", "kpi_activeQueen",
                              "kpi_expiringSoon"};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(s.tab->findChild<QWidget *>(keys[i])->property("kpiValue").toString(),
                     counts[i]);
        s.tab->findChild<QPushButton *>("filter_" + chip)->click();
        QCOMPARE(s.panel->state->vipFilter(), chip);
        // Typed as the user would (the keyboard helper takes Latin-1 only).
        auto *search = s.tab->findChild<QLineEdit *>("vipSearch");
        search->setText(query);
        // setText() emits textChanged() but not textEdited(), which Qt reserves for edits by the
        // user, so the signal is sent by hand.
        Q_EMIT search->textEdited(query);
        // The state keeps the query as typed, spaces included; trimming belongs to the filtering.
        QCOMPARE(s.panel->state->vipQuery(), query);
        QCOMPARE(shownNames(s.rows), names);
        // The notice and the rows exclude each other: the label shows exactly when no name is
        // left.
        QCOMPARE(s.tab->findChild<QLabel *>("noVipAccounts")->isVisible(), names.isEmpty());
        // Tapping the selected chip keeps it selected.
        auto *selected = s.tab->findChild<QPushButton *>("filter_" + chip);
        // A plain checkable button would be switched off by a second click, leaving the tab with
        // no chip marked.
        selected->click();
        QVERIFY(selected->isChecked());
    }

    // Compares an account with time to spare, one about to expire and one already expired. The
    // pill's colour, its text and the offered actions all depend on that state.
    void rowsShowStateAndActions()
    {
        Shown s = open();
        const VipRow &ali = s.rows->row(rowOf(s.rows, "master_ali"));
        // The first 12 characters are exactly the "40 days left" part; what the pill adds after it
        // is not compared.
        QCOMPARE(vipStatusPill(ali.view).text.left(12), QStringLiteral("متبقي 40 يوم"));
        QCOMPARE(vipStatusPill(ali.view).color, QColor(0xFF10B981));
        // sara_admin is the account the expiring chip finds, and its pill is amber where
        // master_ali's is green.
        QCOMPARE(vipStatusPill(s.rows->row(rowOf(s.rows, "sara_admin")).view).color,
                 QColor(0xFFF59E0B));
        const VipRow &khaled = s.rows->row(rowOf(s.rows, "khaled_mm"));
        QVERIFY(vipStatusPill(khaled.view).text.startsWith(QStringLiteral("منتهي (")));
        QCOMPARE(vipDetailsLine(ali), QStringLiteral("الغرفة: Velora Lounge • الرتبة: Room Master "
                                                     "• 👁 0 • ❤️ 0"));
        QCOMPARE(s.rows->actionsOf(rowOf(s.rows, "master_ali")),
                 (QList<VipRowAction>{VipRowAction::Profile, VipRowAction::Grant,
                                      VipRowAction::Revoke}));
        // An expired subscription cannot be revoked, so Revoke is missing, while Grant stays to
        // renew it.
        QCOMPARE(s.rows->actionsOf(rowOf(s.rows, "khaled_mm")),
                 (QList<VipRowAction>{VipRowAction::Profile, VipRowAction::Grant}));
    }

    // Follows a grant from the row's button through the dialog to the reloaded row. The note is
    // not touched here, so the body must return the one stored with the account.
    void grantSendsTheDialogsChoice()
    {
        Shown s = open();
        tapAction(s, "master_ali", VipRowAction::Grant);
        auto *d = s.panel->window.dialog<GrantVipDialog>();
        QVERIFY(d);
        QCOMPARE(d->mode(), QStringLiteral("extend"));
        d->presetChips()[1]->click();
        d->confirmButton()->click();
        // The request runs asynchronously. Waiting for the notice ensures it has finished before
        // the recorded bodies are read.
        QTRY_COMPARE(s.panel->state->notice(),
                     QStringLiteral("تم تفعيل KING VIP بنجاح لـ master_ali ✅"));
        QCOMPARE(LivePanel::bodiesOf(backend, "/admin/vip/grant"),
                 (QList<QJsonObject>{{{"accountId", 102},
                                      {"tier", "king"},
                                      {"days", 90},
                                      {"mode", "extend"},
                                      {"notes", "فودافون كاش 200ج"}}}));
        // The reload shows the days added to the time left.
        QTRY_COMPARE(s.rows->row(rowOf(s.rows, "master_ali")).view.daysLeft, 130);
    }

    // An account without a subscription has nothing to extend, so there is no mode choice and
    // "set" is sent.
    void grantForANonSubscriberStartsAnew()
    {
        Shown s = open();
        tapAction(s, "member_omar", VipRowAction::Grant);
        auto *d = s.panel->window.dialog<GrantVipDialog>();
        QVERIFY(d);
        QVERIFY(!d->extendSegment());
        d->card("queen")->click();
        // Zero is raised to the minimum of one day, not refused, as the body below shows.
        d->daysField()->setText("0");
        d->confirmButton()->click();
        // Wait for the body to arrive first; reading element 0 of an empty list would be out of
        // range.
        QTRY_COMPARE(LivePanel::bodiesOf(backend, "/admin/vip/grant").size(), 1);
        QCOMPARE(LivePanel::bodiesOf(backend, "/admin/vip/grant")[0],
                 (QJsonObject{{"accountId", 104},
                              {"tier", "queen"},
                              {"days", 1},
                              {"mode", "set"},
                              {"notes", ""}}));
        // The grant is done on the server first; polling covers the time until the reload brings
        // the new tier into the row.
        QTRY_COMPARE(s.rows->row(rowOf(s.rows, "member_omar")).view.tier, QStringLiteral("queen"));
    }

    // The account and its subscription travel in one body, so the tab has no second call to make
    // after the account exists.
    void createVipAccountInOneRequest()
    {
        Shown s = open();
        s.tab->findChild<QPushButton *>("createVipButton")->click();
        auto *d = s.panel->window.dialog<CreateVipAccountDialog>();
        QVERIFY(d);
        QCOMPARE(d->roomBox()->currentData().toString(), QStringLiteral("1"));
        d->nicknameField()->setText(" new_vip ");
        // Four characters is the shortest password the dialog lets through.
        d->passwordField()->setText("pass");
        d->card("queen")->click();
        d->dayChips()[2]->click();
        d->noteField()->setText(" InstaPay ");
        d->confirmButton()->click();
        QTRY_COMPARE(s.panel->state->notice(),
                     QStringLiteral("تم إنشاء وتفعيل اشتراك QUEEN VIP لـ new_vip بنجاح ✅"));
        // Comparing the whole list also proves that the confirm click sent one request and not
        // two. The name and the note arrive trimmed.
        QCOMPARE(LivePanel::bodiesOf(backend, "/admin/vip/create"),
                 (QList<QJsonObject>{{{"nickname", "new_vip"},
                                      {"password", "pass"},
                                      {"roomId", "1"},
                                      {"roleCode", "admin"},
                                      {"tier", "queen"},
                                      {"days", 180},
                                      {"notes", "InstaPay"}}}));
        // The row has to be there before the next line reads it, since rowOf() gives -1 until the
        // reload is done.
        QTRY_VERIFY(rowOf(s.rows, "new_vip") >= 0);
        QCOMPARE(s.rows->row(rowOf(s.rows, "new_vip")).view.daysLeft, 180);
    }

    void refusedCreateShowsTheServerText()
    {
        Shown s = open();
        s.tab->findChild<QPushButton *>("createVipButton")->click();
        auto *d = s.panel->window.dialog<CreateVipAccountDialog>();
        QVERIFY(d);
        // A name that is taken passes the dialog's own checks; the server refuses it.
        d->nicknameField()->setText("noor_fm");
        d->passwordField()->setText("pass");
        d->confirmButton()->click();
        QTRY_COMPARE(s.panel->state->error(), QStringLiteral("هذا الاسم مستخدم بالفعل"));
        // The one recorded body shows that the refusal came from the server and not from the
        // dialog's checks.
        QCOMPARE(LivePanel::bodiesOf(backend, "/admin/vip/create").size(), 1);
    }

    // The first round declines and must leave no request behind; the second confirms the same
    // account. Declining comes first so that the empty list of bodies means something.
    void revokeOnlyOnYes()
    {
        Shown s = open();
        tapAction(s, "noor_fm", VipRowAction::Revoke);
        QWidget *dialog = nullptr;
        // The lambda stores the dialog while it polls, so the pointer is set once the wait
        // succeeds. It is assigned anew for the second dialog below.
        QVERIFY(waitUntil([&] { return (dialog = topDialog(s.panel->host)) != nullptr; }));
        buttonIn(dialog, "تراجع")->click();
        // Wait for the dialog to close before looking for requests; checking straight after the
        // click could miss one that is sent late.
        QVERIFY(waitUntil([&] { return topDialog(s.panel->host) == nullptr; }));
        QVERIFY(LivePanel::bodiesOf(backend, "/admin/vip/revoke").isEmpty());

        tapAction(s, "noor_fm", VipRowAction::Revoke);
        QVERIFY(waitUntil([&] { return (dialog = topDialog(s.panel->host)) != nullptr; }));
        bool texted = false;
        // The question may sit in any of the dialog's labels. Direction controls are stripped
        // before comparing, because they are invisible and may surround the Latin name in the
        // Arabic sentence.
        for (QLabel *l : dialog->findChildren<QLabel *>())
            texted =
                texted || bidi::withoutControls(l->text()) ==
                              QStringLiteral("هل أنت متأكد من إلغاء اشتراك VIP للحساب "
                                             "\"noor_fm\" الآن؟ سيتم إزالة الكارت والتاج فوراً.");
        QVERIFY(texted);
        buttonIn(dialog, "نعم، إلغاء الاشتراك")->click();
        QTRY_COMPARE(s.panel->state->notice(),
                     QStringLiteral("تم إلغاء اشتراك VIP للحساب noor_fm"));
        QCOMPARE(LivePanel::bodiesOf(backend, "/admin/vip/revoke"),
                 (QList<QJsonObject>{{{"accountId", 106}}}));
        // The account stays in the list after the reload, just no longer active.
        QTRY_VERIFY(!s.rows->row(rowOf(s.rows, "noor_fm")).view.active);
    }

    // A nickname is free text and must reach the question unchanged. A label left to detect rich
    // text could render the tags in it instead of showing them.
    void revokeShowsANicknameOfMarkupAsItIs()
    {
        Shown s = open();
        // Markup a nickname may hold: bold, a line break, a picture, a closing tag.
        const QString nickname = QStringLiteral("<b>نور</b><br><img src=x>");
        // Posted straight through the panel's state, since the create dialog is not what is tested
        // here; the account is needed only as a row to revoke.
        await(s.panel->state->post(QStringLiteral("/admin/vip/create"),
                                   QJsonObject{{"nickname", nickname},
                                               {"password", "pass"},
                                               {"roomId", "1"},
                                               {"roleCode", "admin"},
                                               {"tier", "queen"},
                                               {"days", 30}},
                                   QStringLiteral("تم")));
        QTRY_VERIFY(rowOf(s.rows, nickname) >= 0);
        tapAction(s, nickname, VipRowAction::Revoke);
        QWidget *dialog = nullptr;
        QVERIFY(waitUntil([&] { return (dialog = topDialog(s.panel->host)) != nullptr; }));
        auto *text = dialog->findChild<QLabel *>(QStringLiteral("revokeText"));
        QVERIFY(text);
        // The text held by the label must contain the tags unaltered, neither removed nor escaped.
        QCOMPARE(bidi::withoutControls(text->text()),
                 QStringLiteral("هل أنت متأكد من إلغاء اشتراك VIP للحساب \"") + nickname +
                     QStringLiteral("\" الآن؟ سيتم إزالة الكارت والتاج فوراً."));
        // Drawn as the characters it holds: a label that reads markup would draw neither the
        // tags nor the break.
        QVERIFY(text->textFormat() == Qt::PlainText ||
                (text->textFormat() == Qt::AutoText && !Qt::mightBeRichText(text->text())));
        // Declines, so that the dialog is closed and no revoke is running when the test ends.
        buttonIn(dialog, "تراجع")->click();
        QVERIFY(waitUntil([&] { return topDialog(s.panel->host) == nullptr; }));
    }

    // While a request runs, actions that would start another are blocked. The card previews send
    // nothing to the server, so they stay usable.
    void previewsStayOpenWhileBusy()
    {
        Shown s = open();
        // The delay of 400 ms holds the panel in its busy state long enough for the checks in
        // between.
        backend.override(QJsonObject{{"path", "/admin/vip/revoke"}, {"delayMs", 400}});
        tapAction(s, "noor_fm", VipRowAction::Revoke);
        QWidget *dialog = nullptr;
        QVERIFY(waitUntil([&] { return (dialog = topDialog(s.panel->host)) != nullptr; }));
        buttonIn(dialog, "نعم، إلغاء الاشتراك")->click();
        QTRY_VERIFY(s.panel->state->busy());
        QVERIFY(!s.tab->findChild<QPushButton *>("createVipButton")->isEnabled());
        // Grant and revoke take no taps; the previews do.
        tapAction(s, "master_ali", VipRowAction::Grant);
        // Gives a dialog that opens by mistake the chance to appear before its absence is checked.
        QCoreApplication::processEvents();
        QVERIFY(!s.panel->window.frame.findChild<GrantVipDialog *>());
        s.tab->findChild<QPushButton *>("preview_king")->click();
        QCOMPARE(s.panel->previews, QStringList{QStringLiteral("king|أحمد الملك")});
        // Lets the delayed reply arrive before the panel is destroyed at the end of the test.
        QTRY_VERIFY(!s.panel->state->busy());
    }

    // The override comes before open() because the overview is fetched while the tab opens.
    void failedOverviewShowsZerosAndNoRows()
    {
        backend.override(QJsonObject{
            {"path", "/admin/vip/overview"}, {"status", 500}, {"body", R"({"error":"x"})"}});
        Shown s = open();
        QVERIFY(!s.rows->isVisible());
        QVERIFY(s.tab->findChild<QLabel *>("noVipAccounts")->isVisible());
        // A failed overview shows as an empty tab with counters at 0, not as an error message.
        QVERIFY(s.panel->state->error().isEmpty());
        QCOMPARE(s.tab->findChild<QWidget *>("kpi_totalActive")->property("kpiValue").toString(),
                 QStringLiteral("0"));
    }

    void dialogScreenshots()
    {
        Shown s = open(true);
        tapAction(s, "master_ali", VipRowAction::Grant);
        auto *grant = s.panel->window.dialog<GrantVipDialog>();
        QVERIFY(grant);
        QString fault = checkScreenshot(&s.panel->window.frame, "admin_grant_vip_dialog",
                                        QList<QWidget *>{grant->card("king"), grant->preview()});
        // checkScreenshot() returns an empty text on success and otherwise a description, which
        // becomes the failure message.
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        grant->cancelButton()->click();
        // The first dialog must be gone before the second opens, or it could still cover the tab
        // in the next picture.
        QVERIFY(s.panel->window.gone<GrantVipDialog>());
        s.tab->findChild<QPushButton *>("createVipButton")->click();
        auto *create = s.panel->window.dialog<CreateVipAccountDialog>();
        QVERIFY(create);
        // Queen is not the default tier, so the picture shows a dialog whose choice has been
        // changed.
        create->card("queen")->click();
        fault = checkScreenshot(&s.panel->window.frame, "admin_create_vip_dialog",
                                QList<QWidget *>{create->card("queen"), create->confirmButton()});
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        create->cancelButton()->click();
    }

    void screenshotAt1280x720()
    {
        Shown s = open(true);
        s.panel->window.frame.resize(1280, 720);
        // Lets the resize and the repaint go through before the picture is taken.
        QCoreApplication::processEvents();
        const QString fault = checkScreenshot(
            &s.panel->window.frame, "admin_vip_tab_1280x720",
            QList<QWidget *>{s.rows, s.tab->findChild<QWidget *>("kpi_totalActive")});
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // Only the rows in view are painted.
        QVERIFY(s.rows->paintedRows() > 0);
        QVERIFY(s.rows->paintedRows() <= s.rows->rowCount());
    }

    // Uses the real AdminPanel, opened in the window's overlay, so the tab is reached by switching
    // tabs as in the running program and not built directly by open().
    void inThePanelAt1280x720()
    {
        Window w;
        auto *panel = new AdminPanel(
            LivePanel::config(LivePanel::signIn(backend, "tilmo_owner", "owner-pass")));
        ui::OverlayOptions options;
        options.placement = ui::OverlayOptions::Placement::Fill;
        w.frame.overlay()->open(panel, options);
        // The tab is switched only after the panel has finished its first load.
        QVERIFY(waitUntil([&] { return !panel->state().loading(); }));
        panel->state().setTab("vip");
        VipRowList *rows = nullptr;
        // The list exists only once the tab is built, so it is looked up on every poll. The &&
        // keeps isVisible() from being called on a null pointer.
        QVERIFY(waitUntil(
            [&] { return (rows = panel->findChild<VipRowList *>()) && rows->isVisible(); }));
        // No chip has been clicked, so accounts without an active subscription are listed too.
        // That is why there are 8 rows beside a counter of 3 active ones.
        QCOMPARE(rows->rowCount(), 8);
        const QString fault =
            checkScreenshot(&w.frame, "admin_vip_tab_in_panel_1280x720", QList<QWidget *>{rows});
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // open(false) selects the narrow layout; the width of the window does not choose it here.
    void narrowLayoutScreenshot()
    {
        Shown s = open(false);
        s.panel->window.frame.resize(700, 720);
        // The host that holds the tab is sized along with the frame, so the tab is laid out at 700
        // pixels and not at its earlier width.
        s.panel->host->setGeometry(0, 0, 700, 720);
        QCoreApplication::processEvents();
        const QString fault = checkScreenshot(&s.panel->window.frame, "admin_vip_tab_narrow",
                                              QList<QWidget *>{s.rows});
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

QTEST_MAIN(TstVipTab)
#include "tst_vip_tab.moc"
