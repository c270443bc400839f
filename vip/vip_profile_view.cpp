/*
 * Loads one account's VIP profile over the REST call it is given and shows one of three stacked
 * pages: spinner, error or profile. The state lives in the view's members (loading_, error_,
 * profile_, tab_, songPlaying_); redraw() shows a change to them by picking the page from
 * showing() and, for the profile, building its content anew. That page lays a backdrop, a scroll
 * area and a live effect layer over each other, with spinner and effects driven by one clock, fx_.
 * User actions run as coroutines that hold the view through a QPointer and test it after a wait
 * before they touch its members.
 */
#include "vip/vip_profile_view.h"

#include "platform/audio/audio_player.h"
#include "platform/base/async.h"
#include "platform/base/config.h"
#include "platform/base/failure.h"
#include "platform/base/failure_text.h"
#include "platform/base/json_text.h"
#include "platform/io/image_picker.h"
#include "platform/io/platform_io_native.h"
#include "platform/ui/animation_controller.h"
#include "platform/ui/curves.h"
#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "platform/ui/paint.h"
#include "vip/vip_card_background.h"
#include "vip/vip_profile_editor.h"
#include "vip/vip_profile_header.h"
#include "vip/vip_profile_tabs.h"
#include "vip/vip_profile_widgets.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include <numbers>

namespace tilmo {

using namespace vipprofile;

namespace {

constexpr int kSpinner = 36;
constexpr qreal kSpinnerWidth = 3.5;
constexpr double kSpinnerTurns = 8; // per loop of the effect clock

// A spinning arc on the screen colour.
class LoadingPage : public QWidget
{
public:
    LoadingPage(ui::AnimationController &fx, QWidget *parent)
        : QWidget(parent)
        , fx_(&fx)
    {
        setObjectName(QStringLiteral("profileLoading"));
        connect(&fx, &ui::AnimationController::ticked, this, [this] {
            // The clock goes on ticking while another page of the stack is shown; there is nothing
            // to repaint then.
            if (isVisible())
                update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), ui::argb(kScreenFill));
        const QRectF box(width() / 2.0 - kSpinner / 2.0, height() / 2.0 - kSpinner / 2.0, kSpinner,
                         kSpinner);
        p.setPen(QPen(QColor(255, 255, 255, 40), kSpinnerWidth));
        p.drawEllipse(box);
        p.setPen(QPen(ui::argb(palette::kGold), kSpinnerWidth, Qt::SolidLine, Qt::RoundCap));
        // The whole turns are dropped: at clock value 0.3 the arc has made 2.4 turns, so 0.4 is
        // left and it starts at -144 degrees. Qt counts arc angles counter-clockwise in sixteenths
        // of a degree, so the minus sign makes it spin clockwise.
        const double turn = fx_ ? std::fmod(fx_->value() * kSpinnerTurns, 1.0) : 0.0;
        p.drawArc(box, int(-turn * 360 * 16), 100 * 16);
    }

private:
    // The clock is a member of the view and is destroyed before the view's child widgets, so this
    // pointer can become null while the page still exists.
    QPointer<ui::AnimationController> fx_;
};

// The card's background behind the scrolling content: its layers made into one picture for
// each frame of the moving picture, so a repaint of a part of the screen blits that part once.
// It covers the whole view and hides what lies beneath (the corners are the view's mask), so
// the profile repaints itself alone, never the screen it is shown over.
class Backdrop : public QWidget
{
public:
    explicit Backdrop(QWidget *parent)
        : QWidget(parent)
    {
        // Qt neither clears the widget nor paints what lies under it before a paint event, so
        // paintEvent() has to cover the whole exposed area itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void setRecord(std::optional<VipProfileRecord> shown, VipEffectMovie *playing)
    {
        record = std::move(shown);
        movie = playing;
        // The key holds size, pixel ratio and frame but not the record. Without this, a new record
        // at the same size and frame would go on showing the old picture.
        madeFor_.clear();
        update();
    }
    std::optional<VipProfileRecord> record;
    // Borrowed: the view's movie_ owns it, and takeMovie() sets this pointer again when movie_
    // changes.
    VipEffectMovie *movie = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const qreal dpr = devicePixelRatioF();
        // Names what the kept picture was made for, such as "400x800@2/17" for frame 17 of the
        // movie. Without a movie, or with one that has no picture, the frame is -1, so the layers
        // are painted once per size and ratio and then reused.
        const QString made = QStringLiteral("%1x%2@%3/%4")
                                 .arg(width())
                                 .arg(height())
                                 .arg(dpr)
                                 .arg(movie && !movie->isNull() ? movie->currentFrame() : -1);
        if (made != madeFor_) {
            // Device pixels: a 400x700 widget at ratio 1.5 needs a 600x1050 picture. At least one
            // pixel each way, since a QPainter cannot begin on an empty pixmap.
            const QSize pixels = (QSizeF(size()) * dpr).toSize().expandedTo(QSize(1, 1));
            // The pixmap is reused from frame to frame. If its data is shared, painting on it
            // would first copy the old pixels, which are about to be wiped, so a new one is made
            // instead.
            if (picture_.size() != pixels || !picture_.isDetached())
                picture_ = QPixmap(pixels);
            // With the ratio set, paintLayers() can draw in widget coordinates, as it would on the
            // screen.
            picture_.setDevicePixelRatio(dpr);
            // A reused pixmap still holds the last frame, and a new one holds undefined pixels.
            picture_.fill(Qt::transparent);
            QPainter q(&picture_);
            q.setRenderHint(QPainter::Antialiasing);
            paintLayers(q);
            madeFor_ = made;
        }
        QPainter(this).drawPixmap(0, 0, picture_);
    }

private:
    void paintLayers(QPainter &p) const
    {
        // No record has been set yet: the plain screen colour, as on the loading page.
        if (!record) {
            p.fillRect(rect(), ui::argb(kScreenFill));
            return;
        }
        const TilmoVipPalette &palette = record->palette();
        if (record->tierValue() == VipTier::None) {
            const QList<QColor> g = vipThemeColors(record->theme(), palette).cardGradient;
            QLinearGradient fill(0, 0, 0, height());
            // Spreads the colours evenly from top to bottom: three of them land at 0, 0.5 and 1. A
            // single colour goes to 0, as dividing by size - 1 would divide by zero.
            for (int i = 0; i < g.size(); ++i)
                fill.setColorAt(g.size() == 1 ? 0 : qreal(i) / (g.size() - 1), g[i]);
            p.fillRect(rect(), fill);
            return;
        }
        // Square: the view's mask rounds it, and what it covers stays covered.
        TilmoVipAnimatedWebpBg(record->effect(), record->theme(), palette, 0, true)
            .paint(p, QRectF(rect()), movie);
    }

