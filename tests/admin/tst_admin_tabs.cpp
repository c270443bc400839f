/*
 * Runs the real admin panel inside an app frame against scripted server replies, then checks what
 * a user would see and what would be sent. A test fills the backend's replies, opens the fixture,
 * waits until the panel is idle, picks a tab, and acts through real clicks, keys or wheel events.
 * Results are read back from the widgets, the panel's state and the backend's records of requests
 * and emits. Several tests clear those records just before the step they check, so that requests
 * made while loading are not mistaken for its effect. Lists that paint their rows have no button
 * widgets in them, so they are asked for row data and click rectangles instead.
 */
#include "admin/account_cards.h"
#include "admin/admin_dialog.h"
#include "admin/admin_kit.h"
#include "admin/admin_panel.h"
#include "admin/admin_switch.h"
#include "admin/admin_text_field.h"
#include "admin/moderation_lists.h"
#include "admin/section_card.h"
#include "admin/vip_rows.h"
#include "platform/base/bidi_text.h"
#include "platform/ui/app_frame.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/fonts.h"
#include "platform/ui/overlay.h"
#include "tests/admin/fake_admin_call.h"
#include "tests/admin/reading_order.h"
#include "tests/admin/typing.h"
#include "tests/support/test_env.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace tilmo;
using namespace tilmo::admin;
using tilmo::test::FakeAdminBackend;
using tilmo::test::jsonObject;

namespace {
// The panel over scripted replies, for what the tabs show of odd records.
struct Fixture
{
    // Shared with the panel's config, so a test can still change replies or failures, and read
    // what was sent, after the panel is open.
    std::shared_ptr<FakeAdminBackend> backend = std::make_shared<FakeAdminBackend>();
    // Owns the top-level window. It stays null until open() runs, so nothing may use the frame
    // before that.
    std::unique_ptr<ui::AppFrame> frame;
    // A QPointer turns null when the panel is deleted, so idle() then answers false instead of
    // reading a dead object. The fixture does not delete the panel itself.
    QPointer<AdminPanel> panel;
    // Collects the keys handed to onThemeChanged, in order; a test can check that an unrelated
    // change reported no theme.
    QStringList themes;

    // Shows the frame first, then lays the panel over it, filling it. Replies the first load needs
    // must be set before this call, since tests wait for idle straight after it. The default size
    // gives the wide layout; tests of the narrow one pass sizes such as 420 by 800.
    void open(QSize window = {1280, 720})
    {
        frame = std::make_unique<ui::AppFrame>();
        // Set before the panel exists, because child widgets take their layout direction from the
        // parent unless they set their own. Checks that expect the trailing edge at the left
        // depend on it.
        frame->setLayoutDirection(Qt::RightToLeft);
        frame->resize(window);
        frame->show();
        auto config = FakeAdminBackend::config(backend, QStringLiteral("1"));
        // The callback keeps this fixture's address, so a fixture has to stay where it was built,
        // as the local `f` of a test does.
        config.onThemeChanged = [this](const QString &key) {
            themes << key;
        };
        panel = new AdminPanel(std::move(config));
        ui::OverlayOptions options;
        options.placement = ui::OverlayOptions::Placement::Fill;
        frame->overlay()->open(panel, options);
    }
    // True once the panel exists and neither a load nor an action is running. It can also hold for
    // a moment before a clicked action has started, so many waits join it with a second sign, such
    // as a notice that is no longer empty.
    bool idle() const { return panel && !panel->state().loading() && !panel->state().busy(); }
};

// What the panel shows as text, direction controls left out: labels and the painted lists'
// rows.
QStringList shownTexts(QWidget *root)
{
    // Labels come first, then elided labels, session rows and ban rows. The result is a plain list
    // with no link back to the widgets, so it suits checks of presence and count, not of position.
    QStringList out;
    // isVisible() asks whether a widget is shown, not whether it is scrolled into view, so text
    // below the fold of a scroll area is collected too.
    for (QLabel *l : root->findChildren<QLabel *>())
        if (l->isVisible())
            out << bidi::withoutControls(l->text());
    for (ui::ElidedLabel *l : root->findChildren<ui::ElidedLabel *>())
        if (l->isVisible())
            out << bidi::withoutControls(l->text());
    // A session row adds two entries, the nickname as it stands and the details without direction
    // controls. Rows outside the viewport are included, as the data is read and not the painting.
    for (SessionList *list : root->findChildren<SessionList *>())
        if (list->isVisible())
            for (int i = 0; i < list->rowCount(); ++i)
                out << list->row(i).nickname << bidi::withoutControls(list->row(i).details);
    // Ban rows work the same way: title and subtitle are separate entries, so a test can count a
    // title without matching the line beneath it.
    for (BanList *list : root->findChildren<BanList *>())
        if (list->isVisible())
            for (int i = 0; i < list->rowCount(); ++i)
                out << list->row(i).title << bidi::withoutControls(list->row(i).subtitle);
    return out;
}

// Collects visible buttons whose caption, tool tip, accessible name or object name equals `name`
// in full. Icon buttons can so be found by an internal name such as "clearChat". A button matching
// in two ways is listed once. It looks a single time without waiting, which makes it the right
// helper for checking that a button is absent.
QList<QAbstractButton *> shownButtons(QWidget *root, const QString &name)
{
    QList<QAbstractButton *> out;
    for (QAbstractButton *b : root->findChildren<QAbstractButton *>())
        if (b->isVisible() && (b->text() == name || b->toolTip() == name ||
                               b->accessibleName() == name || b->objectName() == name))
            out << b;
    return out;
}

// Waits for a matching button to appear and gives the first one, or null if the wait ends without
// a match. Use it for a button that should be there; for one that should not, it would sit out the
// whole wait.
QAbstractButton *shownButton(QWidget *root, const QString &name)
{
    QList<QAbstractButton *> found;
    // The search result is stored inside the condition, so `found` holds the very list that ended
    // the wait and no second search is needed.
    test::waitUntil([&] { return !(found = shownButtons(root, name)).isEmpty(); });
    return found.value(0);
}

// The widget showing `text` (direction controls left out), a label or an elided label.
QWidget *shownText(QWidget *root, const QString &text)
{
    // Plain labels are tried before elided ones and the whole text has to match. It looks once, so
    // callers either wrap it in a retrying check or have waited for the text's cause already.
    for (QLabel *l : root->findChildren<QLabel *>())
        if (l->isVisible() && bidi::withoutControls(l->text()) == text)
            return l;
    for (ui::ElidedLabel *l : root->findChildren<ui::ElidedLabel *>())
        if (l->isVisible() && bidi::withoutControls(l->text()) == text)
            return l;
    return nullptr;
}

// Where `w` sits in its window.
QRect placeInWindow(QWidget *w)
{
    // Window coordinates take in every parent's offset and the scroll position, so comparing two
    // of these rectangles shows a shift wherever in the layout it arose.
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

// Saves the text dialog on top with `text` typed into its field.
void saveTopDialog(QWidget *context, const QString &text)
{
    // A failed check in this helper returns from the helper alone: the test is marked as failed,
    // but the caller's next lines still run.
    QWidget *dialog = topDialog(context);
    QVERIFY(dialog && dialog->objectName() == QStringLiteral("adminTextEditDialog"));
    auto *field = dialog->findChild<AdminTextField *>();
    // setText() replaces what the field held. A room named "Lounge" given " مجلس " here is saved
    // from the new text alone, unlike in the typing test, where keys are added after the old name.
    field->setText(text);
    // Searched within the dialog, so a button of the same name elsewhere in the panel cannot be
    // picked.
    shownButton(dialog, QStringLiteral("حفظ"))->click();
}
} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data feeds
// the rows for the test of the same name. Tests build their own Fixture, and data rows do too, so
// replies and records do not carry over from one to the next.
class TstAdminTabs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test, so the app environment is ready when the
    // first frame is built.
    void initTestCase() { test::initAppEnvironment(); }

