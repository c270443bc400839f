#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QScrollArea;
class QPushButton;

// The one-time dialog that presents what build 250 brings. It stores nothing: the room
// decides when it is due and keeps the flag.
namespace tilmo {

namespace whatsnew {
inline constexpr int kMaxWidth = 440;
inline constexpr int kSideMargin = 18;
inline constexpr int kEndMargin = 24;           // above and below
inline constexpr quint32 kBarrier = 0xBF000000; // black at 75 %
} // namespace whatsnew

// The dialog's whole window layer: the panel, kept clear of the window's edges and at most 440
// wide, with its glow; a tap beside the panel closes it, as on any modal dialog.
class WhatsNewDialog : public QWidget
{
    Q_OBJECT
public:
    explicit WhatsNewDialog(QWidget *parent = nullptr);

    QRect panelRect() const;
    QWidget *panel() const { return panel_; }
    QScrollArea *scroll() const { return scroll_; }
    QPushButton *startButton() const { return start_; }

Q_SIGNALS:
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QWidget *panel_;
    QScrollArea *scroll_;
    QPushButton *start_;
};

// Shows the dialog over the window that holds `context`; completes when it has closed.
QCoro::Task<> showTilmoWhatsNewV250(QWidget *context);

} // namespace tilmo
