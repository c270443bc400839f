// How a view follows the topics it draws, and the layout's panels: the seat-request panel and
// its close button, the raised-hands banner, the people card's rows, the room tools sheet with
// its status sheet and mode picker, the private chips' partners, the music strip, and the
// layout's own style rules reaching its dialogs through the application style sheet.

#include "platform/base/async.h"
#include "platform/ui/palette.h"
#include "room/room_widgets.h"
#include "room/standard/chat_area.h"
#include "room/standard/chat_panel.h"
#include "room/standard/leave_confirmation.h"
#include "room/standard/music_sheet.h"
#include "room/standard/music_song_adder.h"
#include "room/standard/music_strip.h"
#include "room/standard/people_list.h"
#include "room/standard/request_panel.h"
#include "room/standard/room_dock.h"
#include "room/standard/room_header.h"
#include "room/standard/room_line_list.h"
#include "room/standard/room_tools_sheet.h"
#include "room/standard/room_warning_dialog.h"
#include "room/standard/seat_grid.h"
#include "room/standard/standard_room_view.h"
#include "room/standard/user_dialogs.h"
#include "room/state/moderation_records.h"
#include "room/view_refresh.h"
#include "tests/room_standard/room_window.h"
#include "tests/support/screenshot_check.h"

#include <QLayout>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QStyleOptionViewItem>

using namespace tilmo;
using namespace tilmo::test;

namespace {
// Builds a user whose hand went up at the given ISO time. That time, not the user's place in the
// list, sets the order of the queue, so a test can list hands in a shuffled order.
PresenceUser hand(const QString &id, const QString &nickname, const QString &at,
                  const QString &role = QStringLiteral("visitor"))
{
    return presenceUser(id, nickname, role, {{"hand_raised_at", at}});
}

// A waiting microphone request as the JSON the room reads. The role is fixed to visitor, because
// the tests here tell requests apart by id and nickname alone.
MicRequest request(const QString &id, const QString &nickname)
{
    return MicRequest(QJsonObject{{"id", id}, {"nickname", nickname}, {"role", "visitor"}});
}

// Reduces tool rows to their numbers, so that one comparison covers both which rows a role gets
// and their order.
QList<int> numbers(const QList<ToolRow> &rows)
{
    QList<int> n;
    for (const ToolRow &r : rows)
        n << r.number;
    return n;
}

// The text the room puts into its error banner when an action needs the channel, which an
// OfflineRoom does not have. Tests wait for it as proof that a click went all the way to the
// room's action.
const QString kNotConnected = QStringLiteral("الشات غير متصل، انتظر إعادة الاتصال");
} // namespace

