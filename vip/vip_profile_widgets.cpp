/*
 * Draws and assembles the small controls of a dark, translucent interface: a gradient button, a
 * labelled input, a two-state switch and centred wrapping text. The button and the text paint
 * through a PaintCache, which keeps a finished pixmap and runs the paint callback again only when
 * the size, the pixel ratio or the key changes. Anything they paint that is not in the key
 * therefore needs an invalidate() call when it changes. Button and switch mirror themselves in
 * right-to-left layouts, and the button measures with the same formulas in its size hint and its
 * painting, so the two must change together.
 */
#include "vip/vip_profile_widgets.h"

#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"

#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>

namespace tilmo::vipprofile {

namespace {
constexpr int kIconGap = 6;
constexpr qreal kGlowBlur = 10;

constexpr quint32 kFieldFill = 0x0FFFFFFF;           // white at 6 %
constexpr quint32 kFieldLabel = palette::kTextMuted; // white at 60 %
constexpr qreal kFieldTextSize = 13;
constexpr qreal kFieldLabelSize = 11;
constexpr int kFieldRadius = 12;
constexpr int kFieldPad = 10;

constexpr quint32 kSwitchOff = palette::kLine;
constexpr quint32 kSwitchKnob = palette::kTextPrimary;
} // namespace

GlowButton::GlowButton(QString icon, QString text, ButtonLook look, QWidget *parent)
    : QAbstractButton(parent)
    , icon_(std::move(icon))
    , look_(std::move(look))
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(ui::cairo(look_.fontSize, 800));
}

void GlowButton::setLook(const ButtonLook &look)
{
    look_ = look;
    // The look is not part of the cache key, so without this the repaint would show the old
    // pixmap.
    cache_.invalidate();
    setFont(ui::cairo(look_.fontSize, 800));
    updateGeometry();
    update();
}

void GlowButton::setIconName(const QString &icon)
{
    // The icon name is in the cache key, so the repaint notices the change by itself and no
    // invalidation is needed.
    icon_ = icon;
    updateGeometry();
    update();
}

QSize GlowButton::sizeHint() const
{
    const QFontMetricsF fm(font());
    // The icon is a little larger than the type: font size 13 gives a side of 16, and with the gap
    // it adds 22 to the text width. paintEvent repeats this sum.
    const qreal iconSize = look_.fontSize + 3;
    qreal w = text().isEmpty() ? 0 : fm.horizontalAdvance(text());
    if (!icon_.isEmpty())
        w += iconSize + (text().isEmpty() ? 0 : kIconGap);
    const qreal h = std::max(fm.height(), iconSize);
    return QSize(qCeil(w) + 2 * look_.padX + 2 * kGlowMargin,
                 qCeil(h) + 2 * look_.padY + 2 * kGlowMargin);
}

