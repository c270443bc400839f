/*
 * Draws one line of text in its own font and colour, shortened to the width the layout grants. A
 * changed text or look makes the layout measure again and the label repaint; an equal one costs
 * nothing. The full text is kept, and the cut is worked out at each paint.
 */
#include "platform/ui/elided_label.h"

#include "platform/ui/rtl.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tilmo::ui {

ElidedLabel::ElidedLabel(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString &text)
{
    if (text == text_)
        return;
    text_ = text;
    updateGeometry();
    update();
}

void ElidedLabel::setLook(const QFont &font, const QColor &color)
{
    if (font == font_ && color == color_)
        return;
    font_ = font;
    color_ = color;
    updateGeometry();
    update();
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetricsF fm(font_);
    // Rounded up, since a width cut from 80.3 to 80 would already bring on the ellipsis.
    return QSize(int(std::ceil(fm.horizontalAdvance(text_))), int(std::ceil(fm.height())));
}

QSize ElidedLabel::minimumSizeHint() const
{
    // No minimum width, so a layout may squeeze the label below its text.
    return QSize(0, sizeHint().height());
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font_);
    p.setPen(color_);
    const QFontMetricsF fm(font_);
    p.drawText(rect(), startAlignment(isRtl(this)), fm.elidedText(text_, Qt::ElideRight, width()));
}

} // namespace tilmo::ui
