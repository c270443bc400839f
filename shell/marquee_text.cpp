#include "shell/marquee_text.h"

#include "platform/ui/animation_controller.h"
#include "platform/ui/rtl.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace tilmo {

DesktopMarqueeText::DesktopMarqueeText(QString text, MarqueeStyle style, QWidget *parent)
    : QWidget(parent)
    , text_(std::move(text))
    , style_(std::move(style))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DesktopMarqueeText::setText(const QString &text)
{
    if (text == text_)
        return;
    // Offset and direction stay; the next tick clamps the offset to the new overflow.
    text_ = text;
    updateGeometry();
    update();
}

void DesktopMarqueeText::setStyle(const MarqueeStyle &style)
{
    style_ = style;
    updateGeometry();
    update();
}

qreal DesktopMarqueeText::overflow() const
{
    const qreal textWidth = QFontMetricsF(style_.font).horizontalAdvance(text_);
    return std::max<qreal>(0, textWidth - width());
}

QSize DesktopMarqueeText::sizeHint() const
{
    QFontMetricsF fm(style_.font);
    return QSize(int(std::ceil(fm.horizontalAdvance(text_))), int(std::ceil(fm.height())));
}

QSize DesktopMarqueeText::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void DesktopMarqueeText::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!started_) {
        started_ = true;
        // Right after the first frame.
        QTimer::singleShot(0, this, &DesktopMarqueeText::start);
    }
}

void DesktopMarqueeText::start()
{
    if (!clock_) {
        // One long run of the clock holds many steps, counted from the time it has run: a
        // restart per step would lose each frame's overshoot and glide slower than the tick.
        clock_ = new ui::AnimationController(kTick * kTicksPerRun, this);
        connect(clock_, &ui::AnimationController::ticked, this, [this](double v) {
            const int due = int(v * kTicksPerRun + 1e-6);
            for (; stepsTaken_ < due; ++stepsTaken_)
                tick();
        });
        connect(clock_, &ui::AnimationController::repeated, this, [this] { stepsTaken_ = 0; });
    }
    stepsTaken_ = 0;
    clock_->repeat();
}

bool DesktopMarqueeText::ticking() const
{
    return clock_ && clock_->isAnimating();
}

void DesktopMarqueeText::tick()
{
    if (!isVisible() || width() <= 0)
        return;
    const qreal max = overflow();
    if (max <= kMinOverflow) {
        if (offset_ != 0) {
            offset_ = std::clamp<qreal>(offset_, 0, max);
            update();
        }
        return;
    }
    offset_ = std::clamp(offset_ + direction_ * kStep, 0.0, max);
    if (offset_ >= max - 0.5)
        direction_ = -1;
    if (offset_ <= 0.5)
        direction_ = 1;
    update();
}

void DesktopMarqueeText::wheelEvent(QWheelEvent *event)
{
    event->ignore(); // not user-scrollable
}

void DesktopMarqueeText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setClipRect(rect());
    p.setFont(style_.font);
    QFontMetricsF fm(style_.font);
    const qreal textWidth = fm.horizontalAdvance(text_);
    const bool rtl = ui::isRtl(this);
    // The start of the text sits at the reading edge; the offset slides it toward its end.
    const qreal x = rtl ? width() - textWidth + offset_ : -offset_;
    if (style_.gradient.isEmpty()) {
        p.setPen(style_.color);
    } else {
        // The shading travels with the text.
        QLinearGradient shade(x, 0, x + textWidth, 0);
        shade.setStops(style_.gradient);
        p.setPen(QPen(QBrush(shade), 1));
    }
    const qreal y = (height() - fm.height()) / 2 + fm.ascent();
    p.drawText(QPointF(x, y), text_);
}

} // namespace tilmo