void GlowButton::paintEvent(QPaintEvent *)
{
    // The two-argument arg() fills %3 and %4 in one pass, so a caption that itself contains "%4"
    // stays intact. An enabled, unpressed button has a key starting with "1/0/".
    cache_.draw(
        this, QStringLiteral("%1/%2/%3/%4").arg(isEnabled()).arg(isDown()).arg(text(), icon_),
        [&](QPainter &p) {
            p.setRenderHint(QPainter::Antialiasing);
            // The margin that sizeHint adds is left free here for the glow, which would otherwise
            // be cut off at the widget's edge.
            const QRectF body =
                QRectF(rect()).adjusted(kGlowMargin, kGlowMargin, -kGlowMargin, -kGlowMargin);
            // Capping at half the height turns large radii into a pill: radius 26 on a body 40
            // high becomes 20.
            const qreal radius = std::min(look_.radius, body.height() / 2);
            if (look_.glow.isValid() && look_.glow.alpha() > 0 && isEnabled())
                ui::drawBoxShadow(p, body, radius, look_.glow, kGlowBlur);
            // The gradient begins at the leading edge, so its first colour is on the right in
            // right-to-left layouts.
            QLinearGradient fill(isRightToLeft() ? body.topRight() : body.topLeft(),
                                 isRightToLeft() ? body.topLeft() : body.topRight());
            const int n = int(look_.gradient.size());
            // Stops are spread evenly: three colours land at 0, 0.5 and 1. A single colour is
            // handled apart, as n - 1 would divide by zero.
            for (int i = 0; i < n; ++i)
                fill.setColorAt(n == 1 ? 0 : qreal(i) / (n - 1), look_.gradient[i]);
            // Set after the glow, so pressing dims the body, icon and text but not the shadow.
            p.setOpacity(isEnabled() ? (isDown() ? 0.85 : 1.0) : 0.45);
            p.setPen(look_.border.isValid() && look_.border.alpha() > 0 ? QPen(look_.border, 1)
                                                                        : Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(body, radius, radius);

            const QFontMetricsF fm(font());
            const qreal iconSize = look_.fontSize + 3;
            const qreal textW = text().isEmpty() ? 0 : fm.horizontalAdvance(text());
            const qreal total =
                textW + (icon_.isEmpty() ? 0 : iconSize + (textW > 0 ? kIconGap : 0));
            // Icon first in reading order.
            qreal x = body.center().x() + (isRightToLeft() ? total / 2 : -total / 2);
            // x is the leading edge of what is drawn next and moves in reading direction. With
            // icon 16, gap 6, text 40 and the centre at 100, left-to-right puts the icon at 69 and
            // the text at 91; right-to-left starts at 131, with the icon at 115 and the text at
            // 69.
            const qreal dir = isRightToLeft() ? -1 : 1;
            if (!icon_.isEmpty()) {
                const qreal left = isRightToLeft() ? x - iconSize : x;
                ui::drawIcon(p, QRectF(left, body.center().y() - iconSize / 2, iconSize, iconSize),
                             icon_, look_.text);
                x += dir * (iconSize + kIconGap);
            }
            if (textW > 0) {
                const qreal left = isRightToLeft() ? x - textW : x;
                p.setPen(look_.text);
                p.drawText(QRectF(left, body.top(), textW + 1, body.height()), Qt::AlignCenter,
                           text());
            }
        });
}

// Creates exactly one editor, line_ for a single line or box_ for several. The accessors decide by
// testing line_, so one of the two has to exist.
EditField::EditField(const QString &label, bool isNumber, int lines, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    label_ = textLabel(label, ui::cairo(kFieldLabelSize, 600), ui::argb(kFieldLabel), this, false,
                       Qt::AlignLeading | Qt::AlignVCenter);
    column->addWidget(label_);
    const QString style = QStringLiteral("background:%1; color:white; border:none; "
                                         "border-radius:%2px; padding:%3px;")
                              .arg(ui::css(kFieldFill))
                              .arg(kFieldRadius)
                              .arg(kFieldPad / 2);
    const QFont font = ui::cairo(kFieldTextSize, 500);
    if (lines <= 1) {
        line_ = new QLineEdit(this);
        line_->setFont(font);
        line_->setStyleSheet(QStringLiteral("QLineEdit{%1}").arg(style));
        line_->setMinimumHeight(qCeil(QFontMetricsF(font).height()) + 2 * kFieldPad);
        // Only a hint to on-screen keyboards: letters can still be typed or pasted, so whoever
        // reads text() has to check the number. Multi-line fields ignore isNumber.
        if (isNumber)
            line_->setInputMethodHints(Qt::ImhDigitsOnly);
        line_->setAccessibleName(label);
        column->addWidget(line_);
    } else {
        box_ = new QPlainTextEdit(this);
        box_->setFont(font);
        box_->setStyleSheet(QStringLiteral("QPlainTextEdit{%1}").arg(style) + slimScrollBarRules());
        box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // The height stays fixed and longer text scrolls: three lines with a spacing of 20 give 60
        // + 20 = 80.
        box_->setFixedHeight(qCeil(QFontMetricsF(font).lineSpacing() * lines) + 2 * kFieldPad);
        box_->setAccessibleName(label);
        column->addWidget(box_);
    }
}

QString EditField::text() const
{
    return line_ ? line_->text() : box_->toPlainText();
}

void EditField::setText(const QString &text)
{
    if (line_)
        line_->setText(text);
    else
        box_->setPlainText(text);
}

QString EditField::label() const
{
    return label_->text();
}

QWidget *EditField::editor() const
{
    return line_ ? static_cast<QWidget *>(line_) : box_;
}

Switch::Switch(QColor onColor, QWidget *parent)
    : QAbstractButton(parent)
    , on_(onColor)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
}

void Switch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(2, 3, -2, -3);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? on_ : ui::argb(kSwitchOff));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal d = track.height() - 4;
    // On sits at the far end of the reading direction.
    const bool atRight = isChecked() != isRightToLeft();
    // In a widget 44 wide and 26 high the track runs from 2 to 42 and the knob is 16 across, so x
    // is 24 at the right and 4 at the left. Checked in a right-to-left layout makes atRight false.
    const qreal x = atRight ? track.right() - 2 - d : track.left() + 2;
    p.setBrush(ui::argb(kSwitchKnob));
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
}

// Paints in logical coordinates onto a pixmap of device pixels, then copies it to the widget. The
// key must name each state the callback depends on, unless the owner invalidates the cache when
// that state changes.
void PaintCache::draw(QWidget *widget, const QString &key,
                      const std::function<void(QPainter &)> &paint)
{
    const qreal dpr = widget->devicePixelRatioF();
    const QSize pixels = (QSizeF(widget->size()) * dpr).toSize();
    if (pixmap_.size() != pixels || key != key_ || pixmap_.devicePixelRatio() != dpr) {
        // A widget of 100 x 40 at ratio 1.5 gets 150 x 60 pixels. The minimum of 1 x 1 matters
        // because a painter cannot start on a null pixmap.
        pixmap_ = QPixmap(pixels.expandedTo(QSize(1, 1)));
        pixmap_.setDevicePixelRatio(dpr);
        // A new pixmap has undefined content, which would show around the rounded shapes.
        pixmap_.fill(Qt::transparent);
        QPainter p(&pixmap_);
        p.setRenderHint(QPainter::Antialiasing);
        paint(p);
        key_ = key;
    }
    QPainter(widget).drawPixmap(0, 0, pixmap_);
}

