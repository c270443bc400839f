/*
 * Keeps a stack of entries over a frame, each a full-size barrier that owns its content, and shows
 * short messages in a label outside that stack. Opening wraps the content, lays it out, shows and
 * focuses it, then may animate it in. An entry leaves when it is closed, by a back action, by a
 * press outside its content, or because the content was deleted. Each of these takes it off the
 * list first, then updates visibility, announces the end and refocuses the new top, so listeners
 * see the stack without it.
 */
#include "platform/ui/overlay.h"

#include "platform/ui/animation_controller.h"
#include "platform/ui/app_frame.h"
#include "platform/ui/palette.h"
#include "platform/ui/rtl.h"
#include "platform/ui/settle_once.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace tilmo::ui {

namespace overlay {
constexpr quint32 kSnackBarFill = palette::kRaised;
constexpr quint32 kSnackBarErrorFill = 0xFF5A1E2E;
constexpr quint32 kSnackBarText = palette::kTextPrimary;
// The shared sheet's title and dividers (platform/ui/sheet).
constexpr quint32 kSheetTitle = palette::kGold;
constexpr quint32 kSheetDivider = palette::kGoldFaint;
} // namespace overlay

using namespace overlay;

namespace {
// A control that takes typed text.
bool takesText(const QWidget *w)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(w))
        return !line->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return !plain->isReadOnly();
    if (const auto *rich = qobject_cast<const QTextEdit *>(w))
        return !rich->isReadOnly();
    return qobject_cast<const QAbstractSpinBox *>(w) != nullptr;
}

bool canTakeFocus(const QWidget *w, const QWidget *content)
{
    // Visibility is judged relative to the content, so the state of the widgets above it does not
    // matter. The mask lets tab and strong focus through but not click-only focus.
    return w->isEnabled() && w->isVisibleTo(content) && (w->focusPolicy() & Qt::TabFocus);
}

// The first field of `content` in its tab order: what a user typing into a fresh dialog means.
QWidget *firstField(QWidget *content)
{
    QWidget *w = content->nextInFocusChain();
    // The chain is the window's ring; the content's own widgets follow it in creation order.
    for (int guard = 0; w && w != content && guard < 10000; w = w->nextInFocusChain(), ++guard)
        if (content->isAncestorOf(w) && takesText(w) && canTakeFocus(w, content))
            return w;
    return nullptr;
}
} // namespace

// One entry of the stack. It covers the overlay, paints the backdrop and keeps presses and wheel
// turns from reaching what lies beneath. The content is its child, so deleting the entry deletes
// the content too.
class OverlayBarrier : public QWidget
{
public:
    OverlayBarrier(Overlay *overlay, QWidget *content, OverlayOptions options)
        : QWidget(overlay)
        , content(content)
        , options(std::move(options))
        , overlay_(overlay)
    {
        setAttribute(Qt::WA_NoSystemBackground);
        // Reparenting also hides a widget, which is why open() shows the content explicitly.
        content->setParent(this);
        // Only a content deleted from outside reaches the overlay: the barrier's own end cuts
        // this connection before its children go.
        connect(content, &QObject::destroyed, this,
                [this, content] { overlay_->contentGone(this, content); });
    }

    ~OverlayBarrier() override
    {
        // Children go in QWidget's destructor, after this body: neither the content's end nor
        // a running entrance may call back into a half-destroyed entry.
        if (content)
            content->disconnect(this);
        delete entrance.data();
    }

    // Cuts the entry loose from its content's signals (the entry is closing).
    void release()
    {
        if (content)
            content->disconnect(this);
    }

    // Fades the entry in from transparent; bottom content also slides up. It must run after
    // layoutEntry(), because the content's current position is taken as its resting place.
    void startEntrance()
    {
        auto *effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(0.0);
        setGraphicsEffect(effect);
        auto *clock = new AnimationController(options.enter, this);
        home_ = content ? content->pos() : QPoint();
        // Everything the entrance touches is read through the entry itself, which owns it.
        connect(clock, &AnimationController::ticked, this, [this](double v) {
            const double t = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(v);
            if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect()))
                fade->setOpacity(t);
            // The slide starts a quarter of the height below the resting place: 400 px high
            // content begins 100 px down and is 50 px down at t = 0.5.
            if (options.placement == OverlayOptions::Placement::Bottom && content)
                content->move(home_.x(), home_.y() + int((1.0 - t) * content->height() * 0.25));
        });
        connect(clock, &AnimationController::completed, this, [this, clock] {
            // Deleted later because the clock is still emitting this signal.
            clock->deleteLater();
            // Dropping the effect lets the entry paint directly again.
            setGraphicsEffect(nullptr);
            if (content)
                content->move(home_);
        });
        entrance = clock;
        clock->forward();
    }

    QPointer<QWidget> content;
    OverlayOptions options;
    QPointer<AnimationController> entrance;
    // Where the focus was inside this entry when another opened over it.
    QPointer<QWidget> lastFocus;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // A fully transparent barrier paints nothing but still takes presses and the wheel.
        if (options.barrier.alpha() == 0)
            return;
        QPainter p(this);
        p.fillRect(rect(), options.barrier);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        // A press the content ignored also arrives here, so the position is checked before it
        // counts as outside. Closing from here works because finish() defers the entry's deletion.
        if (options.dismissible && content && !content->geometry().contains(event->pos()))
            overlay_->close(content, QVariant());
    }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }

private:
    Overlay *overlay_;
    QPoint home_;
};

Overlay::Overlay(QWidget *frame)
    : QWidget(frame)
{
    setGeometry(frame->rect());
    hide();
}

Overlay::~Overlay()
{
    // The list is emptied before any entry goes, so nothing that runs while they are
    // destroyed (awaiting callers, closing contents) walks it.
    const auto entries = std::exchange(entries_, {});
    for (const auto &entry : entries)
        delete entry.data();
    // The bar is usually the frame's child, not the overlay's, so it would otherwise outlive the
    // overlay.
    delete snackBar_.data();
}

// Returns a separate list without destroyed entries, so a loop over it is unaffected by changes to
// entries_.
std::vector<OverlayBarrier *> Overlay::liveEntries() const
{
    std::vector<OverlayBarrier *> live;
    live.reserve(entries_.size());
    for (const auto &entry : entries_)
        if (entry)
            live.push_back(entry);
    return live;
}

Overlay *Overlay::of(const QWidget *w)
{
    // An overlay that encloses the widget wins; otherwise the one of its frame is used, and null
    // means neither was found.
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (auto *o = qobject_cast<const Overlay *>(p))
            return const_cast<Overlay *>(o);
    AppFrame *frame = AppFrame::of(w);
    return frame ? frame->overlay() : nullptr;
}

QCoro::Task<QVariant> Overlay::show(QWidget *content, OverlayOptions options)
{
    auto settled = std::make_shared<SettleOnce>();
    // Connected before open(), so an end that comes early is not missed. The signal goes out for
    // each entry, hence the comparison.
    connect(this, &Overlay::entryClosed, content,
            [settled, content](QWidget *closed, const QVariant &result) {
                if (closed == content)
                    settled->settle(result);
            });
    // Covers an end without entryClosed, as when the overlay itself is destroyed; the caller then
    // gets an empty result.
    connect(content, &QObject::destroyed, [settled] { settled->settle(QVariant()); });
    open(content, options);
    co_return co_await SettleOnce::wait(settled);
}

void Overlay::open(QWidget *content, OverlayOptions options)
{
    // Worked out first because options is moved into the entry below.
    const bool animate =
        AnimationController::mode() != AnimationController::Mode::Off && options.enter.count() > 0;
    // Remembers the focused widget of the entry about to be covered, so focusEntry() can return to
    // it.
    if (!entries_.empty() && entries_.back() && entries_.back()->content) {
        QWidget *focused = QApplication::focusWidget();
        if (focused && entries_.back()->content->isAncestorOf(focused))
            entries_.back()->lastFocus = focused;
    }
    auto *entry = new OverlayBarrier(this, content, std::move(options));
    entry->setGeometry(rect());
    entries_.emplace_back(entry);
    layoutEntry(entry);
    entry->show();
    content->show();
    updateVisibility();
    raise();
    entry->raise();
    focusEntry(entry);
    // Last, since it reads the position that layoutEntry() gave the content.
    if (animate)
        entry->startEntrance();
}

// Handles content deleted by someone else. The entry is deleted later because this runs inside a
// slot of that same entry.
void Overlay::contentGone(OverlayBarrier *entry, QWidget *content)
{
    auto it = std::find(entries_.begin(), entries_.end(), entry);
    if (it == entries_.end())
        return;
    entries_.erase(it);
    entry->hide();
    entry->deleteLater();
    updateVisibility();
    // `content` is gone: listeners may only compare it.
    Q_EMIT entryClosed(content, QVariant());
    focusTop();
}

