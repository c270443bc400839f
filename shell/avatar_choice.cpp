/*
 * Lets the user choose a numbered avatar from a row of five faces or from a full grid in an
 * overlay dialog, both painted and hit-tested by hand. Numbers run from 1 to kCount, and the
 * carousel wraps round at both ends. A click in the carousel only emits a signal; the faces change
 * when setAvatar is called, which starts a cross-fade. Painting follows the animated size, while
 * hit testing goes by the resting size. In the dialog, a picked number travels from the grid's
 * signal to the overlay as the closing result.
 */
#include "shell/avatar_choice.h"

#include "platform/ui/animation_controller.h"
#include "platform/ui/clear_scroll.h"
#include "platform/ui/curves.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "platform/ui/panel_painter.h"
#include "platform/ui/pixmap_cache.h"
#include "shell/look_helpers.h"
#include "shell/theme.h"

#include <QConicalGradient>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tilmo {

namespace avatar {
// Carousel.
constexpr qreal kReservedWidth = 72;
// The five scales add up to 6.35 (1.95 + 2 * 1.25 + 2 * 0.95), so dividing by a little more leaves
// some width for gaps. A larger scale needs a larger divisor, or the row outgrows the widget.
constexpr qreal kBaseDivisor = 6.5;
constexpr qreal kMinBase = 22;
constexpr qreal kMaxBase = 46;
constexpr qreal kMiddleScale = 1.95;
constexpr qreal kNearScale = 1.25;
constexpr qreal kFarScale = 0.95;
constexpr int kOffsets[] = {-2, -1, 0, 1, 2};
constexpr qreal kButtonSize = 32;
constexpr qreal kMaxGap = 8;
constexpr qreal kGlowMargin = 12; // room above and below for the middle face's glow
constexpr std::chrono::milliseconds kTransition{180};
constexpr qreal kMiddleRing = 3.2;
constexpr qreal kSideRing = 1.2;
constexpr quint32 kGold = palette::kGold;
constexpr quint32 kCyan = palette::kAccent;
constexpr quint32 kMagenta = 0xFFFF3DF2;
constexpr quint32 kGlowPurple = palette::kVioletGlow;
constexpr qreal kGlowPurpleBlur = 16;
constexpr quint32 kGlowGold = 0x80FFB800;
constexpr qreal kGlowGoldBlur = 8;
constexpr quint32 kButtonFill = 0x261B1142;
constexpr quint32 kButtonBorder = 0x80FFD56B;
constexpr quint32 kButtonIcon = palette::kGoldCream;
constexpr qreal kButtonIconSize = 24;
constexpr qreal kButtonBorderWidth = 1;
constexpr qreal kDisabledOpacity = 0.45;

// Picker.
constexpr int kPickerWidth = 520;
constexpr int kPickerPadding = 20;
constexpr int kPickerGap = 14;
constexpr qreal kPickerRadius = 24;
constexpr quint32 kPickerFillTop = 0xFA1B1142;
constexpr quint32 kPickerFillBottom = 0xFA0D0726;
constexpr quint32 kPickerBorder = 0xAAFFD56B;
constexpr qreal kPickerBorderWidth = 1.2;
constexpr int kTitleIcon = 24;
constexpr qreal kTitleSize = 16;
constexpr quint32 kTitleIconColor = palette::kGold;
constexpr int kCloseButton = 36;
constexpr int kCloseGlyph = 20;
// With the grid at its full width of 480 the cells are 60 wide and 10 apart, so this height shows
// four rows and half of the fifth, and the rest is reached by scrolling.
constexpr int kGridHeight = 310;
constexpr int kColumns = 7;
constexpr qreal kCellGap = 10;
constexpr qreal kCellInset = 4; // the current cell's glow stays inside its cell
constexpr qreal kCurrentRing = 3;
constexpr qreal kOtherRing = 1.5;
constexpr quint32 kOtherRingColor = 0x40FFFFFF;
constexpr quint32 kCellGlow = 0xCC35D9FF;
constexpr qreal kCellGlowBlur = 10;
} // namespace avatar

using namespace avatar;