    // Feeds the owner tab records with missing or mistyped fields and checks the fallbacks shown,
    // then revokes a device and follows the request to the server.
    void ownerTabRoomsDevicesAndAudit()
    {
        Fixture f;
        QJsonArray audit;
        // 40 entries with nothing but an action. The heading must count all 40, while the list
        // below stops at 25 rows.
        for (int i = 0; i < 40; ++i)
            audit.append(QJsonObject{{"action", QStringLiteral("a%1").arg(i)}});
        // Room 1 is the panel's own, as open() configures it with "1". Room 2 has the text "true"
        // for closed and room 3 the real boolean, so only room 3 may show the lock.
        f.backend->replies["/admin/state"] = jsonObject(R"({"role":"owner","rooms":[
            {"id":1,"name":"Lounge"},{"id":2,"name":"Gulf","closed":"true"},
            {"id":3,"name":"Box","closed":true}]})");
        // The device has an id and no name, so its row falls back to the general word for a
        // device.
        f.backend->replies["/owner/devices"] = QJsonArray{QJsonObject{{"id", "d1"}}};
        f.backend->replies["/audit"] = audit;
        f.open();
        QTRY_VERIFY(f.idle());
        f.panel->state().setTab("owner");
        QVERIFY(shownButton(f.panel, QStringLiteral("حذف الغرفة")));
        // One snapshot, taken after the wait for a delete button has shown that the room rows
        // exist; the text checks below read this same list.
        const QStringList texts = shownTexts(f.panel);
        QVERIFY(texts.contains(QStringLiteral("🏠 إدارة الغرف (3)")));
        // The text "true" is not the flag.
        QVERIFY(texts.contains(QStringLiteral("#2 • Gulf 🟢")));
        // With three rooms and one of them the panel's own, two delete buttons are left.
        QVERIFY(texts.contains(QStringLiteral("#3 • Box 🔒")));
        // Every room but the panel's own can go.
        QCOMPARE(shownButtons(f.panel, QStringLiteral("حذف الغرفة")).size(), 2);
        QVERIFY(texts.contains(QStringLiteral("جهاز")));
        QVERIFY(texts.contains(QStringLiteral("📜 سجل الرقابة (آخر 40 عملية)")));
        // An entry with no further fields still keeps its separator, as in "a0 — ", which is why
        // the pattern ends in a dash and a space. The anchors keep longer texts from matching.
        QCOMPARE(texts.filter(QRegularExpression(QStringLiteral("^a\\d+ — $"))).size(), 25);

        // Revoking a device needs no confirmation.
        f.backend->log.clear();
        // The log was emptied before this click, so its first entry afterwards is the revoke
        // itself, even if the panel makes further requests behind it.
        shownButtons(f.panel, QStringLiteral("إلغاء")).first()->click();
        QTRY_VERIFY(f.idle());
        QCOMPARE(f.backend->log.first(), QStringLiteral("POST /owner/devices/revoke"));
        QCOMPARE(f.backend->bodies.last(), QJsonObject({{"id", "d1"}}));
        QCOMPARE(f.panel->state().notice(), QStringLiteral("تم إلغاء الجهاز"));
    }

    // The single room is 9, not the panel's own 1. The missing delete button therefore comes from
    // the rule that one room must remain, not from the rule that protects the panel's own room.
    void ownerTabKeepsTheLastRoom()
    {
        Fixture f;
        f.backend->replies["/admin/state"] =
            jsonObject(R"({"role":"owner","rooms":[{"id":9,"name":"Only"}]})");
        f.open();
        QTRY_VERIFY(f.idle());
        f.panel->state().setTab("owner");
        QTRY_VERIFY(shownTexts(f.panel).contains(QStringLiteral("#9 • Only 🟢")));
        QVERIFY(shownButtons(f.panel, QStringLiteral("حذف الغرفة")).isEmpty());
    }

    // Follows typed text to the server in two dialogs: outer spaces are cut from what is sent, and
    // an announcement of blanks alone is not sent.
    void ownerTabTextsAreTrimmedOrDropped()
    {
        Fixture f;
        f.backend->replies["/admin/state"] = jsonObject(R"({"role":"owner","rooms":[{"id":1}]})");
        f.open();
        QTRY_VERIFY(f.idle());
        f.panel->state().setTab("owner");
        shownButton(f.panel, QStringLiteral("إنشاء غرفة جديدة"))->click();
        saveTopDialog(f.panel, QStringLiteral("  سهرة  "));
        // The notice is part of the condition because the panel may still be idle just after the
        // dialog's button is clicked.
        QTRY_VERIFY(f.idle() && !f.panel->state().notice().isEmpty());
        QCOMPARE(f.backend->bodies.last(), QJsonObject({{"name", "سهرة"}}));
        // The notice repeats the text as typed, outer spaces included, while the request body
        // above holds it trimmed. The two are checked separately because they differ.
        QCOMPARE(f.panel->state().notice(), QStringLiteral("تم إنشاء الغرفة:   سهرة  "));

        f.backend->log.clear();
        shownButton(f.panel, QStringLiteral("إرسال إعلان عام لجميع الغرف"))->click();
        saveTopDialog(f.panel, QStringLiteral("   "));
        // There is no event to wait for when nothing should happen, so a short fixed pause gives
        // an unwanted emit time to turn up before the check.
        QTest::qWait(30);
        QVERIFY(f.backend->emits.isEmpty());
        shownButton(f.panel, QStringLiteral("إرسال إعلان عام لجميع الغرف"))->click();
        saveTopDialog(f.panel, QStringLiteral(" مرحبا "));
        QTRY_VERIFY(f.idle() && !f.backend->emits.isEmpty());
        // Announcements are recorded in emits and payloads rather than as requests. Comparing the
        // whole list also shows that the blank attempt before this one left nothing behind.
        QCOMPARE(f.backend->emits, QStringList{"announce:create"});
        QCOMPARE(f.backend->payloads.last(), QJsonObject({{"body", "مرحبا"}, {"scope", "global"}}));
    }

    // The room comes with an id and a name and no flags. The tab has to read that as no password,
    // no welcome message and open for entry.
    void roomTabReadsMissingFlagsAsTheyCount()
    {
        Fixture f;
        f.backend->replies["/admin/state"] =
            jsonObject(R"({"role":"master","rooms":[{"id":1,"name":"Lounge"}]})");
        f.open({420, 800});
        QTRY_VERIFY(f.idle());
        f.panel->state().setTab("room");
        QVERIFY(shownButton(f.panel, QStringLiteral("بنفسجي ملكي")));
        // The button was waited for on the line above, so it can be looked up at once here; the
        // point is that the theme choice is enabled for a master.
        QVERIFY(shownButtons(f.panel, QStringLiteral("بنفسجي ملكي")).first()->isEnabled());
        const QStringList texts = shownTexts(f.panel);
        QVERIFY(texts.contains(QStringLiteral("متاحة للجميع")));
        QVERIFY(texts.contains(QStringLiteral("لا توجد رسالة ترحيب")));
        auto *open = shownButtons(f.panel, QStringLiteral("الغرفة مفتوحة للدخول")).value(0);
        // The cast makes sure the match is the switch itself and not another button bearing the
        // same words.
        auto *toggle = qobject_cast<AdminSwitch *>(open);
        QVERIFY(toggle && toggle->isOn());

        toggle->click();
        // Checked straight after the click, before events are processed again: the switch shows
        // the server's state, so a refused change would not leave it in the wrong position.
        QVERIFY2(toggle->isOn(), "the switch waits for the server");
        QTRY_VERIFY(f.idle());
        // The switch says "open" while the server's field says "closed", so turning it off sends
        // closed as true. The room id goes out as the text "1" although the reply held a number.
        QCOMPARE(f.backend->bodies.last(),
                 QJsonObject({{"roomId", "1"}, {"changes", QJsonObject{{"closed", true}}}}));
        QCOMPARE(f.panel->state().notice(), QStringLiteral("تم إغلاق الغرفة"));
        // Closing the room is a change without a theme, so the theme callback must stay silent.
        QVERIFY(f.themes.isEmpty());
    }

    // The rows set out how each field treats blanks, which is not alike: a blank name is dropped,
    // a blank description is sent as empty, and a password of blanks is sent untouched. Column
    // names here must match the ones fetched in the test below.
    void roomTabEditDialogs_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("path"); // empty: nothing is sent
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("notice");
        QTest::newRow("blank name") << "اسم الغرفة"
                                    << "   "
                                    << "" << QJsonObject() << "";
        // One space on either side is typed and neither reaches the server.
        QTest::newRow("name trimmed")
            << "اسم الغرفة"
            << " مجلس "
            << "/admin/room"
            << QJsonObject{{"roomId", "1"}, {"changes", QJsonObject{{"name", "مجلس"}}}}
            << "تم تغيير اسم الغرفة";
        // Two spaces become an empty text and are still sent, since emptying the description is a
        // valid edit, unlike emptying the name.
        QTest::newRow("blank description")
            << "وصف الغرفة"
            << "  "
            << "/admin/room"
            << QJsonObject{{"roomId", "1"}, {"changes", QJsonObject{{"description", ""}}}}
            << "تم تحديث الوصف";
        // Saving the welcome text also sends welcome_enabled as true, even when the text is empty,
        // so the request carries two changes.
        QTest::newRow("empty welcome switches it on")
            << "نص رسالة الترحيب"
            << ""
            << "/admin/room"
            << QJsonObject{{"roomId", "1"},
                           {"changes",
                            QJsonObject{{"welcome_enabled", true}, {"welcome_message", ""}}}}
            << "تم تحديث رسالة الترحيب";
        // Spaces can be part of a password, so two of them are sent as two and reported as a
        // password that was set.
        QTest::newRow("password of blanks")
            << "كلمة مرور الغرفة"
            << "  "
            << "/admin/password" << QJsonObject{{"roomId", "1"}, {"password", "  "}}
            << "تم تعيين كلمة مرور للغرفة";
        // Only a truly empty text removes the password. The path is the same as for setting one,
        // and the notice tells the two apart.
        QTest::newRow("no password")
            << "كلمة مرور الغرفة"
            << ""
            << "/admin/password" << QJsonObject{{"roomId", "1"}, {"password", ""}}
            << "تم إلغاء كلمة مرور الغرفة";
        // An empty link clears the background through the general room request, with an empty text
        // as its value.
        QTest::newRow("no background")
            << "خلفية مخصصة (رابط)"
            << ""
            << "/admin/room"
            << QJsonObject{{"roomId", "1"}, {"changes", QJsonObject{{"background_url", ""}}}}
            << "تم تحديث الخلفية";
    }

    // Opens one dialog per data row, saves the typed text and compares the path, body and notice
    // that follow.
    void roomTabEditDialogs()
    {
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(QString, notice);
        Fixture f;
        f.backend->replies["/admin/state"] =
            jsonObject(R"({"role":"master","rooms":[{"id":1,"name":"Lounge"}]})");
        f.open();
        QTRY_VERIFY(f.idle());
        f.panel->state().setTab("room");
        shownButton(f.panel, button)->click();
        // Emptied after the dialog is open and before it is saved, so whatever is recorded from
        // here on comes from saving.
        f.backend->log.clear();
        f.backend->bodies.clear();
        saveTopDialog(f.panel, typed);
        // The blank name row has no path: after a short pause the log must still be empty, and the
        // remaining checks have nothing to compare.
        if (path.isEmpty()) {
            QTest::qWait(30);
            QVERIFY(f.backend->log.isEmpty());
            return;
        }
        QTRY_VERIFY(f.idle() && !f.backend->log.isEmpty());
        QCOMPARE(f.backend->log.first(), QStringLiteral("POST ") + path);
        QCOMPARE(f.backend->bodies.first(), body);
        QCOMPARE(f.panel->state().notice(), notice);
    }

    // With an empty room list the tab shows its message in place of the controls; the theme button
    // stands for those controls here.
    void roomTabWithoutRoomsSaysSo()
    {
        Fixture f;
        f.backend->replies["/admin/state"] = jsonObject(R"({"role":"owner","rooms":[]})");
        f.open();
        QTRY_VERIFY(f.idle());
        f.panel->state().setTab("room");
        QTRY_VERIFY(shownTexts(f.panel).contains(QStringLiteral("لا توجد بيانات للغرفة")));
        QVERIFY(shownButtons(f.panel, QStringLiteral("بنفسجي ملكي")).isEmpty());
    }

    // The rows mix scripts, digits and links, as real key input can change characters on their way
    // into a field in ways that setting the text directly would not reveal.
    void textTypedStraightIntoADialogIsSaved_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        // Arabic letters, Arabic-Indic digits and a Latin letter together: the password has to
        // arrive exactly as typed, with its digits not turned into 0 to 9.
        QTest::newRow("room password")
            << "room"
            << "كلمة مرور الغرفة"
            << "سر٢٠٢٤x"
            << "/admin/password" << QJsonObject{{"roomId", "1"}, {"password", "سر٢٠٢٤x"}};
        // The name dialog opens with "Lounge" in its field and the caret at the end, so the four
        // typed letters are added and "Loungeمجلس" is sent.
        QTest::newRow("room name")
            << "room"
            << "اسم الغرفة"
            << "مجلس"
            << "/admin/room"
            << QJsonObject{{"roomId", "1"}, {"changes", QJsonObject{{"name", "Loungeمجلس"}}}};
        // Punctuation in a link has to pass through a right to left dialog without being reordered
        // or lost.
        QTest::newRow("background")
            << "room"
            << "خلفية مخصصة (رابط)"
            << "https://x.example/a.png"
            << "/admin/room"
            << QJsonObject{{"roomId", "1"},
                           {"changes", QJsonObject{{"background_url", "https://x.example/a.png"}}}};
        // This dialog opens from the owner tab and starts empty, so what is sent is the typed text
        // and nothing else.
        QTest::newRow("new room") << "owner"
                                  << "إنشاء غرفة جديدة"
                                  << "سهرة"
                                  << "/rooms" << QJsonObject{{"name", "سهرة"}};
    }

    // Sends keys to whatever has the focus, where saveTopDialog() fills the field directly. That
    // way it also checks that the dialog gives its field the keyboard on opening.
    void textTypedStraightIntoADialogIsSaved()
    {
        QFETCH(QString, tab);
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        Fixture f;
        f.backend->replies["/admin/state"] =
            jsonObject(R"({"role":"owner","rooms":[{"id":1,"name":"Lounge"}]})");
        f.open();
        // Keyboard focus exists only within an active window, so the typing below would go nowhere
        // without this wait.
        QVERIFY(QTest::qWaitForWindowActive(f.frame.get()));
        QTRY_VERIFY(f.idle());
        f.panel->state().setTab(tab);
        // Checked again after the tab is built: a part that took activation away from the frame
        // would be noticed here rather than as missing text later.
        QVERIFY(f.frame->isActiveWindow());
        shownButton(f.panel, button)->click();
        QWidget *dialog = nullptr;
        // The assignment sits inside the retried condition, so `dialog` ends up as the one whose
        // name was matched and can be used after the wait.
        QTRY_VERIFY((dialog = topDialog(f.panel)) &&
                    dialog->objectName() == QStringLiteral("adminTextEditDialog"));
        // The user types at once, without clicking into the field first; the caret starts
        // after what the field already holds.
        QVERIFY(QApplication::focusWidget() && dialog->isAncestorOf(QApplication::focusWidget()));
        test::typeIntoFocus(typed);
        // Cleared after typing, so the first request recorded is the one made by the save button.
        f.backend->log.clear();
        f.backend->bodies.clear();
        shownButton(dialog, QStringLiteral("حفظ"))->click();
        QTRY_VERIFY(f.idle() && !f.backend->log.isEmpty());
        QCOMPARE(f.backend->log.first(), QStringLiteral("POST ") + path);
        QCOMPARE(f.backend->bodies.first(), body);
    }

    // Walks through the five tabs with an event filter on the whole application, which records
    // windows that appear even for an instant and are gone before a later look could find them.
    void noPartOfAnyTabOpensAWindowOfItsOwn()
    {
        // A part shown before it has a parent flashes up as a window of its own and leaves the
        // app's window without the keyboard: what the user types next goes nowhere.
        struct WindowWatch : QObject
        {
            // One entry per stray window, joined into the failure message at the end.
            QStringList shown;
            bool eventFilter(QObject *o, QEvent *e) override
            {
                // Asked at the moment of the show event, since a widget given its parent a little
                // later would no longer count as a window. The app's own frame is the one window
                // let through.
                if (e->type() == QEvent::Show && o->isWidgetType() &&
                    static_cast<QWidget *>(o)->isWindow() && !qobject_cast<ui::AppFrame *>(o)) {
                    // A class name by itself says little when it is QLabel, so the label's text is
                    // added to show which part it was.
                    const auto *label = qobject_cast<QLabel *>(o);
                    shown << QString::fromLatin1(o->metaObject()->className()) +
                                 (label ? QStringLiteral(" ") + label->text() : QString());
                }
                // False passes the event on, so watching does not change how the panel behaves.
                return false;
            }
        } watch;
        Fixture f;
        f.backend->replies["/admin/state"] =
            jsonObject(R"({"role":"owner","rooms":[{"id":1,"name":"Lounge"}]})");
        // Installed before the panel is opened, so parts built for its first tab are watched as
        // well.
        qApp->installEventFilter(&watch);
        f.open();
        QVERIFY(QTest::qWaitForWindowActive(f.frame.get()));
        QTRY_VERIFY(f.idle());
        for (const char *tab : {"room", "accounts", "moderation", "vip", "owner"}) {
            f.panel->state().setTab(QString::fromLatin1(tab));
            // Gives parts that are built or shown a little after the switch time to appear while
            // this tab is still the current one.
            QTest::qWait(30);
            QVERIFY2(f.frame->isActiveWindow(), tab);
        }
        // Taken off before the result is judged, so the filter is out of the way when the fixture
        // is torn down.
        qApp->removeEventFilter(&watch);
        QVERIFY2(watch.shown.isEmpty(), qPrintable(watch.shown.join(QStringLiteral(", "))));
    }

    // The panel belongs to room 1, and the reply has rooms 2 and 3. Taking the first room of the
    // list as a substitute would let edits reach the wrong room.
    void aRoomMissingFromTheReplyIsNotStoodInFor()
    {
        // The reply lists other rooms only: nothing of theirs is shown or offered as this
        // room's.
        Fixture f;
        // Room 2 carries a mic_mode, so a substitute would show in the moderation tab's mode chips
        // as well as in the room tab.
        f.backend->replies["/admin/state"] = jsonObject(R"({"role":"owner","rooms":[
            {"id":2,"name":"Gulf","mic_mode":"free"},{"id":3,"name":"Box"}]})");
        f.open();
        QTRY_VERIFY(f.idle());
        f.panel->state().setTab("room");
        QTRY_VERIFY(shownTexts(f.panel).contains(QStringLiteral("لا توجد بيانات للغرفة")));
        QVERIFY(!shownTexts(f.panel).contains(QStringLiteral("Gulf")));
        // Four controls of different kinds, the name, the password, a theme and the entry switch.
        // They have to be absent, not merely disabled.
        for (const char *edit :
             {"اسم الغرفة", "كلمة مرور الغرفة", "بنفسجي ملكي", "الغرفة مفتوحة للدخول"})
            QVERIFY2(shownButtons(f.panel, QString::fromUtf8(edit)).isEmpty(), edit);

        f.panel->state().setTab("moderation");
        // The tab may rebuild its rows while it loads: look the label up on every try.
        const auto noRoom = [&] {
            // A fresh search on every call; a pointer kept from an earlier try could refer to a
            // label that has been replaced since.
            return f.panel->findChild<QLabel *>(QStringLiteral("noRoomMode"));
        };
        QTRY_VERIFY(noRoom() && noRoom()->isVisible());
        QCOMPARE(noRoom()->text(), QStringLiteral("لا توجد بيانات للغرفة"));
        // The message stands in place of the three mode chips, which must not be shown beside it.
        for (const char *mode : {"حر", "طلب موافقة", "مغلق"})
            QVERIFY2(shownButtons(f.panel, QString::fromUtf8(mode)).isEmpty(), mode);
    }

    // Two messages at two window sizes make four rows. The width is part of the row name, as in
    // "room delete 420", to tell the sizes apart in a failure.
    void confirmationsShowTheirWholeMessage_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        // The message names "Gulf" because room 1 is the panel's own and has no delete button, so
        // the one delete button found belongs to room 2.
        const QString deleteRoom =
            QStringLiteral("سيتم حذف غرفة \"Gulf\" وكل بياناتها، هل أنت متأكد؟");
        const QString clearChat =
            QStringLiteral("سيتم مسح جميع رسائل الشات العام في الغرفة، هل أنت متأكد؟");
        for (const QSize window : {QSize(1280, 720), QSize(420, 800)}) {
            const QByteArray size = QByteArray::number(window.width());
            QTest::newRow("room delete " + size) << window << "owner"
                                                 << "حذف الغرفة" << deleteRoom;
            // "clearChat" is not caption text; shownButton() also matches tool tips, accessible
            // names and object names.
            QTest::newRow("clear chat " + size) << window << "moderation"
                                                << "clearChat" << clearChat;
        }
    }

    // Long wrapped text can be cut off in several ways, so the label is checked against the scroll
    // range, the viewport, its own wrapped height and the frame in turn.
    void confirmationsShowTheirWholeMessage()
    {
        QFETCH(QSize, window);
        QFETCH(QString, tab);
        QFETCH(QString, button);
        QFETCH(QString, message);
        Fixture f;
        f.backend->replies["/admin/state"] = jsonObject(R"({"role":"owner",
            "rooms":[{"id":1,"name":"Lounge"},{"id":2,"name":"Gulf"}]})");
        f.open(window);
        QTRY_VERIFY(f.idle());
        f.panel->state().setTab(tab);
        shownButton(f.panel, button)->click();
        QWidget *dialog = nullptr;
        QTRY_VERIFY((dialog = topDialog(f.panel)) &&
                    dialog->objectName() == QStringLiteral("adminConfirmDialog"));
        // Lets the layout settle first: the geometry of a dialog shown a moment ago may not be
        // final yet.
        QTest::qWait(20);
        QLabel *text = nullptr;
        // Found by its text, so the title and other labels in the dialog are passed over; `text`
        // stays null if the message differs in a single character.
        for (QLabel *l : dialog->findChildren<QLabel *>())
            if (bidi::withoutControls(l->text()) == message)
                text = l;
        QVERIFY(text && text->isVisible());
        // The whole message is in view, every line of it, with nothing to scroll.
        auto *scroll = dialog->findChild<QScrollArea *>(QStringLiteral("adminDialogScroll"));
        QVERIFY(scroll);
        // A range that ends at 0 means that the content fits the view's height.
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        const QRect shown = test::regionOf(text, scroll->viewport());
        QVERIFY2(scroll->viewport()->rect().contains(shown),
                 qPrintable(QStringLiteral("message at %1,%2 %3x%4 in a view of %5x%6")
                                .arg(shown.x())
                                .arg(shown.y())
                                .arg(shown.width())
                                .arg(shown.height())
                                .arg(scroll->viewport()->width())
                                .arg(scroll->viewport()->height())));
        // A label can lie wholly within the view and still be too short for its lines. If its
        // width wraps the message to three lines, its height has to hold three.
        QVERIFY(text->height() >= text->heightForWidth(text->width()));
        QVERIFY(f.frame->rect().contains(dialog->geometry()));
        // The helper answers with a description of the fault, or an empty text when it found none.
        // Tab and width go into the picture's name so that the four rows do not overwrite one
        // another.
        const QString fault = test::checkScreenshot(
            f.frame.get(), QStringLiteral("admin_confirm_%1_%2").arg(tab).arg(window.width()),
            {text});
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The dialogs' drop-downs are the dark fields they stand beside, each with its arrow at the
    // trailing end: a platform box (grey) or a styled one without its arrow stands out.
    void dropDownsLookLikeTheFieldsBesideThem_data()
    {
        // `opener` is the button that opens the dialog; an empty one means that it opens from a
        // session row. `boxes` is the exact number of drop-downs the dialog must have.
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("opener");
        QTest::addColumn<int>("boxes");
        for (const QSize window : {QSize(1280, 720), QSize(420, 800)}) {
            const QByteArray size = QByteArray::number(window.width());
            QTest::newRow("sanction " + size) << window << "moderation" << QString() << 1;
            QTest::newRow("new account " + size) << window << "accounts"
                                                 << "حساب جديد" << 2;
            QTest::newRow("new VIP account " + size) << window << "vip"
                                                     << "+ إنشاء مشترك VIP" << 2;
        }
    }

    // Judges the drop-downs by their painted pixels, since a style that is set but not applied
    // shows in the picture and not in the properties.
    void dropDownsLookLikeTheFieldsBesideThem()
    {
        QFETCH(QSize, window);
        QFETCH(QString, tab);
        QFETCH(QString, opener);
        QFETCH(int, boxes);
        Fixture f;
        // One visitor is enough: the sanction dialog opens from that row, and the other dialogs do
        // not need the session.
        f.backend->replies["/admin/state"] = jsonObject(R"({"role":"owner",
            "rooms":[{"id":1,"name":"Lounge"},{"id":2,"name":"Gulf"}],
            "sessions":[{"id":"s1","nickname":"ضيف","role_code":"visitor"}]})");
        f.open(window);
        QTRY_VERIFY(f.idle());
        f.panel->state().setTab(tab);
        if (opener.isEmpty()) {
            SessionList *list = nullptr;
            QTRY_VERIFY((list = f.panel->findChild<SessionList *>()) && list->isVisible() &&
                        list->rowCount() == 1);
            // The position of an action in actionsOf() is also the number of its click target, so
            // the two are looked up together rather than assuming a fixed place.
            const int sanction = int(list->actionsOf(0).indexOf(SessionList::Action::Sanction));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->targetRect(0, sanction).center());
        } else {
            shownButton(f.panel, opener)->click();
        }
        QWidget *dialog = nullptr;
        QTRY_VERIFY((dialog = topDialog(f.panel)) && dialog != f.panel && dialog->isVisible());
        QList<QComboBox *> combos;
        // Waits for the exact number, so a missing box fails here instead of being passed over by
        // the loop below.
        QTRY_VERIFY((combos = dialog->findChildren<QComboBox *>()).size() == boxes);
        // Pending layout and style events run before the boxes are grabbed, or the picture could
        // show them half set up.
        QCoreApplication::processEvents();
        const QColor fill = ui::argb(kit::kFieldFill);
        for (QComboBox *combo : combos) {
            QVERIFY(combo->isVisible() && combo->isRightToLeft());
            const QImage look = combo->grab().toImage();
            const int h = look.height();
            const int w = look.width();
            // The box's fill, between its edge and its text.
            const QColor at = look.pixelColor(w / 2, 4);
            // Ten steps per channel leave room for blending at the edge. A fill of red 20 accepts
            // 10 to 30, far from what a grey platform box would show against a dark field.
            QVERIFY2(std::abs(at.red() - fill.red()) <= 10 &&
                         std::abs(at.green() - fill.green()) <= 10 &&
                         std::abs(at.blue() - fill.blue()) <= 10,
                     qPrintable(combo->objectName() + QStringLiteral(": filled ") + at.name()));
            // The arrow: marks that stand out of the fill in the square at the trailing end
            // (the left in right to left), where no short entry reaches.
            int marks = 0;
            // The scan stays four pixels clear of the top, bottom and left edges, so the border is
            // not counted. Its width is the box height or a third of the width, whichever is less:
            // a box 40 high and 90 wide is scanned from x 4 up to 29.
            for (int y = 4; y < h - 4; ++y)
                for (int x = 4; x < std::min(h, w / 3); ++x) {
                    const QColor c = look.pixelColor(x, y);
                    // One channel differing by more than 80 is enough, so an arrow of any strong
                    // colour counts: red 110 against a fill of red 20 differs by 90.
                    if (std::max({std::abs(c.red() - fill.red()),
                                  std::abs(c.green() - fill.green()),
                                  std::abs(c.blue() - fill.blue())}) > 80)
                        ++marks;
                }
            // A dozen such pixels are needed, so a few stray specks do not pass for an arrow.
            QVERIFY2(marks >= 12, qPrintable(combo->objectName() + QStringLiteral(": no arrow")));
        }
        test::saveScreenshot(f.frame.get(),
                             QStringLiteral("admin_dropdowns_%1_%2").arg(tab).arg(window.width()));
    }

    // Ids and names of Latin, Arabic and mixed text, because the reading direction of each part
    // can pull the neighbouring "#" and the dot to the wrong side.
    void ownerRoomRowsReadInOrder_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("text id, Latin name") << "music-3"
                                             << "Music Box";
        QTest::newRow("text id, Arabic name") << "music-3"
                                              << "سهرة الخليج";
        QTest::newRow("number, Latin name") << "12"
                                            << "Lounge";
        QTest::newRow("number, Arabic name") << "12"
                                             << "سهرة";
        QTest::newRow("Arabic name ending in Latin") << "gulf_1"
                                                     << "سهرة DJ";
    }

    // Checks where the characters are drawn, not just their order in the text, which stays correct
    // even when the picture is scrambled.
    void ownerRoomRowsReadInOrder()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        Fixture f;
        // Room 1 is the panel's own; the row under test is the second. Its id is sent as text even
        // when it looks like a number, as with "12".
        QJsonArray rooms{QJsonObject{{"id", 1}, {"name", "Home"}},
                         QJsonObject{{"id", id}, {"name", name}}};
        f.backend->replies["/admin/state"] = QJsonObject{{"role", "owner"}, {"rooms", rooms}};
        f.open({420, 800});
        QTRY_VERIFY(f.idle());
        f.panel->state().setTab("owner");
        const QString row = QStringLiteral("#%1 • %2 🟢").arg(id, name);
        QWidget *shown = nullptr;
        // The search leaves direction controls out, so it finds the row whatever marks the label
        // adds to keep its parts in order.
        QTRY_VERIFY((shown = shownText(f.panel, row)));
        auto *label = qobject_cast<ui::ElidedLabel *>(shown);
        QVERIFY(label);
        // Built from the label's own text, font and direction, with the direction controls still
        // in it, because they decide the order being measured.
        const test::DrawnOrder drawn(label->text(), label->font(), label->layoutDirection());
        // Right to left: the id first (rightmost) with its "#" beside it, then the name.
        const QString tag = QLatin1Char('#') + id;
        // "#12" has to be drawn as one piece from left to right; in a right to left line the "#"
        // could otherwise end up on the far side of the number.
        QVERIFY2(drawn.readsLeftToRight(tag), "the id keeps its \"#\"");
        const qreal hash = drawn.middleOf(QStringLiteral("#"));
        const qsizetype nameAt = drawn.text().indexOf(name);
        // Larger values lie further right, so each character of the name must have a smaller
        // position than the "#". Checking them one by one catches a name that is split around the
        // id.
        for (qsizetype i = nameAt; i < nameAt + name.size(); ++i)
            QVERIFY2(drawn.middleOf(i) < hash, "the name comes after the id");
        // The dot has to lie between the two, left of the "#" and right of the first letter of the
        // name.
        const qreal dot = drawn.middleOf(QStringLiteral("•"));
        QVERIFY(dot < hash && dot > drawn.middleOf(nameAt));
    }

    // A wide and a narrow window, since the place kept for a banner has to hold in both layouts.
    void theFirstBannerMovesNoControl_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("wide") << QSize(1280, 720);
        QTest::newRow("narrow") << QSize(420, 800);
    }

    // Measures two switches before a banner, with a notice and with an error. If the banner pushed
    // the content down, a second click at the same spot could hit another control.
    void theFirstBannerMovesNoControl()
    {
        QFETCH(QSize, window);
        Fixture f;
        f.backend->replies["/admin/state"] =
            jsonObject(R"({"role":"master","rooms":[{"id":1,"name":"Lounge"}]})");
        f.open(window);
        QTRY_VERIFY(f.idle());
        f.panel->state().setTab("room");
        QAbstractButton *text = shownButton(f.panel, QStringLiteral("السماح بالكتابة العامة"));
        QAbstractButton *open = shownButton(f.panel, QStringLiteral("الغرفة مفتوحة للدخول"));
        QVERIFY(text && open);
        // Positions are taken after a short settling time here and after each change below, so
        // leftover layout work is not mistaken for a move caused by the banner.
        QTest::qWait(20);
        const QRect before = placeInWindow(text);
        const QRect openBefore = placeInWindow(open);

        // A change that succeeds is the simplest way to get the first notice, and the notice is
        // then looked for as shown, with its sign in front.
        open->click();
        QTRY_VERIFY(f.idle() && !f.panel->state().notice().isEmpty());
        QVERIFY(shownText(f.panel, QStringLiteral("✅ تم إغلاق الغرفة")));
        QTest::qWait(20);
        QCOMPARE(placeInWindow(text), before);
        QCOMPARE(placeInWindow(open), openBefore);

        // An error of one line in place of the notice takes the same place.
        f.backend->failures["/admin/room"] = "تعذر الحفظ";
        // The pointer from before the first change is used again, so this also depends on the tab
        // keeping its switches through an update instead of building new ones.
        text->click();
        QTRY_VERIFY(f.idle() && !f.panel->state().error().isEmpty());
        QVERIFY(shownText(f.panel, QStringLiteral("⚠️ تعذر الحفظ")));
        QTest::qWait(20);
        QCOMPARE(placeInWindow(text), before);
    }

    // `latin` is the part of the refusal that must stay in left to right order. The rows place it
    // at the end of an English line, inside Arabic text and after it.
    void bannersKeepLatinTextInReadingOrder_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("latin");
        QTest::newRow("ends in a link") << "background must start with https://"
                                        << "https://";
        QTest::newRow("Arabic around a link") << "تعذر تحميل الخلفية من https://cdn.example/a.png"
                                              << "https://cdn.example/a.png";
        QTest::newRow("Arabic ending in Latin") << "الاسم محجوز: DJ_Sami"
                                                << "DJ_Sami";
    }

    // Makes a room change fail with the given refusal, then measures how the error banner draws
    // it.
    void bannersKeepLatinTextInReadingOrder()
    {
        QFETCH(QString, refusal);
        QFETCH(QString, latin);
        Fixture f;
        f.backend->replies["/admin/state"] =
            jsonObject(R"({"role":"master","rooms":[{"id":1,"name":"Lounge"}]})");
        f.open();
        QTRY_VERIFY(f.idle());
        f.panel->state().setTab("room");
        // Set once the panel has loaded. It concerns the room change, so the click on the switch
        // below is what brings the refusal up.
        f.backend->failures["/admin/room"] = refusal;
        shownButton(f.panel, QStringLiteral("السماح بالكتابة العامة"))->click();
        QTRY_VERIFY(f.idle() && !f.panel->state().error().isEmpty());
        auto *banner = f.panel->findChild<QLabel *>(QStringLiteral("errorBanner"));
        QVERIFY(banner && banner->isVisible());
        // Compared without controls, so the banner may add direction marks but must not alter the
        // server's words.
        QCOMPARE(bidi::withoutControls(banner->text()), QStringLiteral("⚠️ ") + refusal);
        const test::DrawnOrder drawn(banner);
        QVERIFY2(drawn.readsLeftToRight(latin), qPrintable(latin));
        // The sign opens the line at its right.
        const qreal sign = drawn.middleOf(QStringLiteral("⚠"));
        // Starts at the first letter of the refusal, past the sign and its space. Spaces and
        // format characters are skipped because they have no visible mark to place; every other
        // character must lie left of the sign.
        for (qsizetype i = drawn.text().indexOf(refusal.left(1)); i < drawn.text().size(); ++i)
            if (!drawn.text().at(i).isSpace() &&
                drawn.text().at(i).category() != QChar::Other_Format)
                QVERIFY(drawn.middleOf(i) < sign);
    }

    // Follows the bar from hidden, through a turn of the wheel and a drag, back to hidden,
    // checking on the way that it takes no width from the page.
    void theTabsScrollBarShowsOnlyWhileUsed()
    {
        Fixture f;
        // Thirty rooms make the tab taller than the 720 pixel window, so there is something to
        // scroll.
        QJsonArray rooms;
        for (int i = 1; i <= 30; ++i)
            rooms.append(QJsonObject{{"id", i}, {"name", QStringLiteral("غرفة %1").arg(i)}});
        f.backend->replies["/admin/state"] = QJsonObject{{"role", "owner"}, {"rooms", rooms}};
        f.open();
        QTRY_VERIFY(f.idle());
        f.panel->state().setTab("owner");
        TabPage *page = nullptr;
        QTRY_VERIFY((page = f.panel->findChild<TabPage *>(QStringLiteral("ownerTab"))) &&
                    page->isVisible());
        QTest::qWait(30);
        // The range has to be above zero first; otherwise a hidden bar would prove nothing, as
        // there would be no need for one.
        QVERIFY(page->verticalScrollBar()->maximum() > 0);
        // Nothing stands beside the body: the view is the page's whole width.
        QCOMPARE(page->viewport()->width(), page->width());
        // The page has two bars: the scroll area's own, which holds the position and stays hidden,
        // and a separate one that is shown over the content.
        QVERIFY(!page->verticalScrollBar()->isVisible());
        QVERIFY(!page->shownBar()->isVisible());

        const QPoint middle = page->viewport()->rect().center();
        // A wheel angle of -120 is one notch downwards. The event goes to the viewport, the widget
        // under the pointer in real use.
        QWheelEvent wheel(middle, page->viewport()->mapToGlobal(middle), {}, {0, -120},
                          Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(page->viewport(), &wheel);
        QTRY_VERIFY(page->shownBar()->isVisible());
        QVERIFY(page->verticalScrollBar()->value() > 0);
        // Over the padding at the trailing edge, covering no card.
        const QRect bar = page->shownBar()->geometry();
        // In right to left layout the trailing edge is the left one, so the bar's right side has
        // to end within the padding there.
        QVERIFY(bar.right() < kit::kTabPadding);
        QCOMPARE(page->viewport()->width(), page->width());
        // Dragging it scrolls the page.
        page->shownBar()->setValue(page->shownBar()->maximum());
        // Moving the shown bar to its end has to bring the hidden one to its own end, which is
        // what moves the content.
        QCOMPARE(page->verticalScrollBar()->value(), page->verticalScrollBar()->maximum());
        // The bar leaves by itself some time after the last movement, so this wait is given its
        // own limit of four seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!page->shownBar()->isVisible(), 4000);
    }

    // Widths around the common phone size, one narrower and one wider, as the label size is worked
    // out from the room available.
    void narrowStripLabelsShareOneSizeAndShowWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("420") << 420;
        QTest::newRow("360") << 360;
        QTest::newRow("600") << 600;
    }

    // The labels share one font size, so the longest decides it. The test reads the size and box
    // that the strip reports and measures the text again by itself.
    void narrowStripLabelsShareOneSizeAndShowWhole()
    {
        QFETCH(int, width);
        Fixture f;
        f.backend->replies["/admin/state"] =
            jsonObject(R"({"role":"owner","rooms":[{"id":1,"name":"Lounge"}]})");
        f.open({width, 800});
        QTRY_VERIFY(f.idle());
        QList<QAbstractButton *> entries;
        // Waits for exactly one owner entry, the sign that the strip is built, then gathers the
        // entries afresh from the list of tabs. An owner has five.
        QTRY_VERIFY((entries = shownButtons(f.panel, QStringLiteral("إدارة المالك"))).size() == 1);
        entries.clear();
        for (const AdminTab &t : f.panel->state().availableTabs())
            entries << shownButton(f.panel, t.label);
        QCOMPARE(entries.size(), 5);
        QTest::qWait(20);
        const qreal px = entries.first()->property("labelPixelSize").toReal();
        // Below ten pixels the labels would fit but be too small to read, so shrinking has a lower
        // limit.
        QVERIFY(px >= 10);
        for (QAbstractButton *b : entries) {
            QCOMPARE(b->property("labelPixelSize").toReal(), px);
            // At that size the label fits its place whole, the chosen entry's bolder face too.
            const QRectF box = b->property("labelBox").toRectF();
            QVERIFY(!box.isEmpty());
            const QFontMetricsF fm(ui::cairo(px, 800));
            // The width is the real one and the height a generous 1000, so the text wraps as it
            // does in the strip and `need` gives the height that the wrapped lines take.
            const QRectF need = fm.boundingRect(QRectF(0, 0, box.width(), 1000),
                                                Qt::TextWordWrap | Qt::AlignHCenter, b->text());
            // Half a pixel of width is allowed for rounding: in a box 60 wide, 60.4 passes and
            // 60.6 does not. Height gets no such slack.
            QVERIFY2(need.height() <= box.height() && need.width() <= box.width() + 0.5,
                     qPrintable(b->text()));
        }
        test::saveScreenshot(f.frame.get(), QStringLiteral("admin_strip_%1").arg(width));
    }

    // Six subscribers fill the rows in a 420 pixel window, where the tab must wrap its chips
    // rather than grow wider than the screen.
    void narrowVipTabHasNoSidewaysScrolling()
    {
        Fixture f;
        f.backend->replies["/admin/state"] =
            jsonObject(R"({"role":"owner","rooms":[{"id":1,"name":"Lounge"}]})");
        // Even numbers are queens and odd ones kings, so both tiers are present, with 10 to 15
        // days remaining.
        QJsonArray accounts;
        for (int i = 0; i < 6; ++i)
            accounts.append(QJsonObject{{"id", i},
                                        {"nickname", QStringLiteral("مشترك_%1").arg(i)},
                                        {"vipTier", i % 2 ? "king" : "queen"},
                                        {"vipActive", true},
                                        {"daysRemaining", 10 + i}});
        f.backend->replies["/admin/vip/overview"] =
            QJsonObject{{"summary", QJsonObject{{"totalActive", 6}}}, {"accounts", accounts}};
        f.open({420, 800});
        QTRY_VERIFY(f.idle());
        f.panel->state().setTab("vip");
        QWidget *tab = nullptr;
        QTRY_VERIFY((tab = f.panel->findChild<QWidget *>(QStringLiteral("vipTab"))) &&
                    tab->isVisible());
        QTest::qWait(30);
        // A hidden bar or one without a range both pass; a visible one with somewhere to go does
        // not.
        for (QScrollBar *bar : tab->findChildren<QScrollBar *>())
            if (bar->orientation() == Qt::Horizontal)
                QVERIFY2(!bar->isVisible() || bar->maximum() == 0, "a sideways scroll bar");
        // Every chip of the filter and preview rows is on screen whole, however many lines
        // they take.
        const QRect shown = QRect(tab->mapTo(f.frame.get(), QPoint()), tab->size());
        int chips = 0;
        for (const char *name :
             {"filter_all", "filter_king", "filter_queen", "preview_king", "preview_queen"}) {
            auto *chip = tab->findChild<QAbstractButton *>(QString::fromLatin1(name));
            QVERIFY2(chip && chip->isVisible(), name);
            // Both rectangles are put into the frame's coordinates before they are compared,
            // because a chip's own position is relative to its parent.
            QVERIFY2(shown.contains(QRect(chip->mapTo(f.frame.get(), QPoint()), chip->size())),
                     name);
            ++chips;
        }
        QCOMPARE(chips, 5);
        test::saveScreenshot(f.frame.get(), QStringLiteral("admin_vip_tab_420"));
    }

    // Compares pictures of the same switch turned off and on, so the check does not depend on one
    // fixed colour for the off state.
    void theOwnersSwitchesReadAsOffWhenOff()
    {
        Fixture f;
        f.backend->replies["/admin/state"] =
            jsonObject(R"({"role":"owner","rooms":[{"id":1,"name":"Lounge"}]})");
        f.open();
        QTRY_VERIFY(f.idle());
        f.panel->state().setTab("owner");
        AdminSwitch *maintenance = nullptr;
        // The maintenance switch is waited for; the visitors' switch is then looked up once, as
        // both belong to this tab.
        QTRY_VERIFY((maintenance = f.panel->findChild<AdminSwitch *>("maintenanceSwitch")) &&
                    maintenance->isVisible());
        auto *visitors = f.panel->findChild<AdminSwitch *>("visitorPrivateSwitch");
        QVERIFY(visitors && !visitors->isOn() && !maintenance->isOn());
        QTest::qWait(20);
        // Grabs the whole frame and cuts the switch out of it, so the picture has the background
        // that a user sees behind the switch.
        const auto look = [&](AdminSwitch *s) {
            return f.frame->grab().toImage().copy(test::regionOf(s, f.frame.get()));
        };
        const auto brightest = [](const QImage &image) {
            int most = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    most = std::max(most, qGray(image.pixel(x, y)));
            return most;
        };
        // Counts pixels high in red and green but low in blue. (230, 180, 60) counts, while white
        // does not, as its blue is 255. The condition adds 1 when it is true.
        const auto goldIn = [](const QImage &image) {
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    n += c.red() > 180 && c.green() > 140 && c.blue() < 140;
                }
            return n;
        };
        const QImage off = look(maintenance);
        QCOMPARE(goldIn(off), 0);
        QCOMPARE(goldIn(look(visitors)), 0);
        // Set directly instead of clicked: a click waits for the server's answer, and here only
        // the look matters.
        maintenance->setOn(true);
        QTest::qWait(20);
        const QImage on = look(maintenance);
        // More than 40 gold pixels, so that a real area is lit and not just an edge.
        QVERIFY(goldIn(on) > 40);
        // Off, nothing is lit: its brightest point is far below the lit thumb of on.
        QVERIFY2(
            brightest(off) < brightest(on) * 2 / 3,
            qPrintable(QStringLiteral("off %1, on %2").arg(brightest(off)).arg(brightest(on))));
        test::saveScreenshot(f.frame.get(), QStringLiteral("admin_owner_switches"));
    }

    // Records with unknown roles, missing fields or the wrong type still have to give readable
    // rows, and the controls offered have to follow the permissions.
    void moderationRowsOfOddRecords()
    {
        Fixture f;
        // The third session is the number 5, not an object. It is dropped, so the heading counts
        // two.
        f.backend->replies["/admin/state"] = jsonObject(R"({"role":"admin","permissions":["unban"],
            "rooms":[{"id":1}],"sessions":[{"id":"s1","nickname":"Ali","role_code":"emperor","ip":"1.2.3.4"},
                        {"id":"s2","nickname":"Mona","role_code":"admin"}, 5]})");
        f.backend->replies["/admin/sanctions"] =
            QJsonArray{QJsonObject{{"id", 7}, {"kind", "nickname"}}};
        f.open();
        QTRY_VERIFY(f.idle());
        // No tab is chosen in this test; the lists are expected on the tab the panel opens with.
        QTRY_VERIFY(shownTexts(f.panel).contains(QStringLiteral("👥 المتواجدون الآن (2)")));
        const QStringList texts = shownTexts(f.panel);
        // An unknown role is shown by its code, and a missing detail after the address by "(-)".
        // The known code "admin" is shown under its display name instead.
        QVERIFY(texts.contains(QStringLiteral("emperor  •  1.2.3.4 (-)")));
        QVERIFY(texts.contains(QStringLiteral("Moderator")));
        // A ban without a name is titled by its kind; without a reason the line ends in " • ".
        QVERIFY(texts.contains(QStringLiteral("🚫 المحظورون حالياً (1)")));
        // Title and subtitle are separate entries in the list, so the exact text "nickname" occurs
        // once even though the subtitle starts with it.
        QCOMPARE(texts.count(QStringLiteral("nickname")), 1);
        QVERIFY(texts.contains(QStringLiteral("nickname • ")));
        // No "kick" or "text.user_mute", no "mic.mode": no row buttons, chips shown but off.
        auto *sessions = f.panel->findChild<SessionList *>(QStringLiteral("sessionList"));
        QVERIFY(sessions && sessions->actionsOf(0).isEmpty() && sessions->actionsOf(1).isEmpty());
        // The two kinds of control differ when a permission is missing: the mode chips stay in
        // view but disabled, while the button for clearing the chat is not shown.
        QVERIFY(!shownButton(f.panel, QStringLiteral("حر"))->isEnabled());
        QVERIFY(shownButtons(f.panel, QStringLiteral("clearChat")).isEmpty());

        // A query of spaces is no filter, so both sessions stay. "zz" matches neither, and the
        // heading then counts the matches, giving 0.
        f.panel->state().setSessionQuery(QStringLiteral("  "));
        QTRY_VERIFY(shownTexts(f.panel).contains(QStringLiteral("👥 المتواجدون الآن (2)")));
        f.panel->state().setSessionQuery(QStringLiteral("zz"));
        QTRY_VERIFY(shownTexts(f.panel).contains(QStringLiteral("👥 المتواجدون الآن (0)")));

        auto *bans = f.panel->findChild<BanList *>(QStringLiteral("banList"));
        QVERIFY(bans);
        // The first target of the first row is its unban button. It is painted, so the click goes
        // to the viewport at that rectangle.
        QTest::mouseClick(bans->viewport(), Qt::LeftButton, {}, bans->targetRect(0, 0).center());
        QTRY_VERIFY(f.idle());
        // The ban's id goes back as the number it came as, with nothing added.
        QCOMPARE(f.backend->bodies.last(), QJsonObject({{"id", 7}}));
        QCOMPARE(f.panel->state().notice(), QStringLiteral("تم فك الحظر بنجاح"));
    }

    // 3000 sessions are far more than a window can show. The list counts the rows it has made,
    // measured and painted, and these counts show that it does not work through them all.
    void aLongListOfUsersIsBuiltAsItComesIntoView()
    {
        Fixture f;
        QJsonArray sessions;
        for (int i = 0; i < 3000; ++i)
            sessions.append(QJsonObject{{"id", QStringLiteral("s%1").arg(i)},
                                        {"nickname", QStringLiteral("user%1").arg(i)},
                                        {"role_code", "visitor"}});
        f.backend->replies["/admin/state"] =
            QJsonObject{{"role", "owner"},
                        {"sessions", sessions},
                        {"rooms", QJsonArray{QJsonObject{{"id", 1}}}}};
        f.open();
        QTRY_VERIFY(f.idle());
        SessionList *list = nullptr;
        // All 3000 count as rows from the start, as the note about a cut list staying hidden
        // confirms further down; being built lazily does not shorten the list.
        QTRY_VERIFY((list = f.panel->findChild<SessionList *>("sessionList")) &&
                    list->isVisible() && list->rowCount() == 3000);
        QTest::qWait(30);
        // Only the rows in view were made, measured and painted.
        QVERIFY2(list->measuredRows() < 60, qPrintable(QString::number(list->measuredRows())));
        // Sixty is a loose limit: more rows than fit the window, yet a small part of the 3000.
        QVERIFY2(list->madeRows() < 60, qPrintable(QString::number(list->madeRows())));
        QVERIFY(list->paintedRows() < 60);
        QVERIFY(!f.panel->findChild<QLabel *>("sessionsCut")->isVisible());

        // The wheel scrolls the list; what comes into view is measured then, and the pointer
        // finds the row under it.
        QScrollBar *bar = list->verticalScrollBar();
        // The scroll range has to cover far more than what was made, here over a hundred rows, so
        // rows not built yet already have their place in it.
        QVERIFY(bar->maximum() > 100 * moderationlists::kSessionRowHeight);
        const QPoint middle = list->viewport()->rect().center();
        QWheelEvent wheel(middle, list->viewport()->mapToGlobal(middle), {}, {0, -120},
                          Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list->viewport(), &wheel);
        QTRY_VERIFY(bar->value() > 0);
        // After one notch the middle of the view has to lie over a later row than the first, and
        // rowAt() and rowRect() have to agree on which one that is.
        const int under = list->rowAt(middle.y());
        QVERIFY(under > 0 && list->rowRect(under).contains(middle));

        // A row far down: scrolled to, hit-tested and acted on as the first row is.
        bar->setValue(bar->maximum());
        // The jump to the end skips the rows between. Only those near the end should be made,
        // which the limits of 120 below check: up to sixty from the top and as many again.
        QTest::qWait(30);
        const QRect last = list->rowRect(2999);
        QVERIFY(!last.isEmpty() && list->viewport()->rect().contains(last));
        QCOMPARE(list->rowAt(last.center().y()), 2999);
        QVERIFY2(list->measuredRows() < 120, qPrintable(QString::number(list->measuredRows())));
        QVERIFY2(list->madeRows() < 120, qPrintable(QString::number(list->madeRows())));
        // Row 2500 is neither at the top nor at the end, where the list now stands, so its click
        // target has to be worked out for a row not shown so far.
        const int sanction = int(list->actionsOf(2500).indexOf(SessionList::Action::Sanction));
        const QRect target = list->targetRect(2500, sanction);
        QVERIFY(!target.isEmpty());
        QCOMPARE(list->rowAt(target.center().y()), 2500);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, target.center());
        QWidget *dialog = nullptr;
        QTRY_VERIFY((dialog = topDialog(f.panel)) &&
                    dialog->objectName() == QStringLiteral("adminSanctionDialog"));
        // Emptied with the dialog open, so the first body is the sanction, and its session id
        // shows that the click reached the right row.
        f.backend->bodies.clear();
        shownButton(dialog, QStringLiteral("تنفيذ"))->click();
        QTRY_VERIFY(f.idle() && !f.backend->bodies.isEmpty());
        QCOMPARE(f.backend->bodies.first().value("sessionId").toString(), QStringLiteral("s2500"));
    }

    // Repeats the far row check for the account cards and the VIP rows. The opened dialog has to
    // name the record that was clicked.
    void longAccountAndVipListsActOnARowFarDown()
    {
        Fixture f;
        QJsonArray accounts;
        QJsonArray vips;
        for (int i = 0; i < 3000; ++i) {
            // The number is part of the nickname and equals the row's position in the reply, so
            // "account_2876" in a dialog identifies the row beyond doubt.
            accounts.append(QJsonObject{{"id", i},
                                        {"nickname", QStringLiteral("account_%1").arg(i)},
                                        {"role_code", "admin"}});
            vips.append(QJsonObject{{"id", i},
                                    {"nickname", QStringLiteral("vip_%1").arg(i)},
                                    {"vipTier", "king"},
                                    {"vipActive", true},
                                    {"daysRemaining", 20}});
        }
        f.backend->replies["/admin/state"] =
            QJsonObject{{"role", "owner"},
                        {"accounts", accounts},
                        {"rooms", QJsonArray{QJsonObject{{"id", 1}}}}};
        f.backend->replies["/admin/vip/overview"] = QJsonObject{{"accounts", vips}};
        f.open();
        QTRY_VERIFY(f.idle());

        f.panel->state().setTab("accounts");
        AccountCardList *cards = nullptr;
        QTRY_VERIFY((cards = f.panel->findChild<AccountCardList *>()) && cards->isVisible() &&
                    cards->cardCount() == 3000);
        QTest::qWait(30);
        QVERIFY2(cards->madeCards() < 60, qPrintable(QString::number(cards->madeCards())));
        // Deep in the list, but not its last row; the same row is used for both lists.
        const int far = 2876;
        int remove = -1;
        const QList<ChipLook> chips = cards->chipsOf(far);
        // Chips are found by kind because their number and order can differ between accounts;
        // `remove` stays -1 when there is no delete chip, which the next check reports.
        for (int i = 0; i < chips.size(); ++i)
            if (chips[i].kind == AccountChip::Delete)
                remove = i;
        QVERIFY(remove >= 0);
        const QRect chip = cards->targetRect(far, remove);
        // The list was at its top a moment ago, so asking for the target has to bring card 2876
        // into the view before its centre can lie inside it.
        QVERIFY(!chip.isEmpty() && cards->viewport()->rect().contains(chip.center()));
        QCOMPARE(cards->rowAt(chip.center().y()), far);
        QVERIFY2(cards->madeCards() < 120, qPrintable(QString::number(cards->madeCards())));
        QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, chip.center());
        QWidget *dialog = nullptr;
        QTRY_VERIFY((dialog = topDialog(f.panel)) &&
                    dialog->objectName() == QStringLiteral("adminConfirmDialog"));
        // Exactly one text in the dialog names the account, so the message is neither missing nor
        // about another card.
        QVERIFY(shownTexts(dialog).filter(QStringLiteral("account_2876")).size() == 1);
        // Cancelled, not confirmed, so the account stays. With no dialog left, topDialog() gives
        // the panel itself, which is how the wait knows that it has closed.
        shownButton(dialog, QStringLiteral("إلغاء"))->click();
        QTRY_VERIFY(topDialog(f.panel) == f.panel);

        f.panel->state().setTab("vip");
        VipRowList *rows = nullptr;
        QTRY_VERIFY((rows = f.panel->findChild<VipRowList *>()) && rows->isVisible() &&
                    rows->rowCount() == 3000);
        QTest::qWait(30);
        QVERIFY2(rows->madeRows() < 60, qPrintable(QString::number(rows->madeRows())));
        // indexOf() gives -1 when the row does not offer the action, so this is checked before the
        // number is used as a target.
        const int revoke = int(rows->actionsOf(far).indexOf(VipRowAction::Revoke));
        QVERIFY(revoke >= 0);
        const QRect button = rows->targetRect(far, revoke);
        QVERIFY(!button.isEmpty());
        QCOMPARE(rows->rowAt(button.center().y()), far);
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, button.center());
        QTRY_VERIFY((dialog = topDialog(f.panel)) &&
                    dialog->objectName() == QStringLiteral("revokeVipDialog"));
        auto *text = dialog->findChild<QLabel *>(QStringLiteral("revokeText"));
        // The nickname is matched with its quotation marks, so a longer name starting with the
        // same characters would not pass.
        QVERIFY(text &&
                bidi::withoutControls(text->text()).contains(QStringLiteral("\"vip_2876\"")));
    }

    // Past a fixed bound, the lists show a first part and say so. The test checks both notes, acts
    // on a row deep in the shown part, and searches for a user beyond it.
    void listsPastTheBoundSaySoAndSearchReachesTheRest()
    {
        Fixture f;
        // A thousand more than the bound, and derived from it, so the test stays past the limit if
        // the bound changes.
        const int many = int(kit::kListBound) + 1000;
        QJsonArray sessions;
        QJsonArray bans;
        for (int i = 0; i < many; ++i) {
            sessions.append(QJsonObject{{"id", QStringLiteral("s%1").arg(i)},
                                        {"nickname", QStringLiteral("user%1").arg(i)}});
            bans.append(QJsonObject{
                {"id", i}, {"kind", "ban"}, {"nickname", QStringLiteral("banned%1").arg(i)}});
        }
        f.backend->replies["/admin/state"] = QJsonObject{{"role", "owner"}, {"sessions", sessions}};
        f.backend->replies["/admin/sanctions"] = bans;
        f.open();
        QTRY_VERIFY(f.idle());
        SessionList *list = nullptr;
        // The session list stops at the bound exactly, although the reply held a thousand more.
        QTRY_VERIFY((list = f.panel->findChild<SessionList *>("sessionList")) &&
                    list->rowCount() == kit::kListBound);
        // The count is of all of them; the note says how many are shown and how to reach the
        // others.
        QVERIFY(shownTexts(f.panel).contains(QStringLiteral("👥 المتواجدون الآن (%1)").arg(many)));
        auto *cut = f.panel->findChild<QLabel *>("sessionsCut");
        QVERIFY(cut && cut->isVisible());
        // The expected text comes from the same function with the shown and total counts, so this
        // checks the numbers and not the wording.
        QCOMPARE(cut->text(), listBoundNote(kit::kListBound, many));
        auto *bansCut = f.panel->findChild<QLabel *>("bansCut");
        QVERIFY(bansCut && bansCut->isVisible());
        QCOMPARE(bansCut->text(), listBoundNote(kit::kListBound, many));
        auto *banList = f.panel->findChild<BanList *>("banList");
        QCOMPARE(banList->rowCount(), kit::kListBound);

        // An unban far down the ban list reaches the server with that ban.
        for (QWidget *w = banList->parentWidget(); w; w = w->parentWidget())
            if (auto *outer = qobject_cast<QScrollArea *>(w))
                outer->ensureWidgetVisible(banList);
        // Row 4321 has to lie within the bound for this to work. As ids equal positions here, the
        // id in the request shows which row was hit.
        QRect unban = banList->targetRect(4321, 0);
        QVERIFY(!unban.isEmpty());
        f.backend->bodies.clear();
        QTest::mouseClick(banList->viewport(), Qt::LeftButton, {}, unban.center());
        QTRY_VERIFY(f.idle() && !f.backend->bodies.isEmpty());
        QCOMPARE(f.backend->bodies.first(), QJsonObject({{"id", 4321}}));

        // The last user lies outside the shown part, so finding it shows that the search covers
        // the full list. Its number is the highest there is, so no longer name can contain it and
        // one match remains.
        f.panel->state().setSessionQuery(QStringLiteral("user%1").arg(many - 1));
        QTRY_COMPARE(list->rowCount(), 1);
        QCOMPARE(list->row(0).nickname, QStringLiteral("user%1").arg(many - 1));
        // One match is well within the bound, so the note has to go as well.
        QTRY_VERIFY(!cut->isVisible());
    }

    // A master may kick but not unban. The card must be missing, and the ban list must not even be
    // requested, as the answer could not be used.
    void noBansCardWithoutUnban()
    {
        Fixture f;
        f.backend->replies["/admin/state"] =
            jsonObject(R"({"role":"master","permissions":["kick"]})");
        f.open();
        QTRY_VERIFY(f.idle());
        // A short pause, so that a card or request arriving late would still be caught by the two
        // checks that follow.
        QTest::qWait(20);
        const QStringList texts = shownTexts(f.panel);
        QVERIFY(texts.filter(QStringLiteral("المحظورون")).isEmpty());
        QVERIFY(!f.backend->log.contains(QStringLiteral("GET /admin/sanctions")));
    }

    // A role code the panel does not know is shown as it stands, in a fallback colour, rather than
    // left out.
    void unknownRoleShowsItsCode()
    {
        Fixture f;
        f.backend->replies["/admin/state"] = jsonObject(R"({"role":"emperor"})");
        f.open();
        QTRY_VERIFY(f.idle());
        bool shown = false;
        // The code and the colour must be in the same label; finding them in two different labels
        // would not do. One such label is enough.
        for (QLabel *l : f.panel->findChildren<QLabel *>())
            shown |= l->text().contains(QStringLiteral("emperor")) &&
                     l->text().contains(QStringLiteral("#ffffd56b"));
        QVERIFY(shown);
    }
};

// Supplies main() with a QApplication and runs the slots above. The include after it is needed
// because the Q_OBJECT class is defined in this source and not in a header, so its generated code
// has to be compiled here.
QTEST_MAIN(TstAdminTabs)
#include "tst_admin_tabs.moc"
