// The lobby against the backend double: loading and its failures, search, the grid, the
// header, about, and the room visit with its reload and forced-exit dialog.

#include "platform/base/assets.h"
#include "platform/base/async.h"
#include "platform/base/bidi_text.h"
#include "platform/base/config.h"
#include "platform/base/failure.h"
#include "platform/ui/animation_controller.h"
#include "platform/ui/app_frame.h"
#include "platform/ui/navigator.h"
#include "platform/ui/overlay.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "shell/about_dialog.h"
#include "shell/api.h"
#include "shell/identity_login.h"
#include "shell/lobby.h"
#include "shell/lobby_card.h"
#include "tests/support/await.h"
#include "tests/support/backend_double.h"
#include "tests/support/test_env.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace tilmo;

namespace {

// Stand-ins for the two screens of a visit, so a test decides how each one ends.
struct Visit
{
    // Null until the lobby asks for its sign-in screen, and null again once that widget is
    // deleted, so tests wait on it for both the opening and the end.
    QPointer<QWidget> signIn;
    // Shares its data with roomRoom: a set() on that one shows here too, which
    // visitReloadsAfterTheRoomCloses checks.
    RoomInfo signInRoom;
    QString server;
    // Kept only to check that the lobby passes a callback. The sign-in request itself is tested
    // through Lobby::signIn.
    SignInCallback login;
    // Works like signIn: set when the lobby opens the room, null once the room's widget is gone.
    QPointer<QWidget> room;
    SessionInfo roomSession;
    RoomInfo roomRoom;
};

// A bare widget that does nothing by itself. It stays up until the test takes it away with
// navigator()->remove(), which also carries the result, or with back().
class StubRoute : public QWidget
{
public:
    explicit StubRoute(const QString &name) { setObjectName(name); }
};

// Counts over the double's whole log since its last reset. Opening a lobby already adds one, so
// tests take the count before an action and compare the difference.
int roomsRequests(test::BackendDouble &backend)
{
    int n = 0;
    for (const QJsonValue &r : backend.requests())
        if (r[QStringLiteral("path")].toString() == QLatin1String("/rooms"))
            ++n;
    return n;
}

// A null point means the widget's centre. QPoint(0, 0) is null too, so the very corner can't be
// asked for; callers use points such as (3, 3).
void click(QWidget *w, QPoint at = {})
{
    QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
}

} // namespace

// Each test drives a real Lobby, mostly inside a real AppFrame, against one backend double that is
// started once. init() resets the double and installs stub routes that record in visit what the
// lobby passes them; openLobby() builds the window, and cleanup() tears it down. The first load
// starts with the opening, so a rule meant for it has to be given to the double before
// openLobby().
class TstLobby : public QObject
{
    Q_OBJECT
    test::BackendDouble backend;
    // Made anew by openLobby() and dropped in cleanup(), so no window is carried from one test to
    // the next.
    std::unique_ptr<ui::AppFrame> frame;
    // Turns null if the lobby is destroyed, which lets loaded() ask without touching a dead
    // widget.
    QPointer<Lobby> lobby;
    // Filled by the route stubs of init() and emptied before each test, so a pointer set here
    // comes from the current one.
    Visit visit;

    // fromSplash: the lobby comes in over a first screen with the start's fade.
    Lobby *openLobby(QSize size = {1280, 800}, bool fromSplash = false)
    {
        frame = std::make_unique<ui::AppFrame>();
        frame->resize(size);
        // Shown before any route goes in, so the lobby arrives in a window that is already up.
        frame->show();
        auto *l = new Lobby;
        if (fromSplash) {
            // The lobby replaces a first screen here instead of being the first, which makes the
            // 450 ms fade run as a real change of screens.
            frame->navigator()->pushRoute(new StubRoute(QStringLiteral("stubSplash")),
                                          ui::Transition::none());
            frame->navigator()->replace(
                l, ui::Transition::fade(std::chrono::milliseconds(450), QEasingCurve::OutCubic));
            // The fade works through a graphics effect on the lobby, so the effect's absence marks
            // its end. Without the wait a test would act on a half faded screen.
            test::waitUntil([l] { return !l->graphicsEffect(); });
        } else {
            frame->navigator()->pushRoute(l, ui::Transition::none());
        }
        lobby = l;
        return l;
    }

    // Waits for the end of a load, good or failed; errorText() tells which. A lobby that has gone
    // counts as not loaded, so the wait then runs out and gives false.
    bool loaded()
    {
        return test::waitUntil([this] { return lobby && !lobby->loading(); });
    }

    // The backend's eight rooms are in. Tests that pick a card by its place need them: a
    // failed load must fail the test with its reason, not index an empty list.
    bool roomsLoaded()
    {
        if (!loaded())
            return false;
        if (lobby->errorText().isEmpty() && lobby->cards().size() == 8)
            return true;
        // The caller's QVERIFY prints only its own expression, so the error and the number of
        // cards are written out here.
        qWarning() << "the rooms did not load:" << lobby->errorText() << lobby->cards().size();
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::initAppEnvironment();
        QVERIFY(backend.start());
        // Sends the update check to the double too, under /updates, where the manifest tests count
        // its requests or change its answer.
        setUpdateBaseUrl(backend.url() + QStringLiteral("/updates"));
    }

    // Everything a test may have changed outside its own objects is set again here: the double's
    // rules and log, the timeout, the visit record and the routes.
    void init()
    {
        backend.reset();
        // timeoutShowsTheTimeoutText shortens this limit, and it would otherwise hold for the
        // tests after it.
        setApiTimeout(kApiTimeout);
        visit = Visit();
        // The lobby calls this to get the screen it opens for a room. The stub records the
        // arguments and returns a plain widget, so the visit stands still until the test ends it.
        lobbyRoutes().signIn = [this](RoomInfo room, QString server,
                                      SignInCallback login) -> QWidget * {
            auto *w = new StubRoute(QStringLiteral("stubSignIn"));
            visit.signIn = w;
            visit.signInRoom = room;
            visit.server = server;
            visit.login = login;
            return w;
        };
        // Called only once the sign-in has given a session, so visit.room being set also shows
        // that the sign-in's result arrived.
        lobbyRoutes().room = [this](SessionInfo session, RoomInfo room) -> QWidget * {
            auto *w = new StubRoute(QStringLiteral("stubRoom"));
            visit.room = w;
            visit.roomSession = session;
            visit.roomRoom = room;
            return w;
        };
    }

    // The window goes first, while the routes it was using are still in place. Then the stubs,
    // which hold this object, are replaced by the defaults.
    void cleanup()
    {
        frame.reset();
        lobbyRoutes() = defaultLobbyRoutes();
    }

