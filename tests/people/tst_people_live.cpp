// Staff and visitors as real clients on the backend double: a staff member promotes, mutes,
// warns, kicks and bans a visitor from the people list's menus and the visitor sees each
// effect; a ban keeps the visitor out until it runs out; the server refuses a lower rank with
// its text; and two users write to each other through the floating sheet and its bubbles
// while a third sees none of it.

#include "platform/base/bidi_text.h"
#include "platform/ui/overlay.h"
#include "room/room_entry_points.h"
#include "room/room_widgets.h"
#include "room/standard/chat_panel.h"
#include "room/standard/floating_private_sheet.h"
#include "room/standard/people_list.h"
#include "room/standard/private_bubbles.h"
#include "room/standard/user_context_menu.h"
#include "tests/room_standard/room_window.h"
#include "tests/support/screenshot_check.h"

#include <QBuffer>
#include <QImage>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace tilmo;
using namespace tilmo::test;

namespace {
// The server's refusal, "you do not have permission", as the error banner shows it.
const QString kDenied = QStringLiteral("ليس لديك صلاحية");

// The window's widget of that type and name once it is shown.
template<typename W> W *shown(RoomWindow &w, const QString &name = {})
{
    W *found = nullptr;
    // Polls because widgets appear only after events or server messages have been handled. The
    // search stays inside one window's frame, so the same dialog in another client's window is not
    // mistaken for this one. If several match, the last one found wins; if none shows up in time
    // the result is null.
    waitUntil([&] {
        for (W *c : w.frame->findChildren<W *>(name))
            if (c->isVisible())
                found = c;
        return found != nullptr;
    });
    return found;
}

// Chooses one item of the user menu that is open in the window.
bool choose(RoomWindow &w, const QString &value)
{
    auto *menu = shown<UserContextMenu>(w);
    if (!menu)
        return false;
    // An item the menu does not offer has an empty rectangle. Returning false then makes the test
    // fail here, instead of clicking at a meaningless point.
    const QRect r = menu->itemRect(value);
    if (r.isEmpty())
        return false;
    QTest::mouseClick(menu, Qt::LeftButton, {}, r.center());
    return true;
}

// Chooses one entry of the member sheet that is open in the window.
bool chooseRow(RoomWindow &w, int number)
{
    // Rows are found by the number in their object name. A disabled row counts as a failure, so a
    // test does not go on to wait for an effect that was not triggered.
    auto *row = shown<SheetRow>(w, QStringLiteral("memberRow%1").arg(number));
    if (!row || !row->isEnabled())
        return false;
    row->click();
    return true;
}

// Position of a user in the card's model, or -1 when the user is not listed. It holds only until
// the rows change, so it is looked up anew for each press.
int rowOf(PeopleCard *card, const QString &id)
{
    for (int i = 0; i < card->model()->rowCount(); ++i)
        if (card->model()->row(i).id == id)
            return i;
    return -1;
}

// A long press on a user's row of the people card, as a finger would do it.
void longPressRow(RoomWindow &w, const QString &id)
{
    PeopleCard *card = w.view()->chatPanel()->peopleCard();
    const int row = rowOf(card, id);
    // A failed check leaves only this helper: the failure is recorded, but the calling test
    // carries on to its next line.
    QVERIFY2(row >= 0, qPrintable(id));
    // visualRect() answers in the viewport's coordinates, which is why the press is sent to the
    // viewport and not to the view.
    const QRect r = card->view()->visualRect(card->model()->index(row));
    longPressAt(card->view()->viewport(), r.center());
}

// Finds the seat that this window's own session occupies. The result is a copy, so a test waiting
// for a change, such as being muted, has to call it again on each poll.
std::optional<SeatEntry> mySeat(RoomWindow &w)
{
    for (const SeatEntry &seat : w.state()->seats().seats())
        if (seat.occupied() && seat.sessionId() == w.state()->session().id())
            return seat;
    return std::nullopt;
}

// Asks this window's client and not the backend, so waiting for it means waiting until the news
// has reached that client.
bool present(RoomWindow &w, const QString &id)
{
    return w.state()->presence().user(id).has_value();
}
} // namespace

