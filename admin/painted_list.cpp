/*
 * Draws a scrolling column of rows on one viewport, without a widget for each row. Heights start
 * as estimates and are measured as rows come into view, while a Fenwick tree over them turns a row
 * into its offset and an offset into its row. Painting, hit-testing and the keyboard walk share
 * these boxes and ask the subclass for the row's targets afresh. New data needs a call to
 * relayout(), because the row count used here is the one taken then. Hover and focus are kept as
 * row and id, so they hold no rectangle that could go stale.
 */
#include "admin/painted_list.h"
#include "platform/ui/palette.h"

#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace tilmo::admin {

namespace {
constexpr int kScrollStep = 24;
// The keyboard focus ring, just outside the target.
constexpr qreal kFocusRingWidth = 1.5;
constexpr qreal kFocusRingGap = 2.5;
constexpr qreal kFocusRingMaxRadius = 14;
} // namespace

PaintedList::PaintedList(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, move events come only while a button is held, and hover would not follow
    // the pointer.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    verticalScrollBar()->setSingleStep(kScrollStep);
    // Reached by Tab; a click taps a target without moving the focus ring there.
    setFocusPolicy(Qt::TabFocus);
}

// Asks count() and not rowCount(), because relayout() calls this before heights_ has its new size.
int PaintedList::estimatedRowHeight(int width) const
{
    return count() > 0 ? rowHeight(0, width) : 0;
}

void PaintedList::relayout()
{
    const int width = viewport()->width();
    laidOutWidth_ = width;
    const int n = count();
    // At least 1: with a zero estimate and no gap every row would share one top, and
    // measureInView() would take them all to be in view.
    const int estimate = n > 0 ? std::max(1, estimatedRowHeight(width)) : 0;
    heights_.assign(size_t(n), estimate);
    measured_.assign(size_t(n), false);
    measuredCount_ = 0;
    // The tree in linear time: each node hands its sum on to its parent.
    tree_.assign(size_t(n) + 1, 0);
    total_ = 0;
    // Node i of the tree is 1-based and sums the i & -i rows ending at row i - 1. Three rows of 40
    // with a gap of 10 have extents 50, 50 and 40, which gives nodes 50, 100 and 40 and a total of
    // 140.
    for (int i = 1; i <= n; ++i) {
        tree_[size_t(i)] += extent(i - 1);
        total_ += extent(i - 1);
        const int parent = i + (i & -i);
        if (parent <= n)
            tree_[size_t(parent)] += tree_[size_t(i)];
    }
    // The old hover may name a row that is gone. The keyboard focus is kept, and focusable()
    // checks it against the new rows before a key acts on it.
    hover_ = {};
    measureInView();
    sizeChanged();
    viewport()->update();
}

// The last row has no gap, so the content ends at its bottom edge. The gap enters the tree only
// through relayout(), so a new gap counts from the next one.
int PaintedList::extent(int row) const
{
    return heights_[size_t(row)] + (row + 1 < rowCount() ? gap_ : 0);
}

// Walks up from the row's node through every node whose sum includes the row. Of three rows, a
// change in row 0 touches nodes 1 and 2, and then 4 is past the end.
void PaintedList::addExtent(int row, int delta)
{
    total_ += delta;
    for (int i = row + 1; i <= rowCount(); i += i & -i)
        tree_[size_t(i)] += delta;
}

// Sums the extents before the row by dropping the lowest set bit each time: row 3 adds nodes 3 and
// 2. A row equal to the count gives the total height.
qint64 PaintedList::topOf(int row) const
{
    qint64 sum = 0;
    for (int i = std::clamp(row, 0, rowCount()); i > 0; i -= i & -i)
        sum += tree_[size_t(i)];
    return sum;
}

int PaintedList::rowAtContent(qint64 y) const
{
    // The last row whose top is at or above y.
    const int n = rowCount();
    if (n == 0 || y < 0)
        return -1;
    int pos = 0;
    int step = 1;
    // The largest power of two within n is the first stride of the descent.
    while (step * 2 <= n)
        step *= 2;
    qint64 rest = y;
    // Takes a stride when the whole block fits in what is left of y. With nodes 50, 100 and 40 and
    // y = 60, the stride of 2 is refused (100 > 60) and the stride of 1 taken, leaving 10: row 1,
    // whose top is 50.
    for (; step > 0; step /= 2) {
        if (pos + step <= n && tree_[size_t(pos + step)] <= rest) {
            pos += step;
            rest -= tree_[size_t(pos)];
        }
    }
    // Below the content the descent ends at n, which is brought back to the last row.
    return std::min(pos, n - 1);
}

