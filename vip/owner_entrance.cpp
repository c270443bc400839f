/*
 * Animates one arrival from a JSON event, as either a VIP banner or a staff plaque; the
 * constructor makes that choice once. The controller starts from the event loop, and each tick
 * checks the height, tells the layout if it changed and asks for a repaint. Painting works out the
 * whole frame from the controller's value, so the size hint and the painters must turn that value
 * into time in the same way. The costly parts (medallion, name and ribbon, frame glow, vignette)
 * are drawn once into pixmaps cached under text keys, so anything that changes such a picture has
 * to be part of its key.
 */
#include "vip/owner_entrance.h"

#include "platform/audio/audio_player.h"
#include "platform/base/assets.h"
#include "platform/base/async.h"
#include "platform/base/config.h"
#include "platform/base/json_text.h"
#include "platform/ui/paint.h"
#include "platform/ui/pixmap_cache.h"
#include "shell/look_helpers.h"
#include "shell/text3d.h"
#include "vip/vip_card_background.h"
#include "vip/vip_entry_banner.h"
#include "vip/vip_model.h"
#include "vip/vip_sprites.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace tilmo {

namespace plaque {
constexpr qreal kMarginX = 10;
constexpr qreal kMarginY = 6;
constexpr qreal kFramePad = 2.4;
constexpr qreal kFrameRadius = 22;
constexpr qreal kInnerRadius = 20;
constexpr int kGlowAlpha = 155;
constexpr qreal kGlowBlur = 24;
constexpr qreal kGlowSpread = 2;
constexpr int kGlow2Alpha = 110;
constexpr qreal kGlow2Blur = 18;
constexpr quint32 kNoPicture = 0xFF0B041C;
constexpr qreal kVignetteRadius = 0.95;
constexpr quint32 kVignetteIn = 0x99080314;
constexpr quint32 kVignetteMid = 0x33080314;
constexpr qreal kSweepWidth = 0.28;
constexpr qreal kSweepTurn = 0.35; // radians
constexpr int kSweepAlpha = 36;
constexpr qreal kPadX = 24;
constexpr qreal kPadY = 8;
constexpr qreal kMedallionGap = 28;
constexpr qreal kMedallion = 168;
// Ring and avatar share one centre: 32.65625 + 102.6875 / 2 = 84 and 42.65625 + 41.34375 = 84
// across, and both come to 89.25 down. Change a diameter or radius and its corner point has to
// move too. The ring lies exactly 10 outside the avatar.
constexpr qreal kRingDiameter = 102.6875;
constexpr QPointF kRingAt{32.65625, 37.90625};
constexpr qreal kAvatarRadius = 41.34375;
constexpr QPointF kAvatarAt{42.65625, 47.90625};
constexpr int kRingAlpha = 115;
constexpr qreal kRingBlur = 28;
constexpr qreal kRingSpread = 3;
constexpr int kRing2Alpha = 90;
constexpr qreal kRing2Blur = 20;
constexpr qreal kNameSize = 48;
constexpr int kNameDepth = 6;
constexpr qreal kNameGap = 12;
constexpr qreal kRibbonPadX = 28;
constexpr qreal kRibbonPadY = 9;
constexpr qreal kBadge = 30;
constexpr qreal kBadgeGap = 12;
constexpr qreal kTitleSize = 21;
constexpr int kTitleDepth = 3;
constexpr quint32 kSeniorTitle = 0xFFFFE27A;
} // namespace plaque

namespace ribbon {
constexpr qreal kPoint = 18;
constexpr qreal kDrop = 5;
constexpr int kShadowAlpha = 180;
constexpr qreal kShadowSigma = 10;
constexpr int kGlowAlpha = 140;
constexpr qreal kGlowSigma = 12;
constexpr quint32 kFace0 = 0xFF0B0418;
constexpr quint32 kFace1 = 0xFF0D061D;
constexpr quint32 kFace2 = 0xFF140829;
constexpr int kHighlightAlpha = 55;
constexpr qreal kHighlightInset = 21;
constexpr qreal kHighlightPoint = 8.1;
constexpr qreal kHighlightDepth = 0.46;
constexpr qreal kRim = 3;
constexpr int kInnerAlpha = 110;
} // namespace ribbon

