#pragma once

#include <QAbstractScrollArea>
#include <QList>
#include <QRect>
#include <QString>

#include <utility>
#include <vector>

// A scrolling column of painted cards: each row is measured for the width only when it comes
// into view (rows not seen yet count with an estimate) and painted only while it is in view,
// with tappable targets of its own (chips, buttons) found by hit-testing, so a long list costs
// no more to show than a short one. From the keyboard, Tab and the sideways arrows walk the
// enabled targets in reading order, row after row, and Enter or Space taps the one in focus,
// which is drawn as a pointer over it would draw it.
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

    // Forgets every row's height (after new data or a new width); rows are measured again as
    // they come into view.
    void relayout();
    // The row's box in the viewport; empty when it is out of view.
    QRect rowRect(int row) const;
    // A target's rectangle in the viewport (scrolls the row into view first); empty if none.
    QRect targetRect(int row, int id);
    int rowAt(int y) const;
    // How many rows the last paint drew, and how many rows were measured since the last
    // relayout.
    int paintedRows() const { return paintedRows_; }
    int measuredRows() const { return measuredCount_; }
    // The target in keyboard focus as (row, id); (-1, -1) when none.
    std::pair<int, int> focusedTarget() const { return {focus_.row, focus_.id}; }
    // The list asks for the height of its rows, up to `maxHeight` (it scrolls beyond): for a
    // list inside a card of a scrolling page. 0: it takes the height it is given.
    void setFitHeight(int maxHeight);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    virtual int count() const = 0;
    virtual int rowHeight(int row, int width) const = 0;
    // The height a row not measured yet counts with; the first row's by default.
    virtual int estimatedRowHeight(int width) const;
    virtual void paintRow(QPainter &p, int row, const QRect &box, int hoveredTarget) const = 0;
    virtual QList<Target> targets(int row, const QRect &box) const = 0;
    virtual void activate(int row, int id) = 0;
    int rowGap() const { return gap_; }
    void setRowGap(int gap) { gap_ = gap; }

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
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
    // Measures the rows from the top of the view down to its bottom; whether a height changed.
    bool measureInView();
    // After heights changed: the scroll range, and the height asked for.
    void sizeChanged();
    // Measures one row; false when it was measured already.
    bool measure(int row);
    int rowCount() const { return int(heights_.size()); }
    int extent(int row) const; // its height and the gap below it
    qint64 topOf(int row) const;
    int rowAtContent(qint64 y) const;
    void addExtent(int row, int delta);
    qint64 totalHeight() const { return total_; }
    // Moves the keyboard focus to the next (+1) or previous (-1) enabled target from the one
    // in focus, or from before the first or after the last; false when there is none.
    bool moveFocus(int step);
    bool focusable(int row, int id);
    void paintFocusRing(QPainter &p, int row, const QRect &box) const;

    // Row heights (measured, or the estimate), and a Fenwick tree over the rows' extents for
    // the top of a row and the row at a height in logarithmic time.
    std::vector<int> heights_;
    std::vector<bool> measured_;
    std::vector<qint64> tree_;
    qint64 total_ = 0;
    int measuredCount_ = 0;
    int gap_ = 10;
    int laidOutWidth_ = -1;
    int fitHeight_ = 0;
    bool sizePending_ = false;
    Hit hover_;
    Hit focus_;
    int paintedRows_ = 0;
};

} // namespace tilmo::admin
