/*
 * Drives AdminPanelState against a scripted backend and checks what it sends, what it shows and
 * when it counts as busy or loading. A test fills in the replies or failures by path, runs load(),
 * post(), runAction() or emitEvent(), then reads the state's getters and the backend's request
 * log. Test and state share the backend through a shared_ptr, so answers can be changed between
 * requests and the log can be read after the state is gone. test::await runs one operation to its
 * end, while detach leaves it in flight so that another can overlap it; answers therefore have to
 * be scripted before the request they are meant for.
 */
#include "admin/admin_panel_state.h"
#include "platform/base/failure_text.h"
#include "tests/admin/fake_admin_call.h"
#include "tests/support/await.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

using namespace tilmo;
using namespace tilmo::admin;
using tilmo::test::FakeAdminBackend;
using tilmo::test::jsonObject;

namespace {
// Keeps the order of the tabs, so comparing the result checks their sequence as well as which ones
// are offered.
QStringList keysOf(const QList<AdminTab> &tabs)
{
    QStringList out;
    for (const AdminTab &t : tabs)
        out << t.key;
    return out;
}

// Takes the text by value because the coroutine resumes after the delay, when a referenced
// temporary could already be gone. The delay makes the failure arrive after a suspension, as a
// real request's would, and not during the call itself.
QCoro::Task<> failWith(QString text)
{
    co_await delay(std::chrono::milliseconds(1));
    throw Failure(text);
}

// A QCoro task starts running as soon as it is called, so the counter goes up before the first
// suspension. It counts starts, not completions: a value of 0 proves the operation was never
// begun. The pointed-to int is touched only at the start.
QCoro::Task<> succeedAfter(int ms, int *runs)
{
    ++*runs;
    co_await delay(std::chrono::milliseconds(ms));
}
} // namespace

// QtTest runs the private slots one by one, and a slot ending in _data supplies the rows for the
// slot of the same name without that ending. A new test has to be declared here as a private slot
// to be run.
class TstAdminState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tabRuleByRoleAndPermissions_data();
    void tabRuleByRoleAndPermissions();
    void loadAsksOnlyWhatTheViewerMaySee_data();
    void loadAsksOnlyWhatTheViewerMaySee();
    void secondaryListsFailQuietly();
    void failedLoadShowsTheServerTextAndKeepsTheData();
    void unreadablePermissionsFailTheLoad();
    void reloadKeepsTabsAndFallsBackWhenTheTabIsGone();
    void closingDuringLoadSendsNothingMore();
    void aLoadAnsweringLateKeepsTheNewerData();
    void failuresShowTheAppsWordsForTheirKind_data();
    void failuresShowTheAppsWordsForTheirKind();
    void bannerTextsAreBoundedAndSaySo();
    void runActionSuccessShowsNoticeAndReloads();
    void runActionFailureShowsErrorWithoutReload();
    void runActionRefusesWhileBusy();
    void reloadFailureAddsErrorBelowNotice();
    void initialCreateAccountRunsOnceWhenAllowed();
    void currentRoomMatchesIdAsText();
    void vipSummaryStaysWhenAccountsAreUnreadable();
};

void TstAdminState::tabRuleByRoleAndPermissions_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("tabs");
    const QStringList modOnly{"moderation"};
    QTest::newRow("owner") << R"({"role":"owner","permissions":[]})"
                           << QStringList{"room", "accounts", "moderation", "vip", "owner"};
    QTest::newRow("master") << R"({"role":"master"})" << QStringList{"room", "moderation"};
    QTest::newRow("female master with account.edit")
        << R"({"role":"female_master","permissions":["account.edit"]})"
        << QStringList{"room", "accounts", "moderation"};
    QTest::newRow("super admin with account.create")
        << R"({"role":"super_admin","permissions":["account.create","kick"]})"
        << QStringList{"accounts", "moderation"};
    QTest::newRow("admin with other codes")
        << R"({"role":"admin","permissions":["kick","unban"]})" << modOnly;
    // A role the panel does not know, and a reply that is not an object at all, both end at the
    // moderation tab alone.
    QTest::newRow("unknown role") << R"({"role":"emperor"})" << modOnly;
    QTest::newRow("not a map") << "[1,2]" << modOnly;
}

