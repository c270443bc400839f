/*
 * Paints along one of two paths. While the stored picture matches the current look, paintEvent()
 * only copies it; otherwise it draws directly and queues makePicture(), which renders the label
 * back through paintEvent() and stores the result with its key.
 */
#include "platform/ui/picture_label.h"

#include "platform/ui/sliced_paint.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

namespace tilmo::ui {

PictureLabel::PictureLabel(QWidget *parent)
    : QLabel(parent)
{
}

QString PictureLabel::lookKey() const
{
    // The separator character keeps digits at the end of the text from running into the width.
    return text() + QChar(0x1F) + QString::number(width()) + QLatin1Char('x') +
           QString::number(height()) + QChar(0x1F) + QString::number(devicePixelRatioF()) +
           QChar(0x1F) + QString::number(isEnabled());
}

void PictureLabel::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::LayoutDirectionChange:
        // None of these changes shows in lookKey(), so the picture must be dropped by hand.
        picture_ = QPixmap();
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}

void PictureLabel::paintEvent(QPaintEvent *event)
{
    if (!rendering_ && hasPicture()) {
        QPainter p(this);
        slices::drawPixmap(p, QPointF(0, 0), picture_);
        return;
    }
    {
        // This painter must end before QLabel::paintEvent() opens its own on the same widget.
        QPainter p(this);
        paintGround(p);
    }
    QLabel::paintEvent(event);
    if (rendering_ || scheduled_)
        return;
    // A widget cannot be rendered from inside a paint: the picture is made just after.
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared even when the label is hidden, or no later paint could queue a picture.
        scheduled_ = false;
        if (isVisible())
            makePicture();
    });
}

void PictureLabel::makePicture()
{
    const qreal dpr = devicePixelRatioF();
    QPixmap pm((QSizeF(size()) * dpr).toSize());
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    rendering_ = true;
    render(&pm, QPoint(), QRegion(), QWidget::DrawChildren);
    rendering_ = false;
    picture_ = pm;
    pictureKey_ = lookKey();
}

} // namespace tilmo::ui
