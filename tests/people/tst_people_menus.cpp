// What the member sheet and the user menu offer on a user, by my rank, the user's rank and my
// permission codes; and the staff dialogs: the ban with its kinds and durations, the kick
// reason, the warning and the user information with its fallbacks.

#include "platform/base/bidi_text.h"
#include "platform/ui/app_frame.h"
#include "platform/ui/overlay.h"
#include "room/room_entry_points.h"
#include "room/standard/floating_private_sheet.h"
#include "room/standard/member_sheet.h"
#include "room/standard/user_context_menu.h"
#include "room/standard/user_dialogs.h"
#include "room/state/voice_room_state.h"
#include "tests/support/room_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace tilmo;
using namespace tilmo::test;

namespace {
// Has no ban, ip.view or account.create, so rows that use it alone expect neither 5 nor 6 in the
// member sheet and neither info nor ban in the user menu.
const QStringList kAdminCodes{"text.user_mute", "text.delete", "mic.request",
                              "mic.mute",       "mic.remove",  "kick"};
// Used where a missing item must be down to rank or presence, not to a missing code: in those rows
// every moderation action that is absent is absent in spite of its code.
const QStringList kEveryCode{"text.user_mute", "mic.request", "mic.mute", "mic.remove",
                             "kick",           "ban",         "ip.view",  "account.create"};

// Puts my role, my codes and the user list into presence in one update. With ready false the same
// data is still filled in, so a "before the first presence load" row tests the flag itself and not
// an empty list.
void stage(OfflineRoom &room, const QString &myRole, const QStringList &codes,
           QList<PresenceUser> users, bool ready = true)
{
    room.seam().presence([&](PresenceData &d) {
        d.ready = ready;
        d.myRole = roomRoleFromCode(myRole);
        d.myPermissions = codes;
        d.users = users;
    });
}

// Keeps the plan's order and any repeats, so comparing the result with a row's list also checks
// the order of the items.
QList<int> numbers(const MemberSheetPlan &plan)
{
    QList<int> n;
    for (const MemberSheetItem &item : plan.items)
        n << item.number;
    return n;
}

// Returns a pointer into the plan, valid only while that plan lives, or null when the number is
// not offered. Callers first check the list of numbers or the pointer, then dereference.
const MemberSheetItem *item(const MemberSheetPlan &plan, int number)
{
    for (const MemberSheetItem &i : plan.items)
        if (i.number == number)
            return &i;
    return nullptr;
}

// The menu's counterpart of numbers(): items are named by text value here, again in the order
// shown.
QStringList values(const ContextMenuPlan &plan)
{
    QStringList v;
    for (const ContextMenuItem &i : plan.items)
        v << i.value;
    return v;
}

// Shared by the test and the running task. The value means something only once done is true; until
// then it is the default, which for an optional looks just like a dismissed dialog.
template<typename T> struct Outcome
{
    bool done = false;
    T value{};
};

// Starts a dialog's task; the test drives the dialog and then reads the outcome.
template<typename T> std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task)
{
    // Held by both the coroutine and the caller, so a test that returns early on a failed check
    // does not leave the pending dialog writing to freed memory.
    auto out = std::make_shared<Outcome<T>>();
    // The task and the outcome go in as parameters because a coroutine keeps its parameters in its
    // own frame. Captures would live in the temporary lambda, which is gone after this statement
    // while the dialog is still open.
    detach([](QCoro::Task<T> t, std::shared_ptr<Outcome<T>> o) -> QCoro::Task<> {
        // The value is stored before done is set, so a test that waits on done reads a finished
        // result.
        o->value = co_await std::move(t);
        o->done = true;
    }(std::move(task), out));
    return out;
}

// Dialogs appear through a task or an animation-like delay, so the widget is looked up again on
// each poll until it is visible. If nothing by that name turns up the result is null, which the
// callers check before going on.
template<typename W> W *open(ui::AppFrame &frame, const char *name)
{
    W *w = nullptr;
    waitUntil([&] {
        w = frame.findChild<W *>(QString::fromLatin1(name));
        return w && w->isVisible();
    });
    return w;
}
} // namespace

