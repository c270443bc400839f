// The moments in the standard room: the contest banner under the stage, the reaction tray
// above the dock, reactions rising over the chat and an entrance above it, and the staff's
// strip that starts the first contest of an idle room.

#include "room/chat/chat_list_view.h"
#include "room/chat/chat_row_model.h"
#include "room/room_view_state.h"
#include "room/standard/chat_area.h"
#include "room/standard/chat_panel.h"
#include "room/standard/contest_banner.h"
#include "room/standard/contest_dialog.h"
#include "room/standard/reaction_tray.h"
#include "room/standard/room_moments.h"
#include "tests/room_standard/room_window.h"
#include "tests/support/screenshot_check.h"
#include "tests/support/virtual_clock.h"
#include "vip/floating_reactions.h"
#include "vip/owner_entrance.h"

#include <QJsonObject>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>

using namespace tilmo;
using namespace tilmo::test;
using namespace std::chrono_literals;

class TstMomentsRoomView : public QObject
{
    Q_OBJECT
    BackendDouble backend;

private Q_SLOTS:
    void initTestCase()
    {
        // The entrances run, on the virtual clock.
        initAppEnvironment(false);
        installScriptedVoice();
        QVERIFY(backend.start());
    }
    void init() { backend.reset(); }

    void momentsAreDrawnInTheStandardRoom_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("vip");
        QTest::newRow("standard, VIP banner") << QSize(890, 700) << true;
        QTest::newRow("compact, staff plaque") << QSize(420, 760) << false;
    }
    void momentsAreDrawnInTheStandardRoom()
    {
        QFETCH(QSize, size);
        QFETCH(bool, vip);
        RoomWindow w(size);
        w.open(signIn(backend, QString(), "member_omar", "member-pass"), roomOne(backend));
        w.holdStill();
        StandardRoomView *view = w.view();
        // The tray and its emoji font wait for the tray's first opening.
        QVERIFY(!view->moments()->tray());
        QVERIFY(view->contestBanner()->isVisible()); // staff: the idle strip
        QCOMPARE(int(view->contestBanner()->look().kind), int(ContestBannerLook::Kind::Idle));

        VirtualAnimationClock clock;
        w.seam().effects([&](EffectsData &d) {
            d.contest = ContestInfo(QJsonObject{{"active", true}, {"title", "من غنى الأغنية؟"}});
            d.entryQueue.append(
                EntryAnnouncement(QJsonObject{{"id", "e1"},
                                              {"nickname", vip ? "Velora King" : "سيد الغرفة"},
                                              {"role", vip ? "visitor" : "master"},
                                              {"vipTier", vip ? "king" : "none"},
                                              {"avatar", 4}}));
        });
        w.viewState()->setShowReactionTray(true);
        RoomWindow::settle();
        for (int i = 0; i < 6; ++i)
            w.state()->spawnFloatingReaction(
                FloatingReactionRecord(QJsonObject{{"id", QStringLiteral("r%1").arg(i)},
                                                   {"emoji", reactionTrayEmojis().at(i)},
                                                   {"nickname", "سارة"},
                                                   {"vipTier", i % 2 ? "queen" : "none"}}));
        clock.advance(900ms);
        RoomWindow::settle();

        RoomMoments *m = view->moments();
        QVERIFY(m->tray()->isVisible());
        QVERIFY(m->entrance());
        QCOMPARE(m->entrance()->vipLook(), vip);
        QVERIFY(m->entranceSlot()->height() > 50);
        QCOMPARE(m->overlay()->flightCount(), 6);
        QCOMPARE(view->contestBanner()->button()->text(), QStringLiteral("إدارة"));
        // The tray sits over the bottom of the chat; the layer ends at the chat's bottom-right
        // corner and reaches up as far as a flight rises.
        QWidget *tabs = view->chatPanel()->tabBody();
        const QRect chat(tabs->mapTo(view->body(), QPoint(0, 0)), tabs->size());
        QCOMPARE(m->overlay()->geometry().bottomRight(), chat.bottomRight());
        QVERIFY(m->overlay()->height() >=
                std::min(chat.bottom(), TilmoFloatingReactionsOverlay::reach()));
        QVERIFY(m->overlay()->isVisible());
        QVERIFY(m->tray()->geometry().bottom() < view->chatPanel()->tabBody()->height());

        const QString missing =
            checkScreenshot(w.frame.get(), vip ? "moments_room_standard" : "moments_room_compact",
                            {{regionOf(view->contestBanner(), w.frame.get())},
                             {regionOf(m->tray(), w.frame.get())},
                             {regionOf(m->entrance(), w.frame.get())}});
        QVERIFY2(missing.isEmpty(), qPrintable(missing));

        // The banner's button opens the staff dialog over the room.
        view->contestBanner()->button()->click();
        QTRY_VERIFY(w.overlay()->hasEntries());
        QVERIFY(w.frame->findChild<ContestDialog *>());
        clock.advance(400ms);
        RoomWindow::settle();
        QVERIFY(checkScreenshot(w.frame.get(),
                                vip ? "moments_contest_dialog" : "moments_contest_dialog_compact")
                    .isEmpty());
        w.overlay()->back();
        clock.advance(400ms);
        RoomWindow::settle();

        // The tray's button click floats one more on my own screen.
        m->tray()->buttons().first()->click();
        QTRY_COMPARE(w.state()->effects().floatingReactions().size(), 7);
    }

    // The open tray lies over the chat's bottom but never over its newest message: the list
    // ends above it, and goes back down when the tray closes.
    void theTrayLeavesTheNewestMessageInSight_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("420x800") << QSize(420, 800);
        QTest::newRow("890x700") << QSize(890, 700);
    }
    void theTrayLeavesTheNewestMessageInSight()
    {
        QFETCH(QSize, size);
        RoomWindow w(size);
        w.open(signIn(backend, QString(), "member_omar", "member-pass"), roomOne(backend));
        backend.post("/__test/room/seed-chat", QJsonObject{{"roomId", 1}, {"count", 40}});
        ChatListView *list = w.view()->chatPanel()->chatArea()->list();
        QTRY_VERIFY(list->model()->size() >= 40);
        QTRY_VERIFY(list->verticalScrollBar()->maximum() > 200);
        QTRY_COMPARE(list->distanceFromEnd().value_or(-1), 0.0);
        const int last = list->model()->size() - 1;
        const int bottomBefore = list->rowRect(last).bottom();

        w.viewState()->setShowReactionTray(true);
        RoomWindow::settle();
        ReactionTray *tray = w.view()->moments()->tray();
        QVERIFY(tray && tray->isVisible());
        QWidget *window = w.frame.get();
        const QRect trayBox(tray->mapTo(window, QPoint()), tray->size());
        QTRY_COMPARE(list->distanceFromEnd().value_or(-1), 0.0);
        const QRect newest =
            list->rowRect(last).translated(list->viewport()->mapTo(window, QPoint()));
        QVERIFY2(newest.bottom() < trayBox.top(),
                 qPrintable(QStringLiteral("%1 %2").arg(newest.bottom()).arg(trayBox.top())));
        QVERIFY(checkScreenshot(w.frame.get(),
                                QStringLiteral("moments_tray_over_chat_%1").arg(size.width()))
                    .isEmpty());

        w.viewState()->setShowReactionTray(false);
        RoomWindow::settle();
        QTRY_COMPARE(list->distanceFromEnd().value_or(-1), 0.0);
        QCOMPARE(list->rowRect(last).bottom(), bottomBefore);
    }
};

QTEST_MAIN(TstMomentsRoomView)
#include "tst_moments_room_view.moc"
