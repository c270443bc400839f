#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>

#include <chrono>
#include <functional>

class QWidget;

namespace tilmo::ui {

// Press and hold on a widget. After the hold time with the left button still down and the
// pointer not dragged away, `held` fires once; the release of that press is then swallowed, so
// the widget's own tap or click does not run as well. Watches the widget with an event filter:
// the widget keeps its own mouse handling.
class LongPress : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kHold{500};

    explicit LongPress(QWidget *target, std::chrono::milliseconds hold = kHold);

    // Only presses this accepts (in the widget's coordinates) may become long presses.
    void setFilter(std::function<bool(QPoint pos)> accepts);
    // Whether the current (or last) press turned into a long press.
    bool fired() const { return fired_; }
    bool pending() const { return timer_.isActive(); }

Q_SIGNALS:
    // `pos` in the widget's coordinates, `globalPos` on the screen, both where the press began.
    void held(QPoint pos, QPoint globalPos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *target_;
    QTimer timer_;
    std::function<bool(QPoint)> accepts_;
    QPoint pressPos_;
    QPoint pressGlobal_;
    bool fired_ = false;
};

} // namespace tilmo::ui
