/*
 * Builds and paints a panel for the bottom of a window, holding a scrolling column of rows or a
 * single body widget. showSheet() hands it to the overlay found from the context widget and awaits
 * the result. A clicked SheetRow closes the overlay entry it sits in, then runs its action. The
 * sheet reports its wanted height through sizeHint(): a fixed one if set, otherwise one summed
 * from padding, title and rows.
 */
#include "platform/ui/sheet.h"

#include "platform/ui/clear_scroll.h"
#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "platform/ui/palette.h"
#include "platform/ui/rtl.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

// The title's and the divider's colours are the application style sheet's (QLabel#sheetTitle,
// #sheetDivider); the sheet itself and its rows are painted here.
namespace tilmo::ui {

namespace sheet {
constexpr quint32 kFill = palette::kPanelFill;
constexpr quint32 kEdge = palette::kGoldEdge;
constexpr qreal kRadius = 22;
constexpr qreal kEdgeWidth = 1.2;
constexpr int kPadTop = 10;
constexpr int kPadBottom = 10;
constexpr int kPadSide = 14;
constexpr int kTitleGap = 6;
constexpr qreal kTitleSize = 16;
constexpr int kTitleWeight = 900;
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
} // namespace sheet

using namespace sheet;

Sheet::Sheet(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sheet"));
    // Child widgets inherit this direction, and the rows' Mirror reads it to flip their layout.
    setLayoutDirection(Qt::RightToLeft);
    // Leaves the area outside the rounded corners see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(kPadSide, kPadTop, kPadSide, kPadBottom);
    outer->setSpacing(kTitleGap);
    title_ = new QLabel(title, this);
    title_->setTextFormat(Qt::PlainText); // titles may hold a nickname
    title_->setObjectName(QStringLiteral("sheetTitle"));
    title_->setFont(cairo(kTitleSize, kTitleWeight));
    // A hidden label takes neither height nor spacing in the layout.
    title_->setVisible(!title.isEmpty());
    outer->addWidget(title_);
    auto *scroll = new QScrollArea(this);
    scroll_ = scroll;
    makeClearScroll(scroll);
    column_ = new QWidget(scroll);
    rows_ = new QVBoxLayout(column_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    setClearContent(scroll, column_);
    // The stretch gives spare height to the scroll area, not to the title.
    outer->addWidget(scroll, 1);
}

void Sheet::addRow(QWidget *row)
{
    // The layout reparents the row to column_, which then owns it.
    rows_->addWidget(row);
}

void Sheet::addDivider()
{
    auto *line = new QWidget(column_);
    line->setObjectName(QStringLiteral("sheetDivider"));
    line->setFixedHeight(1);
    // The holder exists to give the line margins: 5 above and below a 1 pixel line make the
    // divider 11 high.
    auto *holder = new QWidget(column_);
    auto *l = new QVBoxLayout(holder);
    l->setContentsMargins(kDividerInset, kDividerInset / 2, kDividerInset, kDividerInset / 2);
    l->addWidget(line);
    rows_->addWidget(holder);
}

void Sheet::setBody(QWidget *body)
{
    // Hidden and not deleted, since sizeHint() still measures the column inside it.
    scroll_->hide();
    body->setParent(this);
    static_cast<QVBoxLayout *>(layout())->addWidget(body, 1);
}

// The height covers the whole sheet, padding and title included, as sizeHint() returns it
// unchanged. Zero or less goes back to the measured height.
void Sheet::setFixedContentHeight(int height)
{
    fixedHeight_ = height;
    updateGeometry();
}

QSize Sheet::sizeHint() const
{
    if (fixedHeight_ > 0)
        return QSize(QWidget::sizeHint().width(), fixedHeight_);
    const QMargins m = layout()->contentsMargins();
    // Measured on the column itself, because a scroll area's own hint does not follow its content
    // to full height. Three plain rows of 48 under a title 24 high give 10 + 10 + 24 + 6 + 144 =
    // 194.
    const int rows = column_->sizeHint().height();
    // Before the sheet is on screen isVisible() is false even for a title that will show, so the
    // text is checked too.
    const int title = title_->isVisible() || !title_->text().isEmpty()
                          ? title_->sizeHint().height() + kTitleGap
                          : 0;
    return QSize(QWidget::sizeHint().width(), m.top() + m.bottom() + title + rows);
}

int Sheet::heightForWidth(int width) const
{
    return fixedHeight_ > 0 ? fixedHeight_ : QWidget::heightForWidth(width);
}

void Sheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half the edge width on the top and sides keeps the stroke inside the widget; the bottom
    // needs none.
    const QRectF r = QRectF(rect()).adjusted(kEdgeWidth / 2, kEdgeWidth / 2, -kEdgeWidth / 2, 0);
    // Only the top corners are rounded: the sheet's bottom edge runs past the window's.
    QPainterPath path;
    // The path starts and ends 22 below the bottom edge and stays open, so no line is stroked
    // across the bottom; filling closes it implicitly.
    path.moveTo(r.left(), r.bottom() + kRadius);
    path.lineTo(r.left(), r.top() + kRadius);
    // Qt's angles run counterclockwise from three o'clock: 180 with a sweep of -90 goes from the
    // left side up to the top.
    path.arcTo(QRectF(r.left(), r.top(), 2 * kRadius, 2 * kRadius), 180, -90);
    path.lineTo(r.right() - kRadius, r.top());
    path.arcTo(QRectF(r.right() - 2 * kRadius, r.top(), 2 * kRadius, 2 * kRadius), 90, -90);
    path.lineTo(r.right(), r.bottom() + kRadius);
    p.fillPath(path, argb(kFill));
    p.setPen(QPen(argb(kEdge), kEdgeWidth));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

QCoro::Task<QVariant> showSheet(QWidget *context, Sheet *sheet)
{
    Overlay *overlay = context ? Overlay::of(context) : nullptr;
    if (!overlay) {
        // With no overlay to show it, the sheet is deleted here and the result is an invalid
        // QVariant; the caller must not use the sheet after that.
        delete sheet;
        co_return QVariant();
    }
    OverlayOptions options;
    options.placement = OverlayOptions::Placement::Bottom;
    co_return co_await overlay->show(sheet, options);
}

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
        // Closing comes first, so from here on only the local copy is used and no member of the
        // row.
        Overlay::closeEntryOf(this);
        if (action)
            action();
    });
}

