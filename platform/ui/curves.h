/*
 * Makes the easing curves that shape an animation's progress. All but linear and elasticOut go
 * through cubic, which builds a spline of one segment from two control points. Each call returns a
 * new curve by value, so callers share nothing.
 */
#pragma once

#include <QEasingCurve>
#include <QPointF>

// The toolkit's named curves as Qt easing curves (cubic Béziers through (0,0) and (1,1)).
namespace tilmo::ui::curves {

inline QEasingCurve cubic(qreal x1, qreal y1, qreal x2, qreal y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

inline QEasingCurve linear()
{
    return QEasingCurve(QEasingCurve::Linear);
}
inline QEasingCurve ease()
{
    return cubic(0.25, 0.1, 0.25, 1.0);
}
inline QEasingCurve easeIn()
{
    return cubic(0.42, 0.0, 1.0, 1.0);
}
inline QEasingCurve easeOut()
{
    return cubic(0.0, 0.0, 0.58, 1.0);
}
inline QEasingCurve easeInOut()
{
    return cubic(0.42, 0.0, 0.58, 1.0);
}
inline QEasingCurve easeOutCubic()
{
    return cubic(0.215, 0.61, 0.355, 1.0);
}
inline QEasingCurve easeInOutCubic()
{
    return cubic(0.645, 0.045, 0.355, 1.0);
}
inline QEasingCurve easeOutQuad()
{
    return cubic(0.25, 0.46, 0.45, 0.94);
}
// The second control point lies above 1, so the curve overshoots: at progress 0.65 it gives about
// 1.09 before settling at 1. Callers must cope with values past the end.
inline QEasingCurve easeOutBack()
{
    return cubic(0.175, 0.885, 0.32, 1.275);
}
inline QEasingCurve easeInOutSine()
{
    return cubic(0.445, 0.05, 0.55, 0.95);
}
inline QEasingCurve fastOutSlowIn()
{
    return cubic(0.4, 0.0, 0.2, 1.0);
}
inline QEasingCurve decelerate()
{
    return cubic(0.0, 0.0, 0.2, 1.0);
}
// Also swings past 1 before it settles.
inline QEasingCurve elasticOut()
{
    return QEasingCurve(QEasingCurve::OutElastic);
}

} // namespace tilmo::ui::curves