// Steps round the ring of avatars. C++ keeps the sign of the dividend in a remainder, so kCount is
// added before the second one: avatar 1 with offset -1 gives -1, then kCount - 1, and finally
// avatar kCount.
int avatarAt(int avatar, int offset)
{
    const int zeroBased = ((avatar - 1 + offset) % kCount + kCount) % kCount;
    return zeroBased + 1;
}

// The diameter that the face scales multiply. A width of 300 gives (300 - 72) / 6.5, about 35;
// widths up to 215 stay at 22 and those from 371 on stay at 46.
qreal carouselBaseSize(qreal availableWidth)
{
    return std::clamp((availableWidth - kReservedWidth) / kBaseDivisor, kMinBase, kMaxBase);
}

namespace {

qreal faceScale(int offset)
{
    switch (std::abs(offset)) {
    case 0:
        return kMiddleScale;
    case 1:
        return kNearScale;
    default:
        return kFarScale;
    }
}

// Paints from the back forwards: the middle face's two glows, a full disc in the ring colours,
// then the picture inset by the ring width, so that only the disc's edge remains visible as a
// ring. The box therefore includes the ring but not the glow, which spills outside it.
void paintFace(QPainter &p, const QRectF &box, int number, bool middle, qreal dpr)
{
    const qreal ring = middle ? kMiddleRing : kSideRing;
    const QRectF picture = box.adjusted(ring, ring, -ring, -ring);
    const QPointF centre = box.center();
    if (middle) {
        QPainterPath halo;
        halo.addEllipse(box);
        ui::drawShadow(p, halo, ui::argb(kGlowPurple), kGlowPurpleBlur);
        ui::drawShadow(p, halo, ui::argb(kGlowGold), kGlowGoldBlur);
    }
    QBrush ringBrush;
    if (middle) {
        // The sweep starts at the top of the circle and ends in the colour it began with, so no
        // seam shows where the two ends meet.
        QConicalGradient g(centre, 90);
        g.setColorAt(0.0, ui::argb(kGold));
        g.setColorAt(0.33, ui::argb(kCyan));
        g.setColorAt(0.66, ui::argb(kMagenta));
        g.setColorAt(1.0, ui::argb(kGold));
        ringBrush = QBrush(g);
    } else {
        QLinearGradient g(box.topLeft(), box.bottomRight());
        g.setColorAt(0.0, ui::argb(kCyan));
        g.setColorAt(1.0, ui::argb(kMagenta));
        ringBrush = QBrush(g);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(ringBrush);
    p.drawEllipse(box);
    // The cached image is made at the face's resting size; mid-animation it is scaled.
    const qreal radius = std::max<qreal>(1, std::round(picture.width() / 2));
    // The source rectangle is in the image's own pixels, hence the factor dpr, while the target is
    // in widget coordinates. Rounding the radius keeps the requested sizes to whole numbers, and
    // the floor of 1 avoids asking for an empty image.
    p.drawPixmap(picture, tilmoAvatar(QJsonValue(number), radius, dpr),
                 QRectF(QPointF(0, 0), QSizeF(2 * radius * dpr, 2 * radius * dpr)));
}

} // namespace

// ---- carousel -------------------------------------------------------------------------------

AvatarCarousel::AvatarCarousel(QWidget *parent)
    : QWidget(parent)
    , transition_(new ui::AnimationController(kTransition, this))
{
    setObjectName(QStringLiteral("avatarCarousel"));
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // QWidget::update has several overloads; qOverload<> picks the one without arguments, which
    // repaints the whole row on each tick.
    connect(transition_, &ui::AnimationController::ticked, this, qOverload<>(&QWidget::update));
}

AvatarCarousel::~AvatarCarousel() = default;

// Out-of-range numbers are clamped, and the current one is ignored so that it doesn't restart the
// fade. The size on show has to be read before startTransition resets the controller, or a change
// in the middle of a resize animation would make the faces jump. A fade still running is cut
// short: the new one starts from the avatar it was heading for.
void AvatarCarousel::setAvatar(int avatar)
{
    avatar = std::clamp(avatar, 1, kCount);
    if (avatar == avatar_)
        return;
    fromBase_ = shownBase();
    fromAvatar_ = avatar_;
    avatar_ = avatar;
    startTransition();
}

void AvatarCarousel::startTransition()
{
    transition_->reset();
    transition_->forward();
    update();
}

// The base size to paint with at this moment. It runs from fromBase_ to targetBase_ while the
// transition is active and otherwise rests at the target, or at baseSize() until the first resize
// has set one. After a plain avatar change both ends are equal, so only the pictures fade.
qreal AvatarCarousel::shownBase() const
{
    if (fromBase_ <= 0 || !transition_->isAnimating())
        return targetBase_ > 0 ? targetBase_ : baseSize();
    const qreal t = transition_->curved(ui::curves::easeOut());
    return fromBase_ + (targetBase_ - fromBase_) * t;
}

QList<int> AvatarCarousel::shownAvatars() const
{
    QList<int> out;
    for (int offset : kOffsets)
        out << avatarAt(avatar_, offset);
    return out;
}

// Shares out the width left over by the faces and the two buttons among six gaps, each from 0 to
// 8, and centres the result. At width 371 and base 46 the fixed part is 292.1 + 64 = 356.1, so
// each gap is about 2.5; at 500 the gaps stop at 8 and the row starts near 48. When even the fixed
// part doesn't fit, the start turns negative and the row overhangs both sides equally.
AvatarCarousel::Row AvatarCarousel::rowFor(qreal base) const
{
    qreal faces = 0;
    for (int offset : kOffsets)
        faces += faceScale(offset) * base;
    const qreal fixed = faces + 2 * kButtonSize;
    const int gaps = int(std::size(kOffsets)) + 1;
    const qreal gap = std::clamp((width() - fixed) / gaps, 0.0, kMaxGap);
    const qreal rowWidth = fixed + gaps * gap;
    return {(width() - rowWidth) / 2, rowWidth, gap};
}

// Lays the faces out from the leading button onwards, all centred on one horizontal line, and
// passes each box through ui::Mirror last. buttonRect does the same, so faces and buttons stay
// consistent with each other.
QList<AvatarCarousel::Slot> AvatarCarousel::slotsFor(qreal base) const
{
    const Row row = rowFor(base);
    const qreal middleY = height() / 2.0;
    qreal x = row.start + kButtonSize + row.gap;
    const ui::Mirror place(this);
    QList<Slot> out;
    for (int offset : kOffsets) {
        const qreal d = faceScale(offset) * base;
        out << Slot{offset, place(QRectF(x, middleY - d / 2, d, d))};
        x += d + row.gap;
    }
    return out;
}

QRectF AvatarCarousel::buttonRect(bool previous, qreal base) const
{
    const Row row = rowFor(base);
    const qreal x = previous ? row.start : row.start + row.width - kButtonSize;
    return ui::Mirror(this)(QRectF(x, height() / 2.0 - kButtonSize / 2, kButtonSize, kButtonSize));
}

// This and the two button rectangles describe the resting layout, not the frame being animated. An
// offset outside -2 to 2 yields an empty rectangle.
QRectF AvatarCarousel::faceRect(int offset) const
{
    for (const Slot &slot : slotsFor(baseSize()))
        if (slot.offset == offset)
            return slot.box;
    return {};
}

QRectF AvatarCarousel::previousRect() const
{
    return buttonRect(true, baseSize());
}

QRectF AvatarCarousel::nextRect() const
{
    return buttonRect(false, baseSize());
}

// Asks for at least 371, the width at which the faces reach their largest size. The height there
// is 1.95 * 46 + 24, rounded up to 114.
QSize AvatarCarousel::sizeHint() const
{
    const int w = std::max(width(), int(kReservedWidth + kBaseDivisor * kMaxBase));
    return {w, heightForWidth(w)};
}

// A width of 0 clamps the base to 22, so the least height is 1.95 * 22 + 24, rounded up to 67. The
// least width covers just the two buttons.
QSize AvatarCarousel::minimumSizeHint() const
{
    return {int(2 * kButtonSize), heightForWidth(0)};
}

int AvatarCarousel::heightForWidth(int width) const
{
    return int(std::ceil(kMiddleScale * carouselBaseSize(width) + 2 * kGlowMargin));
}

// Buttons answer within their whole square, faces only within their circle, so the corners around
// a face hit nothing. The buttons are tested first and win if a narrow row makes them overlap a
// face.
AvatarCarousel::Target AvatarCarousel::targetAt(QPointF pos) const
{
    if (previousRect().contains(pos))
        return {Hit::Previous, 0};
    if (nextRect().contains(pos))
        return {Hit::Next, 0};
    for (const Slot &slot : slotsFor(baseSize())) {
        QPainterPath circle;
        circle.addEllipse(slot.box);
        if (circle.contains(pos))
            return {Hit::Face, slot.offset};
    }
    return {};
}

void AvatarCarousel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const qreal base = baseSize();
    // The first resize finds no earlier target and takes its size without animating. Later ones
    // glide from the size on show, but only if the base really changed: going from 400 to 500 wide
    // leaves it at 46. Setting fromAvatar_ to the current avatar makes this a pure size change and
    // ends a running cross-fade.
    if (targetBase_ > 0 && !qFuzzyCompare(base, targetBase_)) {
        fromBase_ = shownBase();
        fromAvatar_ = avatar_;
        targetBase_ = base;
        startTransition();
    }
    targetBase_ = base;
}

