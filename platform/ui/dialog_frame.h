#pragma once

#include "platform/ui/panel_painter.h"

#include <QFrame>

namespace tilmo::ui {

// The frame of centred dialogs: by default dark violet, rounded, a thin gold edge; a dialog
// with a look of its own passes its panel style.
class DialogFrame : public QFrame
{
public:
    explicit DialogFrame(QWidget *parent = nullptr);
    explicit DialogFrame(const PanelStyle &style, QWidget *parent = nullptr);

    static PanelStyle defaultStyle();
    const PanelStyle &panelStyle() const { return style_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PanelStyle style_;
};

} // namespace tilmo::ui
