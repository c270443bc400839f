#pragma once

#include "platform/ui/animation_controller.h"
#include "platform/ui/packed_image.h"
#include "platform/ui/sliced_paint.h"
#include "vip/vip_model.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QString>

#include <array>
#include <memory>

class QBrush;
class QPainter;
class QPainterPath;

// A VIP card's layers: the theme background with the effect's animated picture and a shade
// (TilmoVipAnimatedWebpBg), and the live layer over the content, a sheen, a border sweep and a
// breathing glow (TilmoVipLiveEffectPainter). Everything that does not move is drawn once per
// size and device pixel ratio and blitted on every frame after.
namespace tilmo {

class WebpFrames;

namespace vipcardbg {
inline constexpr qreal kShadeAlpha = 0.42;
inline constexpr qreal kShadeAlphaLarge = 0.56;
inline constexpr qreal kShadeTopShare = 0.65; // of the shade alpha, at the top
inline constexpr qreal kShadeBottomRise = 0.16;
inline constexpr qreal kShadeBottomMax = 0.85;
inline constexpr qreal kImageOpacity = 0.88;
inline constexpr qreal kImageOpacityLarge = 0.82;
// Decoded frames never keep more than this width; a card is never wider.
inline constexpr int kMaxFrameWidth = 720;
// A picture whose frames at the drawn size would hold more than this is read from its file
// frame by frame as it plays, one frame held at a time.
inline constexpr qint64 kKeptFramesBytes = 1024 * 1024;
} // namespace vipcardbg

namespace vipsheen {
inline constexpr qreal kCycle = 1.45;
inline constexpr qreal kOffset = 0.22;
inline constexpr qreal kTravel = 3.2;
inline constexpr QPointF kFrom{-1.6, -0.6}; // alignment points, shifted by x
inline constexpr QPointF kTo{-0.7, 0.6};
inline constexpr qreal kPrimaryAlpha = 0.16;
inline constexpr qreal kPrimaryAlphaLarge = 0.08;
inline constexpr qreal kWhiteAlpha = 0.14;
inline constexpr qreal kWhiteAlphaLarge = 0.06;
inline constexpr qreal kInset = 0.8;
} // namespace vipsheen

namespace vipsweep {
inline constexpr qreal kFaintAlpha = 0.25;
inline constexpr qreal kWhiteAlpha = 0.95;
inline constexpr qreal kPrimaryStop = 0.22;
inline constexpr qreal kWhiteStop = 0.28;
inline constexpr qreal kSecondaryStop = 0.42;
inline constexpr qreal kFaintStop = 0.72;
inline constexpr qreal kWidth = 2.0;
inline constexpr qreal kWidthLarge = 2.4;
} // namespace vipsweep

namespace vipaurora {
inline constexpr qreal kBase = 0.4;
inline constexpr qreal kSwing = 0.6;
inline constexpr qreal kScale = 0.25;
inline constexpr qreal kWidth = 4.0;
inline constexpr qreal kWidthLarge = 5.5;
inline constexpr qreal kSigma = 7;
} // namespace vipaurora

// Card layers drawn in slices of a few device rows (see ui::slices).
namespace vipslices {
using ui::slices::drawPixmap;
using ui::slices::fillPath;
} // namespace vipslices

namespace vipparts {
// The rectangles to paint `within` in, under `p`. Where the painter's own clip keeps to the
// region on whole device pixels, neighbours that add little outside it are joined (a region
// cut by a rounded mask comes in a rectangle a row at the corners), never two overlapping,
// so nothing is blended twice; otherwise the region's own rectangles.
QList<QRect> paintParts(const QPainter &p, const QRegion &within);
} // namespace vipparts

// A picture whose middle is never drawn (covered by what is drawn next), held
// as its edges only: the rows above and below the middle in one picture, the columns beside
// it in another. Drawn, the edges give the same pixels as the whole picture would.
namespace vipedges {
// The rows of `whole` above `middle` (its device pixels), then those below it.
QPixmap rowsOf(const QPixmap &whole, const QRect &middle);
// The columns of `whole` left of `middle`, then those right of it, over the middle's rows.
QPixmap sidesOf(const QPixmap &whole, const QRect &middle);
// Draws the edges where the whole picture would go with its top left at `at`.
void draw(QPainter &p, QPointF at, const QPixmap &rows, const QPixmap &sides, const QRect &middle);
} // namespace vipedges

// The frames of one animated picture, shared by every card that shows it: one decode and one
// running clock per picture, so a card rebuilt with the same effect never restarts it. Frames
// advance on the app's animation clock while at least one card shows the picture. Frames are
// kept only as large as the largest picture drawn from them, and each drawn size keeps only the
// frame on show: a busy room with many cards costs one small set of frames per picture. Kept
// frames are held compressed and the frame on show is unpacked when a picture is drawn from it:
// the panels and backgrounds are smooth artwork that packs to half or less, and an unpack costs
// a fraction of a decode. A long picture keeps no set at all: it is read frame by frame as it
// plays (see kKeptFramesBytes).
class VipEffectMovie : public QObject
{
    Q_OBJECT
public:
    // The shared movie of an asset key; it lives while some card holds it.
    static std::shared_ptr<VipEffectMovie> of(const QString &assetKey);
    ~VipEffectMovie() override;

