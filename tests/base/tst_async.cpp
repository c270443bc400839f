#include "platform/base/async.h"
#include "tests/support/await.h"

#include <QtTest>

#include <stdexcept>

using namespace tilmo;
using namespace std::chrono_literals;

namespace {
QCoro::Task<int> answerAfter(std::chrono::milliseconds wait, int value)
{
    co_await delay(wait);
    co_return value;
}

QCoro::Task<int> failAfter(std::chrono::milliseconds wait, Failure failure)
{
    co_await delay(wait);
    throw failure;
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
};

QTEST_GUILESS_MAIN(TestAsync)
#include "tst_async.moc"
