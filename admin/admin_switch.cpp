#include "admin/admin_switch.h"

#include "admin/admin_kit.h"
#include "platform/ui/rtl.h"

#include <QPainter>

namespace tilmo::admin {

namespace {
constexpr int kSwitchWidth = 44;
constexpr int kSwitchHeight = 24;
// On: a gold track with the gold thumb at the trailing end. Off: nothing lit, a dim thumb at
// the reading start on a hollow track, so off never reads as on.
constexpr quint32 kSwitchOnTrack = kit::tint(palette::kGold, 0xAA);
constexpr quint32 kSwitchOffTrack = kit::tint(palette::kRaised, 0x99);
constexpr quint32 kSwitchOffEdge = palette::kLine;
constexpr quint32 kSwitchOffThumb = 0xFF5C6080;
} // namespace

AdminSwitch::AdminSwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // A click gives no focus: disabling a focused control while busy would move the focus
    // on and scroll the tab to wherever it lands.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT changeRequested(!on_); });
}

void AdminSwitch::setOn(bool on)
{
    if (on_ == on)
        return;
    on_ = on;
    update();
}

QSize AdminSwitch::sizeHint() const
{
    return QSize(kSwitchWidth, kSwitchHeight);
}

void AdminSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    const QRectF track = QRectF(0, (height() - kSwitchHeight) / 2.0, kSwitchWidth, kSwitchHeight)
                             .adjusted(1, 3, -1, -3);
    if (on_)
        p.setPen(Qt::NoPen);
    else
        p.setPen(QPen(ui::argb(kSwitchOffEdge), 1));
    p.setBrush(ui::argb(on_ ? kSwitchOnTrack : kSwitchOffTrack));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The thumb sits at the trailing end when on, mirrored in right-to-left screens; off it is
    // smaller and dim.
    const bool rtl = ui::isRtl(this);
    const qreal d = on_ ? kSwitchHeight - 4 : kSwitchHeight - 10;
    const bool atRight = on_ != rtl;
    const qreal inset = (kSwitchHeight - d) / 2;
    const QRectF thumb(atRight ? kSwitchWidth - d - inset : inset, (height() - d) / 2.0, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::argb(on_ ? kit::kGold : kSwitchOffThumb));
    p.drawEllipse(thumb);
}

} // namespace tilmo::admin
