#pragma once

#include <QFrame>

namespace tilmo::ui {

// The frame of centred dialogs: dark violet, rounded, a thin gold edge.
class DialogFrame : public QFrame
{
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tilmo::ui