namespace {

// Mixes a share f of black into the colour. The black carries the colour's own alpha, so only the
// brightness changes.
QColor darkened(const QColor &c, qreal f)
{
    return ui::lerpColor(c, QColor(0, 0, 0, c.alpha()), f);
}

QColor alpha(QColor c, int a)
{
    c.setAlpha(a);
    return c;
}

// A hexagon with a point at the left and right, its top edge at y0. For w 200 and h 48 at y0 0 it
// runs (18,0), (182,0), (200,24), (182,48), (18,48), (0,24). It needs a width above 2 * kPoint =
// 36, or the top and bottom edges would run backwards.
QPainterPath ribbonPath(qreal w, qreal h, qreal y0)
{
    using namespace ribbon;
    QPainterPath path;
    path.moveTo(kPoint, y0);
    path.lineTo(w - kPoint, y0);
    path.lineTo(w, y0 + h / 2);
    path.lineTo(w - kPoint, y0 + h);
    path.lineTo(kPoint, y0 + h);
    path.lineTo(0, y0 + h / 2);
    path.closeSubpath();
    return path;
}

// A picture of a known role, or nothing.
QPixmap rolePicture(const char *prefix, const std::optional<QString> &role, const char *ext)
{
    // Without a role there is no file to name, so the result is a null pixmap; callers test
    // isNull() and leave the picture out.
    if (!role)
        return {};
    const QString key = QString::fromLatin1(prefix) + *role + QString::fromLatin1(ext);
    // Not QPixmap(path): it keeps a second copy in the pixmap cache and asks every image
    // plugin about the file first.
    return vipsprites::cached(QStringLiteral("entrancePicture|") + key,
                              [&] { return QPixmap::fromImage(decodeAsset(key)); });
}

QString nameFamily(const QString &nickname)
{
    return entranceNameUsesOrbitron(nickname) ? QStringLiteral("Orbitron")
                                              : QStringLiteral("Cairo");
}

} // namespace

