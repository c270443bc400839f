#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;
class QPixmap;

namespace tilmo {

// The chat's picture bubble, shared by the chat rows of both layouts and the floating private
// sheet: at most 250 × 230 (a 180 × 140 box with a thin ring while the picture loads), cropped
// to cover, with a ring and a soft glow of the given colour; a picture that cannot load shows
// the broken-picture icon. A tap opens showChatImageViewer (chat_row_actions.h).
namespace chatimage {
inline constexpr int kDecodeWidth = 520;
} // namespace chatimage

// The address a message's body names, resolved against the backend; empty for a picture on
// another host (never fetched) or an empty body.
QString chatImageAddress(const QString &body);
// The bubble's size for a body in a column of `column` wide.
QSizeF chatImageBubbleSize(const QString &body, qreal column, qreal minimum = 0);
// Whether the bubble still waits for its picture (its ring moves).
bool chatImageLoading(const QString &body);
// Paints the bubble in `bubble`; `elapsedMs` turns the loading ring.
void paintChatImageBubble(QPainter &p, const QRectF &bubble, const QString &body,
                          const QColor &color, qint64 elapsedMs);

} // namespace tilmo
