// The seat tile's rules (who sits, mute and lock as only the boolean true, role, avatar clamp,
// tier, crown, name, custom picture address), what a tap does in each seat state, the
// speaking clocks the grid keeps per occupant, and the grid's right-to-left geometry.

#include "platform/base/assets.h"
#include "platform/base/config.h"
#include "platform/io/network_image.h"
#include "platform/ui/animation_controller.h"
#include "room/room_widgets.h"
#include "room/seat_effect_sprites.h"
#include "room/standard/room_dock.h"
#include "room/standard/seat_grid.h"
#include "room/standard/standard_room_view.h"
#include "room/state/room_roles.h"
#include "shell/look_helpers.h"
#include "tests/room_standard/room_window.h"
#include "tests/support/colour_checks.h"
#include "vip/speaking_aura.h"
#include "vip/vip_avatar.h"

#include <QJsonDocument>
#include <QPainter>
#include <QPixmapCache>
#include <QScopeGuard>
#include <QSet>

using namespace tilmo;
using namespace tilmo::test;

namespace {
// JSON written with single quotes, which no text here contains.
QJsonObject obj(const char *json)
{
    // Text that does not parse gives an empty object and no error, so a typo in a row shows up
    // only as a failed expectation further on.
    return QJsonDocument::fromJson(QByteArray(json).replace('\'', '"')).object();
}

// A queen VIP, "u1", speaking on the first of two seats.
void seatSpeakingQueen(OfflineRoom &room)
{
    room.seam().presence([&](PresenceData &d) {
        d.users = {presenceUser("u1", "نجم", "admin", {{"vip_tier", "queen"}})};
    });
    room.seam().seats([&](SeatsData &d) {
        d.seats = {seatEntry(1, QStringLiteral("u1")), seatEntry(2)};
    });
    // The speaker is named by session id, the same "u1" that presence and the first seat carry;
    // the three have to agree for the tile to count as a speaking VIP.
    room.seam().voice([&](VoiceData &d) { d.activeSpeakers = {QStringLiteral("u1")}; });
}

// That queen's seat grid over its underlay in a 700 wide window, not yet shown.
struct QueenGrid
{
    // The room stands before the host so that it is destroyed after it: the host deletes the grid,
    // its child, while the state the grid points to is still alive.
    OfflineRoom room;
    QWidget host;
    RoomUnderlay *underlay = nullptr;
    SeatGrid *grid = nullptr;

    QueenGrid()
    {
        seatSpeakingQueen(room);
        host.resize(700, 300);
        // Created before the grid, the underlay lies beneath it, as later siblings stack on top.
        // The effects are painted here, so the repaint test counts paint events on this widget and
        // not on the grid.
        underlay = new RoomUnderlay(&host);
        underlay->setGeometry(host.rect());
        grid = new SeatGrid(room.state.get(), &host);
        grid->setUnderlay(underlay);
        grid->setWindowWidth(700);
        grid->refresh();
        // The grid starts 40 below the host's top and takes the height it asks for at this width,
        // while the underlay fills the whole host.
        grid->setGeometry(0, 40, 700, grid->heightForWidth(700));
    }
};
} // namespace

// The largest difference of any channel between two pictures of one size.
int largestDifference(const QImage &a, const QImage &b)
{
    // Both pictures must have the same size and a 32-bit format, since the scan lines are read as
    // QRgb and the bounds come from the first picture alone. For premultiplied images the stored,
    // premultiplied channels are compared.
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *ra = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            most = std::max(
                {most, std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                 std::abs(qBlue(ra[x]) - qBlue(rb[x])), std::abs(qAlpha(ra[x]) - qAlpha(rb[x]))});
    }
    return most;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    // The counter only borrows the int, so the int has to outlive it; the tests declare it first.
    // The filter goes away with the counter, as Qt drops a destroyed filter object by itself.
    PaintCounter(QWidget *target, int *count)
        : count_(count)
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++*count_;
        // Returning false passes the event on, so the widget still paints while it is being
        // counted.
        return false;
    }

private:
    int *count_;
};

