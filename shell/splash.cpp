/*
 * Shows the start screen while the backend is probed, then replaces itself with the lobby.
 * Splash::probe resets the state, asks "/health" under a time limit and records the answer in ok_
 * and failed_; Splash::refresh passes that state to the status block and to the identity layer
 * with its logo and bar. Success leads to goLobby after a short hold, while failure shows the
 * retry and lobby buttons and waits for the user. A serial number drops answers from older probes,
 * and navigated_ lets the move to the lobby happen once.
 */
#include "shell/splash.h"

#include "platform/base/assets.h"
#include "platform/base/async.h"
#include "platform/base/memory.h"
#include "platform/ui/animation_controller.h"
#include "platform/ui/curves.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "platform/ui/pixmap_cache.h"
#include "shell/api.h"
#include "shell/lobby.h"
#include "shell/theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <cmath>

namespace tilmo {

namespace splash {
constexpr quint32 kBackground = palette::kBackdrop;
constexpr quint32 kVignetteCentre = 0x22000000;
constexpr quint32 kVignetteEdge = 0x99050210;
constexpr qreal kLogoGap = 18;
constexpr QSizeF kLogoBar{160, 3};
constexpr quint32 kGold = palette::kGold;
constexpr quint32 kTrack = palette::kLine;
constexpr quint32 kGreen = palette::kSuccess;
constexpr quint32 kAmber = palette::kAmber;
constexpr qreal kLogoScaleFrom = 0.86;
constexpr int kBottomInset = 34;
constexpr qreal kCapsuleRadius = 24;
constexpr quint32 kCapsuleFill = 0xDD14082B;
constexpr quint32 kCapsuleGlow = 0x667B2CBF;
constexpr qreal kCapsuleGlowBlur = 16;
constexpr qreal kCapsuleBorder = 1.4;
constexpr int kCapsuleMargin = 16; // room for the glow around the capsule
constexpr int kCapsulePadH = 18;
constexpr int kCapsulePadV = 10;
constexpr int kIndicator = 15;
constexpr int kIndicatorGap = 10;
constexpr qreal kStatusSize = 13.5;
constexpr int kButtonsGap = 12;
constexpr int kButtonsBetween = 6;
constexpr qreal kButtonSize = 12.5;
constexpr int kBarGap = 8;
constexpr QSizeF kStatusBar{180, 2.5};
constexpr qreal kStatusBarRadius = 4;
constexpr int kEditionGap = 6;
constexpr qreal kEditionSize = 10.5;
constexpr qreal kEditionSpacing = 1.1;
constexpr quint32 kEditionColor = palette::kGoldSoft;
constexpr quint32 kEnterLobbyColor = palette::kTextSecondary;
constexpr quint32 kButtonHover = palette::kTextPrimary;
// One pass of an endless bar; the bar under the logo and the one in the status block both use it.
constexpr std::chrono::milliseconds kEndlessCycle{1800};
constexpr std::chrono::milliseconds kSpinCycle{1100};

qreal logoWidth(qreal layerWidth)
{
    return std::clamp(layerWidth * kLogoFraction, kLogoMin, kLogoMax);
}
} // namespace splash

using namespace splash;

namespace {

// Holds the one factory shared by all splashes, created on first use. The reference is writable,
// which is how setLobbyFactory replaces the default that makes a Lobby.
std::function<QWidget *()> &lobbyFactory()
{
    static std::function<QWidget *()> factory = [] {
        return static_cast<QWidget *>(new Lobby);
    };
    return factory;
}

// Builds the rules for one button, found by its object name, so the name here must equal the one
// given to makeTextButton.
QString textButtonRule(const char *name, quint32 color)
{
    return QStringLiteral("QPushButton#%1 { background: transparent; border: none; color: %2; "
                          "padding: 2px 6px; } QPushButton#%1:hover { color: %3; }")
        .arg(QLatin1String(name), theme::css(color), theme::css(kButtonHover));
}

// An endless bar runs a segment across the track, starting at the reading edge.
void paintBar(QPainter &p, const QRectF &track, qreal radius, QColor trackColor, QColor color,
              int mode /*0 endless, 1 full, 2 empty*/, qreal t, bool rtl)
{
    // The track is painted in every mode; mode 2 then returns with nothing on top of it.
    p.setPen(Qt::NoPen);
    p.setBrush(trackColor);
    p.drawRoundedRect(track, radius, radius);
    QRectF seg;
    if (mode == 1) {
        seg = track;
    } else if (mode == 0) {
        // Two curves over the same progress move the ends at different speeds. With head 0.8 and
        // tail 0.5 on a track of 180, the segment runs from 180 * 0.4 = 72 to 180 * 0.88 = 158.4.
        // At progress 0 both ends lie at the start and near 1 both reach the far end, so the
        // segment is empty where the cycle wraps and the jump is not seen.
        const qreal head = ui::curves::fastOutSlowIn().valueForProgress(std::fmod(t * 1.0, 1.0));
        const qreal tail = ui::curves::easeIn().valueForProgress(std::fmod(t * 1.0, 1.0));
        // The near end stays at the start until tail passes 1/6, where tail * 1.2 - 0.2 turns
        // positive.
        const qreal x0 = track.left() + track.width() * std::max(0.0, tail * 1.2 - 0.2);
        const qreal x1 = track.left() + track.width() * std::min(1.0, head * 1.1);
        // The far end is kept at or beyond the near one, so the width cannot turn negative.
        seg = QRectF(QPointF(x0, track.top()), QPointF(std::max(x0, x1), track.bottom()));
        if (rtl)
            seg = ui::mirrored(seg.translated(-track.left(), 0), track.width())
                      .translated(track.left(), 0);
    } else {
        return;
    }
    // This replaces a clip the caller may have set, and clipping is off afterwards; a caller that
    // needs its own clip has to save and restore the painter.
    p.setClipRect(track);
    p.setBrush(color);
    p.drawRoundedRect(seg, radius, radius);
    p.setClipping(false);
}

// The small sign at the start of the capsule: a turning arc while the probe runs, then a check or
// a warning icon. The spin animation runs only in the first case, so a settled sign causes no
// repaints.
class StatusIndicator : public QWidget
{
public:
    explicit StatusIndicator(QWidget *parent)
        : QWidget(parent)
        , spin_(new ui::AnimationController(kSpinCycle, this))
    {
        setFixedSize(kIndicator, kIndicator);
        connect(spin_, &ui::AnimationController::ticked, this, qOverload<>(&QWidget::update));
        spin_->repeat();
    }
    void setState(bool ok, bool failed)
    {
        ok_ = ok;
        failed_ = failed;
        if (ok || failed)
            spin_->stop();
        else if (!spin_->isAnimating())
            spin_->repeat();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(0, 0, kIndicator, kIndicator);
        // The failed state is tested first and wins if both flags are set.
        if (failed_) {
            ui::drawIcon(p, box, QStringLiteral("warning_amber"), ui::argb(kAmber));
        } else if (ok_) {
            ui::drawIcon(p, box, QStringLiteral("check_circle"), ui::argb(kGreen));
        } else {
            QPen pen(ui::argb(kGold), 2);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            const qreal t = spin_->value();
            // Qt measures arcs in sixteenths of a degree, counter-clockwise when positive, so the
            // minus sign turns the arc clockwise.
            const int start = int(-t * 360 * 16);
            // The arc is 90 degrees long at t = 0, 270 at t = 0.5 and 90 again at t = 1, so its
            // length matches where the cycle wraps.
            const int span = int((90 + 180 * std::sin(t * M_PI)) * 16);
            // Half the pen's width is 1, so the inset of 1.5 keeps the stroke inside the widget.
            p.drawArc(box.adjusted(1.5, 1.5, -1.5, -1.5), start, span);
        }
    }

private:
    ui::AnimationController *spin_;
    bool ok_ = false;
    bool failed_ = false;
};

// The thin bar below the capsule: a running segment while probing, full and green on success, the
// bare track on failure. Its animation stops in the last two cases.
class StatusBar : public QWidget
{
public:
    explicit StatusBar(QWidget *parent)
        : QWidget(parent)
        , cycle_(new ui::AnimationController(kEndlessCycle, this))
    {
        // Widget sizes are whole pixels, so the height of 2.5 is rounded up to 3; the painted
        // track keeps 2.5.
        setFixedSize(int(std::ceil(kStatusBar.width())), int(std::ceil(kStatusBar.height())));
        connect(cycle_, &ui::AnimationController::ticked, this, qOverload<>(&QWidget::update));
        cycle_->repeat();
    }
    void setState(bool ok, bool failed)
    {
        // Here ok is tested first, unlike in StatusIndicator; the two agree because Splash never
        // sets both flags.
        mode_ = ok ? 1 : failed ? 2 : 0;
        color_ = ui::argb(ok ? kGreen : kGold);
        if (mode_ == 0) {
            if (!cycle_->isAnimating())
                cycle_->repeat();
        } else {
            cycle_->stop();
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintBar(p, QRectF(QPointF(0, 0), kStatusBar), kStatusBarRadius, ui::argb(kTrack), color_,
                 mode_, cycle_->value(), ui::isRtl(this));
    }

private:
    ui::AnimationController *cycle_;
    int mode_ = 0;
    QColor color_ = ui::argb(kGold);
};

// The rounded box behind the status row. Its widget is larger than the visible body by
// kCapsuleMargin on each side, because the glow is painted within the widget's own bounds. A
// change of `border` shows only after update(), which SplashStatusBlock::refresh calls.
class Capsule : public QWidget
{
public:
    explicit Capsule(QWidget *parent)
        : QWidget(parent)
    {
    }
    QColor border = ui::argb(kGold);

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF body = QRectF(rect()).adjusted(kCapsuleMargin, kCapsuleMargin, -kCapsuleMargin,
                                                    -kCapsuleMargin);
        // The radius is held to half the height: a body 40 high gets 20 instead of 24, which makes
        // its ends half circles.
        const qreal r = std::min(kCapsuleRadius, body.height() / 2);
        ui::drawBoxShadow(p, body, r, ui::argb(kCapsuleGlow), kCapsuleGlowBlur);
        p.setPen(QPen(border, kCapsuleBorder));
        p.setBrush(ui::argb(kCapsuleFill));
        p.drawRoundedRect(body, r, r);
    }
};

class EditionLine : public QWidget
{
public:
    explicit EditionLine(QWidget *parent)
        : QWidget(parent)
    {
        // Measuring and painting both use spec(), so the size fits the text; the extra 2 leaves
        // one pixel on each side, matching the offset of 1 in paintEvent.
        setFixedSize(ui::glowTextSize(spec()).toSize() + QSize(2, 2));
    }
    static ui::GlowText spec()
    {
        return {QString::fromUtf8(kEdition),
                theme::orbitron(kEditionSize, 400),
                ui::argb(kEditionColor),
                QColor(0, 0, 0, 0),
                0,
                kEditionSpacing};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        ui::drawGlowText(p, QPointF(1, 1), spec());
    }
};

// Its colours are the application style sheet's, by object name (Splash::styleRules).
QPushButton *makeTextButton(const QString &name, const QString &text, int weight, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    b->setFont(theme::cairo(kButtonSize, weight));
    return b;
}

} // namespace

// The status area at the lower edge: the capsule with sign, text and buttons, then the bar and the
// edition line. It holds no state of its own; Splash pushes all of it through refresh and connects
// the two buttons.
class SplashStatusBlock : public QWidget
{
public:
    explicit SplashStatusBlock(Splash *splash)
        : QWidget(splash)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        capsule = new Capsule(this);
        auto *row = new QHBoxLayout(capsule);
        // The glow margin is added to the padding, so the contents sit 18 and 10 inside the
        // visible body, not inside the widget's edge.
        row->setContentsMargins(kCapsuleMargin + kCapsulePadH, kCapsuleMargin + kCapsulePadV,
                                kCapsuleMargin + kCapsulePadH, kCapsuleMargin + kCapsulePadV);
        row->setSpacing(0);
        indicator = new StatusIndicator(capsule);
        row->addWidget(indicator);
        row->addSpacing(kIndicatorGap);
        label = new QLabel(capsule);
        label->setObjectName(QStringLiteral("splashStatus"));
        label->setFont(theme::cairo(kStatusSize, 700));
        row->addWidget(label);
        // The gap is a widget rather than layout spacing so that refresh can hide it together with
        // the buttons.
        buttonsGap = new QWidget(capsule);
        buttonsGap->setFixedWidth(kButtonsGap);
        row->addWidget(buttonsGap);
        retry =
            makeTextButton(QStringLiteral("splashRetry"), QString::fromUtf8(kRetry), 900, capsule);
        row->addWidget(retry);
        row->addSpacing(kButtonsBetween);
        lobby = makeTextButton(QStringLiteral("splashEnterLobby"), QString::fromUtf8(kEnterLobby),
                               400, capsule);
        row->addWidget(lobby);
        column->addWidget(capsule, 0, Qt::AlignHCenter);
        // This is 8 - 16 = -8: the capsule widget already has 16 empty pixels below its body, and
        // the gap is meant from the body.
        column->addSpacing(kBarGap - kCapsuleMargin);
        bar = new StatusBar(this);
        column->addWidget(bar, 0, Qt::AlignHCenter);
        column->addSpacing(kEditionGap);
        column->addWidget(new EditionLine(this), 0, Qt::AlignHCenter);
    }

