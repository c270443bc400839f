#include "room/chat/chat_list_view.h"

#include "platform/io/network_image.h"
#include "platform/ui/animation_controller.h"
#include "platform/ui/icons.h"
#include "platform/ui/long_press.h"
#include "platform/ui/palette.h"
#include "platform/ui/sliced_paint.h"
#include "room/chat/chat_row_model.h"
#include "vip/animated_emoji.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cstring>

namespace tilmo {

namespace chatlist {
using namespace std::chrono_literals;
constexpr qreal kSwipeStart = 10;     // pixels before a drag counts as a swipe
constexpr qreal kSwipeThreshold = 56; // pixels past which the release answers the row
constexpr qreal kSwipeMax = 80;
constexpr auto kSpringBack = 200ms;
constexpr qreal kReplyIcon = 24;
constexpr quint32 kReplyIconColor = palette::kGold;
constexpr auto kTrimAfter = 400ms;
constexpr int kKeptScreens = 1; // rows this many view heights above and below stay laid out
constexpr int kWheelStep = 48;
} // namespace chatlist

using namespace chatlist;

namespace {
// A new message grows the range by a row in thousands: the handle mostly stays on the same
// pixels, and repainting the bar would repaint the room beneath and over it for nothing. The
// handle is looked at once the pass that moved it is over: a row put in at the end moves it
// a pixel up now and then, and following the row moves it back.
class ChatScrollBar : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;

protected:
    void sliderChange(SliderChange change) override
    {
        if (change == SliderOrientationChange) {
            QScrollBar::sliderChange(change);
            return;
        }
        if (checkQueued_)
            return;
        checkQueued_ = true;
        QMetaObject::invokeMethod(
            this, [this] { check(); }, Qt::QueuedConnection);
    }

private:
    void check()
    {
        checkQueued_ = false;
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                     QStyle::SC_ScrollBarSlider, this);
        if (handle == handle_ && (maximum() > minimum()) == scrolls_)
            return;
        handle_ = handle;
        scrolls_ = maximum() > minimum();
        QScrollBar::sliderChange(SliderValueChange);
    }

    QRect handle_;
    bool scrolls_ = false;
    bool checkQueued_ = false;
};
} // namespace

ChatListView::ChatListView(ChatRowModel *model, ChatRowDelegate *delegate, QWidget *parent)
    : QAbstractScrollArea(parent)
    , model_(model)
    , delegate_(delegate)
    , emojiClock_(new ui::AnimationController(std::chrono::milliseconds(emoji3d::kPeriodMs), this))
    , longPress_(new ui::LongPress(viewport()))
    , springBack_(new ui::AnimationController(kSpringBack, this))
    , trimTimer_(new QTimer(this))
{
    trimTimer_->setSingleShot(true);
    trimTimer_->setInterval(kTrimAfter);
    connect(trimTimer_, &QTimer::timeout, this, [this] { trimCaches(); });
    setVerticalScrollBar(new ChatScrollBar(Qt::Vertical, this));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    verticalScrollBar()->setSingleStep(kWheelStep);
    frameClock_.start();

    connect(model_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { onInserted(first, last); });
    connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) { onAboutToRemove(first, last); });
    connect(model_, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) { onRemoved(first, last); });
    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) {
                // The rows read otherwise: what was laid out and drawn for them is stale.
                QSet<QString> changed;
                for (int r = from.row(); r <= to.row(); ++r)
                    changed.insert(model_->row(r).key);
                delegate_->forgetRows(changed);
                estimate(from.row(), to.row());
                rebuildTops(from.row());
                updateRange();
                measureInView();
                repaintAllRows();
            });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        measureAll();
        repaintAllRows();
    });
    connect(&NetworkImages::instance(), &NetworkImages::settled, this,
            [this](const QString &url, bool) { onPictureSettled(url); });
    connect(&AnimatedEmojiFrames::instance(), &AnimatedEmojiFrames::ready, this,
            [this] { viewport()->update(); });
    connect(emojiClock_, &ui::AnimationController::ticked, this, [this] {
        // Only what the emoji cover, glow and swing included, of the rows in view or whose
        // emoji reach into it.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const int pad = delegate_->emojiReachPad();
        // On a screen scaled by a fraction, a repaint of several apart rectangles lays the
        // rows' soft edges over what they showed (the toolkit rounds the window's and the
        // list's parts of it apart): there one rectangle around them all.
        const qreal dpr = viewport()->devicePixelRatioF();
        const bool oneRect = qreal(int(dpr)) != dpr;
        QRect all;
        for (int r = std::max(0, rowAt(QPoint(0, -pad))); r < model_->size(); ++r) {
            const QRect rect = rowRect(r);
            if (rect.top() > viewport()->height() + pad)
                break;
            const QRect reach = delegate_->emojiReach(model_->row(r), rect, rtl);
            if (reach.isEmpty())
                continue;
            if (oneRect)
                all |= reach;
            else
                viewport()->update(reach);
        }
        if (!all.isEmpty())
            viewport()->update(all);
    });
    connect(longPress_, &ui::LongPress::held, this, [this](QPoint pos, QPoint global) {
        if (swiping_)
            repaintRows(rowRect(pressRow_)); // back among the others
        swiping_ = false;
        pressRow_ = -1;
        const int r = rowAt(pos);
        if (r >= 0 &&
            delegate_->hitTest(model_->row(r), rowRect(r), layoutDirection() == Qt::RightToLeft,
                               pos) != ChatHit::None)
            Q_EMIT rowMenuRequested(r, global);
    });
    connect(springBack_, &ui::AnimationController::ticked, this, [this](double v) {
        swipeOffset_ = swipeOffset_ * (1 - v);
        viewport()->update();
    });
    measureAll();
}