    QString assetKey() const { return key_; }
    // The picture is missing or cannot be decoded.
    bool isNull() const { return count_ == 0; }
    int frameCount() const { return count_; }
    int currentFrame() const { return current_; }
    // The whole loop, as the file's frame delays add up.
    int loopMs() const { return loopMs_; }
    // The size the frames are kept at (none before a picture is drawn), and the file's own.
    QSize frameSize() const { return keptSize_; }
    // Frames are read from the file as they show, not kept.
    bool streamed() const { return streamed_; }
    QSize fileSize() const { return fileSize_; }
    // Bytes held by the kept frames and the drawn pictures.
    qint64 heldBytes() const;
    // The same for every movie alive.
    static qint64 allHeldBytes();
    // Every movie alive (benchmarks, diagnostics).
    static QList<std::shared_ptr<VipEffectMovie>> alive();

    // Frames move while someone watches.
    void watch();
    void unwatch();
    int watchers() const { return watchers_; }
    ui::AnimationController *clock() const { return clock_; }

    // The current frame scaled to cover `pixels`, clipped to a rounded rectangle of `radius`
    // (in those pixels) and at `opacity`; kept per size, so many cards share one picture.
    QPixmap coverFrame(QSize pixels, qreal radius, qreal opacity);

Q_SIGNALS:
    void frameChanged(int frame);

private:
    explicit VipEffectMovie(QString assetKey);
    void showAt(double loopValue);
    // Frames at `size` (within the file's size): shrunk from those kept, or decoded from the
    // file for the first picture or one larger than they hold.
    void keepFramesAt(QSize size);
    QList<ui::PackedImage> decode(QSize size, QList<int> *endsMs) const;
    // The frame on show, at the kept size: unpacked from the kept set, or read up to it from
    // the file.
    const QImage *frameOnShow();

    struct Cover
    {
        int frame = -1;
        QPixmap picture;
    };

    QString key_;
    QSize fileSize_;
    QList<ui::PackedImage> frames_;
    QImage unpacked_; // kept set: the frame on show while a picture is drawn from it
    QSize keptSize_;
    bool streamed_ = false;
    std::unique_ptr<WebpFrames> webp_; // a WebP file's frames, read one at a time
    int streamedAt_ = -1;
    QImage streamedFrame_; // streamed: frame streamedAt_ at the kept size
    int count_ = 0;
    bool framesFitted_ = false; // kept at a drawn size, no longer the file's
    QList<int> endsMs_;         // the end of each frame in the loop
    int loopMs_ = 0;
    int current_ = 0;
    int watchers_ = 0;
    QPointer<ui::AnimationController> clock_;
    QHash<QString, Cover> covers_; // per size/radius/opacity, the frame on show
};

// The background of a VIP card: theme gradient, the effect's picture, a shade.
class TilmoVipAnimatedWebpBg
{
public:
    TilmoVipAnimatedWebpBg(QString effect, QString theme, const TilmoVipPalette &palette,
                           qreal radius, bool large);

    static QString webpAsset(const QString &effect);

    QString effect() const { return effect_; }
    QString theme() const { return theme_; }
    // The theme's card gradient for the palette.
    QList<QColor> gradient() const;
    qreal shadeAlpha() const;
    // Top, middle and bottom colours of the shade.
    std::array<QColor, 3> shadeColors() const;
    qreal imageOpacity() const;

