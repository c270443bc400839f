/*
 * Builds the top part of a VIP profile: cover, avatar, name, badges, details, counts and song
 * strip, and also the tab bar and the dialog about the packages. ProfileHeaderBlock reads the
 * record and the inputs while it is constructed and hands the values to small private widgets that
 * have no setters. Clicks leave through the HeaderActions callbacks. The name and the equaliser
 * repaint on the ticks of a shared animation controller, while the still parts paint through a
 * PaintCache. The avatar and its glow are outside the layout, so the block's resizeEvent places
 * and stacks them.
 */
#include "vip/vip_profile_header.h"

#include "platform/io/network_image.h"
#include "platform/ui/animation_controller.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/fonts.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "vip/vip_avatar.h"
#include "vip/vip_entry_banner.h"
#include "vip/vip_profile_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tilmo::vipprofile {

namespace {

constexpr int kTopRowInset = 12;
constexpr int kTopButton = 40;
constexpr int kTopIcon = 20;
// Share of the cover's height that stays fully opaque before the fade begins.
constexpr qreal kCoverSolidUntil = 0.58;
constexpr qreal kAvatarGlowAlpha = 0.65;
// Blur and spread also set how far the glow's widget reaches past the avatar in
// ProfileHeaderBlock::resizeEvent.
constexpr qreal kAvatarGlowBlur = 28;
constexpr qreal kAvatarGlowSpread = 2;

constexpr int kDetailsSide = 16;
// Goes into the name's font, its shimmer style and its shadow alike; with different values the
// shadow's letters would drift away from the letters above them.
constexpr qreal kNameSpacing = 0.8;
constexpr qreal kNameLineHeight = 1.15;
constexpr qreal kNameGlowBlur = 20;
constexpr quint32 kNameShadow = 0xCC000000;
constexpr qreal kNameShadowBlur = 6;
constexpr qreal kNameShadowDy = 2;
constexpr int kRowGap = 8;
constexpr int kRowLineGap = 6;

constexpr quint32 kPillFill = palette::kHover; // white at 8 %
constexpr qreal kPillBorderAlpha = 0.35;
constexpr quint32 kLikedFrom = palette::kCrimson;
constexpr quint32 kLikedTo = 0xFFFB7185;
constexpr qreal kUnlikedToAlpha = 0.25;

constexpr quint32 kBioColor = palette::kTextSecondary; // white at 70 %
constexpr qreal kChipBorderAlpha = 0.42;
constexpr qreal kQuoteBorderAlpha = 0.55;

constexpr quint32 kStatMic = 0xFF38BDF8;
constexpr quint32 kStatLikes = 0xFFF43F5E;
constexpr quint32 kStatBans = 0xFFEF4444;
constexpr quint32 kStatClean = 0xFF10B981;
constexpr int kStatGap = 8;
constexpr int kStatBadge = 30;
constexpr qreal kStatRadius = 16;
constexpr qreal kStatBorder = 1.2;
constexpr quint32 kStatLabel = palette::kTextSecondary;
constexpr const char *kClean = "نظيف ✓";
// statValueText recognises the ban count by this very text, so the label and the comparison must
// keep using the one constant.
constexpr const char *kBansLabel = "الحظر";

constexpr int kSongButton = 40;
constexpr int kBarWidth = 3;
constexpr qreal kBarGap = 1.5;
constexpr int kBarIdle = 6;
constexpr quint32 kBarIdleColor = 0x4DFFFFFF; // white at 30 %
// As high as the tallest dancing bar: 14 + 8 in Equaliser::barHeight.
constexpr int kBarBoxHeight = 22;

constexpr int kTabBarHeight = 46;
constexpr qreal kTabIndicator = 3;
constexpr quint32 kTabIdle = 0x8AFFFFFF; // white at 54 %

constexpr quint32 kDialogFill = 0xFF0E111D;
constexpr quint32 kPackagesTitle = palette::kGold;

QColor alpha(const QColor &c, qreal a)
{
    return ui::withAlpha(c, a);
}

// The cover: the picture, or the palette's gradient, fading out towards its bottom.
class Cover : public QWidget
{
public:
    Cover(QString url, const TilmoVipPalette &palette, QWidget *parent)
        : QWidget(parent)
        , url_(std::move(url))
        , palette_(palette)
    {
        // Presses on the cover pass to the widget beneath as if the cover were not there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The picture can arrive after the first paint. The signal comes from one shared store and
        // names the address that settled, so other addresses are ignored; without an address there
        // is nothing to wait for.
        if (!url_.isEmpty())
            connect(&NetworkImages::instance(), &NetworkImages::settled, this,
                    [this](const QString &u) {
                        if (u == url_)
                            update();
                    });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Asked for at each paint: as long as the pixmap is null the gradient stands in, and the
        // repaint after settled picks up the picture.
        const QPixmap picture = url_.isEmpty() ? QPixmap() : NetworkImages::instance().image(url_);
        // The key tells the two drawings apart, so a cached gradient is not taken for the picture
        // once that has arrived.
        cache_.draw(this, picture.isNull() ? QStringLiteral("none") : QStringLiteral("picture"),
                    [&](QPainter &p) {
                        p.setRenderHint(QPainter::SmoothPixmapTransform);
                        if (!picture.isNull()) {
                            ui::drawCover(p, rect(), picture);
                        } else {
                            QLinearGradient g(rect().topRight(), rect().bottomLeft());
                            const int n = int(palette_.cardGradient.size());
                            // The colours are spread evenly: three of them land at 0, 0.5 and 1. A
                            // single colour goes to 0, which also avoids dividing by n - 1 = 0.
                            for (int i = 0; i < n; ++i)
                                g.setColorAt(n == 1 ? 0 : qreal(i) / (n - 1),
                                             palette_.cardGradient[i]);
                            p.fillRect(rect(), g);
                        }
                        // DestinationIn keeps what is already painted and multiplies it by the
                        // alpha of what follows, so the fade must come last and its black is never
                        // seen. On a cover 200 high the first 116 pixels stay solid, and the rest
                        // thins out to nothing at the bottom.
                        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                        QLinearGradient fade(0, 0, 0, height());
                        fade.setColorAt(0, Qt::black);
                        fade.setColorAt(kCoverSolidUntil, Qt::black);
                        fade.setColorAt(1, Qt::transparent);
                        p.fillRect(rect(), fade);
                    });
    }

private:
    QString url_;
    // A reference, not a copy: the palette has to outlive the widget.
    const TilmoVipPalette &palette_;
    PaintCache cache_;
};

// The avatar's glow, painted under the avatar widget.
class AvatarGlow : public QWidget
{
public:
    AvatarGlow(QColor glow, QWidget *parent)
        : QWidget(parent)
        , glow_(glow)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // In this widget's own coordinates. ProfileHeaderBlock::resizeEvent sets it together with the
    // geometry; until then it is empty.
    QRectF circle;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The circle's width is the key, so an avatar of another size gets a new drawing.
        cache_.draw(this, QString::number(circle.width()), [&](QPainter &p) {
            p.setRenderHint(QPainter::Antialiasing);
            // A corner radius of half the width turns the box shadow into a round one.
            ui::drawBoxShadow(p, circle, circle.width() / 2, alpha(glow_, kAvatarGlowAlpha),
                              kAvatarGlowBlur, {}, kAvatarGlowSpread);
        });
    }

private:
    QColor glow_;
    PaintCache cache_;
};

