/*
 * Paints a column of rounded rows, each with wrapped text and perhaps an icon, at whatever width
 * the parent gives. One table of row tops, measured for a single width, serves both the size
 * queries and the painting. New lines or a new font make the table stale, and the next query or
 * paint builds it again.
 */
#include "room/standard/room_line_list.h"

#include "platform/ui/icons.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "room/room_widgets.h"
#include "shell/theme.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tilmo {

namespace linelist {
constexpr qreal kIcon = 20;
constexpr qreal kIconGap = 10;
constexpr qreal kPadX = 12;
constexpr qreal kPadY = 8;
constexpr qreal kRowGap = 2;
constexpr quint32 kRowFill = palette::kRowFill;
constexpr qreal kRowRadius = 12;
constexpr qreal kDefaultSize = 13.5;
constexpr int kTextFlags = Qt::TextWordWrap;
} // namespace linelist

using namespace linelist;

RoomLineList::RoomLineList(QWidget *parent)
    : QWidget(parent)
    , font_(theme::cairo(kDefaultSize, 600))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void RoomLineList::setLines(const QList<Line> &lines)
{
    if (lines == lines_)
        return;
    lines_ = lines;
    // No widget has a width of -1, so this forces the next measure() to run.
    measuredWidth_ = -1;
    updateGeometry();
    update();
}

void RoomLineList::setTextStyle(const QFont &font, const QColor &color)
{
    font_ = font;
    color_ = color;
    measuredWidth_ = -1;
    updateGeometry();
    update();
}

qreal RoomLineList::textWidth(int width, const Line &line) const
{
    // At a width of 300 a row with an icon leaves 300 - 24 - 30 = 246 for its text. The floor of 1
    // keeps the wrapping box valid in a very narrow widget.
    return std::max<qreal>(1, width - 2 * kPadX - (line.icon.isEmpty() ? 0 : kIcon + kIconGap));
}

qreal RoomLineList::rowHeight(int width, const Line &line) const
{
    const QFontMetricsF fm(font_);
    // The box is far taller than any text, so only the width limits the wrapping.
    const QRectF text =
        fm.boundingRect(QRectF(0, 0, textWidth(width, line), 1e6), kTextFlags, line.text);
    // A text 22.4 high gives 38.4 with the padding, rounded up to 39.
    return std::ceil(std::max<qreal>(text.height(), line.icon.isEmpty() ? 0 : kIcon) + 2 * kPadY);
}

void RoomLineList::measure(int width) const
{
    if (measuredWidth_ == width)
        return;
    measuredWidth_ = width;
    // One entry more than there are lines: the last holds the end of the column, so a row's height
    // is the distance to the next entry.
    tops_.assign(std::size_t(lines_.size()) + 1, 0);
    qreal y = 0;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        tops_[std::size_t(i)] = y;
        y += rowHeight(width, lines_[i]) + kRowGap;
    }
    tops_.back() = y;
}

int RoomLineList::heightForWidth(int width) const
{
    measure(width);
    return int(std::ceil(tops_.back()));
}

QSize RoomLineList::sizeHint() const
{
    const int w = std::max(width(), 200);
    return QSize(w, heightForWidth(w));
}

void RoomLineList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    measure(width());
}

void RoomLineList::paintEvent(QPaintEvent *event)
{
    // Layout queries may have measured another width since the last resize, so the table is
    // brought back to the real one.
    measure(width());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font_);
    const ui::Mirror place(this);
    const qreal w = width();
    const QRect dirty = event->rect();
    // The rows in the dirty band only.
    const auto first = std::upper_bound(tops_.begin(), tops_.end() - 1, qreal(dirty.top()));
    // Steps back to the row that holds the band's top: with tops 0, 40 and 80 and a band from 50,
    // the search finds 80 and painting starts at 40. An empty list has only the end entry, and the
    // loop does not run.
    for (auto it = first == tops_.begin() ? first : first - 1; it + 1 < tops_.end(); ++it) {
        const qreal top = *it;
        if (top > dirty.bottom())
            break;
        const Line &line = lines_[it - tops_.begin()];
        const qreal h = *(it + 1) - top - kRowGap;
        p.setPen(Qt::NoPen);
        p.setBrush(ui::argb(kRowFill));
        p.drawRoundedRect(QRectF(0, top, w, h), kRowRadius, kRowRadius);
        qreal x = kPadX;
        if (!line.icon.isEmpty()) {
            const QRectF icon(x, top + kPadY, kIcon, kIcon);
            ui::drawIcon(p, place(icon), line.icon, line.iconColor);
            x += kIcon + kIconGap;
        }
        const QRectF text(x, top + kPadY, textWidth(int(w), line), h - 2 * kPadY);
        p.setPen(color_);
        p.drawText(place(text), kTextFlags | place.start(), line.text);
    }
}

} // namespace tilmo
