#pragma once

#include "platform/base/failure.h"
#include "platform/base/logging.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tilmo {

// Fires once when a detached task settles.
class SettleSignal : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void settled();
};

namespace detail {
// One wait for a signal with a time limit. The signal and the limit race; whichever comes
// first settles the wait and the other is dropped, and the waiting coroutine is resumed later
// from the event loop, only while its frame (which holds this) still exists.
struct SignalWait
{
    std::coroutine_handle<> waiting;
    bool settled = false;
    bool fired = false;
    QTimer timer; // also the context of the signal's connection: gone with the wait

    static void settle(const std::weak_ptr<SignalWait> &weak, bool fired)
    {
        const auto wait = weak.lock();
        if (!wait || wait->settled)
            return;
        wait->settled = true;
        wait->fired = fired;
        wait->timer.stop();
        auto resume = [weak] {
            if (const auto w = weak.lock(); w && w->waiting)
                std::exchange(w->waiting, {}).resume();
        };
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(resume), Qt::QueuedConnection);
        else
            resume();
    }
};

template<typename T, typename Signal> struct SignalWaitAwaiter
{
    QPointer<T> source;
    Signal signal;
    std::chrono::milliseconds limit;
    std::shared_ptr<SignalWait> wait = std::make_shared<SignalWait>();

    bool await_ready() const noexcept { return source.isNull(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        wait->waiting = handle;
        const std::weak_ptr<SignalWait> weak = wait;
        QObject::connect(source.data(), signal, &wait->timer,
                         [weak](auto &&...) { SignalWait::settle(weak, true); });
        if (limit.count() >= 0) {
            wait->timer.setSingleShot(true);
            QObject::connect(&wait->timer, &QTimer::timeout, &wait->timer,
                             [weak] { SignalWait::settle(weak, false); });
            wait->timer.start(limit);
        }
    }
    bool await_resume() const noexcept { return wait->fired; }
};
} // namespace detail

// Waits until `source` emits `signal` or `limit` passes (a negative limit: no limit); true
// when the signal came first. Unlike a queued wait that remembers its awaiter, a signal that
// arrives in the same turn as the limit is dropped safely.
template<typename T, typename Signal>
detail::SignalWaitAwaiter<T, Signal> signalWithin(T *source, Signal signal,
                                                  std::chrono::milliseconds limit)
{
    return {source, signal, limit};
}

namespace detail {
template<typename T> struct SettleState
{
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
    SettleSignal signal;
};

template<typename T>
QCoro::Task<> runToSettle(QCoro::Task<T> task, std::shared_ptr<SettleState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            state->value = co_await std::move(task);
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    Q_EMIT state->signal.settled();
}
} // namespace detail

// Waits for `task` at most `limit`; past it fails with `timeoutText` while the task runs on
// and its late result is dropped.
template<typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit,
                           QString timeoutText)
{
    auto state = std::make_shared<detail::SettleState<T>>();
    detail::runToSettle<T>(std::move(task), state);
    if (!state->done) {
        co_await signalWithin(&state->signal, &SettleSignal::settled, limit);
        if (!state->done)
            throw Failure(timeoutText, FailureKind::Timeout);
    }
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*state->value);
}

// Runs a task without waiting for it (fire and forget). Its failure is dropped, with a debug
// line saying what was dropped.
template<typename T> void detach(QCoro::Task<T> task)
{
    auto state = std::make_shared<detail::SettleState<T>>();
    QObject::connect(&state->signal, &SettleSignal::settled, &state->signal, [raw = state.get()] {
        if (raw->error)
            qCDebug(lcBase) << "detached task failed:" << failureOf(raw->error).text();
    });
    detail::runToSettle<T>(std::move(task), state);
}

// The outcome of a task run by `attempt`: its value, or the failure it ended with.
template<typename T> class Attempt
{
public:
    Attempt(T value)
        : value_(std::move(value))
    {
    }
    Attempt(Failure failure)
        : failure_(std::move(failure))
    {
    }
    explicit operator bool() const { return value_.has_value(); }
    bool failed() const { return failure_.has_value(); }
    T &value() { return *value_; }
    const T &value() const { return *value_; }
    T valueOr(T fallback) const { return value_ ? *value_ : std::move(fallback); }
    const Failure &failure() const { return *failure_; }

private:
    std::optional<T> value_;
    std::optional<Failure> failure_;
};

template<> class Attempt<void>
{
public:
    Attempt() = default;
    Attempt(Failure failure)
        : failure_(std::move(failure))
    {
    }
    explicit operator bool() const { return !failure_.has_value(); }
    bool failed() const { return failure_.has_value(); }
    const Failure &failure() const { return *failure_; }

private:
    std::optional<Failure> failure_;
};

// Runs `task` and yields its outcome instead of throwing, so a caller can handle the failure
// after its guard check (a coroutine cannot co_await inside a catch block).
template<typename T> QCoro::Task<Attempt<T>> attempt(QCoro::Task<T> task)
{
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            co_return Attempt<void>();
        } else {
            co_return Attempt<T>(co_await std::move(task));
        }
    } catch (...) {
        error = std::current_exception();
    }
    co_return Attempt<T>(failureOf(error));
}

// Runs `task` and drops its failure on purpose; `why` says in the debug log why that is right.
template<typename T> QCoro::Task<> ignoreFailure(QCoro::Task<T> task, const char *why)
{
    auto outcome = co_await attempt(std::move(task));
    if (outcome.failed())
        qCDebug(lcBase) << "ignored failure (" << why << "):" << outcome.failure().text();
}

// A delay on the event loop.
inline QCoro::Task<> delay(std::chrono::milliseconds ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer); // the waits the screens time by are exact
    timer.start(ms);
    co_await qCoro(timer).waitForTimeout();
}

} // namespace tilmo
