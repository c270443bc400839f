#pragma once

#include "platform/base/async.h"
#include "platform/base/failure.h"

#include <QEventLoop>
#include <QTimer>

#include <stdexcept>

namespace tilmo::test {

// Runs a task to its end in a nested event loop and rethrows its failure.
// (QCoro's own waitFor never returns when the task throws.)
template<typename T> T await(QCoro::Task<T> task, int timeoutMs = 60000)
{
    auto state = std::make_shared<detail::SettleState<T>>();
    detail::runToSettle<T>(std::move(task), state);
    if (!state->done) {
        QEventLoop loop;
        QObject::connect(&state->signal, &SettleSignal::settled, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!state->done)
        throw std::runtime_error("task did not finish in time");
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

// The text a task failed with; empty when it completed.
inline QString failureText(QCoro::Task<> task, int timeoutMs = 30000)
{
    try {
        await(std::move(task), timeoutMs);
    } catch (const Failure &f) {
        return f.text();
    }
    return {};
}

} // namespace tilmo::test