void AvatarCarousel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    pressed_ = targetAt(event->position());
    event->accept();
}

void AvatarCarousel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const Target released = targetAt(event->position());
    // The press is copied and cleared before any signal goes out, so no old press survives
    // whatever a receiver does.
    const Target pressed = pressed_;
    pressed_ = {};
    // A click counts only if it ends on the target where it began. The offset is compared too,
    // since all five faces share Hit::Face.
    if (released.hit == Hit::None || released.hit != pressed.hit ||
        released.offset != pressed.offset)
        return;
    switch (released.hit) {
    case Hit::Previous:
        Q_EMIT avatarChosen(avatarAt(avatar_, -1));
        break;
    case Hit::Next:
        Q_EMIT avatarChosen(avatarAt(avatar_, 1));
        break;
    // The middle face is already the chosen one, so clicking it asks for the full picker instead.
    // A side face is chosen directly: with avatar 3 shown, the face at offset 2 emits 5.
    case Hit::Face:
        if (released.offset == 0)
            Q_EMIT pickerRequested();
        else
            Q_EMIT avatarChosen(avatarAt(avatar_, released.offset));
        break;
    case Hit::None:
        break;
    }
}

void AvatarCarousel::mouseMoveEvent(QMouseEvent *event)
{
    const bool over = targetAt(event->position()).hit != Hit::None;
    setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void AvatarCarousel::changeEvent(QEvent *event)
{
    // Painting depends on both states: a disabled carousel is dimmed, and the layout direction
    // affects where the boxes lie.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::LayoutDirectionChange)
        update();
    QWidget::changeEvent(event);
}

void AvatarCarousel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!isEnabled())
        p.setOpacity(kDisabledOpacity);
    const qreal dpr = ui::devicePixelRatio(this);
    const qreal base = shownBase();
    const bool animating = transition_->isAnimating();
    const qreal t = animating ? transition_->curved(ui::curves::easeOut()) : 1.0;
    // Holds the dimming for the disabled state, so the fade below multiplies it instead of
    // replacing it. Halfway through a fade, a disabled face is drawn at 0.45 * 0.5.
    const qreal opacity = p.opacity();

    for (bool previous : {true, false}) {
        const QRectF box = buttonRect(previous, base);
        p.setPen(QPen(ui::argb(kButtonBorder), kButtonBorderWidth));
        p.setBrush(ui::argb(kButtonFill));
        // The outline is centred on the ellipse's edge, so half its width is taken off each side
        // to keep it within the button's box.
        p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
        const QRectF glyph(box.center() - QPointF(kButtonIconSize / 2, kButtonIconSize / 2),
                           QSizeF(kButtonIconSize, kButtonIconSize));
        ui::drawIcon(p, glyph,
                     previous ? QStringLiteral("chevron_right") : QStringLiteral("chevron_left"),
                     ui::argb(kButtonIcon));
    }

    // Side faces first, so the middle face's glow lies over them.
    QList<Slot> slots = slotsFor(base);
    // Gives the order -2, 2, -1, 1, 0.
    std::stable_sort(slots.begin(), slots.end(), [](const Slot &a, const Slot &b) {
        return std::abs(a.offset) > std::abs(b.offset);
    });
    for (const Slot &slot : slots) {
        const bool middle = slot.offset == 0;
        // Faces don't slide; every slot fades in place from the number it held to its new one.
        // Going from avatar 3 to 4, the slot at offset 1 fades from 4 to 5. A size-only transition
        // has equal avatars and skips this, drawing its faces at full strength.
        if (animating && fromAvatar_ != avatar_) {
            p.setOpacity(opacity * (1.0 - t));
            paintFace(p, slot.box, avatarAt(fromAvatar_, slot.offset), middle, dpr);
            p.setOpacity(opacity * t);
        }
        paintFace(p, slot.box, avatarAt(avatar_, slot.offset), middle, dpr);
        p.setOpacity(opacity);
    }
}

