#pragma once

#include "platform/base/async.h"
#include "platform/ui/app_frame.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QWidget>

#include <memory>

namespace tilmo::test {

// A dialog opener running in the background over a shown window frame, so a test can work
// the dialog and then read what the opener completed with.
template<typename T> class Opened
{
public:
    explicit Opened(QCoro::Task<T> task)
        : state_(std::make_shared<detail::SettleState<T>>())
    {
        detail::runToSettle<T>(std::move(task), state_);
    }
    bool done() const { return state_->done; }
    // Waits for the opener to complete and gives its value.
    T result()
    {
        waitUntil([this] { return state_->done; });
        if (state_->error)
            std::rethrow_exception(state_->error);
        return std::move(*state_->value);
    }

private:
    std::shared_ptr<detail::SettleState<T>> state_;
};

// The window the dialogs open over.
struct Window
{
    Window()
    {
        frame.resize(1280, 720);
        frame.show();
    }
    template<typename D> D *dialog()
    {
        D *d = nullptr;
        waitUntil([&] { return (d = frame.findChild<D *>()) != nullptr; });
        return d;
    }
    template<typename D> bool gone()
    {
        return waitUntil([&] { return frame.findChild<D *>() == nullptr; });
    }
    ui::AppFrame frame;
};

} // namespace tilmo::test