void TstAdminState::tabRuleByRoleAndPermissions()
{
    QFETCH(QString, reply);
    QFETCH(QStringList, tabs);
    auto backend = std::make_shared<FakeAdminBackend>();
    // The row's text may be an array or an object. Both branches are wrapped in QJsonValue because
    // array() and object() return unrelated types, which the conditional operator could not
    // combine.
    backend->replies["/admin/state"] =
        QJsonDocument::fromJson(reply.toUtf8()).isArray()
            ? QJsonValue(QJsonDocument::fromJson(reply.toUtf8()).array())
            : QJsonValue(QJsonDocument::fromJson(reply.toUtf8()).object());
    AdminPanelState state(FakeAdminBackend::config(backend));
    test::await(state.load());
    QCOMPARE(keysOf(state.availableTabs()), tabs);
    // This holds for the odd rows too: an unknown role or an array reply narrows the tabs but is
    // not reported as a failed load.
    QVERIFY(state.error().isEmpty());
    QVERIFY(!state.loading());
}

// After the state reply, the role and permissions decide the follow-up requests. The owner's role
// alone is enough for all four extra lists, the unban code adds only the sanctions list, and a
// master without unban causes no further request.
void TstAdminState::loadAsksOnlyWhatTheViewerMaySee_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("asked");
    QTest::newRow("owner") << R"({"role":"owner"})"
                           << QStringList{"GET /admin/state", "GET /admin/sanctions",
                                          "GET /owner/devices", "GET /audit",
                                          "GET /admin/vip/overview"};
    QTest::newRow("unban holder") << R"({"role":"admin","permissions":["unban"]})"
                                  << QStringList{"GET /admin/state", "GET /admin/sanctions"};
    QTest::newRow("master without unban")
        << R"({"role":"master","permissions":["kick"]})" << QStringList{"GET /admin/state"};
}

void TstAdminState::loadAsksOnlyWhatTheViewerMaySee()
{
    QFETCH(QString, reply);
    QFETCH(QStringList, asked);
    auto backend = std::make_shared<FakeAdminBackend>();
    backend->replies["/admin/state"] = jsonObject(reply.toUtf8().constData());
    AdminPanelState state(FakeAdminBackend::config(backend));
    test::await(state.load());
    // The whole log is compared, so an additional request, a missing one or a changed order fails
    // the test.
    QCOMPARE(backend->log, asked);
}

// Three kinds of trouble in the extra lists: a request that fails, an object where a list is
// expected, and an entry with a missing field. The first two leave their own list empty, the last
// still counts as an entry, and none of them sets the error banner or stops the lists after it.
void TstAdminState::secondaryListsFailQuietly()
{
    auto backend = std::make_shared<FakeAdminBackend>();
    backend->replies["/admin/state"] = jsonObject(R"({"role":"owner"})");
    backend->failures["/admin/sanctions"] = "boom";
    backend->replies["/owner/devices"] = jsonObject(R"({"not":"a list"})");
    backend->replies["/audit"] = QJsonArray{QJsonObject{{"action", "kick"}}};
    AdminPanelState state(FakeAdminBackend::config(backend));
    test::await(state.load());
    QVERIFY(state.error().isEmpty());
    QVERIFY(state.sanctions().isEmpty());
    QVERIFY(state.devices().isEmpty());
    QCOMPARE(state.auditEntries().size(), 1);
    // The audit entry has an action but no target, which reads as an empty string.
    QCOMPARE(state.auditEntries().first().target(), QString());
}

