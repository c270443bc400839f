/*
 * Drives the admin panel through its real widgets against a backend double, then checks the
 * panel's state and the requests the double recorded. A typical test seats users, opens the panel
 * as one of them, waits for loaded(), clicks and waits again before it compares. The double is
 * started once for the whole class and reset before each test. A scripted reply has to be
 * installed before the click or load it is meant for. The helpers look for visible controls only,
 * so finding one also proves that it is on screen.
 */
#include "admin/admin_dialog.h"
#include "admin/admin_kit.h"
#include "admin/admin_panel.h"
#include "admin/admin_switch.h"
#include "admin/admin_text_field.h"
#include "admin/moderation_lists.h"
#include "admin/room_tab.h"
#include "admin/sanction_dialog.h"
#include "platform/base/bidi_text.h"
#include "platform/base/failure.h"
#include "platform/base/failure_text.h"
#include "platform/ui/app_frame.h"
#include "platform/ui/overlay.h"
#include "shell/api.h"
#include "tests/admin/typing.h"
#include "tests/support/backend_double.h"
#include "tests/support/test_env.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <memory>

using namespace tilmo;
using namespace tilmo::admin;

namespace {
QCoro::Task<QJsonValue> callAs(QString token, QString path, std::optional<QJsonObject> data)
{
    // Without data the body stays an empty optional and does not become a JSON null, so api() can
    // tell a call with no body from one with a body.
    std::optional<QJsonValue> body;
    if (data)
        body = QJsonValue(*data);
    auto reply = api(std::move(path), std::move(body), std::move(token));
    co_return co_await std::move(reply);
}

// The room's emit, run as the viewer's session by the double.
QCoro::Task<QJsonValue> emitAs(QString sessionId, QString name, QJsonObject payload)
{
    // The panel's event travels inside an envelope that names the session it is to run as, because
    // the test itself holds no room connection for that viewer.
    QJsonObject body{{"sessionId", sessionId}, {"event", name}, {"payload", payload}};
    auto reply = api(QStringLiteral("/__test/room/as"), QJsonValue(body));
    const QJsonObject ack = (co_await std::move(reply)).toObject();
    // A refusal becomes a thrown Failure with the server's text, which is how the panel learns of
    // it. An answer without "ok" does not equal false and counts as a success; the panel receives
    // just the "data" part.
    if (ack.value("ok") == false)
        throw Failure(ack.value("error").toString());
    co_return ack.value("data");
}

// The two ways to act as a seated user: the id names the session in events and sanctions, the
// token goes with HTTP calls.
struct Viewer
{
    QString id;
    QString token;
};

// The panel in a window of a given size, over the double, as a viewer of a given role.
struct PanelHost
{
    // The frame owns the overlay in which the panel lives. The panel is held by QPointer so that a
    // test can see it become null once it is closed and destroyed.
    std::unique_ptr<ui::AppFrame> frame;
    QPointer<AdminPanel> panel;
    QStringList themes; // what onThemeChanged received
};
} // namespace

// QtTest calls initTestCase once, init before every test and every data row, and cleanupTestCase
// last. A slot ending in _data fills the table for the slot of the same name without the ending.
class TstAdminPanel : public QObject
{
    Q_OBJECT

    test::BackendDouble backend_;

    Viewer seat(const QString &role, const QString &nickname, const QJsonObject &extra = {})
    {
        // The extra fields go in first, so the nickname and role given as arguments win over the
        // same keys in `extra`.
        QJsonObject user = extra;
        user.insert("nickname", nickname);
        user.insert("role", role);
        const QJsonArray made =
            backend_
                .post("/__test/room/users", QJsonObject{{"roomId", 1}, {"users", QJsonArray{user}}})
                .toArray();
        // One user was sent, so the first entry of the answer is that user.
        const QJsonObject s = made.first().toObject();
        return {s.value("id").toString(), s.value("token").toString()};
    }