// QtTest pairs each slot ending in _data with the slot of the same name and runs that one once per
// row. The tests build their own room or frame, so rows do not see each other's state; the
// clipboard is shared by the process and is reset where it matters.
class TstPeopleMenus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { initAppEnvironment(); }

    // The values streamed into a row must follow the column order and types. The rows vary one
    // thing at a time: 9, 10 and the seat items need both a lower rank and the codes, while 6
    // follows account.create alone.
    void memberSheetItems_data()
    {
        QTest::addColumn<QString>("myRole");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("targetRole");
        QTest::addColumn<QJsonObject>("target"); // extra keys; {"absent": true}: not present
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QList<int>>("items");
        QTest::addColumn<bool>("privateOn");
        QTest::newRow("admin on a visitor off the seats")
            << "admin" << kAdminCodes << "visitor" << QJsonObject{} << true
            << QList<int>{1, 3, 4, 7, 8, 9, 10, 11} << true;
        // Compared with the row above, the seat replaces 11 with 12 and 13, and 2 appears as well.
        QTest::newRow("admin on a seated visitor with an account")
            << "admin" << kAdminCodes << "visitor"
            << QJsonObject{{"seat_no", 2}, {"account_id", 44}} << true
            << QList<int>{1, 2, 3, 4, 7, 8, 9, 10, 12, 13} << true;
        // Same codes as on a visitor, but an equal rank loses 9, 10 and 11.
        QTest::newRow("admin on an admin") << "admin" << kAdminCodes << "admin" << QJsonObject{}
                                           << true << QList<int>{1, 3, 4, 7, 8} << true;
        // The two master roles count as equals: even with all these codes there is no moderation
        // item, just as between two owners.
        QTest::newRow("male master on a female master")
            << "male_master" << kEveryCode << "female_master" << QJsonObject{} << true
            << QList<int>{1, 3, 4, 5, 6, 7, 8} << true;
        QTest::newRow("owner on an owner") << "owner" << kEveryCode << "owner" << QJsonObject{}
                                           << true << QList<int>{1, 3, 4, 5, 6, 7, 8} << true;
        // The mirror case of equal rank: the target is lower, but without codes the list is the
        // same 1, 3, 4, 7, 8.
        QTest::newRow("master without codes on a visitor")
            << "master" << QStringList{} << "visitor" << QJsonObject{} << true
            << QList<int>{1, 3, 4, 7, 8} << true;
        // 5 and 6 remain because they do not need the target's presence, while the moderation
        // items do. Private chat is still listed but switched off.
        QTest::newRow("before the first presence load")
            << "master" << kEveryCode << "visitor" << QJsonObject{} << false
            << QList<int>{1, 3, 4, 5, 6, 7, 8} << false;
        // Leaving the room gives the same plan as presence that has not loaded: the target's rank
        // and seat are unknown in both.
        QTest::newRow("a user who has left")
            << "master" << kEveryCode << "visitor" << QJsonObject{{"absent", true}} << true
            << QList<int>{1, 3, 4, 5, 6, 7, 8} << false;
        // account.create is enough for 6 even for a visitor, but ip.view adds nothing here.
        // Private chat is off although both users are present.
        QTest::newRow("visitor holding ip.view and account.create")
            << "visitor" << QStringList{"ip.view", "account.create"} << "visitor" << QJsonObject{}
            << true << QList<int>{1, 3, 4, 6, 7, 8} << false;
        // The target outranks me and 6 is still offered, so this item has no rank check.
        QTest::newRow("account.create whatever the ranks")
            << "admin" << QStringList{"account.create"} << "owner" << QJsonObject{} << true
            << QList<int>{1, 3, 4, 6, 7, 8} << true;
    }

    void memberSheetItems()
    {
        QFETCH(QString, myRole);
        QFETCH(QStringList, codes);
        QFETCH(QString, targetRole);
        QFETCH(QJsonObject, target);
        QFETCH(bool, ready);
        QFETCH(QList<int>, items);
        QFETCH(bool, privateOn);
        OfflineRoom room;
        // take() also removes the marker, so presenceUser() does not receive it as a user key.
        // QFETCH gave this run its own copy, so the row is unchanged.
        const bool absent = target.take("absent").toBool();
        QList<PresenceUser> users{presenceUser("me", "أنا", myRole)};
        if (!absent)
            users << presenceUser("u1", "هدف", targetRole, target);
        stage(room, myRole, codes, users, ready);
        const std::optional<MemberSheetPlan> plan = memberSheetPlan(*room.state, "u1", "هدف");
        QVERIFY(plan);
        // Must come before the lookups below: a mismatch returns here, and each expected list
        // holds 1 and 7, so the dereferences that follow cannot meet a null.
        QCOMPARE(numbers(*plan), items);
        QCOMPARE(item(*plan, 1)->label, QStringLiteral("هدف"));
        const MemberSheetItem *pm = item(*plan, 7);
        // An unavailable private chat is disabled and explained in its subtitle rather than left
        // out of the sheet.
        QCOMPARE(pm->enabled, privateOn);
        QCOMPARE(pm->subtitle, privateOn ? QString() : QStringLiteral("غير متاحة حاليًا"));
    }

    // Covers items whose number stays the same while the label flips with the target's state, so
    // that the label names the action a tap would perform.
    void memberSheetLabels_data()
    {
        QTest::addColumn<QJsonObject>("target");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("label");
        QTest::newRow("text muted") << QJsonObject{{"text_muted", true}} << 10 << "السماح بالكتابة";
        // Only a JSON boolean counts as muted; the string "true" leaves the label offering the
        // mute.
        QTest::newRow("text mute as text is not true")
            << QJsonObject{{"text_muted", "true"}} << 10 << "منع الكتابة";
        QTest::newRow("staff-muted seat")
            << QJsonObject{{"seat_no", 1}, {"muted", true}} << 12 << "فتح المايك";
        // Item 12 reads the muted key, not mic_muted, so a user who closed their own microphone
        // can still be muted by staff.
        QTest::newRow("own mute does not count")
            << QJsonObject{{"seat_no", 1}, {"mic_muted", true}} << 12 << "كتم المايك";
        QTest::newRow("ignored") << QJsonObject{{"ignored", true}} << 8 << "إلغاء التجاهل";
        QTest::newRow("not ignored") << QJsonObject{} << 8 << "تجاهل";
    }

    void memberSheetLabels()
    {
        QFETCH(QJsonObject, target);
        QFETCH(int, number);
        QFETCH(QString, label);
        OfflineRoom room;
        // Ignoring is not a property of the presence user: it is taken out of the row and set as
        // an id in the chat data, where the plan looks it up.
        if (target.take("ignored").toBool())
            room.seam().chat([](ChatData &d) { d.ignoredUserIds = {"u1"}; });
        stage(room, "admin", kAdminCodes, {presenceUser("u1", "هدف", "visitor", target)});
        const std::optional<MemberSheetPlan> plan = memberSheetPlan(*room.state, "u1", "هدف");
        // Checks the plan first and then the item, so the comparison below works on a real
        // pointer.
        QVERIFY(plan && item(*plan, number));
        QCOMPARE(item(*plan, number)->label, label);
    }

    // The same rules as the sheet, told through item values: a seat swaps mic_promote for mic_mute
    // and mic_remove, and the order of each list is part of the expectation.
    void contextMenuItems_data()
    {
        QTest::addColumn<QString>("myRole");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("targetRole");
        QTest::addColumn<bool>("seated");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("admin on a visitor off the seats")
            << "admin" << kAdminCodes << "visitor" << false << true
            << QStringList{"mention",   "copy_name",   "pm",   "warn",
                           "text_mute", "mic_promote", "kick", "ignore"};
        QTest::newRow("super admin on a seated visitor")
            << "super_admin" << (kAdminCodes + QStringList{"ban", "ip.view"}) << "visitor" << true
            << true << QStringList{"mention",  "copy_name",  "pm",   "warn", "info",  "text_mute",
                                   "mic_mute", "mic_remove", "kick", "ban",  "ignore"};
        // Warning needs only a higher rank than the target's; no code guards it.
        QTest::newRow("no codes still warns a lower rank")
            << "master" << QStringList{} << "admin" << false << true
            << QStringList{"mention", "copy_name", "pm", "warn", "ignore"};
        // The reverse of the row above: create_account and info depend on codes and survive an
        // equal rank, while warn, kick and ban go even though the last two codes are held.
        QTest::newRow("equal rank")
            << "admin" << QStringList{"account.create", "ip.view", "kick", "ban"} << "admin" << true
            << true
            << QStringList{"mention", "copy_name", "create_account", "pm", "info", "ignore"};
        // Until presence is ready ranks are not acted on, so an owner holding kick and ban gets
        // neither, nor warn, on a visitor.
        QTest::newRow("before the first presence load")
            << "owner" << QStringList{"kick", "ban"} << "visitor" << false << false
            << QStringList{"mention", "copy_name", "pm", "ignore"};
    }

    void contextMenuItems()
    {
        QFETCH(QString, myRole);
        QFETCH(QStringList, codes);
        QFETCH(QString, targetRole);
        QFETCH(bool, seated);
        QFETCH(bool, ready);
        QFETCH(QStringList, items);
        OfflineRoom room;
        // The user list stays empty because contextMenuPlan() is handed the user itself, unlike
        // memberSheetPlan(), which finds it by id.
        stage(room, myRole, codes, {}, ready);
        QJsonObject extra;
        if (seated)
            extra.insert("seat_no", 3);
        const std::optional<ContextMenuPlan> plan =
            contextMenuPlan(*room.state, presenceUser("u1", "هدف", targetRole, extra));
        QVERIFY(plan);
        QCOMPARE(values(*plan), items);
    }

    void myOwnEntryOpensNothing()
    {
        // A numeric id on the wire is still my own text id.
        OfflineRoom room(QStringLiteral("7"));
        stage(room, "owner", kEveryCode, {PresenceUser(QJsonObject{{"id", 7}, {"role", "owner"}})});
        QVERIFY(!memberSheetPlan(*room.state, "7", "أنا"));
        QVERIFY(
            !contextMenuPlan(*room.state, PresenceUser(QJsonObject{{"id", 7}, {"role", "owner"}})));
        // A user without an id gets no menu either, since nothing could be addressed to them.
        QVERIFY(!contextMenuPlan(*room.state, PresenceUser(QJsonObject{{"role", "visitor"}})));
        // Ids are compared whole: "70" merely starts with my "7". That user is not in presence,
        // and the sheet still opens.
        QVERIFY(memberSheetPlan(*room.state, "70", "آخر"));
    }

    void contextMenuPaints()
    {
        OfflineRoom room;
        stage(room, "master", kEveryCode, {});
        auto plan =
            contextMenuPlan(*room.state, presenceUser("u1", "سارة", "admin", {{"seat_no", 1}}));
        QVERIFY(plan);
        QCOMPARE(plan->nameColor, QColor::fromRgba(0xFF2196FF));
        UserContextMenu menu(*plan);
        // Without a parent layout the menu has to be given its size, and the height check below
        // then measures what sizeHint() asked for.
        menu.resize(menu.sizeHint());
        menu.show();
        // The height is 44 for the name strip, 9 more, then 48 for each item; eleven items would
        // make 44 + 9 + 528 = 581. The cast keeps both sides of the comparison int.
        QCOMPARE(menu.height(), 44 + 9 + 48 * int(plan->items.size()));
        const QRect ban = menu.itemRect("ban");
        QVERIFY(!ban.isEmpty());
        // The target has a seat, so mic_promote is not in the plan, and an item that is not there
        // has an empty rectangle.
        QVERIFY(menu.itemRect("mic_promote").isEmpty());
        // An empty string means the picture passed; otherwise it is the failure text. The top
        // strip must show the name colour, and the ban row must be painted.
        const QString missing = checkScreenshot(
            &menu, "people_context_menu",
            {{QRect(0, 0, menu.width(), 44), QColor::fromRgba(0xFF2196FF), 40}, {ban}});
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    // Chips are clicked by object name in the order given. A ban for good has no minutes key at
    // all, and the reason is trimmed, so one made only of spaces counts as empty and nothing is
    // sent.
    void banDialog_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QString>("reason"); // "-": left as it is
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QJsonObject>("body"); // empty: nothing is sent
        QTest::newRow("the defaults") << QStringList{} << "-" << true
                                      << QJsonObject{{"sessionId", 5},
                                                     {"kind", "nickname"},
                                                     {"reason", "مخالفة قوانين الغرفة"},
                                                     {"minutes", 15}};
        QTest::newRow("device, for good")
            << QStringList{"kind_device", "forGood"} << "  سب  " << true
            << QJsonObject{{"sessionId", 5}, {"kind", "device"}, {"reason", "سب"}};
        // Clicking the same chip twice must not clear the choice, so the body still has 360
        // minutes.
        QTest::newRow("a chosen chip stays chosen")
            << QStringList{"minutes360", "minutes360", "kind_nickname"} << "-" << true
            << QJsonObject{{"sessionId", 5},
                           {"kind", "nickname"},
                           {"reason", "مخالفة قوانين الغرفة"},
                           {"minutes", 360}};
        QTest::newRow("reason cleared")
            << QStringList{"minutes1440"} << "   " << true << QJsonObject{};
        QTest::newRow("cancelled") << QStringList{} << "-" << false << QJsonObject{};
    }

    void banDialog()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QString, reason);
        QFETCH(bool, confirm);
        QFETCH(QJsonObject, body);
        ui::AppFrame frame;
        frame.resize(600, 700);
        frame.show();
        // The task is started, not awaited: it finishes only when the dialog closes, and this
        // function is what closes it.
        auto out = start(askBan(&frame, QStringLiteral("سارة")));
        QLineEdit *field = open<QLineEdit>(frame, "banReason");
        QVERIFY(field);
        QCOMPARE(field->text(), QStringLiteral("مخالفة قوانين الغرفة"));
        QVERIFY(frame.findChild<QPushButton *>("kind_nickname")->isChecked());
        QVERIFY(frame.findChild<QPushButton *>("minutes15")->isChecked());
        for (const QString &name : clicks) {
            QPushButton *chip = frame.findChild<QPushButton *>(name);
            QVERIFY2(chip, qPrintable(name));
            chip->click();
            // Checked after each click, including a second click on the same chip, which an
            // ordinary toggle would switch off.
            QVERIFY(chip->isChecked());
        }
        if (reason != "-")
            field->setText(reason);
        // Only an untouched dialog is compared with the stored picture, so this runs for "the
        // defaults" and "cancelled" and is skipped once a chip or the reason changes.
        if (clicks.isEmpty() && reason == "-")
            QVERIFY(checkScreenshot(frame.overlay()->topEntry(), "people_ban_dialog").isEmpty());
        frame.findChild<QPushButton *>(confirm ? "confirmButton" : "cancelButton")->click();
        QVERIFY(waitUntil([&] { return out->done; }));
        // What the menu sends for that outcome.
        QJsonObject sent;
        // A cancelled dialog yields no value and a cleared reason yields an empty one; both leave
        // the object empty, which is what their rows expect. The 5 is the sessionId in the
        // expected bodies.
        if (out->value && !out->value->reason.isEmpty())
            sent =
                SanctionRequest::make(5, out->value->kind, out->value->reason, out->value->minutes);
        QCOMPARE(sent, body);
    }

    void kickAndWarningTexts()
    {
        ui::AppFrame frame;
        frame.resize(600, 700);
        frame.show();
        auto kick = start(askKickReason(&frame, QStringLiteral("سارة")));
        QLineEdit *reason = open<QLineEdit>(frame, "kickReason");
        QVERIFY(reason);
        reason->setText(QString(600, QLatin1Char('x')));
        // 600 characters are cut to 500 as they are set, not on confirming, so the user sees what
        // will be sent.
        QCOMPARE(reason->text().size(), 500);
        reason->setText(QStringLiteral("  إزعاج  "));
        frame.findChild<QPushButton *>("confirmButton")->click();
        QVERIFY(waitUntil([&] { return kick->done; }));
        QCOMPARE(kick->value, std::optional<QString>("إزعاج"));

        auto warn = start(askWarning(&frame, QStringLiteral("سارة")));
        QPlainTextEdit *text = open<QPlainTextEdit>(frame, "warningText");
        QVERIFY(text);
        // Focus arrives through the event loop after the dialog shows, so it is waited for and not
        // read at once.
        QVERIFY(waitUntil([&] { return text->hasFocus(); }));
        text->setPlainText(QString(600, QLatin1Char('y')));
        // QPlainTextEdit has no character limit of its own, so this checks the dialog's own cut,
        // which must also hold for text set from code.
        QCOMPARE(text->toPlainText().size(), 500);
        text->setPlainText(QStringLiteral(" كفى "));
        frame.findChild<QPushButton *>("sendButton")->click();
        QVERIFY(waitUntil([&] { return warn->done; }));
        QCOMPARE(warn->value, std::optional<QString>("كفى"));

        // Dismissed: no text at all.
        auto dismissed = start(askWarning(&frame, QStringLiteral("سارة")));
        QVERIFY(open<QPlainTextEdit>(frame, "warningText"));
        QVERIFY(frame.overlay()->back());
        QVERIFY(waitUntil([&] { return dismissed->done; }));
        // Dismissing gives no value, which callers can tell apart from an empty text.
        QVERIFY(!dismissed->value);
    }

    // A Latin nickname in the member sheet's and the floating sheet's headers starts at the
    // reading edge, by the avatar, as an Arabic one does.
    void latinNicknamesStartAtTheReadingEdge_data()
    {
        // The mixed name matters because automatic text direction follows the first strong letter:
        // "DJ" makes the whole line left-to-right despite the Arabic after it.
        QTest::addColumn<QString>("nickname");
        QTest::newRow("latin") << QStringLiteral("Nova");
        QTest::newRow("arabic") << QStringLiteral("سارة");
        QTest::newRow("latin then arabic") << QStringLiteral("DJ سارة");
    }
    void latinNicknamesStartAtTheReadingEdge()
    {
        QFETCH(QString, nickname);
        OfflineRoom room;
        room.seam().presence([&](PresenceData &d) {
            d.ready = true;
            d.users = {presenceUser("u1", nickname)};
        });
        ui::AppFrame frame;
        frame.resize(420, 800);
        frame.show();
        // Takes the top left pixel as background and scans columns from the right until one
        // differs. A label that paints nothing gives -1, which fails the checks below.
        auto inkStart = [](QLabel *label) {
            // The rightmost column the label paints: its text's start in a right-to-left row.
            const QImage shot = label->grab().toImage();
            const QRgb ground = shot.pixel(0, 0);
            for (int x = shot.width() - 1; x >= 0; --x)
                for (int y = 0; y < shot.height(); ++y)
                    if (shot.pixel(x, y) != ground)
                        return x;
            return -1;
        };

        openMemberSheet(room.state.get(), &frame, QStringLiteral("u1"), nickname);
        QLabel *title = open<QLabel>(frame, "sheetTitle");
        QVERIFY(title);
        QCOMPARE(title->text(), nickname);
        // In a right-to-left layout Qt mirrors AlignRight to the left edge unless AlignAbsolute is
        // set too, so both flags are needed.
        QVERIFY(title->alignment() & Qt::AlignAbsolute);
        QVERIFY(title->alignment() & Qt::AlignRight);
        // The flags alone do not prove where the text lands, so the painted pixels are checked: in
        // a label 200 wide the ink must begin past column 176.
        QVERIFY2(inkStart(title) > title->width() - 24,
                 qPrintable(QString::number(inkStart(title))));
        QVERIFY(frame.overlay()->back());
        // The closed sheet's widgets may outlive back() for a moment, so their removal is polled
        // before the next sheet opens.
        QTRY_VERIFY(!frame.findChild<QLabel *>(QStringLiteral("sheetTitle")));

        // Opening the floating sheet is a task that is left to run on its own, as the test needs
        // only its header.
        detach(openFloatingPrivateSheet(room.state.get(), &frame, QStringLiteral("u1"), nickname));
        QLabel *name = open<QLabel>(frame, "partnerName");
        QVERIFY(name);
        QVERIFY(name->alignment() & Qt::AlignAbsolute);
        QVERIFY(name->alignment() & Qt::AlignRight);
        QVERIFY2(inkStart(name) > name->width() - 24, qPrintable(QString::number(inkStart(name))));
        QVERIFY(frame.overlay()->back());
    }

    // A missing name falls back to the nickname passed to the dialog, and the other fields to
    // fixed texts. The copied name is the one shown, so a name in the reply wins over the passed
    // one.
    void userInformation_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<int>("form"); // UserInfoForm
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("copied"); // empty: no copy button
        QTest::newRow("everything missing")
            << QJsonObject{{"hasDevice", false}} << int(UserInfoForm::Full)
            << QStringList{"الاسم: سارة", "IP: غير متاح", "الدولة: غير محدد",
                           "معرف الجهاز: غير مسجل"}
            << "سارة";
        QTest::newRow("the reply's own name, a device")
            << QJsonObject{{"nickname", "Sara"},
                           {"ip", "10.0.0.9"},
                           {"country", "مصر"},
                           {"hasDevice", true}}
            << int(UserInfoForm::Full)
            << QStringList{"الاسم: Sara", "IP: 10.0.0.9", "الدولة: مصر", "معرف الجهاز: متوفر"}
            << "Sara";
        // "yes" is not a JSON boolean, so the device counts as not registered. The short form has
        // no copy button, hence the empty last column.
        QTest::newRow("short form, a device flag that is not a boolean")
            << QJsonObject{{"ip", "10.0.0.9"}, {"hasDevice", "yes"}} << int(UserInfoForm::Short)
            << QStringList{"الاسم: سارة", "IP: 10.0.0.9", "الدولة: غير محدد",
                           "معرف الجهاز: غير مسجل"}
            << "";
    }

    void userInformation()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(int, form);
        QFETCH(QStringList, lines);
        QFETCH(QString, copied);
        ui::AppFrame frame;
        frame.resize(600, 700);
        frame.show();
        // A known marker, so the row without a copy button can show that the clipboard was left
        // alone.
        QGuiApplication::clipboard()->setText(QStringLiteral("-"));
        // showUserInfo() gives no value, and Outcome needs a type it can store, so the wrapper
        // returns true. What it uses comes in as parameters, which outlive the temporary lambda.
        auto out = start([](QWidget *f, QJsonObject r, int form) -> QCoro::Task<bool> {
            co_await showUserInfo(f, UserInfoReply(r), QStringLiteral("سارة"), UserInfoForm(form));
            co_return true;
        }(&frame, reply, form));
        QLabel *ip = open<QLabel>(frame, "infoIp");
        QVERIFY(ip);
        QStringList shown;
        // The labels carry invisible direction marks around mixed Arabic and Latin text; these are
        // removed so the rows can be written as plain strings.
        for (const char *name : {"infoName", "infoIp", "infoCountry", "infoDevice"})
            shown << bidi::withoutControls(frame.findChild<QLabel *>(name)->text());
        QCOMPARE(shown, lines);
        // Only the full form lets the address be selected with the mouse.
        QCOMPARE(bool(ip->textInteractionFlags() & Qt::TextSelectableByMouse),
                 form == int(UserInfoForm::Full));
        QCOMPARE(frame.findChild<QLabel *>("dialogTitle")->text(),
                 QStringLiteral("معلومات المستخدم"));
        QPushButton *copy = frame.findChild<QPushButton *>("copyNameButton");
        QCOMPARE(copy != nullptr, !copied.isEmpty());
        // Copying also closes the dialog: no other button is pressed before the task is awaited as
        // done.
        if (copy)
            copy->click();
        else
            frame.findChild<QPushButton *>("closeButton")->click();
        QVERIFY(waitUntil([&] { return out->done; }));
        QCOMPARE(QGuiApplication::clipboard()->text(), copied.isEmpty() ? "-" : copied);
    }

    void entrancePreviewClosesOnlyThePanel()
    {
        OfflineRoom room;
        ui::AppFrame frame;
        frame.resize(600, 700);
        frame.show();
        auto *panel = new QLabel(QStringLiteral("panel"));
        frame.overlay()->open(panel);
        // Something else opened over the panel stays open.
        auto *above = new QLabel(QStringLiteral("above"));
        frame.overlay()->open(above);
        previewEntrance(*room.state, panel, QStringLiteral("king"), QStringLiteral("عينة"));
        // The panel lies under another entry, so the preview has to close that very entry and not
        // the top one; the count then falls from 2 to 1.
        QVERIFY(waitUntil([&] { return frame.overlay()->entryCount() == 1; }));
        QVERIFY(frame.overlay()->isOpen(above));
        QCOMPARE(room->effects().entryQueue().size(), 1);
        const QJsonObject head = room->effects().entryQueue().first().json();
        // "king" is a VIP tier, so the previewed user is a member with vipTier set; "owner"
        // further down is a room role and goes into role instead.
        QCOMPARE(head.value("role").toString(), QStringLiteral("member"));
        QCOMPARE(head.value("vipTier").toString(), QStringLiteral("king"));
        QCOMPARE(head.value("avatar").toInt(), 1);
        QVERIFY(head.value("id").toString().startsWith("preview_"));
        // Without the panel's dialog nothing else is closed.
        previewEntrance(*room.state, nullptr, QStringLiteral("owner"), QStringLiteral("عينة"));
        QVERIFY(frame.overlay()->isOpen(above));
        // The head of the queue is now the second preview, so a new preview does not wait behind
        // the earlier one.
        QCOMPARE(room->effects().entryQueue().first().json().value("role").toString(),
                 QStringLiteral("owner"));
    }
};

// Widgets need a full QApplication, which QTEST_MAIN creates when the widgets module is in use.
// The moc include below is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TstPeopleMenus)
#include "tst_people_menus.moc"