// Most checks fill an offline room through its seam and then ask either the pure tile functions
// (seatTileLook, seatTapAction) or a real SeatGrid about it. Grid tests set the window width and
// call refresh() before they read anything, and call refresh() again after changing the seats or
// speakers.
class TstRoomStandardSeatGrid : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { initAppEnvironment(); }

    void avatarClamp_data()
    {
        QTest::addColumn<QJsonValue>("avatar");
        QTest::addColumn<int>("number");
        // The picture number is kept within 1 to 34: 0 and −3 rise to 1, 99 falls to 34. Text
        // holding a number is read as that number, and other text or null ends at 1.
        QTest::newRow("0") << QJsonValue(0) << 1;
        QTest::newRow("99") << QJsonValue(99) << 34;
        QTest::newRow("abc") << QJsonValue("abc") << 1;
        QTest::newRow("none") << QJsonValue(QJsonValue::Null) << 1;
        QTest::newRow("text 12") << QJsonValue("12") << 12;
        QTest::newRow("-3") << QJsonValue(-3) << 1;
    }

    void avatarClamp()
    {
        QFETCH(QJsonValue, avatar);
        QFETCH(int, number);
        OfflineRoom room;
        room.seam().presence([&](PresenceData &d) {
            d.users = {presenceUser("u1", "رامي", "admin", {{"avatar", avatar}})};
        });
        // The seat's own avatar counts only when the occupant has none.
        const SeatEntry seat = seatEntry(1, QStringLiteral("u1"), {{"avatar", 7}});
        const SeatTileLook look = seatTileLook(*room.state, seat);
        // Only a null avatar lets the seat's 7 through. "abc" is a value all the same, so the
        // occupant's bad text gives 1 and not the seat's number.
        QCOMPARE(look.avatar, avatar.isNull() ? 7 : number);
        // With nobody present the seat's own avatar is used, and it has to go through the same
        // clamp.
        room.seam().presence([&](PresenceData &d) { d.users.clear(); });
        QCOMPARE(seatTileLook(*room.state, seatEntry(1, QStringLiteral("u1"), {{"avatar", avatar}}))
                     .avatar,
                 number);
    }

    void flagsCountOnlyAsTrue_data()
    {
        QTest::addColumn<QJsonObject>("seat");
        QTest::addColumn<bool>("micOn");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("shownMuted");
        QTest::newRow("free") << obj("{'seat_no':1,'session_id':null}") << false << false << false;
        QTest::newRow("locked") << obj("{'seat_no':1,'session_id':null,'locked':true}") << false
                                << true << false;
        QTest::newRow("locked as text")
            << obj("{'seat_no':1,'session_id':null,'locked':'true'}") << false << false << false;
        // A staff mute shows even though my microphone is on, because the seat is not mine. The
        // text 'true' in the next row does not mute.
        QTest::newRow("staff mute")
            << obj("{'seat_no':2,'session_id':'u1','muted':true}") << true << false << true;
        QTest::newRow("mute as text")
            << obj("{'seat_no':2,'session_id':'u1','muted':'true'}") << true << false << false;
        // "me" is the room's own session id. My microphone being off marks my seat as muted
        // without a flag on the seat, while the last row shows that it leaves another person's
        // seat alone.
        QTest::newRow("my seat, mic off")
            << obj("{'seat_no':3,'session_id':'me'}") << false << false << true;
        QTest::newRow("my seat, mic on")
            << obj("{'seat_no':3,'session_id':'me'}") << true << false << false;
        QTest::newRow("other seat, my mic off")
            << obj("{'seat_no':3,'session_id':'u1'}") << false << false << false;
    }

    void flagsCountOnlyAsTrue()
    {
        QFETCH(QJsonObject, seat);
        QFETCH(bool, micOn);
        QFETCH(bool, locked);
        QFETCH(bool, shownMuted);
        OfflineRoom room;
        room.seam().voice([&](VoiceData &d) { d.micOn = micOn; });
        const SeatTileLook look = seatTileLook(*room.state, SeatEntry(seat));
        QCOMPARE(look.locked, locked);
        QCOMPARE(look.shownMuted, shownMuted);
    }

    void roleTierCrownAndName_data()
    {
        QTest::addColumn<QJsonObject>("seat");
        QTest::addColumn<QJsonObject>("occupant"); // empty: not present
        QTest::addColumn<QString>("role");
        QTest::addColumn<quint32>("aura");
        QTest::addColumn<QString>("tier");
        QTest::addColumn<bool>("crown");
        QTest::addColumn<QString>("name");
        // The gold aura belongs to a role the app does not know. The same seat is drawn with the
        // visitor role, whose own aura is white, so the aura must be chosen from the raw role text
        // and not from the role after its fallback.
        const quint32 gold = 0xFFFFD56B;
        QTest::newRow("visitor")
            << obj("{'seat_no':1,'session_id':'u1','nickname':'سلمى','role':'visitor'}")
            << QJsonObject() << "visitor" << 0xFFFFFFFFu << "none" << false << "سلمى";
        QTest::newRow("unknown role draws as visitor, aura gold")
            << obj("{'seat_no':1,'session_id':'u1'}")
            << obj("{'id':'u1','nickname':'دي جي','role':'dj'}") << "visitor" << gold << "none"
            << false << "دي جي";
        QTest::newRow("master without tier has the crown")
            << obj("{'seat_no':1,'session_id':'u1','role':'master'}") << QJsonObject() << "master"
            << 0xFFFF9800u << "none" << true << "";
        QTest::newRow("male master without tier")
            << obj("{'seat_no':1,'session_id':'u1'}")
            << obj("{'id':'u1','nickname':'خالد','role':'male_master','vip_tier':'none'}")
            << "male_master" << 0xFFFF3030u << "none" << true << "خالد";
        // The crown is for a master or male master whose tier is none; the king tier takes it
        // away. With an owner the role itself gives the tier, so there is no crown there either.
        QTest::newRow("master with a tier has none")
            << obj("{'seat_no':1,'session_id':'u1'}")
            << obj("{'id':'u1','nickname':'علي','role':'master','vip_tier':'king'}") << "master"
            << 0xFFFF9800u << "king" << false << "علي";
        QTest::newRow("presence wins for role and tier, the seat for the name")
            << obj("{'seat_no':1,'session_id':'u1','nickname':'من "
                   "المقعد','role':'visitor','vip_tier':'none'}")
            << obj("{'id':'u1','nickname':'من الحضور','role':'admin','vip_tier':'queen'}")
            << "admin" << 0xFF2196FFu << "queen" << false << "من المقعد";
        QTest::newRow("owner role is owner tier")
            << obj("{'seat_no':1,'session_id':'u1','role':'owner'}") << QJsonObject() << "owner"
            << 0xFFFFD700u << "owner" << false << "";
        // The seat has the text "5" and presence the number 5, which are different JSON values.
        // The occupant is therefore not found, and the role stays the seat's visitor instead of
        // presence's admin.
        QTest::newRow("ids compared as they came")
            << obj("{'seat_no':1,'session_id':'5','role':'visitor'}")
            << obj("{'id':5,'nickname':'رقم','role':'admin'}") << "visitor" << 0xFFFFFFFFu << "none"
            << false << "";
        // Neither the seat nor presence gives a role here, so it comes from the super_admin the
        // room was opened with. The aura expected is still 0xFFFFFFFF.
        QTest::newRow("my seat takes my sign-in role")
            << obj("{'seat_no':1,'session_id':'me'}") << QJsonObject() << "super_admin"
            << 0xFFFFFFFFu << "none" << false << "";
    }

    void roleTierCrownAndName()
    {
        QFETCH(QJsonObject, seat);
        QFETCH(QJsonObject, occupant);
        QFETCH(QString, role);
        QFETCH(quint32, aura);
        QFETCH(QString, tier);
        QFETCH(bool, crown);
        QFETCH(QString, name);
        OfflineRoom room(QStringLiteral("me"), QStringLiteral("super_admin"));
        // An empty object in the table stands for an occupant who is not in presence, so the list
        // is left empty instead of holding a user without an id.
        if (!occupant.isEmpty())
            room.seam().presence([&](PresenceData &d) { d.users = {PresenceUser(occupant)}; });
        const SeatTileLook look = seatTileLook(*room.state, SeatEntry(seat));
        QCOMPARE(roomRoleCode(look.role), role);
        // The role colour is compared with the app's own table and may change there freely; the
        // aura colours are written out in the rows and have to be updated by hand.
        QCOMPARE(look.roleColor, roomRoleColors.value(look.role).value());
        QCOMPARE(look.auraColor.rgba(), aura);
        QCOMPARE(look.tier, tier);
        QCOMPARE(look.crown, crown);
        QCOMPARE(look.name, name);
        QCOMPARE(look.vipForm(), tier != QLatin1String("none"));
        // An occupant is reported only when the ids match in type as well as in text, which the
        // row with the number 5 relies on.
        QCOMPARE(look.occupant.has_value(),
                 !occupant.isEmpty() && occupant.value("id") == seat.value("session_id"));
    }

    void customAvatarAddress_data()
    {
        QTest::addColumn<QJsonObject>("seat");
        QTest::addColumn<QJsonObject>("occupant");
        QTest::addColumn<QString>("address"); // after the backend's base, or whole
        QTest::newRow("occupant's path")
            << obj("{'seat_no':1,'session_id':'u1','custom_avatar_url':'/seat.png'}")
            << obj("{'id':'u1','role':'admin','vip_tier':'queen','custom_avatar_url':'/uploads/"
                   "a.png'}")
            << "/uploads/a.png";
        // The seat's path comes without a leading slash, and one has to be put between the
        // backend's base and the path. This row also covers the fall back from an occupant without
        // a picture to the seat.
        QTest::newRow("the seat's when the occupant has none")
            << obj("{'seat_no':1,'session_id':'u1','custom_avatar_url':'uploads/b.png'}")
            << obj("{'id':'u1','role':'admin','vip_tier':'king'}") << "/uploads/b.png";
        QTest::newRow("a whole address stays")
            << obj("{'seat_no':1,'session_id':'u1'}")
            << obj("{'id':'u1','vip_tier':'king','custom_avatar_url':'https://cdn.example/c.png'}")
            << "https://cdn.example/c.png";
        QTest::newRow("none: the built-in picture")
            << obj("{'seat_no':1,'session_id':'u1'}") << obj("{'id':'u1','vip_tier':'king'}") << "";
    }

    void customAvatarAddress()
    {
        QFETCH(QJsonObject, seat);
        QFETCH(QJsonObject, occupant);
        QFETCH(QString, address);
        OfflineRoom room;
        room.seam().presence([&](PresenceData &d) { d.users = {PresenceUser(occupant)}; });
        const SeatTileLook look = seatTileLook(*room.state, SeatEntry(seat));
        // The tile look carries the address as the server sent it; photoUrl joins it to the base
        // address given in the look. A change to either half shows up in this test.
        const QString url = TilmoVipAvatar::photoUrl(
            VipAvatarLook{look.tier, look.avatar, look.customAvatarUrl, backendBaseUrl(), 60});
        if (address.isEmpty())
            QVERIFY(url.isEmpty());
        else if (address.startsWith("https://"))
            QCOMPARE(url, address);
        else
            QCOMPARE(url, backendBaseUrl() + address);
    }

    void tapBySeatState_data()
    {
        QTest::addColumn<QJsonObject>("seat");
        QTest::addColumn<QString>("access");
        QTest::addColumn<bool>("leaving");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("detail"); // menu: "id/nickname"; request: the seat number
        // The kinds pass through the table as int, and the test casts tap.kind the same way before
        // comparing.
        const int none = int(SeatTap::Kind::None);
        const int menu = int(SeatTap::Kind::MemberMenu);
        const int request = int(SeatTap::Kind::SeatRequest);
        const QJsonObject free = obj("{'seat_no':4,'session_id':null}");
        QTest::newRow("empty") << free << "request" << false << false << request << "4";
        QTest::newRow("empty, direct") << free << "direct" << false << false << request << "4";
        // Closed access stops a tap on an empty seat only. The row with another person's seat is
        // closed too and still opens the member menu.
        QTest::newRow("empty, closed") << free << "closed" << false << false << none << "";
        QTest::newRow("empty, leaving") << free << "request" << true << false << none << "";
        QTest::newRow("empty, request in flight")
            << free << "direct" << false << true << none << "";
        // A lock does not stop the tap on this side: the request is sent all the same. The seat
        // number is text in this row, so that the body check below also covers a number that did
        // not arrive as a JSON number.
        QTest::newRow("locked, the server decides")
            << obj("{'seat_no':'5','session_id':null,'locked':true}") << "request" << false << false
            << request << "5";
        QTest::newRow("occupied by another")
            << obj("{'seat_no':2,'session_id':'u1','nickname':'ريم'}") << "closed" << false << false
            << menu << "u1/ريم";
        // The seat has no nickname, so the menu takes the one from presence. In the row before,
        // the seat's own name was used although presence had another.
        QTest::newRow("occupied, name from presence")
            << obj("{'seat_no':2,'session_id':'u1'}") << "request" << false << false << menu
            << "u1/رامي";
        QTest::newRow("occupied by me") << obj("{'seat_no':2,'session_id':'me'}") << "direct"
                                        << false << false << menu << "me/أنا";
    }

    void tapBySeatState()
    {
        QFETCH(QJsonObject, seat);
        QFETCH(QString, access);
        QFETCH(bool, leaving);
        QFETCH(bool, busy);
        QFETCH(int, kind);
        QFETCH(QString, detail);
        OfflineRoom room;
        room.seam().presence([&](PresenceData &d) {
            d.users = {presenceUser("u1", "رامي"), presenceUser("me", "أنا")};
        });
        room.seam().seats([&](SeatsData &d) {
            d.micAccess = micAccessFromCode(access);
            // This marks a seat request already under way; a second tap must then do nothing, even
            // with direct access.
            d.actionBusy = busy;
        });
        room.seam().setLeaving(leaving);
        const SeatTap tap = seatTapAction(*room.state, SeatEntry(seat));
        QCOMPARE(int(tap.kind), kind);
        // For a tap that does nothing only the kind is checked, so the detail in those rows is
        // left empty.
        if (tap.kind == SeatTap::Kind::MemberMenu)
            QCOMPARE(tap.sessionId + "/" + tap.nickname, detail);
        if (tap.kind == SeatTap::Kind::SeatRequest) {
            QCOMPARE(jsonText(tap.seatNo), detail);
            // The number goes back as it came, under both keys.
            const QJsonObject body = seatRequestBody(tap.seatNo);
            // These compare JSON values, not text: a seat number 4 must not come back as "4", nor
            // "5" as 5.
            QCOMPARE(body.value("seatNo"), seat.value("seat_no"));
            QCOMPARE(body.value("seat_no"), seat.value("seat_no"));
        }
    }

    // The speaking clocks: the ripple follows the speakers whatever the mute; the tier rings
    // only for a VIP who is not shown muted; neither runs for a silent seat.
    void aurasOnlyWhileSpeaking_data()
    {
        QTest::addColumn<QString>("tier");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<bool>("micOn");
        QTest::addColumn<bool>("staffMuted");
        QTest::addColumn<bool>("speaking");
        QTest::addColumn<bool>("ripple");
        QTest::addColumn<bool>("rings");
        // Each row is read as ripple, then rings. A speaking queen gets both, a speaker without a
        // tier gets only the ripple, and a VIP muted by staff or by an own closed microphone keeps
        // the ripple but loses the rings.
        QTest::newRow("VIP speaking") << "queen" << false << false << false << true << true << true;
        QTest::newRow("VIP silent") << "king" << false << false << false << false << false << false;
        QTest::newRow("tier none speaking")
            << "none" << false << false << false << true << true << false;
        QTest::newRow("VIP muted by staff")
            << "owner" << false << false << true << true << true << false;
        QTest::newRow("my VIP seat, mic off")
            << "king" << true << false << false << true << true << false;
        QTest::newRow("my VIP seat, mic on")
            << "king" << true << true << false << true << true << true;
    }

    void aurasOnlyWhileSpeaking()
    {
        QFETCH(QString, tier);
        QFETCH(bool, mine);
        QFETCH(bool, micOn);
        QFETCH(bool, staffMuted);
        QFETCH(bool, speaking);
        QFETCH(bool, ripple);
        QFETCH(bool, rings);
        OfflineRoom room;
        const QString id = mine ? QStringLiteral("me") : QStringLiteral("u1");
        room.seam().presence([&](PresenceData &d) {
            d.users = {presenceUser(id, "نجم", "admin", {{"vip_tier", tier}})};
        });
        room.seam().seats([&](SeatsData &d) {
            d.seats = {seatEntry(1, id, {{"muted", staffMuted}}), seatEntry(2)};
        });
        room.seam().voice([&](VoiceData &d) { d.micOn = micOn; });
        if (speaking)
            room.seam().voice([&](VoiceData &d) { d.activeSpeakers = {id}; });
        SeatGrid grid(room.state.get());
        grid.setWindowWidth(700);
        grid.refresh();
        // Both clocks exist for a seated person even in silence; speaking decides only whether
        // they show. The second seat is free, and the check with an empty id below makes sure that
        // it got no clock.
        QVERIFY(grid.rippleOf(id) && grid.ringsOf(id));
        QCOMPARE(grid.rippleOf(id)->isVisible(), ripple);
        QCOMPARE(grid.rippleOf(id)->speaking(), speaking);
        QCOMPARE(grid.ringsOf(id)->showsRings(tier), rings);
        QVERIFY(!grid.rippleOf(QString()));

        // Quiet again: the rings stop and go back to their first frame.
        grid.ringsOf(id)->controller().setValue(0.4);
        room.seam().voice([&](VoiceData &d) { d.activeSpeakers.clear(); });
        grid.refresh();
        QVERIFY(!grid.ringsOf(id)->showsRings(tier));
        QCOMPARE(grid.ringsOf(id)->value(), 0.0);
        QVERIFY(!grid.rippleOf(id)->speaking());
    }

    void clocksFollowTheOccupantAcrossSeats()
    {
        OfflineRoom room;
        seatSpeakingQueen(room);
        SeatGrid grid(room.state.get());
        grid.setWindowWidth(700);
        grid.refresh();
        // The pointer is kept to compare identity: a state rebuilt for the new seat would look the
        // same but start its animation again when someone changes seats.
        VeloraSpeakingAuraState *ripple = grid.rippleOf("u1");
        room.seam().seats([&](SeatsData &d) {
            d.seats = {seatEntry(1), seatEntry(2, QStringLiteral("u1"))};
        });
        grid.refresh();
        QCOMPARE(grid.rippleOf("u1"), ripple); // the same state, still speaking
        QVERIFY(ripple->speaking());
        room.seam().seats([&](SeatsData &d) { d.seats = {seatEntry(1), seatEntry(2)}; });
        grid.refresh();
        // Once the person has left, the grid no longer gives out the state, so the saved pointer
        // is not used after this refresh.
        QVERIFY(!grid.rippleOf("u1"));
    }

    // The effects move in phase steps: a clock tick within a step repaints nothing under the
    // seats, a new step repaints, for the ripple and for the tier rings alike.
    void effectsRepaintOnlyOnANewStep_data()
    {
        QTest::addColumn<bool>("rings");
        QTest::newRow("ripple") << false;
        QTest::newRow("tier rings") << true;
    }

    void effectsRepaintOnlyOnANewStep()
    {
        QFETCH(bool, rings);
        QueenGrid g;
        SeatGrid *grid = g.grid;
        g.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g.host));
        // Both clocks held still, then one stepped by hand.
        grid->rippleOf("u1")->controller().setValue(0.1);
        grid->ringsOf("u1")->controller().setValue(0.1);
        // Only the chosen clock moves from here on. The other stays at 0.1, so a repaint can be
        // put down to the one under test.
        ui::AnimationController &clock =
            rings ? grid->ringsOf("u1")->controller() : grid->rippleOf("u1")->controller();
        int paints = 0;
        PaintCounter counter(g.underlay, &paints);
        // Sets the clock and returns the number of paints that caused. Widget updates are posted,
        // not painted at once, so the update requests are delivered and the event loop is run
        // before the count is read.
        auto paintsAfter = [&](double t) {
            paints = 0;
            clock.setValue(t);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
            QCoreApplication::processEvents();
            return paints;
        };
        QVERIFY(paintsAfter(0.5) > 0);
        // Measured in steps, 0.5 is the start of one: 0.3 and 0.9 of a step further on are still
        // inside it, and 1.2 is in the next. The rings are held to the ripple's step length here
        // too.
        QCOMPARE(paintsAfter(0.5 + 0.3 / SpeakingRipplePainter::kFrames), 0);
        QCOMPARE(paintsAfter(0.5 + 0.9 / SpeakingRipplePainter::kFrames), 0);
        QVERIFY(paintsAfter(0.5 + 1.2 / SpeakingRipplePainter::kFrames) > 0);
    }

    // A step's picture shows what the painters draw live at that step, with the seat off the
    // pixel grid and at the screen's scale, at full strength and part way through a fade.
    void stepPicturesMatchTheLivePainters_data()
    {
        // The ripple rows leave the tier empty, as only the rings use it. Step 47 is the last
        // because a period has 48 steps, counted from 0.
        QTest::addColumn<bool>("rings");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("tier");
        QTest::addColumn<qreal>("opacity");
        QTest::newRow("rings, ratio 1, first step") << true << 1.0 << 0 << "king" << 1.0;
        QTest::newRow("rings, ratio 1, step 29") << true << 1.0 << 29 << "owner" << 1.0;
        QTest::newRow("rings, ratio 2, last step") << true << 2.0 << 47 << "queen" << 1.0;
        QTest::newRow("ripple, ratio 2, step 11") << false << 2.0 << 11 << "" << 1.0;
        QTest::newRow("ripple, ratio 2, fading") << false << 2.0 << 30 << "" << 0.41;
        QTest::newRow("ripple, ratio 1.5, step 40") << false << 1.5 << 40 << "" << 1.0;
    }

    void stepPicturesMatchTheLivePainters()
    {
        QFETCH(bool, rings);
        QFETCH(qreal, dpr);
        QFETCH(int, step);
        QFETCH(QString, tier);
        QFETCH(qreal, opacity);
        // The pictures are shared by the whole process, so they are dropped first; otherwise the
        // count below would include those of earlier rows.
        seateffects::clear();
        // The time at which a step begins, for example 11 ÷ 48 = 0.229. The live painters take
        // this time, while the ring pictures are asked for by step number.
        const double t = double(step) / seateffects::steps();
        const QColor colour(0xFF, 0x69, 0xB4);
        // The fractions put the cell and the centre between pixels at each of the ratios, so a
        // picture placed by rounding to whole pixels would differ from the live drawing.
        const QRectF cell(100.3, 90.6, 122, 120);
        const QPointF centre(160.3, 151.7);
        auto canvas = [&](auto paint) {
            // The image has 360 × ratio pixels a side, 540 at 1.5, but is painted in units of 360.
            // Its opaque dark ground makes the blending part of the comparison.
            QImage img(QSize(360, 360) * dpr, QImage::Format_ARGB32_Premultiplied);
            img.setDevicePixelRatio(dpr);
            img.fill(QColor(20, 10, 40));
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            paint(p);
            return img;
        };
        // The live ripple is given the opacity already rounded to its step, because paintRipple
        // gets the raw 0.41 and has to arrive at the same strength by itself.
        const QImage live = canvas([&](QPainter &p) {
            if (rings)
                TilmoVipMicAura::paintRings(p, centre, tier, 62, t);
            else
                SpeakingRipplePainter(t, colour).paint(
                    p, cell, SpeakingRipplePainter::steppedOpacity(opacity));
        });
        const QImage pictured = canvas([&](QPainter &p) {
            if (rings)
                seateffects::paintRings(p, centre, tier, 62, step);
            else
                seateffects::paintRipple(p, cell, t, colour, opacity);
        });
        // The rings are a picture of the seats; the ripple's are its painter's own.
        QCOMPARE(seateffects::madeCount(), rings ? 1 : 0);
        // Two blank canvases would also match, so the live one must differ from an empty ground.
        QVERIFY(live != canvas([](QPainter &) {})); // something was drawn
        // One level of difference in a channel is allowed for rounding when a picture is blended
        // instead of the shapes themselves.
        QVERIFY2(largestDifference(live, pictured) <= 1,
                 qPrintable(QString::number(largestDifference(live, pictured))));
    }

    // Every step of every tier at ratio 2, for seats of two sizes, is more than the pictures
    // may hold: the budget holds, the pictures made first stay, and a step with no room is
    // drawn afresh, as its picture shows it, without being kept.
    void stepPicturesStayWithinTheirBudget()
    {
        seateffects::clear();
        // Held still: a slow run would let the first pictures idle out and make room.
        seateffects::setIdleClockForTests([] { return qint64(0); });
        // A failed QVERIFY returns from the function at once; the guard puts the real clock back
        // in that case too, so later tests do not run with time standing still.
        auto realClock = qScopeGuard([] { seateffects::setIdleClockForTests({}); });
        const QList<const char *> tiers{"owner", "king", "queen"};
        const QList<qreal> sizes{62, 90};
        // The order matters to the checks below: the owner's first step at 62 is made first and
        // must still be held at the end, while the queen's last step at 90 comes last and finds
        // the budget used up.
        for (const qreal size : sizes)
            for (int step = 0; step < seateffects::steps(); ++step) {
                for (const char *tier : tiers)
                    QVERIFY(!seateffects::ringsPicture(QString::fromLatin1(tier), size, step, 2.0)
                                 .isNull());
                QVERIFY(seateffects::heldBytes() <= seateffects::budgetBytes());
            }
        // Each picture is counted when it is made, kept or not: 48 steps × 3 tiers × 2 sizes =
        // 288.
        QCOMPARE(seateffects::madeCount(), seateffects::steps() * 3 * 2);
        // The costs are the pictures' bytes: the budget is nearly used.
        QVERIFY(seateffects::heldBytes() > seateffects::budgetBytes() / 2);
        const std::int64_t held = seateffects::heldBytes();
        const int made = seateffects::madeCount();
        // Asking again for the very first picture must not make it anew. If old pictures gave way
        // to new ones, this one would be gone and the count would rise.
        seateffects::ringsPicture(QStringLiteral("owner"), 62, 0, 2.0);
        QCOMPARE(seateffects::madeCount(), made);
        // The last step found no room: painting it draws it, and keeps nothing.
        const int last = seateffects::steps() - 1;
        auto black = [] {
            QImage img(QSize(200, 200) * 2, QImage::Format_ARGB32_Premultiplied);
            img.setDevicePixelRatio(2.0);
            img.fill(Qt::black);
            return img;
        };
        QImage img = black();
        {
            // The inner block ends the painter before the image is compared; an image should not
            // be read while a painter is still active on it.
            QPainter p(&img);
            seateffects::paintRings(p, QPointF(100, 100), QStringLiteral("queen"), 90, last);
        }
        QCOMPARE(seateffects::madeCount(), made);
        QCOMPARE(seateffects::heldBytes(), held);
        // The picture is asked for only after the count has been checked, since a step that is not
        // held may have to be made again.
        const QPixmap picture = seateffects::ringsPicture(QStringLiteral("queen"), 90, last, 2.0);
        QImage want = black();
        {
            QPainter p(&want);
            // The picture's width and height are in device pixels, two to a unit at ratio 2. Half
            // of it in units is therefore a quarter of those numbers: 400 pixels are 200 units, so
            // the corner lies 100 from the centre.
            p.drawPixmap(QPointF(100, 100) - QPointF(picture.width(), picture.height()) / 4,
                         picture);
        }
        // Makes sure the wanted image is not plain black, as the comparison below would otherwise
        // prove nothing.
        QVERIFY(want != black());
        QCOMPARE(img, want);
        QCOMPARE(seateffects::heldBytes(), held);
        // A tier without rings gives a null picture, which callers have to expect.
        QVERIFY(seateffects::ringsPicture(QStringLiteral("none"), 62, 0, 2.0).isNull());
        seateffects::clear();
        QCOMPARE(seateffects::heldBytes(), 0);
    }

    // Once each step has been on screen, speaking makes no new pictures: a frame only blits.
    void aSecondPeriodMakesNoPictures()
    {
        QueenGrid g;
        SeatGrid *grid = g.grid;
        // Emptied before the window shows, so the count starts at zero with the first frame. A
        // step painted by showing the window is held and not made again in the loop.
        seateffects::clear();
        g.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g.host));
        auto period = [&] {
            for (int step = 0; step < seateffects::steps(); ++step) {
                // The middle of the step, so that rounding cannot land the clock on a neighbour:
                // the first is 0.5 ÷ 48 = 0.0104 and the last 47.5 ÷ 48 = 0.9896.
                const double t = (step + 0.5) / seateffects::steps();
                grid->rippleOf("u1")->controller().setValue(t);
                grid->ringsOf("u1")->controller().setValue(t);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
                QCoreApplication::processEvents();
            }
        };
        period();
        const int made = seateffects::madeCount();
        QCOMPARE(made, seateffects::steps()); // the rings, once per step
        period();
        QCOMPARE(seateffects::madeCount(), made);
    }

    void sixSeatsALineInCompactWindows_data()
    {
        QTest::addColumn<int>("width");
        // At 360 a cell is (360 − 24) ÷ 6 = 56 wide, and a line takes 6 × 56 + 5 × 2 = 346 of the
        // 352 left.
        QTest::newRow("360") << 360;
        QTest::newRow("420") << 420;
        QTest::newRow("519") << 519;
        QTest::newRow("649") << 649;
    }

    void sixSeatsALineInCompactWindows()
    {
        QFETCH(int, width);
        OfflineRoom room;
        room.seam().seats([](SeatsData &d) {
            for (int i = 1; i <= 12; ++i)
                d.seats.append(seatEntry(i));
        });
        QWidget host;
        auto *grid = new SeatGrid(room.state.get(), &host);
        grid->setWindowWidth(width);
        grid->refresh();
        const int inner = width - 8; // the compact column's side pads
        grid->resize(inner, grid->heightForWidth(inner));
        // Twelve seats at six a line make two lines. If a line were one pixel too wide for the
        // inner width, the sixth cell would wrap and a third line appear.
        QCOMPARE(grid->lines(), 2);
    }

    void aSeatPhotoThatArrivesIsPainted()
    {
        OfflineRoom room;
        const QJsonObject occupant = obj("{'id':'u1','role':'admin','vip_tier':'queen',"
                                         "'custom_avatar_url':'/uploads/q.png'}");
        room.seam().presence([&](PresenceData &d) { d.users = {PresenceUser(occupant)}; });
        room.seam().seats([](SeatsData &d) { d.seats = {seatEntry(1, QStringLiteral("u1"))}; });
        QWidget host;
        host.resize(400, 200);
        auto *grid = new SeatGrid(room.state.get(), &host);
        grid->setWindowWidth(400);
        grid->refresh();
        grid->resize(390, grid->heightForWidth(390));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Paints that follow the first showing have to be over before counting starts, or one of
        // them would pass for the photo's.
        QTest::qWait(20);
        int paints = 0;
        PaintCounter counter(grid, &paints);
        // The signal is sent by hand, so nothing is downloaded. The address must be exactly the
        // one the seat builds from the base and the occupant's path, as that is how the grid can
        // tell whose photo arrived.
        Q_EMIT NetworkImages::instance().settled(backendBaseUrl() + "/uploads/q.png", true);
        QTRY_VERIFY(paints > 0);
    }

    void bodyKeepsTheLoungeOnlyInItsOwnPicture()
    {
        // The pixmap cache is shared by the process. Emptying it keeps pictures left by earlier
        // tests out of the byte counts below.
        QPixmapCache::clear();
        RoomBody body;
        body.resize(420, 800);
        body.setLook(QJsonValue(), QStringLiteral("velora_purple"));
        const QImage first = body.grab().toImage();
        // Painting decoded the lounge, yet nothing of it may stay among the cached assets: the
        // body holds the finished picture, and a second copy would only cost memory.
        QCOMPARE(cachedAssetBytes(), 0);
        // The lounge is in it: along a row the theme's vertical gradient alone is one colour.
        QSet<QRgb> row;
        for (int x = 0; x < first.width(); ++x)
            row.insert(first.pixel(x, 400));
        // The gradient alone would leave one colour in the set, so more than 20 means the lounge
        // was really painted over it.
        QVERIFY2(row.size() > 20, qPrintable(QString::number(row.size())));
        // A new size decodes the lounge again, and the same size paints the same picture.
        body.resize(500, 800);
        QCOMPARE(body.grab().size(), QSize(500, 800));
        QCOMPARE(cachedAssetBytes(), 0);
        body.resize(420, 800);
        // Going back to the first size has to give the same pixels, so the picture depends on size
        // and look and not on the sizes it had in between.
        QCOMPARE(body.grab().toImage(), first);
    }

    void lightThemeTextsRead_data()
    {
        QTest::addColumn<QString>("theme");
        for (const char *theme : {"velora_white", "soft_cream", "soft_gray"})
            QTest::newRow(theme) << QString::fromLatin1(theme);
    }

    void lightThemeTextsRead()
    {
        // Every body text the light themes draw, on the surface it is drawn on: at least 4.5:1.
        QFETCH(QString, theme);
        // Guards the list of themes: the colours below are asked for in their light form, which
        // would mean nothing for a dark theme.
        QVERIFY(isLightRoomTheme(theme));
        RoomBody body;
        body.resize(420, 800);
        body.setLook(QJsonValue(), theme);
        const QImage picture = body.grab().toImage();
        // The room behind the seats: its darkest and lightest points count.
        QColor darkest = Qt::white, lightest = Qt::black;
        // Every third pixel of the top 300 rows is enough to find the extremes of a soft
        // background.
        for (int y = 0; y < 300; y += 3)
            for (int x = 0; x < picture.width(); x += 3) {
                const QColor c = picture.pixelColor(x, y);
                if (c.lightnessF() < darkest.lightnessF())
                    darkest = c;
                if (c.lightnessF() > lightest.lightnessF())
                    lightest = c;
            }
        // The fills are translucent, so the colour a reader sees depends on the room behind.
        // Laying them over the darkest point gives the lowest contrast for dark text.
        const QColor plate = over(QColor::fromRgba(kLightRoomLook.seatPlateFill), darkest);
        const QColor composer = over(QColor::fromRgba(kLightRoomLook.composerBox), darkest);
        struct Case
        {
            QString what;
            QColor text;
            QColor surface;
        };
        QList<Case> cases;
        // The number of a free seat has no plate under it, so it is checked against both ends of
        // the background.
        for (const QColor &room : {darkest, lightest})
            cases.append({"free seat number", freeSeatLabelColor(true), room});
        cases.append({"composer hint", composerHintColor(true), composer});
        OfflineRoom room;
        for (const char *role : {"visitor", "owner", "master", "male_master", "female_master",
                                 "super_admin", "admin"}) {
            // The user is replaced for each role, so the look is worked out from presence just as
            // the grid would do it.
            room.seam().presence([&](PresenceData &d) {
                d.users = {
                    PresenceUser(QJsonObject{{"id", "u1"}, {"nickname", "ن"}, {"role", role}})};
            });
            const SeatTileLook look = seatTileLook(*room.state, seatEntry(1, QStringLiteral("u1")));
            cases.append({QStringLiteral("%1 name on its plate").arg(role),
                          plateTextColor(look, true), plate});
        }
        for (const Case &c : cases) {
            // The ratio uses the surface after blending, since a contrast with the translucent
            // colour itself would not be what is on screen.
            const double ratio = contrast(c.text, c.surface);
            QVERIFY2(ratio >= 4.5,
                     qPrintable(QStringLiteral("%1: %2 on %3 is %4:1")
                                    .arg(c.what, c.text.name(QColor::HexArgb), c.surface.name())
                                    .arg(ratio, 0, 'f', 2)));
        }
    }

    void cellsRunRightToLeftAndWrap()
    {
        OfflineRoom room;
        room.seam().seats([](SeatsData &d) {
            for (int i = 1; i <= 9; ++i)
                d.seats.append(seatEntry(i));
        });
        QWidget host;
        // The direction is set on the host and reaches the grid as its child; the grid is given
        // none of its own.
        host.setLayoutDirection(Qt::RightToLeft);
        auto *grid = new SeatGrid(room.state.get(), &host);
        grid->setWindowWidth(700);
        grid->refresh();
        grid->resize(680, grid->heightForWidth(680));
        const auto &m = grid->metrics();
        QCOMPARE(m.perLine, 6);
        QCOMPARE(grid->lines(), 2);
        // The first seat at the right, the seventh starting the second line, centred.
        QVERIFY(grid->cellRect(0).right() > grid->cellRect(1).right());
        QVERIFY(grid->cellRect(6).top() > grid->cellRect(5).top());
        // The second line holds seats seven to nine: 3 × 106 + 2 × 2 = 322. Centred in 680, its
        // right edge, where the seventh seat begins, is at (680 + 322) ÷ 2 = 501.
        const qreal lineWidth = 3 * m.cellWidth + 2 * m.gap;
        QVERIFY(qAbs(grid->cellRect(6).right() - (680 + lineWidth) / 2) < 1e-6);
        // cellAt is the reverse of cellRect, with seats counted from 0, and gives −1 for a point
        // outside the cells.
        QCOMPARE(grid->cellAt(grid->cellRect(4).center()), 4);
        QCOMPARE(grid->cellAt(QPointF(-5, -5)), -1);
        // Two lines have one gap between them, and the sum is rounded up so that the last line is
        // not cut by a fraction of a pixel.
        QCOMPARE(grid->heightForWidth(680),
                 int(std::ceil(SeatGrid::kTopReserve + 2 * m.cellHeight + m.lineGap)));
        // So narrow that four cells of 48 do not fit: fewer per line.
        room.seam().seats([&](SeatsData &d) { d.seats.resize(8); });
        // Four cells at the floor need 4 × 48 + 3 × 4 = 204, more than 190, while three need 3 ×
        // 48 + 2 × 4 = 152. Eight seats thus fall into lines of three, three and two.
        grid->setWindowWidth(200);
        grid->refresh();
        grid->resize(190, grid->heightForWidth(190));
        QCOMPARE(grid->lines(), 3);
    }
};

// These tests build widgets and pixmaps, so they need the full main with a widget application,
// unlike the size rules.
QTEST_MAIN(TstRoomStandardSeatGrid)
#include "tst_room_standard_seat_grid.moc"
