/*
 * Paints a dialog's background from the panel style it holds, leaving the drawing itself to
 * paintPanel. Without a style of its own a dialog gets the default one.
 */
#include "platform/ui/dialog_frame.h"

#include "platform/ui/palette.h"

#include <QPainter>

namespace tilmo::ui {

namespace dialogframe {
constexpr quint32 kFill = 0xF51B0F36;
constexpr quint32 kEdge = palette::kGoldEdge;
constexpr qreal kRadius = 20;
constexpr qreal kEdgeWidth = 1.2;
} // namespace dialogframe

DialogFrame::DialogFrame(QWidget *parent)
    : DialogFrame(defaultStyle(), parent)
{
}

DialogFrame::DialogFrame(const PanelStyle &style, QWidget *parent)
    : QFrame(parent)
    , style_(style)
{
}

PanelStyle DialogFrame::defaultStyle()
{
    using namespace dialogframe;
    return {argb(kFill), {}, argb(kEdge), kEdgeWidth, kRadius};
}

// QFrame's painting is not called, so a frame shape set on this widget would not show.
void DialogFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintPanel(p, rect(), style_);
}

} // namespace tilmo::ui