    std::unique_ptr<PanelHost> open(const Viewer &viewer, QSize window = {1280, 720},
                                    std::optional<QString> initialAction = std::nullopt)
    {
        // On the heap because the theme callback below keeps a pointer to it: the object has to
        // stay at one address while its owner is handed to the test.
        auto host = std::make_unique<PanelHost>();
        host->frame = std::make_unique<ui::AppFrame>();
        // Set before the panel is added, so that the panel inherits right to left as it does in
        // the running app.
        host->frame->setLayoutDirection(Qt::RightToLeft);
        host->frame->resize(window);
        host->frame->show();
        AdminPanelConfig config;
        // The token is copied into the closure because `viewer` is often a temporary, as in
        // open(seat(...)), and calls are made long after it is gone.
        config.call = [token = viewer.token](QString path, std::optional<QJsonObject> data) {
            return callAs(token, std::move(path), std::move(data));
        };
        config.event = [id = viewer.id](QString name, QJsonObject payload) {
            return emitAs(id, std::move(name), std::move(payload));
        };
        config.roomId = QStringLiteral("1");
        PanelHost *raw = host.get();
        config.onThemeChanged = [raw](const QString &key) {
            raw->themes << key;
        };
        config.initialAction = std::move(initialAction);
        config.baseUrl = backend_.url();
        host->panel = new AdminPanel(std::move(config));
        ui::OverlayOptions options;
        options.placement = ui::OverlayOptions::Placement::Fill;
        host->frame->overlay()->open(host->panel, options);
        // Returns without waiting for the first load, so a test can look at the loading state; the
        // others wait with loaded().
        return host;
    }

    static bool loaded(const PanelHost &h)
    {
        // Says that nothing is in flight, not that it went well: a failed load counts as loaded
        // too. A panel that was closed gives false.
        return h.panel && !h.panel->state().loading() && !h.panel->state().busy();
    }

    QJsonArray requestsTo(const QString &path)
    {
        // Keeps the order in which the double recorded the requests, so first() is the oldest to
        // that path and last() the newest.
        QJsonArray out;
        for (const QJsonValue &r : backend_.requests())
            if (r.toObject().value("path") == path)
                out.append(r);
        return out;
    }

    static QJsonObject bodyOf(const QJsonValue &request)
    {
        // The double keeps bodies as text. One that is not a JSON object gives an empty object,
        // which then fails the comparison in the test.
        return QJsonDocument::fromJson(request.toObject().value("body").toString().toUtf8())
            .object();
    }

    template<typename W> static W *findNamed(QWidget *root, const QString &name)
    {
        // A control matches by object name, accessible name or tooltip, whichever it carries.
        // Hidden ones are passed over, and null means none matched.
        for (W *w : root->findChildren<W *>())
            if (w->isVisible() &&
                (w->objectName() == name || w->accessibleName() == name || w->toolTip() == name))
                return w;
        return nullptr;
    }

    static QAbstractButton *button(QWidget *root, const QString &text)
    {
        // Like findNamed, but also by the button's text, compared whole. If several visible
        // buttons match, the first one found is returned.
        for (QAbstractButton *b : root->findChildren<QAbstractButton *>())
            if (b->isVisible() && (b->text() == text || b->toolTip() == text ||
                                   b->accessibleName() == text || b->objectName() == text))
                return b;
        return nullptr;
    }

    // Waits until a control is on screen (new rows show on the next turn of the event loop).
    static QAbstractButton *shown(QWidget *root, const QString &text)
    {
        QAbstractButton *b = nullptr;
        // The condition stores what it finds, so `b` holds the result of the last look and is null
        // if the wait ran out.
        test::waitUntil([&] { return (b = button(root, text)) != nullptr; });
        return b;
    }

    // The present users as the moderation tab lists them, once a load filled the list.
    static SessionList *sessionList(QWidget *root)
    {
        SessionList *list = nullptr;
        // After a wait that ran out, the list may still be non-null but hidden or empty;
        // clickSession then finds no row to click and returns false.
        test::waitUntil([&] {
            list = root->findChild<SessionList *>(QStringLiteral("sessionList"));
            return list && list->isVisible() && list->rowCount() > 0;
        });
        return list;
    }

    // Clicks a row's button of the present users as a user does; false when the row or the
    // button is not there.
    static bool clickSession(QWidget *root, const QString &nickname, SessionList::Action action)
    {
        SessionList *list = sessionList(root);
        if (!list)
            return false;
        for (int row = 0; row < list->rowCount(); ++row) {
            // The position of the action among the row's own actions doubles as the number of its
            // click target: second in the list means target 1. A row without the action gives -1
            // and is skipped.
            const int id = int(list->actionsOf(row).indexOf(action));
            if (list->row(row).nickname != nickname || id < 0)
                continue;
            const QRect target = list->targetRect(row, id);
            if (target.isEmpty())
                return false;
            // The row's button is an area of the list and not a widget, so the click goes to the
            // viewport at the centre of that area.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, target.center());
            return true;
        }
        return false;
    }