ChatListView::~ChatListView() = default;

int ChatListView::layoutWidth() const
{
    return viewport()->width();
}

void ChatListView::setRowContext(ChatRowContext context)
{
    switch (delegate_->setContext(std::move(context))) {
    case ChatRowDelegate::ContextChange::Heights:
        measureAll();
        repaintAllRows();
        return;
    case ChatRowDelegate::ContextChange::Look:
        repaintAllRows();
        return;
    case ChatRowDelegate::ContextChange::None:
        break;
    }
    repaintChangedQuotes();
}

void ChatListView::chatChanged()
{
    delegate_->forgetAnswers();
    // A quote that now takes another number of lines changes its row's height: the row is
    // measured again when it is in view.
    const QSet<QString> reflowed = delegate_->quotesReflowed();
    if (!reflowed.isEmpty()) {
        for (int r = 0; r < model_->size() && r < int(exact_.size()); ++r)
            if (reflowed.contains(model_->row(r).key))
                exact_[size_t(r)] = 0;
        measureInView();
    }
    repaintChangedQuotes();
}

void ChatListView::repaintChangedQuotes()
{
    // Only a quote in view may read otherwise with the chat it now finds.
    for (int r = std::max(0, rowAt(QPoint(0, 0))); r >= 0 && r < model_->size(); ++r) {
        const QRect rect = rowRect(r);
        if (rect.top() >= viewport()->height())
            break;
        if (delegate_->answerChanged(model_->row(r)))
            repaintRows(rect);
    }
}

void ChatListView::estimate(int first, int last)
{
    const int w = layoutWidth();
    for (int i = first; i <= last && i < int(heights_.size()); ++i) {
        const ChatRow &row = model_->row(i);
        heights_[size_t(i)] = delegate_->estimatedHeight(row, w);
        exact_[size_t(i)] = !ChatRowDelegate::measuredByLayout(row);
    }
}

void ChatListView::measure(int first, int last)
{
    const int w = layoutWidth();
    for (int i = first; i <= last && i < int(heights_.size()); ++i) {
        heights_[size_t(i)] = delegate_->heightFor(model_->row(i), w);
        exact_[size_t(i)] = 1;
    }
}

void ChatListView::measureAll()
{
    heights_.assign(size_t(model_->size()), 0);
    exact_.assign(size_t(model_->size()), 0);
    measuredWidth_ = layoutWidth();
    estimate(0, model_->size() - 1);
    rebuildTops(0);
    updateRange();
    measureInView();
    trimLater();
}

void ChatListView::trimLater()
{
    trimTimer_->start();
}

void ChatListView::trimCaches()
{
    const int page = std::max(1, viewport()->height());
    const int top = verticalScrollBar()->value() - kKeptScreens * page;
    const int bottom = verticalScrollBar()->value() + (kKeptScreens + 1) * page;
    QSet<QString> kept;
    for (int r = 0; r < model_->size() && r < int(heights_.size()); ++r)
        if (tops_[size_t(r) + 1] >= top && tops_[size_t(r)] <= bottom)
            kept.insert(model_->row(r).key);
    delegate_->keepRows(kept);
    delegate_->releaseBuffer();
}

int ChatListView::guessedRows() const
{
    return int(std::count(exact_.begin(), exact_.end(), 0));
}

