// The splash's probe and its move to the lobby, against the backend double.

#include "platform/ui/animation_controller.h"
#include "platform/ui/app_frame.h"
#include "platform/ui/navigator.h"
#include "platform/ui/palette.h"
#include "shell/splash.h"
#include "tests/support/backend_double.h"
#include "tests/support/paint_counter.h"
#include "tests/support/test_env.h"
#include "tests/support/virtual_clock.h"

#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <memory>

using namespace tilmo;

// Opens the splash in a real app frame while a backend double answers its /health probe with a
// chosen status, body and delay, then checks the state, the text, the buttons and the move to the
// lobby. The lobby is a plain label from a factory installed once for the run; the factory counts
// its calls and notes the time, and both values are cleared before each test. A test sets the
// answer first, then opens the splash, then waits on its state. Some tests measure real time,
// while those with a virtual clock step the animations by hand.
class TstSplash : public QObject
{
    Q_OBJECT
    test::BackendDouble backend;
    int lobbiesMade = 0;
    QElapsedTimer sinceStart;
    // -1 means that no lobby has been made, since 0 would be a valid time.
    qint64 lobbyMadeAt = -1;

    // The caller owns the frame and must keep it for as long as it uses the splash inside it. The
    // splash is pushed without a transition, so the only route fade a test sees is the lobby's.
    std::unique_ptr<ui::AppFrame> openSplash()
    {
        auto frame = std::make_unique<ui::AppFrame>();
        frame->resize(900, 600);
        frame->navigator()->pushRoute(new Splash, ui::Transition::none());
        frame->show();
        return frame;
    }
    // Works only while the splash is the top route. Once the lobby has taken its place the cast
    // gives null, so tests fetch the pointer right after opening.
    static Splash *splashOf(ui::AppFrame &frame)
    {
        return qobject_cast<Splash *>(frame.navigator()->top());
    }
    // Searches the whole tree under the frame by object name, and gives null if no push button has
    // that name.
    static QPushButton *button(ui::AppFrame &frame, const char *name)
    {
        return frame.findChild<QPushButton *>(QString::fromLatin1(name));
    }
    void answerHealth(int status, const QString &body, int delayMs = 0)
    {
        backend.override({{QStringLiteral("path"), QStringLiteral("/health")},
                          {QStringLiteral("status"), status},
                          {QStringLiteral("body"), body},
                          {QStringLiteral("delayMs"), delayMs}});
    }

