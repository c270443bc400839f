#pragma once

#include <QColor>
#include <QFont>
#include <QGradient>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>

namespace tilmo {

namespace ui {
class AnimationController;
}

struct MarqueeStyle
{
    QFont font;
    QColor color = Qt::white;
    // When set, the text is shaded left to right through these stops instead of `color`.
    QGradientStops gradient{};
};

// One line that glides back and forth when it is wider than its box; the user cannot
// scroll it. Offset 0 shows the start of the text (on the right in right-to-left screens).
// It steps on the app's animation clock: frozen when animations are off, slower when slowed.
class DesktopMarqueeText : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTick{45};
    static constexpr qreal kStep = 1.2;
    static constexpr qreal kMinOverflow = 2.0;
    static constexpr int kTicksPerRun = 1000;

    DesktopMarqueeText(QString text, MarqueeStyle style, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return text_; }
    void setStyle(const MarqueeStyle &style);
    const MarqueeStyle &marqueeStyle() const { return style_; }

    qreal offset() const { return offset_; }
    qreal direction() const { return direction_; }
    qreal overflow() const;
    bool ticking() const;

    // One step of the glide (the periodic tick runs this).
    void tick();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void start();

    QString text_;
    MarqueeStyle style_;
    QPointer<ui::AnimationController> clock_;
    qreal offset_ = 0;
    qreal direction_ = 1;
    bool started_ = false;
    int stepsTaken_ = 0; // in the clock's current run
};

} // namespace tilmo
