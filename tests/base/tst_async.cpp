/*
 * Runs the coroutine helpers on a real event loop, with millisecond timers standing in for slow
 * work. Small coroutines that answer, fail or wait for a signal are handed to the helpers, and
 * test::await turns each result back into a plain value or exception that a test can compare. The
 * signal tests also count how often the waiting coroutine carries on, since a second resumption
 * would not show in the returned value.
 */
#include "platform/base/async.h"
#include "tests/support/await.h"

#include <QPointer>
#include <QThread>
#include <QtTest>

#include <memory>

#include <stdexcept>

using namespace tilmo;
using namespace std::chrono_literals;

namespace {
QCoro::Task<int> answerAfter(std::chrono::milliseconds wait, int value)
{
    co_await delay(wait);
    co_return value;
}

// The failure is taken by value, so the coroutine frame owns it across the wait; a reference to
// the caller's temporary could dangle by the time of the throw.
QCoro::Task<int> failAfter(std::chrono::milliseconds wait, Failure failure)
{
    co_await delay(wait);
    throw failure;
}

class Emitter : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void ping();
};

// The count goes through the caller's pointer because the frame is gone once the task ends; the
// int must outlive the wait.
QCoro::Task<bool> waitForPing(Emitter *emitter, std::chrono::milliseconds limit, int *resumed)
{
    const bool fired = co_await signalWithin(emitter, &Emitter::ping, limit);
    ++*resumed;
    co_return fired;
}

QCoro::Task<> throwStd()
{
    co_await delay(1ms);
    throw std::runtime_error("disk on fire");
}
} // namespace

class TestAsync : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void attemptCarriesValueOrFailureWithItsKind()
    {
        auto ok = test::await(attempt(answerAfter(1ms, 7)));
        QVERIFY(ok);
        QCOMPARE(ok.value(), 7);

        auto bad =
            test::await(attempt(failAfter(1ms, Failure(QStringLiteral("Exception: invalid session"),
                                                       FailureKind::InvalidSession))));
        QVERIFY(!bad);
        QCOMPARE(bad.failure().kind(), FailureKind::InvalidSession);
        QCOMPARE(bad.failure().text(), QStringLiteral("Exception: invalid session"));
        QCOMPARE(bad.valueOr(-1), -1);
    }

    void attemptTurnsForeignExceptionsIntoFailures()
    {
        auto outcome = test::await(attempt(throwStd()));
        QVERIFY(outcome.failed());
        QCOMPARE(outcome.failure().text(), QStringLiteral("disk on fire"));
        QCOMPARE(outcome.failure().kind(), FailureKind::Other);
    }

    void ignoreFailureSettlesQuietly()
    {
        // Must not throw out of the awaited task.
        test::await(ignoreFailure(failAfter(1ms, Failure(QStringLiteral("x"))), "test"));
    }

    void withTimeoutFailsAsTimeoutAndDropsTheLateResult()
    {
        // Without this flag the test would also pass if nothing was thrown.
        bool threw = false;
        try {
            test::await(withTimeout(answerAfter(200ms, 1), 10ms, QStringLiteral("late")));
        } catch (const Failure &f) {
            threw = true;
            QCOMPARE(f.text(), QStringLiteral("late"));
            QCOMPARE(f.kind(), FailureKind::Timeout);
        }
        QVERIFY(threw);
    }

    void signalWithinTellsWhichCameFirst_data()
    {
        QTest::addColumn<int>("pingAfterMs");
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<bool>("fired");
        QTest::newRow("signal first") << 5 << 500 << true;
        QTest::newRow("limit first") << 300 << 10 << false;
        // A limit of -1 means none: the ping at 5 ms still ends the wait with true.
        QTest::newRow("no limit") << 5 << -1 << true;
    }

    void signalWithinTellsWhichCameFirst()
    {
        QFETCH(int, pingAfterMs);
        QFETCH(int, limitMs);
        QFETCH(bool, fired);
        Emitter emitter;
        QTimer::singleShot(pingAfterMs, &emitter, &Emitter::ping);
        int resumed = 0;
        QCOMPARE(test::await(waitForPing(&emitter, std::chrono::milliseconds(limitMs), &resumed)),
                 fired);
        // In the "limit first" row the wait ends at 10 ms and the ping comes at 300 ms. Staying
        // 320 ms more lets that late ping fire while the emitter lives, and the count must remain
        // 1.
        QTest::qWait(pingAfterMs + 20);
        QCOMPARE(resumed, 1);
    }

    void signalWithinOfAGoneSourceEndsAtOnce()
    {
        auto emitter = std::make_unique<Emitter>();
        QPointer<Emitter> gone(emitter.get());
        // Destroying the emitter clears the QPointer, so the wait below is given a null source.
        emitter.reset();
        int resumed = 0;
        QCOMPARE(test::await(waitForPing(gone.data(), 10s, &resumed), 1000), false);
        QCOMPARE(resumed, 1);
    }

    void aSignalInTheSameTurnAsTheLimitSettlesTheWaitOnce()
    {
        // The signal and the limit fall due in one pass of the event loop, the signal first;
        // the wait ends once, and what is left of the other (a queued resumption of a frame
        // already gone) must not run.
        Emitter emitter;
        QTimer ping;
        ping.setSingleShot(true);
        connect(&ping, &QTimer::timeout, &emitter, &Emitter::ping);
        ping.start(5ms);
        int resumed = 0;
        auto waiting = waitForPing(&emitter, 5ms, &resumed);
        // Blocks the thread without running the event loop, so both 5 ms timers are overdue when
        // await starts it.
        QThread::msleep(30);
        QCOMPARE(test::await(std::move(waiting)), true);
        QTest::qWait(30);
        QCOMPARE(resumed, 1);
        // A late second emission reaches nothing.
        Q_EMIT emitter.ping();
        QTest::qWait(10);
        QCOMPARE(resumed, 1);
    }
};

QTEST_GUILESS_MAIN(TestAsync)
#include "tst_async.moc"
