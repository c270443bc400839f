/*
 * Measures and paints a chat picture from its message body, keeping no state of its own. Each call
 * resolves the body to an address again and asks the shared NetworkImages for it at one decode
 * width, so size, loading check and painting agree on the picture. The size changes once the
 * picture arrives, so a caller that stores it must measure again then.
 */
#include "room/chat/chat_image_bubble.h"

#include "platform/base/config.h"
#include "platform/io/network_image.h"
#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "platform/ui/paint.h"
#include "room/state/chat_rules.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tilmo {

namespace chatimage {
constexpr qreal kWidth = 250;
constexpr qreal kHeight = 230;
constexpr qreal kLoadingWidth = 180;
constexpr qreal kLoadingHeight = 140;
constexpr qreal kRadius = 14;
constexpr qreal kClip = 12.5;
constexpr qreal kRing = 1.5;
constexpr qreal kRingOpacity = 0.8;
constexpr qreal kGlowOpacity = 0.25;
constexpr qreal kGlowStep = 2.5; // the cheap glow: two soft rings
constexpr qreal kBrokenIcon = 32;
constexpr quint32 kBroken = 0xFFBDBDBD;
constexpr qreal kRefusedTextSize = 11;
constexpr const char *kRefusedPicture = "صورة من خارج الخادم لم تُحمَّل";
constexpr qreal kSpinner = 22;
constexpr qreal kSpinnerStroke = 2;
} // namespace chatimage

using namespace chatimage;

QString chatImageAddress(const QString &body)
{
    // Folds a refused host and an empty body into one empty string; painting needs them apart and
    // so keeps the optional.
    return chatPictureAddress(backendBaseUrl(), body).value_or(QString());
}

QSizeF chatImageBubbleSize(const QString &body, qreal column, qreal minimum)
{
    const QString url = chatImageAddress(body);
    // Refused, failed and loading pictures all give a null pixmap here and share the placeholder
    // size, which ignores the minimum.
    const QPixmap picture =
        url.isEmpty() ? QPixmap() : NetworkImages::instance().image(url, kDecodeWidth);
    if (picture.isNull())
        return QSizeF(std::min(kLoadingWidth, column), kLoadingHeight);
    const qreal w = std::min(kWidth, column);
    // The width is fixed first and the height follows the picture's shape: in a column of 300, a
    // 500 × 250 picture gets 250 × 125, while a 500 × 1000 one would need 500 and is capped at
    // 230, the rest being cropped.
    const qreal h = std::min(kHeight, w * picture.height() / std::max(1.0, qreal(picture.width())));
    return QSizeF(w, std::max(h, minimum));
}

bool chatImageLoading(const QString &body)
{
    const QString url = chatImageAddress(body);
    NetworkImages &images = NetworkImages::instance();
    return !url.isEmpty() && images.image(url, kDecodeWidth).isNull() && !images.hasFailed(url);
}

void paintChatImageBubble(QPainter &p, const QRectF &bubble, const QString &body,
                          const QColor &color, qint64 elapsedMs)
{
    const std::optional<QString> address = chatPictureAddress(backendBaseUrl(), body);
    const QString url = address.value_or(QString());
    NetworkImages &images = NetworkImages::instance();
    const QPixmap picture = url.isEmpty() ? QPixmap() : images.image(url, kDecodeWidth);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor glow = ui::withAlpha(color, kGlowOpacity);
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 2; ++i) {
        QColor ring = glow;
        ring.setAlpha(glow.alpha() / (i + 1));
        p.setPen(QPen(ring, kGlowStep));
        // Centres each stroke so the two rings touch without overlapping: offsets 1.25 and 3.75
        // cover 0 to 2.5 and 2.5 to 5 pixels. The glow thus lies up to 5 pixels outside the
        // bubble.
        const qreal d = kGlowStep * i - kGlowStep / 2;
        p.drawRoundedRect(bubble.adjusted(-d, -d, d, d), kRadius + d, kRadius + d);
    }
    if (!picture.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(bubble, kClip, kClip);
        // Limits the clip to the picture; the border drawn last lies half outside the bubble and
        // would be cut.
        p.save();
        p.setClipPath(clip);
        ui::drawCover(p, bubble, picture);
        p.restore();
    } else if (!address) {
        // Named by its sender on a host that is not ours: never fetched.
        const QRectF icon(bubble.center().x() - kBrokenIcon / 2,
                          bubble.top() + bubble.height() / 2 - kBrokenIcon, kBrokenIcon,
                          kBrokenIcon);
        ui::drawIcon(p, icon, QStringLiteral("broken_image"), QColor::fromRgba(kBroken));
        p.setFont(ui::cairo(kRefusedTextSize, 700));
        p.setPen(QColor::fromRgba(kBroken));
        // The icon ends at the bubble's middle and the text fills what is below: at 140 high it
        // runs from 74 to 136.
        p.drawText(QRectF(bubble.left() + 6, icon.bottom() + 4, bubble.width() - 12,
                          bubble.bottom() - icon.bottom() - 8),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   QString::fromUtf8(kRefusedPicture));
    } else if (url.isEmpty() || images.hasFailed(url)) {
        ui::drawIcon(p,
                     QRectF(bubble.center().x() - kBrokenIcon / 2,
                            bubble.center().y() - kBrokenIcon / 2, kBrokenIcon, kBrokenIcon),
                     QStringLiteral("broken_image"), QColor::fromRgba(kBroken));
    } else {
        p.setPen(QPen(ui::withAlpha(color, kRingOpacity), kSpinnerStroke));
        p.setBrush(Qt::NoBrush);
        // One turn a second, in Qt's sixteenths of a degree: 250 ms gives 90 × 16. Multiplying
        // before dividing keeps the integer division from yielding 0.
        p.drawArc(QRectF(bubble.center().x() - kSpinner / 2, bubble.center().y() - kSpinner / 2,
                         kSpinner, kSpinner),
                  int(elapsedMs % 1000 * 360 / 1000) * 16, 270 * 16);
    }
    // Drawn last to cover the picture's edge, whose tighter corners reach slightly past this line
    // but stay under its stroke.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ui::withAlpha(color, kRingOpacity), kRing));
    p.drawRoundedRect(bubble, kRadius, kRadius);
    p.restore();
}

} // namespace tilmo