QString slimScrollBarRules()
{
    // These are complete rules with their own selectors, so they are appended after an editor's
    // closing brace, not put inside it. Zero height removes the arrow buttons.
    return QStringLiteral(
        "QScrollBar:vertical{width:6px; background:transparent; margin:20px 0;}"
        "QScrollBar::handle:vertical{background:rgba(255,255,255,60); border-radius:3px;"
        " min-height:30px;}"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical{height:0;}"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical{background:none;}");
}

// Breaks the layout's text into lines, stacks them from y = 0 and returns the total height: three
// lines of 20 sit at 0, 20 and 40 and give 60. Text and font must already be set; the caller picks
// the offset when drawing.
qreal layOutWrapped(QTextLayout &layout, qreal width, Qt::Alignment align,
                    Qt::LayoutDirection direction)
{
    QTextOption option(align);
    // Breaks inside a word if it must, so a long unbroken word cannot run past the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max<qreal>(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

WrappedText::WrappedText(QString text, const QFont &font, const QColor &color, QWidget *parent,
                         std::optional<Box> box)
    : QWidget(parent)
    , text_(std::move(text))
    , color_(color)
    , box_(std::move(box))
{
    setFont(font);
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Parent layouts ask for heightForWidth() only when the size policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Defined where QTextLayout is a complete type, which deleting the owned layout requires.
WrappedText::~WrappedText() = default;

// Keeps one layout, for the last width asked, and sets layoutHeight_ as a side effect. Callers
// must call this before they read that height.
const QTextLayout &WrappedText::layoutFor(qreal width) const
{
    if (!layout_ || width != layoutWidth_) {
        QString text = text_;
        // QTextLayout starts a new line at a line separator, not at '\n'. The pair "\r\n" goes
        // first, or a stray '\r' would remain.
        text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        layout_ = std::make_unique<QTextLayout>(text, font());
        layoutHeight_ = layOutWrapped(*layout_, width, Qt::AlignHCenter, layoutDirection());
        layoutWidth_ = width;
    }
    return *layout_;
}

int WrappedText::heightForWidth(int width) const
{
    layoutFor(std::max(1, width - 2 * inset()));
    return qCeil(layoutHeight_) + 2 * inset();
}

QSize WrappedText::sizeHint() const
{
    // Measures the text as one line, so short text gets a hint that avoids wrapping, while long
    // text is capped at 600 and grows in height.
    const qreal natural = QFontMetricsF(font()).horizontalAdvance(text_);
    const int w = qCeil(std::min<qreal>(natural, 600)) + 2 * inset();
    return {w, heightForWidth(w)};
}

QSize WrappedText::minimumSizeHint() const
{
    const int w = QFontMetrics(font()).averageCharWidth() * 4 + 2 * inset();
    return {w, QFontMetrics(font()).height() + 2 * inset()};
}

void WrappedText::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) {
        // layoutFor() compares only the width, so a new font or direction would go unnoticed if
        // the old layout were kept.
        layout_.reset();
        cache_.invalidate();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void WrappedText::paintEvent(QPaintEvent *)
{
    // With a constant key, only a new size, a new pixel ratio or invalidate() leads to a fresh
    // painting.
    cache_.draw(this, QString(), [&](QPainter &p) {
        if (box_) {
            // Half a pixel inwards puts the one-pixel border fully inside the widget.
            const QRectF panel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            p.setPen(box_->border.alpha() ? QPen(box_->border, 1) : QPen(Qt::NoPen));
            p.setBrush(box_->fill);
            p.drawRoundedRect(panel, box_->radius, box_->radius);
        }
        // Asked for again with the real width, since a heightForWidth() query for another width
        // may have replaced the layout.
        const QTextLayout &layout = layoutFor(std::max(1, width() - 2 * inset()));
        // Centres the text vertically. If it is taller than the widget it starts at the inset, so
        // the end is cut off and not the beginning.
        const qreal top = std::max<qreal>(inset(), (height() - layoutHeight_) / 2);
        p.setPen(color_);
        layout.draw(&p, QPointF(inset(), top));
    });
}

QLabel *textLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent,
                  bool wrap, Qt::Alignment align)
{
    auto *label = new QLabel(text, parent);
    // Keeps QLabel from detecting rich text, so markup typed into a name or post appears
    // literally.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    label->setFont(font);
    label->setAlignment(align);
    label->setStyleSheet(QStringLiteral("color:%1; background:transparent;").arg(ui::css(color)));
    return label;
}

void showNotice(QWidget *widget, const QString &text)
{
    // Does nothing for a null widget or one without an overlay, so the message is then dropped
    // silently.
    if (ui::Overlay *overlay = widget ? ui::Overlay::of(widget) : nullptr)
        overlay->showSnackBar(text, std::chrono::milliseconds(4000));
}

} // namespace tilmo::vipprofile
