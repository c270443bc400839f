/*
 * Paints the titled card and runs the scrolling page that stacks such cards. The page has two
 * vertical bars: the scroll area's own, which is kept hidden and holds the real position, and a
 * floating one that copies it and sends drags back. Scrolling, the wheel or a pointer near the
 * trailing edge shows the floating bar and starts a timer. When the timer ends the bar goes,
 * unless it is still held or pointed at.
 */
#include "admin/section_card.h"

#include "admin/admin_kit.h"
#include "platform/ui/paint.h"
#include "platform/ui/panel_painter.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tilmo::admin {

namespace {
constexpr quint32 kCardEdge = kit::kCardEdge;
constexpr qreal kCardEdgeWidth = 1.2;
constexpr qreal kCardRadius = 18;
constexpr quint32 kCardStart = 0xDD180C36;
constexpr quint32 kCardEnd = 0xDD0E0624;
constexpr int kCardPadding = 14;
constexpr int kCardTitleGap = 10;
constexpr qreal kTitleSize = 15;
constexpr qreal kSubtitleSize = 12;
constexpr int kBarWidth = 8;
constexpr int kBarInset = 3;
constexpr int kBarShownMs = 1200;
} // namespace

SectionCard::SectionCard(QWidget *child, const QString &title, const QString &subtitle,
                         QWidget *parent)
    : QFrame(parent)
    , title_(plainLabel(title, kit::kGold, kTitleSize, 800))
    , subtitle_(plainLabel(subtitle, kit::kDim, kSubtitleSize, 500))
{
    setObjectName(QStringLiteral("adminSectionCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column->setSpacing(0);
    column->addWidget(title_);
    // Hidden only once it has a parent: shown without one it would open as a window of its
    // own and take the keyboard from the app's window.
    column->addWidget(subtitle_);
    subtitle_->setVisible(!subtitle.isEmpty());
    column->addSpacing(kCardTitleGap);
    if (child)
        column->addWidget(child);
}

void SectionCard::setTitle(const QString &title)
{
    title_->setText(title);
}

QString SectionCard::title() const
{
    return title_->text();
}

// An empty text hides the label, so the layout gives it no height and the title stays close to the
// content.
void SectionCard::setSubtitle(const QString &subtitle)
{
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
}

void SectionCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side: a card of 200 by 100 is painted as 199 by 99 from (0.5, 0.5).
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(box.topLeft(), box.topRight());
    fill.setColorAt(0, ui::argb(kCardStart));
    fill.setColorAt(1, ui::argb(kCardEnd));
    ui::PanelStyle style;
    style.fillBrush = fill;
    style.border = ui::argb(kCardEdge);
    style.borderWidth = kCardEdgeWidth;
    style.radius = kCardRadius;
    ui::paintPanel(p, box, style);
}

SectionCard *sectionCard(QWidget *child, const QString &title, const QString &subtitle)
{
    return new SectionCard(child, title, subtitle);
}

TabPage::TabPage(QWidget *parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel's gradient shows through the page.
    setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"
                                 "QWidget#adminTabPageBody{background:transparent;}"));
    viewport()->setAutoFillBackground(false);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("adminTabPageBody"));
    body->setAutoFillBackground(false);
    column_ = new QVBoxLayout(body);
    column_->setContentsMargins(kit::kTabPadding, kit::kTabPadding, kit::kTabPadding,
                                kit::kTabPadding);
    column_->setSpacing(kit::kCardGap);
    // Takes the spare height, so the cards stay at the top. It has to remain the last item, since
    // addCard inserts just before it.
    column_->addStretch(1);
    setWidget(body);

    // The page's own bar stays hidden (it still takes the wheel and the keys); the one shown
    // follows it.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar *inner = verticalScrollBar();
    bar_ = new QScrollBar(Qt::Vertical, this);
    bar_->setObjectName(QStringLiteral("adminTabPageBar"));
    bar_->setCursor(Qt::PointingHandCursor);
    bar_->hide();
    connect(inner, &QScrollBar::rangeChanged, this, [this, inner](int min, int max) {
        bar_->setRange(min, max);
        bar_->setPageStep(inner->pageStep());
        bar_->setSingleStep(inner->singleStep());
        // No range means that the whole page fits, so there is nothing to drag.
        if (max <= min)
            bar_->hide();
    });
    // This connection and the next one form a loop between the bars. It ends by itself, because a
    // scroll bar emits valueChanged only when its value really changes.
    connect(inner, &QScrollBar::valueChanged, this, [this](int value) {
        bar_->setValue(value);
        showBarAWhile();
    });
    connect(bar_, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    hideBar_ = new QTimer(this);
    // Starting it again while it runs begins the wait anew, so the 1200 ms count from the last
    // reason to show the bar.
    hideBar_->setSingleShot(true);
    hideBar_->setInterval(kBarShownMs);
    connect(hideBar_, &QTimer::timeout, this, &TabPage::hideBarUnlessHeld);
    bar_->installEventFilter(this);
    viewport()->installEventFilter(this);
    // A pointer over the padding where the bar goes brings it up to be dragged.
    body->setMouseTracking(true);
    body->installEventFilter(this);
}

void TabPage::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    placeBar();
}

bool TabPage::eventFilter(QObject *watched, QEvent *event)
{
    // Once the pointer has left, the bar gets a full wait before it goes.
    if (watched == bar_ && event->type() == QEvent::Leave)
        hideBar_->start();
    // At either end of the page the wheel changes no value, so valueChanged alone would not bring
    // the bar up.
    if (watched == viewport() && event->type() == QEvent::Wheel)
        showBarAWhile();
    if (watched == widget() && event->type() == QEvent::MouseMove) {
        const int x = static_cast<QMouseEvent *>(event)->position().toPoint().x();
        // Distance from the trailing edge. On a body 600 wide, x = 5 gives 5 in right to left, and
        // x = 595 gives 5 in left to right; both lie within the padding.
        const int fromEdge = layoutDirection() == Qt::RightToLeft ? x : widget()->width() - x;
        if (fromEdge < kit::kTabPadding)
            showBarAWhile();
    }
    // The events are only watched here; whether one is consumed is left to the base class.
    return QScrollArea::eventFilter(watched, event);
}

void TabPage::placeBar()
{
    // Over the page's padding at the trailing edge (the left in right to left).
    const int x =
        layoutDirection() == Qt::RightToLeft ? kBarInset : width() - kBarWidth - kBarInset;
    // On a page 400 wide, x is 389 in left to right and 3 in right to left. The height is kept
    // from going negative on a page lower than the two insets, and raise keeps the bar above the
    // viewport.
    bar_->setGeometry(x, kBarInset, kBarWidth, std::max(0, height() - 2 * kBarInset));
    bar_->raise();
}

void TabPage::showBarAWhile()
{
    if (bar_->maximum() <= bar_->minimum())
        return;
    placeBar();
    bar_->show();
    hideBar_->start();
}

// While the bar is dragged or under the pointer the timer is started again, so this check repeats
// every 1200 ms until the bar is let go.
void TabPage::hideBarUnlessHeld()
{
    if (bar_->isSliderDown() || bar_->underMouse()) {
        hideBar_->start();
        return;
    }
    bar_->hide();
}

void TabPage::addCard(QWidget *card)
{
    // Before the closing stretch.
    column_->insertWidget(column_->count() - 1, card);
}

} // namespace tilmo::admin