    void refresh(const QString &status, bool ok, bool failed)
    {
        label->setText(status);
        indicator->setState(ok, failed);
        bar->setState(ok, failed);
        // Amber for failure, green for success, gold while the probe is still open.
        capsule->border = ui::argb(failed ? kAmber : ok ? kGreen : kGold);
        retry->setVisible(failed);
        lobby->setVisible(failed);
        buttonsGap->setVisible(failed);
        capsule->update();
        // Settle the new text's width now, not on the next layout pass, so the block is
        // placed at its final size.
        capsule->layout()->invalidate();
        capsule->layout()->activate();
        // The capsule's layout is settled first, since the block's own layout takes its size from
        // the capsule's hint.
        layout()->invalidate();
        layout()->activate();
        adjustSize();
    }

    Capsule *capsule;
    StatusIndicator *indicator;
    QLabel *label;
    QWidget *buttonsGap;
    QPushButton *retry;
    QPushButton *lobby;
    StatusBar *bar;
};

namespace {
constexpr const char *kSplashSky = "assets/identity/velora_starry_bg.jpg";
constexpr const char *kSplashLogo = "assets/identity/logo.png";
} // namespace

IdentitySplash::IdentitySplash(QWidget *parent)
    : QWidget(parent)
    , grow_(new ui::AnimationController(kLogoGrow, this))
    , bar_(new ui::AnimationController(kEndlessCycle, this))
    , background_(assetPixmap(QString::fromLatin1(kSplashSky)))
    , logo_(assetPixmap(QString::fromLatin1(kSplashLogo)))
{
    // Qt no longer clears the widget before painting, so paintEvent has to cover the whole dirty
    // area; the opaque backdrop does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(grow_, &ui::AnimationController::ticked, this, qOverload<>(&QWidget::update));
    // Once the logo has settled, a tick of the bar repaints the bar alone.
    connect(bar_, &ui::AnimationController::ticked, this, [this] {
        // While the logo grows, each tick of grow_ repaints the whole widget anyway, and the bar
        // is still scaled, so barRect() would not yet be its place on screen.
        if (grow_->isAnimating())
            return;
        // The extra pixel on each side takes in antialiased edges.
        update(barRect().toAlignedRect().adjusted(-1, -1, 1, 1));
    });
    grow_->forward();
    bar_->repeat();
}

