#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

class QPainter;

namespace tilmo::ui {

// A count on a red pill; `corner` is the pill's top corner on the icon's end side.
void paintCountBadge(QPainter &p, QPointF corner, int count, bool rtl, qreal fontSize = 8.5);

// One round icon control with an optional count badge. Glass: a translucent disc with a faint
// ring (headers, strips); Flat: the icon alone (inside a composer box).
class IconButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Look { Glass, Flat };
    IconButton(QString icon, Look look, int diameter, int iconSize, QWidget *parent = nullptr);

    void setIconName(const QString &name);
    QString iconName() const { return icon_; }
    void setColor(const QColor &color);
    QColor color() const { return color_; }
    void setBadge(int count);
    int badge() const { return badge_; }
    void setDiameter(int diameter, int iconSize);
    // Directional icons (send) point the other way in right-to-left screens.
    void setMirroredInRtl(bool mirrored);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString icon_;
    Look look_;
    int diameter_;
    int iconSize_;
    QColor color_;
    int badge_ = 0;
    bool hover_ = false;
    bool mirrored_ = false;
};

} // namespace tilmo::ui