// The tests share one backend double, while the windows are locals of each test and are gone
// before the next init() resets the backend.
class TstPeopleLive : public QObject
{
    Q_OBJECT
    BackendDouble backend;

    // Staff sign in with an account and password and no nickname; visitors in these tests give a
    // nickname alone.
    SessionInfo staff(const QString &user, const QString &password)
    {
        return signIn(backend, {}, user, password);
    }

private Q_SLOTS:
    void initTestCase()
    {
        initAppEnvironment();
        installScriptedVoice();
        QVERIFY(backend.start());
    }

    void init() { backend.reset(); }

    // The steps build on one another: the seat has to exist before it can be muted, and the kick
    // comes last because it takes the visitor out of the room.
    void staffPromotesMutesWarnsAndKicks()
    {
        // 760 is wide enough for a long press to open the menu; below 650 it opens the member
        // sheet, as peopleRowGestures() shows.
        RoomWindow master(QSize(760, 860));
        master.open(staff("master_ali", "master-pass"), roomOne(backend));
        RoomWindow visitor(QSize(420, 800));
        const SessionInfo me = signIn(backend, QStringLiteral("ضيف"));
        visitor.open(me, roomOne(backend));
        const QString id = me.id();
        // The two clients learn of each other through the backend, so the master can act on the
        // visitor only once this has arrived.
        QVERIFY(waitUntil([&] { return present(master, id); }));

        // The member sheet seats the visitor.
        roomentry::menu(*master.state(), id, me.nickname());
        // Entry 11 gives the visitor a seat. Entry 7, used by the private chat tests, opens the
        // conversation.
        QVERIFY(chooseRow(master, 11));
        QVERIFY(waitUntil([&] { return mySeat(visitor).has_value(); }));
        // The visitor's seat list and the master's presence list are updated separately, so having
        // seen the seat in one says nothing about the other.
        QVERIFY(waitUntil([&] { return master.state()->presence().user(id)->seated(); }));

        // The menu of a long press mutes the seat.
        master.settle();
        longPressRow(master, id);
        QVERIFY(choose(master, "mic_mute"));
        // The seat is fetched anew on each poll and tested first, because an empty result must not
        // be dereferenced.
        QVERIFY(waitUntil([&] { return mySeat(visitor) && mySeat(visitor)->muted(); }));
        QVERIFY(!visitor.state()->allowed());

        // A warning with its own text.
        longPressRow(master, id);
        QVERIFY(choose(master, "warn"));
        auto *text = shown<QPlainTextEdit>(master, "warningText");
        QVERIFY(text);
        text->setPlainText(QStringLiteral("  التزم بالقوانين  "));
        shown<QPushButton>(master, "sendButton")->click();
        QVERIFY(waitUntil([&] {
            // The snack bar text can hold invisible direction marks around the name, which would
            // make a plain comparison fail; they are removed first.
            return bidi::withoutControls(master.overlay()->lastSnackBarText()) ==
                   QStringLiteral("تم إرسال التحذير إلى ضيف");
        }));
        // The master wrote the warning, but the dialog is looked for in the visitor's window: that
        // shows it went through the backend.
        auto *warning = shown<QWidget>(visitor, "warningDialog");
        QVERIFY(warning);
        QVERIFY(checkScreenshot(warning, "people_live_warning").isEmpty());

        // The kick: the visitor is back in the lobby with the reason.
        longPressRow(master, id);
        QVERIFY(choose(master, "kick"));
        auto *reason = shown<QLineEdit>(master, "kickReason");
        QVERIFY(reason);
        reason->setText(QStringLiteral("إزعاج"));
        shown<QPushButton>(master, "confirmButton")->click();
        // The result gets its value when the visitor's room page closes, and that value is the
        // text for the lobby.
        QVERIFY(waitUntil([&] { return visitor.result->has_value(); }));
        QCOMPARE(visitor.result->value().toString(),
                 QStringLiteral("تم طردك من الغرفة. السبب: إزعاج"));
        // A depth of 1 means that no page is left above the lobby.
        QCOMPARE(visitor.frame->navigator()->depth(), 1);
        QVERIFY(waitUntil([&] { return !present(master, id); }));
        // A refused action would show in this banner, so its being empty supports that the server
        // accepted the steps above.
        QVERIFY(master.state()->banners().errorText().isEmpty());
    }