// A failed refresh has to leave the role from the earlier load in place, so the panel stays usable
// under the error.
void TstAdminState::failedLoadShowsTheServerTextAndKeepsTheData()
{
    auto backend = std::make_shared<FakeAdminBackend>();
    backend->replies["/admin/state"] = jsonObject(R"({"role":"master"})");
    AdminPanelState state(FakeAdminBackend::config(backend));
    test::await(state.load());
    backend->failures["/admin/state"] = "Exception: غير مسموح";
    test::await(state.load());
    // Only the first "Exception: " goes.
    QCOMPARE(state.error(), QStringLiteral("Exception: غير مسموح"));
    QCOMPARE(state.myRole(), QStringLiteral("master"));
    QVERIFY(!state.loading());

    // A failed first load: no data, loading cleared, moderation only.
    AdminPanelState fresh(FakeAdminBackend::config(backend));
    // A new state reports loading before load() is even called, so a view never sees a moment that
    // looks loaded but empty. The failure path has to clear the flag as well, or the view would
    // wait forever.
    QVERIFY(fresh.loading());
    test::await(fresh.load());
    QVERIFY(!fresh.loading());
    QCOMPARE(keysOf(fresh.availableTabs()), QStringList{"moderation"});
}

// Permissions that are not a list fail the load as a whole, unlike a malformed extra list. Nothing
// of the reply is stored, and although the role says owner, none of the owner's follow-up requests
// goes out.
void TstAdminState::unreadablePermissionsFailTheLoad()
{
    auto backend = std::make_shared<FakeAdminBackend>();
    backend->replies["/admin/state"] = jsonObject(R"({"role":"owner","permissions":"all"})");
    AdminPanelState state(FakeAdminBackend::config(backend));
    test::await(state.load());
    // The panel's own English once; now the app's words for a reply it cannot read.
    QCOMPARE(state.error(), QString::fromUtf8(failure_sentences::kBadReply));
    QVERIFY(state.adminState().isEmpty());
    QCOMPARE(backend->log, QStringList{"GET /admin/state"});
}

void TstAdminState::reloadKeepsTabsAndFallsBackWhenTheTabIsGone()
{
    auto backend = std::make_shared<FakeAdminBackend>();
    backend->replies["/admin/state"] = jsonObject(R"({"role":"master"})");
    AdminPanelState state(FakeAdminBackend::config(backend));
    test::await(state.load());
    state.setTab("room");
    // The load sets loading only while no data is shown.
    bool sawLoading = false;
    // Connected only after the first load, whose own loading phase would otherwise be recorded.
    // The flag gathers every change signal, so even a brief switch to loading during the refresh
    // is caught.
    connect(&state, &AdminPanelState::changed, &state, [&] { sawLoading |= state.loading(); });
    test::await(state.load());
    QVERIFY(!sawLoading);
    QCOMPARE(state.tab(), QStringLiteral("room"));

    // The new role no longer offers the room tab, so the selection has to move to one that exists.
    backend->replies["/admin/state"] = jsonObject(R"({"role":"admin"})");
    test::await(state.load());
    QCOMPARE(state.tab(), QStringLiteral("moderation"));
}

// Destroys the state while its first request is waiting for the answer. The coroutine must not go
// on with the deleted object when that answer comes.
void TstAdminState::closingDuringLoadSendsNothingMore()
{
    auto backend = std::make_shared<FakeAdminBackend>();
    backend->replies["/admin/state"] = jsonObject(R"({"role":"owner"})");
    backend->delayMs = 30;
    auto *state = new AdminPanelState(FakeAdminBackend::config(backend));
    detach(state->load());
    // The first request is sent before load() first suspends, so it is logged as soon as detach
    // returns and the delete below falls inside the wait.
    QCOMPARE(backend->log.size(), 1);
    delete state;
    // Waits well beyond the 30 ms answer. An owner's load would by then have sent its follow-up
    // requests, so a log with one entry shows that the load ended with the object.
    QTest::qWait(120);
    QCOMPARE(backend->log, QStringList{"GET /admin/state"});
}