    QPixmap picture_;
    QString madeFor_;
};

// The live layer over everything. At every tick of the effect clock the sweep's ring turns
// and is painted again; the sheen and the breathing glow move in steps of about one colour
// level, and only the parts they leave and reach are painted again when they step: the
// screen under the layer is painted again only where the layer changed.
class EffectLayer : public QWidget
{
public:
    EffectLayer(ui::AnimationController &fx, QWidget *parent)
        : QWidget(parent)
        , fx_(&fx)
    {
        setObjectName(QStringLiteral("profileEffectLayer"));
        // The layer lies over the scroll area, so clicks and wheel turns have to pass through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        connect(&fx, &ui::AnimationController::ticked, this, [this] { step(); });
    }
    // Takes the clock's present state as the one shown and repaints the whole layer, so that the
    // next step() measures its changes from what is really on screen.
    void setRecord(std::optional<VipProfileRecord> shown)
    {
        record = std::move(shown);
        shown_ = stateAt(fx_ ? fx_->value() : 0.0);
        update();
    }
    std::optional<VipProfileRecord> record;
    // The region the last tick asked to paint again (tests, benches).
    QRegion lastStep() const { return lastStep_; }

protected:
    // Paints shown_ and not the clock's present value: step() worked out the dirty region for
    // exactly that state, and a later one could draw outside it and leave stale pixels behind.
    void paintEvent(QPaintEvent *event) override
    {
        if (!animated())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        painterFor(shown_).paint(p, QRectF(rect()), event->region());
    }

private:
    // The sheen's and the glow's steps: a step moves a colour by about one level.
    static constexpr int kSheenSteps = 96;
    static constexpr qreal kAuroraStep = 3.0 / 255;

    // What one paint depends on: the clock value for the ring, and the stepped values for the
    // sheen and the glow. Stepping makes most neighbouring ticks equal in the last two, which is
    // what lets step() skip their regions.
    struct State
    {
        double t = 0;
        double sheenT = 0;
        qreal aurora = 0;
    };
    static State stateAt(double t)
    {
        // Two breaths per loop of the clock: 0 at t = 0, 1 at 0.25, 0 at 0.5 and 1 again at 0.75.
        const qreal breath = std::abs(std::sin(2 * std::numbers::pi * t));
        // Both values snap to their grid. At t = 0.505 the sheen is at floor(48.48) / 96 = 0.5; a
        // glow alpha of 0.05 is 4.25 steps, rounded to 4, which gives 12/255 or about 0.047.
        return {t, std::floor(t * kSheenSteps) / kSheenSteps,
                std::round(TilmoVipLiveEffectPainter::auroraAlphaAt(breath) / kAuroraStep) *
                    kAuroraStep};
    }
    // False for a profile without a tier: the layer then paints nothing and asks for no repaints,
    // though the clock still ticks.
    bool animated() const { return record && record->tierValue() != VipTier::None; }
    // Reads the record without a check, so animated() must have held first, as it has in
    // paintEvent() and step().
    TilmoVipLiveEffectPainter painterFor(const State &s) const
    {
        const TilmoVipPalette &palette = record->palette();
        return TilmoVipLiveEffectPainter(s.t, vipThemeColors(record->theme(), palette).effect,
                                         palette.gradEnd, kRadius, true)
            .withSheenAt(s.sheenT)
            .withAuroraAlpha(s.aurora);
    }
    // Runs at each tick: works out the next state, gathers the regions where it differs from the
    // shown one and asks for those alone. While hidden, shown_ stays as it was, so the first step
    // after showing again starts from what was painted.
    void step()
    {
        if (!isVisible() || !animated() || !fx_)
            return;
        const State next = stateAt(fx_->value());
        const QRectF box(rect());
        const TilmoVipLiveEffectPainter now = painterFor(next);
        // Only the part of the ring the turn changes: the faint run trailing the bright spot
        // looks the same from one tick to the next.
        const qreal dpr = devicePixelRatioF();
        // The layer's corner in the window's device pixels: at (10, 20) in the window and ratio
        // 1.5 it is (15, 30).
        const QPointF deviceAt = QPointF(mapTo(window(), QPoint())) * dpr;
        QRegion dirty = now.sweepRegionSince(painterFor(shown_), box, dpr, deviceAt);
        // The glow changes its strength, so one region for it is enough. The sheen below moves, so
        // both its new place and the one it leaves have to be painted again.
        if (next.aurora != shown_.aurora)
            dirty += now.auroraRegion(box);
        if (next.sheenT != shown_.sheenT)
            dirty += now.sheenRegion(box) + painterFor(shown_).sheenRegion(box);
        // Must come after the regions are gathered, since they need the old state, and before the
        // paint that update() brings, which draws shown_.
        shown_ = next;
        lastStep_ = dirty & rect();
        update(lastStep_);
    }

