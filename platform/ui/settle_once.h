#pragma once

#include <QObject>
#include <QTimer>
#include <QVariant>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tilmo::ui {

// The result of one route or overlay entry, settled once. Awaiting the finished signal itself
// in a loop is not safe: when several routes or entries finish in one turn of the event loop
// (a screen closing everything above it), each emission queues a resumption of the same
// awaiter, and the second one resumes a coroutine that has already moved on.
class SettleOnce
{
public:
    SettleOnce() { timer_.setSingleShot(true); }

    void settle(const QVariant &result)
    {
        if (result_)
            return;
        result_ = result;
        timer_.start(0);
    }

    // The timer's one timeout is the one signal awaited.
    static QCoro::Task<QVariant> wait(std::shared_ptr<SettleOnce> self)
    {
        if (!self->result_ || self->timer_.isActive())
            co_await qCoro(&self->timer_, &QTimer::timeout);
        co_return self->result_.value_or(QVariant());
    }

private:
    std::optional<QVariant> result_;
    QTimer timer_;
};

} // namespace tilmo::ui