void paintEntranceRibbon(QPainter &p, const QRectF &box, const QColor &primary,
                         const QColor &secondary)
{
    using namespace ribbon;
    const qreal w = box.width();
    const qreal h = box.height();
    p.save();
    // From here on coordinates count from the box's corner, which lets every layer use the same
    // path. The lowered layer, the shadows and half of the rim fall outside the box, so the caller
    // has to leave room around it.
    p.translate(box.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The constants hold a sigma while drawShadow takes a blur, so sigma = 0.57735 * blur + 0.5 is
    // solved for the blur: 10 gives about 16.45, and the glow's 12 about 19.92.
    ui::drawShadow(p, ribbonPath(w, h, kDrop), QColor(0, 0, 0, kShadowAlpha),
                   (kShadowSigma - 0.5) / 0.57735);
    QLinearGradient depth(0, kDrop, w, kDrop);
    depth.setColorAt(0, darkened(primary, 0.65));
    depth.setColorAt(0.5, darkened(primary, 0.4));
    depth.setColorAt(1, darkened(primary, 0.65));
    // The same hexagon kDrop lower. The face painted later covers all but a strip along its lower
    // edge, which is what reads as thickness; painted after the face, it would hide it.
    p.fillPath(ribbonPath(w, h, kDrop), depth);
    ui::drawShadow(p, ribbonPath(w, h, 0), alpha(primary, kGlowAlpha),
                   (kGlowSigma - 0.5) / 0.57735);
    QLinearGradient face(0, 0, w, 0);
    face.setColorAt(0, ui::lerpColor(ui::argb(kFace0), primary, 0.3));
    face.setColorAt(0.25, ui::argb(kFace1));
    face.setColorAt(0.5, ui::lerpColor(ui::argb(kFace2), secondary, 0.16));
    face.setColorAt(0.75, ui::argb(kFace1));
    face.setColorAt(1, ui::lerpColor(ui::argb(kFace0), primary, 0.3));
    p.fillPath(ribbonPath(w, h, 0), face);
    QPainterPath highlight;
    // A trapezium that widens downwards, from 21 in at the top to 8.1 in at 0.46 of the height. It
    // ends above the side points at half height, so it stays within the face.
    highlight.moveTo(kHighlightInset, 2);
    highlight.lineTo(w - kHighlightInset, 2);
    highlight.lineTo(w - kHighlightPoint, kHighlightDepth * h);
    highlight.lineTo(kHighlightPoint, kHighlightDepth * h);
    highlight.closeSubpath();
    QLinearGradient shine(0, 0, 0, kHighlightDepth * h);
    shine.setColorAt(0, QColor(255, 255, 255, kHighlightAlpha));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillPath(highlight, shine);
    QLinearGradient rim(0, 0, 0, h);
    rim.setColorAt(0, Qt::white);
    rim.setColorAt(1.0 / 3, primary);
    rim.setColorAt(2.0 / 3, darkened(primary, 0.45));
    rim.setColorAt(1, primary);
    // The stroke is centred on the outline, so half of its width of 3 lies outside the face.
    p.strokePath(ribbonPath(w, h, 0), QPen(QBrush(rim), kRim));
    // On the same outline as the rim, so this line runs along the rim's middle and leaves about 1
    // of the rim's colour on either side. It has to come after the rim to be seen.
    p.strokePath(ribbonPath(w, h, 0), QPen(QColor(255, 255, 255, kInnerAlpha), 1));
    p.restore();
}

// Initialisation follows the order of the members in the class: event_ has to be filled before
// spec_ is looked up from it, and spec_ before the controller gets its run time. By then the
// parameter has been moved from, so only event_ may be read. spec_ is a reference, so what it
// refers to must outlive the widget.
OwnerEntrance::OwnerEntrance(QJsonObject event, std::function<void()> onDone,
                             audio::AudioPlayer *audioPlayer,
                             std::function<void(const QJsonValue &)> onOpenProfile, QWidget *parent)
    : QWidget(parent)
    , event_(std::move(event))
    , onDone_(std::move(onDone))
    , player_(audioPlayer)
    , onOpenProfile_(std::move(onOpenProfile))
    , spec_(entranceSpecFor(event_.value(QStringLiteral("role"))))
    , controller_(entranceRunTime(spec_))
{
    setObjectName(QStringLiteral("ownerEntrance"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    const VipTier tier =
        parseVipTier(event_.value(QStringLiteral("vipTier")), event_.value(QStringLiteral("role")));
    tier_ = vipTierCode(tier);
    vip_ = tier != VipTier::None;
    // tappable() reads vip_, so this has to stay after vip_ is set. An entrance that can't be
    // tapped lets mouse events through to the widgets beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents, !tappable());
    if (tappable())
        setCursor(Qt::PointingHandCursor);
    // The layout is told only when the height differs from the last one, not on every tick.
    // lastHeight_ starts at -1, so the first tick always reports.
    connect(&controller_, &ui::AnimationController::ticked, this, [this] {
        const int h = sizeHint().height();
        if (h != lastHeight_) {
            lastHeight_ = h;
            updateGeometry();
        }
        if (!vip_) {
            update();
            return;
        }
        // The banner covers a part of the row: only it and where it was are drawn again, so
        // what lies beside it is left alone.
        const QRect now = vipPainted();
        // The union erases the banner's old place as well as drawing the new one. Once the banner
        // has faded its rectangle is empty: the first such tick still clears the last place, and
        // later ones ask for nothing.
        update(lastPainted_.united(now));
        lastPainted_ = now;
    });
    if (!vip_) {
        // The plaque's night panel is a loop of its own, played while the plaque shows.
        if (const std::optional<QString> role =
                entranceArtworkRole(event_.value(QStringLiteral("role")))) {
            movie_ = VipEffectMovie::of(QStringLiteral("assets/entrance_") + *role +
                                        QStringLiteral(".webp"));
            // A null movie is dropped, so movie_ is set only when watch() has been called on it.
            // The destructor's unwatch() depends on that pairing, and an empty movie_ makes the
            // panel use its plain fill.
            if (movie_->isNull())
                movie_.reset();
            else
                movie_->watch();
        }
    }
    // Reached only when the run completes; an entrance destroyed earlier never calls onDone_,
    // because the destructor disconnects first.
    connect(&controller_, &ui::AnimationController::completed, this, [this] {
        if (onDone_)
            onDone_();
    });
    // Started once the event loop runs, so a host can connect and place it first.
    QMetaObject::invokeMethod(
        this, [this] { controller_.forward(); }, Qt::QueuedConnection);
}

OwnerEntrance::~OwnerEntrance()
{
    // Disconnected before the stop, so nothing the controller emits while stopping can run the
    // lambdas above on a widget that is being destroyed.
    controller_.disconnect(this);
    controller_.stop();
    if (movie_)
        movie_->unwatch();
    // A room that is going away may have released its player already.
    if (player_ && player_->state() != audio::AudioPlayer::State::Released)
        detach(ignoreFailure(player_->stop(), "an entrance player that never played"));
}

QString OwnerEntrance::id() const
{
    return jsonText(event_.value(QStringLiteral("id")));
}

bool OwnerEntrance::tappable() const
{
    // A missing key reads as undefined and an explicit JSON null as null; both mean there is no
    // account. Any other value counts, 0 and an empty string included.
    const QJsonValue account = event_.value(QStringLiteral("accountId"));
    return vip_ && onOpenProfile_ && !account.isUndefined() && !account.isNull();
}

// A width of zero or less brings back the default, the window's own width. Both the height and the
// look depend on the width, hence the new layout as well as the repaint.
void OwnerEntrance::setWindowWidth(qreal width)
{
    windowWidth_ = width;
    updateGeometry();
    update();
}

qreal OwnerEntrance::windowWidth() const
{
    if (windowWidth_ > 0)
        return windowWidth_;
    return window() ? window()->width() : width();
}

QSize OwnerEntrance::sizeHint() const
{
    const qreal w = windowWidth();
    // The banner's height depends on the width alone, so it holds its space for the whole run;
    // only the plaque's height follows the animation.
    if (vip_) {
        const VipEntryBannerGeometry g = vipEntryBannerGeometry(w);
        return QSize(int(g.width), int(std::ceil(g.height + entrance::kVipTopGap)));
    }
    const double d = double(spec_.duration.count());
    // The controller's value is a share of the whole run, tail included, while plaqueFrame takes
    // milliseconds: with a run of 5700 ms, 0.5 becomes 2850. paintPlaque does the same sum; if the
    // two differed, the plaque would be painted at another height than the one laid out.
    const PlaqueFrame f = plaqueFrame(controller_.value() * double(runTime().count()), d,
                                      w < entrance::kCompactWidth);
    return QSize(int(w), int(std::ceil(f.height)));
}

void OwnerEntrance::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (vip_)
        paintVip(p);
    else
        paintPlaque(p);
}

VipEntryBannerLook OwnerEntrance::bannerLook() const
{
    VipEntryBannerLook look;
    look.tier = tier_;
    look.nickname = jsonText(event_.value(QStringLiteral("nickname")));
    bool ok = false;
    const int avatar = jsonText(event_.value(QStringLiteral("avatar"))).toInt(&ok);
    // Text that is not a whole number, such as "abc", falls back to avatar 1. A number is passed
    // on as it is, 0 and negative ones included.
    look.avatar = ok ? avatar : 1;
    look.customAvatarUrl = jsonText(event_.value(QStringLiteral("customAvatarUrl")));
    look.baseUrl = backendBaseUrl();
    return look;
}

// The one source of the banner's place, used both for painting and for working out what to
// repaint.
OwnerEntrance::VipPlace OwnerEntrance::vipPlace() const
{
    const VipEntranceFrame f = vipEntranceFrame(controller_.value());
    const VipEntryBannerGeometry g = vipEntryBannerGeometry(windowWidth());
    VipPlace place;
    place.opacity = f.opacity;
    // Centred in the widget's real width, though the banner's size comes from windowWidth(); when
    // the widget is narrower than the banner, the box starts at a negative x.
    place.box = QRectF((width() - g.width) / 2, entrance::kVipTopGap, g.width, g.height);
    // The last call applies first: the centre goes to the origin, the scale is applied there, and
    // the result moves back with the offset. With the centre at (200,60), scale 0.5 and offset
    // -10, the point (100,60) lands on (150,50), so scaling never shifts the banner sideways.
    place.transform.translate(place.box.center().x(), place.box.center().y() + f.offsetY);
    place.transform.scale(f.scale, f.scale);
    place.transform.translate(-place.box.center().x(), -place.box.center().y());
    return place;
}

QRect OwnerEntrance::vipPainted() const
{
    const VipPlace place = vipPlace();
    if (place.opacity <= 0)
        return {};
    // Has to take the same look, value, geometry and transform as paintVip, or the banner would
    // leave traces outside the repainted area. The extra pixel on each side covers softened edges.
    const QRectF painted = TilmoVipEntryBanner::paintedRect(
        place.box, bannerLook(), controller_.value(), vipEntryBannerGeometry(windowWidth()));
    return place.transform.mapRect(painted).toAlignedRect().adjusted(-1, -1, 1, 1);
}

void OwnerEntrance::paintVip(QPainter &p)
{
    const VipPlace place = vipPlace();
    if (place.opacity <= 0)
        return;
    p.setOpacity(place.opacity);
    // Combined with the painter's current transform rather than replacing it.
    p.setTransform(place.transform, true);
    TilmoVipEntryBanner::paint(p, place.box, bannerLook(), controller_.value(),
                               vipEntryBannerGeometry(windowWidth()));
}

// Painted at its resting size; the pulse in paintPlaque only scales the finished picture, so the
// scale is not in the key. spec_.role is in the key because it stands for the two glow colours.
QPixmap OwnerEntrance::medallion(qreal dpr) const
{
    using namespace plaque;
    const std::optional<QString> role = entranceArtworkRole(event_.value(QStringLiteral("role")));
    const QJsonValue avatar = event_.value(QStringLiteral("avatar"));
    const QString key =
        QStringLiteral("entranceMedallion|%1|%2|%3|%4")
            .arg(role.value_or(QStringLiteral("-")), tilmoAvatarAsset(avatar), spec_.role)
            .arg(dpr);
    return vipsprites::cached(key, [&] {
        QImage img(QSize(int(kMedallion * dpr), int(kMedallion * dpr)),
                   QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it has to be cleared before anything is blended
        // onto it.
        img.fill(Qt::transparent);
        {
            // Lives in a block of its own so that painting has ended before the image is turned
            // into a pixmap.
            QPainter p(&img);
            p.scale(dpr, dpr);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath ring;
            ring.addEllipse(QRectF(kRingAt, QSizeF(kRingDiameter, kRingDiameter)));
            // The ring itself is never filled: its outline only casts the two glows. The avatar
            // goes over them and the role's frame over the avatar.
            ui::drawShadow(p, ring, alpha(spec_.primary, kRingAlpha), kRingBlur, {}, kRingSpread);
            ui::drawShadow(p, ring, alpha(spec_.secondary, kRing2Alpha), kRing2Blur);
            paintTilmoAvatar(p, kAvatarAt + QPointF(kAvatarRadius, kAvatarRadius), avatar,
                             kAvatarRadius);
            const QPixmap frame = rolePicture("assets/medallion_", role, ".png");
            if (!frame.isNull()) {
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                // Fitted whole and centred without distortion: a frame of 200 by 100 becomes 168
                // by 84, drawn 42 down.
                const QSizeF fitted =
                    QSizeF(frame.size())
                        .scaled(QSizeF(kMedallion, kMedallion), Qt::KeepAspectRatio);
                p.drawPixmap(QRectF(QPointF((kMedallion - fitted.width()) / 2,
                                            (kMedallion - fitted.height()) / 2),
                                    fitted),
                             frame, QRectF(frame.rect()));
            }
        }
        QPixmap pm = QPixmap::fromImage(img);
        pm.setDevicePixelRatio(dpr);
        return pm;
    });
}

// The name and the ribbon, drawn once per entrance: a frame only blits them.
QPixmap OwnerEntrance::plaqueContent(qreal dpr) const
{
    using namespace plaque;
    const QString nickname = jsonText(event_.value(QStringLiteral("nickname")));
    const std::optional<QString> role = entranceArtworkRole(event_.value(QStringLiteral("role")));
    const QString key = QStringLiteral("entranceName|%1|%2|%3|%4")
                            .arg(nickname, spec_.role, role.value_or(QStringLiteral("-")))
                            .arg(dpr);
    return vipsprites::cached(key, [&] {
        const QString family = nameFamily(nickname);
        const QSizeF name = Text3D::measure(nickname, kNameSize, family, kNameDepth);
        const QSizeF title =
            Text3D::measure(spec_.title, kTitleSize, QStringLiteral("Cairo"), kTitleDepth);
        // Room for both badges is kept even when the role has no badge picture, so the ribbon's
        // width depends only on the title: a title 160 wide gives 56 + 60 + 24 + 160 = 300.
        const QSizeF ribbonSize(2 * kRibbonPadX + 2 * kBadge + 2 * kBadgeGap + title.width(),
                                2 * kRibbonPadY + std::max(kBadge, title.height()));
        // The extra 2 * kPoint leaves at least 18 at each side and, as the name starts at the very
        // top, 36 below the ribbon for what it paints outside its box.
        const qreal w = std::max(name.width(), ribbonSize.width()) + 2 * ribbon::kPoint;
        const qreal h = name.height() + kNameGap + ribbonSize.height() + 2 * ribbon::kPoint;
        QImage img(QSizeF(w * dpr, h * dpr).toSize().expandedTo(QSize(1, 1)),
                   QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            p.scale(dpr, dpr);
            p.setRenderHint(QPainter::Antialiasing);
            Text3D::paint(p, QPointF((w - name.width()) / 2, 0), nickname, kNameSize, spec_.primary,
                          family, kNameDepth);
            const QRectF band((w - ribbonSize.width()) / 2, name.height() + kNameGap,
                              ribbonSize.width(), ribbonSize.height());
            paintEntranceRibbon(p, band, spec_.primary, spec_.secondary);
            // These two roles get a fixed title colour; the others use the role's primary one.
            const bool senior =
                role && (*role == QLatin1String("owner") || *role == QLatin1String("master"));
            Text3D::paint(p,
                          QPointF(band.center().x() - title.width() / 2,
                                  band.center().y() - title.height() / 2),
                          spec_.title, kTitleSize, senior ? ui::argb(kSeniorTitle) : spec_.primary,
                          QStringLiteral("Cairo"), kTitleDepth);
            const QPixmap badge = rolePicture("assets/badge_3d_", role, ".png");
            if (!badge.isNull()) {
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                const qreal y = band.center().y() - kBadge / 2;
                // The badges mirror each other about the title. In a ribbon 300 wide with a title
                // of 160, they start at 28 and 242, each 12 away from the title, which spans 70 to
                // 230.
                for (qreal x : {band.left() + kRibbonPadX, band.right() - kRibbonPadX - kBadge})
                    p.drawPixmap(QRectF(x, y, kBadge, kBadge), badge, QRectF(badge.rect()));
            }
        }
        QPixmap pm = QPixmap::fromImage(img);
        pm.setDevicePixelRatio(dpr);
        return pm;
    });
}

void OwnerEntrance::paintPlaque(QPainter &p)
{
    using namespace plaque;
    const double d = double(spec_.duration.count());
    const bool compact = windowWidth() < entrance::kCompactWidth;
    const PlaqueFrame f = plaqueFrame(controller_.value() * double(runTime().count()), d, compact);
    if (f.opacity <= 0 || f.height <= 0)
        return;
    const qreal dpr = devicePixelRatioF();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(f.opacity);
    // Everything painted below slides sideways together, the clip paths included.
    p.translate(f.slide, 0);
    const QRectF frame =
        QRectF(0, 0, width(), f.height).adjusted(kMarginX, kMarginY, -kMarginX, -kMarginY);
    // The frame needs more than its own padding above and below, or there is no panel to fill. A
    // plaque 16 high leaves a frame of 4, under the 4.8 needed, and nothing is drawn.
    if (frame.height() <= 2 * kFramePad)
        return;
    // The frame and its glows, once per size; the picture inside moves.
    const qreal room = std::ceil(ui::blurSigma(kGlowBlur) * 3 + kGlowSpread);
    // The picture is larger than the frame by `room` on every side, so the glow has space to fade
    // out; that is why it is placed at the frame's corner less `room`. The key holds whole units,
    // so sizes that differ only in the fraction share one picture.
    auto backFor = [&](const QSizeF &frameSize) {
        const QString bgKey = QStringLiteral("entranceFrame|%1|%2x%3|%4")
                                  .arg(spec_.role)
                                  .arg(int(frameSize.width()))
                                  .arg(int(frameSize.height()))
                                  .arg(dpr);
        return vipsprites::cached(bgKey, [&] {
            const QSizeF size = frameSize + QSizeF(2 * room, 2 * room);
            QImage img((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter q(&img);
            q.scale(dpr, dpr);
            q.setRenderHint(QPainter::Antialiasing);
            const QRectF r(QPointF(room, room), frameSize);
            QPainterPath outer;
            outer.addRoundedRect(r, kFrameRadius, kFrameRadius);
            ui::drawShadow(q, outer, alpha(spec_.primary, kGlowAlpha), kGlowBlur, {}, kGlowSpread);
            ui::drawShadow(q, outer, alpha(spec_.secondary, kGlow2Alpha), kGlow2Blur);
            QLinearGradient edge(r.topLeft(), r.topRight());
            edge.setColorAt(0, spec_.primary);
            edge.setColorAt(1.0 / 3, spec_.secondary);
            edge.setColorAt(2.0 / 3, Qt::white);
            edge.setColorAt(1, spec_.primary);
            q.fillPath(outer, edge);
            // Unlike the other cached pictures, this painter shares a scope with the image, so it
            // has to be ended by hand before the conversion.
            q.end();
            QPixmap pm = QPixmap::fromImage(img);
            pm.setDevicePixelRatio(dpr);
            return pm;
        });
    };
    const QPointF backAt = frame.topLeft() - QPointF(room, room);
    const qreal openHeight =
        (compact ? entrance::kCompactHeight : entrance::kHeight) + entrance::kHeightMargin;
    const QSizeF open(frame.width(), openHeight - 2 * kMarginY);
    // While the plaque closes its height changes every frame. Away from the corners and the
    // glow's reach the open frame's rows are all alike, so a shorter frame is the open one's
    // top and bottom rows: no new blur a frame.
    if (frame.height() < open.height() && frame.height() >= 2 * (kFrameRadius + room) + 2) {
        const QPixmap full = backFor(open);
        // Device rows of the shorter picture, glow included: a frame of 200 with a room of 40 at
        // ratio 1 gives 280, cut into 140 and 140; an odd count gives the lower part one more. The
        // condition above makes each half reach past the outer glow, the corner and the glow's
        // reach inwards (2 * room + 22), so the cut falls among identical rows.
        const int rows = int(std::lround((frame.height() + 2 * room) * dpr));
        const int top = rows / 2;
        const int bottom = rows - top;
        QPixmap upper = full.copy(0, 0, full.width(), top);
        QPixmap lower = full.copy(0, full.height() - bottom, full.width(), bottom);
        upper.setDevicePixelRatio(dpr);
        lower.setDevicePixelRatio(dpr);
        vipsprites::blit(p, backAt, upper);
        // `top` counts device rows but the painter works in logical units: 140 rows at ratio 2 are
        // 70 units. Without the division the halves would come apart on dense screens.
        vipsprites::blit(p, backAt + QPointF(0, top / dpr), lower);
    } else {
        // Covers the open plaque and also one too short for the cut above, where the corners and
        // glows leave no uniform rows between them; that one is drawn and cached at its own size.
        vipsprites::blit(p, backAt, backFor(frame.size()));
    }
    paintPlaquePicture(p, frame.adjusted(kFramePad, kFramePad, -kFramePad, -kFramePad), dpr);

    const QRectF inner = frame.adjusted(kFramePad, kFramePad, -kFramePad, -kFramePad);
    QPainterPath clip;
    // The panel picture is already rounded by paintPlaquePicture; this clip holds the light band,
    // and later the medallion and content, inside the same corners.
    clip.addRoundedRect(inner, kInnerRadius, kInnerRadius);
    p.save();
    p.setClipPath(clip);
    // The light band crossing the panel.
    const qreal bandW = kSweepWidth * inner.width();
    // A sweep of -1 puts the band flush with the left edge, 0 in the middle and 1 flush right. For
    // a panel 400 wide from x 0 the band is 112 wide and its centre goes from 56 through 200 to
    // 344.
    const qreal cx = inner.left() + (f.sweep + 1) / 2 * (inner.width() - bandW) + bandW / 2;
    p.translate(cx, inner.center().y());
    p.rotate(qRadiansToDegrees(kSweepTurn));
    QLinearGradient band(-bandW / 2, 0, bandW / 2, 0);
    band.setColorAt(0, QColor(255, 255, 255, 0));
    band.setColorAt(0.5, QColor(255, 255, 255, kSweepAlpha));
    band.setColorAt(1, QColor(255, 255, 255, 0));
    // Twice the panel's height, because the band is turned by about 20 degrees and its ends must
    // stay out of sight. In a panel 200 high with a half band of 56, the turned ends lie at least
    // 168 from the centre, well past the edge at 100.
    const QRectF sweep(-bandW / 2, -inner.height(), bandW, 2 * inner.height());
    vipsprites::inBands(p, sweep, [&] { p.fillRect(sweep, band); });
    p.restore();

    // The content: the medallion at the reading start (right), the name and ribbon beside it.
    const QPixmap content = plaqueContent(dpr);
    const QSizeF contentSize = content.deviceIndependentSize();
    const QSizeF natural(kMedallion + kMedallionGap + contentSize.width(),
                         std::max(kMedallion, contentSize.height()));
    const QRectF avail = inner.adjusted(kPadX, kPadY, -kPadX, -kPadY);
    if (avail.width() <= 0 || avail.height() <= 0)
        return;
    // Shrinks to fit but never enlarges. Natural 532 by 168 in 500 by 140 gives the smaller of
    // 0.94 and 0.83, so it is drawn about 443 by 140.
    const qreal k =
        std::min({1.0, avail.width() / natural.width(), avail.height() / natural.height()});
    const QSizeF drawn = natural * k;
    const QRectF area(avail.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
    p.save();
    p.setClipPath(clip);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The medallion's scale grows it about its own centre, while its place in the row keeps the
    // size kMedallion * k, so the name and ribbon stay still during the pulse.
    const qreal m = kMedallion * k * f.medallionScale;
    const QPointF medallionCentre(area.right() - kMedallion * k / 2, area.center().y());
    const QRectF medallionBox(medallionCentre - QPointF(m / 2, m / 2), QSizeF(m, m));
    const QPixmap medallionPicture = medallion(dpr);
    vipsprites::inBands(p, medallionBox, [&] {
        // The source rectangle counts the pixmap's own pixels, hence the factor dpr, while the
        // target is in logical units.
        p.drawPixmap(medallionBox, medallionPicture,
                     QRectF(QPointF(0, 0), QSizeF(kMedallion, kMedallion) * dpr));
    });
    const QSizeF c = contentSize * k;
    const QRectF contentBox(QPointF(area.left(), area.center().y() - c.height() / 2), c);
    vipsprites::inBands(p, contentBox,
                        [&] { p.drawPixmap(contentBox, content, QRectF(content.rect())); });
    p.restore();
}

void OwnerEntrance::paintPlaquePicture(QPainter &p, const QRectF &inner, qreal dpr)
{
    using namespace plaque;
    const QSize pixels = (inner.size() * dpr).toSize();
    // The movie works in device pixels, so both size and radius are scaled. The result is null
    // without a movie or when the movie gives no frame, and the plain fill takes its place,
    // rounded the same way.
    QPixmap picture = movie_ ? movie_->coverFrame(pixels, kInnerRadius * dpr, 1.0) : QPixmap();
    if (picture.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(inner, kInnerRadius, kInnerRadius);
        p.fillPath(clip, ui::argb(kNoPicture));
    } else {
        picture.setDevicePixelRatio(dpr);
        vipsprites::blit(p, inner.topLeft(), picture);
    }
    // The shade is the same for every role, so only the size and ratio are in the key.
    const QString key = QStringLiteral("entranceVignette|%1x%2|%3")
                            .arg(int(inner.width()))
                            .arg(int(inner.height()))
                            .arg(dpr);
    vipsprites::blit(p, inner.topLeft(), ui::cachedPixmap(key, inner.size(), dpr, [&](QPainter &q) {
                         const QRectF r(QPointF(), inner.size());
                         QPainterPath clip;
                         clip.addRoundedRect(r, kInnerRadius, kInnerRadius);
                         // Darkest in the middle, behind the medallion and name, and clear towards
                         // the ends. The radius follows the shorter side: in a panel of 600 by 200
                         // it is 190, and everything farther from the centre stays unshaded.
                         QRadialGradient vignette(r.center(), kVignetteRadius *
                                                                  std::min(r.width(), r.height()));
                         vignette.setColorAt(0, ui::argb(kVignetteIn));
                         vignette.setColorAt(0.5, ui::argb(kVignetteMid));
                         // The same red, green and blue as the other two stops, at zero alpha, so
                         // the shade fades out without changing its tint.
                         vignette.setColorAt(1, QColor(8, 3, 20, 0));
                         q.setRenderHint(QPainter::Antialiasing);
                         q.fillPath(clip, vignette);
                     }));
}

void OwnerEntrance::mouseReleaseEvent(QMouseEvent *event)
{
    // tappable() also makes sure that onOpenProfile_ is set; calling an empty std::function would
    // throw. The account value is handed over as the event gave it, whatever its JSON type.
    if (tappable() && event->button() == Qt::LeftButton)
        onOpenProfile_(event_.value(QStringLiteral("accountId")));
}

} // namespace tilmo