    QPointer<ui::AnimationController> fx_;
    State shown_;
    QRegion lastStep_;
};

// The scroll bar runs under the effect's border at the reading end, which is painted again at
// every tick: at rest its look is kept as a picture. Hovered or pressed it paints as usual.
class KeptScrollBar : public QScrollBar
{
public:
    explicit KeptScrollBar(QWidget *parent)
        : QScrollBar(Qt::Vertical, parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The kept picture shows a bar at rest; the looks under the pointer or while dragging are
        // left to Qt.
        if (underMouse() || isSliderDown()) {
            QScrollBar::paintEvent(event);
            return;
        }
        QStyleOptionSlider option;
        initStyleOption(&option);
        // All parts of the bar are drawn and none is marked active, which is the look of a bar
        // nobody is touching.
        option.subControls = QStyle::SC_All;
        option.activeSubControls = QStyle::SC_None;
        // Whatever moves or resizes the handle or changes the bar's state is in the key, so
        // scrolling by one step already asks for another picture.
        const QString key = QStringLiteral("%1/%2/%3/%4/%5/%6")
                                .arg(option.minimum)
                                .arg(option.maximum)
                                .arg(option.pageStep)
                                .arg(option.sliderPosition)
                                .arg(int(option.state))
                                .arg(isEnabled());
        cache_.draw(this, key, [&](QPainter &p) {
            style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &p, this);
        });
    }

private:
    PaintCache cache_;
};

// The profile page: backdrop, scroll area and effect layer stacked over each other.
class ProfilePage : public QWidget
{
public:
    ProfilePage(ui::AnimationController &fx, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("profilePage"));
        // Sibling widgets stack in the order they are made: backdrop lowest, then the scroll area,
        // then the effect layer.
        backdrop = new Backdrop(this);
        scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("profileScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        // The content takes the width of the viewport and grows in height, so only the vertical
        // bar is needed.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBar(new KeptScrollBar(scroll));
        scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}") +
                              slimScrollBarRules());
        // Without a fill of its own the viewport lets the backdrop show through behind the
        // content.
        scroll->viewport()->setAutoFillBackground(false);
        effect = new EffectLayer(fx, this);
    }
    Backdrop *backdrop;
    QScrollArea *scroll;
    EffectLayer *effect;

protected:
    // No layout holds the three layers; each gets the full page here, and they overlap on purpose.
    void resizeEvent(QResizeEvent *) override
    {
        backdrop->setGeometry(rect());
        scroll->setGeometry(rect());
        effect->setGeometry(rect());
        effect->raise();
    }
};