    // The bottom layer (gradient) and the top layer (shade), each cached per size and ratio.
    QPixmap gradientLayer(QSizeF size, qreal dpr) const;
    QPixmap shadeLayer(QSizeF size, qreal dpr) const;
    // The shade drawn straight onto `p` over a box of `size` at its origin, as shadeLayer holds
    // it: for a caller that draws it once into a picture of its own.
    void paintShade(QPainter &p, QSizeF size) const;
    // Paints the three layers into `box`: gradient, the movie's current frame (when it has
    // one), shade; all inside the rounded rectangle.
    void paint(QPainter &p, const QRectF &box, VipEffectMovie *movie) const;
    // The same without the shade, for a caller that bakes the shade into its own cached layer.
    void paintUnderShade(QPainter &p, const QRectF &box, VipEffectMovie *movie) const;

private:
    QString effect_;
    QString theme_;
    const TilmoVipPalette *palette_;
    qreal radius_;
    bool large_;
};

// The live layer of a VIP card for one animation value.
class TilmoVipLiveEffectPainter
{
public:
    TilmoVipLiveEffectPainter(double t, QColor primary, QColor secondary, qreal radius, bool large)
        : t_(t)
        , primary_(primary)
        , secondary_(secondary)
        , radius_(radius)
        , large_(large)
    {
    }

    double t() const { return t_; }
    QColor primary() const { return primary_; }
    QColor secondary() const { return secondary_; }
    bool shouldRepaint(const TilmoVipLiveEffectPainter &old) const
    {
        return old.t_ != t_ || old.primary_ != primary_;
    }

    // The sheen's start and end alignment points (−1 … 1 across the box).
    struct Sheen
    {
        QPointF from;
        QPointF to;
        std::array<QColor, 4> colors;
    };
    Sheen sheen() const;
    // The sweep's turn (0 … 1 of a full turn) and where on the turn the white spot sits, from
    // angle 0 (pointing right), clockwise.
    qreal sweepTurn() const;
    qreal sweepWhiteAt() const;
    // The breathing glow's alpha, 0.1 … 0.25.
    qreal auroraAlpha() const;
    // The glow's alpha for |sin 2πt| = `breath`.
    static qreal auroraAlphaAt(qreal breath);
    // The same painter with the glow at `alpha` (a card that draws its breath in steps).
    TilmoVipLiveEffectPainter withAuroraAlpha(qreal alpha) const
    {
        TilmoVipLiveEffectPainter out = *this;
        out.auroraAlpha_ = alpha;
        return out;
    }
    // The same painter with the sheen where it stands at `t` (a layer that moves it in steps).
    TilmoVipLiveEffectPainter withSheenAt(double t) const
    {
        TilmoVipLiveEffectPainter out = *this;
        out.sheenT_ = t;
        return out;
    }
    qreal sweepWidth() const { return large_ ? vipsweep::kWidthLarge : vipsweep::kWidth; }
    qreal auroraWidth() const { return large_ ? vipaurora::kWidthLarge : vipaurora::kWidth; }

    // Sheen, border sweep, glow, over whatever is under `box`.
    void paint(QPainter &p, const QRectF &box) const;
    // The same, only inside `within` (the painter's coordinates, an empty region meaning all):
    // a layer repainted in parts works on those parts alone.
    void paint(QPainter &p, const QRectF &box, const QRegion &within) const;

    // Where on `box` each layer can paint (the painter's coordinates, whole pixels): the
    // sweep's ring, the glow along the border, and the sheen's band where it stands.
    QRegion sweepRegion(const QRectF &box) const;
    QRegion auroraRegion(const QRectF &box) const;
    QRegion sheenRegion(const QRectF &box) const;
    // The part of the sweep's ring that looks different from how `before` drew it, for a box
    // whose top left corner lands on device pixel `deviceAt` at `dpr` device pixels a pixel:
    // the faint run behind the bright spot looks the same from one step to the next.
    QRegion sweepRegionSince(const TilmoVipLiveEffectPainter &before, const QRectF &box, qreal dpr,
                             QPointF deviceAt) const;
    // The same drawn stroke by stroke with Qt's gradients: what paint() does under a painter
    // turned or sheared, and the picture its cached layers must match.
    void paintStroked(QPainter &p, const QRectF &box) const;

    // An alignment point of `box` in its coordinates.
    static QPointF alignmentPoint(const QRectF &box, QPointF alignment);

private:
    // Both paint all of the layer when `within` is empty, else those rectangles.
    bool paintComposed(QPainter &p, const QRectF &box, const QList<QRect> &within) const;
    void paintSheen(QPainter &p, const QRectF &box) const;
    void paintSweep(QPainter &p, const QRectF &box) const;
    void _paintAurora(QPainter &p, const QRectF &box, const QList<QRect> &within) const;

    double t_;
    QColor primary_;
    QColor secondary_;
    qreal radius_;
    bool large_;
    qreal auroraAlpha_ = -1; // none: from t
    double sheenT_ = -1;     // none: t
};

} // namespace tilmo