void ChatListView::measureInView()
{
    if (measuringInView_ || heights_.empty())
        return;
    measuringInView_ = true;
    QScrollBar *bar = verticalScrollBar();
    const int count = int(heights_.size());
    // Each pass measures at least one row; more passes only when measured rows turned out
    // shorter than guessed and others came into view.
    for (int pass = 0; pass < count; ++pass) {
        const int value = bar->value();
        const bool atEnd = value >= bar->maximum();
        const int bottom = value + viewport()->height();
        const int first =
            std::clamp(int(std::upper_bound(tops_.begin(), tops_.end(), value) - tops_.begin()) - 1,
                       0, count - 1);
        int last = first;
        while (last + 1 < count && tops_[size_t(last) + 1] < bottom)
            ++last;
        int anchor = -1;
        int changedFrom = -1;
        for (int r = first; r <= last; ++r) {
            if (exact_[size_t(r)]) {
                if (anchor < 0)
                    anchor = r;
            } else {
                if (changedFrom < 0)
                    changedFrom = r;
                measure(r, r);
            }
        }
        if (changedFrom < 0)
            break;
        const int anchorOffset = anchor >= 0 ? tops_[size_t(anchor)] - value : 0;
        rebuildTops(changedFrom);
        updateRange();
        if (atEnd)
            bar->setValue(bar->maximum());
        else if (anchor >= 0)
            bar->setValue(tops_[size_t(anchor)] - anchorOffset);
        // Rows in view took other heights: what stands from them down moved; what stands above
        // them moved only with the scroll position, if at all.
        const int top = std::max(0, tops_[size_t(changedFrom)] - bar->value());
        if (top < viewport()->height())
            repaintRows(QRect(0, top, viewport()->width(), viewport()->height() - top));
    }
    measuringInView_ = false;
}

void ChatListView::rebuildTops(int from)
{
    from = std::clamp(from, 0, int(heights_.size()));
    tops_.resize(heights_.size() + 1);
    for (size_t i = size_t(from); i < heights_.size(); ++i)
        tops_[i + 1] = tops_[i] + heights_[i];
}

void ChatListView::updateRange()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
}

void ChatListView::onInserted(int first, int last)
{
    const int count = last - first + 1;
    heights_.insert(heights_.begin() + first, size_t(count), 0);
    exact_.insert(exact_.begin() + first, size_t(count), 0);
    estimate(first, last);
    const int value = verticalScrollBar()->value();
    const bool above = first > 0 && tops_[size_t(first)] <= value;
    rebuildTops(first);
    if (above) { // rows put in above the view keep the view where it is
        keepScreen(value, tops_[size_t(last) + 1] - tops_[size_t(first)]);
    } else {
        updateRange();
        // Only what stands from the new rows down changed; rows below the view change nothing
        // on screen.
        const int top = tops_[size_t(first)] - value;
        if (verticalScrollBar()->value() != value)
            repaintAllRows();
        else if (top < viewport()->height())
            repaintRows(QRect(0, top, viewport()->width(), viewport()->height() - top));
    }
    measureInView();
    trimLater();
}

void ChatListView::onAboutToRemove(int first, int last)
{
    QSet<QString> gone;
    for (int r = first; r <= last; ++r)
        gone.insert(model_->row(r).key);
    delegate_->forgetRows(gone);
    const int value = verticalScrollBar()->value();
    removedAbove_ =
        tops_[size_t(last) + 1] <= value ? tops_[size_t(last) + 1] - tops_[size_t(first)] : 0;
}

void ChatListView::onRemoved(int first, int last)
{
    const int value = verticalScrollBar()->value();
    const int top = tops_[size_t(first)] - value;
    heights_.erase(heights_.begin() + first, heights_.begin() + last + 1);
    exact_.erase(exact_.begin() + first, exact_.begin() + last + 1);
    rebuildTops(first);
    if (removedAbove_ > 0) {
        keepScreen(value, -removedAbove_);
    } else {
        updateRange();
        if (verticalScrollBar()->value() != value)
            repaintAllRows();
        else if (top < viewport()->height())
            repaintRows(QRect(0, std::max(0, top), viewport()->width(),
                              viewport()->height() - std::max(0, top)));
    }
    removedAbove_ = 0;
    measureInView();
}