// Cover, avatar and top buttons in one box of the header's height; the avatar stands on the
// box's bottom edge and may reach over the cover.
class HeaderBox : public QWidget
{
public:
    HeaderBox(const VipProfileRecord &r, const HeaderInputs &in, const HeaderActions &actions,
              QWidget *parent)
        : QWidget(parent)
        , sizes_(headerSizes(in.wide))
    {
        const TilmoVipPalette &palette = r.palette();
        // The block's resizeEvent relies on this height, as it aligns the avatar with the box's
        // bottom edge.
        setFixedHeight(sizes_.headerHeight);
        // Created before the button row, so it lies beneath it from the start.
        cover_ = new Cover(r.coverUrl(in.baseUrl), palette, this);

        // The row is a widget with its own layout but is not in a layout of the box; that lets
        // resizeEvent lay it over the cover.
        top_ = new QWidget(this);
        auto *row = new QHBoxLayout(top_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        if (r.canEdit()) {
            ButtonLook look;
            look.gradient = {palette.gradStart, palette.gradEnd};
            look.glow = palette.glow;
            auto *edit = new GlowButton(QStringLiteral("auto_fix_high"),
                                        QString::fromUtf8("تعديل وتخصيص"), look, top_);
            edit->setObjectName(QStringLiteral("profileEdit"));
            QObject::connect(edit, &QAbstractButton::clicked, edit, actions.edit);
            row->addWidget(edit);
        }
        // Separates the edit button at the leading end from the song and close buttons at the
        // trailing end, and keeps those two there when there is no edit button.
        row->addStretch(1);
        if (!r.songUrl(in.baseUrl).isEmpty()) {
            // The icon shows the present state while the tooltip names what a click will do: a
            // playing song has the volume_up icon and a tooltip offering to mute it.
            auto *song = new ui::IconButton(
                in.songPlaying ? QStringLiteral("volume_up") : QStringLiteral("volume_off"),
                ui::IconButton::Look::Glass, kTopButton, kTopIcon, top_);
            song->setObjectName(QStringLiteral("profileSongButton"));
            song->setToolTip(in.songPlaying ? QString::fromUtf8("كتم أغنية البروفايل")
                                            : QString::fromUtf8("تشغيل أغنية البروفايل"));
            QObject::connect(song, &QAbstractButton::clicked, song, actions.toggleSong);
            row->addWidget(song);
        }
        auto *close = new ui::IconButton(QStringLiteral("close"), ui::IconButton::Look::Glass,
                                         kTopButton, kTopIcon, top_);
        close->setObjectName(QStringLiteral("profileClose"));
        QObject::connect(close, &QAbstractButton::clicked, close, actions.close);
        row->addWidget(close);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The cover leaves belowCover pixels free at the bottom, where the lower part of the
        // avatar stands clear of it.
        cover_->setGeometry(0, 0, width(), height() - sizes_.belowCover);
        const int topH = top_->sizeHint().height();
        // Inset on both sides: in a box 400 wide the row starts at 12 and is 376 wide.
        top_->setGeometry(kTopRowInset, kTopRowInset, width() - 2 * kTopRowInset, topH);
        top_->raise();
    }

private:
    HeaderSizes sizes_;
    Cover *cover_;
    QWidget *top_;
};

// The nickname in moving metallic letters; shrunk to the width when it is longer.
class ShimmerName : public QWidget
{
public:
    // Text, style and shadow are prepared once here. Measuring and painting both use style_, so
    // the size stored in textSize_ is that of the letters drawn later.
    ShimmerName(QString text, const TilmoVipPalette &palette, qreal size,
                ui::AnimationController *fx, QWidget *parent)
        : QWidget(parent)
        , text_(std::move(text))
        , colors_(vipMetallicColors(palette.code))
    {
        setObjectName(QStringLiteral("profileName"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        style_.font = ui::cairo(size, 900);
        style_.font.setLetterSpacing(QFont::AbsoluteSpacing, kNameSpacing);
        style_.letterSpacing = kNameSpacing;
        style_.lineHeight = kNameLineHeight;
        style_.glow = palette.glow;
        style_.glowBlur = kNameGlowBlur;
        shadow_.text = text_;
        shadow_.font = style_.font;
        shadow_.color = ui::argb(kNameShadow);
        shadow_.glow = ui::argb(kNameShadow);
        shadow_.glowBlur = kNameShadowBlur;
        shadow_.letterSpacing = kNameSpacing;
        textSize_ = TilmoMetallicShimmerText::size(text_, style_);
        // Painting is clipped to the widget, so 8 extra pixels leave some room around the centred
        // text for its glow and the lowered shadow.
        setFixedHeight(qCeil(textSize_.height()) + 8);
        // Only the shine moves: what it reaches is painted again, not the whole row.
        if (fx)
            connect(fx, &ui::AnimationController::ticked, this, [this] { update(shineReach()); });
        fx_ = fx;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (text_.isEmpty())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal scale = this->scale();
        // The origin moves to the middle before scaling, so name and shadow shrink about the same
        // point and stay centred. shineReach repeats this transform.
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(scale, scale);
        const QPointF topLeft(-textSize_.width() / 2, -textSize_.height() / 2);
        const QSizeF shadowSize = ui::glowTextSize(shadow_);
        // Drawn first, so that it lies under the letters. It is centred by its own size, as its
        // glow differs from the name's, and then moved 2 pixels down.
        ui::drawGlowText(
            p, QPointF(-shadowSize.width() / 2, -shadowSize.height() / 2 + kNameShadowDy), shadow_);
        // Without a controller the shine stands still at 0.
        TilmoMetallicShimmerText::paint(p, topLeft, text_, style_, colors_,
                                        fx_ ? fx_->value() : 0.0);
    }

private:
    // Shrinks but never enlarges: a text 400 wide in a widget 300 wide gives 0.75, in one 500 wide
    // it gives 1. The inner max keeps an empty text from dividing by zero.
    qreal scale() const { return std::min(1.0, width() / std::max(1.0, textSize_.width())); }
    // Where the moving letters and their glow can paint, in whole pixels.
    QRect shineReach() const
    {
        const QRectF reach = TilmoMetallicShimmerText::reach(text_, style_);
        const qreal s = scale();
        // Must follow paintEvent's transform, or a tick would repaint the wrong area. For a text
        // of 400 x 40 in a widget of 300 x 48 the scale is 0.75, so the text's corner lands at 150
        // - 200 * 0.75 = 0 and 24 - 20 * 0.75 = 9. The result is rounded outwards, widened by 2
        // pixels for soft edges and cut to the widget.
        const QPointF centre(width() / 2.0, height() / 2.0);
        const QPointF topLeft(-textSize_.width() / 2, -textSize_.height() / 2);
        return QRectF(centre + (topLeft + reach.topLeft()) * s, reach.size() * s)
                   .toAlignedRect()
                   .adjusted(-2, -2, 2, 2) &
               rect();
    }

    QString text_;
    QList<QColor> colors_;
    ShimmerTextStyle style_;
    ui::GlowText shadow_;
    QSizeF textSize_;
    // Turns null if the controller is destroyed first; paintEvent then falls back to 0.
    QPointer<ui::AnimationController> fx_;
};

// The large tier badge, enlarged about its centre.
class ScaledBadge : public QWidget
{
public:
    ScaledBadge(VipTier tier, qreal scale, QWidget *parent)
        : QWidget(parent)
        , tier_(tier)
        , scale_(scale)
    {
        setObjectName(QStringLiteral("profileBadge"));
        const QSizeF pill = TilmoVipBadge::pillSize(tier, VipBadgeVariant::Large);
        // A pill of 100 x 30 at scale 1.5 gives a widget of 154 x 49. The 4 extra pixels leave 2
        // on each side, since the badge is painted centred.
        setFixedSize(qCeil(pill.width() * scale) + 4, qCeil(pill.height() * scale) + 4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF pill = TilmoVipBadge::pillSize(tier_, VipBadgeVariant::Large);
        // Scaling comes after the move to the middle, so the badge grows evenly in all directions.
        // The offset below uses the unscaled size because the painter already scales it.
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(scale_, scale_);
        TilmoVipBadge::paint(p, QPointF(-pill.width() / 2, -pill.height() / 2), tier_,
                             VipBadgeVariant::Large);
    }

private:
    VipTier tier_;
    qreal scale_;
};

// An icon and a text on a pill; a text longer than the row wraps inside it, between words or
// anywhere inside a word longer than the line.
class InfoChip : public QWidget
{
public:
    InfoChip(QString icon, QString text, const TilmoVipPalette &palette, QWidget *parent)
        : QWidget(parent)
        , icon_(std::move(icon))
        , text_(std::move(text))
        , iconColor_(palette.gradStart)
        , border_(alpha(palette.accent, kChipBorderAlpha))
    {
        setFont(ui::cairo(12, 600));
        const QFontMetricsF fm(font());
        // The width at which the text fits on one line: an advance of 54.2 becomes 55, plus 46 for
        // icon, gaps and ends makes 101.
        natural_ = qCeil(fm.horizontalAdvance(text_)) + kChrome;
        lineHeight_ = qCeil(fm.height()) + 2 * kPadY;
        // As wide as its text, and narrower when the row is.
        QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    QString text() const { return text_; }
    QSize sizeHint() const override { return {natural_, lineHeight_}; }
    // Room for about four characters beside the icon, but not more than the natural width, so a
    // very short text does not ask for more than it needs.
    QSize minimumSizeHint() const override
    {
        return {std::min(natural_, kChrome + 4 * QFontMetrics(font()).averageCharWidth()),
                lineHeight_};
    }
    bool hasHeightForWidth() const override { return true; }
    // At the natural width or wider the chip is one line high. Below that the text is wrapped in
    // what is left beside the icon: a wrapped text 36 high gives 36 + 12 = 48. The result never
    // falls under the height of a single line.
    int heightForWidth(int width) const override
    {
        if (width >= natural_)
            return lineHeight_;
        return std::max(lineHeight_, qCeil(layoutFor(width - kChrome)) + 2 * kPadY);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Icon, text and colours are fixed at construction, so the key has nothing to tell apart.
        cache_.draw(this, QString(), [&](QPainter &p) {
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            QLinearGradient fill(box.topLeft(), box.bottomRight());
            fill.setColorAt(0, QColor(255, 255, 255, 26));
            fill.setColorAt(1, QColor(255, 255, 255, 8));
            p.setPen(QPen(border_, 1));
            p.setBrush(fill);
            // Taken from one line's height even when the chip is taller, so a single line has
            // round ends and a wrapped text sits in a box with corners of the same size.
            const qreal radius = std::min(box.height(), qreal(lineHeight_)) / 2;
            p.drawRoundedRect(box, radius, radius);
            const qreal iconSize = 16;
            const bool rtl = isRightToLeft();
            // The icon stands 12 pixels from the leading end. Both directions leave the text
            // width() - kChrome: in a chip 120 wide, right to left, the icon starts at 92 and the
            // text runs from 12 to 86, which is 74.
            const QRectF iconBox(rtl ? width() - 12 - iconSize : 12, (height() - iconSize) / 2,
                                 iconSize, iconSize);
            ui::drawIcon(p, iconBox, icon_, iconColor_);
            p.setPen(Qt::white);
            const QRectF textBox =
                rtl ? QRectF(12, 0, iconBox.left() - 6 - 12, height())
                    : QRectF(iconBox.right() + 6, 0, width() - 12 - iconBox.right() - 6, height());
            // The same test as in heightForWidth, so the text is drawn in the form its height was
            // reserved for.
            if (width() >= natural_) {
                p.drawText(textBox, Qt::AlignCenter, text_);
                return;
            }
            // Same width as in heightForWidth, which usually means the kept layout is used again.
            // The lines are then centred in the actual height.
            const qreal h = layoutFor(width() - kChrome);
            layout_->draw(&p, QPointF(textBox.left(), (height() - h) / 2));
        });
    }

private:
    // Icon, gaps and the pill's ends beside the text.
    static constexpr int kChrome = 16 + 6 + 24;
    static constexpr int kPadY = 6;

    // Wraps the text for `textWidth` and returns its height, keeping the last layout, since the
    // layout system may ask repeatedly before a paint. A chip narrower than its icon and gaps
    // would give a width of zero or less, which is raised to 1.
    qreal layoutFor(int textWidth) const
    {
        textWidth = std::max(1, textWidth);
        if (!layout_ || textWidth != layoutWidth_) {
            layout_ = std::make_unique<QTextLayout>(text_, font());
            layoutHeight_ = layOutWrapped(*layout_, textWidth, Qt::AlignHCenter, layoutDirection());
            layoutWidth_ = textWidth;
        }
        return layoutHeight_;
    }

    QString icon_;
    QString text_;
    QColor iconColor_;
    QColor border_;
    int natural_ = 0;
    int lineHeight_ = 0;
    // Mutable because the const heightForWidth fills it. layoutWidth_ starts at -1, a width that
    // layoutFor never uses after its clamp.
    mutable std::unique_ptr<QTextLayout> layout_;
    mutable int layoutWidth_ = -1;
    mutable qreal layoutHeight_ = 0;
    PaintCache cache_;
};

// One count of the profile: icon badge, value and label under each other on a tinted box. The box
// is drawn kGlow pixels inside the widget so that its shadow has somewhere to go.
class StatBox : public QWidget
{
public:
    StatBox(QString label, QString value, QString icon, QColor color, const HeaderSizes &s,
            QWidget *parent)
        : QWidget(parent)
        , label_(std::move(label))
        , value_(std::move(value))
        , icon_(std::move(icon))
        , color_(color)
        , valueFont_(ui::cairo(s.statValueSize, 800))
        , labelFont_(ui::cairo(10.5, 600))
        , padY_(s.statPadY)
        , valueSize_(s.statValueSize)
    {
        setObjectName(QStringLiteral("profileStat"));
        // Label and value are painted rather than held in child labels, so assistive tools learn
        // them from here.
        setAccessibleName(label_ + QLatin1Char(' ') + value_);
        // Adds up the same steps that paintEvent walks down, so the two must change together. With
        // a padding of 11 and text heights of 20 and 16 it is 22 + 30 + 4 + 20 + 2 + 16 = 94, and
        // 102 with the glow margins.
        const int h = padY_ * 2 + kStatBadge + 4 + QFontMetrics(valueFont_).height() + 2 +
                      QFontMetrics(labelFont_).height();
        setFixedHeight(h + 2 * kGlow);
        setMinimumWidth(40);
    }
    QString value() const { return value_; }
    QColor color() const { return color_; }
    // Public because ProfileHeaderBlock subtracts this margin from the gaps around and between the
    // boxes.
    static constexpr int kGlow = 4;

protected:
    void paintEvent(QPaintEvent *) override
    {
        cache_.draw(this, QString(), [&](QPainter &p) {
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF box = QRectF(rect()).adjusted(kGlow, kGlow, -kGlow, -kGlow);
            ui::drawBoxShadow(p, box, kStatRadius, alpha(color_, 0.26), 10);
            QLinearGradient fill(box.topLeft(), box.bottomLeft());
            fill.setColorAt(0, alpha(color_, 0.24));
            fill.setColorAt(0.5, alpha(color_, 0.07));
            fill.setColorAt(1, QColor(0, 0, 0, 89));
            p.setPen(QPen(alpha(color_, 0.68), kStatBorder));
            p.setBrush(fill);
            // A pen paints half its width to either side of the outline, so the outline moves in
            // by 0.6 to keep the border inside the box.
            p.drawRoundedRect(
                box.adjusted(kStatBorder / 2, kStatBorder / 2, -kStatBorder / 2, -kStatBorder / 2),
                kStatRadius, kStatRadius);
            // y is the top of the next part from here on: badge, then value, then label.
            qreal y = box.top() + padY_;
            const QRectF badge(box.center().x() - kStatBadge / 2.0, y, kStatBadge, kStatBadge);
            ui::drawBoxShadow(p, badge, kStatBadge / 2.0, alpha(color_, 0.45), 8);
            p.setPen(Qt::NoPen);
            p.setBrush(alpha(color_, 0.22));
            p.drawEllipse(badge);
            ui::drawIcon(p, badge.adjusted(7, 7, -7, -7), icon_, color_);
            y = badge.bottom() + 4;
            // One line, shrunk to fit the box.
            QFont vf = valueFont_;
            // A value 80 wide with 60 of room is drawn at 60 / 80 of its size, so 14 becomes 10.5.
            // Values that fit keep their size.
            const qreal room = box.width() - 8;
            const qreal natural = QFontMetricsF(vf).horizontalAdvance(value_);
            if (natural > room && natural > 0)
                ui::setPixelSizeF(vf, valueSize_ * room / natural);
            p.setFont(vf);
            p.setPen(Qt::white);
            // Measured with the unshrunk font, so the labels of neighbouring boxes stay on one
            // line even when one value had to be made smaller.
            const qreal vh = QFontMetricsF(valueFont_).height();
            p.drawText(QRectF(box.left(), y, box.width(), vh), Qt::AlignCenter, value_);
            y += vh + 2;
            p.setFont(labelFont_);
            p.setPen(ui::argb(kStatLabel));
            p.drawText(QRectF(box.left(), y, box.width(), QFontMetricsF(labelFont_).height()),
                       Qt::AlignCenter, label_);
        });
    }

private:
    QString label_;
    QString value_;
    QString icon_;
    QColor color_;
    QFont valueFont_;
    QFont labelFont_;
    int padY_;
    qreal valueSize_;
    PaintCache cache_;
};

// Five bars that dance while the song plays.
class Equaliser : public QWidget
{
public:
    Equaliser(bool playing, QColor accent, ui::AnimationController *fx, QWidget *parent)
        : QWidget(parent)
        , playing_(playing)
        , accent_(accent)
        , fx_(fx)
    {
        setObjectName(QStringLiteral("profileEqualiser"));
        // Five bars of 3 with 1.5 on both sides of each: 5 * 6 = 30 wide.
        setFixedSize(qCeil(5 * (kBarWidth + 2 * kBarGap)), kBarBoxHeight);
        // Resting bars do not change, so they are not connected to the ticks and cost no repaints.
        if (fx && playing)
            connect(fx, &ui::AnimationController::ticked, this, [this] { update(); });
    }
    // The absolute sine runs from 0 to 1, so a dancing bar is between 8 and 22 high; resting bars
    // are all 6. The shift of 1.1 per bar keeps neighbours out of step: at t = 0 bar 0 is 8 high
    // and bar 1 about 20.5. From t = 0 to t = 1 the sine makes six full turns and ends where it
    // began, so a restart at 0 shows no jump.
    static qreal barHeight(int i, double t, bool playing)
    {
        return playing ? std::abs(std::sin(t * std::numbers::pi * 12 + i * 1.1)) * 14 + 8
                       : kBarIdle;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(playing_ ? accent_ : ui::argb(kBarIdleColor));
        const double t = fx_ ? fx_->value() : 0.0;
        for (int i = 0; i < 5; ++i) {
            const qreal h = barHeight(i, t, playing_);
            // Bar 0 starts at 1.5 and bar 4 at 25.5, ending at 28.5, which leaves the same 1.5 at
            // both ends of the 30 pixels.
            const qreal x = kBarGap + i * (kBarWidth + 2 * kBarGap);
            p.drawRoundedRect(QRectF(x, (height() - h) / 2, kBarWidth, h), 3, 3);
        }
    }

private:
    bool playing_;
    QColor accent_;
    QPointer<ui::AnimationController> fx_;
};

// A round play button filled with the palette's gradient. Only its look is round: QAbstractButton
// takes clicks in the whole square.
class RoundGradientButton : public QAbstractButton
{
public:
    RoundGradientButton(QString icon, const TilmoVipPalette &palette, QWidget *parent)
        : QAbstractButton(parent)
        , icon_(std::move(icon))
        , palette_(palette)
    {
        setFixedSize(kSongButton, kSongButton);
        setCursor(Qt::PointingHandCursor);
    }
    QString iconName() const { return icon_; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, palette_.gradStart);
        g.setColorAt(1, palette_.gradEnd);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        ui::drawIcon(p, QRectF(rect()).adjusted(9, 9, -9, -9), icon_, Qt::black);
    }

private:
    QString icon_;
    // Kept by reference and read at each paint, so the palette must outlive the button.
    const TilmoVipPalette &palette_;
};

// Builds the strip with play button, title and equaliser. It does not check for a song itself; the
// caller adds it only when the record has a song address.
QWidget *songStrip(const VipProfileRecord &r, const HeaderInputs &in, const HeaderActions &actions,
                   QWidget *parent)
{
    const TilmoVipPalette &palette = r.palette();
    auto *strip = new QFrame(parent);
    strip->setObjectName(QStringLiteral("profileSongStrip"));
    // The id selector keeps border and fill on the strip itself and off the labels inside it.
    strip->setStyleSheet(QStringLiteral("#profileSongStrip{background:rgba(255,255,255,15);"
                                        "border:1px solid %1; border-radius:16px;}")
                             .arg(ui::css(alpha(palette.accent, 0.35))));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    auto *play = new RoundGradientButton(
        in.songPlaying ? QStringLiteral("pause") : QStringLiteral("play_arrow"), palette, strip);
    play->setObjectName(QStringLiteral("profileSongPlay"));
    // The same callback as the song button over the cover, so both switch the one song.
    QObject::connect(play, &QAbstractButton::clicked, play, actions.toggleSong);
    row->addWidget(play);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(textLabel(QString::fromUtf8("موسيقى البروفايل"), ui::cairo(10, 600),
                               alpha(Qt::white, 0.6), strip, false,
                               Qt::AlignLeading | Qt::AlignVCenter));
    auto *title = new ui::ElidedLabel(strip);
    title->setObjectName(QStringLiteral("profileSongTitle"));
    title->setLook(ui::cairo(13, 800), Qt::white);
    // A song without a title gets a general wording, so the line under the caption is never empty.
    title->setText(r.songTitle().isEmpty() ? QString::fromUtf8("مقطع صوتي") : r.songTitle());
    texts->addWidget(title);
    row->addLayout(texts, 1);
    row->addWidget(new Equaliser(in.songPlaying, palette.accent, in.fx, strip));
    return strip;
}

} // namespace

// The values are matched to the fields of HeaderSizes by position, so reordering that struct would
// hand them to other fields without an error wherever the types allow it.
HeaderSizes headerSizes(bool wide)
{
    return wide ? HeaderSizes{255, 64, 216, 42, 1.24, 14, 11}
                : HeaderSizes{200, 44, 156, 34, 1.14, 13, 7};
}

// A ban count of 0 reads as the word for a clean record. Another count stays a number even at
// zero: 0 likes gives "0", and 3 bans give "3".
QString statValueText(const QString &label, int value)
{
    if (label == QString::fromUtf8(kBansLabel) && value == 0)
        return QString::fromUtf8(kClean);
    return QString::number(value);
}

ProfileHeaderBlock::ProfileHeaderBlock(const VipProfileRecord &r, const HeaderInputs &in,
                                       HeaderActions actions, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("profileHeaderBlock"));
    setAttribute(Qt::WA_TranslucentBackground);
    const HeaderSizes s = headerSizes(in.wide);
    const TilmoVipPalette &palette = r.palette();
    const VipTier tier = r.tierValue();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Just this box and the details below go into the column. Glow and avatar are plain children,
    // because they overlap both and a layout would give them space of their own.
    column->addWidget(new HeaderBox(r, in, actions, this));
    // Kept for resizeEvent, which has neither the record nor the inputs at hand.
    headerHeight_ = s.headerHeight;
    glow_ = new AvatarGlow(palette.glow, this);
    auto *avatar =
        new TilmoVipAvatar(r.tier(), r.avatar(), r.customAvatarUrl(), in.baseUrl, s.avatar, this);
    avatar->setObjectName(QStringLiteral("profileAvatar"));
    // The avatar takes no clicks, so what it overlaps still gets them.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    avatar_ = avatar;

    auto *details = new QWidget(this);
    details_ = details;
    auto *d = new QVBoxLayout(details);
    d->setContentsMargins(kDetailsSide, 0, kDetailsSide, 0);
    // No general spacing: optional parts add their gap along with themselves, so a missing part
    // leaves no hole.
    d->setSpacing(0);
    column->addWidget(details);

    d->addWidget(new ShimmerName(r.nickname(), palette, s.nameSize, in.fx, details));

    d->addSpacing(8);
    auto *badges = new QWidget(details);
    auto *badgeRow = new FlowRow(kRowGap, kRowLineGap, true, badges);
    if (tier != VipTier::None)
        badgeRow->addWidget(new ScaledBadge(tier, s.badgeScale, badges));
    // The remaining days appear for these two tiers alone; other tiers show the badge without
    // them.
    if (tier == VipTier::King || tier == VipTier::Queen) {
        auto *days = textLabel(QString::fromUtf8("متبقي ") + QString::number(r.daysRemaining()) +
                                   QString::fromUtf8(" يوم"),
                               ui::cairo(12, 700), Qt::white, badges, false);
        days->setObjectName(QStringLiteral("profileDays"));
        days->setStyleSheet(QStringLiteral("color:white; background:%1; border:1px solid %2; "
                                           "border-radius:13px; padding:4px 12px;")
                                .arg(ui::css(kPillFill))
                                .arg(ui::css(alpha(palette.accent, kPillBorderAlpha))));
        badgeRow->addWidget(days);
    }
    // Nobody is offered a like for their own profile.
    if (!r.isOwnProfile()) {
        // Decides the icon, the wording and the colours together. The count stands in brackets, as
        // in (12), and both it and the state are those of the record given at construction.
        const bool liked = r.hasLiked();
        ButtonLook look;
        look.text = Qt::white;
        look.radius = 18;
        if (liked) {
            look.gradient = {ui::argb(kLikedFrom), ui::argb(kLikedTo)};
            look.glow = ui::argb(kLikedFrom);
        } else {
            look.gradient = {palette.badgeBg, alpha(palette.gradStart, kUnlikedToAlpha)};
            look.glow = palette.gradStart;
        }
        const QString text =
            (liked ? QString::fromUtf8("أعجبني (") : QString::fromUtf8("إعجاب (")) +
            QString::number(r.likes()) + QLatin1Char(')');
        auto *like =
            new GlowButton(liked ? QStringLiteral("favorite") : QStringLiteral("favorite_border"),
                           text, look, badges);
        like->setObjectName(QStringLiteral("profileLike"));
        QObject::connect(like, &QAbstractButton::clicked, like, actions.like);
        badgeRow->addWidget(like);
    }
    d->addWidget(badges);

    // The raw field decides whether the part appears at all; the text shown comes from the
    // accessor.
    if (!profileBlank(r.value(QStringLiteral("bio")))) {
        d->addSpacing(10);
        auto *bio = new WrappedText(r.bio(), ui::cairo(13, 500), ui::argb(kBioColor), details);
        bio->setObjectName(QStringLiteral("profileBio"));
        d->addWidget(bio);
    }

    d->addSpacing(10);
    auto *chips = new QWidget(details);
    chips->setObjectName(QStringLiteral("profileChips"));
    auto *chipRow = new FlowRow(kRowGap, kRowLineGap, true, chips);
    // A chip is made only for a field that has something in it. The row itself is added in any
    // case, so with no chips it stays in the column empty.
    if (!profileBlank(r.value(QStringLiteral("country"))))
        chipRow->addWidget(new InfoChip(QStringLiteral("public"), r.country(), palette, chips));
    if (const std::optional<QString> age = r.age())
        chipRow->addWidget(
            new InfoChip(QStringLiteral("cake"), *age + QString::fromUtf8(" سنة"), palette, chips));
    if (!profileBlank(r.value(QStringLiteral("job"))))
        chipRow->addWidget(new InfoChip(QStringLiteral("work"), r.job(), palette, chips));
    d->addWidget(chips);

    if (!profileBlank(r.value(QStringLiteral("quote")))) {
        d->addSpacing(10);
        QFont italic = ui::cairo(13, 600);
        italic.setItalic(true);
        auto *quote =
            new WrappedText(QString::fromUtf8("❝ ") + r.quote() + QString::fromUtf8(" ❞"), italic,
                            palette.lightText, details,
                            WrappedText::Box{QColor(255, 255, 255, 10),
                                             alpha(palette.accent, kQuoteBorderAlpha), 14, 10});
        quote->setObjectName(QStringLiteral("profileQuote"));
        d->addWidget(quote);
    }

    // The offer speaks of a card like this one, so it needs somebody else's profile that has a
    // tier.
    if (!r.isOwnProfile() && tier != VipTier::None) {
        d->addSpacing(10);
        ButtonLook look;
        look.gradient = {palette.gradStart, palette.gradEnd};
        look.glow = alpha(palette.glow, 0.45);
        auto *offer =
            new GlowButton(QStringLiteral("workspace_premium"),
                           QString::fromUtf8("احصل على كارت VIP مثل هذا ✨"), look, details);
        offer->setObjectName(QStringLiteral("profileVipOffer"));
        QObject::connect(offer, &QAbstractButton::clicked, offer, actions.vipCard);
        d->addWidget(offer, 0, Qt::AlignHCenter);
    }

    // The boxes carry a glow margin of 4 at their top, so 10 here makes the visible gap 14.
    d->addSpacing(14 - StatBox::kGlow);
    auto *stats = new QHBoxLayout;
    // 8 - 2 * 4 = 0: the margins of two neighbouring boxes already add up to the gap of 8.
    stats->setSpacing(kStatGap - 2 * StatBox::kGlow);
    const int bans = r.bans();
    const QString bansLabel = QString::fromUtf8(kBansLabel);
    // The four boxes have the same stretch, so they share the row's width evenly.
    stats->addWidget(new StatBox(QString::fromUtf8("المشاهدات"), QString::number(r.views()),
                                 QStringLiteral("visibility"), palette.gradStart, s, details),
                     1);
    stats->addWidget(new StatBox(QString::fromUtf8("المايك"), QString::number(r.micTalks()),
                                 QStringLiteral("mic"), ui::argb(kStatMic), s, details),
                     1);
    stats->addWidget(new StatBox(QString::fromUtf8("اللايكات"), QString::number(r.likes()),
                                 QStringLiteral("favorite"), ui::argb(kStatLikes), s, details),
                     1);
    // Wording and colour both turn on the count being zero: the word in green, or a number in red.
    stats->addWidget(new StatBox(bansLabel, statValueText(bansLabel, bans), QStringLiteral("gavel"),
                                 ui::argb(bans == 0 ? kStatClean : kStatBans), s, details),
                     1);
    d->addLayout(stats);

    // The same condition as for the song button over the cover, so the two appear together.
    if (!r.songUrl(in.baseUrl).isEmpty()) {
        d->addSpacing(12);
        d->addWidget(songStrip(r, in, actions, details));
    }
    d->addSpacing(12);
}

void ProfileHeaderBlock::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int a = avatar_->sizeHint().width();
    // Centred, with its lower edge on the header's lower edge: in a block 400 wide with a header
    // 255 high, an avatar of 150 lies at x 125 and y 105.
    const QRect box((width() - a) / 2, headerHeight_ - a, a, a);
    avatar_->setGeometry(box);
    // Only as large as the glow: what is painted over it is painted over it again.
    const int reach = int(std::ceil(2 * kAvatarGlowBlur + kAvatarGlowSpread)) + 2;
    // The reach is 2 * 28 + 2 + 2 = 60 on each side, so an avatar of 150 gets a glow widget 270
    // wide.
    const QRect glowBox = box.adjusted(-reach, -reach, reach, reach);
    glow_->setGeometry(glowBox);
    // Moved into the glow's own coordinates, which puts the circle at 60, 60. The cast holds
    // because the constructor creates glow_ as an AvatarGlow.
    static_cast<AvatarGlow *>(glow_)->circle = QRectF(box.translated(-glowBox.topLeft()));
    // The glow has to lie over the cover but under the name and badges, onto which it reaches.
    // Directly beneath details_ is that place, since the header box was created before both.
    glow_->stackUnder(details_);
    // Comes last, so that the avatar is above the glow and the details.
    avatar_->raise();
}

// Keeps a pointer to the palette and reads it when painting, so the palette must outlive the bar.
ProfileTabBar::ProfileTabBar(QStringList labels, int current, const TilmoVipPalette &palette,
                             QWidget *parent)
    : QWidget(parent)
    , labels_(std::move(labels))
    , current_(current)
    , palette_(&palette)
{
    setObjectName(QStringLiteral("profileTabBar"));
    setFixedHeight(kTabBarHeight);
    setFont(ui::cairo(13, 800));
    setCursor(Qt::PointingHandCursor);
}

QSize ProfileTabBar::sizeHint() const
{
    return {300, kTabBarHeight};
}

// Serves both painting and clicks, so what is seen is what is hit. Tabs get equal whole pixels:
// three tabs in 400 are 133 wide each, and right to left the first one starts at 400 - 133 = 267.
// With no labels the divisor is held at 1.
QRect ProfileTabBar::tabRect(int index) const
{
    const int n = std::max<int>(1, int(labels_.size()));
    const int w = width() / n;
    const int x = isRightToLeft() ? width() - (index + 1) * w : index * w;
    return QRect(x, 0, w, height());
}

void ProfileTabBar::paintEvent(QPaintEvent *)
{
    // Index and labels make up the key. They are joined with a null character so that "ab", "c"
    // and "a", "bc" do not give the same one.
    cache_.draw(this, QString::number(current_) + labels_.join(QChar(0)), [&](QPainter &p) {
        p.setFont(font());
        p.setLayoutDirection(layoutDirection());
        // A faint line along the whole bottom edge, painted first so that the current tab's
        // indicator covers it.
        p.fillRect(QRectF(0, height() - 1, width(), 1), QColor(255, 255, 255, 20));
        for (int i = 0; i < labels_.size(); ++i) {
            const QRect box = tabRect(i);
            p.setPen(i == current_ ? palette_->lightText : ui::argb(kTabIdle));
            p.drawText(box, Qt::AlignCenter, labels_[i]);
            // The indicator is 8 pixels short of the tab at both ends: 117 wide under a tab of
            // 133.
            if (i == current_)
                p.fillRect(QRectF(box.left() + 8, height() - kTabIndicator, box.width() - 16,
                                  kTabIndicator),
                           palette_->accent);
        }
    });
}

// Reports the tab under the pointer, including the one already current, and leaves current_ alone:
// reacting is up to the receiver of tabChosen. A release outside the tabs emits nothing.
void ProfileTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    for (int i = 0; i < labels_.size(); ++i) {
        if (tabRect(i).contains(event->position().toPoint())) {
            Q_EMIT tabChosen(i);
            return;
        }
    }
}

