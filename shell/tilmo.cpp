/*
 * Sets up the process, builds the root window and paints the product mark. main() applies the
 * process-wide settings first and then creates the root, whose constructor pushes the splash as
 * the first route. A change of look takes a picture of the window, applies the change beneath it
 * and fades the picture out, whether a caller or a system theme event asked for it. The mark
 * measures and paints itself from the same two text descriptions, so its size hint and its drawing
 * agree.
 */
#include "shell/tilmo.h"

#include "platform/base/assets.h"
#include "platform/base/memory.h"
#include "platform/ui/animation_controller.h"
#include "platform/ui/navigator.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "shell/splash.h"
#include "shell/theme.h"

#include <QApplication>
#include <QLayout>
#include <QPainter>
#include <QPointer>

namespace tilmo {

namespace brand {
constexpr qreal kWordSize = 32;
constexpr int kWordWeight = 800;
constexpr quint32 kWordColor = 0xFFE6EAFF;
constexpr quint32 kWordGlow = palette::kMagentaGlow;
constexpr qreal kWordGlowBlur = 12;
constexpr qreal kGap = 10;
constexpr qreal kSloganSize = 29;
constexpr int kSloganWeight = 800;
constexpr quint32 kSloganColor = palette::kAccent;
constexpr quint32 kSloganGlow = 0xFF7545DF;
constexpr qreal kSloganGlowBlur = 8;
const char *const kSlogan = "عيش تيلمو";

ui::GlowText word()
{
    return {QStringLiteral("TILMO"), theme::orbitron(kWordSize, kWordWeight),
            ui::argb(kWordColor),    ui::argb(kWordGlow),
            kWordGlowBlur,           0};
}
ui::GlowText slogan()
{
    return {QString::fromUtf8(kSlogan),
            theme::cairo(kSloganSize, kSloganWeight),
            ui::argb(kSloganColor),
            ui::argb(kSloganGlow),
            kSloganGlowBlur,
            0};
}
} // namespace brand

void Tilmo::applyAppSettings(QApplication &app)
{
    static bool applied = false;
    if (applied)
        return;
    // Set before the work below, so that a second call returns at once, even one made from within
    // these steps.
    applied = true;
    tuneAllocator();
    interpretRegularExpressions();
    app.setApplicationDisplayName(QString());
    app.setApplicationName(QString::fromUtf8(theme::kApplicationTitle));
    loadBundledFonts();
    theme::apply(app);
}

Tilmo::Tilmo(QWidget *parent)
    : ui::AppFrame(parent)
{
    setObjectName(QStringLiteral("Tilmo"));
    // The fill and the palette belong together: one makes the widget paint its background, the
    // other gives that background the scaffold colour.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::argb(theme::kScaffold));
    setPalette(pal);
    navigator()->pushRoute(new Splash, ui::Transition::none());
}

void Tilmo::animateLookChange(const std::function<void()> &change)
{
    // The picture has to be taken before change() runs, or the veil would show the new look. A
    // hidden window has nothing to fade from and gets no veil.
    QPointer<ThemeVeil> veil = isVisible() ? new ThemeVeil(grab(), this) : nullptr;
    change();
    if (!veil)
        return;
    // The controller is a child of the veil, so deleting the veil on completion, or with its
    // window, ends the animation too.
    auto *fade = new ui::AnimationController(theme::kThemeAnimation, veil);
    connect(fade, &ui::AnimationController::ticked, veil, [veil](double v) {
        veil->setOpacity(1.0 - v); // linear
    });
    connect(fade, &ui::AnimationController::completed, veil, &QObject::deleteLater);
    fade->forward();
}

void Tilmo::changeEvent(QEvent *event)
{
    ui::AppFrame::changeEvent(event);
    // If laying the look raises another ThemeChange while this one is being handled, the flag
    // drops it instead of recursing.
    if (event->type() != QEvent::ThemeChange || relaying_)
        return;
    // There is no light theme: whatever the system now prefers, the dark one is laid again.
    relaying_ = true;
    animateLookChange([] { theme::applyLook(*qApp); });
    relaying_ = false;
}

ThemeVeil::ThemeVeil(QPixmap before, QWidget *parent)
    : QWidget(parent)
    , before_(std::move(before))
{
    setObjectName(QStringLiteral("themeVeil"));
    // Clicks during the fade reach the widgets underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(parent->rect());
    raise();
    show();
}

void ThemeVeil::setOpacity(qreal opacity)
{
    opacity_ = opacity;
    update();
}

void ThemeVeil::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(opacity_);
    p.drawPixmap(rect(), before_);
}

TilmoBrand::TilmoBrand(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSizeF TilmoBrand::naturalSize()
{
    const QSizeF a = ui::glowTextSize(brand::word());
    const QSizeF b = ui::glowTextSize(brand::slogan());
    return {a.width() + brand::kGap + b.width(), std::max(a.height(), b.height())};
}

QSize TilmoBrand::sizeHint() const
{
    return naturalSize().toSize();
}

qreal TilmoBrand::scaleFor(QSizeF natural, QSizeF box)
{
    if (natural.isEmpty())
        return 1.0;
    // The tighter side decides: a 300 x 40 mark in a 150 x 60 box gives min(1, 0.5, 1.5) = 0.5.
    return std::min({1.0, box.width() / natural.width(), box.height() / natural.height()});
}

void TilmoBrand::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF natural = naturalSize();
    const qreal s = scaleFor(natural, size());
    if (s <= 0)
        return;
    // Centres the scaled mark. In the 150 x 60 box above it is drawn at 150 x 20, so the origin
    // moves by (0, 20).
    p.translate((width() - natural.width() * s) / 2, (height() - natural.height() * s) / 2);
    p.scale(s, s);
    const auto word = brand::word();
    const auto slogan = brand::slogan();
    const QSizeF a = ui::glowTextSize(word);
    const QSizeF b = ui::glowTextSize(slogan);
    // The row follows the text direction: in right-to-left screens the product word is on the
    // right.
    const bool rtl = ui::isRtl(this);
    // With a word 100 wide and a slogan 150 wide the row is 260: right to left, the slogan covers
    // 0 to 150 and the word starts at 160, which leaves the gap of 10.
    const qreal wordX = rtl ? natural.width() - a.width() : 0;
    const qreal sloganX = rtl ? 0 : a.width() + brand::kGap;
    ui::drawGlowText(p, QPointF(wordX, (natural.height() - a.height()) / 2), word);
    ui::drawGlowText(p, QPointF(sloganX, (natural.height() - b.height()) / 2), slogan);
}

void main(QWidget *view)
{
    Tilmo::applyAppSettings(*qApp);
    auto *root = new Tilmo(view);
    // A layout keeps the root at the view's size; without one the root gets that size just once,
    // here.
    if (view->layout())
        view->layout()->addWidget(root);
    else
        root->setGeometry(view->rect());
    root->show();
}

} // namespace tilmo
