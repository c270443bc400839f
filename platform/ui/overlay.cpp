#include "platform/ui/overlay.h"

#include "platform/ui/animation_controller.h"
#include "platform/ui/app_frame.h"
#include "platform/ui/settle_once.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace tilmo::ui {

class OverlayBarrier : public QWidget
{
public:
    OverlayBarrier(Overlay *overlay, QColor color) : QWidget(overlay), overlay_(overlay), color_(color)
    {
        setAttribute(Qt::WA_NoSystemBackground);
    }
    QPointer<QWidget> content;
    bool dismissible = true;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (color_.alpha() == 0)
            return;
        QPainter p(this);
        p.fillRect(rect(), color_);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        if (dismissible && content && !content->geometry().contains(event->pos()))
            overlay_->close(content, QVariant());
    }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }

private:
    Overlay *overlay_;
    QColor color_;
};

Overlay::Overlay(QWidget *frame) : QWidget(frame)
{
    setGeometry(frame->rect());
    hide();
}

Overlay::~Overlay()
{
    for (auto &e : entries_)
        delete e.barrier.data();
    delete snackBar_.data();
}

Overlay *Overlay::of(const QWidget *w)
{
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (auto *o = qobject_cast<const Overlay *>(p))
            return const_cast<Overlay *>(o);
    AppFrame *frame = AppFrame::of(w);
    return frame ? frame->overlay() : nullptr;
}

QCoro::Task<QVariant> Overlay::show(QWidget *content, OverlayOptions options)
{
    auto settled = std::make_shared<SettleOnce>();
    connect(this, &Overlay::entryClosed, content,
            [settled, content](QWidget *closed, const QVariant &result) {
                if (closed == content)
                    settled->settle(result);
            });
    connect(content, &QObject::destroyed, [settled] { settled->settle(QVariant()); });
    open(content, options);
    co_return co_await SettleOnce::wait(settled);
}