// Places the content by its hints and options. It runs on opening and again on each resize, so it
// must depend only on current sizes.
void Overlay::layoutEntry(OverlayBarrier *entry)
{
    if (!entry || !entry->content)
        return;
    entry->setGeometry(rect());
    QWidget *c = entry->content;
    const OverlayOptions &o = entry->options;
    QSize hint = c->sizeHint().expandedTo(c->minimumSizeHint());
    const int availW = std::max(0, width() - 2 * o.margin);
    const int availH = std::max(0, height() - 2 * o.margin);
    int w = hint.width();
    // With a maximum set, a narrower hint grows to the maximum or the available width, whichever
    // is less. Hint 200, maximum 400 and 320 available give 320; a hint of 500 is cut to 400.
    // Without a maximum the hint stands.
    if (o.maxWidth > 0)
        w = std::min(w > 0 ? std::max(w, std::min(o.maxWidth, availW)) : o.maxWidth, o.maxWidth);
    switch (o.placement) {
    case OverlayOptions::Placement::Fill:
        c->setGeometry(rect());
        return;
    case OverlayOptions::Placement::Bottom: {
        // Bottom content ignores the margin and its hinted width: it spans the overlay up to the
        // maximum and sits on the lower edge.
        w = o.maxWidth > 0 ? std::min(width(), o.maxWidth) : width();
        int h = c->hasHeightForWidth() ? c->heightForWidth(w) : hint.height();
        // At most nine tenths of the height, so 800 px leaves at least 80 px of barrier above.
        h = std::min(h, int(height() * 0.9));
        c->setGeometry((width() - w) / 2, height() - h, w, h);
        return;
    }
    case OverlayOptions::Placement::Top: {
        w = std::min(w, availW);
        int h = c->hasHeightForWidth() ? c->heightForWidth(w) : hint.height();
        // The height cap keeps the margin free below as well as above.
        c->setGeometry((width() - w) / 2, o.margin, w, std::min(h, availH));
        return;
    }
    case OverlayOptions::Placement::Anchored: {
        w = std::min(w, width() - 16);
        int h =
            std::min(c->hasHeightForWidth() ? c->heightForWidth(w) : hint.height(), height() - 16);
        // The anchor is the content's left edge, or its right edge in right-to-left screens. Near
        // a side the content is shifted to keep 8 px clear: in 400 px, 200 px wide content
        // anchored at 300 goes to x = 192, or to 100 in right-to-left.
        int x = std::clamp(o.anchor.x() - (isRtl(this) ? w : 0), 8, std::max(8, width() - w - 8));
        int y = std::clamp(o.anchor.y(), 8, std::max(8, height() - h - 8));
        c->setGeometry(x, y, w, h);
        return;
    }
    case OverlayOptions::Placement::Center:
    default: {
        w = std::min(w, availW);
        // Asked only once the width is final, because wrapped text gets taller as it gets
        // narrower.
        int h = c->hasHeightForWidth() ? c->heightForWidth(w) : hint.height();
        h = std::min(h, availH);
        c->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
        return;
    }
    }
}

void Overlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (OverlayBarrier *entry : liveEntries())
        layoutEntry(entry);
    if (snackBar_) {
        const int w = std::min(width() - 32, 560);
        const int h = snackBar_->sizeHint().height();
        snackBar_->setGeometry((width() - w) / 2, height() - h - 24, w, h);
    }
}

// An empty overlay must be hidden: it spans the frame and would take the mouse from the widgets
// under it.
void Overlay::updateVisibility()
{
    const bool any = !entries_.empty();
    setVisible(any);
    if (any)
        raise();
}

bool Overlay::hasEntries() const
{
    return !entries_.empty();
}

int Overlay::entryCount() const
{
    return int(entries_.size());
}

QWidget *Overlay::topEntry() const
{
    return entries_.empty() || !entries_.back() ? nullptr : entries_.back()->content.data();
}

bool Overlay::isOpen(const QWidget *content) const
{
    return std::any_of(entries_.begin(), entries_.end(), [content](const auto &entry) {
        return entry && entry->content.data() == content;
    });
}

// Takes the content itself or a widget inside it and searches from the top down. The result is
// false when no entry matches.
bool Overlay::close(QWidget *content, const QVariant &result)
{
    for (std::size_t i = entries_.size(); i-- > 0;) {
        QWidget *c = entries_[i] ? entries_[i]->content.data() : nullptr;
        if (c && (c == content || c->isAncestorOf(content))) {
            finish(i, result);
            // The loop must stop here, since finish() has changed the list it walks.
            return true;
        }
    }
    return false;
}

