#pragma once

#include "platform/ui/dialog_frame.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/rtl.h"
#include "platform/ui/sheet.h"

#include <QColor>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

class QLabel;
class QVBoxLayout;

// The layer under the room's content where glows and speaking effects spill past their
// widgets, and the room's names for the shared widgets (icon buttons, dialog frame, sheets).
namespace tilmo {

// The room's names for the shared widgets of platform/ui.
using ui::paintCountBadge;
using ui::SheetRow;
using ui::startAlignment;
class RoomIconButton : public ui::IconButton
{
public:
    using ui::IconButton::IconButton;
};
class RoomDialogFrame : public ui::DialogFrame
{
public:
    using ui::DialogFrame::DialogFrame;
};
class RoomSheet : public ui::Sheet
{
public:
    using ui::Sheet::Sheet;
};
class ElidedLabel : public ui::ElidedLabel
{
public:
    using ui::ElidedLabel::ElidedLabel;
};
inline QCoro::Task<QVariant> showRoomSheet(QWidget *context, RoomSheet *sheet)
{
    return ui::showSheet(context, sheet);
}

// The layer under the room's content (above its background). Widgets whose paint reaches
// past their own box paint that part here, so neither a scroll area nor a neighbour cuts it.
class RoomUnderlay : public QWidget
{
    Q_OBJECT
public:
    // `dirty` and the painter are in the source's coordinates.
    using Painter = std::function<void(QPainter &p, const QRect &dirty)>;

    explicit RoomUnderlay(QWidget *host);
    // Sources paint in the order they were added. A source's own move, resize, show or hide
    // repaints the layer.
    void addSource(QWidget *source, Painter painter);
    // A part of a source's underlay changed.
    void updateFrom(QWidget *source, const QRect &rectInSource);
    // What of `source` is not cut off by its ancestors below the host, in its coordinates.
    QRect unclippedRect(const QWidget *source) const;
    // While a source paints: the region being repainted, in its coordinates (the rectangle a
    // painter gets is only its bounds).
    QRegion paintingRegion(const QWidget *source) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Source
    {
        QPointer<QWidget> widget;
        Painter painter;
    };
    QPoint offsetOf(const QWidget *source) const;
    std::vector<Source> sources_;
    QRegion painting_;
};

} // namespace tilmo