// State is written through room.seam() and read back from a function, a widget or an entry in the
// frame's overlay. Where a single widget is checked for what it shows, refresh() is called by hand
// after the room changes; where the redraw itself is under test, or an action finishes later, the
// test waits with a QTRY_ macro or a short qWait(). Rooms and frames are local to each test, so no
// state passes from one to the next.
class TstRoomStandardPanels : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { initAppEnvironment(); }

    // ViewRefresh gathers the changes of the topics it was given and runs its callback once, later
    // in the event loop. The counter stands for the cost in redraws. A hidden view skips the
    // redraw but remembers that one is due.
    void viewsRefreshOncePerPassAndWhenShown()
    {
        OfflineRoom room;
        QWidget view;
        int refreshes = 0;
        (new ViewRefresh(&view, [&] { ++refreshes; }))
            ->on(room->seats())
            .on(room->voice())
            .on(room.view);
        view.show();
        // Several changes in one pass cost one refresh.
        room.seam().seats([](SeatsData &d) { d.ownPending = true; });
        room.seam().voice([](VoiceData &d) { d.micOn = true; });
        room.view.setShowMusicPanel(true);
        QTRY_COMPARE(refreshes, 1);
        // QTRY_COMPARE returns as soon as the count reaches 1, so a second refresh could still be
        // on its way. The extra 20 ms give it time to show itself before the count is checked
        // again.
        QTest::qWait(20);
        QCOMPARE(refreshes, 1);
        // A topic the view does not draw leaves it alone.
        room.seam().chat([](ChatData &d) { d.paused = true; });
        QTest::qWait(20);
        QCOMPARE(refreshes, 1);
        // Hidden, it waits until it is shown again.
        view.hide();
        room.seam().seats([](SeatsData &d) { d.ownPending = false; });
        QTest::qWait(20);
        QCOMPARE(refreshes, 1);
        view.show();
        // Compared without a wait, so the missed refresh has to run within show() itself;
        // otherwise the view could appear for a moment with its old content.
        QCOMPARE(refreshes, 2);
    }

    // A view that draws one field of a topic refreshes when that field changes, not with each
    // change of the rest (a chat line that comes).
    void viewsOfOneFieldRefreshWhenItChanges()
    {
        OfflineRoom room;
        QWidget view;
        int refreshes = 0;
        (new ViewRefresh(&view, [&] { ++refreshes; }))->on(room->chat(), [](const ChatTopic &chat) {
            return chat.chatColor();
        });
        view.show();
        room.seam().chat([](ChatData &d) {
            d.messages.append(RoomChatMessage(QJsonObject{{"id", "m1"}, {"body", "سلام"}}));
        });
        QTest::qWait(20);
        // The message changed the topic but not the value the getter returns, so nothing ran. The
        // zero also shows that the first show() of a view with no change waiting costs no refresh.
        QCOMPARE(refreshes, 0);
        // Of the three chat changes in this test only this one alters what the getter returns, so
        // the count goes 0 after the message, 1 after the colour, and stays 1 after the pause.
        room.seam().chat([](ChatData &d) { d.chatColor = QColor(0x40, 0xC0, 0x80); });
        QTRY_COMPARE(refreshes, 1);
        room.seam().chat([](ChatData &d) { d.paused = true; });
        QTest::qWait(20);
        QCOMPARE(refreshes, 1);
    }

    // Takes the panel through no requests, two requests and a decision under way. The count in the
    // title, the empty line and the rows must agree after each refresh(), and the rows keep the
    // order of micRequests, so index 1 is the second request.
    void requestPanelRows()
    {
        OfflineRoom room(QStringLiteral("me"), QStringLiteral("master"));
        room.seam().seats([&](SeatsData &d) { d.canManageRequests = true; });
        RequestPanel panel(room.state.get(), &room.view);
        panel.resize(360, 300);
        panel.show();
        panel.refresh();
        QCOMPARE(panel.titleText(), QStringLiteral("طلبات المايك (0)"));
        QVERIFY(panel.emptyLineShown());
        QCOMPARE(panel.list()->rowCount(), 0);

        room.seam().seats([&](SeatsData &d) {
            d.micRequests = {request("r1", "كريم"), request("r2", "ريم")};
        });
        panel.refresh();
        QCOMPARE(panel.titleText(), QStringLiteral("طلبات المايك (2)"));
        QVERIFY(!panel.emptyLineShown());
        QCOMPARE(panel.list()->rowCount(), 2);
        QCOMPARE(panel.list()->request(1).nickname(), QStringLiteral("ريم"));
        QVERIFY(panel.list()->buttonsEnabled());
        // While one decision is out, every button waits.
        room.seam().seats([&](SeatsData &d) { d.deciding = true; });
        panel.refresh();
        QVERIFY(!panel.list()->buttonsEnabled());
    }

    // The rows sit on the two sides of the width limit: at 650 the panel stands in the page, at
    // 649 it opens as a sheet. The width only sizes the frame; inSheet is what makes the test take
    // one way or the other.
    void requestPanelCloses_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("inSheet");
        QTest::newRow("650: hides the panel") << 650 << false;
        QTest::newRow("649: closes its sheet") << 649 << true;
    }

    void requestPanelCloses()
    {
        QFETCH(int, width);
        QFETCH(bool, inSheet);
        OfflineRoom room(QStringLiteral("me"), QStringLiteral("master"));
        room.seam().seats([&](SeatsData &d) { d.canManageRequests = true; });
        room.view.setShowRequestPanel(true);
        ui::AppFrame frame;
        frame.resize(width, 700);
        frame.show();
        RequestPanel *panel = nullptr;
        if (inSheet) {
            panel = openRequestsSheet(room.state.get(), &room.view, &frame);
            QVERIFY(frame.overlay()->hasEntries());
        } else {
            panel = new RequestPanel(room.state.get(), &room.view, &frame);
            panel->show();
        }
        QTest::qWait(10);
        panel->closeButton()->click();
        QTest::qWait(10);
        // inSheet doubles as the expected flag. In the page, the close button clears
        // showRequestPanel; in a sheet, it closes the overlay entry and leaves the flag set to
        // true as it was.
        QCOMPARE(room.view.showRequestPanel(), inSheet);
        QVERIFY(!frame.overlay()->hasEntries());
    }

    void raisedHandsBanner()
    {
        OfflineRoom room;
        RaisedHandsBanner banner(room.state.get());
        banner.refresh();
        // No hand raised: no space at all.
        QVERIFY(banner.isHidden());
        QCOMPARE(banner.heightForWidth(280), 0);

        room.seam().presence([](PresenceData &d) {
            // The list runs c, a, n, b, and n has no hand up. The chips must come out by time,
            // 10:01, 10:02, 10:03, and the title must count 3 hands and not 4 people.
            d.users = {hand("c", "ثالث", "2024-05-01T10:03:00Z"),
                       hand("a", "أول", "2024-05-01T10:01:00Z", "admin"),
                       presenceUser("n", "بلا يد"), hand("b", "ثان", "2024-05-01T10:02:00Z")};
        });
        banner.refresh();
        QVERIFY(!banner.isHidden());
        QCOMPARE(banner.titleText(), QStringLiteral("رافعو اليد بالترتيب (3)"));
        QCOMPARE(banner.chipTexts(), (QStringList{"#1 ✋ أول", "#2 ✋ ثان", "#3 ✋ ثالث"}));
        QVERIFY(!banner.clearLinkShown()); // a visitor sees no link
        QVERIFY(banner.heightForWidth(280) > 0);

        room.seam().presence([&](PresenceData &d) { d.myRole = RoomRole::Admin; });
        banner.refresh();
        QVERIFY(banner.clearLinkShown());
        // The banner paints its link itself, so the click needs a real position. The banner takes
        // the height it asks for at this width before clearLinkRect() is read; a rectangle from
        // another size would send the click elsewhere.
        banner.resize(280, banner.heightForWidth(280));
        banner.show();
        // The link lowers every hand (without a channel the room says it is not connected).
        clickAt(&banner, banner.clearLinkRect().center());
        QTRY_COMPARE(room->banners().errorText(), kNotConnected);
    }

    // Users are given as raw JSON so that rows can leave fields out or fill them with odd values.
    // The avatar must land between 1 and 34: 0 becomes 1, 99 becomes 34, and text or a missing
    // value becomes 1.
    void peopleRows_data()
    {
        QTest::addColumn<QJsonObject>("user");
        QTest::addColumn<int>("avatar");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("seated");
        QTest::addColumn<bool>("micMuted");
        QTest::addColumn<bool>("soundMuted");
        QTest::addColumn<quint32>("colour");
        QTest::newRow("visitor online")
            << QJsonObject{{"id", "1"}, {"nickname", "سلمى"}, {"role", "visitor"}, {"avatar", 0}}
            << 1 << "Visitor" << false << false << false << 0xFFFFFFFFu;
        // A seat number makes the user seated, and the seat's muted flag counts as a muted
        // microphone. A status other than the default is added to the role after a bullet.
        QTest::newRow("admin, busy, on a muted seat")
            << QJsonObject{{"id", "2"},    {"role", "admin"},
                           {"avatar", 99}, {"user_status", "busy"},
                           {"seat_no", 3}, {"muted", true}}
            << 34 << "Moderator • مشغول" << true << true << false << 0xFF2196FFu;
        // The mute comes from mic_muted here and not from a seat, and a null seat_no counts as no
        // seat. The row therefore keeps micMuted true with seated false, and drawing code has to
        // look at both.
        QTest::newRow("mic muted off a seat shows no microphone")
            << QJsonObject{{"id", "3"},
                           {"role", "master"},
                           {"mic_muted", true},
                           {"seat_no", QJsonValue::Null},
                           {"sound_muted", true}}
            << 1 << "Room Master" << false << true << true << 0xFFFF9800u;
        // An unknown role has an empty label and an unknown status falls back to the text for
        // available, so the subtitle begins with its separator. The colour falls back to the
        // visitor's white.
        QTest::newRow("unknown status and role")
            << QJsonObject{{"id", "4"}, {"role", "dj"}, {"user_status", "gaming"}, {"avatar", "x"}}
            << 1 << " • متاح" << false << false << false << 0xFFFFFFFFu;
    }

    void peopleRows()
    {
        QFETCH(QJsonObject, user);
        QFETCH(int, avatar);
        QFETCH(QString, subtitle);
        QFETCH(bool, seated);
        QFETCH(bool, micMuted);
        QFETCH(bool, soundMuted);
        QFETCH(quint32, colour);
        OfflineRoom room;
        room.seam().presence([&](PresenceData &d) { d.users = {PresenceUser(user)}; });
        // The tilmo:: prefix is needed: inside this class the plain name finds the test slot
        // peopleRows(), which takes no arguments and hides the free function.
        const QList<PeopleRow> rows = tilmo::peopleRows(*room.state);
        QCOMPARE(rows.size(), 1);
        const PeopleRow &row = rows.first();
        QCOMPARE(row.avatar, avatar);
        QCOMPARE(row.subtitle(), subtitle);
        QCOMPARE(row.seated, seated);
        QCOMPARE(row.micMuted, micMuted);
        QCOMPARE(row.soundMuted, soundMuted);
        QCOMPARE(row.rankColor.rgba(), colour);
        QVERIFY(!row.vip());
    }

    // The divider belongs to the first plain row that follows a VIP row. With a and b as VIPs and
    // c and d plain, only c at index 2 carries it; d follows a plain row and gets none.
    void dividerWhereVipMeetsPlain()
    {
        OfflineRoom room;
        auto vip = [](const char *id) {
            return presenceUser(id, id, "admin", {{"vip_tier", "king"}});
        };
        room.seam().presence([&](PresenceData &d) {
            d.users = {vip("a"), vip("b"), presenceUser("c", "c"), presenceUser("d", "d")};
        });
        QList<bool> dividers;
        for (const PeopleRow &r : tilmo::peopleRows(*room.state))
            dividers << r.divider;
        QCOMPARE(dividers, (QList<bool>{false, false, true, false}));
        room.seam().presence([&](PresenceData &d) {
            d.users = {presenceUser("c", "c"), vip("a")};
        });
        dividers.clear();
        for (const PeopleRow &r : tilmo::peopleRows(*room.state))
            dividers << r.divider;
        // A plain row followed by a VIP gets no divider, so the step counts in one direction only.
        // It also shows that the rows keep the order they were given: had the VIP been moved to
        // the front, c would carry a divider.
        QCOMPARE(dividers, (QList<bool>{false, false}));
    }

    // The expected edge follows the script of the name and not the direction of the row: the Latin
    // name starts at the left in both layouts, the Arabic one at the right in both.
    void aLongNameIsCutAtItsEnd_data()
    {
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<bool>("rowRtl");
        QTest::addColumn<bool>("startsLeft"); // where the name's first letter must stand
        const QString latin = QStringLiteral("khaled_the_grand_master_of_this_room_forever");
        const QString arabic = QStringLiteral("الأمير خالد سيد هذه الغرفة الكبيرة إلى الأبد");
        QTest::newRow("latin, right-to-left row") << latin << true << true;
        QTest::newRow("latin, left-to-right row") << latin << false << true;
        QTest::newRow("arabic, right-to-left row") << arabic << true << false;
        QTest::newRow("arabic, left-to-right row") << arabic << false << false;
    }

    // Two icons beside the name leave it short of room; its first letter stays at the name's
    // start edge in its own reading order.
    void aLongNameIsCutAtItsEnd()
    {
        QFETCH(QString, nickname);
        QFETCH(bool, rowRtl);
        QFETCH(bool, startsLeft);
        // The row is filled by hand and does not pass through peopleRows(), so the test decides
        // exactly what competes with the name for space: a raised hand, a seat and a busy status,
        // with no VIP tier.
        PeopleRow row;
        row.id = QStringLiteral("u1");
        row.nickname = nickname;
        row.tier = QStringLiteral("none");
        row.status = QStringLiteral("busy");
        row.statusSpec = userStatusSpec(QJsonValue(row.status));
        row.handOrder = 3;
        row.seated = true;
        row.rankColor = Qt::white;
        PeopleModel model;
        model.setRows({row});
        PeopleDelegate delegate(nullptr);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 280, 64);
        option.direction = rowRtl ? Qt::RightToLeft : Qt::LeftToRight;
        QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The painter lives in a scope of its own so that it has finished with the image
            // before the pixels are read below.
            QPainter p(&image);
            delegate.paint(&p, option, model.index(0));
        }
        // The name's rectangle is asked for with the same row, area and direction as the painting;
        // other values would make the scan look beside the text.
        const QRect name = PeopleDelegate::parts(row, option.rect, rowRtl).name.toAlignedRect();
        // The tall first letter (k, ا) inks the upper part; the ellipsis dots sit low.
        int first = -1;
        int last = -1;
        // Scans column by column and leaves a column at its first inked pixel, so first ends as
        // the leftmost inked column and last as the rightmost. Alpha must exceed 96, which keeps
        // the faint edges of smoothed letters from moving either limit. If nothing was drawn,
        // first stays -1 and the check after the loop fails.
        for (int x = name.left(); x <= name.right(); ++x)
            for (int y = name.top(); y <= name.bottom(); ++y)
                if (qAlpha(image.pixel(x, y)) > 96) {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
        QVERIFY(first >= 0);
        // Looks at four columns starting at x0, in the upper half of the name only. The call below
        // passes first for a name starting at the left and last - 3 for one starting at the right,
        // so each time the four outermost inked columns on that side are tested.
        auto inkedHigh = [&](int x0) {
            for (int x = x0; x < x0 + 4; ++x)
                for (int y = name.top(); y < name.top() + name.height() / 2; ++y)
                    if (qAlpha(image.pixel(x, y)) > 96)
                        return true;
            return false;
        };
        // The tall first letter stands at the name's start edge; a name this long glides
        // back and forth in its box (see peopleCardLongNamesGlide) instead of ending in an
        // ellipsis.
        QVERIFY(inkedHigh(startsLeft ? first : last - 3));
        QVERIFY(PeopleDelegate::nameGlides(row, PeopleDelegate::parts(row, option.rect, rowRtl)));
    }

    void peopleCardTitleAndRows()
    {
        OfflineRoom room;
        PeopleCard card(room.state.get());
        card.resize(280, 500);
        card.refresh();
        // Until presence is ready, an empty list means that the people are not known yet and not
        // that the room is empty, so the title says it is updating instead of counting 0.
        QCOMPARE(card.titleText(), QStringLiteral("جارٍ تحديث المتواجدين..."));
        QCOMPARE(card.model()->rowCount(), 0);
        room.seam().presence([&](PresenceData &d) { d.ready = true; });
        room.seam().presence([&](PresenceData &d) {
            d.users = {presenceUser("me", "أنا"), presenceUser("u1", "ريم")};
        });
        card.refresh();
        QCOMPARE(card.titleText(), QStringLiteral("المتواجدين (2)"));
        QCOMPARE(card.model()->rowCount(), 2);
        // A redraw with nothing new keeps the rows as they are.
        QSignalSpy resets(card.model(), &QAbstractItemModel::modelReset);
        // A model reset makes a list view drop its selection and build its rows anew, so refresh()
        // has to leave the model alone when the rows have not changed. The spy starts after the
        // first real fill and must count nothing.
        card.refresh();
        QCOMPARE(resets.count(), 0);
    }

    // A long list of VIPs makes cards for the rows in view only; a row scrolled into view gets
    // its card, animating, drawn as a card made at once would be; one shown before keeps its
    // card; a tap on a row never shown runs its action.
    void vipCardsAreMadeAsRowsComeIntoView()
    {
        OfflineRoom room;
        QList<PresenceUser> users;
        for (int i = 0; i < 40; ++i)
            users << presenceUser(QStringLiteral("v%1").arg(i), QStringLiteral("ضيف %1").arg(i),
                                  "visitor", {{"vip_tier", "king"}});
        room.seam().presence([&](PresenceData &d) {
            d.ready = true;
            d.users = users;
        });
        PeopleCard card(room.state.get());
        card.resize(280, 400);
        card.show();
        // Which rows are in view depends on the laid-out list, so the window has to be exposed
        // before the cards are made and counted.
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        card.refresh();
        QCOMPARE(card.model()->rowCount(), 40);
        const int first = card.cards()->size();
        // How many rows fit into 400 pixels depends on the row height, so the bound is loose: at
        // least one card, and fewer than 10 for 40 people. The message prints the number when the
        // check fails.
        QVERIFY2(first > 0 && first < 10, qPrintable(QString::number(first)));
        QCOMPARE(card.cards()->animating(), first);
        QListView *view = card.view();
        const int last = card.model()->rowCount() - 1;
        // card() gives null for a row whose card has not been made; the checks below use that to
        // tell the two kinds of row apart.
        QVERIFY(!card.cards()->card(card.model()->row(last).id));

        view->scrollToBottom();
        QTRY_VERIFY(card.cards()->card(card.model()->row(last).id));
        const TilmoVipOnlineCard *made = card.cards()->card(card.model()->row(last).id);
        QVERIFY(made->active());
        // Row 0 has scrolled out of view. Its card is kept, so coming back need not build it
        // again, but it no longer animates.
        QVERIFY(!card.cards()->card(card.model()->row(0).id)->active());
        // The jump to the bottom passes over the rows between: fewer than ten cards from the top
        // and about as many at the end stay under 20, far from the 40 that a card for each row
        // would give.
        QVERIFY(card.cards()->size() < 20);
        const QRect rect = view->visualRect(card.model()->index(last));
        QImage drawn(rect.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            QPainter p(&drawn);
            // The row's rectangle is in the list's coordinates, far down or near the top depending
            // on the scroll. Moving the painter back by its corner puts the card at the origin of
            // an image that is only as large as the row.
            p.translate(-rect.topLeft());
            made->paint(p, QRectF(rect));
        }
        // Built from the same fields and painted through the same shift, so comparing the two
        // images pixel by pixel shows that a card made late looks no different from one made at
        // once.
        TilmoVipOnlineCard fresh(made->fields());
        QImage expected(rect.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter p(&expected);
            p.translate(-rect.topLeft());
            fresh.paint(p, QRectF(rect));
        }
        QCOMPARE(drawn, expected);

        // Rows in the middle were never on screen: a tap there still opens the user's menu.
        int middle = -1;
        // Finds the first row without a card; the test on middle in the loop's condition ends the
        // search there. If each row had a card, middle would stay -1 and the check below would
        // fail.
        for (int i = 0; i <= last && middle < 0; ++i)
            if (!card.cards()->card(card.model()->row(i).id))
                middle = i;
        QVERIFY(middle >= 0);
        // The row is off screen and has no place to click, so the tap is made by its index. The
        // card that exists afterwards shows that a tap first makes what it needs.
        card.tapRow(middle);
        QVERIFY(card.cards()->card(card.model()->row(middle).id));
    }

    // Which rows appear can be read off the table: 3 needs a seat, 5 needs staff and at least one
    // raised hand, 9 and 10 need staff, 11 the right to manage requests and 12 the right to change
    // the mode. The seated visitor has two hands up in the room and still gets no row 5.
    void toolRowsByRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("seated");
        QTest::addColumn<int>("hands");
        QTest::addColumn<bool>("manage");
        QTest::addColumn<bool>("mode");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("visitor on a seat")
            << "visitor" << true << 2 << false << false << QList<int>{1, 2, 3, 4, 6, 7, 8};
        QTest::newRow("visitor") << "visitor" << false << 0 << false << false
                                 << QList<int>{1, 2, 4, 6, 7, 8};
        QTest::newRow("staff, no hands")
            << "admin" << false << 0 << true << true << QList<int>{1, 2, 4, 6, 7, 8, 9, 10, 11, 12};
        QTest::newRow("staff, hands, no mode right")
            << "admin" << false << 3 << true << false << QList<int>{1, 2, 4, 5, 6, 7, 8, 9, 10, 11};
        QTest::newRow("staff without request rights")
            << "super_admin" << false << 0 << false << false << QList<int>{1, 2, 4, 6, 7, 8, 9, 10};
    }

    void toolRowsByRole()
    {
        QFETCH(QString, role);
        QFETCH(bool, seated);
        QFETCH(int, hands);
        QFETCH(bool, manage);
        QFETCH(bool, mode);
        QFETCH(QList<int>, rows);
        OfflineRoom room;
        room.seam().presence([&](PresenceData &d) { d.myRole = roomRoleFromCode(role); });
        if (seated)
            room.seam().seats(
                [&](SeatsData &d) { d.seats = {seatEntry(1, QStringLiteral("me"))}; });
        // The time template has room for one digit, so it gives valid minutes for up to ten hands,
        // 10:00 to 10:09; the table uses at most three.
        room.seam().presence([&](PresenceData &d) {
            for (int i = 0; i < hands; ++i)
                d.users.append(
                    hand(QString::number(i), "يد", QStringLiteral("2024-05-01T10:0%1:00Z").arg(i)));
        });
        room.seam().seats([&](SeatsData &d) { d.canManageRequests = manage; });
        room.seam().seats([&](SeatsData &d) { d.canChangeMode = mode; });
        // One request waits in each case, so a missing row 11 can come only from the missing right
        // and not from an empty queue.
        room.seam().seats([&](SeatsData &d) { d.micRequests = {request("r1", "كريم")}; });
        const QList<ToolRow> got = moreToolsRows(*room.state);
        QCOMPARE(numbers(got), rows);
        // Checks the titles that carry a live value. Row 5 shows the number of hands, row 11 the
        // single request from above, and row 12 the mode a fresh room starts with.
        for (const ToolRow &r : got) {
            if (r.number == 5)
                QCOMPARE(r.title, QStringLiteral("تنزيل كل الأيادي (%1)").arg(hands));
            if (r.number == 11)
                QCOMPARE(r.title, QStringLiteral("طلبات المايك (1)"));
            if (r.number == 12)
                QCOMPARE(r.title, QStringLiteral("وضع المايكات (طلب موافقة)"));
        }
    }

    // Rows are picked by position here and not by number. Without a seat row 3 is missing and
    // without raised hands row 5 is, so index 1 is row 2, index 2 is row 4 and index 3 is row 6.
    // The mode row is the last one staff can get, hence last().
    void toolRowTexts()
    {
        OfflineRoom room;
        room.seam().presence([&](PresenceData &d) { d.myRole = RoomRole::Admin; });
        room.seam().seats([&](SeatsData &d) { d.canChangeMode = true; });
        room.seam().seats([](SeatsData &d) { // a code without a label is shown as it is
            d.micMode = micModeFromCode("party");
            d.micModeCode = "party";
        });
        room.seam().presence([&](PresenceData &d) { d.myStatus = "busy"; });
        QList<ToolRow> rows = moreToolsRows(*room.state);
        QCOMPARE(rows[1].title, QStringLiteral("وضع الصوت: كلام صافي (Voice HD)"));
        QCOMPARE(rows[1].subtitle, QStringLiteral("اضغط لتشغيل الأغاني بدون كتم أو تقطيع"));
        QCOMPARE(rows[2].title, QStringLiteral("حالتي الآن: مشغول"));
        QCOMPARE(rows[3].title, QStringLiteral("إيقاف حركة الشات مؤقتاً"));
        QCOMPARE(rows.last().title, QStringLiteral("وضع المايكات (party)"));
        room.seam().voice([&](VoiceData &d) { d.stereoMusicMode = true; });
        room.seam().chat([&](ChatData &d) { d.paused = true; });
        // The two titles work in opposite ways: the sound row names the mode that is on now, the
        // pause row names what a tap would do next. After both switches they therefore read music
        // and resume. Rows are values from the moment of the call and must be fetched again.
        rows = moreToolsRows(*room.state);
        QCOMPARE(rows[1].title, QStringLiteral("وضع الصوت: ستريو ميكس / أغاني (Hi-Fi)"));
        QCOMPARE(rows[1].icon, QStringLiteral("equalizer"));
        QCOMPARE(rows[3].title, QStringLiteral("استئناف حركة الشات"));
    }

    // One frame serves the tools sheet, the mode picker and the status sheet in turn. Each part
    // reads topEntry(), so the part before it has to leave the overlay empty, by a tap that closes
    // the sheet or by back().
    void toolsSheetActions()
    {
        OfflineRoom room;
        room.seam().presence([&](PresenceData &d) { d.myRole = RoomRole::Admin; });
        room.seam().seats([&](SeatsData &d) { d.canChangeMode = true; });
        room.seam().privateChat([&](PrivateChatData &d) { d.privateMode = true; });
        room.seam().seats([](SeatsData &d) {
            d.micMode = micModeFromCode("party");
            d.micModeCode = "party";
        });
        ui::AppFrame frame;
        frame.resize(420, 800);
        frame.show();
        openMoreTools(room.state.get(), &room.view, &frame);
        QVERIFY(frame.overlay()->hasEntries());
        // Sheet rows are found by object name, toolRow plus the same number that the table of rows
        // by role uses.
        auto *announcements = frame.overlay()->topEntry()->findChild<SheetRow *>("toolRow7");
        QVERIFY(announcements);
        QCOMPARE(announcements->title(), QStringLiteral("إعلانات الغرفة"));
        QTest::qWait(20);
        // checkScreenshot() returns an empty string when the picture is as expected; any other
        // text fails the next line and is printed there. The short wait before it gives the sheet
        // time to be laid out and painted.
        const QString shown = checkScreenshot(&frame, QStringLiteral("room_tools_sheet_staff"),
                                              {frame.overlay()->topEntry()});
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
        announcements->click();
        QTest::qWait(10);
        // The sheet closed first; the room shows the announcements and leaves private mode.
        QVERIFY(!frame.overlay()->hasEntries());
        QCOMPARE(room.view.activeTab(), ChatTab::Announcements);
        QVERIFY(!room->privateChat().privateMode());

        openMoreTools(room.state.get(), &room.view, &frame);
        frame.overlay()->topEntry()->findChild<SheetRow *>("toolRow12")->click();
        QTRY_VERIFY(frame.overlay()->hasEntries());
        QWidget *picker = frame.overlay()->topEntry();
        // The tools sheet would satisfy hasEntries() just as well, so the object name is what
        // proves that the picker has taken its place.
        QCOMPARE(picker->objectName(), QStringLiteral("modePicker"));
        const QList<SheetRow *> modes = picker->findChildren<SheetRow *>();
        QCOMPARE(modes.size(), 3);
        QStringList titles;
        for (SheetRow *r : modes) {
            titles << r->title();
            QCOMPARE(r->iconName(),
                     QStringLiteral("radio_button_unchecked")); // "party" matches none
        }
        QCOMPARE(titles, (QStringList{"حر (مفتوح للجميع)", "طلب موافقة", "مغلق"}));
        frame.overlay()->back();
        // The mode is held twice, as an enum and as its text code. The test sets both together, as
        // it did for the code without a label, so that the two never disagree about which row
        // should be ticked.
        room.seam().seats([](SeatsData &d) {
            d.micMode = MicMode::Closed;
            d.micModeCode = "closed";
        });
        openModePicker(room.state.get(), &frame);
        QCOMPARE(frame.overlay()->topEntry()->findChild<SheetRow *>("mode_closed")->iconName(),
                 QStringLiteral("check_circle"));
        frame.overlay()->back();

        room.seam().presence([&](PresenceData &d) { d.myStatus = "away"; });
        openStatusSheet(room.state.get(), &frame);
        QWidget *statuses = frame.overlay()->topEntry();
        // Six statuses are offered, and only the current one, away, carries the check mark; an
        // empty trailing icon on busy shows that the mark is not drawn on the others by default.
        QCOMPARE(statuses->findChildren<SheetRow *>().size(), 6);
        QCOMPARE(statuses->findChild<SheetRow *>("status_away")->trailingIcon(),
                 QStringLiteral("check"));
        QVERIFY(statuses->findChild<SheetRow *>("status_busy")->trailingIcon().isEmpty());
        QTest::qWait(20);
        const QString statusShown =
            checkScreenshot(&frame, QStringLiteral("room_status_sheet"), {statuses});
        QVERIFY2(statusShown.isEmpty(), qPrintable(statusShown));
        statuses->findChild<SheetRow *>("status_busy")->click();
        QTest::qWait(10);
        // The status is taken at once; without a channel the emit fails into the banner.
        QCOMPARE(room->presence().myStatus(), QStringLiteral("busy"));
        QTRY_COMPARE(room->banners().errorText(), kNotConnected);
        QVERIFY(!frame.overlay()->hasEntries());
    }

    // The layout's widgets carry no style sheet of their own: their colours come from the rules
    // each file enters into the application style sheet, selected by object name or property.
    void styleRulesReachTheirWidgets_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("fill"); // sampled inside the top edge; invalid: not checked
        // A default QColor is invalid, which the test takes as a sign to skip that check. Rows
        // about text leave the fill out this way; the warning frame does the reverse and leaves
        // out the text.
        const QColor none;
        auto c = [](quint32 v) {
            return ui::argb(v);
        };
        QTest::newRow("leave title") << "leave"
                                     << "leaveTitle" << c(palette::kGold) << none;
        QTest::newRow("leave button")
            << "leave"
            << "leaveButton" << QColor(Qt::white) << c(palette::kDangerFill);
        QTest::newRow("ban title") << "ban"
                                   << "dialogTitle" << c(palette::kDanger) << none;
        QTest::newRow("ban field label")
            << "ban"
            << "dialogFieldLabel" << c(palette::kTextSecondary) << none;
        QTest::newRow("ban confirm")
            << "ban"
            << "confirmButton" << QColor(Qt::white) << c(palette::kDangerFill);
        QTest::newRow("info title") << "info"
                                    << "dialogTitle" << c(palette::kGold) << none;
        QTest::newRow("info address") << "info"
                                      << "infoIp" << c(palette::kAccentPale) << none;
        QTest::newRow("warning title") << "warning"
                                       << "warningTitle" << c(palette::kAmber) << none;
        QTest::newRow("warning frame") << "warning"
                                       << "warningDialog" << QColor() << QColor(0x1B, 0x08, 0x2E);
        QTest::newRow("no notices") << "notices"
                                    << "noNotices" << c(palette::kTextMuted) << none;
        QTest::newRow("notices title") << "notices"
                                       << "notificationsTitle" << c(palette::kGold) << none;
        QTest::newRow("song source title") << "songs"
                                           << "songChoiceTitle" << c(palette::kGold) << none;
        QTest::newRow("music word mark") << "music"
                                         << "musicSheetWordMark" << c(palette::kGoldLight) << none;
        QTest::newRow("music status") << "music"
                                      << "musicSheetStatus" << c(palette::kAccentPale) << none;
        QTest::newRow("music volume") << "music"
                                      << "musicVolumePercent" << c(palette::kGold) << none;
    }

    void styleRulesReachTheirWidgets()
    {
        QFETCH(QString, opener);
        QFETCH(QString, name);
        QFETCH(QColor, text);
        QFETCH(QColor, fill);
        OfflineRoom room;
        ui::AppFrame frame;
        frame.resize(600, 800);
        frame.show();
        // The openers are only stored here and one of them is called below, inside this scope, so
        // capturing the room and the frame by reference holds. Each name in the opener column
        // needs an entry.
        const QHash<QString, std::function<void()>> open{
            {"leave",
             [&] {
                 // The dialog's answer comes only when it closes, and the test closes it at the
                 // very end. Waiting for it here would stop before the first check, so the task is
                 // detached and left to run.
                 detach(askLeaveConfirmation(&frame));
             }},
            {"ban",
             [&] {
                 detach(askBan(&frame, QStringLiteral("سارة")));
             }},
            {"info",
             [&] {
                 detach(showUserInfo(&frame, UserInfoReply(QJsonObject{{"ip", "10.0.0.7"}}),
                                     QStringLiteral("سارة"), UserInfoForm::Full));
             }},
            {"warning",
             [&] {
                 showWarningDialog(
                     &frame,
                     IncomingWarning(QJsonObject{{"fromNickname", "نور"}, {"message", "انتبه"}}),
                     {});
             }},
            {"notices",
             [&] {
                 openNotificationsDialog(room.state.get(), &frame);
             }},
            {"songs",
             [&] {
                 detach(askSongSource(&frame));
             }},
            {"music",
             [&] {
                 detach(openMusicSheet(room.state.get(), &frame));
             }},
        };
        // For a name that is not in the hash, value() gives an empty std::function, and calling
        // that throws.
        open.value(opener)();
        QTRY_VERIFY(frame.overlay()->hasEntries());
        QWidget *entry = frame.overlay()->topEntry();
        // findChild() searches below a widget and never returns the widget itself, so an overlay
        // entry that bears the wanted name has to be compared first.
        QWidget *w = entry->objectName() == name ? entry : entry->findChild<QWidget *>(name);
        QVERIFY2(w, qPrintable(name));
        QTest::qWait(20);
        // With no style sheet of its own, the widget can owe the colours checked next only to
        // rules from outside it.
        QVERIFY(w->styleSheet().isEmpty());
        if (text.isValid())
            QCOMPARE(w->palette().color(w->foregroundRole()), text);
        // The fill is read from a rendered picture, halfway across and 4 pixels down, which keeps
        // the sample away from the corners.
        if (fill.isValid())
            QCOMPARE(w->grab().toImage().pixelColor(w->width() / 2, 4), fill);
        // Closing the entry lets a detached dialog finish, and the short wait gives it the event
        // loop to do so, before the frame and the room it was opened with are destroyed.
        ui::Overlay::closeEntryOf(entry);
        QTest::qWait(10);
    }

    void privatePartners()
    {
        OfflineRoom room;
        room.seam().presence([&](PresenceData &d) { d.myRole = RoomRole::Visitor; });
        room.seam().presence([](PresenceData &d) {
            d.users = {presenceUser("me", "أنا"), presenceUser("s1", "مشرفة", "admin"),
                       presenceUser("v1", "زائر"), presenceUser("s2", "مشرف", "master")};
            d.repliedStaffIds = {QStringLiteral("s2")};
        });
        room.seam().chat([](ChatData &d) {
            // Taken one by one: message 1 adds gone as its sender, 2 adds left as its recipient, 3
            // has no recipient and is public, 4 is hidden, and 5 names gone a second time, which
            // must not give a second chip.
            d.messages = {
                RoomChatMessage(QJsonObject{{"id", 1},
                                            {"sender_id", "gone"},
                                            {"recipient_id", "me"},
                                            {"nickname", "غائب"},
                                            {"avatar", 9}}),
                RoomChatMessage(
                    QJsonObject{{"id", 2}, {"sender_id", "me"}, {"recipient_id", "left"}}),
                RoomChatMessage(QJsonObject{{"id", 3}, {"sender_id", "v1"}, {"body", "عام"}}),
                RoomChatMessage(
                    QJsonObject{{"id", 4}, {"sender_id", "hidden"}, {"recipient_id", "me"}}),
                RoomChatMessage(
                    QJsonObject{{"id", 5}, {"sender_id", "gone"}, {"recipient_id", "me"}}),
            };
            d.hiddenMessageIds = {QStringLiteral("4")};
        });
        // Here too the tilmo:: prefix reaches past the test slot of the same name to the free
        // function.
        const QList<PresenceUser> partners = tilmo::privatePartners(*room.state);
        QStringList ids;
        for (const PresenceUser &p : partners)
            ids << p.id();
        // Partners of messages first (hidden ones skipped), then staff I may write to.
        QCOMPARE(ids, (QStringList{"gone", "left", "s2"}));
        // Neither gone nor left is in the user list any more, so their chips are built from the
        // messages. The name and avatar of gone come from message 1, although message 5 is newer
        // and has neither. For left there is only an id, which gives the placeholder name and
        // avatar 1.
        QCOMPARE(partners[0].nickname(), QStringLiteral("غائب"));
        QCOMPARE(partners[0].avatar(), QJsonValue(9));
        QCOMPARE(partners[0].role(), RoomRole::Visitor);
        QCOMPARE(partners[1].nickname(), QStringLiteral("مستخدم"));
        QCOMPARE(partners[1].avatar(), QJsonValue(1));
        // A private chat with myself is refused even when my entry has a staff role, so the check
        // on the id cannot be left to the rules about roles.
        QVERIFY(!room->canPrivateWith(presenceUser("me", "أنا", "admin")));
        QVERIFY(!room->canPrivateWith(presenceUser("v1", "زائر")));
        QVERIFY(!room->canPrivateWith(presenceUser("s1", "مشرفة", "admin")));
        // The switch opens private chat between visitors: v1 was refused two lines earlier, and
        // nothing else has changed since.
        room.seam().presence([&](PresenceData &d) { d.privateEnabled = true; });
        QVERIFY(room->canPrivateWith(presenceUser("v1", "زائر")));
    }

    // The request panel, the music strip and the announcements' and log's pages are made when
    // they first show, each where it would have been made: in its place in the layout, under
    // the widgets made after it, and the room around them as before.
    void rarelyShownPartsAreMadeWhenTheyFirstShow()
    {
        OfflineRoom room(QStringLiteral("me"), QStringLiteral("master"));
        room.seam().presence([&](PresenceData &d) { d.myRole = RoomRole::Admin; });
        StandardRoomView view(room.state.get(), &room.view);
        // The size is well above the 650 limit, so the request panel belongs in the page here and
        // not in a sheet.
        view.resize(890, 700);
        view.show();
        QTest::qWait(20);
        QVERIFY(!view.findChild<RequestPanel *>());
        QVERIFY(!view.findChild<MusicStrip *>());
        QVERIFY(!view.findChild<RoomLineList *>(QStringLiteral("logList")));
        QVERIFY(!view.findChild<RoomLineList *>(QStringLiteral("announcementList")));
        QWidget *stage = view.stage();
        QWidget *chat = view.chatPanel();
        QWidget *grid = view.seatGrid();
        // The positions are copied before anything is added; the widgets move later, and the
        // checks below compare against where they stood.
        const QRect chatBefore = chat->geometry();
        const QRect gridBefore = grid->geometry();

        // Each part needs its own conditions: the strip gets a title and an open card, the request
        // panel both the right to manage requests and its flag in the view. Both are changed in
        // one go, so they may be made in the same refresh.
        room.seam().music([&](MusicData &d) { d.title = QStringLiteral("song"); });
        room.view.setShowMusicPanel(true);
        room.seam().seats([&](SeatsData &d) { d.canManageRequests = true; });
        room.view.setShowRequestPanel(true);
        QTRY_VERIFY(view.findChild<MusicStrip *>() && view.findChild<RequestPanel *>());
        QTest::qWait(20);
        MusicStrip *music = view.findChild<MusicStrip *>();
        RequestPanel *requests = view.findChild<RequestPanel *>();
        QCOMPARE(view.musicStrip(), music);
        QCOMPARE(view.requestPanel(), requests);
        QVERIFY(music->isVisible() && requests->isVisible());
        // The strip between the stage and the chat, which gives it its room.
        QVERIFY(music->geometry().top() >= stage->geometry().bottom());
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. A strip with its
        // top at 100 and a height of 50 has bottom() 149, so the chat must start at 150 plus the
        // layout's spacing.
        QCOMPARE(chat->geometry().top(),
                 music->geometry().bottom() + 1 + chat->parentWidget()->layout()->spacing());
        // The bottom edge has not moved: the chat gives up the height at its top, and nothing
        // below it shifts.
        QCOMPARE(chat->geometry().bottom(), chatBefore.bottom());
        // The panel above the seats, which it pushes down.
        QCOMPARE(requests->parentWidget(), grid->parentWidget());
        QVERIFY(grid->geometry().top() > requests->geometry().bottom());
        QVERIFY(grid->geometry().top() > gridBefore.top());
        // Under what was made after them, as when they were made first.
        const QObjectList column = chat->parentWidget()->children();
        // Qt stacks siblings in the order of children(), the first at the bottom. A widget made
        // late goes to the end of that list and would lie over the older ones unless it is moved
        // below them.
        QVERIFY(column.indexOf(music) < column.indexOf(chat));
        QVERIFY(column.indexOf(music) < column.indexOf(view.dock()));
        const QObjectList content = grid->parentWidget()->children();
        QVERIFY(content.indexOf(requests) < content.indexOf(grid));

        auto *body = view.chatPanel()->tabBody();
        for (const ChatTab tab : {ChatTab::Log, ChatTab::Announcements}) {
            room.view.setActiveTab(tab);
            const char *name = tab == ChatTab::Log ? "logList" : "announcementList";
            QTRY_VERIFY(view.findChild<RoomLineList *>(QString::fromLatin1(name)));
            QTest::qWait(20);
            QWidget *page = body->currentWidget();
            // The cast gives both sides the type QWidget pointer. The page must be another one
            // than the chat area; without this check a tab that failed to switch could go
            // unnoticed.
            QVERIFY(page != static_cast<QWidget *>(view.chatPanel()->chatArea()));
            // With no lines to show, the page may hold either the list or the line that stands in
            // for it, so finding one of them inside the page is enough.
            QVERIFY(page->isAncestorOf(view.findChild<RoomLineList *>(QString::fromLatin1(name))) ||
                    page->isAncestorOf(tab == ChatTab::Log
                                           ? view.chatPanel()->logEmpty()
                                           : view.chatPanel()->announcementsEmpty()));
            // A page added to the stack after the window was laid out must still be given the full
            // area and not keep the size it was created with.
            QCOMPARE(page->geometry(), body->contentsRect());
        }
        room.view.setActiveTab(ChatTab::Public);
        QTRY_COMPARE(body->currentWidget(), static_cast<QWidget *>(view.chatPanel()->chatArea()));
    }

    // The rows give the rule: a title shows the strip to anyone, an open card shows it to staff
    // even without a title, and a title made only of spaces counts as none. The dash means that
    // the test sets no title at all, which differs from setting a blank one.
    void musicStrip_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("panel");
        QTest::addColumn<QString>("title"); // "-": none
        QTest::addColumn<bool>("shown");
        QTest::newRow("staff with the card") << "admin" << true << "-" << true;
        QTest::newRow("visitor with the card, no title") << "visitor" << true << "-" << false;
        QTest::newRow("visitor, a title") << "visitor" << false << "أغنية" << true;
        QTest::newRow("blank title") << "admin" << false << "  " << false;
    }

    void musicStrip()
    {
        QFETCH(QString, role);
        QFETCH(bool, panel);
        QFETCH(QString, title);
        QFETCH(bool, shown);
        OfflineRoom room;
        room.seam().presence([&](PresenceData &d) { d.myRole = roomRoleFromCode(role); });
        room.view.setShowMusicPanel(panel);
        if (title != "-")
            room.seam().music([&](MusicData &d) { d.title = title; });
        QCOMPARE(musicStripShown(*room.state, room.view), shown);
        // Whether the strip is shown is decided by musicStripShown(), outside the widget. The
        // widget is therefore built and checked in each case, also where the room would not show
        // it: its play and add buttons depend only on the role.
        MusicStrip strip(room.state.get());
        strip.show();
        strip.refresh();
        const bool staff = role != "visitor";
        QCOMPARE(strip.playButton()->isVisible(), staff);
        QCOMPARE(strip.addButton()->isVisible(), staff);
        // Without a title the strip falls back to its own name. A blank title comes back
        // unchanged, because judging it empty is left to musicStripShown().
        QCOMPARE(strip.titleText(), title == "-" ? QStringLiteral("TILMO Music") : title);
    }

    void musicVolumeAndMute()
    {
        OfflineRoom room;
        room.seam().presence([&](PresenceData &d) { d.myRole = RoomRole::Admin; });
        // Someone is speaking from the start, so automatic ducking applies as soon as the slider
        // moves.
        room.seam().voice([&](VoiceData &d) { d.activeSpeakers = {QStringLiteral("u1")}; });
        MusicStrip strip(room.state.get());
        strip.refresh();
        // The slider counts in thousandths: 500 gives a volume of 0.5. The room keeps that value
        // as chosen, while the player gets 0.11, which is 22 percent of it, for as long as ducking
        // holds it down.
        strip.volume()->setValue(500);
        QCOMPARE(room->music().volume(), 0.5);
        QTRY_COMPARE(room.seam().musicPlayer()->volume(), 0.11);
        strip.duckButton()->click();
        QVERIFY(!room->music().autoDuck());
        QCOMPARE(room->banners().micNotice(), QStringLiteral("تم إيقاف الخفض التلقائي"));
        // Switching ducking off leaves the lowered volume until the slider moves.
        QCOMPARE(room.seam().musicPlayer()->volume(), 0.11);
        // A slider reports only real changes, and it already stands at 500. Going to 499 first
        // makes the return to 500 count as a move, which sends the full 0.5 to the player now that
        // ducking is off, although u1 is still speaking.
        strip.volume()->setValue(499);
        strip.volume()->setValue(500);
        QTRY_COMPARE(room.seam().musicPlayer()->volume(), 0.5);
        strip.duckButton()->click();
        QCOMPARE(room->banners().micNotice(),
                 QStringLiteral("🎙️ تم تفعيل الخفض التلقائي لصوت "
                                "الأغاني عند "
                                "الكلام"));

        // The seam marks the music as playing without a real song, so that muting has something to
        // stop.
        room.seam().music([&](MusicData &d) { d.playing = true; });
        strip.muteButton()->click();
        QVERIFY(room->music().mutedForMe());
        QTRY_VERIFY(!room->music().playing()); // once the player has stopped
        // Unmuting starts nothing.
        await(room->toggleMusicMutedForMe());
        QVERIFY(!room->music().mutedForMe());
        QVERIFY(!room->music().playing());
        // The strip is brought up to date by hand, and the tip must offer muting again, since it
        // names what the next click does.
        strip.refresh();
        QCOMPARE(strip.muteButton()->toolTip(), QStringLiteral("كتم صوت الأغاني"));
    }
};

// Supplies a main() of its own, so this file builds into a separate test program and cannot be
// linked together with another file that has a QTEST_MAIN.
QTEST_MAIN(TstRoomStandardPanels)
#include "tst_room_standard_panels.moc"
