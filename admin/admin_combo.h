#pragma once

#include <QComboBox>

// The panel's drop-down: a dark filled box like its text fields, with an arrow at the trailing
// end; the closed box and each entry of the list are written in the entry's own colour
// (Qt::ForegroundRole), white without one, and the highlighted entry keeps its colour on a
// faint gold.
namespace tilmo::admin {

namespace admincombo {
inline constexpr int kHeight = 40;
inline constexpr int kItemHeight = 34;
inline constexpr int kPadX = 12;
inline constexpr int kArrow = 20;
inline constexpr qreal kRadius = 14;
inline constexpr qreal kTextSize = 14;
} // namespace admincombo

class AdminCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit AdminCombo(QWidget *parent = nullptr);
    // The colour an entry is written in.
    QColor itemColor(int index) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tilmo::admin
