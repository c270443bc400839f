#pragma once

#include <QPointF>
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

// Mirrors a rectangle inside a box of the given width (logical coordinates → RTL).
inline QRectF mirrored(const QRectF &r, qreal outerWidth)
{
    return QRectF(outerWidth - r.x() - r.width(), r.y(), r.width(), r.height());
}

// Logical → widget coordinates for one paint: identity left to right, mirrored by the outer
// width right to left.
class Mirror
{
public:
    Mirror(bool rtl, qreal outerWidth)
        : rtl_(rtl)
        , width_(outerWidth)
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
        return rtl_ ? mirrored(logical, width_) : logical;
    }
    QPointF operator()(QPointF logical) const
    {
        return rtl_ ? QPointF(width_ - logical.x(), logical.y()) : logical;
    }
    // The widget x of a logical x (a point: no width to flip over).
    qreal x(qreal logicalX) const { return rtl_ ? width_ - logicalX : logicalX; }
    Qt::Alignment start() const { return startAlignment(rtl_); }

private:
    bool rtl_;
    qreal width_;
};

} // namespace tilmo::ui