    // When the splash first reached a state, on the clock started with the splash; timed by
    // its own change signal so a busy machine's polling delay does not count.
    struct Moments
    {
        // Stays -1 until the state is reached, so a check such as `at.ok >= 290` also fails if the
        // signal never came.
        qint64 ok = -1;
        qint64 failed = -1;
    };
    void watch(Splash *splash, Moments &m)
    {
        connect(splash, &Splash::stateChanged, this, [this, splash, &m] {
            // The `< 0` test keeps the first time only; later changes while the splash is still ok
            // must not move it.
            if (splash->ok() && m.ok < 0)
                m.ok = sinceStart.elapsed();
            if (splash->failed() && m.failed < 0)
                m.failed = sinceStart.elapsed();
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::initAppEnvironment();
        QVERIFY(backend.start());
        // Set on the class, not on one splash, so a single call serves every splash the tests
        // open.
        Splash::setLobbyFactory([this] {
            ++lobbiesMade;
            lobbyMadeAt = sinceStart.elapsed();
            auto *lobby = new QLabel(QStringLiteral("lobby"));
            lobby->setObjectName(QStringLiteral("FakeLobby"));
            return static_cast<QWidget *>(lobby);
        });
    }
    // QtTest runs this before each test function and each data row, so a lobby made in one row is
    // not counted in the next.
    void init()
    {
        backend.reset();
        lobbiesMade = 0;
        lobbyMadeAt = -1;
    }

    void successShowsTheTextThenMovesToTheLobby()
    {
        answerHealth(200, QStringLiteral("{\"ok\":true}"), 300);
        // Started before the splash opens, so the measured time includes the whole 300 ms delay of
        // the answer. The check below allows 10 ms less.
        sinceStart.start();
        auto frame = openSplash();
        Splash *splash = splashOf(*frame);
        Moments at;
        watch(splash, at);
        QCOMPARE(splash->status(), QString::fromUtf8(splash::kConnecting));
        QVERIFY(!button(*frame, "splashRetry")->isVisible());

        QVERIFY(test::waitUntil([&] { return splash->ok(); }, 3000));
        QVERIFY(at.ok >= 290);
        QCOMPARE(splash->status(), QString::fromUtf8(splash::kConnected));
        // Success alone must not move on: at this point the text has changed but the lobby is
        // still to come.
        QVERIFY(!splash->navigated());

        QVERIFY(test::waitUntil([&] { return lobbiesMade == 1; }, 3000));
        // A coarse timer may fire 5 % early, and 950 ms less 5 % is 902.5 ms, so 900 is the lowest
        // bound that allows for it.
        QVERIFY2(lobbyMadeAt - at.ok >= 900,
                 qPrintable(QString::number(lobbyMadeAt - at.ok))); // the 950 ms hold
        // A depth of 1 shows that the lobby replaced the splash instead of being stacked on it.
        QCOMPARE(frame->navigator()->depth(), 1);
        QCOMPARE(frame->navigator()->top()->objectName(), QStringLiteral("FakeLobby"));
    }

    // The hold between the success text and the move, on the animation clock.
    void holdsTheSuccessTextBeforeTheLobby_data()
    {
        QTest::addColumn<int>("afterOk");
        QTest::addColumn<bool>("moved");
        QTest::newRow("at the success text") << 0 << false;
        QTest::newRow("1 ms before the hold ends") << 949 << false;
        QTest::newRow("when the hold ends") << 950 << true;
        QTest::newRow("well after") << 1200 << true;
    }

    void holdsTheSuccessTextBeforeTheLobby()
    {
        QFETCH(int, afterOk);
        QFETCH(bool, moved);
        test::VirtualAnimationClock clock;
        answerHealth(200, QStringLiteral("{}"));
        auto frame = openSplash();
        Splash *splash = splashOf(*frame);
        // The answer arrives in real time, but the hold runs on the virtual clock. The row with 0
        // ms relies on this: however long the wait takes, none of the hold is used up.
        QVERIFY(test::waitUntil([&] { return splash->ok(); }, 3000));
        clock.advance(std::chrono::milliseconds(afterOk), std::chrono::milliseconds(1));
        QCOMPARE(splash->navigated(), moved);
        QCOMPARE(lobbiesMade, moved ? 1 : 0);
    }

    // The lobby's fade over the splash: 450 ms on the toolkit's ease-out-cubic curve (the Bézier
    // 0.215, 0.61, 0.355, 1), then the splash goes.
    void lobbyFadesInOverTheSplash_data()
    {
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<bool>("splashStays");
        QTest::newRow("start") << 0 << 0.0 << true;
        // 150 of 450 ms is a third of the time, where the Bézier gives about 0.722. The plain
        // cubic, 1 - (2/3)^3 = 0.704, would miss by more than the 0.01 allowed.
        QTest::newRow("a third") << 150 << 0.7221 << true;
        QTest::newRow("two thirds") << 300 << 0.9538 << true;
        QTest::newRow("1 ms before the end") << 449 << 1.0 << true;
        QTest::newRow("the end") << 450 << 1.0 << false;
    }

    void lobbyFadesInOverTheSplash()
    {
        QFETCH(int, elapsed);
        QFETCH(double, opacity);
        QFETCH(bool, splashStays);
        ui::AnimationController::setMode(ui::AnimationController::Mode::Normal);
        test::VirtualAnimationClock clock;
        // A failed probe leaves the splash waiting, so the goLobby() call below starts the fade at
        // a known moment, with no hold before it.
        answerHealth(503, QStringLiteral("{}"));
        auto frame = openSplash();
        // A QPointer turns null when the splash is deleted, which is how the last check sees that
        // it has gone.
        QPointer<Splash> splash = splashOf(*frame);
        QVERIFY(test::waitUntil([&] { return splash->failed(); }, 3000));
        splash->goLobby();
        clock.advance(std::chrono::milliseconds(elapsed));
        QWidget *lobby = frame->navigator()->top();
        QCOMPARE(lobby->objectName(), QStringLiteral("FakeLobby"));
        const auto *fade = qobject_cast<QGraphicsOpacityEffect *>(lobby->graphicsEffect());
        // A lobby without an opacity effect is drawn fully opaque, so it counts as 1.0.
        const double shown = fade ? fade->opacity() : 1.0;
        // The mode is shared by all tests, and a failing QVERIFY2 returns at once, so it is put
        // back before the result is checked.
        ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
        QVERIFY2(qAbs(shown - opacity) < 0.01, qPrintable(QString::number(shown)));
        // An object given to deleteLater() lives until this event is delivered. Sending it here
        // makes the splash's end visible without running the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(!splash.isNull(), splashStays);
    }

    // Status 200 is not enough by itself: an empty body or HTML also counts as a failure, while
    // the other tests succeed with a bare `{}`.
    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::newRow("503 with an error text") << 503 << R"({"error":"down"})";
        QTest::newRow("200 with an empty body") << 200 << "";
        QTest::newRow("200 with html") << 200 << "<html></html>";
    }

    void failures()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        answerHealth(status, body);
        auto frame = openSplash();
        Splash *splash = splashOf(*frame);
        QVERIFY(test::waitUntil([&] { return splash->failed(); }, 3000));
        QCOMPARE(splash->status(), QString::fromUtf8(splash::kFailed));
        QVERIFY(button(*frame, "splashRetry")->isVisible());
        QVERIFY(button(*frame, "splashEnterLobby")->isVisible());
        // Longer than the 950 ms hold, so a move to the lobby started by mistake would show up in
        // the count.
        QTest::qWait(1200);
        QCOMPARE(lobbiesMade, 0); // never retried or moved on by itself
        QVERIFY(splash->failed());
    }

