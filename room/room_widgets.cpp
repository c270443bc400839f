#include "room/room_widgets.h"

#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "platform/ui/paint.h"
#include "shell/theme.h"
#include "platform/ui/palette.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tilmo {

namespace roomwidgets {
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

constexpr quint32 kDialogFill = 0xF51B0F36;
constexpr quint32 kDialogEdge = palette::kGoldEdge;
constexpr qreal kDialogRadius = 20;
constexpr qreal kDialogEdgeWidth = 1.2;

constexpr quint32 kSheetFill = palette::kPanelFill;
constexpr quint32 kSheetEdge = palette::kGoldEdge;
constexpr qreal kSheetRadius = 22;
constexpr qreal kSheetEdgeWidth = 1.2;
constexpr int kSheetPadTop = 10;
constexpr int kSheetPadBottom = 10;
constexpr int kSheetPadSide = 14;
constexpr int kSheetTitleGap = 6;
constexpr quint32 kSheetTitle = palette::kGold;
constexpr qreal kSheetTitleSize = 16;
constexpr int kSheetTitleWeight = 900;
constexpr quint32 kDivider = palette::kGoldFaint;
constexpr int kDividerInset = 10;

constexpr int kRowHeight = 48;
constexpr int kRowPreferredWidth = 176;
constexpr int kRowHeightTwoLines = 58;
constexpr int kRowIcon = 22;
constexpr int kRowPad = 12;
constexpr int kRowGap = 12;
constexpr qreal kRowTitleSize = 14;
constexpr int kRowTitleWeight = 700;
constexpr qreal kRowSubtitleSize = 11.5;
constexpr quint32 kRowSubtitle = palette::kTextMuted;
constexpr quint32 kRowHover = palette::kHover;
constexpr qreal kRowRadius = 12;
} // namespace roomwidgets

using namespace roomwidgets;

void paintCountBadge(QPainter &p, QPointF corner, int count, bool rtl, qreal fontSize)
{
    if (count <= 0)
        return;
    const QString text = QString::number(count);
    const QFont font = theme::cairo(fontSize, kBadgeWeight);
    const qreal h = fontSize * kBadgeHeightShare;
    const qreal w = std::max(h, QFontMetricsF(font).horizontalAdvance(text) + 2 * kBadgePad);
    // The pill hangs from the corner towards the icon.
    const QRectF pill(rtl ? corner.x() : corner.x() - w, corner.y(), w, h);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::argb(kBadgeFill));
    p.drawRoundedRect(pill, h / 2, h / 2);
    p.setFont(font);
    p.setPen(ui::argb(kBadgeText));
    p.drawText(pill, Qt::AlignCenter, text);
    p.restore();
}

// ---- RoomIconButton ------------------------------------------------------------------------

RoomIconButton::RoomIconButton(QString icon, Look look, int diameter, int iconSize, QWidget *parent)
    : QAbstractButton(parent)
    , icon_(std::move(icon))
    , look_(look)
    , diameter_(diameter)
    , iconSize_(iconSize)
    , color_(ui::argb(kDefaultIcon))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
}

void RoomIconButton::setIconName(const QString &name)
{
    if (name == icon_)
        return;
    icon_ = name;
    update();
}

void RoomIconButton::setColor(const QColor &color)
{
    if (color == color_)
        return;
    color_ = color;
    update();
}

void RoomIconButton::setBadge(int count)
{
    if (count == badge_)
        return;
    badge_ = count;
    update();
}

void RoomIconButton::setDiameter(int diameter, int iconSize)
{
    if (diameter == diameter_ && iconSize == iconSize_)
        return;
    diameter_ = diameter;
    iconSize_ = iconSize;
    setFixedSize(sizeHint());
    update();
}

void RoomIconButton::setMirroredInRtl(bool mirrored)
{
    mirrored_ = mirrored;
    update();
}

QSize RoomIconButton::sizeHint() const
{
    return QSize(diameter_, diameter_);
}