// The page under the tab bar fills at least the rest of the screen's height.
class PageHolder : public QWidget
{
public:
    PageHolder(QScrollArea *scroll, int tabBarHeight, QWidget *parent)
        : QWidget(parent)
        , scroll_(scroll)
        , tabBarHeight_(tabBarHeight)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        // Tells the holder when the visible height changes. Qt drops the filter when the holder is
        // destroyed, so the holders that redraws replace leave nothing behind on the viewport.
        scroll->viewport()->installEventFilter(this);
        fit();
    }
    // Keeps the scroll range long enough for the tab bar to reach the top even over a short list:
    // with a viewport of 700 and a bar of 48 the page is at least 652 high. A viewport lower than
    // the bar gives 0.
    void fit()
    {
        if (scroll_)
            setMinimumHeight(std::max(0, scroll_->viewport()->height() - tabBarHeight_));
    }

    // A sideways swipe over the page moves to the neighbouring tab: +1 is the next one.
    std::function<void(int step)> onSwipe;
    // Mouse events go to the innermost widget first, so the filter sits on the page and all its
    // descendants. Widgets added to the page later are not watched, so it must be complete when
    // this is called.
    void watchPage(QWidget *page)
    {
        page_ = page;
        page->installEventFilter(this);
        for (QWidget *w : page->findChildren<QWidget *>())
            w->installEventFilter(this);
    }

    // The page shown before (`before`, as it looked) slides out to one side while this one
    // comes in from the other: the next tab lies to the reading end, so right to left it
    // comes in from the left. Laid out already: the page moves from its place and back.
    void slideFrom(const QPixmap &before, int step)
    {
        // Nothing to slide from when the old page was not visible (setTabIndex() then hands over a
        // null pixmap), and no distance to slide while the holder has no width.
        if (!page_ || before.isNull() || step == 0 || width() <= 0)
            return;
        auto *ghost = new Picture(before, this);
        ghost->setObjectName(QStringLiteral("profileTabPageBefore"));
        ghost->raise();
        const QPoint home = page_->pos();
        // Side the new page comes from: -1 is left, 1 is right. Right to left with step 1 gives
        // -1: at width 400 and e = 0.25 the old picture stands at x = 100 and the new page 300 to
        // the left of its place, edge to edge.
        const int from = (step > 0) == isRightToLeft() ? -1 : 1;
        auto *slide = new ui::AnimationController(kSlideTime, this);
        const QPointer<QWidget> page = page_;
        connect(slide, &ui::AnimationController::ticked, this,
                [this, slide, ghost, page, home, from] {
                    const qreal e = slide->curved(ui::curves::ease());
                    // Read at each tick, so the two stay edge to edge when the window is resized
                    // during the slide.
                    const int w = width();
                    ghost->move(int(std::lround(-from * w * e)), 0);
                    if (page)
                        page->move(home.x() + int(std::lround(from * w * (1 - e))), home.y());
                });
        connect(slide, &ui::AnimationController::completed, this, [this, slide, ghost, page] {
            // Deleted later and not at once, because this runs inside a signal of the slide
            // itself.
            ghost->deleteLater();
            slide->deleteLater();
            if (page && layout())
                layout()->invalidate(); // back where the layout puts it
        });
        slide->forward();
    }

protected:
    // Sees the viewport's resizes and the mouse events of the page's widgets. Apart from a
    // finished swipe, events go on to their widget untouched, so taps keep working.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && scroll_ && watched == scroll_->viewport()) {
            fit();
            return false;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            // Global coordinates, because the widgets watched each have their own origin. A press
            // that a child ignores comes by again for its parent and just stores the same point.
            pressAt_ = static_cast<QMouseEvent *>(event)->globalPosition();
            pressed_ = true;
        } else if (event->type() == QEvent::MouseButtonRelease && pressed_) {
            // Cleared before the check, so a release passed up from child to parent is judged
            // once.
            pressed_ = false;
            const QPointF d = static_cast<QMouseEvent *>(event)->globalPosition() - pressAt_;
            // At least 60 sideways and more than twice the vertical distance: 80 across and 30
            // down is a swipe, 80 across and 45 down is not.
            if (std::abs(d.x()) >= kSwipeDistance && std::abs(d.x()) > 2 * std::abs(d.y()) &&
                onSwipe) {
                // Right to left, the next page lies to the left: a drag to the right brings it.
                const int step = (d.x() > 0) == isRightToLeft() ? 1 : -1;
                onSwipe(step);
                return true; // a swipe is no tap
            }
        }
        return false;
    }

private:
    // A picture of the page that was shown, at its size.
    class Picture : public QWidget
    {
    public:
        Picture(const QPixmap &picture, QWidget *parent)
            : QWidget(parent)
            , picture_(picture)
        {
            // The picture of the old page lies over the new one while sliding, and a click meant
            // for the new page must not stop at it.
            setAttribute(Qt::WA_TransparentForMouseEvents);
            // A grab has device pixels: 800x600 at ratio 2 becomes a widget of 400x300, the size
            // the page had.
            resize(picture.deviceIndependentSize().toSize());
            show();
        }

    protected:
        void paintEvent(QPaintEvent *) override { QPainter(this).drawPixmap(0, 0, picture_); }

    private:
        QPixmap picture_;
    };

    static constexpr qreal kSwipeDistance = 60;
    static constexpr std::chrono::milliseconds kSlideTime{300};
    QPointer<QScrollArea> scroll_;
    QPointer<QWidget> page_;
    int tabBarHeight_;
    QPointF pressAt_;
    bool pressed_ = false;
};

// Percent encoding yields ASCII alone, so fromLatin1() loses nothing: "a/b" becomes "a%2Fb".
QString encodedSegment(const QString &id)
{
    // One path segment whatever the id holds: "/", "?" or "#" stay inside it.
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// Goes by the leading bytes and not by the file name, so a renamed file does not pass.
// QImageReader knows the formats its plugins offer and returns an empty name for others. The
// picture itself is not decoded, so a damaged one can still pass.
bool isPicture(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    return format == "png" || format == "jpeg" || format == "gif" || format == "webp" ||
           format == "bmp";
}

} // namespace