IdentitySplash::~IdentitySplash()
{
    // The screens after this one decode what they draw at their own size.
    forgetAsset(QString::fromLatin1(kSplashSky));
    forgetAsset(QString::fromLatin1(kSplashLogo));
    releaseFreedMemoryWhenQuiet(std::chrono::milliseconds(500));
}

// Splash::refresh calls this on every state change with the failed flag; an unchanged value
// returns early and costs no repaint.
void IdentitySplash::setWaiting(bool waiting)
{
    // While the screen waits for the user (the probe failed), nothing moves: the bar holds
    // still so the idle screen costs nothing.
    if (waiting == waiting_)
        return;
    waiting_ = waiting;
    if (waiting)
        bar_->stop();
    else if (!bar_->isAnimating())
        bar_->repeat();
    update();
}

// False once the logo has settled and the bar is stopped, which is the idle state after a failed
// probe.
bool IdentitySplash::animating() const
{
    return grow_->isAnimating() || bar_->isAnimating();
}

// Centres the column of logo, gap and bar, not the logo alone. With a 200 x 100 logo in a layer
// 600 high the column is 100 + 18 + 3 = 121, so the logo starts at 239.5. Without a picture the
// height is taken as half the width, which keeps a place for the bar.
QRectF IdentitySplash::logoRect() const
{
    const qreal w = logoWidth(width());
    const qreal h = logo_.isNull() ? w * 0.5 : w * logo_.height() / std::max(1, logo_.width());
    const qreal columnH = h + kLogoGap + kLogoBar.height();
    return QRectF((width() - w) / 2, (height() - columnH) / 2, w, h);
}

