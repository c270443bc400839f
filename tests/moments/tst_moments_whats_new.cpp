// The what's-new notice: once per store, its flag written as it opens, and the dialog's fit.

#include "platform/base/failure.h"
#include "platform/ui/app_frame.h"
#include "platform/ui/overlay.h"
#include "tests/moments/moments_room.h"
#include "vip/whats_new_dialog.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace tilmo;
using namespace tilmo::test;
using namespace std::chrono_literals;

namespace {

// One user's protected store.
struct Store
{
    QHash<QString, QString> values;
    int writes = 0;
    // Names the one key whose read throws; the other keys go on working.
    QString failingKey; // a read of it fails
    QStringList reads;
};

// Gives a room a store held in memory. Both lambdas hold the shared pointer, so the store outlives
// any single room, and a test can open two rooms on it and still inspect the counters afterwards.
VoiceRoomConfig withStore(std::shared_ptr<Store> store)
{
    VoiceRoomConfig c = fastConfig();
    c.whatsNewDelay = 150ms;
    c.storeRead = [store](QString key) -> QCoro::Task<std::optional<QString>> {
        // Noted before the failure check, so a read that throws is listed too; the failing-store
        // test waits for exactly that entry.
        store->reads << key;
        if (key == store->failingKey)
            throw Failure(QStringLiteral("Exception: the store cannot be read"));
        // A key that was never written gives nullopt, which the caller can tell apart from a
        // stored empty text.
        if (!store->values.contains(key))
            co_return std::nullopt;
        co_return store->values.value(key);
    };
    c.storeWrite = [store](QString key, QString value) -> QCoro::Task<> {
        ++store->writes;
        store->values.insert(key, value);
        // Nothing here waits; the co_return is what makes the lambda a coroutine that yields a
        // finished task.
        co_return;
    };
    return c;
}

} // namespace

// The notice tests run a room against the in-memory store and count what the fake screen was asked
// to show. The dialog tests need no room: they open the real dialog in windows of several sizes.
class TstMomentsWhatsNew : public QObject
{
    Q_OBJECT
    BackendDouble backend;

private Q_SLOTS:
    void initTestCase()
    {
        initAppEnvironment();
        QVERIFY(backend.start());
    }
    void init() { backend.reset(); }

    void shownOncePerStore()
    {
        // The first room is closed at the end of the inner block, before the second one opens on
        // the same store. One write in total means that the second room found the flag and left it
        // alone.
        auto store = std::make_shared<Store>();
        {
            auto r = momentsRoom(backend, withStore(store));
            QTRY_COMPARE(r->screen().whatsNewShown, 1);
            QCOMPARE(store->values.value("tilmo_whats_new_250"), QStringLiteral("1"));
        }
        auto again = momentsRoom(backend, withStore(store));
        // The delay is 150 ms, so 400 ms without a notice shows that none is coming. A polling
        // check would pass at once and prove nothing.
        QTest::qWait(400);
        QCOMPARE(again->screen().whatsNewShown, 0);
        QCOMPARE(store->writes, 1);
    }

    void aStoreThatHoldsTheFlagNeverShowsIt()
    {
        auto store = std::make_shared<Store>();
        store->values.insert("tilmo_whats_new_250", "1");
        auto r = momentsRoom(backend, withStore(store));
        QTest::qWait(400);
        QCOMPARE(r->screen().whatsNewShown, 0);
        QCOMPARE(store->writes, 0);
    }

    void leavingBeforeItOpensKeepsItForNextTime()
    {
        auto store = std::make_shared<Store>();
        VoiceRoomConfig config = withStore(store);
        // Longer than in the other tests, so that leaving is surely set before the notice is due.
        // The 800 ms wait then passes that moment, and the flag must still be unwritten or the
        // user would miss the notice for good.
        config.whatsNewDelay = 600ms;
        auto r = momentsRoom(backend, config);
        r->seam().setLeaving(true);
        QTest::qWait(800);
        QCOMPARE(r->screen().whatsNewShown, 0);
        QVERIFY(!store->values.contains("tilmo_whats_new_250"));
    }

