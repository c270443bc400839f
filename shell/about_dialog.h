#pragma once

#include <QWidget>

namespace tilmo {

// The panel of the about dialog: logo, slogan, version, one sentence and a close button.
class VeloraAboutPanel : public QWidget
{
    Q_OBJECT
public:
    explicit VeloraAboutPanel(QWidget *parent = nullptr);
    // The about panel's rules of the application style sheet.
    static QString styleRules();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

// Shows the about dialog over the current screen and returns at once. Tapping outside,
// the back action and its button close it.
void openVeloraAboutDialog(QWidget *context);

} // namespace tilmo