// Derived from logoRect, so the bar follows the logo; in the example there its top is 239.5 + 100
// + 18 = 357.5.
QRectF IdentitySplash::barRect() const
{
    const QRectF logoBox = logoRect();
    return {logoBox.center().x() - kLogoBar.width() / 2, logoBox.bottom() + kLogoGap,
            kLogoBar.width(), kLogoBar.height()};
}

void IdentitySplash::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Both cached pictures were made for the old size; the next paint builds them again.
    backdrop_ = QPixmap();
    scaledLogo_ = QPixmap();
}

// The picture and its vignette, drawn once per size: a frame then only blits it.
const QPixmap &IdentitySplash::backdrop()
{
    const qreal dpr = ui::devicePixelRatio(this);
    // The cache is also rebuilt when the pixel ratio changes, as when the window moves to another
    // screen.
    if (!backdrop_.isNull() && backdrop_.devicePixelRatio() == dpr)
        return backdrop_;
    // The pixmap has device pixels, but once its ratio is set the painter works in the widget's
    // logical coordinates.
    QPixmap layer(size() * dpr);
    layer.setDevicePixelRatio(dpr);
    // A solid base first, so the layer is opaque even where the picture paints nothing.
    layer.fill(ui::argb(kBackground));
    QPainter p(&layer);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    ui::drawCover(p, rect(), background_);
    const qreal shortest = std::min(width(), height());
    // The radius is the shorter side: at 400 x 800 the edge colour is reached 400 above and below
    // the centre, while the left and right edges, 200 away, are halfway there. The lower bound of
    // 1 avoids a zero radius.
    QRadialGradient vignette(QPointF(width() / 2.0, height() / 2.0), std::max<qreal>(1, shortest));
    vignette.setColorAt(0, ui::argb(kVignetteCentre));
    vignette.setColorAt(1, ui::argb(kVignetteEdge));
    p.fillRect(rect(), vignette);
    // Painting ends before the assignment, because QPixmap makes a deep copy of a pixmap that is
    // still being painted on.
    p.end();
    backdrop_ = layer;
    return backdrop_;
}

