#pragma once

#include "platform/base/failure.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace tilmo {

// Fires once when a detached task settles.
class SettleSignal : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void settled();
};

namespace detail {
template<typename T>
struct SettleState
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
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit, QString timeoutText)
{
    auto state = std::make_shared<detail::SettleState<T>>();
    detail::runToSettle<T>(std::move(task), state);
    if (!state->done) {
        co_await qCoro(&state->signal, &SettleSignal::settled, limit);
        if (!state->done)
            throw Failure(timeoutText);
    }
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*state->value);
}

// Runs a task without waiting for it (fire and forget); failures are dropped.
template<typename T>
void detach(QCoro::Task<T> task)
{
    auto state = std::make_shared<detail::SettleState<T>>();
    detail::runToSettle<T>(std::move(task), state);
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
