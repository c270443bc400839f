/*
 * Lays a child widget over a control and paints a turning arc on it while work goes on.
 * setBusyRing finds the ring by object name among the control's children, so no separate list is
 * kept, and then creates, recolours or deletes it. The ring follows the control's size through an
 * event filter and repaints at each tick of an endless animation.
 */
#include "platform/ui/busy_ring.h"

#include "platform/ui/animation_controller.h"

#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QWidget>

#include <algorithm>

namespace tilmo::ui {

namespace busyring {
constexpr std::chrono::milliseconds kTurn{900};
constexpr qreal kWidth = 2.2;
constexpr int kSweepDegrees = 100;
constexpr quint32 kVeil = 0x66000000; // over the face, so the icon reads as waiting
constexpr char kObjectName[] = "busyRing";
} // namespace busyring

using namespace busyring;

namespace {

class BusyRing : public QWidget
{
public:
    BusyRing(QWidget *control, const QColor &color)
        : QWidget(control)
        , color_(color)
        , turn_(new AnimationController(kTurn, this))
    {
        setObjectName(QLatin1String(kObjectName));
        // Clicks pass through to the control beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        connect(turn_, &AnimationController::ticked, this, qOverload<>(&QWidget::update));
        control->installEventFilter(this);
        setGeometry(control->rect());
        turn_->repeat();
        // A child made after its parent was shown stays hidden until it is shown itself.
        show();
        raise();
    }

    void setColor(const QColor &color)
    {
        if (color == color_)
            return;
        color_ = color;
        update();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(QRect(QPoint(), static_cast<QResizeEvent *>(event)->size()));
        // Not consumed, so the control still handles its own resize.
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The pen straddles the outline, so the circle is one pen width smaller than the control:
        // in a 40 by 48 control the side is 37.8 and the face starts at (1.1, 5.1).
        const qreal side = std::min(width(), height()) - kWidth;
        const QRectF face(QPointF((width() - side) / 2, (height() - side) / 2), QSizeF(side, side));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kVeil));
        p.drawEllipse(face);
        QPen pen(color_, kWidth);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Qt counts sixteenths of a degree, anticlockwise from three o'clock; the ring turns
        // clockwise.
        const int start = 90 - int(turn_->value() * 360);
        // A negative span runs clockwise. At value 0.25 the start is 0 degrees, three o'clock, and
        // the arc reaches 100 degrees on from there.
        p.drawArc(face, start * 16, -kSweepDegrees * 16);
    }

private:
    QColor color_;
    AnimationController *turn_;
};

// Direct children only, so the ring of a control nested inside this one is not mistaken for its
// own.
BusyRing *ringOf(const QWidget *control)
{
    return control ? control->findChild<BusyRing *>(QLatin1String(kObjectName),
                                                    Qt::FindDirectChildrenOnly)
                   : nullptr;
}

} // namespace

void setBusyRing(QWidget *control, bool busy, const QColor &color)
{
    if (!control)
        return;
    BusyRing *ring = ringOf(control);
    if (!busy) {
        // Does nothing when there is no ring; otherwise the animation goes with it as its child.
        delete ring;
        return;
    }
    if (ring)
        ring->setColor(color);
    else
        new BusyRing(control, color);
}

bool hasBusyRing(const QWidget *control)
{
    return ringOf(control) != nullptr;
}

} // namespace tilmo::ui