    // A store that fails while the preferences are read ends the reading there: the notice
    // is not offered and its flag neither read nor written.
    void aFailedStoreReadEndsBeforeTheNotice_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("colour") << "tilmo_chat_color";
        QTest::newRow("size") << "tilmo_chat_size";
        QTest::newRow("weight") << "tilmo_chat_bold";
        QTest::newRow("stereo") << "tilmo_stereo_mode";
    }
    void aFailedStoreReadEndsBeforeTheNotice()
    {
        QFETCH(QString, failing);
        auto store = std::make_shared<Store>();
        store->failingKey = failing;
        auto r = momentsRoom(backend, withStore(store));
        // Waits until the failing read was really attempted; otherwise the checks below could pass
        // just because the room had not got that far.
        QTRY_VERIFY(store->reads.contains(failing));
        QTest::qWait(400);
        QCOMPARE(r->screen().whatsNewShown, 0);
        QVERIFY(!store->reads.contains("tilmo_whats_new_250"));
        QCOMPARE(store->writes, 0);
    }

    void panelFitsTheWindow_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("width");
        // The panel leaves 36 px of the window's width free and stops growing at 440. So 360 gives
        // 324, 476 is the first width that allows the full 440, and 1280 still gives 440.
        QTest::newRow("narrow") << QSize(360, 700) << 360 - 36;
        QTest::newRow("just wide") << QSize(476, 700) << 440;
        QTest::newRow("wide") << QSize(1280, 720) << 440;
    }
    void panelFitsTheWindow()
    {
        QFETCH(QSize, window);
        QFETCH(int, width);
        WhatsNewDialog dialog;
        dialog.resize(window);
        dialog.show();
        QCOMPARE(dialog.panelRect().width(), width);
        QVERIFY(dialog.panelRect().top() >= 24);
    }

    void roomyWindowShowsItAllWithoutScrolling_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("phone") << QSize(420, 800);
        QTest::newRow("standard") << QSize(890, 700);
        QTest::newRow("desktop") << QSize(1280, 720);
    }
    void roomyWindowShowsItAllWithoutScrolling()
    {
        // The only way out is the button at the end: it must not hide below a scroll.
        QFETCH(QSize, window);
        ui::AppFrame frame;
        frame.resize(window);
        frame.show();
        // The task ends when the dialog is closed, which does not happen in this test, so it is
        // started without waiting for it.
        detach(showTilmoWhatsNewV250(&frame));
        QTRY_VERIFY(frame.findChild<WhatsNewDialog *>());
        auto *dialog = frame.findChild<WhatsNewDialog *>();
        QTRY_VERIFY(dialog->isVisible());
        QTest::qWait(50);
        // A scroll bar maximum of 0 means that the whole content fits.
        QCOMPARE(dialog->scroll()->verticalScrollBar()->maximum(), 0);
        // The button lies deep inside the scroll area, so its place is first converted to the
        // dialog's coordinates, in which the panel's rectangle is given.
        const QRect button(dialog->startButton()->mapTo(dialog, QPoint(0, 0)),
                           dialog->startButton()->size());
        QVERIFY2(dialog->panelRect().contains(button),
                 qPrintable(QStringLiteral("button %1,%2 %3x%4 outside the panel")
                                .arg(button.x())
                                .arg(button.y())
                                .arg(button.width())
                                .arg(button.height())));
    }

    void shortWindowScrollsAndTheButtonCloses()
    {
        ui::AppFrame window;
        window.resize(400, 320);
        window.show();
        ui::Overlay *overlay = window.overlay();
        bool closed = false;
        // The pointers are passed as arguments rather than captured. The lambda object is gone at
        // the end of this statement while its coroutine still waits for the dialog; arguments are
        // copied into the coroutine, captures would be lost with the lambda.
        detach([](QWidget *w, bool *out) -> QCoro::Task<> {
            co_await showTilmoWhatsNewV250(w);
            *out = true;
        }(&window, &closed));
        QTRY_VERIFY(overlay->hasEntries());
        auto *dialog = window.findChild<WhatsNewDialog *>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->scroll()->verticalScrollBar()->maximum() > 0);
        QCOMPARE(dialog->startButton()->text(), QStringLiteral("ابدأ الاستمتاع الآن ✨"));
        QVERIFY(!checkScreenshot(&window, "moments_whats_new_short").size());
        // click() needs no mouse position, so it works even if the button is scrolled out of
        // sight. The flag turns true only once the awaited call has returned, which proves that
        // the button ends it.
        dialog->startButton()->click();
        QTRY_VERIFY(closed);
    }
};

QTEST_MAIN(TstMomentsWhatsNew)
#include "tst_moments_whats_new.moc"