    void vipRowsReachTheMenuToo()
    {
        RoomWindow master(QSize(760, 860));
        master.open(staff("master_ali", "master-pass"), roomOne(backend));
        // Puts a user straight into room 1 with no client behind it. The reply lists the added
        // users with the ids they were given.
        const QJsonArray added =
            backend
                .post("/__test/room/users",
                      QJsonObject{{"roomId", 1},
                                  {"users", QJsonArray{QJsonObject{{"nickname", "ملكة"},
                                                                   {"vip_tier", "queen"}}}}})
                .toArray();
        // Going through a variant gives text whether the id is a JSON number or a string;
        // toString() on the JSON value would turn a number into an empty string.
        const QString id = added.first().toObject().value("id").toVariant().toString();
        QVERIFY(waitUntil([&] { return present(master, id); }));
        master.settle();
        PeopleCard *card = master.view()->chatPanel()->peopleCard();
        QVERIFY(card->model()->row(rowOf(card, id)).vip());
        longPressRow(master, id);
        QVERIFY(choose(master, "warn"));
        auto *text = shown<QPlainTextEdit>(master, "warningText");
        QVERIFY(text);
        text->setPlainText(QStringLiteral("تحذير"));
        shown<QPushButton>(master, "sendButton")->click();
        QVERIFY(waitUntil([&] {
            return bidi::withoutControls(master.overlay()->lastSnackBarText()) ==
                   QStringLiteral("تم إرسال التحذير إلى ملكة");
        }));
        // This user has no window in which a dialog could appear, so the backend's own list of
        // notices is asked. Exactly one entry also rules out a warning sent twice.
        const QJsonArray log = backend.get("/__test/room/notices?sessionId=" + id).toArray();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().toObject().value("body").toString(), QStringLiteral("تحذير"));
    }

    void peopleRowGestures_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("who"); // "plain", "vip" or "me"
        QTest::addColumn<bool>("longPress");
        QTest::addColumn<QString>("opens"); // "sheet", "menu" or ""
        // The rows pin the border from both sides: at 649 a long press opens the member sheet, at
        // 650 the menu, for plain and VIP users alike.
        QTest::newRow("long press, 649: the member sheet") << 649 << "plain" << true << "sheet";
        QTest::newRow("long press, 650: the menu") << 650 << "plain" << true << "menu";
        QTest::newRow("long press on a VIP row, 650: the menu") << 650 << "vip" << true << "menu";
        QTest::newRow("long press on a VIP row, 649: the member sheet")
            << 649 << "vip" << true << "sheet";
        // At 700 a long press would open the menu, so this row shows that a tap opens the sheet
        // whatever the width.
        QTest::newRow("tap: the member sheet") << 700 << "vip" << false << "sheet";
        QTest::newRow("tap on my own row: nothing") << 700 << "me" << false << "";
        QTest::newRow("long press on my own row: nothing") << 700 << "me" << true << "";
    }

    // Calls the card's gesture methods directly, so what opens is tested apart from mouse events
    // and press timing.
    void peopleRowGestures()
    {
        QFETCH(int, width);
        QFETCH(QString, who);
        QFETCH(bool, longPress);
        QFETCH(QString, opens);
        RoomWindow w(QSize(width, 860));
        const SessionInfo me = staff("member_omar", "member-pass");
        w.open(me, roomOne(backend));
        const QJsonArray added =
            backend
                .post("/__test/room/users",
                      QJsonObject{{"roomId", 1},
                                  {"users", QJsonArray{QJsonObject{{"nickname", "عادي"}},
                                                       QJsonObject{{"nickname", "ملكة"},
                                                                   {"vip_tier", "queen"}}}}})
                .toArray();
        const QString plainId = added[0].toObject().value("id").toVariant().toString();
        const QString vipId = added[1].toObject().value("id").toVariant().toString();
        // Both users must have arrived before the card is filled, because their rows are looked up
        // once and then used by index.
        QVERIFY(waitUntil([&] { return present(w, plainId) && present(w, vipId); }));
        w.holdStill();
        // The card is a child of the window's frame, which therefore deletes it.
        auto *card = new PeopleCard(w.state(), w.frame.get());
        card->refresh();
        const int row = rowOf(card, who == "plain" ? plainId : who == "vip" ? vipId : me.id());
        QVERIFY(row >= 0);
        // Confirms that the row found is of the intended kind before the gesture is judged.
        QCOMPARE(card->model()->row(row).vip(), who == "vip");
        if (longPress)
            card->longPressRow(row, w.frame->mapToGlobal(QPoint(100, 100)));
        else
            card->tapRow(row);
        w.settle();
        // Rows that expect nothing have no event to wait for. The pause gives a wrongly opened
        // entry time to appear before the top of the overlay is read.
        QTest::qWait(50);
        QWidget *top = w.overlay()->topEntry();
        if (opens.isEmpty()) {
            QVERIFY(!top);
            return;
        }
        QVERIFY(top);
        if (opens == "menu")
            QVERIFY(qobject_cast<UserContextMenu *>(top));
        else
            QCOMPARE(top->objectName(), QStringLiteral("memberSheet"));
    }

    void aBanKeepsTheVisitorOutUntilItEnds()
    {
        RoomWindow master(QSize(760, 860));
        master.open(staff("master_ali", "master-pass"), roomOne(backend));
        RoomWindow visitor(QSize(420, 800));
        const SessionInfo me = signIn(backend, QStringLiteral("مشاغب"));
        visitor.open(me, roomOne(backend));
        // A third client that takes no part, used to show that the removal reaches everybody in
        // the room and not just the two concerned.
        RoomWindow witness(QSize(420, 800));
        witness.open(signIn(backend, QStringLiteral("شاهد")), roomOne(backend));
        QVERIFY(waitUntil([&] { return present(master, me.id()) && present(witness, me.id()); }));
        master.settle();

        longPressRow(master, me.id());
        QVERIFY(choose(master, "ban"));
        auto *confirm = shown<QPushButton>(master, "confirmButton");
        QVERIFY(confirm);
        confirm->click(); // the defaults: by name, 15 minutes
        QVERIFY(waitUntil([&] { return visitor.result->has_value(); }));
        // The text carries the defaults of the untouched dialog, both the 15 minutes and the
        // reason.
        QCOMPARE(visitor.result->value().toString(),
                 QStringLiteral("تم حظرك من الغرفة لمدة 15 دقيقة. السبب: مخالفة قوانين الغرفة"));
        QVERIFY(waitUntil([&] { return !present(witness, me.id()); }));

        // The backend's own record must agree with what the visitor was told: one ban, by
        // nickname, for 15 minutes.
        const QJsonArray bans = backend.get("/__test/room/sanctions").toArray();
        QCOMPARE(bans.size(), 1);
        QCOMPARE(bans.first().toObject().value("kind").toString(), QStringLiteral("nickname"));
        QCOMPARE(bans.first().toObject().value("minutes").toInt(), 15);
        // Refused at the next sign-in, whatever machine it comes from, until it runs out.
        QCOMPARE(signIn(backend, QStringLiteral("مشاغب")).json().value("error").toString(),
                 QStringLiteral("أنت محظور من دخول هذه الغرفة، ينتهي الحظر بعد 15 دقيقة"));
        backend.post("/__test/client-ip", QJsonObject{{"ip", "10.9.9.9"}});
        // The ban goes by name, so a different client address must not help. A refused sign-in
        // yields a session with an empty id.
        QVERIFY(signIn(backend, QStringLiteral("مشاغب")).id().isEmpty());
        // Ends the ban by its id instead of waiting 15 minutes; the same nickname must then be let
        // in.
        backend.post("/__test/room/sanction-ends",
                     QJsonObject{{"id", bans.first().toObject().value("id")}});
        QVERIFY(!signIn(backend, QStringLiteral("مشاغب")).id().isEmpty());
        // Takes back the made-up client address set above.
        backend.post("/__test/client-ip", QJsonObject{{"ip", QJsonValue::Null}});
    }

    void theServerRefusesALowerRank()
    {
        // The admin's client still thinks the master is a visitor: it offers the actions,
        // and the server says no.
        RoomWindow admin(QSize(760, 860));
        admin.open(staff("sara_admin", "admin-pass"), roomOne(backend));
        RoomWindow master(QSize(420, 800));
        const SessionInfo boss = staff("master_ali", "master-pass");
        master.open(boss, roomOne(backend));
        QVERIFY(waitUntil([&] { return present(admin, boss.id()); }));
        admin.holdStill();
        // Whatever presence the server sends later (the master's start-up brings more, late on
        // a busy machine), the admin's client goes on believing it.
        auto believeVisitor = [&] {
            // Stops when the master is absent or already counts as a visitor. The second case
            // matters because this function also runs on the changed signal: without it, its own
            // edit could call it again without end.
            const std::optional<PresenceUser> u = admin.state()->presence().user(boss.id());
            if (!u || u->role() == RoomRole::Visitor)
                return;
            // Changes only what the admin's client holds. The backend still knows the master's
            // real rank, which is why it refuses.
            admin.seam().presence([&](PresenceData &d) {
                for (PresenceUser &user : d.users)
                    if (user.id() == boss.id())
                        user = presenceUser(boss.id(), boss.nickname(), "visitor");
            });
        };
        // Serves as the connection's context. Declared after the lambda and the windows, it is
        // destroyed before them, which cuts the connection while the captured locals still exist.
        QObject belief;
        QObject::connect(&admin.state()->presence(), &RoomTopic::changed, &belief, believeVisitor);
        // The connection reacts only to later changes, so what is already there is adjusted once
        // by hand.
        believeVisitor();
        admin.settle();

        longPressRow(admin, boss.id());
        QVERIFY(choose(admin, "warn"));
        shown<QPlainTextEdit>(admin, "warningText")->setPlainText(QStringLiteral("لا"));
        shown<QPushButton>(admin, "sendButton")->click();
        QVERIFY(waitUntil([&] { return admin.state()->banners().errorText() == kDenied; }));
        // The success message must not appear next to the refusal.
        QVERIFY(admin.overlay()->lastSnackBarText().isEmpty());

        // Both refusals have the same text. Without clearing the banner, the wait after the kick
        // would be satisfied at once by the warning's refusal.
        admin.seam().clearBanner();
        longPressRow(admin, boss.id());
        QVERIFY(choose(admin, "kick"));
        shown<QLineEdit>(admin, "kickReason")->setText(QStringLiteral("تجربة"));
        shown<QPushButton>(admin, "confirmButton")->click();
        QVERIFY(waitUntil([&] { return admin.state()->banners().errorText() == kDenied; }));
        // Something that must not happen cannot be waited for, so the master's client gets a
        // moment in which a wrongly accepted kick would arrive.
        QTest::qWait(200);
        QVERIFY(!master.result->has_value());
        QVERIFY(backend.get("/__test/room/sanctions").toArray().isEmpty());
        QVERIFY(!master.frame->findChild<QWidget *>("warningDialog"));
    }

    // A picture in the floating sheet is the chat's picture bubble: a loading box, then the
    // picture's own shape up to the bubble's limits; a tap opens the viewer.
    void aPictureInTheFloatingSheet()
    {
        RoomWindow staffWindow(QSize(420, 820));
        const SessionInfo a = staff("sara_admin", "admin-pass");
        staffWindow.open(a, roomOne(backend));
        // The visitor needs no window here, so only the client is made and its state is started by
        // hand on the next line.
        RoomClient visitor(signIn(backend, QStringLiteral("نادر")), roomOne(backend));
        visitor.state->initState();
        const QString b = visitor.state->session().id();
        QVERIFY(waitUntil([&] { return present(staffWindow, b); }));

        // The 4 to 3 shape decides the size checked below: at the bubble's full width of 250 the
        // height is 250 × 300 / 400 = 187.5.
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(QColor(0x2E7D32));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        const QString url =
            backend
                .post("/__test/media",
                      QJsonObject{{"base64", QString::fromLatin1(png.toBase64())}, {"ext", "png"}})
                .toObject()
                .value("url")
                .toString();
        QVERIFY(url.startsWith("/media/"));
        // Written into the backend directly in the visitor's name. The body is the picture's
        // address, and the recipient makes the message private to the staff member.
        backend.post("/__test/room/message", QJsonObject{{"roomId", 1},
                                                         {"kind", "image"},
                                                         {"body", url},
                                                         {"nickname", QStringLiteral("نادر")},
                                                         {"sender_id", b},
                                                         {"recipient_id", a.id()}});

        roomentry::menu(*staffWindow.state(), b, QStringLiteral("نادر"));
        QVERIFY(chooseRow(staffWindow, 7));
        auto *sheet = shown<FloatingPrivateSheet>(staffWindow);
        QVERIFY(sheet);
        PrivateConversationView *view = sheet->conversation();
        // The bubble exists before its picture has loaded, so the count is awaited first and the
        // final size after it.
        QVERIFY(waitUntil([&] { return view->bubbleCount() == 1; }));
        // Once it lands: as wide as a bubble goes, as tall as the picture's shape asks.
        QTRY_COMPARE(view->bubbleRect(0).size(), QSizeF(250, 187.5));
        QVERIFY(!view->mine(0));
        QVERIFY(checkScreenshot(sheet, "people_floating_sheet_picture").isEmpty());

        // Clicked only after the size has settled, so the tap lands on the picture and not on the
        // loading box.
        clickAt(view->viewport(), view->bubbleRect(0).center());
        // The close button belongs to the picture viewer, so finding it shown proves that the tap
        // opened the viewer.
        auto *close = shown<QWidget>(staffWindow, QStringLiteral("chatImageViewerClose"));
        QVERIFY(close);
    }

    void aPrivateConversationBothWays()
    {
        RoomWindow staffWindow(QSize(420, 820));
        const SessionInfo a = staff("sara_admin", "admin-pass");
        staffWindow.open(a, roomOne(backend));
        RoomWindow visitorWindow(QSize(420, 820));
        const SessionInfo b = signIn(backend, QStringLiteral("نادر"));
        visitorWindow.open(b, roomOne(backend));
        RoomWindow witness(QSize(420, 820));
        witness.open(signIn(backend, QStringLiteral("شاهد")), roomOne(backend));
        // Only the staff client has to know the visitor before the first message; the visitor
        // learns of the staff member through the bubble.
        QVERIFY(waitUntil([&] { return present(staffWindow, b.id()); }));

        // The staff member writes from the member sheet: narrow, so it floats.
        roomentry::menu(*staffWindow.state(), b.id(), b.nickname());
        QVERIFY(chooseRow(staffWindow, 7));
        auto *sheetA = shown<FloatingPrivateSheet>(staffWindow);
        QVERIFY(sheetA);
        QVERIFY(!staffWindow.state()->privateChat().privateMode()); // the room's chat stays
        QVERIFY(sheetA->emptyLabel()->isVisible());
        sheetA->field()->setText(QStringLiteral("  أهلاً نادر  "));
        sheetA->sendButton()->click();
        QVERIFY(waitUntil([&] { return sheetA->conversation()->bubbleCount() == 1; }));
        // The field is emptied once the message has gone out, so a second press would not send the
        // same text again.
        QVERIFY(sheetA->field()->text().isEmpty());

        // The visitor's bubble shows the count; a tap opens the conversation.
        PrivateBubbles *bubbles = visitorWindow.view()->chatPanel()->privateBubbles();
        // The size is tested before the first entry is read, since the list is still empty until
        // the message arrives.
        QVERIFY(waitUntil(
            [&] { return bubbles->bubbles().size() == 1 && bubbles->bubbles()[0].unread == 1; }));
        QCOMPARE(bubbles->bubbles()[0].peerId, a.id());
        QCOMPARE(bubbles->bubbles()[0].name, a.nickname());
        QVERIFY(bubbles->isVisible());
        // The result describes what does not match and is empty when all is well. It is kept so
        // that a failure can print it.
        const QString missing = checkScreenshot(
            visitorWindow.view()->chatPanel(), "people_live_bubbles",
            {{regionOf(bubbles, visitorWindow.view()->chatPanel()), QColor::fromRgba(0xFFE11D48)}});
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        clickAt(bubbles, bubbles->bubbleRect(0).center());
        auto *sheetB = shown<FloatingPrivateSheet>(visitorWindow);
        QVERIFY(sheetB);
        QVERIFY(waitUntil([&] { return sheetB->conversation()->bubbleCount() == 1; }));
        // The same message has opposite sides in the two windows: here it came from the other
        // person.
        QVERIFY(!sheetB->conversation()->mine(0));
        // Opening the conversation removes the sender's entry from the unread counts, so the key
        // itself must be gone.
        QVERIFY(!visitorWindow.state()->privateChat().unreadCounts().contains(a.id()));

        // The visitor answers; the staff member's open sheet follows on its own tick and counts
        // nothing while it is open.
        sheetB->field()->setText(QStringLiteral("شكراً"));
        // Sends with the Return key, while the other messages of this test use the button, so both
        // ways are covered.
        QTest::keyClick(sheetB->field(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return sheetA->conversation()->bubbleCount() == 2; }));
        // Index 1 is the second bubble, the visitor's own answer, placed after the received one.
        QVERIFY(sheetB->conversation()->mine(1));
        // The answer arrived while the staff member's sheet was open and therefore counts as read.
        QVERIFY(!staffWindow.state()->privateChat().unreadCounts().contains(b.id()));
        QVERIFY(checkScreenshot(sheetA, "people_live_floating_sheet").isEmpty());

        // Closed, the next message counts again.
        sheetA->closeButton()->click();
        // The closing has to be complete before the next message is sent. Arriving while the sheet
        // still counts as open, that message would not be counted and the last wait would fail.
        QVERIFY(waitUntil([&] { return !staffWindow.state()->privateChat().floatingPeerId(); }));
        sheetB->field()->setText(QStringLiteral("هل أنت هنا؟"));
        sheetB->sendButton()->click();
        // A missing entry reads as 0. Exactly 1 shows that the answer read in the open sheet was
        // not added afterwards.
        QVERIFY(waitUntil([&] {
            return staffWindow.state()->privateChat().unreadCounts().value(b.id(), 0) == 1;
        }));

        // The third user sees none of it.
        witness.settle();
        for (const RoomChatMessage &m : witness.state()->chat().messages())
            QVERIFY(!m.isPrivate());
    }
};

// The tests build widgets, so the macro has to create a full QApplication before the test object
// runs.
QTEST_MAIN(TstPeopleLive)
#include "tst_people_live.moc"
