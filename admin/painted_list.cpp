#include "admin/painted_list.h"
#include "platform/ui/palette.h"

#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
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
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    verticalScrollBar()->setSingleStep(kScrollStep);
    // Reached by Tab; a click taps a target without moving the focus ring there.
    setFocusPolicy(Qt::TabFocus);
}

void PaintedList::relayout()
{
    const int width = viewport()->width();
    laidOutWidth_ = width;
    tops_.clear();
    int y = 0;
    const int n = count();
    tops_.reserve(n + 1);
    for (int row = 0; row < n; ++row) {
        tops_.append(y);
        y += rowHeight(row, width) + (row + 1 < n ? gap_ : 0);
    }
    tops_.append(y);
    hover_ = {};
    updateScrollBar();
    viewport()->update();
}

void PaintedList::updateScrollBar()
{
    const int total = tops_.isEmpty() ? 0 : tops_.last();
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

QRect PaintedList::boxOf(int row) const
{
    if (row < 0 || row + 1 >= tops_.size())
        return {};
    const int gapBelow = row + 2 < tops_.size() ? gap_ : 0;
    return QRect(0, tops_[row], laidOutWidth_, tops_[row + 1] - tops_[row] - gapBelow);
}

QRect PaintedList::rowRect(int row) const
{
    const QRect box = boxOf(row).translated(0, -verticalScrollBar()->value());
    return box.intersects(viewport()->rect()) ? box : QRect();
}

QRect PaintedList::targetRect(int row, int id)
{
    const QRect box = boxOf(row);
    if (box.isEmpty())
        return {};
    const int value = verticalScrollBar()->value();
    if (box.top() < value || box.bottom() > value + viewport()->height())
        verticalScrollBar()->setValue(box.top());
    const QRect shown = box.translated(0, -verticalScrollBar()->value());
    for (const Target &t : targets(row, QRect(QPoint(), shown.size())))
        if (t.id == id)
            return t.rect.translated(shown.topLeft());
    return {};
}

int PaintedList::rowAt(int y) const
{
    const int content = y + verticalScrollBar()->value();
    const auto it = std::upper_bound(tops_.begin(), tops_.end(), content);
    const int row = int(it - tops_.begin()) - 1;
    const QRect box = boxOf(row);
    // The gap below a row belongs to no row.
    return !box.isEmpty() && content <= box.bottom() ? row : -1;
}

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
    if (laidOutWidth_ != viewport()->width())
        relayout();
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const int value = verticalScrollBar()->value();
    const int height = viewport()->height();
    paintedRows_ = 0;
    const int n = int(tops_.size()) - 1;
    auto first = std::upper_bound(tops_.begin(), tops_.end(), value);
    for (int row = std::max(0, int(first - tops_.begin()) - 1); row < n; ++row) {
        const QRect box = boxOf(row).translated(0, -value);
        if (box.top() > height)
            break;
        if (box.bottom() < 0)
            continue;
        ++paintedRows_;
        p.save();
        p.translate(box.topLeft());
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
    relayout();
}

void PaintedList::mouseMoveEvent(QMouseEvent *event)
{
    const Hit hit = hitAt(event->position().toPoint());
    if (hit.row != hover_.row || hit.id != hover_.id) {
        hover_ = hit;
        viewport()->setCursor(hit.id >= 0 && hit.enabled ? Qt::PointingHandCursor
                                                         : Qt::ArrowCursor);
        viewport()->update();
    }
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

bool PaintedList::focusable(int row, int id) const
{
    const QRect box = boxOf(row);
    if (box.isEmpty())
        return false;
    for (const Target &t : targets(row, QRect(QPoint(), box.size())))
        if (t.id == id)
            return t.enabled;
    return false;
}

bool PaintedList::moveFocus(int step)
{
    if (laidOutWidth_ != viewport()->width())
        relayout();
    const int n = int(tops_.size()) - 1;
    // A focus the data no longer holds starts again from the end the walk leaves by.
    const bool from = focusable(focus_.row, focus_.id);
    for (int row = from ? focus_.row : step > 0 ? 0 : n - 1; row >= 0 && row < n; row += step) {
        const QRect box = boxOf(row);
        QList<Target> ts = targets(row, QRect(QPoint(), box.size()));
        if (step < 0)
            std::reverse(ts.begin(), ts.end());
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
        moveFocus(key == next ? 1 : -1);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void PaintedList::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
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
    hover_ = {};
    viewport()->update();
}

} // namespace tilmo::admin