void SheetRow::setTrailing(const QString &icon, const QColor &color)
{
    // An empty icon name removes the trailing icon, and paintEvent() gives its room back to the
    // text.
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
    // The width is only a hint, as the size policy lets the row expand; the height is binding.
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
        p.setBrush(argb(kRowHover));
        p.drawRoundedRect(rect(), kRowRadius, kRowRadius);
    }
    const qreal w = width();
    // Positions below count from the reading start and pass through this: in a right-to-left row
    // 300 wide, the icon at x 12 lands at 300 - 12 - 22 = 266.
    const Mirror place(this);
    const QRectF icon = place(QRectF(kRowPad, (height() - kRowIcon) / 2.0, kRowIcon, kRowIcon));
    drawIcon(p, icon, icon_, iconColor_);
    qreal textEnd = w - kRowPad;
    if (!trailing_.isEmpty()) {
        // Keeps the text off the trailing icon: in a row 300 wide it ends at 254 instead of 288,
        // leaving 208 from its start at 46.
        textEnd -= kRowIcon + kRowGap;
        drawIcon(
            p,
            place(QRectF(w - kRowPad - kRowIcon, (height() - kRowIcon) / 2.0, kRowIcon, kRowIcon)),
            trailing_, trailingColor_);
    }
    const qreal textStart = kRowPad + kRowIcon + kRowGap;
    const QFont titleFont = cairo(kRowTitleSize, kRowTitleWeight);
    const QFontMetricsF tm(titleFont);
    // A row narrower than its icons and padding would give a negative width, so it stops at 0.
    const qreal textWidth = std::max<qreal>(0, textEnd - textStart);
    const Qt::Alignment align = place.start();
    p.setPen(Qt::white);
    p.setFont(titleFont);
    // A lone title gets the full row height and is centred by the alignment.
    if (subtitle_.isEmpty()) {
        p.drawText(place(QRectF(textStart, 0, textWidth, height())), align,
                   tm.elidedText(title_, Qt::ElideRight, textWidth));
        return;
    }
    const QFont subFont = cairo(kRowSubtitleSize, 400);
    const QFontMetricsF sm(subFont);
    const qreal block = tm.height() + sm.height();
    // Title and subtitle are centred as one block, the subtitle directly under the title's line
    // height.
    const qreal top = (height() - block) / 2;
    p.drawText(place(QRectF(textStart, top, textWidth, tm.height())), align,
               tm.elidedText(title_, Qt::ElideRight, textWidth));
    p.setFont(subFont);
    p.setPen(argb(kRowSubtitle));
    p.drawText(place(QRectF(textStart, top + tm.height(), textWidth, sm.height())), align,
               sm.elidedText(subtitle_, Qt::ElideRight, textWidth));
}

} // namespace tilmo::ui
