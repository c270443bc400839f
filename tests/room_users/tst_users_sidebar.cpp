// The desktop users sidebar and the people card's VIP cards: the title's count against the
// filter, the trimmed lower-case search and the field that shows the kept filter, which users
// get cards, the plain rows' microphone circle, where taps, right clicks and long presses go
// (my own row and card included), invite and refresh, only the cards in view animating, and
// screenshots of a sidebar with plain rows and a card of each tier.

#include "platform/base/bidi_text.h"
#include "platform/ui/animation_controller.h"
#include "room/desktop/desktop_users_sidebar.h"
#include "room/room_entry_points.h"
#include "room/standard/music_controls.h"
#include "room/standard/people_list.h"
#include "shell/marquee_text.h"
#include "tests/room_standard/room_window.h"
#include "tests/support/room_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/virtual_clock.h"
#include "vip/vip_online_card.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTest>

using namespace tilmo;
using namespace tilmo::test;

namespace {

// Keeps the arguments the sidebar's actions were called with, one list per kind of action, in call
// order. contextAt and contextFor are filled by the same callback, so equal indexes belong to the
// same call.
struct Recorded
{
    QStringList menus;       // session ids
    QList<QPoint> contextAt; // screen positions
    QStringList contextFor;  // session ids
    // Each entry stays optional, so a call that passes no account can be told apart from one that
    // passes an empty id.
    QList<std::optional<QString>> profiles;
};

// Builds the actions that write into r instead of opening anything. The lambdas hold r by
// reference, so r has to exist whenever one of them runs. Sidebar passes its own member, so a test
// reads the results from s.recorded after a click.
UserListActions recorder(Recorded &r)
{
    UserListActions a;
    a.menu = [&r](const QString &id, const QString &) {
        r.menus << id;
    };
    a.contextMenu = [&r](QPoint at, const PresenceUser &user) {
        r.contextAt << at;
        r.contextFor << user.id();
    };
    a.openProfile = [&r](std::optional<QString> account) {
        r.profiles << account;
    };
    return a;
}

// Replaces the whole presence list and the ready flag; it does not add to what was there. Staging
// a shorter list is how a test makes a user leave, and staging a longer one is how a user joins.
// Tests that call it on a sidebar already showing let the room settle before they look at the
// rows.
void stage(OfflineRoom &room, const QList<PresenceUser> &users, bool ready = true)
{
    room.seam().presence([&](PresenceData &d) {
        d.users = users;
        d.ready = ready;
    });
}

// A sidebar on screen over a staged room.
struct Sidebar
{
    // Declared before bar because the sidebar is built on this room's state and view. Members are
    // destroyed in reverse order, so the room outlives the sidebar.
    OfflineRoom room{QStringLiteral("me")};
    std::unique_ptr<DesktopUsersSidebar> bar;
    Recorded recorded;

    explicit Sidebar(const QList<PresenceUser> &users = {}, bool ready = true, int height = 720)
    {
        // The users are in place before the sidebar is built, so a test starts from a loaded list
        // and needs no reload of its own.
        stage(room, users, ready);
        bar = std::make_unique<DesktopUsersSidebar>(*room.state, room.view);
        bar->setActions(recorder(recorded));
        bar->resize(DesktopUsersSidebar::kWidth, height);
        bar->show();
        // Clicks, gliding and card animation depend on the window being on screen, so the tests
        // wait for exposure before they act.
        QVERIFY(QTest::qWaitForWindowExposed(bar.get()));
        RoomWindow::settle();
    }
    DesktopUsersList *list() const { return bar->list(); }
    // Finds the row among those now listed, so a user hidden by the search gives -1 just as an
    // unknown id does. centreOf passes the result straight to rowRect, so it is meant for ids that
    // are showing.
    int rowOf(const QString &id) const
    {
        for (int i = 0; i < list()->rows().size(); ++i)
            if (list()->rows()[i].id == id)
                return i;
        return -1;
    }
    // Ids in row order, so comparing the list checks the order as well as who passed the filter.
    QStringList shownIds() const
    {
        QStringList ids;
        for (const PeopleRow &r : list()->rows())
            ids << r.id;
        return ids;
    }
    // The point is in the viewport's coordinates, which is why the mouse events that use it are
    // sent to the viewport and not to the sidebar.
    QPoint centreOf(const QString &id) const { return list()->rowRect(rowOf(id)).center(); }
};

// Makes a presence record as the server would send it. id and nickname replace whatever extra
// holds under those keys, while role becomes "visitor" only when extra has no such key. A test
// that needs a record without a role or a nickname must build PresenceUser itself.
PresenceUser user(const QString &id, const QString &nickname, QJsonObject extra = {})
{
    extra.insert("id", id);
    extra.insert("nickname", nickname);
    if (!extra.contains("role"))
        extra.insert("role", "visitor");
    return PresenceUser(extra);
}

} // namespace