    void lateAnswerIsIgnored()
    {
        // The answer is a good one, but it comes later than the splash is willing to wait.
        answerHealth(200, QStringLiteral("{}"), 2300);
        sinceStart.start();
        auto frame = openSplash();
        Splash *splash = splashOf(*frame);
        Moments at;
        watch(splash, at);
        QVERIFY(test::waitUntil([&] { return splash->failed(); }, 3000));
        // Qt's coarse timers may fire up to 5 % early.
        QVERIFY2(at.failed >= 1700, qPrintable(QString::number(at.failed)));
        // The failure came at 1700 ms or later, so this wait ends at 2600 ms or later, past the
        // answer's 2300 ms.
        QTest::qWait(900); // the answer arrives meanwhile
        QVERIFY(splash->failed());
        QVERIFY(!splash->ok());
        QCOMPARE(lobbiesMade, 0);
    }

    void retryProbesAgain()
    {
        answerHealth(503, QStringLiteral("{}"));
        auto frame = openSplash();
        Splash *splash = splashOf(*frame);
        QVERIFY(test::waitUntil([&] { return splash->failed(); }, 3000));
        // Drops the 503 rule first, so that it cannot answer the retry as well.
        backend.clearOverrides();
        // The delay keeps the second probe open while the checks after the click look at the
        // connecting state.
        answerHealth(200, QStringLiteral("{}"), 300);
        QTest::mouseClick(button(*frame, "splashRetry"), Qt::LeftButton);
        QVERIFY(!splash->failed());
        QCOMPARE(splash->status(), QString::fromUtf8(splash::kConnecting));
        QVERIFY(!button(*frame, "splashRetry")->isVisible());
        QVERIFY(!button(*frame, "splashEnterLobby")->isVisible());
        QVERIFY(test::waitUntil([&] { return splash->ok(); }, 3000));
        QVERIFY(test::waitUntil([&] { return lobbiesMade == 1; }, 3000));
    }

