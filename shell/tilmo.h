#pragma once

#include "platform/ui/app_frame.h"

#include <QPixmap>
#include <QWidget>

#include <functional>

class QApplication;

namespace tilmo {

// The root screen: title, Arabic locale and direction, the dark theme with its fonts,
// and the splash as the first route.
class Tilmo : public ui::AppFrame
{
    Q_OBJECT
public:
    explicit Tilmo(QWidget *parent = nullptr);

    // Process-wide settings every screen inherits (idempotent).
    static void applyAppSettings(QApplication &app);

    // Runs `change` (a new look for the process) and fades from the picture the window showed
    // before it to the new one over the theme animation.
    void animateLookChange(const std::function<void()> &change);

protected:
    // A change of the system's light or dark choice lays the one dark theme again.
    void changeEvent(QEvent *event) override;

private:
    bool relaying_ = false;
};

// The window's last picture before a change of look, fading out over the new one.
class ThemeVeil : public QWidget
{
    Q_OBJECT
public:
    ThemeVeil(QPixmap before, QWidget *parent);
    qreal opacity() const { return opacity_; }
    void setOpacity(qreal opacity);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap before_;
    qreal opacity_ = 1;
};

// The product word mark: "TILMO" and the slogan in one row, shrunk to fit, never enlarged.
class TilmoBrand : public QWidget
{
    Q_OBJECT
public:
    explicit TilmoBrand(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }
    // The scale the mark is drawn at in a box of this size (at most 1).
    static qreal scaleFor(QSizeF natural, QSizeF box);
    static QSizeF naturalSize();

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The app code's entry: builds the root into the engine's view.
void main(QWidget *view);

} // namespace tilmo
