#pragma once

#include <QColor>
#include <QPushButton>
#include <QString>

// The panel's push buttons: filled, outlined, text and round icon buttons.
namespace tilmo::admin {

enum class ButtonLook {
    Gold,         // filled 0xFFFFB800, dark text
    Danger,       // filled red, white text
    Outlined,     // an outline in the given colour
    Text,         // the label alone in the given colour
    DangerOutline // an outline in red
};
// A push button of the panel; `color` sets Outlined and Text.
QPushButton *adminButton(const QString &text, ButtonLook look, const QColor &color = {},
                         QWidget *parent = nullptr);
// Adds a rounded icon to a button (drawn from the icon font).
void setButtonIcon(QPushButton *button, const QString &iconName, const QColor &color,
                   int size = 18);

// A round icon button with a tool tip.
QPushButton *adminIconButton(const QString &iconName, const QColor &color, const QString &tooltip,
                             QWidget *parent = nullptr);

} // namespace tilmo::admin