void TstAdminState::aLoadAnsweringLateKeepsTheNewerData()
{
    // A refresh asked before an action answers after the reload that followed the action:
    // what it carries is older than what is shown.
    auto backend = std::make_shared<FakeAdminBackend>();
    backend->replies["/admin/state"] =
        jsonObject(R"({"role":"owner","rooms":[{"id":1,"name":"قديم","mic_mode":"locked"}]})");
    backend->replies["/admin/sanctions"] = QJsonArray{QJsonObject{{"id", 1}}};
    AdminPanelState state(FakeAdminBackend::config(backend));
    test::await(state.load());
    // Set before the detached load so that this load is the one held back, while the awaited load
    // after it finishes first.
    backend->delaysOf["/admin/state"] = {150};
    detach(state.load());
    backend->replies["/admin/state"] =
        jsonObject(R"({"role":"owner","rooms":[{"id":1,"name":"جديد","mic_mode":"free"}]})");
    backend->replies["/admin/sanctions"] = QJsonArray{QJsonObject{{"id", 2}}};
    test::await(state.load());
    QCOMPARE(state.currentRoom()->name(), QStringLiteral("جديد"));
    // Longer than the 150 ms delay, so the older answer has arrived by the time the checks run.
    // The count of 3 is made up of the first load, the held-back one and the reload.
    QTest::qWait(250);
    QCOMPARE(backend->log.count(QStringLiteral("GET /admin/state")), 3);
    QCOMPARE(state.currentRoom()->name(), QStringLiteral("جديد"));
    QCOMPARE(state.sanctions().size(), 1);
    QCOMPARE(state.sanctions().first().toObject().value("id").toInt(), 2);

    // The extra lists alike: an older load whose ban list answers late leaves the newer list.
    backend->delaysOf["/admin/sanctions"] = {150};
    detach(state.load());
    // Waits until the older load has its ban list request out, so the reply set next belongs to
    // the newer load. Four loads have started by now and each asks for the list once, so a count
    // of 4 means that the overtaken load also went on to ask for it.
    QTRY_COMPARE(backend->log.count(QStringLiteral("GET /admin/sanctions")), 4);
    backend->replies["/admin/sanctions"] = QJsonArray{QJsonObject{{"id", 3}}};
    test::await(state.load());
    QCOMPARE(state.sanctions().first().toObject().value("id").toInt(), 3);
    QTest::qWait(250);
    QCOMPARE(state.sanctions().first().toObject().value("id").toInt(), 3);

    // A late failure of an older load does not put an error over the newer data.
    backend->thrown.emplace(QStringLiteral("/admin/state"),
                            Failure(QStringLiteral("TimeoutException"), FailureKind::Timeout));
    backend->delaysOf["/admin/state"] = {150};
    detach(state.load());
    // Removed right after the older load has started, so that the newer load is answered normally.
    backend->thrown.clear();
    test::await(state.load());
    QTest::qWait(250);
    QVERIFY(state.error().isEmpty());
    QCOMPARE(state.sanctions().first().toObject().value("id").toInt(), 3);
}

// The kind travels as an int because QtTest can store that type in a column without a
// registration, and the test turns it back into a FailureKind. Time-outs, connection failures and
// unreadable replies get fixed sentences. A server refusal is replaced only if its wording is
// recognised; otherwise it is shown as sent, minus the leading "Exception: ".
void TstAdminState::failuresShowTheAppsWordsForTheirKind_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");
    using namespace failure_sentences;
    QTest::newRow("time-out") << "TimeoutException after 0:00:12.000000: Future not completed"
                              << int(FailureKind::Timeout) << QString::fromUtf8(kTimeout);
    QTest::newRow("no connection") << "SocketException: Connection refused (errno = 111)"
                                   << int(FailureKind::Network) << QString::fromUtf8(kNetwork);
    QTest::newRow("a page instead of a reply")
        << "FormatException: Unexpected character (at character 1)\n<html>"
        << int(FailureKind::BadReply) << QString::fromUtf8(kBadReply);
    QTest::newRow("English refusal")
        << "Exception: permission denied" << int(FailureKind::ServerRefusal)
        << QString::fromUtf8(kPermissionDenied);
    QTest::newRow("Arabic refusal as it came")
        << "Exception: لا يمكن حظر المالك" << int(FailureKind::ServerRefusal)
        << QStringLiteral("لا يمكن حظر المالك");
    QTest::newRow("other English refusal as it came")
        << "Exception: background must start with https://" << int(FailureKind::ServerRefusal)
        << QStringLiteral("background must start with https://");
}