TilmoVipProfileView::TilmoVipProfileView(QString accountId, VipRestCall call,
                                         std::function<void()> onProfileUpdated, bool wide,
                                         QWidget *parent)
    : QWidget(parent)
    , accountId_(std::move(accountId))
    , baseUrl_(backendBaseUrl())
    , call_(std::move(call))
    , onProfileUpdated_(std::move(onProfileUpdated))
    , wide_(wide)
    , fx_(kFxPeriod)
    , songPlayer_(std::make_unique<audio::AudioPlayer>())
{
    setObjectName(QStringLiteral("vipProfileView"));
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_StyledBackground, false);
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    loadingPage_ = new LoadingPage(fx_, this);
    errorPage_ = buildErrorPage();
    auto *page = new ProfilePage(fx_, this);
    profilePage_ = page;
    scroll_ = page->scroll;
    effectLayer_ = page->effect;
    stack_->addWidget(loadingPage_);
    stack_->addWidget(errorPage_);
    stack_->addWidget(profilePage_);

    // The song ended by itself. The flag is tested so that a redraw happens only when the header
    // showed it as playing.
    connect(songPlayer_.get(), &audio::AudioPlayer::completed, this, [this] {
        if (songPlaying_) {
            songPlaying_ = false;
            redraw();
        }
    });
    fx_.repeat();
    redraw();
    // The load starts from the event loop, after the constructor's caller has had the chance to
    // connect its signals. With the view as context, the timer is dropped if the view is destroyed
    // first.
    QTimer::singleShot(0, this, [this] { detach(load()); });
}

TilmoVipProfileView::~TilmoVipProfileView()
{
    fx_.stop();
    // Pairs with the watch() in takeMovie().
    if (movie_)
        movie_->unwatch();
    // Releasing stops the song; the player goes with the screen.
    detach(songPlayer_->release());
}

// The order decides: a load under way hides an older error or record, and an error hides a record
// loaded before it. No record and no error text also counts as an error.
TilmoVipProfileView::Showing TilmoVipProfileView::showing() const
{
    if (loading_)
        return Showing::Loading;
    if (!error_.isEmpty() || !profile_)
        return Showing::Error;
    return Showing::Profile;
}

QWidget *TilmoVipProfileView::errorCloseButton() const
{
    return errorClose_;
}

