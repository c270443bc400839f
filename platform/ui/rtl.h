#pragma once

#include <QMargins>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QWidget>

// Right to left as a coordinate rule: paint code lays things out in logical coordinates, where
// x runs from the reading start, and one mirror turns them into the widget's coordinates.
namespace tilmo::ui {

inline bool isRtl(const QWidget *w)
{
    return w->layoutDirection() == Qt::RightToLeft;
}

// The start side of a right-to-left or left-to-right row as an absolute side: without it Qt
// places each text by its own direction, so an English name would sit at the other end.
inline Qt::Alignment startAlignment(bool rtl)
{
    return (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
}

// Layout margins by start and end: Qt's layouts take them as left and right.
inline QMargins startEndMargins(bool rtl, int start, int top, int end, int bottom)
{
    return rtl ? QMargins(end, top, start, bottom) : QMargins(start, top, end, bottom);
}

// Mirrors a rectangle inside a box of the given width (logical coordinates → RTL).
inline QRectF mirrored(const QRectF &r, qreal outerWidth)
{
    return QRectF(outerWidth - r.x() - r.width(), r.y(), r.width(), r.height());
}

inline QRect mirrored(const QRect &r, int outerWidth)
{
    return QRect(outerWidth - r.x() - r.width(), r.y(), r.width(), r.height());
}

// Logical → widget coordinates for one paint: identity left to right, mirrored by the outer
// width right to left. The outer box may start at another x than 0 (a delegate's row).
class Mirror
{
public:
    Mirror(bool rtl, qreal outerWidth, qreal outerLeft = 0)
        : rtl_(rtl)
        , width_(outerWidth)
        , left_(outerLeft)
    {
    }
    // The widget's own direction and width.
    explicit Mirror(const QWidget *w)
        : Mirror(isRtl(w), w->width())
    {
    }

    bool rtl() const { return rtl_; }
    qreal outerWidth() const { return width_; }

    QRectF operator()(const QRectF &logical) const
    {
        return rtl_ ? mirrored(logical.translated(-left_, 0), width_).translated(left_, 0)
                    : logical;
    }
    QRect operator()(const QRect &logical) const
    {
        return rtl_ ? mirrored(logical.translated(-int(left_), 0), int(width_))
                          .translated(int(left_), 0)
                    : logical;
    }
    QPointF operator()(QPointF logical) const
    {
        return rtl_ ? QPointF(x(logical.x()), logical.y()) : logical;
    }
    // The widget x of a logical x (a point: no width to flip over).
    qreal x(qreal logicalX) const { return rtl_ ? 2 * left_ + width_ - logicalX : logicalX; }
    Qt::Alignment start() const { return startAlignment(rtl_); }

private:
    bool rtl_;
    qreal width_;
    qreal left_;
};

} // namespace tilmo::ui