    void enterLobbyTwiceOpensOneLobby()
    {
        answerHealth(503, QStringLiteral("{}"));
        auto frame = openSplash();
        Splash *splash = splashOf(*frame);
        QVERIFY(test::waitUntil([&] { return splash->failed(); }, 3000));
        QPushButton *enter = button(*frame, "splashEnterLobby");
        enter->click();
        enter->click();
        // Two clicks and a direct call follow each other with no event processing in between, so
        // the splash must refuse the repeats on its own, at once.
        splash->goLobby();
        QCoreApplication::processEvents();
        QCOMPARE(lobbiesMade, 1);
        QCOMPARE(frame->navigator()->depth(), 1);
    }

    // 320 is 64 % of 500. The same share would give 192 at 300 and 640 at 1000, so the outer rows
    // expect the limits 240 and 420 instead.
    void logoWidthIsClamped_data()
    {
        QTest::addColumn<qreal>("window");
        QTest::addColumn<qreal>("logo");
        QTest::newRow("300 wide") << 300.0 << 240.0;
        QTest::newRow("500 wide") << 500.0 << 320.0;
        QTest::newRow("1000 wide") << 1000.0 << 420.0;
    }

    void logoWidthIsClamped()
    {
        QFETCH(qreal, window);
        QFETCH(qreal, logo);
        QCOMPARE(splash::logoWidth(window), logo);
    }

    void waitingForARetryPaintsNothing()
    {
        // Once the probe has failed the screen only waits for the user: no frame is drawn
        // until something changes. A retry brings the motion back.
        ui::AnimationController::setMode(ui::AnimationController::Mode::Normal);
        answerHealth(503, R"({"error":"down"})");
        auto frame = openSplash();
        Splash *splash = splashOf(*frame);
        QVERIFY(test::waitUntil([&] { return splash->failed(); }, 3000));
        auto *identity = splash->findChild<IdentitySplash *>();
        QVERIFY(identity);
        QVERIFY(test::waitUntil([&] { return !identity->animating(); }, 3000));
        QTest::qWait(1000); // past the fade-in
        test::PaintCounter paints(frame.get(), test::PaintCounter::Tree);
        QTest::qWait(400);
        // The counter covers the frame and its children, so a single repaint anywhere in the
        // window during the 400 ms fails the test.
        QCOMPARE(paints.count, 0);

        answerHealth(503, R"({"error":"down"})", 600);
        QTest::mouseClick(button(*frame, "splashRetry"), Qt::LeftButton);
        QVERIFY(!splash->failed());
        QVERIFY(identity->animating());
        // The count was 0 before the click, so this asks for at least four paints caused by the
        // retry.
        QVERIFY(test::waitUntil([&] { return paints.count > 3; }, 2000));
        QVERIFY(test::waitUntil([&] { return splash->failed(); }, 3000));
        ui::AnimationController::setMode(ui::AnimationController::Mode::Off);
    }

    void screenshots()
    {
        // The 5 s delay outlasts the splash's own time limit. One test can thus picture the
        // probing state first and then the failed state, with no second answer.
        answerHealth(200, QStringLiteral("{}"), 5000);
        auto frame = openSplash();
        Splash *splash = splashOf(*frame);
        auto *status = splash->findChild<QLabel *>(QStringLiteral("splashStatus"));
        QVERIFY(status);
        // The status line's text is drawn in the capsule, and the logo above it.
        const QRect upperHalf(0, 0, frame->width(), frame->height() / 2);
        QCOMPARE(test::checkScreenshot(frame.get(), QStringLiteral("splash_probing"),
                                       {{test::regionOf(status, frame.get())}, {upperHalf}}),
                 QString());
        QVERIFY(test::waitUntil([&] { return splash->failed(); }, 3000));
        auto *retry = splash->findChild<QPushButton *>(QStringLiteral("splashRetry"));
        auto *lobby = splash->findChild<QPushButton *>(QStringLiteral("splashEnterLobby"));
        QVERIFY(retry && lobby);
        // The retry offer in gold, the way into the lobby in soft white.
        QCOMPARE(test::checkScreenshot(
                     frame.get(), QStringLiteral("splash_failed"),
                     {{test::regionOf(retry, frame.get()), ui::argb(palette::kGold), 40},
                      {test::regionOf(lobby, frame.get()), QColor(180, 180, 180), 40}}),
                 QString());
    }
};

QTEST_MAIN(TstSplash)
#include "tst_splash.moc"
