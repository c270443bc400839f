#pragma once

#include "platform/ui/animation_controller.h"
#include "vip/radial_layer.h"
#include "vip/vip_model.h"

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>
#include <chrono>

class QPainter;

// The two speaking effects of a microphone seat: the tier rings around a VIP's framed
// avatar and the role-coloured ripple behind a seat. Each comes as
//  - a state object (the controller that runs only while its user speaks), which a painted
//    seat grid keeps one of per seat, repainting on `changed`;
//  - a static paint routine: the round parts come from their radial profile in one pass,
//    the small parts are pre-rendered sprites;
//  - a small widget that puts the two together for simple placement.
// Both reach past their box; every widget here reserves that margin (overhang) around the
// box and lets the pointer through.
namespace tilmo {

namespace micaura {
inline constexpr std::chrono::milliseconds kPeriod{1250};
inline constexpr qreal kSecondRingLag = 0.5;  // of a period
inline constexpr qreal kStartDiameter = 0.94; // of the avatar side
inline constexpr qreal kDiameterGrowth = 0.42;
inline constexpr qreal kStartWidth = 2.2;
inline constexpr qreal kWidthLoss = 1.1;
inline constexpr qreal kAlpha = 0.85;
inline constexpr qreal kGlowAlpha = 0.55; // of the ring's alpha
inline constexpr qreal kGlowBlur = 12;
inline constexpr qreal kGlowSpread = 1;
} // namespace micaura

namespace ripple {
inline constexpr std::chrono::milliseconds kPeriod{1700};
inline constexpr std::chrono::milliseconds kFade{260};
inline constexpr qreal kPreferredSide = 200;
inline constexpr qreal kCentreY = 0.55; // of the box height
inline constexpr qreal kDiscRadius = 76;
inline constexpr qreal kDiscGrowth = 14;
inline constexpr int kDiscCoreAlpha = 185;
inline constexpr int kDiscCoreGrowth = 55;
inline constexpr qreal kDiscCoreStop = 0.35;
inline constexpr qreal kDiscMidStop = 0.72;
inline constexpr int kDiscMidAlpha = 95;
inline constexpr int kRings = 3;
inline constexpr qreal kRingRadius = 56;
inline constexpr qreal kRingGrowth = 42;
inline constexpr int kRingAlpha = 245;
inline constexpr qreal kRingWidth = 4.2;
inline constexpr qreal kRingWidthLoss = 0.45;
inline constexpr qreal kRingBlurSigma = 5;
inline constexpr qreal kWhiteShare = 0.85;
inline constexpr qreal kWhiteWidth = 1.6;
inline constexpr qreal kWhiteWidthLoss = 0.35;
inline constexpr int kSparks = 8;
inline constexpr qreal kSparkOrbit = 68;
inline constexpr qreal kSparkWobble = 7;
inline constexpr int kSparkAlpha = 165;
inline constexpr int kSparkAlphaSwing = 85;
inline constexpr int kSparkAlphaMin = 60;
inline constexpr int kSparkAlphaMax = 250;
inline constexpr qreal kSparkRadius = 3.2;
inline constexpr qreal kSparkBlurSigma = 3;
inline constexpr qreal kSparkCoreRadius = 1.6;
} // namespace ripple

// A controller that runs (repeating, 0 → 1) only while its user speaks; when speaking
// clears it stops and returns to 0, so the next start begins from the first frame.
class SpeakingClock : public QObject
{
    Q_OBJECT
public:
    SpeakingClock(std::chrono::milliseconds period, bool speaking, QObject *parent = nullptr);

    bool speaking() const { return speaking_; }
    virtual void setSpeaking(bool speaking);
    // The phase t, 0 … 1.
    double value() const { return ctrl_.value(); }
    ui::AnimationController &controller() { return ctrl_; }
    const ui::AnimationController &controller() const { return ctrl_; }

Q_SIGNALS:
    // Something drawn from this state changed: repaint.
    void changed();

private:
    ui::AnimationController ctrl_;
    bool speaking_;
};

// The rings' controller of one VIP avatar.
class TilmoVipMicAuraState : public SpeakingClock
{
    Q_OBJECT
public:
    explicit TilmoVipMicAuraState(bool speaking = false, QObject *parent = nullptr);
    // Whether a frame shows rings (speaking, and a tier that has them).
    bool showsRings(VipTier tier) const;
    bool showsRings(const QString &tierCode) const { return showsRings(vipTierFromCode(tierCode)); }
};

// The ripple's controller and its fade: the first state takes its opacity at once, every
// later change of speaking fades over 260 ms from wherever the fade stands.
class VeloraSpeakingAuraState : public SpeakingClock
{
    Q_OBJECT
public:
    explicit VeloraSpeakingAuraState(bool speaking = false, QObject *parent = nullptr);
    void setSpeaking(bool speaking) override;
    double opacity() const;
    bool isVisible() const { return opacity() > 0; }
    ui::AnimationController &fade() { return fade_; }

private:
    ui::AnimationController fade_;
    double from_;
    double to_;
};

// One ring of the mic aura at its own phase x.
struct MicAuraRing
{
    qreal diameter;
    qreal width;
    qreal alpha;     // of the accent
    qreal glowAlpha; // of the glow
};

class TilmoVipMicAura : public QWidget
{
    Q_OBJECT
public:
    // `child` (the occupant's TilmoVipAvatar, usually) is re-parented and centred.
    TilmoVipMicAura(VipTier tier, bool speaking, qreal size, QWidget *child,
                    QWidget *parent = nullptr);