void RoomIconButton::enterEvent(QEnterEvent *event)
{
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RoomIconButton::leaveEvent(QEvent *event)
{
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void RoomIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (look_ == Look::Glass) {
        p.setPen(
            QPen(ui::argb(hover_ && isEnabled() ? kGlassRingHover : kGlassRing), kGlassRingWidth));
        p.setBrush(ui::argb(kGlassFill));
        p.drawEllipse(disc);
    }
    const QRectF icon(disc.center().x() - iconSize_ / 2.0, disc.center().y() - iconSize_ / 2.0,
                      iconSize_, iconSize_);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (mirrored_ && rtl) {
        p.save();
        p.translate(width(), 0);
        p.scale(-1, 1);
    }
    ui::drawIcon(p, icon, icon_, isEnabled() ? color_ : ui::argb(kDisabledIcon));
    if (mirrored_ && rtl)
        p.restore();
    paintCountBadge(p, QPointF(rtl ? 0 : width(), 0), badge_, rtl);
}

// ---- RoomUnderlay --------------------------------------------------------------------------

RoomUnderlay::RoomUnderlay(QWidget *host)
    : QWidget(host)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void RoomUnderlay::addSource(QWidget *source, Painter painter)
{
    sources_.push_back({source, std::move(painter)});
    source->installEventFilter(this);
    update();
}

QPoint RoomUnderlay::offsetOf(const QWidget *source) const
{
    QWidget *host = parentWidget();
    return source->mapTo(host, QPoint()) - pos();
}

void RoomUnderlay::updateFrom(QWidget *source, const QRect &rectInSource)
{
    if (!source || !source->isVisible())
        return;
    update(rectInSource.translated(offsetOf(source)));
}

QRect RoomUnderlay::unclippedRect(const QWidget *source) const
{
    QRect r = source->rect();
    QPoint offset;
    const QWidget *host = parentWidget();
    for (const QWidget *w = source; w && w != host; w = w->parentWidget()) {
        // The part of `source` inside `w`, in source coordinates.
        r &= QRect(-offset, w->size());
        offset += w->pos();
    }
    return r;
}

bool RoomUnderlay::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        update();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void RoomUnderlay::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (const Source &source : sources_) {
        if (!source.widget || !source.widget->isVisible())
            continue;
        const QPoint offset = offsetOf(source.widget);
        p.save();
        p.translate(offset);
        source.painter(p, event->rect().translated(-offset));
        p.restore();
    }
}

// ---- RoomSheet -----------------------------------------------------------------------------

void RoomDialogFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::argb(kDialogEdge), kDialogEdgeWidth));
    p.setBrush(ui::argb(kDialogFill));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), kDialogRadius, kDialogRadius);
}

RoomSheet::RoomSheet(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("roomSheet"));
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(kSheetPadSide, kSheetPadTop, kSheetPadSide, kSheetPadBottom);
    outer->setSpacing(kSheetTitleGap);
    title_ = new QLabel(title, this);
    title_->setFont(theme::cairo(kSheetTitleSize, kSheetTitleWeight));
    title_->setStyleSheet(QStringLiteral("color:%1;").arg(theme::css(kSheetTitle)));
    title_->setVisible(!title.isEmpty());
    outer->addWidget(title_);
    auto *scroll = new QScrollArea(this);
    scroll_ = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    column_ = new QWidget(scroll);
    column_->setAutoFillBackground(false);
    rows_ = new QVBoxLayout(column_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    scroll->setWidget(column_);
    column_->setAutoFillBackground(false); // setWidget turns it on
    outer->addWidget(scroll, 1);
}

void RoomSheet::addRow(QWidget *row)
{
    rows_->addWidget(row);
}

void RoomSheet::addDivider()
{
    auto *line = new QWidget(column_);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(theme::css(kDivider)));
    auto *holder = new QWidget(column_);
    auto *l = new QVBoxLayout(holder);
    l->setContentsMargins(kDividerInset, kDividerInset / 2, kDividerInset, kDividerInset / 2);
    l->addWidget(line);
    rows_->addWidget(holder);
}

void RoomSheet::setBody(QWidget *body)
{
    scroll_->hide();
    body->setParent(this);
    static_cast<QVBoxLayout *>(layout())->addWidget(body, 1);
}

void RoomSheet::setFixedContentHeight(int height)
{
    fixedHeight_ = height;
    updateGeometry();
}

QSize RoomSheet::sizeHint() const
{
    if (fixedHeight_ > 0)
        return QSize(QWidget::sizeHint().width(), fixedHeight_);
    const QMargins m = layout()->contentsMargins();
    const int rows = column_->sizeHint().height();
    const int title = title_->isVisible() || !title_->text().isEmpty()
                          ? title_->sizeHint().height() + kSheetTitleGap
                          : 0;
    return QSize(QWidget::sizeHint().width(), m.top() + m.bottom() + title + rows);
}

void RoomSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r =
        QRectF(rect()).adjusted(kSheetEdgeWidth / 2, kSheetEdgeWidth / 2, -kSheetEdgeWidth / 2, 0);
    QPainterPath path;
    path.moveTo(r.left(), r.bottom() + kSheetRadius);
    path.lineTo(r.left(), r.top() + kSheetRadius);
    path.arcTo(QRectF(r.left(), r.top(), 2 * kSheetRadius, 2 * kSheetRadius), 180, -90);
    path.lineTo(r.right() - kSheetRadius, r.top());
    path.arcTo(QRectF(r.right() - 2 * kSheetRadius, r.top(), 2 * kSheetRadius, 2 * kSheetRadius),
               90, -90);
    path.lineTo(r.right(), r.bottom() + kSheetRadius);
    p.fillPath(path, ui::argb(kSheetFill));
    p.setPen(QPen(ui::argb(kSheetEdge), kSheetEdgeWidth));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

