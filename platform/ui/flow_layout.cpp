/*
 * Breaks items into lines at a given width and places them. arrange serves both measuring and
 * placing: heightForWidth runs it without moving anything and setGeometry runs it with apply set,
 * so the promised height and the actual lines follow the same rules. Empty items, such as hidden
 * widgets, are passed over and take no gap. The layout owns its items and deletes those it still
 * holds when it is destroyed.
 */
#include "platform/ui/flow_layout.h"

#include "platform/ui/rtl.h"

#include <algorithm>

namespace tilmo::ui {

FlowLayout::FlowLayout(int hSpacing, int vSpacing, Lines lines, QWidget *parent)
    : QLayout(parent)
    , hSpacing_(hSpacing)
    , vSpacing_(vSpacing)
    , lines_(lines)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt gives null once the list is empty, which ends the loop.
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

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::sizeHint() const
{
    int w = 0;
    int h = 0;
    bool first = true;
    for (QLayoutItem *item : items_) {
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint();
        w += s.width() + (first ? 0 : hSpacing_);
        h = std::max(h, s.height());
        first = false;
    }
    return {w, h};
}

QSize FlowLayout::minimumSize() const
{
    QSize s;
    for (QLayoutItem *item : items_)
        if (!item->isEmpty())
            s = s.expandedTo(item->minimumSize());
    return s;
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    // Without a parent widget to ask, the lines run right to left.
    const bool rtl = !parentWidget() || isRtl(parentWidget());
    // An item wider than the line takes the line's width, and the height it needs there.
    const auto sizeIn = [&rect](QLayoutItem *item) {
        QSize s = item->sizeHint();
        if (s.width() > rect.width()) {
            s.setWidth(std::max(1, rect.width()));
            if (item->hasHeightForWidth())
                s.setHeight(item->heightForWidth(s.width()));
        }
        return s;
    };
    struct Line
    {
        QList<QLayoutItem *> items;
        QList<QSize> sizes;
        int width = 0;
        int height = 0;
    };
    QList<Line> lines;
    Line line;
    for (QLayoutItem *item : items_) {
        if (item->isEmpty())
            continue;
        const QSize s = sizeIn(item);
        const int gap = line.items.isEmpty() ? 0 : hSpacing_;
        // With a width of 100 and gaps of 10, items of 40 and 40 fill 90; a third of 30 would need
        // 130 and starts a new line. The first item of a line is taken whatever its width, so no
        // line is ever empty.
        if (!line.items.isEmpty() && line.width + gap + s.width() > rect.width()) {
            lines.append(line);
            line = Line();
        }
        line.width += (line.items.isEmpty() ? 0 : hSpacing_) + s.width();
        line.height = std::max(line.height, s.height());
        line.items.append(item);
        line.sizes.append(s);
    }
    // The last line is still open when the items run out.
    if (!line.items.isEmpty())
        lines.append(line);
    int y = rect.top();
    for (const Line &l : lines) {
        if (apply) {
            // Logical x from the reading edge; items of one line share its middle.
            int x = lines_ == Lines::Centred ? std::max(0, (rect.width() - l.width) / 2) : 0;
            for (qsizetype i = 0; i < l.items.size(); ++i) {
                const QSize s = l.sizes[i];
                // QRect's right() is the last pixel inside, hence the 1: in a rectangle from 0
                // that is 100 wide, a first item of 30 starts at 70 in right to left.
                const int left = rtl ? rect.right() + 1 - x - s.width() : rect.left() + x;
                l.items[i]->setGeometry(
                    QRect(left, y + (l.height - s.height()) / 2, s.width(), s.height()));
                x += s.width() + hSpacing_;
            }
        }
        y += l.height + vSpacing_;
    }
    // Takes back the gap added after the last line: lines of 20 and 30 with a gap of 8 give 58.
    return lines.isEmpty() ? 0 : y - vSpacing_ - rect.top();
}

FlowBox::FlowBox(int gap, QWidget *parent)
    : QWidget(parent)
    , flow_(new FlowLayout(gap, gap, FlowLayout::Lines::FromReadingEdge, this))
{
}

void FlowBox::addItem(QWidget *item)
{
    flow_->addWidget(item);
}

} // namespace tilmo::ui