const QPixmap &IdentitySplash::scaledLogo()
{
    const qreal dpr = ui::devicePixelRatio(this);
    if (logo_.isNull() || (!scaledLogo_.isNull() && scaledLogo_.devicePixelRatio() == dpr))
        return logo_.isNull() ? logo_ : scaledLogo_;
    // Scaled to device pixels at the logo's final size; the growth in paintEvent is a painter
    // transform, so the frames of the animation share this one picture. logoRect already carries
    // the aspect ratio.
    const QSize target = (logoRect().size() * dpr).toSize();
    scaledLogo_ = logo_.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaledLogo_.setDevicePixelRatio(dpr);
    return scaledLogo_;
}

void IdentitySplash::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const QRect dirty = event->rect();
    p.drawPixmap(QRectF(dirty), backdrop(),
                 QRectF(QPointF(dirty.topLeft()) * backdrop_.devicePixelRatio(),
                        QSizeF(dirty.size()) * backdrop_.devicePixelRatio()));
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    // The curve overshoots before it settles: an eased value of 0.5 gives scale 0.93, and 1.1
    // gives 1.014, slightly over full size.
    const qreal scale =
        kLogoScaleFrom +
        (1.0 - kLogoScaleFrom) * ui::curves::easeOutBack().valueForProgress(grow_->value());
    // Gives back the eased value, 0.5 at scale 0.93, and the clamp holds it at 1 during the
    // overshoot.
    const qreal opacity = std::clamp((scale - kLogoScaleFrom) / (1.0 - kLogoScaleFrom), 0.0, 1.0);
    const QRectF logoBox = logoRect();
    const QRectF column(logoBox.left(), logoBox.top(), logoBox.width(),
                        logoBox.height() + kLogoGap + kLogoBar.height());
    p.save();
    p.setOpacity(opacity);
    // Moving the origin to the column's centre and back makes logo and bar grow from that point
    // together.
    p.translate(column.center());
    p.scale(scale, scale);
    p.translate(-column.center());
    const QPixmap &logo = scaledLogo();
    // A tick of the bar alone dirties only its strip, so the logo is usually skipped then.
    if (!logo.isNull() && dirty.intersects(logoBox.toAlignedRect()))
        p.drawPixmap(logoBox, logo, QRectF(QPointF(0, 0), QSizeF(logo.size())));
    paintBar(p, barRect(), 0, ui::argb(kTrack), ui::argb(kGold), 0, bar_->value(), ui::isRtl(this));
    p.restore();
}

