/*
 * Supplies the frame that concrete dialogs fill: a title row, a scrolling content column and a row
 * of buttons below it. A subclass adds its captions, fields and buttons in its constructor;
 * present then hands the dialog to the overlay of a context widget and awaits the result, which a
 * button's slot delivers through finish. The background and border are painted by hand, while the
 * fields take their look from style rules tied to the adminDialog property.
 */
#include "admin/dialog_shell.h"
#include "admin/fit_scroll.h"

#include "platform/ui/elided_label.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "platform/ui/palette.h"
#include "platform/ui/style_rules.h"
#include "shell/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tilmo::admin {

using namespace dialogshell;

namespace {
// Each arg call fills the lowest place markers still left, so the calls must follow the numbering:
// the fill and line colours take %1 and %2, the radius %3, the focus and caption colours %4 and
// %5. The selectors need the adminDialog property, which the constructor sets.
QString styleRules()
{
    return QStringLiteral("QFrame[adminDialog=\"true\"] QLineEdit { background: %1; "
                          "border: 1px solid %2; border-radius: %3px; padding: 4px 10px; "
                          "color: white; }"
                          "QFrame[adminDialog=\"true\"] QLineEdit:focus { border-color: %4; }"
                          "QFrame[adminDialog=\"true\"] QLabel#dialogCaption { color: %5; }")
        .arg(ui::css(kFieldFill), ui::css(palette::kLine))
        .arg(kFieldRadius)
        .arg(ui::css(palette::kGoldSoft), ui::css(kLabel));
}
const ui::StyleRules kStyleRules(&styleRules);
} // namespace

DialogShell::DialogShell(const char *objectName, QColor border, const QString &title,
                         QWidget *parent)
    : QFrame(parent)
    , border_(border)
{
    setObjectName(QString::fromLatin1(objectName));
    setProperty("adminDialog", true);
    setLayoutDirection(Qt::RightToLeft);
    // Lets whatever lies behind show through at the corners, outside the rounded rectangle that
    // paintEvent draws.
    setAttribute(Qt::WA_TranslucentBackground);
    // 440 wide, narrower in a narrower window (the overlay gives it what is left).
    setMaximumWidth(kWidth);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(kPad, kPad, kPad, kPad);
    outer->setSpacing(kGap + 4);

    titleRow_ = new QHBoxLayout;
    titleRow_->setSpacing(8);
    title_ = new ui::ElidedLabel(this);
    title_->setObjectName(QStringLiteral("dialogTitle"));
    title_->setText(title);
    title_->setLook(theme::cairo(kTitleSize, 900), ui::argb(palette::kGold));
    titleRow_->addWidget(title_, 1);
    outer->addLayout(titleRow_);

    scroll_ = new FitScroll(this);
    scroll_->setObjectName(QStringLiteral("dialogScroll"));
    auto *body = new QWidget(scroll_);
    column_ = new QVBoxLayout(body);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(kGap);
    column_->setAlignment(Qt::AlignTop);
    scroll_->setWidget(body);
    // Only the scroll area has stretch, so it takes up changes in height while the title and the
    // buttons stay in view.
    outer->addWidget(scroll_, 1);

    buttons_ = new QHBoxLayout;
    buttons_->setSpacing(kGap);
    // The stretch goes in before any button, so buttons gather at the row's trailing end, the left
    // side in this right-to-left layout, in the order they are added.
    buttons_->addStretch(1);
    outer->addLayout(buttons_);
}

namespace {
// A fixed-size square that draws one icon in one colour. Both are set at construction, so a change
// of icon means a new widget.
class IconMark : public QWidget
{
public:
    IconMark(QString icon, QColor color, QWidget *parent)
        : QWidget(parent)
        , icon_(std::move(icon))
        , color_(color)
    {
        setFixedSize(kTitleIcon, kTitleIcon);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        ui::drawIcon(p, QRectF(rect()), icon_, color_);
    }

private:
    QString icon_;
    QColor color_;
};
} // namespace

void DialogShell::setTitleColor(QColor color)
{
    // setLook takes font and colour together, so the font must repeat the one from the constructor
    // or the title would change its size or weight as well.
    title_->setLook(theme::cairo(kTitleSize, 900), color);
}

