#include "admin/painted_list.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

namespace tilmo::admin {

namespace {
constexpr int kScrollStep = 24;
}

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
        paintRow(p, row, QRect(QPoint(), box.size()), hover_.row == row ? hover_.id : -1);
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

void PaintedList::scrollContentsBy(int, int)
{
    hover_ = {};
    viewport()->update();
}

} // namespace tilmo::admin