// The status block is created after the identity layer and therefore lies above it. Both must
// exist before probe(), which updates them at once; the stateChanged of that first call goes out
// before the creator can connect to it.
Splash::Splash(QWidget *parent)
    : QWidget(parent)
    , anim_(new ui::AnimationController(kFadeIn, this))
    , identity_(new IdentitySplash(this))
    , statusBlock_(new SplashStatusBlock(this))
{
    setObjectName(QStringLiteral("Splash"));
    statusBlock_->installEventFilter(this);
    connect(statusBlock_->retry, &QPushButton::clicked, this, &Splash::probe);
    connect(statusBlock_->lobby, &QPushButton::clicked, this, &Splash::goLobby);

    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0.0);
    setGraphicsEffect(effect);
    connect(anim_, &ui::AnimationController::ticked, this, [this, effect](double v) {
        effect->setOpacity(ui::curves::easeOut().valueForProgress(v));
    });
    // Removing the effect deletes it and lets the page paint directly again. The tick handler
    // above keeps the bare pointer, so anim_ must not be run again after this.
    connect(anim_, &ui::AnimationController::completed, this,
            [this] { setGraphicsEffect(nullptr); });
    anim_->forward();
    probe();
}

Splash::~Splash() = default;

QString Splash::styleRules()
{
    return textButtonRule("splashRetry", kGold) +
           textButtonRule("splashEnterLobby", kEnterLobbyColor);
}

// Takes effect at the next goLobby. The factory must not be empty, as goLobby calls it without a
// check.
void Splash::setLobbyFactory(std::function<QWidget *()> factory)
{
    lobbyFactory() = std::move(factory);
}

void Splash::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutBlocks();
}

bool Splash::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the event before the block has handled it, so the placement is queued until
    // the new layout is known.
    if (watched == statusBlock_ && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &Splash::layoutBlocks, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void Splash::layoutBlocks()
{
    identity_->setGeometry(rect());
    statusBlock_->adjustSize();
    // A block of 300 x 100 in a page of 400 x 800 lands at x = 50 and y = 800 - 34 - 100 = 666.
    const QSize s = statusBlock_->sizeHint();
    statusBlock_->setGeometry((width() - s.width()) / 2, height() - kBottomInset - s.height(),
                              s.width(), s.height());
}

// The block gets its new text before layoutBlocks reads its size, and stateChanged comes last,
// when state and geometry agree.
void Splash::refresh()
{
    statusBlock_->refresh(status_, ok_, failed_);
    identity_->setWaiting(failed_);
    layoutBlocks();
    Q_EMIT stateChanged();
}

void Splash::probe()
{
    failed_ = false;
    ok_ = false;
    status_ = QString::fromUtf8(kConnecting);
    refresh();
    // Each probe takes a new number. If a second one starts while the first is open, the first
    // answer finds 2 instead of 1 and is dropped.
    const int serial = ++probeSerial_;
    QPointer<Splash> self = this;
    // The coroutine takes its values as parameters, which are kept in its frame; captures would
    // die with the temporary lambda at the first suspension.
    detach([](QPointer<Splash> self, int serial) -> QCoro::Task<> {
        // Any failure of the probe is the same to the splash: the backend is not there.
        const bool success = bool(co_await attempt(
            withTimeout(api(QStringLiteral("/health")), kProbeLimit,
                        QStringLiteral("TimeoutException: no answer from /health"))));
        // After the wait the page may be gone, a newer probe may have started or the user may
        // already have gone to the lobby.
        if (!self || self->probeSerial_ != serial || self->navigated_)
            co_return;
        if (!success) {
            self->failed_ = true;
            self->status_ = QString::fromUtf8(kFailed);
            self->refresh();
            co_return;
        }
        self->ok_ = true;
        self->status_ = QString::fromUtf8(kConnected);
        self->refresh();
        // On the animation clock, so the hold and the fade that follows keep one timeline.
        ui::AnimationController::after(kSuccessHold, self, [self] {
            if (self)
                self->goLobby();
        });
    }(self, serial));
}

// Reached from the lobby button and from the hold after a successful probe; whichever comes second
// finds navigated_ set and returns.
void Splash::goLobby()
{
    if (navigated_)
        return;
    ui::Navigator *navigator = ui::Navigator::of(this);
    // Returns before navigated_ is set, so a later call can still succeed once the page is in a
    // Navigator.
    if (!navigator || !navigator->contains(this))
        return;
    // Set before the signal and the replacement, so a call made from either of them returns at
    // once.
    navigated_ = true;
    Q_EMIT stateChanged();
    navigator->replace(lobbyFactory()(),
                       ui::Transition::fade(kLobbyFade, ui::curves::easeOutCubic()));
}

} // namespace tilmo
