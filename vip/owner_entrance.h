#pragma once

#include "platform/ui/animation_controller.h"
#include "vip/entrance_specs.h"
#include "vip/vip_entry_banner.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QPixmap>
#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <memory>

namespace tilmo {

namespace audio {
class AudioPlayer;
}
class VipEffectMovie;

// The entrance of one arrival: the VIP banner dropping in, or, for staff without a tier, the
// framed plaque with the medallion, the extruded name and the ribbon with the role's title. It
// runs its role's duration and a 700 ms tail, then calls `onDone` once. It plays no sound; it
// only stops the room's entrance player when it goes away (a player already released is left
// alone). A host lays it across the top of the chat and gives it its sizeHint() height, which
// follows the animation (the plaque closes its space as it fades).
class OwnerEntrance : public QWidget
{
    Q_OBJECT
public:
    OwnerEntrance(QJsonObject event, std::function<void()> onDone, audio::AudioPlayer *audioPlayer,
                  std::function<void(const QJsonValue &accountId)> onOpenProfile = {},
                  QWidget *parent = nullptr);
    ~OwnerEntrance() override;

    QString id() const;
    const EntranceSpec &spec() const { return spec_; }
    std::chrono::milliseconds runTime() const { return entranceRunTime(spec_); }
    // The VIP banner (a tier other than "none"), else the staff plaque.
    bool vipLook() const { return vip_; }
    QString tier() const { return tier_; }
    bool tappable() const;
    double value() const { return controller_.value(); }
    ui::AnimationController &controller() { return controller_; }
    // The window width the looks follow; by default the window's.
    void setWindowWidth(qreal width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    qreal windowWidth() const;
    void paintVip(QPainter &p);
    // What the banner's frame now covers, in this widget's pixels (empty once it has faded).
    QRect vipPainted() const;
    struct VipPlace
    {
        QRectF box;
        QTransform transform;
        qreal opacity = 0;
    };
    VipPlace vipPlace() const;
    VipEntryBannerLook bannerLook() const;
    void paintPlaque(QPainter &p);
    QPixmap plaqueContent(qreal dpr) const;
    QPixmap medallion(qreal dpr) const;
    // The role's night panel (its current frame, or the plain fill) and the vignette over it.
    void paintPlaquePicture(QPainter &p, const QRectF &inner, qreal dpr);

    QJsonObject event_;
    std::function<void()> onDone_;
    QPointer<audio::AudioPlayer> player_;
    std::function<void(const QJsonValue &)> onOpenProfile_;
    const EntranceSpec &spec_;
    QString tier_;
    bool vip_ = false;
    qreal windowWidth_ = 0;
    int lastHeight_ = -1;
    QRect lastPainted_; // the banner's box in the last frame asked for
    std::shared_ptr<VipEffectMovie> movie_;
    ui::AnimationController controller_;
};

// Draws the ribbon plaque (shadow, depth, glow, face, highlight, rim, inner line) in `box`.
void paintEntranceRibbon(QPainter &p, const QRectF &box, const QColor &primary,
                         const QColor &secondary);

} // namespace tilmo
