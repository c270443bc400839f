#pragma once

#include <QColor>
#include <QGradient>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace tilmo {

// A short text as gold-faced, extruded 3D lettering.
class Text3D : public QWidget
{
    Q_OBJECT
public:
    Text3D(QString text, qreal size, QColor color, QString fontFamily, int depth,
           QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The layers, bottom up, as drawn at `topLeft`.
    static void paint(QPainter &p, QPointF topLeft, const QString &text, qreal size,
                      const QColor &color, const QString &fontFamily, int depth);
    // The lettering's own box; the widget adds margin() on every side for the glows.
    static QSizeF measure(const QString &text, qreal size, const QString &fontFamily, int depth);
    static qreal margin();
    // Where the widget draws the lettering inside its box.
    static QPointF origin(qreal size);
    static qreal outlineWidth(qreal size) { return size > 28 ? 3.2 : 2.2; }
    // The colour of extrusion layer n of `depth` (n = depth is the deepest), the outline's colour
    // and the face's gradient stops, all from the base colour.
    static QColor extrusionColor(const QColor &color, int n, int depth);
    static QColor outlineColor(const QColor &color);
    static QGradientStops faceStops(const QColor &color);
    // How many copies of the text one paint draws (shadow, extrusion layers, outline, face).
    static int layerCount(int depth) { return std::max(0, depth) + 3; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
    qreal size_;
    QColor color_;
    QString family_;
    int depth_;
};

} // namespace tilmo