void DialogShell::setTitleIcon(const QString &icon, QColor color)
{
    // Deleting a widget also removes it from its layout, so a second call replaces the icon
    // instead of adding another.
    delete titleIcon_;
    titleIcon_ = new IconMark(icon, color, this);
    titleIcon_->setObjectName(QStringLiteral("titleIcon_") + icon);
    titleRow_->insertWidget(0, titleIcon_);
}

void DialogShell::setBorder(QColor border)
{
    border_ = border;
    // paintEvent reads border_, so the new colour shows only after a repaint.
    update();
}

QLabel *DialogShell::addCaption(const QString &text)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("dialogCaption"));
    // QLabel otherwise guesses the format, and a caption containing tags would be rendered as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(theme::cairo(kLabelSize, 700));
    column_->addWidget(label);
    return label;
}

QLineEdit *DialogShell::addField(const char *objectName, const QString &label, const QString &text,
                                 bool secret)
{
    addCaption(label);
    auto *field = new QLineEdit(text, this);
    field->setObjectName(QString::fromLatin1(objectName));
    // The caption is a separate label with no buddy link, so assistive tools need the name on the
    // field itself.
    field->setAccessibleName(label);
    if (secret) {
        field->setEchoMode(QLineEdit::Password);
        // The echo mode only masks the display. These hints ask input methods not to predict,
        // capitalise or keep what is typed.
        field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                   Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    }
    column_->addWidget(field);
    return field;
}

QPushButton *DialogShell::addButton(const char *objectName, const QString &text,
                                    const QString &look)
{
    // "gold" is a filled button with its own style sheet. Any other look becomes a dynamic
    // property for style selectors, set before the button is shown because Qt does not restyle a
    // widget by itself when such a property changes later.
    if (look == QLatin1String("gold"))
        return addFilledButton(objectName, text, ui::argb(kGoldButton), ui::argb(kOnGold));
    auto *b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setProperty("tilmoButton", look);
    buttons_->addWidget(b);
    return b;
}

QPushButton *DialogShell::addFilledButton(const char *objectName, const QString &text, QColor fill,
                                          QColor textColor)
{
    auto *b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(objectName));
    setButtonFill(b, fill, textColor);
    buttons_->addWidget(b);
    return b;
}

// Replaces the button's whole sheet, so repeated calls do not pile up and a caller can recolour
// the button as its state changes. The disabled colours sit in the same sheet because a widget's
// own sheet takes precedence over those of its ancestors.
void DialogShell::setButtonFill(QPushButton *button, QColor fill, QColor textColor)
{
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; "
                                         "border-radius: 12px; padding: 8px 16px; "
                                         "font-weight: 800; }"
                                         "QPushButton:disabled { background: %3; color: %4; }")
                              .arg(ui::css(fill), ui::css(textColor), ui::css(palette::kLine),
                                   ui::css(palette::kTextDisabled)));
}

// Takes over the dialog in every case, so the caller must not delete it. With no context or no
// overlay the dialog is deleted unshown and the result is an invalid QVariant, which the openers
// here treat like a cancel.
QCoro::Task<QVariant> DialogShell::present(QWidget *context, DialogShell *dialog, int maxWidth)
{
    ui::Overlay *overlay = context ? ui::Overlay::of(context) : nullptr;
    if (!overlay) {
        delete dialog;
        co_return QVariant();
    }
    ui::OverlayOptions options;
    options.maxWidth = maxWidth;
    co_return co_await overlay->show(dialog, options);
}

void DialogShell::finish(const QVariant &result)
{
    // The result travels through the overlay entry to the coroutine waiting in present; the dialog
    // keeps no copy.
    ui::Overlay::closeEntryOf(this, result);
}

void DialogShell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border_, kBorderWidth));
    p.setBrush(ui::argb(kFill));
    // A stroke is centred on its path, so half of it would fall outside the widget and be cut off.
    // With a border 2 wide, moving each side in by 1 keeps the whole stroke visible.
    const qreal inset = kBorderWidth / 2;
    p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kRadius, kRadius);
}

} // namespace tilmo::admin