// ---- picker grid ----------------------------------------------------------------------------

AvatarGrid::AvatarGrid(int current, QWidget *parent)
    : QWidget(parent)
    , current_(std::clamp(current, 1, kCount))
{
    setObjectName(QStringLiteral("avatarGrid"));
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Ten pixels separate neighbouring columns but not the outer edges: a width of 480 gives (480 -
// 60) / 7 = 60. A grid narrower than its gaps gets cells of size 0 instead of negative ones.
qreal AvatarGrid::cellSize(qreal width) const
{
    return std::max<qreal>(0, (width - (kColumns - 1) * kCellGap) / kColumns);
}

int AvatarGrid::heightForWidth(int width) const
{
    // Rounds up, so a partly filled last row still gets its full height.
    const int rows = (kCount + kColumns - 1) / kColumns;
    return int(std::ceil(rows * cellSize(width) + (rows - 1) * kCellGap));
}

QSize AvatarGrid::sizeHint() const
{
    const int w = kPickerWidth - 2 * kPickerPadding;
    return {w, heightForWidth(w)};
}

// Fills row by row: avatar 9 has index 8, so at a cell size of 60 it lies at 70, 70 before
// mirroring.
QRectF AvatarGrid::cellRect(int avatar) const
{
    const int index = avatar - 1;
    const qreal cell = cellSize(width());
    return ui::Mirror(this)(QRectF((index % kColumns) * (cell + kCellGap),
                                   (index / kColumns) * (cell + kCellGap), cell, cell));
}

// Returns 0 between the circles, which can't clash with a face because numbers start at 1. The
// circle fills the whole cell, so it reaches slightly beyond the painted face. Within this class
// the name hides the free avatarAt.
int AvatarGrid::avatarAt(QPointF pos) const
{
    for (int n = 1; n <= kCount; ++n) {
        QPainterPath circle;
        circle.addEllipse(cellRect(n));
        if (circle.contains(pos))
            return n;
    }
    return 0;
}

void AvatarGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The height follows from the width, so it is pinned as the minimum to make the scroll area
    // scroll the grid rather than squeeze it. A further resize caused by the new minimum finds it
    // already set and stops there.
    const int h = heightForWidth(width());
    if (minimumHeight() != h)
        setMinimumHeight(h);
}

void AvatarGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        pressed_ = avatarAt(event->position());
    event->accept();
}

void AvatarGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int n = avatarAt(event->position());
    // The check for 0 matters: pressing and releasing between faces would otherwise compare as
    // equal and pick avatar 0.
    const bool same = n != 0 && n == pressed_;
    pressed_ = 0;
    if (same)
        Q_EMIT picked(n);
}

void AvatarGrid::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(avatarAt(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void AvatarGrid::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal dpr = ui::devicePixelRatio(this);
    for (int n = 1; n <= kCount; ++n) {
        const QRectF cell = cellRect(n);
        // Scrolling exposes only a strip of the grid, so cells outside the area to repaint are
        // skipped along with their image lookups.
        if (!event->rect().intersects(cell.toAlignedRect()))
            continue;
        const bool current = n == current_;
        const QRectF box = cell.adjusted(kCellInset, kCellInset, -kCellInset, -kCellInset);
        const qreal ring = current ? kCurrentRing : kOtherRing;
        if (current) {
            QPainterPath halo;
            halo.addEllipse(box);
            ui::drawShadow(p, halo, ui::argb(kCellGlow), kCellGlowBlur);
            QLinearGradient g(box.topLeft(), box.bottomRight());
            g.setColorAt(0, ui::argb(kGold));
            g.setColorAt(1, ui::argb(kCyan));
            p.setBrush(g);
        } else {
            p.setBrush(ui::argb(kOtherRingColor));
        }
        p.setPen(Qt::NoPen);
        p.drawEllipse(box);
        const QRectF picture = box.adjusted(ring, ring, -ring, -ring);
        const qreal radius = std::max<qreal>(1, std::round(picture.width() / 2));
        p.drawPixmap(picture, tilmoAvatar(QJsonValue(n), radius, dpr),
                     QRectF(QPointF(0, 0), QSizeF(2 * radius * dpr, 2 * radius * dpr)));
    }
}

// ---- picker dialog --------------------------------------------------------------------------

AvatarPicker::AvatarPicker(int current, QWidget *parent)
    : QWidget(parent)
    , grid_(new AvatarGrid(current))
{
    setObjectName(QStringLiteral("avatarPicker"));
    // The panel has rounded corners and a slightly translucent fill, so what lies behind must be
    // able to show through.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPickerPadding, kPickerPadding, kPickerPadding, kPickerPadding);
    column->setSpacing(kPickerGap);

    auto *header = new QHBoxLayout;
    header->setSpacing(kPickerGap / 2);
    auto *icon = new QLabel(this);
    icon->setPixmap(
        ui::iconPixmap(QStringLiteral("face"), kTitleIcon, ui::argb(kTitleIconColor), 2.0));
    icon->setFixedSize(kTitleIcon, kTitleIcon);
    header->addWidget(icon);
    auto *title = new QLabel(QString::fromUtf8(kPickerTitle), this);
    title->setObjectName(QStringLiteral("avatarPickerTitle"));
    title->setFont(theme::cairo(kTitleSize, 800));
    header->addWidget(title, 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("avatarPickerClose"));
    close->setProperty("tilmoButton", QStringLiteral("icon"));
    close->setToolTip(QString::fromUtf8(kCloseTip));
    close->setCursor(Qt::PointingHandCursor);
    close->setFixedSize(kCloseButton, kCloseButton);
    close->setIconSize(QSize(kCloseGlyph, kCloseGlyph));
    close->setIcon(QIcon(
        ui::iconPixmap(QStringLiteral("close"), kCloseGlyph, ui::argb(theme::kIconButtonFg), 2.0)));
    // Closes without passing a result, unlike a pick, which hands over its number.
    connect(close, &QToolButton::clicked, this, [this] { ui::Overlay::closeEntryOf(this); });
    header->addWidget(close);
    column->addLayout(header);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("avatarPickerScroll"));
    ui::makeClearScroll(scroll);
    scroll->setFixedHeight(kGridHeight);
    // The grid was created without a parent and is placed in the scroll area here.
    ui::setClearContent(scroll, grid_);
    column->addWidget(scroll);

    connect(grid_, &AvatarGrid::picked, this,
            [this](int n) { ui::Overlay::closeEntryOf(this, QVariant(n)); });
}

QSize AvatarPicker::sizeHint() const
{
    // The width is fixed by design, while the height comes from the layout: header, gap, scroll
    // area and padding.
    return {kPickerWidth, QWidget::sizeHint().height()};
}

void AvatarPicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    ui::paintPanel(p, rect(),
                   {ui::argb(kPickerFillTop), ui::argb(kPickerFillBottom), ui::argb(kPickerBorder),
                    kPickerBorderWidth, kPickerRadius});
}

} // namespace tilmo
