#include "shell/about_dialog.h"

#include "platform/base/assets.h"
#include "platform/base/bidi_text.h"
#include "platform/base/config.h"
#include "platform/ui/overlay.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "platform/ui/pixmap_cache.h"
#include "shell/theme.h"

#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace tilmo {

namespace about {
constexpr int kWidth = 410;
constexpr int kGlowMargin = 40; // room for the purple glow around the rim
constexpr int kEdgeSpace = 24;  // from the rim to the window's edges
// The logo artwork carries the slogan in its lower band (from this fraction of its height);
// here the slogan has its own picture below, so only the mark above that band is shown.
constexpr qreal kLogoMarkFraction = 262.0 / 400.0;
constexpr qreal kRim = 2.2;
constexpr qreal kRimRadius = 24;
constexpr qreal kPanelRadius = 22;
constexpr int kPadding = 22;
constexpr quint32 kRimStops[] = {0xFFFFF2B2, palette::kGoldDeep, 0xFFB87300, 0xFFFFD84D};
constexpr quint32 kGlow = 0x88A83DFF;
constexpr qreal kGlowBlur = 28;
constexpr quint32 kPanelTop = 0xF51C0C3D;
constexpr quint32 kPanelBottom = 0xFA0B051C;
constexpr int kLogoHeight = 78;
constexpr int kSloganGap = 4;
constexpr int kSloganHeight = 30;
constexpr int kChipGap = 10;
constexpr quint32 kChipText = palette::kGoldPale;
constexpr quint32 kChipBg = palette::kGoldHaze;
constexpr quint32 kChipBorder = palette::kGoldSoft;
constexpr int kChipRadius = 12;
constexpr qreal kChipSize = 13;
constexpr int kTextGap = 14;
constexpr quint32 kTextColor = 0xFFD6C8F5;
constexpr qreal kTextSize = 14;
constexpr qreal kLineHeight = 1.5;
constexpr int kButtonGap = 18;
constexpr int kButtonWidth = 150;
constexpr quint32 kButtonBg = palette::kGoldDeep;
constexpr quint32 kButtonFg = palette::kOnGold;
constexpr qreal kButtonSize = 15;
constexpr int kButtonRadius = 14;
constexpr const char *kVersionChip = "الإصدار v%1";
constexpr const char *kSentence = "منصة الدردشة الصوتية والغرف المباشرة للكمبيوتر والأندرويد "
                                  "بتجربة صوت نقية ونظام رتب وإشراف عادل.";
constexpr const char *kClose = "إغلاق";
} // namespace about

using namespace about;

namespace {

// A picture (its top `fraction`) scaled to a fixed height; an empty gap of that height
// when it is missing.
QLabel *picture(const char *key, int height, QWidget *parent, qreal fraction = 1.0)
{
    auto *l = new QLabel(parent);
    l->setObjectName(
        QString::fromLatin1(key).section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0) +
        QStringLiteral("Picture"));
    l->setAlignment(Qt::AlignCenter);
    l->setFixedHeight(height);
    QPixmap pm = assetPixmap(QString::fromLatin1(key));
    if (!pm.isNull() && fraction < 1.0)
        pm = pm.copy(0, 0, pm.width(), qRound(pm.height() * fraction));
    if (!pm.isNull())
        l->setPixmap(ui::scaledToHeight(pm, height, ui::devicePixelRatio(parent)));
    return l;
}

} // namespace