// Lets a widget inside a dialog close that dialog without holding a pointer to the overlay or the
// content.
bool Overlay::closeEntryOf(QWidget *inside, const QVariant &result)
{
    Overlay *overlay = Overlay::of(inside);
    return overlay && overlay->close(inside, result);
}

// The result says whether the back action was used up. It is false only with no entries, leaving
// the action to the caller.
bool Overlay::back()
{
    if (entries_.empty())
        return false;
    if (entries_.back() && !entries_.back()->options.dismissible)
        return true; // swallowed: only the entry's own buttons close it
    finish(entries_.size() - 1, QVariant());
    return true;
}

// Common end of close() and back(); index must be a valid position in entries_.
void Overlay::finish(std::size_t index, const QVariant &result)
{
    const QPointer<OverlayBarrier> entry = entries_[index];
    entries_.erase(entries_.begin() + long(index));
    QPointer<QWidget> content = entry ? entry->content.data() : nullptr;
    if (entry) {
        // From here on, deleting the content no longer leads to contentGone(), so its end is
        // announced once.
        entry->release();
        entry->hide();
        // Deferred because the call may come from the entry's own mouse handler or a button in the
        // content. It also keeps the content alive for the listeners below.
        entry->deleteLater();
    }
    updateVisibility();
    Q_EMIT entryClosed(content.data(), result);
    // After the listeners, so if one of them opened another entry, the focus goes there.
    focusTop();
}

void Overlay::focusEntry(OverlayBarrier *entry)
{
    QWidget *content = entry->content;
    if (!content)
        return;
    // Back where the user was, else the first field: keys typed into a dialog that was just
    // opened land in its field, not on its frame.
    QWidget *target = entry->lastFocus;
    // The remembered widget may since have been deleted, moved elsewhere, disabled or hidden. With
    // no usable field either, the content itself takes the focus.
    if (!target || !content->isAncestorOf(target) || !canTakeFocus(target, content))
        target = firstField(content);
    (target ? target : content)->setFocus(Qt::OtherFocusReason);
}

void Overlay::focusTop()
{
    if (!entries_.empty() && entries_.back())
        focusEntry(entries_.back());
}

// The selectors depend on object names and on the tone property that showSnackBar() sets, so both
// places must change together.
QString Overlay::styleRules()
{
    return QStringLiteral("QLabel#snackBar { background: %1; color: %2; border-radius: 10px; "
                          "font-size: 14px; font-weight: 700; }"
                          "QLabel#snackBar[tone=\"error\"] { background: %3; }"
                          "QLabel#sheetTitle { color: %4; }"
                          "QWidget#sheetDivider { background: %5; }")
        .arg(css(kSnackBarFill), css(kSnackBarText), css(kSnackBarErrorFill), css(kSheetTitle),
             css(kSheetDivider));
}

void Overlay::showSnackBar(const QString &text, std::chrono::milliseconds duration,
                           SnackBarTone tone)
{
    lastSnackBar_ = text;
    // One bar at a time: the previous one goes at once, and its timer with it, so it cannot cut
    // the new message short.
    delete snackBar_.data();
    // Hosted by the frame because the overlay is hidden without entries, and a child of a hidden
    // widget does not show.
    QWidget *host = parentWidget() ? parentWidget() : this;
    auto *bar = new QLabel(text, host);
    // Snack bars show server and user texts: never read as markup.
    bar->setTextFormat(Qt::PlainText);
    bar->setWordWrap(true);
    bar->setAlignment(Qt::AlignCenter);
    bar->setMargin(14);
    bar->setObjectName(QStringLiteral("snackBar"));
    // Set before the bar is shown, since Qt does not restyle a widget when such a property changes
    // later.
    bar->setProperty("tone", tone == SnackBarTone::Error ? QStringLiteral("error")
                                                         : QStringLiteral("neutral"));
    bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    snackBar_ = bar;
    // Leaves 16 px at each side and stops at 560: a 400 px host gives 368 at x = 16, a 1000 px
    // host gives 560 at x = 220.
    const int w = std::min(host->width() - 32, 560);
    // Wrapped text needs the height for this width; the size hint is the fallback when the label
    // reports none.
    const int h = bar->heightForWidth(w) > 0 ? bar->heightForWidth(w) : bar->sizeHint().height();
    bar->setGeometry((host->width() - w) / 2, host->height() - h - 24, w, h);
    bar->show();
    bar->raise();
    QPointer<QLabel> guard = bar;
    QTimer::singleShot(duration, bar, [guard] {
        if (guard)
            guard->deleteLater();
    });
}

} // namespace tilmo::ui
