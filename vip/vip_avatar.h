#pragma once

#include "platform/ui/palette.h"
#include "vip/vip_model.h"

#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

// The framed avatar and the tier badge: a user's picture in the tier's frame (or a plain
// ring), and the tier's label as a glowing pill. Both are pre-rendered per look into one
// pixmap, so a list or seat grid paints many of them as plain blits.
namespace tilmo {

namespace vipavatar {
inline constexpr qreal kFramedPhoto = 0.59;    // photo diameter / side, framed form
inline constexpr qreal kFramedCentreY = 0.562; // photo centre / side, from the top
inline constexpr qreal kPlainPhoto = 0.78;     // circle diameter / side, plain form
inline constexpr qreal kPlainBorderWidth = 1.5;
inline constexpr quint32 kPlainBorder = palette::kTextDisabled;
// Pictures are decoded at twice their logical size, whatever the screen's scale.
inline constexpr qreal kDecodeFactor = 2.0;
inline constexpr int kPhotoDecodeMin = 64;
inline constexpr int kPhotoDecodeMax = 320;
inline constexpr int kFrameDecodeMin = 100;
inline constexpr int kFrameDecodeMax = 360;
} // namespace vipavatar

// Everything one framed avatar shows. A row or tile keeps one per user.
struct VipAvatarLook
{
    QString tier;            // a tier code, as the records carry it; any other text draws as "none"
    int avatar = 1;          // built-in picture, clamped to 1 … 34
    QString customAvatarUrl; // stored media path of the user's own photo, may be empty
    QString baseUrl;         // base for resolving that path
    qreal size = 0;          // side of the square, logical pixels

    bool operator==(const VipAvatarLook &) const = default;
};

// Where the parts sit inside the size × size square.
struct VipAvatarGeometry
{
    bool framed = false;
    QRectF photoBox;          // the photo circle's box (plain form: including the border)
    int photoDecodeWidth = 0; // pixels
    int frameDecodeWidth = 0; // pixels; 0 without a frame
};

class TilmoVipAvatar : public QWidget
{
    Q_OBJECT
public:
    TilmoVipAvatar(QString tier, int avatar, QString customAvatarUrl, QString baseUrl, qreal size,
                   QWidget *parent = nullptr);
    explicit TilmoVipAvatar(VipAvatarLook look, QWidget *parent = nullptr);

    const VipAvatarLook &look() const { return look_; }
    void setLook(const VipAvatarLook &look);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static VipAvatarGeometry geometryFor(VipTier tier, qreal size);
    static int avatarNumber(int avatar);
    // The photo's address; empty for a blank path (the built-in picture, no request).
    static QString photoUrl(const VipAvatarLook &look);

    enum class Photo { BuiltIn, Remote, Loading };
    // What the photo circle shows now; asking starts the photo's fetch.
    static Photo photoState(const VipAvatarLook &look);

    // The whole avatar as one pixmap at `devicePixelRatio`, cached per look and photo state.
    static QPixmap render(const VipAvatarLook &look, qreal devicePixelRatio);
    // Blits it with the square's top-left corner at `topLeft`. A painted list repaints when
    // NetworkImages::settled reports the look's photoUrl().
    static void paint(QPainter &p, QPointF topLeft, const VipAvatarLook &look);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VipAvatarLook look_;
};

// The tier label as a pill. Nothing for a tier without a label.
enum class VipBadgeVariant { Normal, Compact, Large };

namespace vipbadge {
struct VariantStyle
{
    qreal padX;
    qreal padY;
    qreal fontSize;
};
inline constexpr VariantStyle kLarge{16, 5.5, 13};
inline constexpr VariantStyle kCompact{8, 2.5, 8.5};
inline constexpr VariantStyle kNormal{11, 3.5, 10};
inline constexpr qreal kRadius = 20;
inline constexpr qreal kFillReach = 0.24; // how far the fill runs towards gradStart
inline constexpr qreal kBorderAlpha = 0.9;
inline constexpr qreal kBorderWidth = 1.1;
inline constexpr qreal kGlowAlpha = 0.5;
inline constexpr qreal kGlowBlur = 8;
inline constexpr int kWeight = 900;
inline constexpr qreal kLetterSpacing = 0.7;
inline constexpr qreal kLineHeight = 1.15;
} // namespace vipbadge

class TilmoVipBadge : public QWidget
{
    Q_OBJECT
public:
    // The widget is the pill plus its glow margin (overhang()) on every side; without a
    // label it is hidden and takes no space.
    TilmoVipBadge(VipTier tier, bool compact = false, bool large = false,
                  QWidget *parent = nullptr);

    VipTier tier() const { return tier_; }
    VipBadgeVariant variant() const { return variant_; }
    void setTier(VipTier tier);
    // The pill inside the widget.
    QRectF pillRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static VipBadgeVariant variantFor(bool compact, bool large);
    static const vipbadge::VariantStyle &style(VipBadgeVariant variant);
    // The pill's size; empty for a tier without a label.
    static QSizeF pillSize(VipTier tier, VipBadgeVariant variant);
    static QSizeF pillSize(const QString &tierCode, VipBadgeVariant variant)
    {
        return pillSize(vipTierFromCode(tierCode), variant);
    }
    // How far the glow reaches past the pill on every side.
    static int overhang();
    // The fill's right-hand colour.
    static QColor fillEnd(VipTier tier);
    // Pill with glow and text, cached; null for a tier without a label.
    static QPixmap render(VipTier tier, VipBadgeVariant variant, qreal devicePixelRatio);
    // Blits the badge with the pill's top-left corner at `pillTopLeft`; the glow spills
    // overhang() around it.
    static void paint(QPainter &p, QPointF pillTopLeft, VipTier tier, VipBadgeVariant variant);
    static void paint(QPainter &p, QPointF pillTopLeft, const QString &tierCode,
                      VipBadgeVariant variant)
    {
        paint(p, pillTopLeft, vipTierFromCode(tierCode), variant);
    }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VipTier tier_;
    VipBadgeVariant variant_;
    bool hiddenForNoLabel_ = false;
};

} // namespace tilmo
