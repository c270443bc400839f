#pragma once

#include <QWidget>

namespace tilmo::ui {

class Navigator;
class Overlay;

// The window's content: the route stack with the overlay layer above it.
// Escape is the back action: it closes the top overlay entry, else pops a route.
class AppFrame : public QWidget
{
    Q_OBJECT
public:
    explicit AppFrame(QWidget *parent = nullptr);
    ~AppFrame() override;

    Navigator *navigator() const { return navigator_; }
    Overlay *overlay() const { return overlay_; }

    // Escape / system back.
    bool back();

    static AppFrame *of(const QWidget *w);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Navigator *navigator_;
    Overlay *overlay_;
};

} // namespace tilmo::ui
