/*
 * Paints a round icon button and the count pill in its corner. The setters only store state and
 * ask for a repaint; paintEvent then works out the picture from the look, hover, enabled state and
 * layout direction. It layers a cached disc (Glass only), the icon and the badge, in that order.
 * The widget is fixed to a square of its diameter, so a new diameter must also refix the size.
 */
#include "platform/ui/icon_button.h"

#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "platform/ui/palette.h"
#include "platform/ui/pixmap_cache.h"
#include "platform/ui/rtl.h"
#include "platform/ui/sliced_paint.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace tilmo::ui {

namespace iconbutton {
constexpr quint32 kBadgeFill = palette::kCrimson;
constexpr quint32 kBadgeText = palette::kTextPrimary;
constexpr qreal kBadgeHeightShare = 1.9; // of the text size
constexpr qreal kBadgePad = 4;
constexpr int kBadgeWeight = 900;

constexpr quint32 kGlassFill = palette::kGlassFill;
constexpr quint32 kGlassRing = palette::kGlassRing;
constexpr quint32 kGlassRingHover = 0x66FFFFFF;
constexpr quint32 kDisabledIcon = palette::kTextDisabled;
constexpr quint32 kDefaultIcon = palette::kTextSecondary;
constexpr qreal kGlassRingWidth = 1.0;
} // namespace iconbutton

using namespace iconbutton;

void paintCountBadge(QPainter &p, QPointF corner, int count, bool rtl, qreal fontSize)
{
    // Zero and negative counts draw nothing, which lets paintEvent pass its count unchecked.
    if (count <= 0)
        return;
    const QString text = QString::number(count);
    const QFont font = cairo(fontSize, kBadgeWeight);
    const qreal h = fontSize * kBadgeHeightShare;
    // Never narrower than it is high, so a short number sits in a circle. At size 8.5 the height
    // is 16.15, and the pill widens once the text is wider than 8.15.
    const qreal w = std::max(h, QFontMetricsF(font).horizontalAdvance(text) + 2 * kBadgePad);
    // The pill hangs from the corner towards the icon.
    const QRectF pill(rtl ? corner.x() : corner.x() - w, corner.y(), w, h);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(argb(kBadgeFill));
    p.drawRoundedRect(pill, h / 2, h / 2);
    p.setFont(font);
    p.setPen(argb(kBadgeText));
    p.drawText(pill, Qt::AlignCenter, text);
    p.restore();
}

IconButton::IconButton(QString icon, Look look, int diameter, int iconSize, QWidget *parent)
    : QAbstractButton(parent)
    , icon_(std::move(icon))
    , look_(look)
    , diameter_(diameter)
    , iconSize_(iconSize)
    , color_(argb(kDefaultIcon))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // Needs diameter_ already set, because sizeHint() reads it.
    setFixedSize(sizeHint());
}

void IconButton::setIconName(const QString &name)
{
    if (name == icon_)
        return;
    icon_ = name;
    update();
}

void IconButton::setColor(const QColor &color)
{
    if (color == color_)
        return;
    color_ = color;
    update();
}

void IconButton::setBadge(int count)
{
    if (count == badge_)
        return;
    badge_ = count;
    update();
}

void IconButton::setDiameter(int diameter, int iconSize)
{
    if (diameter == diameter_ && iconSize == iconSize_)
        return;
    diameter_ = diameter;
    iconSize_ = iconSize;
    setFixedSize(sizeHint());
    update();
}

void IconButton::setMirroredInRtl(bool mirrored)
{
    mirrored_ = mirrored;
    update();
}

QSize IconButton::sizeHint() const
{
    return QSize(diameter_, diameter_);
}

void IconButton::enterEvent(QEnterEvent *event)
{
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent *event)
{
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 1 px ring is centred on this outline, so half a pixel of inset keeps it inside the
    // widget: at 40 px the outline runs from 0.5 to 39.5.
    const QRectF disc = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (look_ == Look::Glass) {
        // Drawn once per look: the header's buttons repaint under every frame of the seats'
        // effects, and an antialiased disc of this size goes to the raster thread pool.
        const quint32 ring = hover_ && isEnabled() ? kGlassRingHover : kGlassRing;
        // Size and ring colour are what vary between discs, so hover gets its own pixmap. Anything
        // new that changes the disc must join this key.
        const QString look =
            QStringLiteral("glassDisc|%1x%2|%3").arg(width()).arg(height()).arg(ring, 0, 16);
        slices::drawPixmap(
            p, QPointF(0, 0),
            cachedPixmap(look, size(), ui::devicePixelRatio(this), [&](QPainter &dp) {
                dp.setRenderHint(QPainter::Antialiasing);
                dp.setPen(QPen(argb(ring), kGlassRingWidth));
                dp.setBrush(argb(kGlassFill));
                dp.drawEllipse(disc);
            }));
    }
    const QRectF icon(disc.center().x() - iconSize_ / 2.0, disc.center().y() - iconSize_ / 2.0,
                      iconSize_, iconSize_);
    const bool rtl = isRtl(this);
    if (mirrored_ && rtl) {
        // Together these map x to width - x. The icon is centred, so it flips in place.
        p.save();
        p.translate(width(), 0);
        p.scale(-1, 1);
    }
    // color_ is kept while disabled and returns on enabling.
    drawIcon(p, icon, icon_, isEnabled() ? color_ : argb(kDisabledIcon));
    if (mirrored_ && rtl)
        p.restore();
    // Drawn after the flip is undone, so the digits stay readable.
    paintCountBadge(p, QPointF(rtl ? 0 : width(), 0), badge_, rtl);
}

} // namespace tilmo::ui
