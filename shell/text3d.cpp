/*
 * Draws a string as raised lettering by filling and stroking one glyph path again and again, back
 * to front, at changing offsets and colours. The drawing routine is static and works on any
 * painter; the widget just calls it with its stored values and builds the path afresh at each
 * paint. Measuring, the size hint and the drawing share the same constants, so a change to the
 * drop, the outline or the blur moves the reserved box along with the picture.
 */
#include "shell/text3d.h"

#include "platform/ui/paint.h"
#include "shell/theme.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tilmo {

namespace text3d {
constexpr int kWeight = 900;
constexpr qreal kLineHeight = 1.15;
constexpr int kShadowAlpha = 180;
constexpr qreal kShadowDrop = 3;
constexpr int kGlowAlpha = 140;
constexpr qreal kGlowBlur = 18;
constexpr qreal kBlackGlowBlur = 12;
// Shares of the way from the base colour to black, for the shallowest and the deepest end of the
// extrusion.
constexpr qreal kExtrudeNear = 0.45;
constexpr qreal kExtrudeFar = 0.72;
constexpr qreal kOutlineDark = 0.65;
constexpr quint32 kDeepOrange = 0xFFE65100;
// Room on every side for the shadow's glows: the whole blur, so nothing is cut at the box.
const qreal kMargin = std::ceil(ui::blurSigma(kGlowBlur) * 3 + 1);
} // namespace text3d

using namespace text3d;

namespace {
QFont fontOf(qreal size, const QString &family)
{
    QFont f;
    f.setFamilies({family, QStringLiteral("Cairo"), QStringLiteral("Noto Color Emoji")});
    theme::setPixelSizeF(f, size);
    f.setWeight(QFont::Weight(kWeight));
    return f;
}

QPainterPath textPath(const QString &text, const QFont &font, qreal size)
{
    QFontMetricsF fm(font);
    QPainterPath path;
    // The line box is 1.15 × size; the glyphs sit on its baseline.
    const qreal lineBox = size * kLineHeight;
    // Centres the font's own height in the line box. For size 40 the box is 46; a font 60 high
    // with ascent 45 gives -7 + 45 = 38, so a tall font reaches past the box on both sides.
    const qreal baseline = (lineBox - fm.height()) / 2 + fm.ascent();
    path.addText(QPointF(0, baseline), font, text);
    return path;
}
} // namespace

Text3D::Text3D(QString text, qreal size, QColor color, QString fontFamily, int depth,
               QWidget *parent)
    : QWidget(parent)
    , text_(std::move(text))
    , size_(size)
    , color_(color)
    , family_(std::move(fontFamily))
    , depth_(depth)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

QSizeF Text3D::measure(const QString &text, qreal size, const QString &fontFamily, int depth)
{
    QFontMetricsF fm(fontOf(size, fontFamily));
    // Size 40 at depth 6 gives a height of 46 + 3 + 6 = 55; a negative depth counts as 0, as in
    // paint().
    return QSizeF(fm.horizontalAdvance(text) + outlineWidth(size),
                  size * kLineHeight + kShadowDrop + std::max(0, depth));
}

qreal Text3D::margin()
{
    return kMargin;
}

QPointF Text3D::origin(qreal size)
{
    // The pen is centred on the glyph edge, so half its width falls left of the text.
    return {kMargin + outlineWidth(size) / 2, kMargin};
}

QSize Text3D::sizeHint() const
{
    const int m = int(kMargin);
    // toSize() rounds to nearest and may lose a fraction; the extra pixel makes up for it.
    return measure(text_, size_, family_, depth_).toSize() + QSize(1 + 2 * m, 1 + 2 * m);
}

QColor Text3D::extrusionColor(const QColor &color, int n, int depth)
{
    const QColor black(0, 0, 0);
    const QColor nearColor = ui::lerpColor(color, black, kExtrudeNear);
    const QColor farColor = ui::lerpColor(color, black, kExtrudeFar);
    // Depth 0 would divide by zero, so it takes the near colour.
    return depth <= 0 ? nearColor : ui::lerpColor(nearColor, farColor, qreal(n) / depth);
}

QColor Text3D::outlineColor(const QColor &color)
{
    return ui::lerpColor(color, QColor(0, 0, 0), kOutlineDark);
}

QGradientStops Text3D::faceStops(const QColor &color)
{
    const QColor white(255, 255, 255);
    return {{0.0, white},
            {0.35, ui::lerpColor(white, color, 0.55)},
            {0.55, color},
            {0.82, ui::lerpColor(color, ui::argb(kDeepOrange), 0.35)},
            {1.0, ui::lerpColor(white, color, 0.45)}};
}

void Text3D::paint(QPainter &p, QPointF topLeft, const QString &text, qreal size,
                   const QColor &color, const QString &fontFamily, int depth)
{
    depth = std::max(0, depth);
    const QFont font = fontOf(size, fontFamily);
    const QPainterPath path = textPath(text, font, size).translated(topLeft);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor black(0, 0, 0);

    // 1. Drop shadow, with its two glows.
    const QPainterPath shadow = path.translated(0, kShadowDrop + depth);
    ui::drawShadow(p, shadow, ui::withAlpha(color, kGlowAlpha / 255.0), kGlowBlur);
    ui::drawShadow(p, shadow, black, kBlackGlowBlur);
    p.fillPath(shadow, QColor(0, 0, 0, kShadowAlpha));

    // 2. Extrusion, deepest first.
    for (int n = depth; n >= 1; --n)
        p.fillPath(path.translated(0, n), extrusionColor(color, n, depth));

    // 3. Outline.
    QPen outline(outlineColor(color), outlineWidth(size));
    // Stroked before the face, which then covers the inner half: of a 3.2 pen, 1.6 stays visible.
    outline.setJoinStyle(Qt::RoundJoin);
    p.strokePath(path, outline);

    // 4. Face: white through the vertical gradient.
    const QRectF box = path.boundingRect();
    // The gradient spans the glyphs' bounds, not the line box, so its first and last stops land on
    // the letters' real top and bottom.
    QLinearGradient face(box.topLeft(), box.bottomLeft());
    face.setStops(faceStops(color));
    p.fillPath(path, face);
    p.restore();
}

void Text3D::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, origin(size_), text_, size_, color_, family_, depth_);
}

} // namespace tilmo