VeloraAboutPanel::VeloraAboutPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("VeloraAboutPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMaximumWidth(kWidth + 2 * kGlowMargin);
    auto *column = new QVBoxLayout(this);
    const int pad = kGlowMargin + int(kRim) + kPadding;
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(0);

    column->addWidget(picture("assets/identity/logo.png", kLogoHeight, this, kLogoMarkFraction));
    column->addSpacing(kSloganGap);
    column->addWidget(picture("assets/identity/slogan.png", kSloganHeight, this));
    column->addSpacing(kChipGap);

    auto *chip = new QLabel(
        bidi::rtlArgs(QString::fromUtf8(kVersionChip), {QString::fromLatin1(kAppVersion)}), this);
    chip->setObjectName(QStringLiteral("aboutVersion"));
    chip->setFont(theme::cairo(kChipSize, 800));
    column->addWidget(chip, 0, Qt::AlignHCenter);
    column->addSpacing(kTextGap);

    auto *sentence = new QLabel(this);
    sentence->setObjectName(QStringLiteral("aboutText"));
    sentence->setWordWrap(true);
    sentence->setAlignment(Qt::AlignCenter);
    sentence->setTextFormat(Qt::RichText);
    // A line height in pixels: a percentage would scale Cairo's own tall line spacing.
    sentence->setText(QStringLiteral("<div style=\"line-height:%1px;\">%2</div>")
                          .arg(qRound(kTextSize * kLineHeight))
                          .arg(QString::fromUtf8(kSentence).toHtmlEscaped()));
    sentence->setFont(theme::cairo(kTextSize, 400));
    column->addWidget(sentence);
    column->addSpacing(kButtonGap);

    auto *close = new QPushButton(QString::fromUtf8(kClose), this);
    close->setObjectName(QStringLiteral("aboutClose"));
    // The theme's filled button in the dialog's gold.
    close->setProperty("tilmoButton", QStringLiteral("filled"));
    theme::elevate(close);
    close->setCursor(Qt::PointingHandCursor);
    close->setFixedWidth(kButtonWidth);
    close->setFont(theme::cairo(kButtonSize, 900));
    connect(close, &QPushButton::clicked, this, [this] { ui::Overlay::closeEntryOf(this); });
    column->addWidget(close, 0, Qt::AlignHCenter);
}

QString VeloraAboutPanel::styleRules()
{
    return QStringLiteral(
               "QLabel#aboutVersion { color: %1; background: %2; border: 1px solid %3; "
               "border-radius: %4px; padding: 4px 12px; }"
               "QLabel#aboutText { color: %5; }"
               "QPushButton#aboutClose { background: %6; color: %7; border: none; "
               "border-radius: %8px; padding: 10px 0; font-size: %9px; font-weight: 900; }")
        .arg(theme::css(kChipText), theme::css(kChipBg), theme::css(kChipBorder))
        .arg(kChipRadius)
        .arg(theme::css(kTextColor), theme::css(kButtonBg), theme::css(kButtonFg))
        .arg(kButtonRadius)
        .arg(kButtonSize);
}

QSize VeloraAboutPanel::sizeHint() const
{
    const int w = kWidth + 2 * kGlowMargin;
    return {w, heightForWidth(w)};
}

void VeloraAboutPanel::mousePressEvent(QMouseEvent *event)
{
    // The glow margin belongs to the outside: a tap there closes like a tap on the barrier.
    const QRectF rim =
        QRectF(rect()).adjusted(kGlowMargin, kGlowMargin, -kGlowMargin, -kGlowMargin);
    if (!rim.contains(event->position())) {
        ui::Overlay::closeEntryOf(this);
        return;
    }
    QWidget::mousePressEvent(event);
}

void VeloraAboutPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF rim =
        QRectF(rect()).adjusted(kGlowMargin, kGlowMargin, -kGlowMargin, -kGlowMargin);
    ui::drawBoxShadow(p, rim, kRimRadius, ui::argb(kGlow), kGlowBlur);
    QLinearGradient gold(rim.topLeft(), rim.topRight());
    const int stops = int(std::size(kRimStops));
    for (int i = 0; i < stops; ++i)
        gold.setColorAt(qreal(i) / (stops - 1), ui::argb(kRimStops[i]));
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    p.drawRoundedRect(rim, kRimRadius, kRimRadius);
    const QRectF panel = rim.adjusted(kRim, kRim, -kRim, -kRim);
    QLinearGradient fill(panel.topLeft(), panel.bottomLeft());
    fill.setColorAt(0, ui::argb(kPanelTop));
    fill.setColorAt(1, ui::argb(kPanelBottom));
    // The panel's translucent fill must not let the gold rim show through.
    QPainterPath inner;
    inner.addRoundedRect(panel, kPanelRadius, kPanelRadius);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillPath(inner, fill);
}

void openVeloraAboutDialog(QWidget *context)
{
    ui::Overlay *overlay = ui::Overlay::of(context);
    if (!overlay)
        return;
    ui::OverlayOptions options;
    // The panel's glow margin may run past the window's edges: the rim keeps its 24 from them
    // on narrow windows too.
    options.margin = kEdgeSpace - kGlowMargin;
    overlay->open(new VeloraAboutPanel, options);
}

} // namespace tilmo