void ChatListView::onPictureSettled(const QString &url)
{
    bool any = false;
    for (int i = 0; i < model_->size(); ++i) {
        const ChatRow &r = model_->row(i);
        if (r.kind == ChatRowKind::Image && ChatRowDelegate::imageUrl(r) == url) {
            measure(i, i);
            rebuildTops(i);
            any = true;
        }
    }
    if (any) {
        updateRange();
        measureInView();
        repaintAllRows();
    }
}

std::optional<double> ChatListView::distanceFromEnd() const
{
    if (measuredWidth_ < 0)
        return std::nullopt;
    const QScrollBar *bar = verticalScrollBar();
    return double(bar->maximum() - bar->value());
}

void ChatListView::setBottomReserve(int pixels)
{
    // The viewport's own resize keeps a list at its end there.
    setViewportMargins(0, 0, 0, std::max(0, pixels));
}

void ChatListView::scrollToEnd()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    measureInView();
}

int ChatListView::rowAt(QPoint viewportPos) const
{
    const int y = viewportPos.y() + verticalScrollBar()->value();
    if (y < 0 || y >= contentHeight())
        return -1;
    const auto it = std::upper_bound(tops_.begin(), tops_.end(), y);
    return int(it - tops_.begin()) - 1;
}

QRect ChatListView::rowRect(int row) const
{
    if (row < 0 || row >= int(heights_.size()))
        return {};
    return QRect(0, tops_[size_t(row)] - verticalScrollBar()->value(), viewport()->width(),
                 heights_[size_t(row)]);
}

bool ChatListView::animating() const
{
    return emojiClock_->isAnimating();
}

void ChatListView::updateEmojiClock()
{
    // With effects off the clock would only tick its frozen value again, and each tick
    // repainted the emoji boxes, whose paint asked for the clock again: a loop of repaints
    // for the same picture.
    const bool run = visibleEmoji_ && isVisible() &&
                     ui::AnimationController::mode() != ui::AnimationController::Mode::Off;
    if (run) {
        if (!emojiClock_->isAnimating())
            emojiClock_->repeat(true);
    } else if (emojiClock_->isAnimating()) {
        emojiClock_->stop();
    }
}

void ChatListView::repaintRows(const QRect &rect)
{
    // Kept where the painted rows stand: a scroll since they were painted has yet to move them.
    paintedStale_ +=
        (rect & viewport()->rect()).translated(0, verticalScrollBar()->value() - paintedTop_);
    viewport()->update(rect);
}

void ChatListView::repaintAllRows()
{
    repaintRows(viewport()->rect());
}

int ChatListView::ringLine(int deviceY) const
{
    const int line = ringTop_ + deviceY;
    return line >= painted_.height() ? line - painted_.height() : line;
}

void ChatListView::dropPaintedRows()
{
    painted_ = QImage();
    paintedInk_.clear();
    paintedStale_ = QRegion();
}

