/*
 * Fills rows from the reading edge and starts a new one when the next item would pass the width.
 * Measuring and moving share place(): heightForWidth() runs it without applying, setGeometry()
 * with, so the height asked for matches the rows laid out. FlowBox wraps the layout as a widget,
 * and clearLayout() empties a layout together with those nested in it.
 */
#include "admin/flow_box.h"

#include "platform/ui/rtl.h"

#include <algorithm>

namespace tilmo::admin {

FlowLayout::FlowLayout(int gap, QWidget *parent)
    : QLayout(parent)
    , gap_(gap)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items; takeAt() gives null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    items_.append(item);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (QLayoutItem *item : items_)
        size = size.expandedTo(item->minimumSize());
    return size;
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

int FlowLayout::place(const QRect &rect, bool apply) const
{
    const bool rtl = parentWidget() && ui::isRtl(parentWidget());
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (QLayoutItem *item : items_) {
        if (item->isEmpty())
            continue;
        const QSize size =
            item->sizeHint().boundedTo(QSize(std::max(rect.width(), 1), QWIDGETSIZE_MAX));
        // With width 100, gap 6 and items 40 wide, the second starts at 46 and the third would end
        // at 132, so it wraps. `x > 0` keeps a full-width first item from leaving an empty row.
        if (x > 0 && x + size.width() > rect.width()) {
            x = 0;
            y += rowHeight + gap_;
            rowHeight = 0;
        }
        if (apply) {
            // QRect::right() is left + width - 1, hence the + 1.
            const int left = rtl ? rect.right() + 1 - x - size.width() : rect.left() + x;
            item->setGeometry(QRect(QPoint(left, rect.top() + y), size));
        }
        x += size.width() + gap_;
        rowHeight = std::max(rowHeight, size.height());
    }
    return y + rowHeight;
}

FlowBox::FlowBox(int gap, QWidget *parent)
    : QWidget(parent)
    , flow_(new FlowLayout(gap, this))
{
}

void FlowBox::addItem(QWidget *item)
{
    flow_->addWidget(item);
}

void FlowBox::clear()
{
    clearLayout(flow_);
}

void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Later: the row may hold the button whose click is being handled.
            w->hide();
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearLayout(inner);
        }
        delete item;
    }
}

} // namespace tilmo::admin
