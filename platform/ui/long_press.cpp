/*
 * Turns a held left button into a signal by filtering the target's events around a single-shot
 * timer. A press records where it began and starts the timer; dragging, releasing, hiding or an
 * enabled change stops it. If the timer runs out first, fired_ makes the coming release be
 * consumed.
 */
#include "platform/ui/long_press.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace tilmo::ui {

LongPress::LongPress(QWidget *target, std::chrono::milliseconds hold)
    : QObject(target)
    , target_(target)
{
    timer_.setSingleShot(true);
    timer_.setInterval(hold);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Set before the signal, so its handlers already see fired() as true.
        fired_ = true;
        Q_EMIT held(pressPos_, pressGlobal_);
    });
    target->installEventFilter(this);
}

void LongPress::setFilter(std::function<bool(QPoint pos)> accepts)
{
    accepts_ = std::move(accepts);
}

bool LongPress::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != target_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton)
            break;
        // Cleared on the next press rather than on release, so fired() still answers for the last
        // one.
        fired_ = false;
        pressPos_ = e->position().toPoint();
        pressGlobal_ = e->globalPosition().toPoint();
        if (target_->isEnabled() && (!accepts_ || accepts_(pressPos_)))
            timer_.start();
        break;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        // The distance is |dx| + |dy|: with a drag distance of 10, moving 6 and 5 gives 11 and
        // cancels.
        if (timer_.isActive() && (e->position().toPoint() - pressPos_).manhattanLength() >
                                     QApplication::startDragDistance())
            timer_.stop();
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton)
            break;
        timer_.stop();
        if (fired_) {
            // The long press was the action; its release is not a tap.
            if (auto *button = qobject_cast<QAbstractButton *>(target_))
                button->setDown(false);
            e->accept();
            return true;
        }
        break;
    }
    case QEvent::Hide:
    case QEvent::EnabledChange:
        timer_.stop();
        break;
    default:
        break;
    }
    return false;
}

} // namespace tilmo::ui
