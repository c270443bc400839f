#pragma once

#include <QColor>

#include <algorithm>
#include <cmath>

// Colour arithmetic for palette checks: readability as the WCAG contrast ratio.
namespace tilmo::test {

// `top` laid over an opaque `bottom`.
inline QColor over(const QColor &top, const QColor &bottom)
{
    const double a = top.alphaF();
    auto mix = [a](int t, int b) {
        return int(std::lround(t * a + b * (1 - a)));
    };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()),
                  mix(top.blue(), bottom.blue()));
}

inline double luminance(const QColor &c)
{
    auto lin = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.red()) + 0.7152 * lin(c.green()) + 0.0722 * lin(c.blue());
}

// 1 (none) to 21 (black on white); a translucent `fg` is first laid over `bg`.
inline double contrast(const QColor &fg, const QColor &bg)
{
    const double a = luminance(over(fg, bg));
    const double b = luminance(bg);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace tilmo::test