    static QStringList tabLabels(AdminPanel *panel)
    {
        QStringList out;
        // A tab counts only if the state offers it and its button is visible. The result holds the
        // keys, so the expected lists do not depend on the Arabic labels.
        for (const AdminTab &t : panel->state().availableTabs())
            if (button(panel, t.label))
                out << t.key;
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The application environment is prepared before the backend starts and before any test
        // creates a widget.
        test::initAppEnvironment();
        QVERIFY(backend_.start());
    }
    void init() { backend_.reset(); }
    void cleanupTestCase() { backend_.stop(); }

    void firstLoadShowsProgressThenTabsOrTheFailure()
    {
        const Viewer owner = seat("owner", "المالك");
        // The 300 ms hold the first load open long enough for the two checks after open(); "times"
        // limits the delay to one request.
        backend_.override(QJsonObject{{"path", "/admin/state"}, {"delayMs", 300}, {"times", 1}});
        auto host = open(owner);
        QVERIFY(host->panel->state().loading());
        // The owner's tab must not appear before the state that grants it has arrived.
        QVERIFY(!button(host->panel, QStringLiteral("إدارة المالك")));
        QTRY_VERIFY(loaded(*host));
        QTRY_COMPARE(tabLabels(host->panel),
                     (QStringList{"room", "accounts", "moderation", "vip", "owner"}));

        backend_.override(QJsonObject{
            {"path", "/admin/state"}, {"status", 500}, {"body", R"({"error":"السيرفر مشغول"})"}});
        auto failed = open(owner);
        QTRY_VERIFY(loaded(*failed));
        QCOMPARE(failed->panel->state().error(), QStringLiteral("السيرفر مشغول"));
        bool bannerShown = false;
        // Direction marks are stripped before comparing, since the banner may carry them around
        // the message. One visible label with the text is enough.
        for (QLabel *l : failed->panel->findChildren<QLabel *>())
            bannerShown |= l->isVisible() && bidi::withoutControls(l->text()) ==
                                                 QStringLiteral("⚠️ السيرفر مشغول");
        QVERIFY(bannerShown);
        // With no state received, the panel cannot tell what the owner may do, and of the five
        // tabs above only moderation is left.
        QTRY_COMPARE(tabLabels(failed->panel), QStringList{"moderation"});
    }