// Returns whether the height differed from the estimate, so that callers update the scroll range
// only when it matters. A row estimated at 40 and measured at 65 moves every later row down by 25.
bool PaintedList::measure(int row)
{
    if (row < 0 || row >= rowCount() || measured_[size_t(row)])
        return false;
    measured_[size_t(row)] = true;
    ++measuredCount_;
    const int h = rowHeight(row, laidOutWidth_);
    const int delta = h - heights_[size_t(row)];
    heights_[size_t(row)] = h;
    if (delta != 0)
        addExtent(row, delta);
    return delta != 0;
}

bool PaintedList::measureInView()
{
    const int n = rowCount();
    if (n == 0)
        return false;
    // The loop below asks for topOf() again on each turn, since a row just measured may have
    // pushed the next one out of view or pulled more rows in.
    const qint64 value = verticalScrollBar()->value();
    const qint64 bottom = value + viewport()->height();
    bool changed = false;
    // Rows above the view keep their estimate: the rows in view keep their place.
    for (int row = std::max(0, rowAtContent(value)); row < n && topOf(row) <= bottom; ++row)
        changed |= measure(row);
    return changed;
}

void PaintedList::sizeChanged()
{
    updateScrollBar();
    if (fitHeight_ > 0)
        updateGeometry();
}

// The range is what does not fit: 1000 of content in a view of 300 scrolls from 0 to 700. The sum
// is 64-bit and is clamped to what the int scroll bar can hold.
void PaintedList::updateScrollBar()
{
    const qint64 total = totalHeight();
    verticalScrollBar()->setRange(
        0, int(std::clamp<qint64>(total - viewport()->height(), 0, INT_MAX)));
    verticalScrollBar()->setPageStep(viewport()->height());
}