bool ChatListView::updatePaintedRows(qint64 now)
{
    const qreal dpr = viewport()->devicePixelRatioF();
    const int step = int(dpr);
    if (qreal(step) != dpr) {
        dropPaintedRows();
        return false;
    }
    const QRect all = viewport()->rect();
    const int value = verticalScrollBar()->value();
    const int lines = all.height() * step;
    if (painted_.size() != all.size() * step || painted_.devicePixelRatio() != dpr) {
        painted_ = QImage(all.size() * step, QImage::Format_ARGB32_Premultiplied);
        painted_.setDevicePixelRatio(dpr);
        painted_.fill(Qt::transparent);
        paintedInk_.assign(size_t(lines), {0, 0});
        ringTop_ = 0;
        paintedStale_ = all;
        paintedTop_ = value;
    }
    if (value != paintedTop_) {
        // The lines that stay in view keep their place in the picture; those scrolled out take
        // what comes in.
        const int dy = value - paintedTop_;
        if (std::abs(dy) < all.height()) {
            ringTop_ = ((ringTop_ + dy * step) % lines + lines) % lines;
            paintedStale_.translate(0, -dy);
            paintedStale_ += dy > 0 ? QRect(0, all.height() - dy, all.width(), dy)
                                    : QRect(0, 0, all.width(), -dy);
        } else {
            paintedStale_ = all;
        }
        paintedTop_ = value;
    }
    paintedStale_ &= all;
    if (paintedStale_.isEmpty())
        return true;
    // Stale by whole lines: every change comes by rows.
    std::vector<char> stale(size_t(all.height()), 0);
    for (const QRect &r : paintedStale_)
        std::fill(stale.begin() + r.top(), stale.begin() + r.bottom() + 1, 1);
    paintedStale_ = QRegion();
    const qsizetype stride = painted_.bytesPerLine();
    uchar *bits = painted_.bits();
    int first = all.height();
    int last = -1;
    for (int y = 0; y < all.height(); ++y) {
        if (!stale[size_t(y)])
            continue;
        first = std::min(first, y);
        last = y;
        // Only a line's inked span is ever blended, and a row copied in fills all of its own:
        // what a line held before needs no clearing, only forgetting.
        for (int d = y * step; d < (y + 1) * step; ++d)
            paintedInk_[size_t(ringLine(d))] = {0, 0};
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int r = std::max(0, rowAt(QPoint(0, first))); r >= 0 && r < model_->size(); ++r) {
        const QRect rect = rowRect(r);
        if (rect.top() > last)
            break;
        const ChatRow &row = model_->row(r);
        if (paintedApart(r))
            continue;
        const int top = std::max(rect.top(), first);
        const int bottom = std::min(rect.bottom(), last);
        const bool some = std::find(stale.begin() + top, stale.begin() + bottom + 1, 1) !=
                          stale.begin() + bottom + 1;
        if (!some)
            continue;
        // A row that comes into view whole is drawn without keeping a picture of it; one that
        // comes in a part at a time keeps its picture for the parts still to come.
        const bool whole = all.contains(rect) &&
                           std::find(stale.begin() + rect.top(), stale.begin() + rect.bottom() + 1,
                                     0) == stale.begin() + rect.bottom() + 1;
        const ChatRowDelegate::Still still = delegate_->still(rect, row, rtl, now, dpr, !whole);
        if (still.image.isNull())
            continue;
        const QPoint corner = (rect.topLeft() + still.offset) * step;
        const int width = std::min<int>(still.image.width(), painted_.width() - corner.x());
        for (int y = std::max(0, corner.y()); y < corner.y() + still.image.height() && y < lines;
             ++y) {
            if (!stale[size_t(y / step)] || width <= 0)
                continue;
            const int line = ringLine(y);
            std::memcpy(bits + line * stride + qsizetype(corner.x()) * 4,
                        still.image.constScanLine(y - corner.y()), size_t(width) * 4);
            paintedInk_[size_t(line)] = {corner.x(), corner.x() + width};
        }
    }
    return true;
}

void ChatListView::paintKept(QPainter &p, const QRegion &region)
{
    const int step = int(painted_.devicePixelRatio());
    const int lines = painted_.height();
    // Only what the lines ink is blended, a run of lines with the same inked span at a time
    // (a row, mostly), each run as one draw, cut where the ring turns.
    ui::slices::eachRect(p, region, [&](const QRect &r) {
        const int left = r.left() * step;
        const int right = (r.right() + 1) * step;
        const int end = (r.bottom() + 1) * step;
        for (int y = r.top() * step; y < end;) {
            const int line = ringLine(y);
            const std::pair<int, int> ink = paintedInk_[size_t(line)];
            int run = 1;
            while (y + run < end && line + run < lines && paintedInk_[size_t(line + run)] == ink)
                ++run;
            const int a = std::max(ink.first, left);
            const int b = std::min(ink.second, right);
            if (a < b)
                p.drawImage(QRectF(qreal(a) / step, qreal(y) / step, qreal(b - a) / step,
                                   qreal(run) / step),
                            painted_, QRectF(a, line, b - a, run));
            y += run;
        }
    });
}

void ChatListView::paintEvent(QPaintEvent *event)
{
    measureInView(); // nothing to do unless a change in view went past the hooks above
    const QRect clip = event->rect();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double phase = emojiClock_->value();
    const qint64 now = frameClock_.elapsed();
    const bool kept = updatePaintedRows(now);
    QPainter p(viewport());
    if (kept)
        paintKept(p, event->region());
    bool emoji = false;
    // An emoji row's glow reaches into its neighbours: it is painted wherever that lands.
    const int pad = delegate_->emojiReachPad();
    for (int r = std::max(0, rowAt(QPoint(0, clip.top() - pad))); r < model_->size(); ++r) {
        QRect rect = rowRect(r);
        if (rect.top() > clip.bottom() + pad)
            break;
        const ChatRow &row = model_->row(r);
        const bool emojiRow = row.kind == ChatRowKind::Emoji;
        if (!rect.intersects(clip) &&
            !(emojiRow && delegate_->emojiReach(row, rect, rtl).intersects(clip)))
            continue;
        emoji = emoji || emojiRow;
        if (paintedApart(r) && swipeOffset_ > 0) {
            // The row moves towards the end and the reply icon shows at its start.
            const qreal shift = rtl ? -swipeOffset_ : swipeOffset_;
            const QRectF icon(rtl ? rect.right() - kReplyIcon - 8 : rect.left() + 8,
                              rect.center().y() - kReplyIcon / 2, kReplyIcon, kReplyIcon);
            ui::drawIcon(p, icon, QStringLiteral("reply"), QColor::fromRgba(kReplyIconColor));
            p.save();
            p.translate(shift, 0);
            delegate_->paint(p, rect, row, rtl, phase, now);
            p.restore();
            continue;
        }
        if (!kept || paintedApart(r))
            delegate_->paint(p, rect, row, rtl, phase, now);
        else
            delegate_->paintMoving(p, rect, row, rtl, phase, now);
    }
    if (clip == viewport()->rect() || emoji) {
        visibleEmoji_ = emoji;
        updateEmojiClock();
    }
}

void ChatListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    const bool atEnd = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    if (layoutWidth() != measuredWidth_) {
        delegate_->dropLayouts();
        measureAll();
    } else {
        updateRange();
        measureInView();
    }
    if (atEnd)
        scrollToEnd();
}

void ChatListView::keepScreen(int from, int delta)
{
    // What is on screen stands where it stood: the move needs no repaint. The new range may
    // first cut the position short (rows going above an end in view); that is no scroll either.
    keepingScreen_ = true;
    updateRange();
    verticalScrollBar()->setValue(from + delta);
    keepingScreen_ = false;
    paintedTop_ += verticalScrollBar()->value() - from;
}

void ChatListView::scrollContentsBy(int, int)
{
    if (keepingScreen_)
        return;
    measureInView();
    viewport()->update();
    trimLater();
}

void ChatListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    if (swiping_)
        repaintRows(rowRect(pressRow_)); // back among the others
    pressRow_ = rowAt(event->position().toPoint());
    pressPos_ = event->position().toPoint();
    swiping_ = false;
    swipeOffset_ = 0;
}

void ChatListView::mouseMoveEvent(QMouseEvent *event)
{
    if (!swipe_ || pressRow_ < 0 || !(event->buttons() & Qt::LeftButton))
        return;
    const ChatRow &row = model_->row(pressRow_);
    if (row.kind == ChatRowKind::Welcome || row.kind == ChatRowKind::System)
        return;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Towards the end: leftwards right to left.
    const qreal towardsEnd = (event->position().x() - pressPos_.x()) * (rtl ? -1 : 1);
    if (!swiping_ && towardsEnd > kSwipeStart &&
        std::abs(event->position().y() - pressPos_.y()) < towardsEnd) {
        swiping_ = true;
        repaintRows(rowRect(pressRow_)); // painted apart from now on
    }
    if (swiping_) {
        swipeOffset_ = std::clamp(towardsEnd, 0.0, kSwipeMax);
        viewport()->update(rowRect(pressRow_));
    }
}

void ChatListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || pressRow_ < 0)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    const int row = pressRow_;
    pressRow_ = -1;
    if (longPress_->fired())
        return;
    if (swiping_) {
        const bool answered = swipeOffset_ >= kSwipeThreshold;
        springBack_->reset();
        springBack_->forward();
        pressRow_ = row; // painted moved until the spring is back
        if (answered && row < model_->size())
            Q_EMIT rowSwiped(row);
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (row != rowAt(pos) || row >= model_->size())
        return;
    const ChatHit hit = delegate_->hitTest(model_->row(row), rowRect(row),
                                           layoutDirection() == Qt::RightToLeft, pos);
    if (hit != ChatHit::None)
        Q_EMIT rowTapped(row, hit, event->globalPosition().toPoint());
}

void ChatListView::contextMenuEvent(QContextMenuEvent *event)
{
    const int r = rowAt(event->pos());
    if (r >= 0 &&
        delegate_->hitTest(model_->row(r), rowRect(r), layoutDirection() == Qt::RightToLeft,
                           event->pos()) != ChatHit::None) {
        Q_EMIT rowMenuRequested(r, event->globalPos());
        return;
    }
    Q_EMIT areaMenuRequested(event->globalPos());
}

void ChatListView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    viewport()->update();
}

void ChatListView::hideEvent(QHideEvent *event)
{
    QAbstractScrollArea::hideEvent(event);
    updateEmojiClock();
    dropPaintedRows(); // drawn again when shown
}

bool ChatListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ContextMenu) {
        contextMenuEvent(static_cast<QContextMenuEvent *>(event));
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace tilmo
