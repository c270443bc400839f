#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QRectF>

#include <optional>

class QPainter;

namespace tilmo {

// The gold pill of the desktop look: a rounded frame filled with a gold gradient, left to
// right, around an inner body 1.8 inside it (a plain fill, or a gradient when given). The
// active pill's frame is brighter and glows gold; the others glow faintly violet. The glow
// reaches about kGoldPillGlowPad past the frame: leave it that room.
struct GoldPillLook
{
    qreal radius = 18;
    bool active = false;
    QColor fill;                                 // kPillFill when not given
    std::optional<QLinearGradient> fillGradient; // stops only; spread left to right
    bool glow = true;
};
inline constexpr int kGoldPillGlowPad = 9;
void paintGoldPill(QPainter &p, const QRectF &rect, const GoldPillLook &look);

} // namespace tilmo
