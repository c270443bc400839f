#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;

// The look of a VIP user's entrance: tier wings behind a glass card with the framed avatar,
// the tier badge, the nickname in a moving metallic shine and a line saying who joined. It is
// one frame for a phase t (0 … 1) and keeps nothing between frames but cached pictures.
namespace tilmo {

namespace vipbanner {
inline constexpr qreal kCompactBelow = 520; // window width
inline constexpr qreal kWidthShare = 0.96;
inline constexpr qreal kMinWidth = 330;
inline constexpr qreal kMaxWidth = 620;
inline constexpr qreal kHeightShare = 0.44;
inline constexpr qreal kMinHeight = 150;
inline constexpr qreal kMaxHeight = 235;
inline constexpr qreal kCardShareCompact = 0.78;
inline constexpr qreal kCardShare = 0.62;
inline constexpr qreal kCardMinWidth = 230;
inline constexpr qreal kCardMaxWidth = 380;
inline constexpr qreal kCardMaxHeightCompact = 86;
inline constexpr qreal kCardMaxHeight = 96;
inline constexpr qreal kWingsDecodeShare = 1.6;
inline constexpr int kWingsDecodeMin = 480;
inline constexpr int kWingsDecodeMax = 960;
inline constexpr qreal kWingsPulse = 0.04;
inline constexpr double kPulsePeriods = 12; // half periods over the phase
inline constexpr double kSheenSpeed = 2.4;
inline constexpr double kSheenPeriod = 1.4;
inline constexpr double kSheenLead = 0.2;
inline constexpr double kSheenScale = 3;

inline constexpr qreal kCardRadius = 22;
inline constexpr qreal kCardClipRadius = 20;
inline constexpr qreal kOwnerBorder = 2;
inline constexpr qreal kBorder = 1.7;
inline constexpr qreal kGlowOpacity = 0.78;
inline constexpr qreal kGlowBlur = 24;
inline constexpr qreal kGlowSpread = 2;
inline constexpr quint32 kShade = 0xCC000000;
inline constexpr qreal kShadeBlur = 16;
inline constexpr qreal kSheenOpacity = 0.28;
inline constexpr qreal kPadXCompact = 12;
inline constexpr qreal kPadYCompact = 8;
inline constexpr qreal kPadX = 16;
inline constexpr qreal kPadY = 10;
inline constexpr qreal kAvatarCompact = 56;
inline constexpr qreal kAvatar = 66;
inline constexpr qreal kAvatarGap = 10;
inline constexpr qreal kEndGap = 6;
inline constexpr qreal kBadgeGap = 3;
inline constexpr qreal kNameGap = 1;
inline constexpr qreal kNameSizeCompact = 18;
inline constexpr qreal kNameSize = 21;
inline constexpr int kNameWeight = 900;
inline constexpr qreal kNameSpacing = 0.5;
inline constexpr qreal kNameLineHeight = 1.12;
inline constexpr qreal kNameGlowBlur = 14;
inline constexpr qreal kSubtitleSizeCompact = 12;
inline constexpr qreal kSubtitleSize = 13.5;
inline constexpr int kSubtitleWeight = 800;
inline constexpr qreal kSubtitleShadowOpacity = 0.8;
inline constexpr qreal kSubtitleShadowBlur = 6;
// Room around the box that the wings' pulse and the card's glow may paint in.
inline constexpr qreal kOverhang = 48;
} // namespace vipbanner

// The banner's sizes for a window width.
struct VipEntryBannerGeometry
{
    bool compact = false;
    qreal width = 0;        // the box a
    qreal height = 0;       // the box b
    qreal cardMaxWidth = 0; // c
    qreal cardMaxHeight = 0;
    int wingsDecodeWidth = 0;
    qreal avatarSize = 0;
    qreal nameSize = 0;
    qreal subtitleSize = 0;
    bool operator==(const VipEntryBannerGeometry &) const = default;
};
VipEntryBannerGeometry vipEntryBannerGeometry(qreal windowWidth);

// The tier lookups: the wings picture ("" draws none), the subtitle and the shine's colours.
QString vipEntryWingsAsset(const QString &tier);
QString vipEntrySubtitle(const QString &tier);
QList<QColor> vipMetallicColors(const QString &tier);

// The phases: the pulse (0 … 1, six periods over t) and the sheen's position.
qreal vipEntryPulse(double t);
qreal vipEntryWingsScale(double t);
qreal vipEntrySheen(double t);

// The one-line text with a sweeping five-colour metallic shine: what it paints, glyphs and
// glow alike, takes the colours of a gradient that moves with t; the style's own colour is
// never seen.
struct ShimmerTextStyle
{
    QFont font;
    qreal letterSpacing = 0;
    qreal lineHeight = 1;
    QColor glow; // alpha 0: none
    qreal glowBlur = 0;
};
class TilmoMetallicShimmerText
{
public:
    // The text's box (without the glow), in logical pixels.
    static QSizeF size(const QString &text, const ShimmerTextStyle &style);
    // All that paint() can paint, glyphs and glow, around the box's top-left corner.
    static QRectF reach(const QString &text, const ShimmerTextStyle &style);
    // The gradient's offset for phase t.
    static qreal shift(double t);
    // Paints the text with its box's top-left corner at `topLeft`.
    static void paint(QPainter &p, QPointF topLeft, const QString &text,
                      const ShimmerTextStyle &style, const QList<QColor> &colors, double t);
};

// Everything a banner shows besides the phase.
struct VipEntryBannerLook
{
    QString tier;
    QString nickname;
    int avatar = 1;
    QString customAvatarUrl;
    QString baseUrl;
    bool operator==(const VipEntryBannerLook &) const = default;
};

class TilmoVipEntryBanner : public QWidget
{
    Q_OBJECT
public:
    explicit TilmoVipEntryBanner(VipEntryBannerLook look, QWidget *parent = nullptr);

    void setPhase(double t);
    double phase() const { return t_; }
    // Without a tap action the banner lets every pointer event through to what lies below.
    void setOnTap(std::function<void()> onTap);
    // The window width the banner's sizes follow; by default its window's.
    void setWindowWidth(qreal width)
    {
        windowWidth_ = width;
        updateGeometry();
    }
    qreal windowWidth() const;
    QSize sizeHint() const override;

    // The banner for phase t in its a × b box, centred in `box`.
    static void paint(QPainter &p, const QRectF &box, const VipEntryBannerLook &look, double t,
                      const VipEntryBannerGeometry &g);
    // The bounds of what paint() may change for phase t: the wings' inked part and the card
    // with its glow. A host repaints only this as the phase moves.
    static QRectF paintedRect(const QRectF &box, const VipEntryBannerLook &look, double t,
                              const VipEntryBannerGeometry &g);
    // Where the sheen's gradient is not transparent over `card` at phase t (the band between
    // its ends), bounded by a rectangle; empty while the band is off the card.
    static QRectF sheenReach(const QRectF &card, double t);
    // Where the card stands inside a banner box.
    static QRectF cardRect(const QRectF &box, const VipEntryBannerLook &look,
                           const VipEntryBannerGeometry &g);
    static qreal cardBorder(const QString &tier);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    VipEntryBannerLook look_;
    double t_ = 0;
    std::function<void()> onTap_;
    qreal windowWidth_ = 0;
};

} // namespace tilmo