QCoro::Task<QVariant> showRoomSheet(QWidget *context, RoomSheet *sheet)
{
    ui::Overlay *overlay = context ? ui::Overlay::of(context) : nullptr;
    if (!overlay) {
        delete sheet;
        co_return QVariant();
    }
    ui::OverlayOptions options;
    options.placement = ui::OverlayOptions::Placement::Bottom;
    co_return co_await overlay->show(sheet, options);
}

// ---- SheetRow ------------------------------------------------------------------------------

SheetRow::SheetRow(QString icon, QColor iconColor, QString title, QString subtitle, QWidget *parent)
    : QAbstractButton(parent)
    , icon_(std::move(icon))
    , iconColor_(iconColor)
    , title_(std::move(title))
    , subtitle_(std::move(subtitle))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The action outlives the row: closing the sheet deletes it.
        const std::function<void()> action = action_;
        ui::Overlay::closeEntryOf(this);
        if (action)
            action();
    });
}

void SheetRow::setTrailing(const QString &icon, const QColor &color)
{
    trailing_ = icon;
    trailingColor_ = color;
    update();
}

void SheetRow::setAction(std::function<void()> action)
{
    action_ = std::move(action);
}

QSize SheetRow::sizeHint() const
{
    return QSize(kRowPreferredWidth, subtitle_.isEmpty() ? kRowHeight : kRowHeightTwoLines);
}

void SheetRow::enterEvent(QEnterEvent *event)
{
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SheetRow::leaveEvent(QEvent *event)
{
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SheetRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hover_) {
        p.setPen(Qt::NoPen);
        p.setBrush(ui::argb(kRowHover));
        p.drawRoundedRect(rect(), kRowRadius, kRowRadius);
    }
    const qreal w = width();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    auto place = [&](const QRectF &r) {
        return rtl ? ui::mirrored(r, w) : r;
    };
    const QRectF icon = place(QRectF(kRowPad, (height() - kRowIcon) / 2.0, kRowIcon, kRowIcon));
    ui::drawIcon(p, icon, icon_, iconColor_);
    qreal textEnd = w - kRowPad;
    if (!trailing_.isEmpty()) {
        textEnd -= kRowIcon + kRowGap;
        ui::drawIcon(
            p,
            place(QRectF(w - kRowPad - kRowIcon, (height() - kRowIcon) / 2.0, kRowIcon, kRowIcon)),
            trailing_, trailingColor_);
    }
    const qreal textStart = kRowPad + kRowIcon + kRowGap;
    const QFont titleFont = theme::cairo(kRowTitleSize, kRowTitleWeight);
    const QFontMetricsF tm(titleFont);
    const qreal textWidth = std::max<qreal>(0, textEnd - textStart);
    const Qt::Alignment align = startAlignment(rtl);
    p.setPen(Qt::white);
    p.setFont(titleFont);
    if (subtitle_.isEmpty()) {
        p.drawText(place(QRectF(textStart, 0, textWidth, height())), align,
                   tm.elidedText(title_, Qt::ElideRight, textWidth));
        return;
    }
    const QFont subFont = theme::cairo(kRowSubtitleSize, 400);
    const QFontMetricsF sm(subFont);
    const qreal block = tm.height() + sm.height();
    const qreal top = (height() - block) / 2;
    p.drawText(place(QRectF(textStart, top, textWidth, tm.height())), align,
               tm.elidedText(title_, Qt::ElideRight, textWidth));
    p.setFont(subFont);
    p.setPen(ui::argb(kRowSubtitle));
    p.drawText(place(QRectF(textStart, top + tm.height(), textWidth, sm.height())), align,
               sm.elidedText(subtitle_, Qt::ElideRight, textWidth));
}

// ---- ElidedLabel ---------------------------------------------------------------------------

ElidedLabel::ElidedLabel(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString &text)
{
    if (text == text_)
        return;
    text_ = text;
    updateGeometry();
    update();
}

void ElidedLabel::setLook(const QFont &font, const QColor &color)
{
    if (font == font_ && color == color_)
        return;
    font_ = font;
    color_ = color;
    updateGeometry();
    update();
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetricsF fm(font_);
    return QSize(int(std::ceil(fm.horizontalAdvance(text_))), int(std::ceil(fm.height())));
}

QSize ElidedLabel::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font_);
    p.setPen(color_);
    const QFontMetricsF fm(font_);
    const Qt::Alignment align = startAlignment(layoutDirection() == Qt::RightToLeft);
    p.drawText(rect(), align, fm.elidedText(text_, Qt::ElideRight, width()));
}

} // namespace tilmo