// Built once in the constructor; redraw() later changes only the text in errorText_.
QWidget *TilmoVipProfileView::buildErrorPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("profileError"));
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, ui::argb(kScreenFill));
    page->setPalette(pal);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    column->addStretch(1);
    auto *icon = new QLabel(page);
    icon->setPixmap(ui::iconPixmap(QStringLiteral("error_outline"), kErrorIconSize,
                                   ui::argb(kErrorIcon), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    errorText_ = textLabel(QString(), ui::cairo(14, 700), Qt::white, page);
    errorText_->setObjectName(QStringLiteral("profileErrorText"));
    column->addWidget(errorText_);
    errorClose_ = new QPushButton(QString::fromUtf8(kClose), page);
    errorClose_->setObjectName(QStringLiteral("profileErrorClose"));
    errorClose_->setCursor(Qt::PointingHandCursor);
    connect(errorClose_, &QPushButton::clicked, this, &TilmoVipProfileView::closeRequested);
    column->addWidget(errorClose_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

void TilmoVipProfileView::setTabIndex(int index)
{
    // Also stops a swipe past the first or last tab, which asks for index -1 or 3.
    if (index < 0 || index > 2 || index == tab_)
        return;
    const int step = index - tab_;
    // Kept even when the profile is not on screen: the next rebuild opens this tab, without a
    // slide.
    tab_ = index;
    if (showing() != Showing::Profile)
        return;
    // Taken before redraw(), which replaces pageHolder_ and its page; after it, pageHolder_ is the
    // new holder that slides in.
    const QPixmap before =
        pageHolder_ && pageHolder_->isVisible() ? pageHolder_->grab() : QPixmap();
    redraw();
    if (auto *holder = static_cast<PageHolder *>(pageHolder_))
        holder->slideFrom(before, step);
}

// Brings the screen in line with the members. Call it after they have their new values, as it
// reads them through showing(). The redrawn signal follows once the right page is in place.
void TilmoVipProfileView::redraw()
{
    switch (showing()) {
    case Showing::Loading:
        keepScroll_ = 0; // a load starts again at the top
        stack_->setCurrentWidget(loadingPage_);
        break;
    case Showing::Error:
        keepScroll_ = 0;
        errorText_->setText(error_.isEmpty() ? QString::fromUtf8(kLoadFailed) : error_);
        stack_->setCurrentWidget(errorPage_);
        break;
    case Showing::Profile:
        // Remembers the position when one profile content replaces another, as after a like or a
        // tab change. Coming from the loading or error page there is none to keep, and keepScroll_
        // is 0.
        if (stack_->currentWidget() == profilePage_ && scroll_->widget())
            keepScroll_ = scroll_->verticalScrollBar()->value();
        rebuildProfile();
        stack_->setCurrentWidget(profilePage_);
        break;
    }
    Q_EMIT redrawn();
}

// Makes movie_ fit the record's effect: none for a profile without a tier. Runs at each rebuild,
// so it must do nothing when the effect is the same.
void TilmoVipProfileView::takeMovie()
{
    const bool animated = profile_ && profile_->tierValue() != VipTier::None;
    const QString asset =
        animated ? TilmoVipAnimatedWebpBg::webpAsset(profile_->effect()) : QString();
    // The movie in use stays, so a redraw for a like or a tab does not start it again from its
    // first frame.
    if (movie_ && movie_->assetKey() == asset)
        return;
    if (movie_) {
        // The connection and the watch are given up before the reference, in step with connect()
        // and watch() below.
        disconnect(movieTick_);
        movie_->unwatch();
        movie_.reset();
    }
    auto *page = static_cast<ProfilePage *>(profilePage_);
    if (!asset.isEmpty()) {
        movie_ = VipEffectMovie::of(asset);
        movie_->watch();
        movieTick_ = connect(movie_.get(), &VipEffectMovie::frameChanged, page->backdrop,
                             [page] { page->backdrop->update(); });
    }
    // Set also when no movie is left, so the backdrop does not keep a pointer to the one just
    // dropped.
    page->backdrop->movie = movie_.get();
}

// Builds the whole content anew from profile_, which must be set; redraw() calls this only when
// showing() says Profile. Header, tab bar and the chosen tab's page are new widgets, and the old
// ones go once the event loop is reached.
void TilmoVipProfileView::rebuildProfile()
{
    auto *page = static_cast<ProfilePage *>(profilePage_);
    const VipProfileRecord &r = *profile_;
    // Before setRecord(), which hands movie_ to the backdrop.
    takeMovie();
    page->backdrop->setRecord(r, movie_.get());
    page->effect->setRecord(r);

    // The callbacks below are held by widgets and may be called late, so they test this pointer
    // instead of relying on the view.
    QPointer<TilmoVipProfileView> self = this;
    // The header is given the song's state as it is now; changes to songPlaying_ are therefore
    // followed by a redraw().
    HeaderInputs inputs{baseUrl_, wide_, songPlaying_, &fx_};
    HeaderActions actions;
    actions.edit = [self] {
        if (self)
            detach(self->openEditModal());
    };
    actions.toggleSong = [self] {
        if (self)
            detach(self->toggleSong());
    };
    actions.close = [self] {
        if (self)
            Q_EMIT self->closeRequested();
    };
    actions.like = [self] {
        if (self)
            detach(self->toggleLike());
    };
    actions.vipCard = [self] {
        if (self && self->profile_)
            detach(showVipPackagesDialog(self, self->profile_->palette()));
    };

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("profileContent"));
    content->setAttribute(Qt::WA_TranslucentBackground);
    content->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ProfileHeaderBlock(r, inputs, actions, content));
    const QStringList labels{
        QString::fromUtf8("الصور (") + QString::number(r.photos().size()) + QLatin1Char(')'),
        QString::fromUtf8("البوستات (") + QString::number(r.posts().size()) + QLatin1Char(')'),
        QString::fromUtf8("الزوار (") + QString::number(r.visitors().size()) + QLatin1Char(')'),
    };
    auto *tabs = new ProfileTabBar(labels, tab_, r.palette(), content);
    connect(tabs, &ProfileTabBar::tabChosen, this, [self](int i) {
        // The bar that emitted goes with the redraw: let its click finish first.
        QTimer::singleShot(0, self, [self, i] {
            if (self)
                self->setTabIndex(i);
        });
    });
    column->addWidget(tabs);
    auto *holder = new PageHolder(scroll_, tabs->height(), content);
    holder->setObjectName(QStringLiteral("profileTabPage"));
    PageActions pageActions;
    pageActions.upload = [self] {
        if (self)
            detach(self->uploadToGallery());
    };
    pageActions.createPost = [self] {
        if (self)
            detach(self->openCreatePostDialog());
    };
    pageActions.deletePhoto = [self](QJsonValue id) {
        if (self)
            detach(self->deletePhoto(id));
    };
    pageActions.deletePost = [self](QJsonValue id) {
        if (self)
            detach(self->deletePost(id));
    };
    pageActions.openPhoto = [self](QString url) {
        if (self)
            detach(showPhotoViewer(self, url));
    };
    // A page exists only for the open tab; the other two are built when they are chosen.
    QWidget *tabPage = nullptr;
    if (tab_ == 0)
        tabPage =
            buildGalleryTab(r.photos(), r.canEdit(), r.palette(), baseUrl_, pageActions, holder);
    else if (tab_ == 1)
        tabPage = buildPostsTab(r.posts(), r.canEdit(), r.palette(), baseUrl_, pageActions, holder);
    else
        tabPage = buildVisitorsTab(r.visitors(), holder);
    holder->layout()->addWidget(tabPage);
    // After the page is complete and in the layout, since the filter reaches just the widgets it
    // finds now.
    holder->watchPage(tabPage);
    // Put off like the tab bar's choice: the swipe is reported from inside the holder's event
    // filter, and setTabIndex() replaces that holder. tab_ is read when the timer fires.
    holder->onSwipe = [self](int step) {
        QTimer::singleShot(0, self, [self, step] {
            if (self)
                self->setTabIndex(self->tab_ + step);
        });
    };
    column->addWidget(holder, 1);

    // The old content may be the sender of the click that led here.
    if (QWidget *old = scroll_->takeWidget())
        old->deleteLater();
    // The area takes ownership of the content. A widget still in place would be deleted at once
    // here, which is why the old one was taken out first.
    scroll_->setWidget(content);
    // setWidget() turns the automatic fill on, so this has to come after it; otherwise the content
    // would hide the backdrop.
    content->setAutoFillBackground(false);
    content_ = content;
    pageHolder_ = holder;
    const int keep = keepScroll_;
    // The scroll bar limits a value to its range, so the content needs its size before the
    // position is put back. It is set again from the event loop, when the layout has settled. The
    // content as context drops that timer if it is destroyed sooner.
    content->adjustSize();
    scroll_->verticalScrollBar()->setValue(keep);
    QTimer::singleShot(0, content, [this, keep] { scroll_->verticalScrollBar()->setValue(keep); });
}

QCoro::Task<QJsonValue> TilmoVipProfileView::call(QString path, std::optional<QJsonObject> data)
{
    // A copy in the coroutine's frame: the view may be destroyed during the wait, and its call_
    // with it, while the call is still running.
    VipRestCall callFn = call_;
    co_return co_await callFn(std::move(path), std::move(data));
}

QCoro::Task<QJsonValue> TilmoVipProfileView::call(VipRequest request)
{
    VipRestCall callFn = call_;
    co_return co_await callFn(std::move(request));
}

void TilmoVipProfileView::notifyProfileUpdated()
{
    if (onProfileUpdated_)
        onProfileUpdated_();
}

void TilmoVipProfileView::showNotice(const QString &text)
{
    vipprofile::showNotice(this, text);
}

// Fetches the record and shows the loading page meanwhile; run again after an edit, a new post, an
// upload or a deletion. The first load that succeeds also starts the profile's song.
QCoro::Task<> TilmoVipProfileView::load()
{
    QPointer<TilmoVipProfileView> self = this;
    loading_ = true;
    error_.clear();
    redraw();
    VipRestCall callFn = call_;
    const QString path = QString::fromLatin1(kProfilePath) + encodedSegment(accountId_);
    auto reply = co_await attempt(callFn(path, std::nullopt));
    // The view may have been closed during the wait, so no member is touched before this test; the
    // same test follows the other waits.
    if (!self)
        co_return;
    if (reply.failed() || !reply.value().isObject()) {
        // A reply of another shape has no words of its own: the screen's text stands for it,
        // and a record loaded earlier is not shown in its place.
        error_ =
            reply.failed() ? failureTextForUser(reply.failure()) : QString::fromUtf8(kLoadFailed);
        loading_ = false;
        redraw();
        co_return;
    }
    profile_ = VipProfileRecord(reply.value().toObject());
    // Cleared before redraw(), or showing() would still answer Loading.
    loading_ = false;
    redraw();

    // The song starts by itself once per view. The flag is set even if the profile has no song, so
    // reloads neither restart a song the user paused nor start one added later.
    if (songAutoStarted_)
        co_return;
    songAutoStarted_ = true;
    const QString url = profile_->songUrl(baseUrl_);
    if (url.isEmpty())
        co_return;
    audio::AudioPlayer *player = songPlayer_.get();
    auto volume = co_await attempt(player->setVolume(kSongVolume));
    // A song that cannot be started is passed over without a notice: the profile is on screen and
    // the flag stays false.
    if (!self || volume.failed())
        co_return;
    auto played = co_await attempt(player->playUrl(QUrl(url), kSongVolume));
    if (!self || played.failed())
        co_return;
    songPlaying_ = true;
    redraw();
}

QCoro::Task<> TilmoVipProfileView::toggleSong()
{
    QPointer<TilmoVipProfileView> self = this;
    const QString url = profile_ ? profile_->songUrl(baseUrl_) : QString();
    if (url.isEmpty())
        co_return;
    audio::AudioPlayer *player = songPlayer_.get();
    // songPlaying_ changes after the player has done its part; a pause or start that fails leaves
    // both the flag and the header as they were.
    if (songPlaying_) {
        auto paused = co_await attempt(player->pause());
        if (!self || paused.failed())
            co_return;
        songPlaying_ = false;
    } else {
        // A new source each time, so the song starts from its beginning at the volume it has.
        auto played = co_await attempt(player->playUrl(QUrl(url), player->volume()));
        if (!self || played.failed())
            co_return;
        songPlaying_ = true;
    }
    redraw();
}

QCoro::Task<> TilmoVipProfileView::toggleLike()
{
    // One like request at a time: taps made while liking_ is set are dropped.
    if (!profile_ || liking_)
        co_return;
    QPointer<TilmoVipProfileView> self = this;
    liking_ = true;
    redraw();
    VipRestCall callFn = call_;
    const QJsonObject body{{QStringLiteral("accountId"), profile_->accountId()}};
    const QString path = QString::fromLatin1(kLikePath);
    auto reply = co_await attempt(callFn(path, body));
    if (!self)
        co_return;
    // The new like state comes from the server's reply and is not counted here. A reply that is no
    // object changes nothing. Either way liking_ is cleared after this, so the button works again.
    if (reply.failed())
        showNotice(failureTextForUser(reply.failure()));
    else if (reply.value().isObject() && profile_)
        profile_->applyLike(reply.value().toObject());
    liking_ = false;
    redraw();
}

// Lets the user choose a file, checks it and uploads it, returning the stored url. Gives nullopt
// when the choice is cancelled, the file cannot be read, is too large, empty or not a picture, or
// the reply is no object. A failed upload is not caught here but passes to the caller, which
// uploadToGallery() handles with attempt().
QCoro::Task<std::optional<QString>> TilmoVipProfileView::pickAndUpload(QString kind,
                                                                       std::optional<QString> title)
{
    QPointer<TilmoVipProfileView> self = this;
    VipRestCall callFn = call_;
    // Copied because the view may be closed during the upload: the file is stored all the same,
    // and the owner of the profile still has to hear of it. After the request starts, nothing
    // below uses the view.
    std::function<void()> updated = onProfileUpdated_;
    const bool song = kind == QLatin1String("song");
    std::optional<QString> path;
    if (song) {
        path = co_await platformPickAudioFile();
    } else {
        path = co_await platformPickImageFile();
    }
    if (!self || !path || path->isEmpty())
        co_return std::nullopt;
    auto read = co_await attempt(platformReadLocalFile(*path, kMaxUploadBytes));
    if (!self || read.failed())
        co_return std::nullopt;
    const LocalFileRead &file = read.value();
    // A read that succeeds without bytes means the file is over kMaxUploadBytes; an empty file has
    // bytes of length 0 and is dropped without a notice.
    if (!file.bytes) {
        showNotice(QString::fromUtf8(kTooLarge));
        co_return std::nullopt;
    }
    if (file.bytes->isEmpty())
        co_return std::nullopt;
    // The server takes pictures only; telling it here keeps the user's choice on screen.
    if (!song && !isPicture(*file.bytes)) {
        showNotice(QString::fromUtf8(kNotAPicture));
        co_return std::nullopt;
    }
    const QString ext = uploadExtension(QFileInfo(*path).fileName());
    const QJsonObject upload = mediaUploadRequest(kind, ext, *file.bytes, title);
    VipRequest request;
    request.path = QString::fromLatin1(kUploadPath);
    request.data = upload;
    request.limit = kUploadLimit;
    const QJsonValue reply = co_await callFn(std::move(request));
    if (updated)
        updated();
    if (!reply.isObject())
        co_return std::nullopt;
    co_return jsonText(reply.toObject().value(QStringLiteral("url")));
}

// Reloads when the editor has closed, whether or not anything was saved, so the screen shows what
// the server holds.
QCoro::Task<> TilmoVipProfileView::openEditModal()
{
    if (!profile_)
        co_return;
    QPointer<TilmoVipProfileView> self = this;
    co_await runProfileEditor(self, *profile_);
    if (self)
        co_await self->load();
}

QCoro::Task<> TilmoVipProfileView::openCreatePostDialog()
{
    QPointer<TilmoVipProfileView> self = this;
    co_await runPostDialog(self);
    if (self)
        co_await self->load();
}

QCoro::Task<> TilmoVipProfileView::uploadToGallery()
{
    QPointer<TilmoVipProfileView> self = this;
    const QString kind = QStringLiteral("gallery");
    // A cancelled choice is no failure: it comes back as nullopt, shows no notice and still leads
    // to the reload.
    auto stored = co_await attempt(pickAndUpload(kind));
    if (!self)
        co_return;
    // A photo the server kept before the answer was lost shows after the reload, so trying
    // again does not store it twice.
    if (stored.failed())
        showNotice(failureTextForUser(stored.failure()));
    co_await self->load();
}

// The id goes back as the JSON value it came as, number or text. If the server refuses, a notice
// appears and the photo stays; otherwise the reload brings the list without it, so nothing is
// removed from the record here.
QCoro::Task<> TilmoVipProfileView::deletePhoto(QJsonValue id)
{
    QPointer<TilmoVipProfileView> self = this;
    VipRestCall callFn = call_;
    const QJsonObject body{{QStringLiteral("id"), id}};
    const QString path = QString::fromLatin1(kPhotoDeletePath);
    auto done = co_await attempt(callFn(path, body));
    if (!self)
        co_return;
    if (done.failed()) {
        showNotice(failureTextForUser(done.failure()));
        co_return;
    }
    co_await self->load();
}

// Works as deletePhoto() does, with the path for posts.
QCoro::Task<> TilmoVipProfileView::deletePost(QJsonValue id)
{
    QPointer<TilmoVipProfileView> self = this;
    VipRestCall callFn = call_;
    const QJsonObject body{{QStringLiteral("id"), id}};
    const QString path = QString::fromLatin1(kPostDeletePath);
    auto done = co_await attempt(callFn(path, body));
    if (!self)
        co_return;
    if (done.failed()) {
        showNotice(failureTextForUser(done.failure()));
        co_return;
    }
    co_await self->load();
}

} // namespace tilmo