// A slot ending in _data supplies the rows for the slot of the same name, which runs once for each
// row. QFETCH finds a column by its variable's name, so a renamed column needs the same change in
// both slots.
class TstUsersSidebar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initAppEnvironment(); }

    void titleBeforeTheFirstLoad()
    {
        // With ready false, an empty list means the users are not known yet, so the title shows
        // the updating text where a loaded room shows a count.
        Sidebar s({}, false);
        QCOMPARE(s.bar->titleText(), QStringLiteral("جارٍ التحديث..."));
        QVERIFY(s.list()->rows().isEmpty());
        QCOMPARE(s.bar->searchField()->placeholderText(), QStringLiteral("ابحث عن متواجد..."));
    }

    // 12 users of whom 3 match: the title counts all, the list keeps the server's order.
    void titleCountsEveryoneWhileTheSearchFilters()
    {
        QList<PresenceUser> users;
        // "ab" occurs at the start of Abby, in capitals in CABIN and in the middle of Rabia. They
        // stand at indexes 1, 4 and 7, hence the ids u1, u4 and u7 below. "ahmad" has an a but no
        // "ab", so it must drop out.
        const QStringList names{"Zed",  "Abby",  "omar", "ahmad", "CABIN", "Lee",
                                "Dana", "Rabia", "Kim",  "Fay",   "Gus",   "Ivo"};
        for (int i = 0; i < names.size(); ++i)
            users << user(QStringLiteral("u%1").arg(i), names[i]);
        Sidebar s(users);
        QCOMPARE(bidi::withoutControls(s.bar->titleText()), QStringLiteral("المتواجدون (12)"));
        QCOMPARE(s.list()->rows().size(), 12);

        // The spaces and capitals are there to be removed: the view state keeps "ab", and that
        // value is what the nicknames are matched against, whatever their own case.
        s.bar->searchField()->setText(QStringLiteral("  AB "));
        RoomWindow::settle();
        QCOMPARE(s.room.view.userSearchQuery(), QStringLiteral("ab"));
        QCOMPARE(s.shownIds(), (QStringList{"u1", "u4", "u7"}));
        QCOMPARE(bidi::withoutControls(s.bar->titleText()), QStringLiteral("المتواجدون (12)"));

        // A nickname that is missing counts as empty: it never matches a query.
        stage(s.room, users + QList<PresenceUser>{PresenceUser(QJsonObject{{"id", "x"}})});
        RoomWindow::settle();
        QCOMPARE(s.shownIds(), (QStringList{"u1", "u4", "u7"}));
        QCOMPARE(bidi::withoutControls(s.bar->titleText()), QStringLiteral("المتواجدون (13)"));
    }

    // The filter outlives the sidebar; a new sidebar's field shows it, so no user is hidden
    // by a query nobody can see.
    void fieldStartsFromTheKeptFilter()
    {
        Sidebar s({user("a", "Abby"), user("b", "Bob")});
        s.bar->searchField()->setText(QStringLiteral("BO"));
        RoomWindow::settle();
        // The old sidebar goes first while s.room.view stays, so the only place the query can
        // survive is the room's view state.
        s.bar.reset();
        s.bar = std::make_unique<DesktopUsersSidebar>(*s.room.state, s.room.view);
        s.bar->show();
        RoomWindow::settle();
        // The field shows the kept form "bo", not the "BO" that was typed, because it is filled
        // from the stored query.
        QCOMPARE(s.bar->searchField()->text(), QStringLiteral("bo"));
        QCOMPARE(s.shownIds(), QStringList{"b"});
        // Clearing the field must also clear the stored query; otherwise Abby would stay hidden
        // behind an empty field.
        s.bar->searchField()->clear();
        RoomWindow::settle();
        QCOMPARE(s.shownIds(), (QStringList{"a", "b"}));
    }

    // Covers both ways to a card: a known vip_tier, whatever the role, and the owner role with no
    // tier at all. The tier is trimmed and lower-cased, so " QUEEN " counts as queen. A master
    // without a tier and the unknown tier "gold" both end as "none", which means a plain row.
    void whoGetsACard_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("tier");
        QTest::newRow("king visitor")
            << QJsonObject{{"vip_tier", "king"}, {"role", "visitor"}} << "king";
        QTest::newRow("owner without tier") << QJsonObject{{"role", "owner"}} << "owner";
        QTest::newRow("queen in capitals") << QJsonObject{{"vip_tier", " QUEEN "}} << "queen";
        QTest::newRow("master without tier") << QJsonObject{{"role", "master"}} << "none";
        QTest::newRow("unknown tier") << QJsonObject{{"vip_tier", "gold"}} << "none";
    }
    // Checks that three things agree for one user: the row's tier, whether the card set holds a
    // card, and the row's height. If they drifted apart, a card would be drawn in a plain row's
    // space, or a tall row would have no card.
    void whoGetsACard()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(QString, tier);
        Sidebar s({user("v", "Vee", extra)});
        const PeopleRow &row = s.list()->rows().first();
        QCOMPARE(row.tier, tier);
        const TilmoVipOnlineCard *card = s.list()->cards().card("v");
        QCOMPARE(card != nullptr, tier != "none");
        QCOMPARE(s.list()->rowRect(0).height(),
                 tier != "none" ? int(vipcard::kOuterHeight) : usersidebar::kPlainHeight);
        // Rows of tier "none" have no card, so there are no fields to compare.
        if (card)
            QCOMPARE(card->fields().tier, tier);
    }

    // The icon and the ring are decided separately. Muted speakers take the icon before anything
    // about the microphone does. The ring still tells the seat: red for a muted seat, gold for an
    // open one, dim off the seats. So seat 3 with both muted and sound_muted set expects
    // headset_off inside a red ring.
    void plainRowMicrophone_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<quint32>("ring");
        const quint32 dim = palette::kTextMuted, red = palette::kDanger, gold = 0xFFFFD700;
        QTest::newRow("listener") << QJsonObject{} << "headphones"
                                  << "مستمع" << dim;
        QTest::newRow("on the mic") << QJsonObject{{"seat_no", 2}} << "mic"
                                    << "على المايك" << gold;
        // Either flag is enough to mute: muted set to true wins although mic_muted says false.
        QTest::newRow("staff muted, mic_muted false")
            << QJsonObject{{"seat_no", 2}, {"muted", true}, {"mic_muted", false}} << "mic_off"
            << "المايك مكتوم" << red;
        QTest::newRow("own mic muted")
            << QJsonObject{{"seat_no", 1}, {"mic_muted", true}} << "mic_off"
            << "المايك مكتوم" << red;
        // A seat_no that is present but null must read as no seat, not as seat 0, so the user is a
        // listener.
        QTest::newRow("seat null is off the seats")
            << QJsonObject{{"seat_no", QJsonValue::Null}} << "headphones"
            << "مستمع" << dim;
        QTest::newRow("speakers muted on a seat")
            << QJsonObject{{"seat_no", 3}, {"sound_muted", true}} << "headset_off"
            << "السماعات مكتومة" << gold;
        QTest::newRow("speakers muted, muted seat")
            << QJsonObject{{"seat_no", 3}, {"muted", true}, {"sound_muted", true}} << "headset_off"
            << "السماعات مكتومة" << red;
        QTest::newRow("speakers muted off the seats")
            << QJsonObject{{"sound_muted", true}} << "headset_off"
            << "السماعات مكتومة" << dim;
    }
    void plainRowMicrophone()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(QString, icon);
        QFETCH(QString, tip);
        QFETCH(quint32, ring);
        Sidebar s({user("p", "Pat", extra)});
        const auto look = DesktopUsersList::micLook(s.list()->rows().first());
        QCOMPARE(look.icon, icon);
        QCOMPARE(look.ring, QColor::fromRgba(ring));
        // The tooltip is asked for at the centre of the microphone part that plainParts lays out
        // over the row's real rectangle. This ties the hover area to the same geometry, so moving
        // one without the other fails here.
        const auto parts = DesktopUsersList::plainParts(s.list()->rows().first(),
                                                        QRectF(s.list()->rowRect(0)), true);
        QCOMPARE(s.list()->toolTipAt(parts.mic.center().toPoint()), tip);
    }

    // A missing role gives the visitor's title, and a code with no title of its own is shown as it
    // is, in white. The premium badge belongs to "master" alone among these rows, so a colour of
    // one's own does not bring a badge: female_master has the colour and no badge.
    void plainRowTexts_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("premium");
        QTest::addColumn<QColor>("color");
        QTest::newRow("role missing is a visitor") << QJsonObject{{"role", QJsonValue::Undefined}}
                                                   << "Visitor" << false << QColor(Qt::white);
        QTest::newRow("master") << QJsonObject{{"role", "master"}} << "Room Master" << true
                                << QColor::fromRgba(0xFFFF9800);
        QTest::newRow("other masters have no badge")
            << QJsonObject{{"role", "female_master"}} << "Lady Master" << false
            << QColor::fromRgba(0xFFFF69B4);
        QTest::newRow("a code without a title shows itself")
            << QJsonObject{{"role", "dj"}} << "dj" << false << QColor(Qt::white);
    }
    void plainRowTexts()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(QString, title);
        QFETCH(bool, premium);
        QFETCH(QColor, color);
        // The record is built by hand because user() would fill in the visitor role and hide the
        // missing-role case.
        QJsonObject record{{"id", "p"}, {"nickname", "Pat"}};
        // Undefined stands for an absent key, so it is skipped and the first data row ends up with
        // no role in its record.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            if (!it.value().isUndefined())
                record.insert(it.key(), it.value());
        Sidebar s({PresenceUser(record)});
        const PeopleRow &row = s.list()->rows().first();
        QCOMPARE(DesktopUsersList::roleTitle(row), title);
        QCOMPARE(DesktopUsersList::hasPremiumBadge(row), premium);
        QCOMPARE(DesktopUsersList::roleColor(row), color);
    }

    // A name too long for its row glides back and forth while the row is in view; a short one
    // stays put.
    void longNamesGlide()
    {
        // Gliding needs animations switched on. The inner block makes the sidebar and the virtual
        // clock go away before the mode is set back to Off.
        ui::AnimationController::setMode(ui::AnimationController::Mode::Normal);
        {
            // Created before the sidebar so that the sidebar's animations run on virtual time from
            // the start, and the clock is still there when the sidebar is destroyed.
            VirtualAnimationClock clock;
            Sidebar s({user("l", "زائر لطيف باسم طويل جدا جدا لا ينتهي أبدا"), user("b", "Bob")});
            // Lays out the row over the rectangle it has in the list, since whether a name glides
            // depends on the width left for it.
            const auto partsOf = [&](int i) {
                return DesktopUsersList::plainParts(s.list()->rows()[i],
                                                    QRectF(s.list()->rowRect(i)), true);
            };
            QVERIFY(DesktopUsersList::nameGlides(s.list()->rows()[0], partsOf(0)));
            QVERIFY(!DesktopUsersList::nameGlides(s.list()->rows()[1], partsOf(1)));
            QVERIFY(s.list()->gliding());
            // That is 470 ms: ten periods of 45 ms and 20 ms more, too little for an eleventh. The
            // offset should then be about ten times kStep, and the 1.3 margin leaves room for a
            // small difference in timing.
            clock.advance(std::chrono::milliseconds(10 * 45 + 20));
            QVERIFY(std::abs(s.list()->glideOffset("l") - 10 * DesktopMarqueeText::kStep) < 1.3);
            QCOMPARE(s.list()->glideOffset("b"), 0.0);

            s.bar->hide();
            QVERIFY(!s.list()->gliding());
            // Read after hiding, so the later comparison shows that 500 ms of virtual time move
            // nothing while the sidebar is out of sight. The glide also keeps its place instead of
            // jumping back to the start.
            const qreal held = s.list()->glideOffset("l");
            clock.advance(std::chrono::milliseconds(500));
            QCOMPARE(s.list()->glideOffset("l"), held);
        }
        ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
    }

    // The standard people card's long names glide too, only while in view; a short one stays
    // put, and a row's name is drawn once, where the glide has it.
    void peopleCardLongNamesGlide()
    {
        ui::AnimationController::setMode(ui::AnimationController::Mode::Normal);
        {
            VirtualAnimationClock clock;
            OfflineRoom room(QStringLiteral("me"));
            // Two long names, one Arabic and one Latin, are laid out right to left. Both are
            // expected at plus ten steps, so the script of a name must not change the sign or the
            // pace of its glide.
            stage(room, {user("l", "زائر لطيف باسم طويل جدا جدا لا ينتهي أبدا أبدا"),
                         user("n", "Nova the very long latin nickname here"), user("b", "Bob")});
            PeopleCard card(room.state.get());
            card.setLayoutDirection(Qt::RightToLeft);
            card.resize(300, 400);
            card.show();
            QVERIFY(QTest::qWaitForWindowExposed(&card));
            QListView *view = card.view();
            // Uses visualRect, which is in viewport coordinates, so the same parts can later cut
            // the names out of the viewport's grabbed image.
            auto partsOf = [&](int i) {
                return PeopleDelegate::parts(card.model()->row(i),
                                             view->visualRect(card.model()->index(i)), true);
            };
            int longRow = -1;
            int latinRow = -1;
            int shortRow = -1;
            // Rows are looked up by id so that the test does not depend on the card's order. The
            // conditional picks which variable to assign, and whatever is neither "l" nor "n"
            // lands in shortRow. That works for exactly these three users; a fourth would need its
            // own case.
            for (int i = 0; i < card.model()->rowCount(); ++i) {
                const QString id = card.model()->row(i).id;
                (id == "l" ? longRow : id == "n" ? latinRow : shortRow) = i;
            }
            QVERIFY(PeopleDelegate::nameGlides(card.model()->row(longRow), partsOf(longRow)));
            QVERIFY(PeopleDelegate::nameGlides(card.model()->row(latinRow), partsOf(latinRow)));
            QVERIFY(!PeopleDelegate::nameGlides(card.model()->row(shortRow), partsOf(shortRow)));
            QVERIFY(card.gliding());
            // Taken before the clock advances. Time is virtual, so the difference from the second
            // grab comes from those 470 ms and not from how long the test took.
            const QImage before = view->viewport()->grab().toImage();
            clock.advance(std::chrono::milliseconds(10 * 45 + 20));
            QVERIFY(std::abs(card.glideOffset("l") - 10 * DesktopMarqueeText::kStep) < 1.3);
            QVERIFY(std::abs(card.glideOffset("n") - 10 * DesktopMarqueeText::kStep) < 1.3);
            QCOMPARE(card.glideOffset("b"), 0.0);
            // The long name moved on screen; the short one's row did not change.
            const QImage after = view->viewport()->grab().toImage();
            const QRect longName = partsOf(longRow).name.toAlignedRect();
            const QRect shortName = partsOf(shortRow).name.toAlignedRect();
            QVERIFY(before.copy(longName) != after.copy(longName));
            QCOMPARE(before.copy(shortName), after.copy(shortName));

            card.hide();
            QVERIFY(!card.gliding());
            const qreal held = card.glideOffset("l");
            clock.advance(std::chrono::milliseconds(500));
            QCOMPARE(card.glideOffset("l"), held);
        }
        ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
    }

    // Taps: the member sheet for others, nothing of mine for my plain row (the member sheet
    // opens nothing for my own id), my profile for my own card; the profile button only with an
    // account id.
    void tapsGoWhereTheyShould()
    {
        // One user for each path: my plain row, another's plain row, a card with an account id and
        // a card without one. The recorded lists grow through the whole test, so each check names
        // everything tapped up to then.
        Sidebar s({user("me", "Me"), user("p", "Pat"),
                   user("k", "King", {{"vip_tier", "king"}, {"account_id", 41}}),
                   user("q", "Queen", {{"vip_tier", "queen"}})});
        auto &r = s.recorded;
        QTest::mouseClick(s.list()->viewport(), Qt::LeftButton, {}, s.centreOf("p"));
        QCOMPARE(r.menus, QStringList{"p"});

        const QRect king = s.list()->rowRect(s.rowOf("k"));
        const auto kg = s.list()->cards().card("k")->geometry(QRectF(king));
        // Aims at the middle of the card's width, 5 px above the bottom of its body, so the tap
        // counts for the card itself. The profile button gets its own click afterwards.
        QTest::mouseClick(s.list()->viewport(), Qt::LeftButton, {},
                          QPoint(int(kg.body.center().x()), int(kg.body.bottom()) - 5));
        QCOMPARE(r.menus, (QStringList{"p", "k"}));
        QTest::mouseClick(s.list()->viewport(), Qt::LeftButton, {}, kg.profile.center().toPoint());
        // The numeric account_id 41 reaches the action as the string "41".
        QCOMPARE(r.profiles, (QList<std::optional<QString>>{QStringLiteral("41")}));

        // No account id: no profile button, and the avatar runs the tap action.
        const TilmoVipOnlineCard *queen = s.list()->cards().card("q");
        QVERIFY(!queen->fields().onProfile);
        const QRect q = s.list()->rowRect(s.rowOf("q"));
        QTest::mouseClick(s.list()->viewport(), Qt::LeftButton, {},
                          queen->geometry(QRectF(q)).avatar.center().toPoint());
        QCOMPARE(r.menus, (QStringList{"p", "k", "q"}));
        QCOMPARE(r.profiles.size(), 1);

        // My own plain row goes to the member sheet, which opens nothing for my own id.
        QTest::mouseClick(s.list()->viewport(), Qt::LeftButton, {}, s.centreOf("me"));
        QCOMPARE(r.menus.last(), QStringLiteral("me"));
        QVERIFY(r.profiles.size() == 1);
    }

    void myOwnCardOpensMyProfile()
    {
        // The account id is a string here and a number in the test above; both forms have to reach
        // the profile action as text.
        Sidebar s({user("me", "Me", {{"vip_tier", "queen"}, {"account_id", "7"}})});
        QVERIFY(s.list()->rows().first().mine);
        QTest::mouseClick(s.list()->viewport(), Qt::LeftButton, {},
                          s.list()->rowRect(0).center() + QPoint(-40, 20));
        // A tap on my own card must not reach the member sheet as well, so the menus stay empty
        // and the profile is the only thing opened.
        QCOMPARE(s.recorded.menus, QStringList());
        QCOMPARE(s.recorded.profiles, (QList<std::optional<QString>>{QStringLiteral("7")}));
    }

    void rightClickAndLongPressOpenTheContextMenu_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("plain row") << "p";
        QTest::newRow("VIP card") << "k";
    }
    // Both gestures are sent to the same point of the same row, so a plain row and a card must
    // lead to the same context menu for that user.
    void rightClickAndLongPressOpenTheContextMenu()
    {
        QFETCH(QString, id);
        Sidebar s({user("p", "Pat"), user("k", "King", {{"vip_tier", "king"}})});
        QWidget *vp = s.list()->viewport();
        const QPoint at = s.centreOf(id);
        QTest::mouseClick(vp, Qt::RightButton, {}, at);
        QCOMPARE(s.recorded.contextFor, QStringList{id});
        // The action receives a screen position, while the click was given in viewport
        // coordinates, hence the mapping.
        QCOMPARE(s.recorded.contextAt.first(), vp->mapToGlobal(at));
        QVERIFY(s.recorded.menus.isEmpty());

        longPressAt(vp, at);
        QCOMPARE(s.recorded.contextFor, (QStringList{id, id}));
        // The release after a long press is not a tap as well.
        QVERIFY(s.recorded.menus.isEmpty());
    }

    void inviteCopiesAndRefreshReloads()
    {
        Sidebar s({user("p", "Pat")});
        // One click has two results: the clipboard receives the same text that inviteText()
        // returns, and a single snack bar says it was copied.
        s.bar->inviteButton()->click();
        const QString text =
            QStringLiteral("انضم معايا في غرفة Velora Lounge على تطبيق TILMO – rid oduv!");
        QCOMPARE(s.bar->inviteText(), text);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        QCOMPARE(s.room.screen.snackBars, QStringList{"تم نسخ رسالة الدعوة للغرفة"});

        QCOMPARE(s.bar->inviteButton()->text(), QStringLiteral("دعوة"));
        QCOMPARE(s.bar->refreshButton()->text(), QStringLiteral("تحديث"));
    }

    void refreshAsksForThePresenceList()
    {
        // Builds its own client instead of using Sidebar because the check counts what was emitted
        // on the client's channel.
        auto client = offlineRoom(QStringLiteral("me"), fastConfig());
        RoomViewState view;
        DesktopUsersSidebar bar(*client->state, view);
        bar.show();
        // The first load sends a request too. Waiting for it to finish before counting keeps that
        // request from being taken for the one refresh sends.
        waitUntil([&] { return !RoomTestSeam(*client->state).presenceLoading(); });
        const auto asked = [&] {
            return client->channel->emitted.count("presence:list");
        };
        const qsizetype before = asked();
        bar.refreshButton()->click();
        // Exactly one request more than before: one press must ask once. It is waited for, so the
        // request need not go out inside click() itself.
        QVERIFY(waitUntil([&] { return asked() == before + 1; }));
    }

    // 200 users of whom 20 have cards: only the cards in view animate, scrolling moves that
    // set, and a hidden sidebar animates none.
    void onlyCardsInViewAnimate()
    {
        QList<PresenceUser> users;
        // Indexes divisible by ten get a tier: u0, u10 and so on up to u190, which makes the 20
        // cards counted below.
        for (int i = 0; i < 200; ++i)
            users << user(QStringLiteral("u%1").arg(i), QStringLiteral("User %1").arg(i),
                          i % 10 == 0 ? QJsonObject{{"vip_tier", "king"}} : QJsonObject{});
        Sidebar s(users, true, 600);
        TilmoVipCardSet &cards = s.list()->cards();
        QCOMPARE(cards.size(), 20);
        // Asks each tenth user's card directly, so every one of the 20 must still exist. It cannot
        // be called once u190 has been removed, which is why the end of the test checks the set's
        // size instead.
        auto animatingIds = [&] {
            QStringList ids;
            for (int i = 0; i < 200; i += 10)
                if (cards.card(QStringLiteral("u%1").arg(i))->active())
                    ids << QStringLiteral("u%1").arg(i);
            return ids;
        };
        // Nine plain rows after each card: the next card is always out of a 600 high view.
        QCOMPARE(animatingIds(), QStringList{"u0"});

        // Near the end of the list u190 has nine plain rows below it and u180 is ten rows up, so
        // again a single card is in view.
        s.list()->scrollToRow(190);
        QCoreApplication::processEvents();
        const QStringList end = animatingIds();
        QCOMPARE(end, QStringList{"u190"});

        s.bar->hide();
        QCOMPARE(cards.animating(), 0);
        // Showing the sidebar again must restart the card at the current scroll position, not the
        // one at the top.
        s.bar->show();
        QCoreApplication::processEvents();
        QCOMPARE(animatingIds(), end);

        // A presence reload with the same users keeps the same cards.
        const TilmoVipOnlineCard *first = cards.card("u190");
        stage(s.room, users);
        RoomWindow::settle();
        QCOMPARE(cards.card("u190"), first);
        // A user who leaves takes the card along.
        users.removeAt(190);
        stage(s.room, users);
        RoomWindow::settle();
        QCOMPARE(cards.size(), 19);
        QVERIFY(!cards.card("u190"));
    }

    // The standard people card draws VIP users as cards too: my own card opens my profile,
    // another's the member sheet, the profile button that user's profile.
    void peopleCardShowsCards()
    {
        OfflineRoom room(QStringLiteral("me"));
        stage(room,
              {user("me", "Me", {{"vip_tier", "owner"}, {"account_id", 1}}),
               user("k", "King", {{"vip_tier", "king"}, {"account_id", 2}}), user("p", "Pat")});
        PeopleCard card(room.state.get());
        card.resize(320, 500);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QCOMPARE(card.cards()->size(), 2);
        // Both cards fit into the 500 px height, so both run; hiding the card later must bring the
        // count to 0.
        QCOMPARE(card.cards()->animating(), 2);
        QListView *view = card.view();
        // The staged order puts my card at row 0 and King at row 1. The tap on row 0 further down
        // relies on the same order.
        const QRect king = view->visualRect(card.model()->index(1));
        QCOMPARE(king.height(), int(vipcard::kOuterHeight));
        const auto g = card.cards()->card("k")->geometry(QRectF(king));
        // Both go to the profile opener, which opens over the room's window: this room has
        // none, so nothing shows, and nothing says the feature is missing.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, g.profile.center().toPoint());
        card.tapRow(0);
        // Gives anything queued by the two taps time to run, so a late snack bar would still be
        // caught.
        QTest::qWait(20);
        QVERIFY(room.screen.snackBars.isEmpty());
        const QString fault = checkScreenshot(&card, QStringLiteral("people_card_vip"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        card.hide();
        QCOMPARE(card.cards()->animating(), 0);
    }

    void screenshots()
    {
        // The order matters because the regions below are picked by index: row 0 is the owner's
        // card and row 3 is my plain row. The first three users get cards, the owner through the
        // role and the other two through their tiers. A user inserted ahead of these rows would
        // shift what is compared.
        QList<PresenceUser> users{
            user("o", "المالك", {{"role", "owner"}, {"account_id", 1}, {"seat_no", 1}}),
            user("k", "Nova King",
                 {{"vip_tier", "king"},
                  {"profile_theme", "imperial_gold"},
                  {"account_id", 2},
                  {"hand_raised_at", "2026-01-01T10:00:00Z"},
                  {"seat_no", 2},
                  {"mic_muted", true}}),
            user("q", "ملكة الليل",
                 {{"vip_tier", "queen"}, {"user_status", "eating"}, {"sound_muted", true}}),
            user("me", "أنا", {{"avatar", 4}}),
            user("m", "Room Master", {{"role", "master"}, {"seat_no", 3}, {"avatar", 12}}),
            user("a", "مشرف",
                 {{"role", "admin"},
                  {"user_status", "busy"},
                  {"avatar", 20},
                  {"hand_raised_at", "2026-01-01T10:01:00Z"}}),
            user("v", "زائر لطيف باسم طويل جدا جدا", {{"sound_muted", true}, {"avatar", 7}}),
            user("f", "Lady", {{"role", "female_master"}, {"seat_no", 4}, {"muted", true}}),
        };
        Sidebar s(users, true, 760);
        // checkScreenshot takes regions in the sidebar's coordinates. Row rectangles are relative
        // to the list's viewport, so they are moved by the viewport's position inside the sidebar.
        // The returned text is empty on success and otherwise becomes the failure message.
        const QString fault = checkScreenshot(
            s.bar.get(), QStringLiteral("desktop_users_sidebar"),
            {{s.bar->crownRect()},
             {regionOf(s.bar->searchField(), s.bar.get())},
             {s.list()->rowRect(0).translated(s.list()->viewport()->mapTo(s.bar.get(), QPoint()))},
             {s.list()->rowRect(3).translated(s.list()->viewport()->mapTo(s.bar.get(), QPoint())),
              QColor::fromRgba(0xFF3A1E5C), 60}});
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

// The Q_OBJECT class is defined in this source file, so its meta-object code has to be included
// here, after the class, for the test slots to be found and linked.
QTEST_MAIN(TstUsersSidebar)
#include "tst_users_sidebar.moc"