void Overlay::open(QWidget *content, OverlayOptions options)
{
    auto *barrier = new OverlayBarrier(this, options.barrier);
    barrier->dismissible = options.dismissible;
    barrier->content = content;
    barrier->setGeometry(rect());
    content->setParent(barrier);
    entries_.push_back(Entry{barrier, content, options});
    connect(content, &QObject::destroyed, this, [this, content] {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (!entries_[i].content) {
                QPointer<QWidget> b = entries_[i].barrier;
                entries_.erase(entries_.begin() + long(i));
                if (b)
                    b->deleteLater();
                Q_EMIT entryClosed(content, QVariant());
                updateVisibility();
                return;
            }
    });
    layoutEntry(entries_.back());
    barrier->show();
    content->show();
    updateVisibility();
    raise();
    barrier->raise();
    content->setFocus();

    if (AnimationController::mode() != AnimationController::Mode::Off && options.enter.count() > 0) {
        auto *effect = new QGraphicsOpacityEffect(barrier);
        effect->setOpacity(0.0);
        barrier->setGraphicsEffect(effect);
        auto *anim = new QVariantAnimation(barrier);
        anim->setStartValue(0.0);
        anim->setEndValue(1.0);
        anim->setDuration(int(options.enter.count()));
        anim->setEasingCurve(QEasingCurve::OutCubic);
        const QPoint home = content->pos();
        const bool sheet = options.placement == OverlayOptions::Placement::Bottom;
        QPointer<QWidget> c = content;
        connect(anim, &QVariantAnimation::valueChanged, barrier, [effect, c, home, sheet](const QVariant &v) {
            effect->setOpacity(v.toDouble());
            if (sheet && c)
                c->move(home.x(), home.y() + int((1.0 - v.toDouble()) * c->height() * 0.25));
        });
        connect(anim, &QVariantAnimation::finished, barrier, [barrier, c, home] {
            barrier->setGraphicsEffect(nullptr);
            if (c)
                c->move(home);
        });
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void Overlay::layoutEntry(const Entry &entry)
{
    if (!entry.barrier || !entry.content)
        return;
    entry.barrier->setGeometry(rect());
    QWidget *c = entry.content;
    const OverlayOptions &o = entry.options;
    QSize hint = c->sizeHint().expandedTo(c->minimumSizeHint());
    const int availW = std::max(0, width() - 2 * o.margin);
    const int availH = std::max(0, height() - 2 * o.margin);
    int w = hint.width();
    if (o.maxWidth > 0)
        w = std::min(w > 0 ? std::max(w, std::min(o.maxWidth, availW)) : o.maxWidth, o.maxWidth);
    switch (o.placement) {
    case OverlayOptions::Placement::Fill:
        c->setGeometry(rect());
        return;
    case OverlayOptions::Placement::Bottom: {
        w = o.maxWidth > 0 ? std::min(width(), o.maxWidth) : width();
        int h = c->hasHeightForWidth() ? c->heightForWidth(w) : hint.height();
        h = std::min(h, int(height() * 0.9));
        c->setGeometry((width() - w) / 2, height() - h, w, h);
        return;
    }
    case OverlayOptions::Placement::Top: {
        w = std::min(w, availW);
        int h = c->hasHeightForWidth() ? c->heightForWidth(w) : hint.height();
        c->setGeometry((width() - w) / 2, o.margin, w, std::min(h, availH));
        return;
    }
    case OverlayOptions::Placement::Anchored: {
        w = std::min(w, width() - 16);
        int h = std::min(c->hasHeightForWidth() ? c->heightForWidth(w) : hint.height(), height() - 16);
        int x = std::clamp(o.anchor.x() - (layoutDirection() == Qt::RightToLeft ? w : 0), 8,
                           std::max(8, width() - w - 8));
        int y = std::clamp(o.anchor.y(), 8, std::max(8, height() - h - 8));
        c->setGeometry(x, y, w, h);
        return;
    }
    case OverlayOptions::Placement::Center:
    default: {
        w = std::min(w, availW);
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
    for (auto &e : entries_)
        layoutEntry(e);
    if (snackBar_) {
        const int w = std::min(width() - 32, 560);
        const int h = snackBar_->sizeHint().height();
        snackBar_->setGeometry((width() - w) / 2, height() - h - 24, w, h);
    }
}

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
    return entries_.empty() ? nullptr : entries_.back().content.data();
}

bool Overlay::isOpen(const QWidget *content) const
{
    return std::any_of(entries_.begin(), entries_.end(),
                       [content](const Entry &e) { return e.content.data() == content; });
}

bool Overlay::close(QWidget *content, const QVariant &result)
{
    for (std::size_t i = entries_.size(); i-- > 0;) {
        QWidget *c = entries_[i].content;
        if (c && (c == content || c->isAncestorOf(content))) {
            finish(i, result);
            return true;
        }
    }
    return false;
}

bool Overlay::closeEntryOf(QWidget *inside, const QVariant &result)
{
    Overlay *overlay = Overlay::of(inside);
    return overlay && overlay->close(inside, result);
}

bool Overlay::back()
{
    if (entries_.empty())
        return false;
    if (!entries_.back().options.dismissible)
        return true; // swallowed: only the entry's own buttons close it
    finish(entries_.size() - 1, QVariant());
    return true;
}

void Overlay::finish(std::size_t index, const QVariant &result)
{
    Entry entry = entries_[index];
    entries_.erase(entries_.begin() + long(index));
    if (entry.content)
        entry.content->disconnect(this);
    updateVisibility();
    Q_EMIT entryClosed(entry.content.data(), result);
    if (entry.barrier) {
        entry.barrier->hide();
        entry.barrier->deleteLater();
    }
    if (!entries_.empty() && entries_.back().content)
        entries_.back().content->setFocus();
}

void Overlay::showSnackBar(const QString &text, std::chrono::milliseconds duration,
                           QColor background, QColor foreground)
{
    lastSnackBar_ = text;
    delete snackBar_.data();
    QWidget *host = parentWidget() ? parentWidget() : this;
    auto *bar = new QLabel(text, host);
    bar->setWordWrap(true);
    bar->setAlignment(Qt::AlignCenter);
    bar->setMargin(14);
    bar->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px; "
                                      "font-size: 14px; font-weight: 700; }")
                           .arg(background.name(QColor::HexArgb), foreground.name(QColor::HexArgb)));
    bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    snackBar_ = bar;
    const int w = std::min(host->width() - 32, 560);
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