    void tabsFollowTheViewersRoleAndCodes_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("tabs");
        // These roles and the owner in the test above differ just in their tabs: five for the
        // owner, three for a master and one for both kinds of admin.
        QTest::newRow("master") << "master" << QStringList{"room", "accounts", "moderation"};
        QTest::newRow("super admin") << "super_admin" << QStringList{"moderation"};
        QTest::newRow("admin") << "admin" << QStringList{"moderation"};
    }

    void tabsFollowTheViewersRoleAndCodes()
    {
        QFETCH(QString, role);
        QFETCH(QStringList, tabs);
        auto host = open(seat(role, "viewer"), {420, 800});
        QTRY_VERIFY(loaded(*host));
        QTRY_COMPARE(tabLabels(host->panel), tabs);
        // Only holders of "unban" asked for the bans.
        QCOMPARE(requestsTo("/admin/sanctions").size(),
                 host->panel->state().perms().contains("unban") ? 1 : 0);
        // None of these roles has the owner tab, so its device list must not even be asked for.
        QCOMPARE(requestsTo("/owner/devices").size(), 0);
    }

    void modeChipRunsTheActionAndShowsTheNewMode()
    {
        auto host = open(seat("super_admin", "مشرف"));
        QTRY_VERIFY(loaded(*host));
        QAbstractButton *free = shown(host->panel, QStringLiteral("حر"));
        // Together with the next line this fixes the starting mode as approval, so the later check
        // on "حر" proves a real change.
        QVERIFY(free && free->isEnabled() && !free->isChecked());
        QVERIFY(button(host->panel, QStringLiteral("طلب موافقة"))->isChecked());
        // Keeps the action in flight for 200 ms, so that the busy state and the disabled chips can
        // be seen right after the click.
        backend_.override(QJsonObject{{"path", "/voice/settings"}, {"delayMs", 200}, {"times", 1}});
        free->click();
        // Everything waits for the one action in flight.
        QVERIFY(host->panel->state().busy());
        QVERIFY(!free->isEnabled());
        QVERIFY(!button(host->panel, QStringLiteral("مغلق"))->isEnabled());
        QTRY_VERIFY(loaded(*host));
        QCOMPARE(bodyOf(requestsTo("/voice/settings").first()), QJsonObject({{"mode", "free"}}));
        QCOMPARE(host->panel->state().notice(), QStringLiteral("تم تغيير وضع المايكات إلى: حر"));
        // Waits, as the chip may be redrawn a little after the state has settled.
        QTRY_VERIFY(button(host->panel, QStringLiteral("حر"))->isChecked());

        // A refusal goes to the error banner and clears the notice.
        backend_.override(QJsonObject{{"path", "/voice/settings"},
                                      {"status", 403},
                                      {"body", R"({"error":"permission denied"})"}});
        button(host->panel, QStringLiteral("مغلق"))->click();
        QTRY_VERIFY(loaded(*host));
        // The server's English refusal in the words the room uses for it.
        QCOMPARE(host->panel->state().error(), QStringLiteral("ليس لديك صلاحية"));
        QVERIFY(host->panel->state().notice().isEmpty());
        // The refused mode leaves no trace: the mode set by the earlier success stays checked.
        QVERIFY(button(host->panel, QStringLiteral("حر"))->isChecked());
    }

    void sanctionRequestsFromWhatTheDialogHolds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("minutes");
        // Compared as text. QJsonObject writes its keys in alphabetical order, so the expected
        // bodies list kind, minutes, reason, sessionId in that order.
        QTest::addColumn<QString>("body"); // empty: nothing is sent
        // Only a temporary kick has a duration, so the "30" the dialog holds is left out here.
        QTest::newRow("kick, defaults")
            << "kick"
            << "مخالفة قوانين الغرفة"
            << "30"
            << R"({"kind":"kick","reason":"مخالفة قوانين الغرفة","sessionId":"s1"})";
        // A reason of spaces counts as no reason, and no request is made at all.
        QTest::newRow("blank reason") << "kick"
                                      << "   "
                                      << "30"
                                      << "";
        // Both fields lose their outer spaces, and the minutes become a number: " 45 " is sent as
        // 45.
        QTest::newRow("minutes trimmed")
            << "temporary_kick"
            << " سب "
            << " 45 "
            << R"({"kind":"temporary_kick","minutes":45,"reason":"سب","sessionId":"s1"})";
        QTest::newRow("minutes in Arabic-Indic digits")
            << "temporary_kick"
            << "x" << QString::fromUtf8("٤٥")
            << R"({"kind":"temporary_kick","minutes":45,"reason":"x","sessionId":"s1"})";
        // Text that is not a number falls back to half an hour and does not block the action; the
        // same holds for an empty field.
        QTest::newRow("letters give 30")
            << "temporary_kick"
            << "x"
            << "abc"
            << R"({"kind":"temporary_kick","minutes":30,"reason":"x","sessionId":"s1"})";
        QTest::newRow("empty gives 30")
            << "temporary_kick"
            << "x"
            << ""
            << R"({"kind":"temporary_kick","minutes":30,"reason":"x","sessionId":"s1"})";
        QTest::newRow("Arabic-Indic digits")
            << "temporary_kick"
            << "x"
            << "٥"
            << R"({"kind":"temporary_kick","minutes":5,"reason":"x","sessionId":"s1"})";
        // Trimming and digit conversion work together: the spaces go, then the three digits are
        // read as 120.
        QTest::newRow("Eastern Arabic-Indic digits")
            << "temporary_kick"
            << "x"
            << " ۱۲۰ "
            << R"({"kind":"temporary_kick","minutes":120,"reason":"x","sessionId":"s1"})";
        // Zero is a readable number, so the fallback to 30 must not take it for a missing one.
        QTest::newRow("zero is sent")
            << "temporary_kick"
            << "x"
            << "0"
            << R"({"kind":"temporary_kick","minutes":0,"reason":"x","sessionId":"s1"})";
        QTest::newRow("name ban has no minutes")
            << "nickname"
            << "x"
            << "10"
            << R"({"kind":"nickname","reason":"x","sessionId":"s1"})";
    }

    void sanctionRequestsFromWhatTheDialogHolds()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QFETCH(QString, minutes);
        QFETCH(QString, body);
        const auto made = sanctionRequest(QJsonValue("s1"), kind, reason, minutes);
        // An empty `body` in the table stands for no request, so the optional has to be empty in
        // exactly those rows.
        QCOMPARE(made.has_value(), !body.isEmpty());
        if (made)
            QCOMPARE(QJsonDocument(*made).toJson(QJsonDocument::Compact), body.toUtf8());
    }

    void sanctionDialogSendsTheChosenAction()
    {
        const Viewer master = seat("master", "ماستر");
        const Viewer guest = seat("visitor", "Guest One");
        auto host = open(master);
        QTRY_VERIFY(loaded(*host));
        // A gavel on every present user's row.
        SessionList *list = sessionList(host->panel);
        QVERIFY(list);
        // The master viewing the panel is listed as well, next to the guest.
        QCOMPARE(list->rowCount(), 2);
        for (int row = 0; row < 2; ++row)
            QVERIFY(list->actionsOf(row).contains(SessionList::Action::Sanction));
        auto *search = findNamed<QLineEdit>(host->panel, "sessionSearch");
        // Typed in capitals against the nickname "Guest One", so the search has to ignore case to
        // keep that row.
        QTest::keyClicks(search, "GUEST");
        QTRY_COMPARE(host->panel->state().sessionQuery(), QStringLiteral("GUEST"));
        // Once the list is down to one row, the click below works on a filtered list, where the
        // guest's row number may differ from before.
        QTRY_COMPARE(list->rowCount(), 1);
        QVERIFY(
            clickSession(host->panel, QStringLiteral("Guest One"), SessionList::Action::Sanction));
        QWidget *dialog = nullptr;
        // The name is checked too, because topDialog answers with the panel itself while nothing
        // is open above it.
        QTRY_VERIFY((dialog = topDialog(host->panel)) &&
                    dialog->objectName() == QStringLiteral("adminSanctionDialog"));
        auto *kinds = dialog->findChild<QComboBox *>("sanctionKind");
        QCOMPARE(kinds->count(), 4); // no server ban for a master
        // Picked by the value behind the entry, so the test does not depend on the order or
        // wording of the list.
        kinds->setCurrentIndex(kinds->findData("temporary_kick"));
        auto *minutes = dialog->findChild<AdminTextField *>("sanctionMinutes");
        QVERIFY(minutes->isVisible());
        minutes->setText(" 45 ");
        auto *reason = dialog->findChild<AdminTextField *>("sanctionReason");
        // Only spaces, to see the dialog refuse a reason that looks filled in but is not.
        reason->setText("  ");
        button(dialog, QStringLiteral("تنفيذ"))->click();
        QVERIFY2(topDialog(host->panel) == dialog, "a blank reason keeps the dialog open");
        reason->setText(" سب ");
        button(dialog, QStringLiteral("تنفيذ"))->click();
        QTRY_VERIFY(topDialog(host->panel) != dialog);
        // The notice is part of the wait: loaded() alone could be true in a moment before the
        // action has begun.
        QTRY_VERIFY(loaded(*host) && !host->panel->state().notice().isEmpty());
        const QJsonArray sent = requestsTo("/admin/sanction");
        // "تنفيذ" was clicked twice, but the click with the blank reason must not have sent
        // anything.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(bodyOf(sent.first()), QJsonObject({{"sessionId", guest.id},
                                                    {"kind", "temporary_kick"},
                                                    {"reason", "سب"},
                                                    {"minutes", 45}}));
        QCOMPARE(host->panel->state().notice(), QStringLiteral("تم تنفيذ الإجراء بنجاح"));
        // The kicked guest is gone after the reload.
        QTRY_VERIFY(host->panel->state().reply().sessions().size() == 1);
    }

    void minutesTypedInArabicDigitsAreSent_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("minutes");
        QTest::newRow("five") << "٥" << 5;
        QTest::newRow("ninety") << "٩٠" << 90;
        // These are the Eastern forms of the digits 4 and 5, with code points of their own, so
        // they need a row apart from the two above.
        QTest::newRow("Eastern digits") << "۴۵" << 45;
    }

    void minutesTypedInArabicDigitsAreSent()
    {
        QFETCH(QString, typed);
        QFETCH(int, minutes);
        const Viewer guest = seat("visitor", "ضيف");
        auto host = open(seat("owner", "المالك"));
        // Key events reach a field only in the active window, and this test types with the
        // keyboard instead of calling setText.
        QVERIFY(QTest::qWaitForWindowActive(host->frame.get()));
        QTRY_VERIFY(loaded(*host));
        QVERIFY(clickSession(host->panel, QStringLiteral("ضيف"), SessionList::Action::Sanction));
        QWidget *dialog = nullptr;
        QTRY_VERIFY((dialog = topDialog(host->panel)) &&
                    dialog->objectName() == QStringLiteral("adminSanctionDialog"));
        auto *kinds = dialog->findChild<QComboBox *>("sanctionKind");
        kinds->setCurrentIndex(kinds->findData("temporary_kick"));
        auto *minutesField = dialog->findChild<AdminTextField *>("sanctionMinutes");
        QTRY_VERIFY(minutesField->isVisible());
        // As a user does: a click into the field, its old text gone, the new one typed.
        QTest::mouseClick(minutesField->editor(), Qt::LeftButton);
        // typeIntoFocus sends to whatever has the focus, so the click must have taken effect
        // before the first key.
        QTRY_COMPARE(QApplication::focusWidget(), minutesField->editor());
        // Select all and delete; otherwise the typed digits would join the text already in the
        // field and give another number.
        QTest::keyClick(minutesField->editor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(minutesField->editor(), Qt::Key_Backspace);
        test::typeIntoFocus(typed);
        button(dialog, QStringLiteral("تنفيذ"))->click();
        QTRY_VERIFY(loaded(*host) && !host->panel->state().notice().isEmpty());
        const QJsonArray sent = requestsTo("/admin/sanction");
        QCOMPARE(sent.size(), 1);
        // The typed digits must arrive as a JSON number: toInt() gives 0 for a string, so "45"
        // sent as text would fail here.
        QCOMPARE(bodyOf(sent.first()).value("minutes").toInt(), minutes);
        QCOMPARE(bodyOf(sent.first()).value("sessionId").toString(), guest.id);
    }

    void aPageInsteadOfAReplySaysSoInArabic()
    {
        auto host = open(seat("super_admin", "مشرف"));
        QTRY_VERIFY(loaded(*host));
        QAbstractButton *free = shown(host->panel, QStringLiteral("حر"));
        QVERIFY(free);
        // An HTML error page, as a proxy in front of the server would send it, in place of the
        // JSON the panel expects.
        backend_.override(
            QJsonObject{{"path", "/voice/settings"},
                        {"status", 502},
                        {"body", "<html><head><title>502 Bad Gateway</title></head>"
                                 "<body><center><h1>502 Bad Gateway</h1></center></body></html>"},
                        {"times", 1}});
        free->click();
        QTRY_VERIFY(loaded(*host) && !host->panel->state().error().isEmpty());
        // The user gets the fixed Arabic sentence for an unreadable reply, with nothing of the
        // page's markup or its English title.
        QCOMPARE(host->panel->state().error(), QString::fromUtf8(failure_sentences::kBadReply));
    }

    void ownerSeesTheServerBan()
    {
        // The returned viewer is not needed; the guest just has to be in the room for a row to
        // click.
        seat("visitor", "ضيف");
        auto host = open(seat("owner", "المالك"));
        QTRY_VERIFY(loaded(*host));
        QVERIFY(clickSession(host->panel, QStringLiteral("ضيف"), SessionList::Action::Sanction));
        QTRY_VERIFY(topDialog(host->panel) != host->panel);
        auto *kinds = topDialog(host->panel)->findChild<QComboBox *>("sanctionKind");
        QVERIFY(kinds);
        // The owner's list ends with the server ban, the entry that a master's list of four does
        // without.
        QCOMPARE(kinds->itemText(kinds->count() - 1), QStringLiteral("حظر عام من السيرفر"));
        // "إلغاء" sends nothing.
        button(topDialog(host->panel), QStringLiteral("إلغاء"))->click();
        QTRY_VERIFY(topDialog(host->panel) == host->panel);
        // A request sent by mistake would need a moment to arrive, so the count is taken after a
        // short wait.
        QTest::qWait(50);
        QCOMPARE(requestsTo("/admin/sanction").size(), 0);
    }

    void closingDuringAnActionEndsItQuietly()
    {
        auto host = open(seat("owner", "المالك"));
        QTRY_VERIFY(loaded(*host));
        QVERIFY(shown(host->panel, QStringLiteral("حر")));
        backend_.override(QJsonObject{{"path", "/voice/settings"}, {"delayMs", 150}, {"times", 1}});
        // Counted before the click, so that the loads made while opening are not mistaken for a
        // reload afterwards.
        const int loads = requestsTo("/admin/state").size();
        button(host->panel, QStringLiteral("حر"))->click();
        // Closes the panel while the double still holds the reply back, so the answer arrives for
        // a panel that is gone.
        QVERIFY(host->frame->overlay()->back());
        QTRY_VERIFY(!host->panel);
        // Longer than the 150 ms delay, so the late reply and any reload it might set off would be
        // in the log by now.
        QTest::qWait(400);
        // The change reached the server; the closed panel loads nothing afterwards.
        QCOMPARE(requestsTo("/voice/settings").size(), 1);
        QCOMPARE(requestsTo("/admin/state").size(), loads);
    }

    void sanctionDialogFitsTheWindow_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("scrolls");
        // Both windows are equally wide, so the height alone decides whether the fields must
        // scroll.
        QTest::newRow("narrow") << QSize(420, 800) << false;
        QTest::newRow("short") << QSize(420, 300) << true;
    }

    void sanctionDialogFitsTheWindow()
    {
        QFETCH(QSize, window);
        QFETCH(bool, scrolls);
        seat("visitor", "ضيف");
        auto host = open(seat("owner", "المالك"), window);
        QTRY_VERIFY(loaded(*host));
        QVERIFY(clickSession(host->panel, QStringLiteral("ضيف"), SessionList::Action::Sanction));
        QWidget *dialog = nullptr;
        QTRY_VERIFY((dialog = topDialog(host->panel)) != host->panel);
        auto *kinds = dialog->findChild<QComboBox *>("sanctionKind");
        // This kind adds the minutes field, which makes the form taller and so the harder case for
        // the short window.
        kinds->setCurrentIndex(kinds->findData("temporary_kick"));
        auto *minutes = dialog->findChild<AdminTextField *>("sanctionMinutes");
        QTRY_VERIFY(minutes->isVisible());
        QVERIFY2(host->frame->rect().contains(dialog->geometry()),
                 "the dialog stays inside the window");
        // The actions stay inside the dialog; the fields scroll between title and actions
        // when the window is too short for them, and every field can be reached.
        QAbstractButton *run = button(dialog, QStringLiteral("تنفيذ"));
        // regionOf gives the button's place in the dialog's coordinates, so a button pushed past
        // the edge fails here.
        QVERIFY(dialog->rect().contains(test::regionOf(run, dialog)));
        auto *scroll = dialog->findChild<QScrollArea *>("adminDialogScroll");
        QVERIFY(scroll);
        // A scroll bar has a maximum of 0 when everything fits, so this tells exactly whether
        // there is something to scroll.
        QCOMPARE(scroll->verticalScrollBar()->maximum() > 0, scrolls);
        QVERIFY2(minutes->height() >= minutes->sizeHint().height(), "fields are not squeezed");
        // Scrolls to the field first and then asks for it to lie wholly in the viewport, which
        // proves a user can bring it into view.
        scroll->ensureWidgetVisible(minutes, 0, 0);
        QVERIFY(scroll->viewport()->rect().contains(test::regionOf(minutes, scroll->viewport())));
        QVERIFY(dialog->rect().contains(test::regionOf(scroll, dialog)));
        // The result is a description of what is wrong with the picture, and empty when it passes.
        // The window size is part of the name, as in admin_sanction_dialog_420x300, so the rows do
        // not share a picture.
        const QString fault = test::checkScreenshot(
            host->frame.get(),
            QStringLiteral("admin_sanction_dialog_%1x%2").arg(window.width()).arg(window.height()),
            {dialog});
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void themeTileChangesTheRoomOnlyAfterTheServerTookIt()
    {
        auto host = open(seat("master", "ماستر"), {420, 800});
        QTRY_VERIFY(loaded(*host));
        QVERIFY(shown(host->panel, QStringLiteral("الغرفة والثيمات")));
        button(host->panel, QStringLiteral("الغرفة والثيمات"))->click();
        QTRY_VERIFY(button(host->panel, QStringLiteral("أزرق سماوي")));
        // Limited to one request: the first click is refused, and the second, on the same tile,
        // gets the double's normal answer.
        backend_.override(QJsonObject{{"path", "/admin/room"},
                                      {"status", 403},
                                      {"body", R"({"error":"permission denied"})"},
                                      {"times", 1}});
        button(host->panel, QStringLiteral("أزرق سماوي"))->click();
        QTRY_VERIFY(loaded(*host) && !host->panel->state().error().isEmpty());
        // The refused click must not have reached the theme callback, or the room would show a
        // theme the server did not take.
        QVERIFY(host->themes.isEmpty());

        button(host->panel, QStringLiteral("أزرق سماوي"))->click();
        QTRY_VERIFY(loaded(*host) && !host->panel->state().notice().isEmpty());
        QCOMPARE(host->themes, QStringList{"ocean_cyan"});
        // last() is the accepted request; the refused one stands before it in the log.
        QCOMPARE(bodyOf(requestsTo("/admin/room").last()),
                 QJsonObject({{"roomId", "1"}, {"changes", QJsonObject{{"theme", "ocean_cyan"}}}}));
        QCOMPARE(host->panel->state().notice(), QStringLiteral("تم تغيير الثيم إلى: أزرق سماوي"));
        // The panel's own record of the room has to follow as well, not just the callback.
        QCOMPARE(host->panel->state().currentRoom()->theme(), QStringLiteral("ocean_cyan"));
    }

    void checkMarkFollowsTheSwatchLuminance()
    {
        QStringList black;
        for (const RoomTheme &t : roomThemes())
            if (checkMarkColor(t.swatch) == QColor(Qt::black))
                black << t.key;
        // The swatches light enough for a black mark, in the order of roomThemes(). A new theme
        // with a light swatch, or a reordering, has to be reflected here.
        QCOMPARE(black, (QStringList{"velora_white", "soft_cream", "soft_gray"}));
    }

    void maintenanceSwitchMovesOnlyAfterTheServerTookIt()
    {
        auto host = open(seat("owner", "المالك"));
        QTRY_VERIFY(loaded(*host));
        QVERIFY(shown(host->panel, QStringLiteral("إدارة المالك")));
        button(host->panel, QStringLiteral("إدارة المالك"))->click();
        AdminSwitch *maintenance = nullptr;
        // Looks again until the tab has built its switch, and keeps the pointer from the
        // successful look.
        QTRY_VERIFY((maintenance = findNamed<AdminSwitch>(host->panel, "maintenanceSwitch")));
        QVERIFY(!maintenance->isOn());

        backend_.override(QJsonObject{{"path", "/admin/app"},
                                      {"status", 500},
                                      {"body", R"({"error":"تعذر الحفظ"})"},
                                      {"times", 1}});
        maintenance->click();
        // Checked right after the click, with no waiting: the switch must not flip ahead of the
        // server's answer.
        QVERIFY(!maintenance->isOn());
        QTRY_VERIFY(loaded(*host));
        QCOMPARE(host->panel->state().error(), QStringLiteral("تعذر الحفظ"));
        // Still off once the failure is in, so the refusal did not move it either.
        QVERIFY(!maintenance->isOn());

        maintenance->click();
        QTRY_VERIFY(loaded(*host) && !host->panel->state().notice().isEmpty());
        QCOMPARE(bodyOf(requestsTo("/admin/app").last()), QJsonObject({{"maintenance", true}}));
        QCOMPARE(host->panel->state().notice(), QStringLiteral("تم تفعيل وضع الصيانة"));
        QVERIFY(maintenance->isOn());
        // Turns maintenance off in the double again, so that the tests after this one do not find
        // it switched on.
        backend_.post("/__test/app", QJsonObject{{"maintenance", false}});
    }

    void panelScreenshots_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QString>("tab");
        QTest::newRow("wide moderation") << QSize(1280, 720) << "moderation";
        QTest::newRow("wide room") << QSize(1280, 720) << "room";
        QTest::newRow("wide owner") << QSize(1280, 720) << "owner";
        QTest::newRow("narrow moderation") << QSize(420, 800) << "moderation";
        QTest::newRow("narrow room") << QSize(420, 800) << "room";
    }

    void panelScreenshots()
    {
        QFETCH(QSize, window);
        QFETCH(QString, tab);
        // Address and country are given here to fill the guest's row with more than a name in the
        // pictures.
        seat("visitor", "Layla", {{"ip", "10.0.0.7"}, {"country", "EG"}});
        seat("admin", "سارة");
        auto host = open(seat("owner", "المالك"), window);
        QTRY_VERIFY(loaded(*host));
        // Set on the state directly, since switching tabs by click is covered elsewhere and the
        // labels would have to be mapped to keys.
        host->panel->state().setTab(tab);
        // Gives the new tab's widgets a few turns of the event loop to be laid out before anything
        // is measured.
        QTest::qWait(50);
        const QRect box = host->panel->box()->geometry();
        // A wide window gets a box of fixed size. In the 420 x 800 one the box fills the window up
        // to its margins: 8 on each side leaves 404, and 48 above and below leaves 704.
        if (window.width() >= AdminPanel::kWideFrom)
            QCOMPARE(box.size(), QSize(1060, 640));
        else
            QCOMPARE(box, QRect(8, 48, 404, 704));
        const QString name = QStringLiteral("admin_panel_%1x%2_%3")
                                 .arg(window.width())
                                 .arg(window.height())
                                 .arg(tab);
        // The strip to check for the given colour starts 8 below the top of the box and is 50
        // high; in the narrow window, where the box starts at 48, it covers y from 56 to 106.
        const QString fault = test::checkScreenshot(
            host->frame.get(), name,
            {{QRect(box.left(), box.top() + 8, box.width(), 50), QColor(0xFF, 0xD5, 0x6B), 40}},
            {host->panel->body()});
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

// Supplies main(). The class is declared in a .cpp file, so its generated moc code has to be
// included below for the slots to be found.
QTEST_MAIN(TstAdminPanel)
#include "tst_admin_panel.moc"
