#pragma once

#include "platform/ui/animation_controller.h"
#include "vip/vip_card_background.h"
#include "vip/vip_model.h"

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QPainter;

// The users-list card of a VIP: a 70-high animated card in the user's card theme with the
// effect's picture, the framed avatar standing out at its right end, the name, the hand place,
// the status emoji, the microphone and speaker state and the tier badge. A list paints it into
// its own rows and hands it the taps; the card keeps its clock, its cached layers and its
// callbacks.
namespace tilmo {

namespace vipcard {
inline constexpr std::chrono::milliseconds kPeriod{3800};
inline constexpr qreal kHeight = 70;
inline constexpr qreal kRadius = 15;
inline constexpr qreal kMarginLeft = 6;
inline constexpr qreal kMarginTop = 8;
inline constexpr qreal kMarginRight = 6;
inline constexpr qreal kMarginBottom = 5;
// The row a list gives a card: the body and its outer margin.
inline constexpr qreal kOuterHeight = kMarginTop + kHeight + kMarginBottom;
inline constexpr qreal kAvatarSize = 72;
inline constexpr qreal kAvatarTop = -7;  // above the body's top edge
inline constexpr qreal kAvatarRight = 3; // inside the body's right edge
inline constexpr qreal kPadLeft = 10;
inline constexpr qreal kPadRight = 76;
inline constexpr qreal kProfileSide = 30;
inline constexpr qreal kProfileGap = 8;
inline constexpr qreal kProfileGlowAlpha = 0.35;
inline constexpr qreal kProfileGlowBlur = 6;
inline constexpr qreal kProfileFillAlpha = 0.25;
inline constexpr qreal kProfileEdgeAlpha = 0.75;
inline constexpr qreal kProfileEdgeWidth = 1.1;
inline constexpr qreal kProfileIcon = 15;
inline constexpr const char *kProfileTip = "عرض البروفايل الفاخر";
inline constexpr qreal kLineGap = 4;
inline constexpr quint32 kHandText = 0xFFFED7AA;
inline constexpr quint32 kHandEdge = 0xFFFB923C;
inline constexpr qreal kHandFillAlpha = 0.28;
inline constexpr qreal kHandSize = 9;
inline constexpr int kHandWeight = 800;
inline constexpr qreal kHandEdgeWidth = 0.8;
inline constexpr qreal kHandRadius = 8;
inline constexpr qreal kHandPadX = 5;
inline constexpr qreal kHandPadY = 1;
inline constexpr qreal kHandGap = 5;
inline constexpr qreal kEmojiSize = 11;
inline constexpr qreal kEmojiGap = 4;
inline constexpr qreal kNameSize = 17.5;
inline constexpr int kNameWeight = 900;
inline constexpr qreal kNameSpacing = 0.4;
inline constexpr qreal kNameLineHeight = 1.12;
inline constexpr qreal kNameGlowBlur = 12;
inline constexpr quint32 kNameShadow = 0xCC000000;
inline constexpr qreal kNameShadowBlur = 4;
inline constexpr quint32 kMutedIcon = 0xFFF87171;
inline constexpr qreal kMutedIconSize = 13;
inline constexpr qreal kMicIconSize = 14;
inline constexpr qreal kIconGap = 5;
inline constexpr qreal kGlowAlpha = 0.44;
inline constexpr qreal kGlowAlphaOwner = 0.58;
inline constexpr qreal kGlowBlur = 16;
inline constexpr qreal kGlowBlurSwing = 5;
inline constexpr qreal kGlowSpread = 1;
inline constexpr qreal kBreathBase = 0.65;
inline constexpr qreal kBreathSwing = 0.35;
inline constexpr quint32 kDropShadow = 0xAA000000;
inline constexpr qreal kDropShadowY = 4;
inline constexpr qreal kDropShadowBlur = 10;
} // namespace vipcard

// What a card is built with, in the component's order.
struct TilmoVipOnlineCardFields
{
    QString tier;
    QString nickname;
    int avatar = 1; // already clamped by the caller
    QString customAvatarUrl;
    QString baseUrl;
    QString profileEffect;
    QString profileTheme = QStringLiteral("velora_velvet");
    bool onSeat = false;
    bool micMuted = false;
    bool soundMuted = false;
    QString userStatus = QStringLiteral("online");
    std::optional<int> handOrder;
    std::function<void()> onTap;
    std::function<void()> onProfile; // none: no profile button