    void loadsTheRoomsOfTheBackend()
    {
        Lobby *l = openLobby();
        // openLobby() without the splash runs no event loop, so the first answer can't have come
        // in yet and the load must still be under way.
        QVERIFY(l->loading());
        QVERIFY(loaded());
        QCOMPARE(l->errorText(), QString());
        QCOMPARE(l->rooms().size(), 8);
        QCOMPARE(l->cards().size(), 8);
        QCOMPARE(l->rooms()[2].id(), QStringLiteral("music-3"));
        // 12 + "5" + 0 + 7 + "3.5" + "21" + missing + "x"
        QCOMPARE(l->totalOnline(), 45);
        // The 45 is 12 + 5 + 0 + 7 + 21. A number sent as text counts, while "3.5", a missing
        // count and "x" add nothing.
        auto *pill = l->findChild<QWidget *>(QStringLiteral("onlinePill"));
        // The shown text may carry invisible direction marks, which are taken out before
        // comparing.
        QCOMPARE(bidi::withoutControls(pill->accessibleName()), QStringLiteral("45 متصل"));
        QCOMPARE(pill->property("error").toBool(), false);
        QVERIFY(!l->showsEmptyText());
        QVERIFY(!l->findChild<QLabel *>(QStringLiteral("lobbyError"))->isVisible());

        // Card looks, by what each room sends.
        const QList<LobbyCard *> cards = l->cards();
        QVERIFY(cards[0]->isVip());                                // owner
        QVERIFY(cards[1]->showsLock());                            // protected
        QCOMPARE(cards[2]->actionText(), QStringLiteral("مغلقة")); // closed
        QVERIFY(cards[2]->showsLock());
        QCOMPARE(cards[0]->actionText(), QStringLiteral("دخول"));
        QVERIFY(cards[4]->isVip()); // an unknown tier is still VIP
        QVERIFY(!cards[5]->isVip());
        QCOMPARE(cards[4]->descriptionText(), QStringLiteral("غرفة دردشة صوتية وكتابية فورية"));
        // A room without a usable picture gets a built-in one by its place: even indexes the
        // public picture, odd ones the cafe picture. Cards 1 and 3 are odd, card 0 is even.
        QCOMPARE(cards[3]->pictureKey(),
                 QString::fromLatin1(lobby::kCafePicture)); // http picture ignored
        QCOMPARE(cards[1]->pictureKey(),
                 QString::fromLatin1(lobby::kCafePicture)); // https not reachable
        QCOMPARE(cards[0]->pictureKey(), QString::fromLatin1(lobby::kPublicPicture));

        // The grid is 32 pixels narrower than the window, so these widths give 1248, 868 and 568:
        // three columns, two and one.
        for (int width : {1280, 900, 600}) {
            frame->resize(width, width == 600 ? 900 : 800);
            // Lets the new layout and its repaint happen before the places of the cards are read.
            QTest::qWait(50);
            // Every card in view is drawn, each with its gold ring.
            QList<test::KeyRegion> cardRegions;
            // A card partly below the window's edge would lack a piece of its ring, so only cards
            // that lie wholly inside are looked for.
            for (LobbyCard *card : l->cards()) {
                const QRect region = test::regionOf(card, frame.get());
                if (frame->rect().contains(region))
                    cardRegions.append({region, ui::argb(palette::kGold), 40});
            }
            // With no card in view the picture check would have no ring to look for and would
            // prove nothing.
            QVERIFY(!cardRegions.isEmpty());
            // The check returns a text that says what is wrong, empty when all is found. Comparing
            // it with an empty string prints that text on failure.
            QCOMPARE(test::checkScreenshot(frame.get(), QStringLiteral("lobby_%1").arg(width),
                                           cardRegions),
                     QString());
        }
    }