void PaintedList::setFitHeight(int maxHeight)
{
    fitHeight_ = maxHeight;
    setSizePolicy(QSizePolicy::Expanding,
                  maxHeight > 0 ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    updateGeometry();
}

// With a limit of 300, rows totalling 140 ask for 140 and rows totalling 500 ask for 300, plus the
// frame. Estimates count too, so the hint can change as rows are measured.
QSize PaintedList::sizeHint() const
{
    if (fitHeight_ <= 0)
        return QAbstractScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    return QSize(QAbstractScrollArea::sizeHint().width(),
                 int(std::min<qint64>(totalHeight(), fitHeight_)) + frame);
}

// In fit mode the minimum is the hint itself, so a layout does not squeeze the list below the
// height it asks for.
QSize PaintedList::minimumSizeHint() const
{
    if (fitHeight_ <= 0)
        return QAbstractScrollArea::minimumSizeHint();
    return QSize(QAbstractScrollArea::minimumSizeHint().width(), sizeHint().height());
}

QRect PaintedList::boxOf(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return QRect(0, int(topOf(row)), laidOutWidth_, heights_[size_t(row)]);
}

QRect PaintedList::rowRect(int row) const
{
    const QRect box = boxOf(row).translated(0, -verticalScrollBar()->value());
    return box.intersects(viewport()->rect()) ? box : QRect();
}

QRect PaintedList::targetRect(int row, int id)
{
    if (laidOutWidth_ != viewport()->width())
        relayout();
    if (row < 0 || row >= rowCount())
        return {};
    if (measure(row))
        sizeChanged();
    // A row that is not wholly in view is scrolled to the top, which also serves a row taller than
    // the view.
    const QRect box = boxOf(row);
    const int value = verticalScrollBar()->value();
    if (box.top() < value || box.bottom() > value + viewport()->height()) {
        verticalScrollBar()->setValue(box.top());
        if (measureInView())
            sizeChanged();
    }
    // The box is read again: the scroll bar may have stopped short of the wanted value, and
    // measuring rows above this one may have moved it.
    const QRect shown = boxOf(row).translated(0, -verticalScrollBar()->value());
    for (const Target &t : targets(row, QRect(QPoint(), shown.size())))
        if (t.id == id)
            return t.rect.translated(shown.topLeft());
    return {};
}

int PaintedList::rowAt(int y) const
{
    // With a row of 40 and a gap of 10, an offset of 45 still finds row 0, but its box ends at 39,
    // so the answer is -1.
    const qint64 content = qint64(y) + verticalScrollBar()->value();
    const int row = rowAtContent(content);
    const QRect box = boxOf(row);
    // The gap below a row belongs to no row.
    return !box.isEmpty() && content <= box.bottom() ? row : -1;
}

// A point in a row but on no target gives the row with id -1, unlike a point in a gap, where both
// are -1. Where targets overlap, the first in the list wins.
PaintedList::Hit PaintedList::hitAt(const QPoint &pos) const
{
    const int row = rowAt(pos.y());
    if (row < 0)
        return {};
    const QRect box = boxOf(row).translated(0, -verticalScrollBar()->value());
    const QPoint local = pos - box.topLeft();
    for (const Target &t : targets(row, QRect(QPoint(), box.size())))
        if (t.rect.contains(local))
            return {row, t.id, t.enabled, t.tooltip};
    return {row, -1, false, {}};
}

void PaintedList::paintEvent(QPaintEvent *)
{
    if (laidOutWidth_ != viewport()->width()) {
        relayout();
    } else if (measureInView() && !sizePending_) {
        // The scroll range follows after this paint: changing it now may resize the viewport
        // under the painter.
        sizePending_ = true;
        // Measuring goes on while an update is pending, but only one is queued. With the list as
        // context object, the call is dropped if the list is destroyed first.
        QTimer::singleShot(0, this, [this] {
            sizePending_ = false;
            sizeChanged();
        });
    }
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const int value = verticalScrollBar()->value();
    const int height = viewport()->height();
    paintedRows_ = 0;
    const int n = rowCount();
    for (int row = std::max(0, rowAtContent(value)); row < n; ++row) {
        const QRect box = boxOf(row).translated(0, -value);
        // Tops grow with the row, so nothing further down can be in view.
        if (box.top() > height)
            break;
        // When the view starts in the gap below a row, the search still returns that row, though
        // none of it shows.
        if (box.bottom() < 0)
            continue;
        ++paintedRows_;
        p.save();
        p.translate(box.topLeft());
        // Within a row a hovered target goes before the focused one, and -1 lights nothing.
        const int lit = hover_.row == row && hover_.id >= 0 ? hover_.id
                        : hasFocus() && focus_.row == row   ? focus_.id
                                                            : -1;
        paintRow(p, row, QRect(QPoint(), box.size()), lit);
        if (hasFocus() && focus_.row == row)
            paintFocusRing(p, row, QRect(QPoint(), box.size()));
        p.restore();
    }
}

void PaintedList::paintFocusRing(QPainter &p, int row, const QRect &box) const
{
    for (const Target &t : targets(row, box)) {
        if (t.id != focus_.id || !t.enabled)
            continue;
        const QRectF ring =
            QRectF(t.rect).adjusted(-kFocusRingGap, -kFocusRingGap, kFocusRingGap, kFocusRingGap);
        // A target 20 high has a ring of 25 and a radius of 12.5, fully round ends; one 30 high
        // has a ring of 35 and stops at 14.
        const qreal radius = std::min(kFocusRingMaxRadius, ring.height() / 2);
        p.save();
        p.setPen(QPen(QColor::fromRgba(palette::kGold), kFocusRingWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(ring, radius, radius);
        p.restore();
    }
}

void PaintedList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (laidOutWidth_ != viewport()->width()) {
        relayout();
    } else {
        // The width is unchanged, so measured heights still hold, but a taller view may show rows
        // that were only estimated.
        measureInView();
        sizeChanged();
    }
}

void PaintedList::mouseMoveEvent(QMouseEvent *event)
{
    const Hit hit = hitAt(event->position().toPoint());
    // Repaints only when the pointer crosses to another row or target, not on every move.
    if (hit.row != hover_.row || hit.id != hover_.id) {
        hover_ = hit;
        viewport()->setCursor(hit.id >= 0 && hit.enabled ? Qt::PointingHandCursor
                                                         : Qt::ArrowCursor);
        viewport()->update();
    }
}

void PaintedList::mousePressEvent(QMouseEvent *event)
{
    // A press on the list is the list's, even between rows: passed on, it would reach the
    // overlay behind the panel as a press outside it.
    event->accept();
}

void PaintedList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Hit hit = hitAt(event->position().toPoint());
    if (hit.id >= 0 && hit.enabled)
        activate(hit.row, hit.id);
}

void PaintedList::leaveEvent(QEvent *event)
{
    QAbstractScrollArea::leaveEvent(event);
    hover_ = {};
    viewport()->update();
}

// The hit carries the tooltip of disabled targets as well, so these can still explain themselves.
bool PaintedList::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const Hit hit = hitAt(help->pos());
        if (!hit.tooltip.isEmpty())
            QToolTip::showText(help->globalPos(), hit.tooltip, viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

bool PaintedList::focusable(int row, int id)
{
    if (row < 0 || row >= rowCount())
        return false;
    if (measure(row))
        sizeChanged();
    const QRect box = boxOf(row);
    for (const Target &t : targets(row, QRect(QPoint(), box.size())))
        if (t.id == id)
            return t.enabled;
    return false;
}

// Measures each row it visits, since targets() needs the row's final box to place them.
bool PaintedList::moveFocus(int step)
{
    if (laidOutWidth_ != viewport()->width())
        relayout();
    const int n = rowCount();
    // A focus the data no longer holds starts again from the end the walk leaves by.
    const bool from = focusable(focus_.row, focus_.id);
    for (int row = from ? focus_.row : step > 0 ? 0 : n - 1; row >= 0 && row < n; row += step) {
        if (measure(row))
            sizeChanged();
        const QRect box = boxOf(row);
        QList<Target> ts = targets(row, QRect(QPoint(), box.size()));
        if (step < 0)
            std::reverse(ts.begin(), ts.end());
        // Starts one past the focused target, in walking order. With ids 3, 5, 7 and the focus on
        // 5, a step of -1 reverses them to 7, 5, 3 and goes on at 3.
        qsizetype i = 0;
        if (from && row == focus_.row)
            i = std::find_if(ts.begin(), ts.end(),
                             [this](const Target &t) { return t.id == focus_.id; }) -
                ts.begin() + 1;
        for (; i < ts.size(); ++i) {
            if (!ts[i].enabled)
                continue;
            focus_ = {row, ts[i].id, true, ts[i].tooltip};
            targetRect(row, ts[i].id); // into view
            viewport()->update();
            return true;
        }
    }
    // focus_ is left as it was, and false lets focusNextPrevChild() pass the focus out of the
    // list.
    return false;
}

void PaintedList::keyPressEvent(QKeyEvent *event)
{
    // Right to left the next target lies to the left.
    const int next = isRightToLeft() ? Qt::Key_Left : Qt::Key_Right;
    const int previous = isRightToLeft() ? Qt::Key_Right : Qt::Key_Left;
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        focusable(focus_.row, focus_.id)) {
        activate(focus_.row, focus_.id);
        return;
    }
    if (key == next || key == previous) {
        // The result is ignored: at either end an arrow key leaves the ring in place, where Tab
        // would leave the list.
        moveFocus(key == next ? 1 : -1);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void PaintedList::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Clearing focus_ makes moveFocus() enter from the end that matches the direction. Other
    // reasons, such as the window becoming active again, keep the old target if it is still
    // enabled.
    if (event->reason() == Qt::BacktabFocusReason) {
        focus_ = {};
        moveFocus(-1);
    } else if (event->reason() == Qt::TabFocusReason || !focusable(focus_.row, focus_.id)) {
        focus_ = {};
        moveFocus(1);
    }
    viewport()->update();
}

void PaintedList::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

bool PaintedList::focusNextPrevChild(bool next)
{
    // Tab walks the targets first; past the last one it leaves the list.
    if (hasFocus() && moveFocus(next ? 1 : -1))
        return true;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void PaintedList::scrollContentsBy(int, int)
{
    // The content moved under a pointer that did not, so the hover is unknown until the next move
    // event.
    hover_ = {};
    viewport()->update();
}

} // namespace tilmo::admin
