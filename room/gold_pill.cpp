/*
 * Paints a pill from back to front: an optional glow, the gradient frame over the whole rounded
 * rectangle, then the body inset on top of it. The active flag picks the colours of glow and
 * frame, and the painter's state is saved and restored around it all.
 */
#include "room/gold_pill.h"

#include "platform/ui/paint.h"
#include "platform/ui/palette.h"

#include <QList>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tilmo {

namespace goldpill {
constexpr qreal kGap = 1.8;
constexpr qreal kInnerRadiusLess = 1.5;
constexpr quint32 kActiveGlow = 0x7DFFB800; // alpha 125
constexpr qreal kActiveGlowBlur = 14;
constexpr quint32 kIdleGlow = 0x419C4DFF; // alpha 65
constexpr qreal kIdleGlowBlur = 8;
} // namespace goldpill

using namespace goldpill;

void paintGoldPill(QPainter &p, const QRectF &rect, const GoldPillLook &look)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outer;
    outer.addRoundedRect(rect, look.radius, look.radius);
    if (look.glow)
        ui::drawShadow(p, outer, ui::argb(look.active ? kActiveGlow : kIdleGlow),
                       look.active ? kActiveGlowBlur : kIdleGlowBlur);
    QLinearGradient frame(rect.left(), 0, rect.right(), 0);
    static const QList<quint32> kActiveFrame{0xFFFFF2B2, 0xFFFFB800, 0xFFB87300, 0xFFFFD84D};
    static const QList<quint32> kIdleFrame{0xFFFFD56B, 0xFF8C5812, 0xFFFFE28A};
    const QList<quint32> &stops = look.active ? kActiveFrame : kIdleFrame;
    // Spreads the stops evenly: four land at 0, 1/3, 2/3 and 1, three at 0, 0.5 and 1. A list
    // needs at least two, or the division is by zero.
    for (qsizetype i = 0; i < stops.size(); ++i)
        frame.setColorAt(qreal(i) / qreal(stops.size() - 1), ui::argb(stops[i]));
    p.fillPath(outer, frame);
    const QRectF body = rect.adjusted(kGap, kGap, -kGap, -kGap);
    QPainterPath inner;
    // The default radius 18 gives 16.5; anything below 1.5 ends as square corners, not a negative
    // radius.
    const qreal r = std::max<qreal>(0, look.radius - kInnerRadiusLess);
    inner.addRoundedRect(body, r, r);
    if (look.fillGradient) {
        // Works on a copy, whose end points are replaced by the body's edges.
        QLinearGradient g = *look.fillGradient;
        g.setStart(body.left(), 0);
        g.setFinalStop(body.right(), 0);
        p.fillPath(inner, g);
    } else {
        p.fillPath(inner, look.fill.isValid() ? look.fill : ui::argb(palette::kPillFill));
    }
    p.restore();
}

} // namespace tilmo
