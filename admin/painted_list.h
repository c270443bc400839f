#pragma once

#include <QAbstractScrollArea>
#include <QList>
#include <QRect>
#include <QString>

#include <utility>

// A scrolling column of painted cards: each row is measured for the width and painted only
// while it is in view, with tappable targets of its own (chips, buttons) found by hit-testing,
// so a long list costs no more to draw than a short one. From the keyboard, Tab and the
// sideways arrows walk the enabled targets in reading order, row after row, and Enter or Space
// taps the one in focus, which is drawn as a pointer over it would draw it.
namespace tilmo::admin {

class PaintedList : public QAbstractScrollArea
{
    Q_OBJECT
public:
    struct Target
    {
        int id = 0;
        QRect rect; // in the row's box coordinates
        bool enabled = true;
        QString tooltip;
    };

    explicit PaintedList(QWidget *parent = nullptr);

    // Measures every row again (after new data or a new width).
    void relayout();
    // The row's box in the viewport; empty when it is out of view.
    QRect rowRect(int row) const;
    // A target's rectangle in the viewport (scrolls the row into view first); empty if none.
    QRect targetRect(int row, int id);
    int rowAt(int y) const;
    // How many rows the last paint drew.
    int paintedRows() const { return paintedRows_; }
    // The target in keyboard focus as (row, id); (-1, -1) when none.
    std::pair<int, int> focusedTarget() const { return {focus_.row, focus_.id}; }

protected:
    virtual int count() const = 0;
    virtual int rowHeight(int row, int width) const = 0;
    virtual void paintRow(QPainter &p, int row, const QRect &box, int hoveredTarget) const = 0;
    virtual QList<Target> targets(int row, const QRect &box) const = 0;
    virtual void activate(int row, int id) = 0;
    int rowGap() const { return gap_; }
    void setRowGap(int gap) { gap_ = gap; }

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Hit
    {
        int row = -1;
        int id = -1;
        bool enabled = false;
        QString tooltip;
    };
    Hit hitAt(const QPoint &pos) const;
    QRect boxOf(int row) const; // in content coordinates
    void updateScrollBar();
    // Moves the keyboard focus to the next (+1) or previous (-1) enabled target from the one
    // in focus, or from before the first or after the last; false when there is none.
    bool moveFocus(int step);
    bool focusable(int row, int id) const;
    void paintFocusRing(QPainter &p, int row, const QRect &box) const;

    QList<int> tops_; // content y of each row; one more entry for the end
    int gap_ = 10;
    int laidOutWidth_ = -1;
    Hit hover_;
    Hit focus_;
    int paintedRows_ = 0;
};

} // namespace tilmo::admin
