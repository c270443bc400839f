#pragma once

#include <QScrollArea>

namespace tilmo::admin {

// A dialog's column of fields that asks for their whole height, so the dialog is as tall as
// they are and scrolls only when the window is shorter; transparent over the dialog's fill.
class FitScroll : public QScrollArea
{
public:
    // `followWidth`: the height asked for is the fields' height at the width given (wrapped
    // texts), not their preferred size.
    explicit FitScroll(QWidget *parent = nullptr, bool followWidth = false);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool viewportEvent(QEvent *event) override;

private:
    bool followWidth_;
};

} // namespace tilmo::admin