    // A refusal keeps the server's own words after "Exception: ", while an answer of the wrong
    // shape becomes a "FormatException". Only the last row gives a prefix, so the rest of its
    // message is left open.
    void loadFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("error"); // exact, or a prefix ending in "*"
        QTest::newRow("server error") << 500 << R"({"error":"database down"})"
                                      << "Exception: database down";
        QTest::newRow("object instead of a list")
            << 200 << R"({"rooms":[]})"
            << "FormatException: the room list is not a JSON list";
        QTest::newRow("list of non-objects")
            << 200 << "[1,2]"
            << "FormatException: a room entry is not a JSON object";
        QTest::newRow("not JSON") << 200 << "<html>"
                                  << "FormatException*";
    }

    // Fails the same way twice, since the outcome differs: with nothing loaded the list stays
    // empty, but after a good load the old rooms stay usable.
    void loadFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, error);
        // The rule has no "times", so it holds for every load until clearOverrides() takes it
        // away.
        auto fail = [&] {
            backend.override({{QStringLiteral("path"), QStringLiteral("/rooms")},
                              {QStringLiteral("status"), status},
                              {QStringLiteral("body"), body}});
        };
        // Used after both failures. A "*" at the end is cut off and the rest taken as a prefix:
        // "FormatException*" accepts any text that begins with "FormatException".
        auto check = [&](Lobby *l) {
            if (error.endsWith(QLatin1Char('*')))
                QVERIFY2(l->errorText().startsWith(error.chopped(1)), qPrintable(l->errorText()));
            else
                QCOMPARE(l->errorText(), error);
            auto *line = l->findChild<QLabel *>(QStringLiteral("lobbyError"));
            QVERIFY(line->isVisible());
            // The line drops a refusal's leading "Exception: ", nothing else.
            QCOMPARE(bidi::withoutControls(line->text()),
                     QStringLiteral("تعذر الاتصال بالسيرفر: ") + shownFailureText(l->errorText()));
        };

        // At start: nothing loaded, so the empty text shows below the error line.
        fail();
        // The failing rule is already in place, as opening the lobby starts its first load at
        // once.
        Lobby *l = openLobby();
        QVERIFY(loaded());
        check(l);
        QCOMPARE(l->findChild<QWidget *>(QStringLiteral("onlinePill"))->property("error").toBool(),
                 true);
        QVERIFY(l->rooms().isEmpty());
        QVERIFY(l->showsEmptyText());
        if (status == 500) {
            // The failure reads in the danger colour.
            const auto *line = l->findChild<QWidget *>(QStringLiteral("lobbyError"));
            QCOMPARE(test::checkScreenshot(
                         frame.get(), QStringLiteral("lobby_error"),
                         {{test::regionOf(line, frame.get()), ui::argb(palette::kDanger), 40}}),
                     QString());
        }

        // After a good load the old cards stay and can still be opened.
        backend.clearOverrides();
        // A good load in between, so that there are eight cards for the second failure to leave
        // alone.
        test::await(l->load());
        QCOMPARE(l->cards().size(), 8);
        fail();
        test::await(l->load());
        check(l);
        QCOMPARE(l->rooms().size(), 8);
        QCOMPARE(l->cards().size(), 8);
        QVERIFY(!l->showsEmptyText());
        // The kept cards must do more than show: a click still has to reach the sign-in route.
        click(l->cards()[0]);
        QVERIFY(test::waitUntil([this] { return bool(visit.signIn); }));
    }

    void timeoutShowsTheTimeoutText()
    {
        // The limit of 300 ms passes long before the answer at 900 ms, so the load fails first.
        // The wait of 700 ms at the end then reaches past 900, when the late answer has come and
        // must be ignored.
        setApiTimeout(std::chrono::milliseconds(300));
        backend.override(
            {{QStringLiteral("path"), QStringLiteral("/rooms")}, {QStringLiteral("delayMs"), 900}});
        Lobby *l = openLobby();
        QVERIFY(loaded());
        QVERIFY2(l->errorText().contains(QLatin1String("TimeoutException")),
                 qPrintable(l->errorText()));
        QTest::qWait(700); // the late answer changes nothing
        QVERIFY(l->rooms().isEmpty());
    }

    void refreshIsDisabledWhileLoading()
    {
        Lobby *l = openLobby();
        QVERIFY(loaded());
        auto *refresh = l->findChild<QToolButton *>(QStringLiteral("lobbyRefresh"));
        QVERIFY(refresh->isEnabled());
        QCOMPARE(refresh->toolTip(), QStringLiteral("تحديث الغرف"));
        // One slow answer keeps the load open for 400 ms, long enough to look at the disabled
        // button and the progress. "times" lets later loads run at normal speed.
        backend.override({{QStringLiteral("path"), QStringLiteral("/rooms")},
                          {QStringLiteral("delayMs"), 400},
                          {QStringLiteral("times"), 1}});
        const int before = roomsRequests(backend);
        click(refresh);
        // The click starts the load straight away, so this holds without waiting.
        QVERIFY(l->loading());
        QVERIFY(!refresh->isEnabled());
        QVERIFY(l->findChild<QWidget *>(QStringLiteral("lobbyProgress"))->isVisible());
        QVERIFY(loaded());
        QVERIFY(refresh->isEnabled());
        // One click makes exactly one request.
        QCOMPARE(roomsRequests(backend), before + 1);
    }

    // An empty list of names stands for all eight rooms and a lone "-" for none. Other rows give
    // the exact names in the order shown.
    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("empty shows all") << "" << QStringList();
        QTest::newRow("word with spaces, any case") << "  velora  " << QStringList{"Velora Lounge"};
        QTest::newRow("name or description") << "طرب" << QStringList{"سهرة الخليج", "ليالي الطرب"};
        QTest::newRow("description only") << "QUIET" << QStringList{"Study Corner"};
        // Name and description are searched as one text joined by a space, so a query may begin at
        // the end of the one and go on into the other.
        QTest::newRow("across the joining space") << "box أغاني" << QStringList{"Music Box"};
        QTest::newRow("nothing found") << "zzz" << QStringList{"-"};
    }

    // Types into the real field and reads the result off the cards, then clears it through the
    // field's own action and expects the full list back.
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, names);
        Lobby *l = openLobby();
        QVERIFY(loaded());
        auto *field = l->findChild<QLineEdit *>(QStringLiteral("lobbySearch"));
        QCOMPARE(field->placeholderText(), QStringLiteral("ابحث عن غرفة بالاسم..."));
        field->setFocus();
        field->insert(query); // as typed (keyClicks takes Latin-1 only)
        // The query is kept as typed, blanks included. "  velora  " still finds its room, so the
        // blanks are ignored only for the matching.
        QCOMPARE(l->query(), query);
        QStringList shown;
        for (LobbyCard *card : l->cards())
            shown << card->room().name();
        if (names.isEmpty()) {
            QCOMPARE(shown.size(), 8);
        } else if (names == QStringList{"-"}) {
            QVERIFY(shown.isEmpty());
            QVERIFY(l->showsEmptyText());
            QCOMPARE(l->findChild<QLabel *>(QStringLiteral("lobbyEmpty"))->text(),
                     QStringLiteral("لا توجد غرف متاحة حالياً"));
        } else {
            QCOMPARE(shown, names);
        }
        QCOMPARE(l->totalOnline(), 45); // the total counts every room
        // Positions follow the filtered list, and with them the built-in pictures.
        for (LobbyCard *card : l->cards())
            QCOMPARE(card->pictureKey(),
                     QString::fromLatin1(card->index() % 2 ? lobby::kCafePicture
                                                           : lobby::kPublicPicture));
        auto *clear = l->findChild<QAction *>(QStringLiteral("lobbySearchClear"));
        QCOMPARE(clear->isVisible(), !query.isEmpty());
        // In the row with the empty query there is nothing to clear, and the checks below hold all
        // the same.
        clear->trigger();
        QCOMPARE(l->query(), QString());
        QCOMPARE(l->cards().size(), 8);
        QVERIFY(!clear->isVisible());
    }

    // A built-in picture belongs to the card's place in the shown list, not to the room, so
    // filtering may change it.
    void filteringMovesBuiltInPictures()
    {
        Lobby *l = openLobby();
        QVERIFY(roomsLoaded());
        // "ليالي الطرب" is eighth (even position 7 → cafe) unfiltered; second when filtered.
        QCOMPARE(l->cards()[7]->pictureKey(), QString::fromLatin1(lobby::kCafePicture));
        // One room matches and moves from index 7 to index 0, from odd to even, so its picture
        // changes from the cafe one to the public one.
        l->setQuery(QStringLiteral("ليالي"));
        QCOMPARE(l->cards().size(), 1);
        QCOMPARE(l->cards()[0]->pictureKey(), QString::fromLatin1(lobby::kPublicPicture));
    }

    // The rows stand on both sides of each limit: three columns from 1100, two from 680, one below
    // that.
    void gridColumns_data()
    {
        QTest::addColumn<int>("gridWidth");
        QTest::addColumn<int>("columns");
        QTest::newRow("1100") << 1100 << 3;
        QTest::newRow("1099") << 1099 << 2;
        QTest::newRow("680") << 680 << 2;
        QTest::newRow("679") << 679 << 1;
    }

    // Checks the rule by itself through columnsFor(), then the laid out grid, so a wrong margin
    // shows up even when the rule is right.
    void gridColumns()
    {
        QFETCH(int, gridWidth);
        QFETCH(int, columns);
        QCOMPARE(Lobby::columnsFor(gridWidth), columns);
        Lobby *l = openLobby();
        QVERIFY(roomsLoaded());
        // The grid keeps 16 pixels free at each side, so a grid of 1100 needs a window of 1132.
        frame->resize(gridWidth + 2 * 16, 800);
        QCOMPARE(l->gridAreaWidth(), gridWidth);
        QCOMPARE(l->columns(), columns);
        // As many cards share the first row, each 122 high, in reading order from the right.
        const QList<LobbyCard *> cards = l->cards();
        // Cards in one row share their y, so counting those level with the first card gives the
        // columns really laid out.
        int firstRow = 0;
        for (LobbyCard *card : cards)
            if (card->y() == cards[0]->y())
                ++firstRow;
        QCOMPARE(firstRow, columns);
        // The card's widget reaches 10 pixels past the panel above and below, so a panel of 122
        // sits in a widget of 142.
        QCOMPARE(cards[0]->height() - 2 * 10, lobby::kCardHeight);
        // In a right-to-left grid the first card is the rightmost. With one column the second card
        // lies below, and there is nothing to compare.
        if (columns > 1)
            QVERIFY(cards[0]->x() > cards[1]->x());
    }

    // Looks at both sides of the limit in one window: 760 is still wide, 759 no longer is.
    void wideFrom760()
    {
        Lobby *l = openLobby({760, 700});
        QVERIFY(loaded());
        auto *field = l->findChild<QLineEdit *>(QStringLiteral("lobbySearch"));
        auto *refresh = l->findChild<QToolButton *>(QStringLiteral("lobbyRefresh"));
        // Gives a widget's rectangle in the lobby's coordinates, because the field and the button
        // may have different parents.
        auto rowOf = [l](QWidget *w) {
            return QRect(w->mapTo(l, QPoint()), w->size());
        };
        QVERIFY(l->isWide());
        QVERIFY(field->isVisible());
        // In the header's row, after the buttons in reading order (right to left).
        QVERIFY(std::abs(rowOf(field).center().y() - rowOf(refresh).center().y()) <= 1);
        // x grows to the right in a right-to-left layout too, so this places the field on the
        // right of the refresh button.
        QVERIFY(rowOf(field).left() > rowOf(refresh).right());
        frame->resize(759, 700);
        QVERIFY(!l->isWide());
        QVERIFY(field->isVisible());
        QVERIFY(rowOf(field).top() > rowOf(refresh).bottom()); // under the header
        QVERIFY(field->geometry().top() > 50);
    }

    // Opens the panel four times and closes it another way each time. The last wait in the loop
    // matters: until the panel is gone, the next click would not reach the lobby's button.
    void aboutOpensAndCloses()
    {
        Lobby *l = openLobby();
        QVERIFY(loaded());
        auto *about = l->findChild<QToolButton *>(QStringLiteral("lobbyAbout"));
        QCOMPARE(about->toolTip(), QStringLiteral("عن التطبيق"));
        ui::Overlay *overlay = frame->overlay();
        // Its button, the back action, a tap outside and a tap beside the rim all close it.
        for (int way = 0; way < 4; ++way) {
            click(about);
            // The cast gives null for any other entry, so this also checks what kind of panel
            // opened.
            auto *panel = qobject_cast<VeloraAboutPanel *>(overlay->topEntry());
            QVERIFY(panel);
            // A single entry shows that the panel of the round before has left the overlay.
            QCOMPARE(overlay->entryCount(), 1);
            QCOMPARE(bidi::withoutControls(
                         panel->findChild<QLabel *>(QStringLiteral("aboutVersion"))->text()),
                     QStringLiteral("الإصدار v0.5.0"));
            // The picture is taken in the first round only, and before the click, as the panel
            // must still be up for it.
            if (way == 0) {
                QCOMPARE(
                    test::checkScreenshot(
                        frame.get(), QStringLiteral("lobby_about"),
                        {{test::regionOf(panel->findChild<QWidget *>(QStringLiteral("aboutClose")),
                                         frame.get()),
                          ui::argb(palette::kGoldDeep), 30},
                         {test::regionOf(panel->findChild<QWidget *>(QStringLiteral("aboutText")),
                                         frame.get())}}),
                    QString());
                click(panel->findChild<QPushButton *>(QStringLiteral("aboutClose")));
            } else if (way == 1) {
                // back() is true when something took it. Here the panel does, so the lobby
                // underneath stays.
                QVERIFY(frame->back());
            } else if (way == 2) {
                // The panel's parent is the surface it lies on, and a point near that surface's
                // corner is outside the panel.
                click(panel->parentWidget(), QPoint(5, 5));
            } else {
                click(panel, QPoint(panel->width() / 2, 6)); // in the glow, above the rim
            }
            QVERIFY(test::waitUntil([overlay] { return !overlay->hasEntries(); }));
        }
    }

    // A rim of 410 with 24 free on both sides needs 458 pixels. A window of 420 is too narrow for
    // that, so the rim starts at 24; at 890 it is centred, at (890 - 410) / 2 = 240.
    void aboutRimKeepsItsSpaceToTheEdges_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("rimLeft");
        QTest::newRow("narrow: 24 from the edge") << QSize(420, 800) << 24;
        QTest::newRow("wide: centred") << QSize(890, 700) << (890 - 410) / 2;
    }

    // Measures the rim in the picture instead of asking the widget, whose rectangle also takes in
    // the glow around the rim.
    void aboutRimKeepsItsSpaceToTheEdges()
    {
        QFETCH(QSize, size);
        QFETCH(int, rimLeft);
        Lobby *l = openLobby(size);
        QVERIFY(loaded());
        click(l->findChild<QToolButton *>(QStringLiteral("lobbyAbout")));
        auto *panel = qobject_cast<VeloraAboutPanel *>(frame->overlay()->topEntry());
        QVERIFY(panel);
        // Lets the panel's layout and painting finish before the window is grabbed.
        QCoreApplication::processEvents();
        const QImage shot = frame->grab().toImage();
        test::saveScreenshot(frame.get(), QStringLiteral("about_%1").arg(size.width()));
        // The first gold of the rim along the panel's middle row, from the left.
        const int y = panel->mapTo(frame.get(), panel->rect().center()).y();
        // Stays -1 when no gold is found. That fails the check below, as -1 is 25 away from 24 and
        // further still from 240.
        int found = -1;
        for (int x = 0; x < shot.width() && found < 0; ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Gold here is strong red, a fair amount of green and blue clearly below red. The last
            // part rules out white and grey, where red and blue are equal.
            if (c.red() > 200 && c.green() > 150 && c.red() > c.blue() + 40)
                found = x;
        }
        QVERIFY2(qAbs(found - rimLeft) <= 2, qPrintable(QString::number(found)));
        // The slogan shows once: under the logo's mark, in its own picture.
        auto *logo = panel->findChild<QLabel *>(QStringLiteral("logoPicture"));
        auto *slogan = panel->findChild<QLabel *>(QStringLiteral("sloganPicture"));
        QVERIFY(logo && slogan);
        const QPixmap mark = logo->pixmap();
        const QPixmap art = assetPixmap(QStringLiteral("assets/identity/logo.png"));
        QVERIFY(!mark.isNull() && !art.isNull());
        // The mark must be much wider for its height than the whole logo picture. Showing the
        // whole picture would give the same proportions on both sides and fail against the factor
        // 1.4.
        QVERIFY(qreal(mark.width()) / mark.height() > 1.4 * art.width() / art.height());
    }

    // Calls the static signIn() with no lobby open, so the only traffic is the one request looked
    // at here.
    void signInCallbackPostsLoginWithoutToken()
    {
        const QJsonObject session{{QStringLiteral("id"), QStringLiteral("s_1")},
                                  {QStringLiteral("token"), QStringLiteral("t0k")},
                                  {QStringLiteral("nickname"), QStringLiteral("نور")},
                                  {QStringLiteral("avatar"), 7},
                                  {QStringLiteral("role"), QStringLiteral("visitor")}};
        backend.override(
            {{QStringLiteral("path"), QStringLiteral("/login")},
             {QStringLiteral("status"), 200},
             {QStringLiteral("body"), QString::fromUtf8(QJsonDocument(session).toJson())}});
        const QJsonObject body{{QStringLiteral("clientKind"), QStringLiteral("app")},
                               {QStringLiteral("roomId"), 1},
                               {QStringLiteral("nickname"), QStringLiteral("نور")},
                               {QStringLiteral("type"), QStringLiteral("visitor")}};
        // The reply's object must come back whole, with its avatar and role, not only the fields
        // that have a getter below.
        const SessionInfo info = test::await(Lobby::signIn(LoginRequest(body)));
        QCOMPARE(info.json(), session);
        QCOMPARE(info.id(), QStringLiteral("s_1"));
        QCOMPARE(info.token(), QStringLiteral("t0k"));
        // The double logs requests in order, so the last one is the sign-in just sent.
        const QJsonObject sent = backend.requests().last().toObject();
        QCOMPARE(sent[QStringLiteral("method")].toString(), QStringLiteral("POST"));
        QCOMPARE(sent[QStringLiteral("path")].toString(), QStringLiteral("/login"));
        QCOMPARE(QJsonDocument::fromJson(sent[QStringLiteral("body")].toString().toUtf8()).object(),
                 body);
        // As encoded, keys in their fixed order.
        QCOMPARE(sent[QStringLiteral("body")].toString().toUtf8(), LoginRequest(body).toJson());
        QVERIFY(
            !sent[QStringLiteral("headers")].toObject().contains(QStringLiteral("authorization")));
    }

    // A refusal passes on the server's words. The other two rows answer 200 with valid JSON that
    // is no object, which must fail as well instead of giving an empty session.
    void signInCallbackFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("refused") << 401 << R"({"error":"wrong password"})"
                                 << "Exception: wrong password";
        QTest::newRow("list reply") << 200 << "[1]"
                                    << "FormatException: the sign-in reply is not a JSON object";
        QTest::newRow("text reply") << 200 << "\"ok\""
                                    << "FormatException: the sign-in reply is not a JSON object";
    }

    void signInCallbackFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, error);
        backend.override({{QStringLiteral("path"), QStringLiteral("/login")},
                          {QStringLiteral("status"), status},
                          {QStringLiteral("body"), body}});
        // Stays empty if nothing is thrown, so a sign-in that wrongly succeeds fails the
        // comparison at the end.
        QString got;
        // A failure inside the coroutine comes out of test::await() as an exception.
        try {
            test::await(Lobby::signIn(LoginRequest(QJsonObject{{QStringLiteral("roomId"), 1}})));
        } catch (const Failure &f) {
            got = f.text();
        }
        QCOMPARE(got, error);
    }

    // Leaving the sign-in without a result ends the visit at once: no room is opened and, unlike
    // after a room, the list isn't loaded again.
    void backFromSignInEndsTheVisit()
    {
        Lobby *l = openLobby();
        QVERIFY(roomsLoaded());
        // Set up before the click, so that no signal of the visit can be missed.
        QSignalSpy finished(l, &Lobby::visitFinished);
        const int before = roomsRequests(backend);
        click(l->cards()[2]); // closed rooms open their sign-in too
        QVERIFY(test::waitUntil([this] { return bool(visit.signIn); }));
        QCOMPARE(visit.signInRoom.id(), QStringLiteral("music-3"));
        QCOMPARE(visit.server, backendBaseUrl());
        QVERIFY(bool(visit.login));
        // Takes the sign-in away with no session, as a user does who changes their mind.
        QVERIFY(frame->back());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 2000);
        QVERIFY(!visit.room);
        QCOMPARE(roomsRequests(backend), before);
        QVERIFY(frame->navigator()->isTop(l));
    }

    // Looks at the asset cache while the sign-in covers the lobby, then compares the lobby pixel
    // for pixel with its picture from before the visit.
    void aCoveredLobbyLetsGoOfItsPictures()
    {
        const QString sky = QStringLiteral("assets/identity/velora_starry_bg.jpg");
        const QString logo = QStringLiteral("assets/identity/logo.png");
        Lobby *l = openLobby({890, 700});
        QVERIFY(roomsLoaded());
        const QImage before = l->grab().toImage();
        QCOMPARE(cachedAssetBytes(sky), 0); // the sky lives only in the lobby's own layer
        click(l->cards()[2]);
        QVERIFY(test::waitUntil([this] { return bool(visit.signIn); }));
        // Being covered isn't immediate. The lobby must really be hidden before the cache is read,
        // as a visible one still needs its pictures.
        QVERIFY(test::waitUntil([l] { return !l->isVisible(); }));
        QCOMPARE(cachedAssetBytes(sky), 0);
        QCOMPARE(cachedAssetBytes(logo), 0);
        // Back in the lobby, everything is made again as it was.
        QVERIFY(frame->back());
        QVERIFY(
            test::waitUntil([this, l] { return frame->navigator()->isTop(l) && l->isVisible(); }));
        // Equal pictures show that all that was let go has been made again, at the same size and
        // place.
        QCOMPARE(l->grab().toImage(), before);
    }

    // The lobby opens the room only through the route the app's start-up gives it; without
    // one the visit ends after the sign-in, back in the lobby.
    void visitWithoutARoomRouteEndsAfterSignIn()
    {
        // Takes away only the room route; the sign-in stub of init() stays, so the visit gets as
        // far as a session.
        lobbyRoutes().room = nullptr;
        Lobby *l = openLobby();
        QVERIFY(roomsLoaded());
        QSignalSpy finished(l, &Lobby::visitFinished);
        click(l->cards()[0]);
        QVERIFY(test::waitUntil([this] { return bool(visit.signIn); }));
        const QJsonObject session{{QStringLiteral("id"), QStringLiteral("s_9")},
                                  {QStringLiteral("token"), QStringLiteral("tok")}};
        // Ends the sign-in with a session as its result, just as a successful sign-in would.
        frame->navigator()->remove(visit.signIn, QVariant::fromValue(SessionInfo(session)));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 2000);
        QVERIFY(frame->navigator()->isTop(l));
    }

    // The reason is what the room hands back on closing, and it also becomes the dialog's text.
    // The title follows from it, and a normal leave hands back nothing and shows no dialog.
    void visitReloadsAfterTheRoomCloses_data()
    {
        QTest::addColumn<QString>("reason"); // "-": a normal leave
        QTest::addColumn<QString>("title");
        QTest::newRow("normal leave") << "-"
                                      << "";
        QTest::newRow("kicked") << "تم طردك من قبل المشرف"
                                << "تم طردك من الغرفة";
        QTest::newRow("session ended") << "انتهت صلاحية الجلسة"
                                       << "انتهت الجلسة";
    }

    // Follows a whole visit: sign-in, room, leaving, reload and, when a reason was given, the
    // dialog. The backend's list and the visit's copy of the room are both changed on the way,
    // which shows where each later text comes from.
    void visitReloadsAfterTheRoomCloses()
    {
        QFETCH(QString, reason);
        QFETCH(QString, title);
        Lobby *l = openLobby();
        QVERIFY(roomsLoaded());
        QSignalSpy finished(l, &Lobby::visitFinished);
        click(l->cards()[0]);
        QVERIFY(test::waitUntil([this] { return bool(visit.signIn); }));
        const QJsonObject session{{QStringLiteral("id"), QStringLiteral("s_9")},
                                  {QStringLiteral("token"), QStringLiteral("tok")},
                                  {QStringLiteral("role"), QStringLiteral("visitor")}};
        // The result is a SessionInfo wrapped in a QVariant. With it the lobby goes on to the room
        // route.
        frame->navigator()->remove(visit.signIn, QVariant::fromValue(SessionInfo(session)));
        QVERIFY(test::waitUntil([this] { return bool(visit.room); }));
        QCOMPARE(visit.roomSession.json(), session);
        QCOMPARE(visit.roomRoom.id(), QStringLiteral("1"));
        QCOMPARE(visit.roomRoom.json(), l->rooms()[0].json());

        // Meanwhile the room gets closed on the server, and the room screen writes its copy
        // (after the panel: a new name).
        visit.roomRoom.set(QStringLiteral("theme"), QStringLiteral("soft_gray"));
        visit.roomRoom.set(QStringLiteral("name"), QStringLiteral("Velora Lounge ✨"));
        QJsonArray changed;
        // A copy, so closing the room here changes the double's next answer but not the lobby's
        // own list.
        QJsonObject closedRoom = l->rooms()[0].json();
        closedRoom[QStringLiteral("closed")] = true;
        changed.append(closedRoom);
        backend.override(
            {{QStringLiteral("path"), QStringLiteral("/rooms")},
             {QStringLiteral("status"), 200},
             {QStringLiteral("body"), QString::fromUtf8(QJsonDocument(changed).toJson())}});
        // The writes reach the visit's record, never the lobby's list.
        QCOMPARE(l->rooms()[0].theme().toString(), QStringLiteral("velora_purple"));
        QCOMPARE(l->rooms()[0].name(), QStringLiteral("Velora Lounge"));
        QCOMPARE(visit.signInRoom.name(), QStringLiteral("Velora Lounge ✨"));

        // Counted just before leaving, so the one extra request can only be the reload that
        // follows the room.
        const int before = roomsRequests(backend);
        frame->navigator()->remove(visit.room,
                                   reason == QLatin1String("-") ? QVariant() : QVariant(reason));
        // Both parts are needed: the double logs the request before the lobby has dealt with the
        // answer, and until then the old cards are still there.
        QVERIFY(
            test::waitUntil([&] { return roomsRequests(backend) == before + 1 && !l->loading(); }));
        // One card instead of eight proves that the new list was taken over, and its label that
        // the room now reads as closed.
        QCOMPARE(l->cards().size(), 1);
        QCOMPARE(l->cards()[0]->actionText(), QStringLiteral("مغلقة"));

        ui::Overlay *overlay = frame->overlay();
        // A normal leave is over after the reload, and the overlay must have stayed empty.
        if (reason == QLatin1String("-")) {
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 2000);
            QVERIFY(!overlay->hasEntries());
            return;
        }
        QVERIFY(test::waitUntil([overlay] { return overlay->hasEntries(); }));
        QWidget *dialog = overlay->topEntry();
        QCOMPARE(dialog->objectName(), QStringLiteral("forcedExitDialog"));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("forcedExitTitle"))->text(), title);
        // The dialog names the room as the visit's record has it, with the new name, and not as
        // the lobby's list had it when the visit began.
        QCOMPARE(bidi::withoutControls(
                     dialog->findChild<QLabel *>(QStringLiteral("forcedExitText"))->text()),
                 QStringLiteral("الغرفة: Velora Lounge ✨\n\n") + reason);
        QCOMPARE(
            test::checkScreenshot(
                frame.get(), QStringLiteral("lobby_forced_exit"),
                {{test::regionOf(dialog->findChild<QWidget *>(QStringLiteral("forcedExitText")),
                                 frame.get())},
                 {test::regionOf(dialog->findChild<QWidget *>(QStringLiteral("forcedExitOk")),
                                 frame.get()),
                  ui::argb(palette::kViolet), 30}}),
            QString());
        // Only its button closes it.
        QVERIFY(frame->back());
        // back() above was true, so the dialog took it, yet nothing closed. A click on the surface
        // beside the dialog must have no effect either.
        click(dialog->parentWidget(), QPoint(3, 3));
        // Closing may take a moment, so the check that it is still open comes after a short wait.
        QTest::qWait(50);
        QVERIFY(overlay->isOpen(dialog));
        // The visit isn't finished while the dialog is up; the signal comes only after its button.
        QCOMPARE(finished.count(), 0);
        click(dialog->findChild<QPushButton *>(QStringLiteral("forcedExitOk")));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 2000);
        QVERIFY(!overlay->hasEntries());
    }

    void overlappingLoadsSettleByTheNewest_data()
    {
        QTest::addColumn<bool>("olderAnswersFirst");
        // Both answers are held by the double until the test lets them go, so the order
        // of the answers is the test's, never the machine's speed.
        QTest::newRow("older answers last") << false;
        QTest::newRow("older answers first") << true;
    }

    // Starts two loads and picks which answer arrives first. In both orders the newest load
    // decides the list and the end of loading, and the older result is dropped.
    void overlappingLoadsSettleByTheNewest()
    {
        QFETCH(bool, olderAnswersFirst);
        Lobby *l = openLobby();
        QVERIFY(roomsLoaded());
        // The older load gets a one-room list, the newer one the backend's eight rooms. The
        // double takes the rule given last first.
        QJsonArray one;
        // The lists differ in length, so the number of rooms tells whose answer was used: one for
        // the older load, eight for the newer.
        one.append(l->rooms()[0].json());
        // This rule has no body, so the double sends its usual rooms once released. It is given
        // first because the rule given last is used first, and "times" uses each one up after a
        // single request.
        backend.override({{QStringLiteral("path"), QStringLiteral("/rooms")},
                          {QStringLiteral("hold"), QStringLiteral("newer")},
                          {QStringLiteral("times"), 1}});
        backend.override({{QStringLiteral("path"), QStringLiteral("/rooms")},
                          {QStringLiteral("hold"), QStringLiteral("older")},
                          {QStringLiteral("status"), 200},
                          {QStringLiteral("body"), QString::fromUtf8(QJsonDocument(one).toJson())},
                          {QStringLiteral("times"), 1}});
        // Tells the double to send the answer it holds under this name.
        auto release = [this](const char *hold) {
            backend.post(QStringLiteral("/__test/release"),
                         QJsonObject{{QStringLiteral("hold"), QString::fromLatin1(hold)}});
        };
        auto *refresh = l->findChild<QToolButton *>(QStringLiteral("lobbyRefresh"));
        const int before = roomsRequests(backend);
        // load() is called directly, since the refresh button is disabled while a load runs and
        // couldn't start a second one.
        QCoro::Task<> older = l->load();
        // The double must have the first request before the second load starts, or the two rules
        // could go to the wrong loads.
        QVERIFY(test::waitUntil([&] { return roomsRequests(backend) == before + 1; }));
        QCoro::Task<> newer = l->load(); // a return from a room while the refresh still runs
        QVERIFY(test::waitUntil([&] { return roomsRequests(backend) == before + 2; }));
        QVERIFY(l->loading());

        if (olderAnswersFirst) {
            release("older");
            // The overtaken load still finishes normally, without an error; only its list is
            // thrown away.
            test::await(std::move(older));
            // Still loading until the newest load is done, and the older list never lands.
            QVERIFY(l->loading());
            QVERIFY(!refresh->isEnabled());
            QCOMPARE(l->rooms().size(), 8);
            QCOMPARE(l->cards().size(), 8);
            release("newer");
            test::await(std::move(newer));
        } else {
            release("newer");
            test::await(std::move(newer));
            // The lobby is done as soon as the newest load is, although the older answer is still
            // held.
            QVERIFY(!l->loading());
            QCOMPARE(l->rooms().size(), 8);
            // A late older answer changes nothing.
            release("older");
            test::await(std::move(older));
        }
        QVERIFY(!l->loading());
        QVERIFY(refresh->isEnabled());
        QCOMPARE(l->rooms().size(), 8);
        QCOMPARE(l->cards().size(), 8);
    }

    // The list keeps every room while the number of cards and the length of the tool tips are
    // capped, so totals and search stay complete however much the backend sends.
    void hugeListsAndNamesStayBounded()
    {
        // A hostile list: more rooms than any screen should hold as widgets, one of them
        // with a name of a megabyte and markup in another.
        QJsonArray rooms;
        // Each room counts one user, so a total of 2000 shows that rooms without a card are
        // counted too.
        for (int i = 0; i < 2000; ++i) {
            QString name = QStringLiteral("room %1").arg(i);
            // 1 << 20 is 1,048,576 letters with no space among them.
            if (i == 0)
                name = QString(1 << 20, QLatin1Char('W'));
            if (i == 1)
                name = QStringLiteral("<img src=\"/etc/hosts\"><b>forged</b>");
            rooms.append(QJsonObject{{QStringLiteral("id"), i},
                                     {QStringLiteral("name"), name},
                                     {QStringLiteral("online_count"), 1}});
        }
        backend.override({{QStringLiteral("path"), QStringLiteral("/rooms")},
                          {QStringLiteral("status"), 200},
                          {QStringLiteral("body"), QString::fromUtf8(QJsonDocument(rooms).toJson(
                                                       QJsonDocument::Compact))}});
        Lobby *l = openLobby({420, 800});
        QVERIFY(loaded());
        QCOMPARE(l->rooms().size(), 2000);
        QCOMPARE(l->totalOnline(), 2000);
        // Only 300 of the 2000 rooms get a card.
        QCOMPARE(l->cards().size(), 300);
        // Grabbing makes the card paint, so the huge name goes through the drawing code as well.
        QVERIFY(!l->cards()[0]->grab().isNull());
        // The tool tip shows the markup as typed, and no name reaches it whole.
        const QString tip = l->cards()[1]->toolTip();
        QVERIFY2(tip.contains(QLatin1String("&lt;img")), qPrintable(tip));
        QVERIFY(l->cards()[0]->toolTip().size() < 1000);
        // The search still runs over every room.
        l->setQuery(QStringLiteral("room 1999"));
        // This room is at index 1999, far past the 300 cards, so finding it shows that the search
        // runs over the rooms and not over the cards.
        QCOMPARE(l->cards().size(), 1);
        QCOMPARE(l->cards()[0]->room().name(), QStringLiteral("room 1999"));
    }

    // A default QSize is invalid and means that the window keeps its size during the visit.
    void searchFieldIsDrawnAfterARoom_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("resizedInRoom"); // the window's size while the room is up
        QTest::addColumn<bool>("fromSplash");
        QTest::newRow("narrow") << QSize(420, 800) << QSize() << false;
        QTest::newRow("wide") << QSize(890, 700) << QSize() << false;
        // The header moves the field between its row and a line of its own.
        QTest::newRow("wide, narrowed in the room") << QSize(1280, 720) << QSize(420, 800) << true;
        QTest::newRow("narrow, widened in the room") << QSize(420, 800) << QSize(1280, 720) << true;
    }

    void searchFieldIsDrawnAfterARoom()
    {
        // With the real transitions: the room comes in over the lobby and fades out again.
        QFETCH(QSize, size);
        QFETCH(QSize, resizedInRoom);
        QFETCH(bool, fromSplash);
        // Animations are switched on for this test and off again at its end. The pictures left by
        // a real transition are part of what is checked.
        ui::AnimationController::setMode(ui::AnimationController::Mode::Normal);
        Lobby *l = openLobby(size, fromSplash);
        QVERIFY(roomsLoaded());
        auto *search = l->findChild<QLineEdit *>(QStringLiteral("lobbySearch"));
        // Three rounds, because the sizes alternate: the first and third go to resizedInRoom, the
        // second back to the starting size. The field so moves in both directions while it is
        // covered.
        for (int visitNo = 0; visitNo < 3; ++visitNo) {
            click(l->cards()[0]);
            QVERIFY(test::waitUntil([this] { return bool(visit.signIn); }));
            frame->navigator()->remove(
                visit.signIn,
                QVariant::fromValue(SessionInfo(QJsonObject{{QStringLiteral("id"), "s"}})));
            QVERIFY(test::waitUntil([this] { return bool(visit.room); }));
            // The resize must hit a hidden lobby. While the transition runs it is still visible
            // and would be laid out in plain view.
            QVERIFY(test::waitUntil([l] { return !l->isVisible(); }));
            if (resizedInRoom.isValid()) {
                frame->resize(visitNo % 2 ? size : resizedInRoom);
                QTest::qWait(50);
            }
            frame->navigator()->remove(visit.room, QVariant());
            // visit.room turns null when the room's widget is deleted, so this waits for both the
            // reload and the end of the room.
            QVERIFY(test::waitUntil([&] { return !l->loading() && !visit.room; }));
            // The room's leaving picture fades out and goes.
            QVERIFY(test::waitUntil(
                [&] { return !frame->findChild<QWidget *>(QStringLiteral("leavingSnapshot")); }));
            QVERIFY(search->isVisible());
            QCOMPARE(test::checkScreenshot(
                         frame.get(), QStringLiteral("lobby_after_room_%1").arg(frame->width()),
                         {{test::regionOf(search, frame.get()), ui::argb(palette::kInputFill), 6}}),
                     QString());
            // What the window shows, not a fresh render: a field left out of the window's
            // picture still grabs as drawn.
            QTest::qWait(50);
            // Reads the window from the screen, where a part that was not repainted shows as it
            // is.
            const QImage shown = frame->screen()->grabWindow(frame->winId()).toImage();
            QCOMPARE(test::missingFrom(shown, {{test::regionOf(search, frame.get()),
                                                ui::argb(palette::kInputFill), 6}}),
                     QString());
            // Forgets this round's screens, so the waits of the next one can't be met by old
            // pointers.
            visit = Visit();
        }
        ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
    }

    // The real sign-in screen over the lobby while the window narrows, then back to the rooms:
    // the field, now on a line of its own, shows in the window.
    void searchFieldIsDrawnAfterSignInInANarrowedWindow()
    {
        ui::AnimationController::setMode(ui::AnimationController::Mode::Normal);
        // Takes the place of the stub from init() and still records the screen in visit.signIn, so
        // the usual waits work with the real one.
        lobbyRoutes().signIn = [this](RoomInfo room, QString server,
                                      SignInCallback login) -> QWidget * {
            auto *w = new IdentityLogin(std::move(room), std::move(server), std::move(login));
            visit.signIn = w;
            return w;
        };
        Lobby *l = openLobby({1280, 720}, true);
        QVERIFY(roomsLoaded());
        auto *search = l->findChild<QLineEdit *>(QStringLiteral("lobbySearch"));
        click(l->cards()[0]);
        QVERIFY(test::waitUntil([this] { return bool(visit.signIn); }));
        // As in the test before, the window is resized only once the lobby is fully covered.
        QVERIFY(test::waitUntil([l] { return !l->isVisible(); }));
        // Goes from above the limit of 760 to below it, so the field changes from the header's row
        // to its own line while out of sight.
        frame->resize(420, 800);
        QTest::qWait(50);
        auto *back = visit.signIn->findChild<QPushButton *>(QStringLiteral("backButton"));
        QVERIFY(back);
        click(back);
        // Waits for the real screen to be deleted and for its fading picture to go, since that
        // picture would lie over the field.
        QVERIFY(test::waitUntil([&] {
            return !visit.signIn && !frame->findChild<QWidget *>(QStringLiteral("leavingSnapshot"));
        }));
        QTest::qWait(50);
        QVERIFY(search->isVisible());
        // Again the window as shown, because a fresh render would draw the field in any case.
        const QImage shown = frame->screen()->grabWindow(frame->winId()).toImage();
        test::saveScreenshot(shown, QStringLiteral("lobby_after_sign_in_420"));
        QCOMPARE(test::missingFrom(shown, {{test::regionOf(search, frame.get()),
                                            ui::argb(palette::kInputFill), 6}}),
                 QString());
        ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
    }

    void cardsShowTheBackgroundFrosted()
    {
        // The panels show the background behind them blurred: far less fine detail (the
        // stars) than the sharp picture of the same size.
        Lobby *l = openLobby({890, 700});
        QVERIFY(roomsLoaded());
        QVERIFY(l->cards()[0]->frosted());
        // Mean step in grey between neighbours in a row. Pixels 10, 200, 10 give (190 + 190) / 3,
        // about 127, while a blurred 60, 80, 60 gives 40 / 3, about 13.
        auto detail = [](const QImage &img) {
            double sum = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 1; x < img.width(); ++x)
                    sum += std::abs(qGray(img.pixel(x, y)) - qGray(img.pixel(x - 1, y)));
            return sum / (img.width() * img.height());
        };
        const QImage frost = l->frostedBackdrop().toImage();
        // Drawn at the size of the frosted picture, so both are measured over the same number of
        // pixels and at the same scale.
        QImage sharp(frost.size(), QImage::Format_ARGB32_Premultiplied);
        {
            // The painter lives in a block of its own, so it has finished before the image is
            // read.
            QPainter p(&sharp);
            ui::drawCover(p, sharp.rect(),
                          assetPixmap(QStringLiteral("assets/identity/velora_starry_bg.jpg")));
        }
        // Half is a wide margin: a backdrop that was merely scaled the same way, without a blur,
        // would come out near the sharp value.
        QVERIFY2(detail(frost) < 0.5 * detail(sharp),
                 qPrintable(QStringLiteral("%1 vs %2").arg(detail(frost)).arg(detail(sharp))));
        QCOMPARE(test::checkScreenshot(frame.get(), QStringLiteral("lobby_frosted_890"),
                                       {{test::regionOf(l->cards()[0], frame.get())}}),
                 QString());
    }

    void typedLatinTextStartsAtTheReadingStart()
    {
        Lobby *l = openLobby({420, 800});
        QVERIFY(loaded());
        auto *search = l->findChild<QLineEdit *>(QStringLiteral("lobbySearch"));
        QVERIFY(search->isRightToLeft());
        // Latin text typed into the field sits at its right, where Arabic starts: a point
        // well right of the middle falls inside the text, not past its end.
        const QString typed = QStringLiteral("velora lounge");
        l->setQuery(typed);
        const int h = search->height() / 2;
        // 80 pixels from the right edge must be inside the 13 letters. If the text began at the
        // left, the point would lie past its end and give 13.
        QVERIFY(search->cursorPositionAt(QPoint(search->width() - 80, h)) < typed.size());
        // Near the left edge the point lies left of the text. Latin runs from left to right, so
        // the nearest position is its start, 0.
        QCOMPARE(search->cursorPositionAt(QPoint(60, h)), 0);
    }

    // Loads the list three times in all but expects one request for the manifest, as the check
    // belongs to the lobby and not to each load.
    void updateCheckRunsOncePerLobby()
    {
        Lobby *l = openLobby();
        QVERIFY(loaded());
        auto manifestRequests = [this] {
            int n = 0;
            for (const QJsonValue &r : backend.requests())
                if (r[QStringLiteral("path")].toString() == QLatin1String("/updates/version.json"))
                    ++n;
            return n;
        };
        // The check runs apart from the list, so its request may come after the rooms are in.
        QVERIFY(test::waitUntil([&] { return manifestRequests() == 1; }));
        test::await(l->load());
        test::await(l->load());
        // Gives a wrongly repeated check time to reach the double before the requests are counted
        // again.
        QTest::qWait(100);
        QCOMPARE(manifestRequests(), 1);
        QVERIFY(!frame->overlay()->hasEntries()); // the double publishes our own build
    }

    void newerManifestOffersTheUpdateOverTheLobby()
    {
        // Set before the lobby opens, since it asks for the manifest only once. A higher
        // latestBuild than our own is what brings up the offer.
        backend.override({{QStringLiteral("path"), QStringLiteral("/updates/version.json")},
                          {QStringLiteral("status"), 200},
                          {QStringLiteral("body"),
                           QStringLiteral("{\"latestBuild\":251,\"version\":\"0.6.0\"}")}});
        Lobby *l = openLobby();
        QVERIFY(loaded());
        // The rooms can be in before the manifest is, so the dialog is waited for separately.
        QVERIFY(test::waitUntil([this] { return frame->overlay()->hasEntries(); }));
        QCOMPARE(frame->overlay()->topEntry()->objectName(), QStringLiteral("UpdateDialog"));
        const QWidget *download =
            frame->overlay()->topEntry()->findChild<QWidget *>(QStringLiteral("updateDownload"));
        QCOMPARE(test::checkScreenshot(
                     frame.get(), QStringLiteral("lobby_update"),
                     {{test::regionOf(download, frame.get()), ui::argb(palette::kGold), 30}}),
                 QString());
        QCOMPARE(l->rooms().size(), 8); // the check touches nothing of the lobby
    }

    void defaultRoutesOpenTheSignInScreen()
    {
        // The sign-in screen reads saved sign-ins; keep them off the user's own store.
        setProtectedStore(std::make_shared<MemoryKeyValueStore>());
        // Replaces the stubs of init() with the routes the lobby has by default, so the click
        // below opens the real screen.
        lobbyRoutes() = defaultLobbyRoutes();
        Lobby *l = openLobby();
        QVERIFY(roomsLoaded());
        click(l->cards()[0]);
        // visit stays empty here, as no stub runs. The navigator's top route is asked for its type
        // instead.
        QVERIFY(test::waitUntil(
            [this] { return qobject_cast<IdentityLogin *>(frame->navigator()->top()); }));
        auto *signIn = qobject_cast<IdentityLogin *>(frame->navigator()->top());
        QCOMPARE(signIn->room().name(), QStringLiteral("Velora Lounge"));
        QCOMPARE(signIn->server(), backendBaseUrl());
        // The default route must pass on the callback too, or the screen could not send a sign-in.
        QVERIFY(bool(signIn->login()));
        QVERIFY(frame->back());
        QVERIFY(test::waitUntil([&] { return frame->navigator()->isTop(l); }));
    }
};

QTEST_MAIN(TstLobby)
#include "tst_lobby.moc"