    void setTier(VipTier tier);
    void setSpeaking(bool speaking);
    VipTier tier() const { return tier_; }
    qreal size() const { return size_; }
    QWidget *child() const { return child_; }
    TilmoVipMicAuraState &state() { return state_; }
    // The avatar square inside this widget (the widget is that square plus overhang()).
    QRect avatarRect() const;
    // Moves the widget so that the avatar square's corner lands on `avatarTopLeft`.
    void placeAvatarAt(QPoint avatarTopLeft);
    QSize sizeHint() const override;

    static MicAuraRing ring(qreal x, qreal size);
    // The two rings' phases for the controller value t.
    static std::array<qreal, 2> ringPhases(double t);
    // How far past the avatar square the rings and their glow reach.
    static int overhang(qreal size);
    // The ring layer about `centre` for the avatar side `size`; nothing for tier "none".
    // The caller paints the avatar on top.
    static void paintRings(QPainter &p, QPointF centre, VipTier tier, qreal size, double t);
    static void paintRings(QPainter &p, QPointF centre, const QString &tierCode, qreal size,
                           double t)
    {
        paintRings(p, centre, vipTierFromCode(tierCode), size, t);
    }
    // The same at a phase step of the ripple's count; the step's profile is kept, so a step
    // drawn again only fills its layer.
    static void paintRingsStep(QPainter &p, QPointF centre, VipTier tier, qreal size, int step);
    // What that step draws: its layer at `dpr`, only as large as its rings and glow reach,
    // centred (null for tier "none"). It shows a scratch picture that the next layer of the
    // same size is rendered into: copy it to keep it.
    static QImage ringsLayer(VipTier tier, qreal size, int step, qreal dpr);
    // The same layer as its quarter (see radial::Quarter), with pixels of its own.
    static radial::Quarter ringsQuarter(VipTier tier, qreal size, int step, qreal dpr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static radial::Table ringsTable(VipTier tier, qreal size, double t, qreal dpr);

    VipTier tier_;
    qreal size_;
    QPointer<QWidget> child_;
    TilmoVipMicAuraState state_;
};

// The ripple's drawing for one phase and colour.
class SpeakingRipplePainter
{
public:
    SpeakingRipplePainter(double t, QColor color)
        : t_(t)
        , color_(color)
    {
    }
    double t() const { return t_; }
    QColor color() const { return color_; }
    bool shouldRepaint(const SpeakingRipplePainter &old) const
    {
        return old.t_ != t_ || old.color_ != color_;
    }

    struct Disc
    {
        qreal radius;
        int coreAlpha;
    };
    struct Ring
    {
        qreal radius;
        int alpha;
        qreal width;
        int whiteAlpha;
        qreal whiteWidth;
    };
    struct Spark
    {
        qreal angle; // radians
        qreal orbit;
        int alpha;
    };
    static Disc disc(double t);
    static Ring ring(int i, double t);
    static Spark spark(int i, double t);
    // The centre for a box.
    static QPointF centre(const QRectF &box);
    // How far from the centre anything is painted.
    static int reach();
    // What a paint of `box` can touch.
    static QRectF paintedRect(const QRectF &box);

    // Paints the ripple for the box (disc, rings, sparks), all at `opacity` as one layer.
    void paint(QPainter &p, const QRectF &box, qreal opacity = 1.0) const;

    // Phase steps of a period in the ripple's pictures.
    static constexpr int kFrames = 48;
    // The step that shows phase t.
    static int frameOf(double t);
    // An opacity as the pictures show it: a fade in 32 levels.
    static double steppedOpacity(double opacity);
    // The ripple from its pictures, one per phase step, colour and screen scale, made once at
    // half resolution (the ripple is soft all over, and the smaller pictures keep a period's
    // steps for every role colour within the sprite budget) and drawn scaled back up: what
    // paint() shows at the step of t, at the stepped opacity. Every seat of a colour shares
    // them, on every stage. Above a pixel ratio of 1.25 the step's layer is filled afresh
    // from its kept profile: scaling the picture up costs more there, and a period of
    // full-size pictures takes tens of MB per colour.
    void paintFrame(QPainter &p, const QRectF &box, qreal opacity = 1.0) const;

private:
    // Disc and rings: the round part of the layer.
    radial::Table table(qreal dpr) const;
    // The layer from `table` with the sparks on it, drawn at `opacity`.
    void paintLayer(QPainter &p, const QRectF &box, qreal opacity,
                    const radial::Table &table) const;
    // That layer, filled in `into` (see radial::render).
    QImage layerIn(const radial::Table &table, QImage &into) const;
    static const QImage &filledFrame(int frame, const QColor &color, qreal dpr);

    double t_;
    QColor color_;
};

class VeloraSpeakingAura : public QWidget
{
    Q_OBJECT
public:
    VeloraSpeakingAura(QColor color, bool speaking, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    void setSpeaking(bool speaking);
    QColor color() const { return color_; }
    VeloraSpeakingAuraState &state() { return state_; }
    // Places the widget around a cell in its parent: the ripple fills the cell, the widget
    // is the cell plus overhang() on every side. Put it below the cell's own widgets.
    void setCell(const QRect &cell);
    QRect cell() const;
    QSize sizeHint() const override;

    // The margin around the cell that the ripple may paint, the same on every side.
    static int overhang() { return SpeakingRipplePainter::reach(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor color_;
    VeloraSpeakingAuraState state_;
};

} // namespace tilmo