// Completes when the dialog has closed, or at once when there is no context or no overlay.
// `palette` is a reference and is read only before the wait; it should stay that way, as the
// caller's object may be gone while the coroutine is suspended.
QCoro::Task<> showVipPackagesDialog(QWidget *context, const TilmoVipPalette &palette)
{
    ui::Overlay *overlay = context ? ui::Overlay::of(context) : nullptr;
    if (!overlay)
        co_return;
    ui::PanelStyle style;
    style.fill = ui::argb(kDialogFill);
    style.border = palette.accent;
    style.borderWidth = 1.5;
    style.radius = 22;
    auto *frame = new SizedDialogFrame(style, QSize(440, 480));
    frame->setObjectName(QStringLiteral("vipPackagesDialog"));
    frame->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(22, 20, 22, 18);
    column->setSpacing(12);
    column->addWidget(textLabel(QString::fromUtf8("💎 باقات اشتراك VIP الفاخرة"), ui::cairo(17, 900),
                                ui::argb(kPackagesTitle), frame, true,
                                Qt::AlignLeading | Qt::AlignVCenter));
    auto *scroll = new QScrollArea(frame);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Clears the area's own background so that the panel's fill shows through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}") +
                          slimScrollBarRules());
    auto *texts = new QWidget(scroll);
    texts->setAttribute(Qt::WA_TranslucentBackground);
    auto *t = new QVBoxLayout(texts);
    t->setContentsMargins(0, 0, 0, 0);
    t->setSpacing(10);
    const Qt::Alignment lead = Qt::AlignLeading | Qt::AlignTop;
    t->addWidget(textLabel(QString::fromUtf8("احصل على هويتك الملكية المميزة داخل TILMO:"),
                           ui::cairo(13, 700), Qt::white, texts, true, lead));
    t->addWidget(textLabel(QString::fromUtf8("👑 KING VIP (للرجال — بلاتيني أزرق) أو 💎 QUEEN "
                                             "VIP (للبنات — روز جولد)"),
                           ui::cairo(13, 700), Qt::white, texts, true, lead));
    t->addWidget(textLabel(
        QString::fromUtf8("• كارت متحرك ومضيء في أعلى قائمة المتواجدين\n"
                          "• تاج ثلاثي الأبعاد مدمج على المايك وفي الشات\n"
                          "• دخلة أسطورية بالأجنحة عند دخول الغرفة\n"
                          "• بروفايل شخصي كامل (صورة، غلاف، معرض، بوستات، موسيقى تلقائية)\n"
                          "• 5 خلفيات سينمائية متحركة و4 خامات فاخرة تختارها بنفسك"),
        ui::cairo(12.5, 500), alpha(Qt::white, 0.85), texts, true, lead));
    t->addWidget(textLabel(QString::fromUtf8("للاشتراك والتفعيل الفوري تواصل مباشرة مع مالك "
                                             "التطبيق (APP OWNER) داخل الغرفة."),
                           ui::cairo(13, 800), ui::argb(kPackagesTitle), texts, true, lead));
    // Keeps the paragraphs at the top when they need less than the view's height.
    t->addStretch(1);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(texts);
    // Must follow setWidget, which switches the fill on; before it the call would have no effect.
    texts->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    auto *ok = new QPushButton(QString::fromUtf8("حسناً"), frame);
    ok->setObjectName(QStringLiteral("vipPackagesOk"));
    ok->setCursor(Qt::PointingHandCursor);
    ok->setStyleSheet(QStringLiteral("QPushButton{background:%1; color:black; border:none; "
                                     "border-radius:12px; padding:9px 22px; font-weight:900;}")
                          .arg(ui::css(kPackagesTitle)));
    // The frame is the connection's context as well as what the handler closes, so the handler
    // cannot run after the frame is gone.
    QObject::connect(ok, &QPushButton::clicked, frame,
                     [frame] { ui::Overlay::closeEntryOf(frame); });
    column->addWidget(ok, 0, Qt::AlignTrailing);
    ui::OverlayOptions options;
    options.maxWidth = 460;
    co_await overlay->show(frame, options);
}

} // namespace tilmo::vipprofile
