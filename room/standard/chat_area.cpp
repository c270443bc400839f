#include "room/standard/chat_area.h"

#include "platform/ui/icons.h"
#include "platform/ui/paint.h"

#include <QPaintEvent>
#include <QPainter>

namespace tilmo {

namespace chatarea {
constexpr quint32 kEdge = 0x1FFFFFFF;
constexpr qreal kRadius = 16;
constexpr qreal kInset = 2;
constexpr qreal kIcon = 44;
constexpr quint32 kIconColor = 0x29FFFFFF;
} // namespace chatarea

using namespace chatarea;

RoomChatArea::RoomChatArea(VoiceRoomState *state, QWidget *parent)
    : QWidget(parent)
    , state_(state)
{
    setObjectName(QStringLiteral("chatArea"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void RoomChatArea::refresh()
{
    Q_UNUSED(state_);
}

void RoomChatArea::paintEvent(QPaintEvent *event)
{
    // The seats' effects repaint parts of this area every frame: draw it once per size.
    const qreal dpr = devicePixelRatioF();
    if (frame_.size() != size() * dpr || frame_.devicePixelRatio() != dpr) {
        frame_ = QPixmap(size() * dpr);
        frame_.setDevicePixelRatio(dpr);
        frame_.fill(Qt::transparent);
        QPainter p(&frame_);
        p.setRenderHint(QPainter::Antialiasing);
        QPen edge(ui::argb(kEdge), 1, Qt::DashLine);
        p.setPen(edge);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset), kRadius,
                          kRadius);
        const QRectF icon(width() / 2.0 - kIcon / 2, height() / 2.0 - kIcon / 2, kIcon, kIcon);
        ui::drawIcon(p, icon, QStringLiteral("forum"), ui::argb(kIconColor));
    }
    QPainter p(this);
    const QRect r = event->rect();
    p.drawPixmap(r, frame_, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr));
}

} // namespace tilmo
