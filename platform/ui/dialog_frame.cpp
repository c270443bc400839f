#include "platform/ui/dialog_frame.h"

#include "platform/ui/palette.h"
#include "platform/ui/panel_painter.h"

#include <QPainter>

namespace tilmo::ui {

namespace dialogframe {
constexpr quint32 kFill = 0xF51B0F36;
constexpr quint32 kEdge = palette::kGoldEdge;
constexpr qreal kRadius = 20;
constexpr qreal kEdgeWidth = 1.2;
} // namespace dialogframe

void DialogFrame::paintEvent(QPaintEvent *)
{
    using namespace dialogframe;
    QPainter p(this);
    paintPanel(p, rect(), {argb(kFill), {}, argb(kEdge), kEdgeWidth, kRadius});
}

} // namespace tilmo::ui