    // Everything drawn (the callbacks only as given or not).
    bool sameLook(const TilmoVipOnlineCardFields &other) const;
};

class TilmoVipOnlineCard : public QObject
{
    Q_OBJECT
public:
    explicit TilmoVipOnlineCard(TilmoVipOnlineCardFields fields, QObject *parent = nullptr);
    ~TilmoVipOnlineCard() override;

    const TilmoVipOnlineCardFields &fields() const { return fields_; }
    // A rebuild with new fields: the clock and the picture go on; a new effect keeps showing
    // the old picture until the new one has a frame.
    void setFields(TilmoVipOnlineCardFields fields);

    // A card on screen animates; one scrolled away or hidden holds still where it was.
    void setActive(bool active);
    bool active() const { return active_; }
    double t() const { return ctrl_.value(); }
    ui::AnimationController &controller() { return ctrl_; }
    VipEffectMovie *movie() const { return movie_.get(); }

    VipTier tier() const { return vipTierFromCode(fields_.tier); }
    QString effect() const;
    QString theme() const;
    static QString statusEmoji(const QString &status);

    // The breathing shadow for the value t.
    struct BodyGlow
    {
        QColor color; // the theme's glow at its alpha for t
        qreal blurRadius;
    };
    BodyGlow bodyGlow(double t) const;
    TilmoVipLiveEffectPainter livePainter(double t) const;
    TilmoVipAnimatedWebpBg background() const;

    // Where the parts go for a row `outer` (body and margin); the content runs left to right
    // whatever the text direction.
    struct Geometry
    {
        QRectF body;
        QRectF avatar;
        QRectF profile; // empty without a profile action
        QRectF hand;    // empty without a raised hand
        QRectF emoji;   // empty without a status emoji
        QRectF name;
        QRectF sound; // empty unless the speakers are muted
        QRectF mic;   // empty without a microphone icon
        QRectF badge; // the pill
    };
    Geometry geometry(const QRectF &outer) const;
    // The name as shown in a box of that width (cut with an ellipsis).
    QString shownName(qreal width) const;

    enum class Hit { None, Card, Avatar, Profile };
    Hit hitTest(const QRectF &outer, QPointF pos) const;
    // A tap at `pos`: the profile button and the avatar open the profile (the avatar runs the
    // tap action when there is no profile), the rest of the card runs the tap action.
    void tap(const QRectF &outer, QPointF pos) const;
    QString toolTipAt(const QRectF &outer, QPointF pos) const;

    // The card for the current value of its clock.
    void paint(QPainter &p, const QRectF &outer) const;
    // How far the card may paint past `outer` (its breathing shadow).
    static qreal overhang();

Q_SIGNALS:
    // A new frame to show.
    void changed();

private:
    void takeMovie();
    Geometry layOut(const QRectF &outer) const;
    QPixmap contentLayer(const QRectF &body, qreal dpr) const;
    // The gradient, the effect's frame on show and the content in one picture.
    QPixmap bodyLayer(const QRectF &body, qreal dpr) const;
    void paintContent(QPainter &p, const QRectF &body) const;

    TilmoVipOnlineCardFields fields_;
    ui::AnimationController ctrl_;
    std::shared_ptr<VipEffectMovie> movie_;
    QMetaObject::Connection movieTick_;
    bool active_ = false;
    mutable QPixmap content_;
    mutable QString contentKey_;
    mutable std::optional<std::pair<QSizeF, qreal>> contentFor_;
    mutable std::optional<QRectF> geometryFor_;
    mutable Geometry geometry_;
    mutable QPixmap body_;
    mutable QString bodyKey_;
    mutable const VipEffectMovie *bodyMovie_ = nullptr;
    mutable int bodyFrame_ = -1;
    mutable QPixmap avatar_; // a built-in photo's framed avatar, at avatarDpr_
    mutable qreal avatarDpr_ = 0;
};

// The cards of one list, kept by user while the user stays listed, so a rebuild of the list
// never restarts a card. The list tells which cards it shows; the others hold still.
class TilmoVipCardSet : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Creates the card of `key`, or rebuilds it with the new fields.
    TilmoVipOnlineCard *put(const QString &key, TilmoVipOnlineCardFields fields);
    TilmoVipOnlineCard *card(const QString &key) const { return cards_.value(key); }
    // Drops the cards of users no longer listed.
    void keepOnly(const QSet<QString> &keys);
    // Only these cards animate.
    void setShown(const QSet<QString> &keys);
    int size() const { return int(cards_.size()); }
    int animating() const;

Q_SIGNALS:
    // The card of `key` shows a new frame.
    void changed(const QString &key);

private:
    QHash<QString, TilmoVipOnlineCard *> cards_;
};

} // namespace tilmo