void TstAdminState::failuresShowTheAppsWordsForTheirKind()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(QString, shown);
    const Failure failure(text, FailureKind(kind));
    // A failed load, a failed action and a failure reported from outside say the same.
    auto backend = std::make_shared<FakeAdminBackend>();
    backend->thrown.emplace(QStringLiteral("/admin/state"), failure);
    AdminPanelState state(FakeAdminBackend::config(backend));
    test::await(state.load());
    QCOMPARE(state.error(), shown);

    // The state request has to succeed again before the action is tried, so that the error of the
    // next step comes from the POST.
    backend->thrown.clear();
    test::await(state.load());
    backend->thrown.emplace(QStringLiteral("/admin/room"), failure);
    test::await(state.post("/admin/room", {}, "تم"));
    QCOMPARE(state.error(), shown);
    state.reportError(failure);
    QCOMPARE(state.error(), shown);
}

void TstAdminState::bannerTextsAreBoundedAndSaySo()
{
    auto backend = std::make_shared<FakeAdminBackend>();
    AdminPanelState state(FakeAdminBackend::config(backend));
    const QString huge = QStringLiteral("خطأ ").repeated(250'000); // a megabyte of text
    state.reportError(Failure(QStringLiteral("Exception: ") + huge, FailureKind::ServerRefusal));
    // The million code units of the input shrink to fewer than 400, including the mark that says
    // the text was cut.
    QVERIFY(state.error().size() < 400);
    // The prefix is removed before the length is measured: the first kBannerTextLimit units of the
    // banner are all taken from the message itself, and the cut mark comes after them.
    QVERIFY(huge.startsWith(state.error().left(kBannerTextLimit)));
    QVERIFY(state.error().endsWith(QString::fromUtf8(kBannerCut)));
    // A cut never splits a character made of two code units.
    const QString faces = QStringLiteral("a") + QStringLiteral("😀").repeated(400);
    test::await(state.post("/x", {}, faces));
    const QString cut = QString::fromUtf8(kBannerCut);
    QVERIFY(state.notice().endsWith(cut));
    const QString kept = state.notice().chopped(cut.size());
    // One unit less than the limit is allowed for exactly that case. The notice of an action obeys
    // the same bound as an error.
    QVERIFY(kept.size() >= kBannerTextLimit - 1 && faces.startsWith(kept));
    QVERIFY(!kept.back().isHighSurrogate());
    // A huge text the app has its own words for gets those words, nothing cut.
    state.reportError(Failure(QStringLiteral("TimeoutException ") + huge, FailureKind::Timeout));
    QCOMPARE(state.error(), QString::fromUtf8(failure_sentences::kTimeout));
    // The refusal is recognised although a huge text follows the phrase, so the match does not
    // need the whole message to be equal.
    state.reportError(Failure(QStringLiteral("Exception: permission denied ") + huge,
                              FailureKind::ServerRefusal));
    QCOMPARE(state.error(), QString::fromUtf8(failure_sentences::kPermissionDenied));
    // A text within the bound is shown whole.
    state.reportError(Failure(QStringLiteral("Exception: قصير"), FailureKind::ServerRefusal));
    QCOMPARE(state.error(), QStringLiteral("قصير"));
}

// Follows one successful action from the POST to the reload it causes. The notice is set while the
// state is still busy, and busy ends only once the whole operation is over.
void TstAdminState::runActionSuccessShowsNoticeAndReloads()
{
    auto backend = std::make_shared<FakeAdminBackend>();
    backend->replies["/admin/state"] = jsonObject(R"({"role":"master"})");
    AdminPanelState state(FakeAdminBackend::config(backend));
    test::await(state.load());
    // Drops the first load's request so that the log holds just what the action causes.
    backend->log.clear();
    bool busyDuringReload = false;
    connect(&state, &AdminPanelState::changed, &state, [&] {
        if (!state.notice().isEmpty() && state.busy())
            busyDuringReload = true;
    });
    test::await(state.post("/voice/settings", QJsonObject{{"mode", "free"}}, "تم"));
    // The extra parentheses keep the QCOMPARE macro from taking the comma inside the braces as an
    // argument separator.
    QCOMPARE(backend->log, (QStringList{"POST /voice/settings", "GET /admin/state"}));
    QCOMPARE(backend->bodies.first(), QJsonObject({{"mode", "free"}}));
    QCOMPARE(state.notice(), QStringLiteral("تم"));
    QVERIFY(state.error().isEmpty());
    QVERIFY(!state.busy());
    QVERIFY(busyDuringReload);

    // A manual refresh keeps the banner.
    test::await(state.load());
    QCOMPARE(state.notice(), QStringLiteral("تم"));
}

void TstAdminState::runActionFailureShowsErrorWithoutReload()
{
    auto backend = std::make_shared<FakeAdminBackend>();
    backend->replies["/admin/state"] = jsonObject(R"({"role":"master"})");
    AdminPanelState state(FakeAdminBackend::config(backend));
    test::await(state.load());
    test::await(state.post("/a", {}, "أول"));
    QCOMPARE(state.notice(), QStringLiteral("أول"));
    backend->log.clear();
    // The action is handed over as a function that returns a task, not as a running task, so
    // runAction decides whether and when it starts.
    test::await(state.runAction([] { return failWith("Exception: ممنوع"); }, "ثاني"));
    // Nothing was changed on the server side as far as the panel knows, so a failed action does
    // not ask for the state again.
    QVERIFY(backend->log.isEmpty());
    QCOMPARE(state.error(), QStringLiteral("ممنوع"));
    QVERIFY2(state.notice().isEmpty(), "the next action clears the old notice");
    QVERIFY(!state.busy());

    // A change outside runAction reports into the same banner and leaves the notice alone.
    test::await(state.post("/b", {}, "ثالث"));
    state.reportError(Failure("Exception: الحساب معطل", FailureKind::ServerRefusal));
    QCOMPARE(state.error(), QStringLiteral("الحساب معطل"));
    QCOMPARE(state.notice(), QStringLiteral("ثالث"));

    // An emit fails the same way.
    backend->failures["chat:clear"] = "الشات غير متصل، انتظر إعادة الاتصال";
    test::await(state.emitEvent("chat:clear", {}, "تم مسح الشات العام"));
    QCOMPARE(state.error(), QStringLiteral("الشات غير متصل، انتظر إعادة الاتصال"));
}

// Only one action may run at a time. A second one is dropped, not queued: its function is never
// called and its notice never shown.
void TstAdminState::runActionRefusesWhileBusy()
{
    auto backend = std::make_shared<FakeAdminBackend>();
    AdminPanelState state(FakeAdminBackend::config(backend));
    int first = 0;
    int second = 0;
    detach(state.runAction([&first] { return succeedAfter(40, &first); }, "a"));
    // The flag is raised before the action first suspends, so there is no gap in which a quick
    // second click could start another one.
    QVERIFY(state.busy());
    test::await(state.runAction([&second] { return succeedAfter(1, &second); }, "b"));
    QCOMPARE(second, 0);
    // The refused call has to return without lowering the flag, which still belongs to the first
    // action.
    QVERIFY(state.busy());
    QTRY_VERIFY(!state.busy());
    QCOMPARE(first, 1);
    QCOMPARE(state.notice(), QStringLiteral("a"));
}

void TstAdminState::reloadFailureAddsErrorBelowNotice()
{
    auto backend = std::make_shared<FakeAdminBackend>();
    backend->replies["/admin/state"] = jsonObject(R"({"role":"master"})");
    AdminPanelState state(FakeAdminBackend::config(backend));
    test::await(state.load());
    // Scripted after the first load, so the action itself succeeds and only the reload behind it
    // fails. The user then sees both: the notice that the change was made and the error that the
    // view could not be refreshed.
    backend->failures["/admin/state"] = "انتهت الجلسة";
    test::await(state.post("/admin/room", {}, "تم"));
    QCOMPARE(state.notice(), QStringLiteral("تم"));
    QCOMPARE(state.error(), QStringLiteral("انتهت الجلسة"));
    QVERIFY(!state.busy());
}

// The requested action stays pending while the viewer lacks the right to create accounts, and is
// carried out by the first load that grants it. Doing so switches to the accounts tab and emits
// the signal with the configured nickname.
void TstAdminState::initialCreateAccountRunsOnceWhenAllowed()
{
    auto backend = std::make_shared<FakeAdminBackend>();
    backend->replies["/admin/state"] = jsonObject(R"({"role":"admin","permissions":["kick"]})");
    auto config = FakeAdminBackend::config(backend);
    config.initialAction = QString::fromUtf8(kCreateAccountAction);
    config.initialNickname = QStringLiteral("Sara");
    AdminPanelState state(config);
    QSignalSpy due(&state, &AdminPanelState::initialCreateAccountDue);
    test::await(state.load());
    QCOMPARE(due.size(), 0);
    QCOMPARE(state.tab(), QStringLiteral("moderation"));
    QVERIFY(!state.initialActionDone());

    backend->replies["/admin/state"] =
        jsonObject(R"({"role":"admin","permissions":["account.create"]})");
    test::await(state.load());
    // A second load with the same permission must not emit the signal again, or every refresh
    // would reopen the account form.
    test::await(state.load());
    QCOMPARE(due.size(), 1);
    QCOMPARE(due.first().first().toString(), QStringLiteral("Sara"));
    QCOMPARE(state.tab(), QStringLiteral("accounts"));

    // Any other initial action is ignored.
    auto other = FakeAdminBackend::config(backend);
    other.initialAction = QStringLiteral("حظر");
    AdminPanelState plain(other);
    QSignalSpy none(&plain, &AdminPanelState::initialCreateAccountDue);
    test::await(plain.load());
    QCOMPARE(none.size(), 0);
    QCOMPARE(plain.tab(), QStringLiteral("moderation"));
}

// The configured room id is text while the reply carries numbers, so "2" has to find the room with
// id 2. Entries that are not objects, such as the bare 7, are skipped without ending the search.
void TstAdminState::currentRoomMatchesIdAsText()
{
    struct Case
    {
        const char *rooms;
        const char *roomId;
        // Empty when no room may be found, which keeps that case apart from a room with an empty
        // name.
        std::optional<QString> name;
    };
    const Case cases[] = {
        {R"([{"id":1,"name":"a"},{"id":2,"name":"b"}])", "2", "b"},
        // No stand-in: another room's name saved from here would land in this room.
        {R"([{"id":1,"name":"a"},{"id":2,"name":"b"}])", "9", std::nullopt},
        {R"([7,{"id":9,"name":"b"}])", "9", "b"},
        {R"([7,{"id":2,"name":"b"}])", "9", std::nullopt},
        {"[]", "1", std::nullopt},
    };
    for (const Case &c : cases) {
        auto backend = std::make_shared<FakeAdminBackend>();
        QJsonObject reply{{"role", "master"}, {"rooms", QJsonDocument::fromJson(c.rooms).array()}};
        backend->replies["/admin/state"] = reply;
        AdminPanelState state(FakeAdminBackend::config(backend, QString::fromLatin1(c.roomId)));
        test::await(state.load());
        const auto room = state.currentRoom();
        // Presence is compared first, so the name is read only when both the result and the
        // expectation hold a value. A failing QCOMPARE returns from the slot, so the cases after
        // it are not run.
        QCOMPARE(room.has_value(), c.name.has_value());
        if (room)
            QCOMPARE(room->name(), *c.name);
    }
}

// The two parts of the overview are read independently: accounts given as a string becomes an
// empty list, while the total of 3 from the summary is still shown.
void TstAdminState::vipSummaryStaysWhenAccountsAreUnreadable()
{
    auto backend = std::make_shared<FakeAdminBackend>();
    backend->replies["/admin/state"] = jsonObject(R"({"role":"owner"})");
    backend->replies["/admin/vip/overview"] =
        jsonObject(R"({"summary":{"totalActive":3},"accounts":"x"})");
    AdminPanelState state(FakeAdminBackend::config(backend));
    test::await(state.load());
    QCOMPARE(state.vipSummary().value("totalActive").toInt(), 3);
    QVERIFY(state.vipAccounts().isEmpty());
}

// The class is declared in a source file, so its generated meta-object code has to be included
// below for the slots to be found and linked.
QTEST_MAIN(TstAdminState)
#include "tst_admin_state.moc"
