/*
 * Makes the panel's push buttons and styles them with Qt style sheets. adminButton turns a look
 * into text, fill and border values and puts them into one shared template, while adminIconButton
 * makes a round button of fixed size. setButtonIcon gives either kind its glyph. The buttons
 * belong to the parent passed in, or to the caller when there is none.
 */
#include "admin/admin_buttons.h"

#include "admin/admin_kit.h"
#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "platform/ui/paint.h"

namespace tilmo::admin {

namespace {
constexpr int kIconButton = 34;
} // namespace

QPushButton *adminButton(const QString &text, ButtonLook look, const QColor &color, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::TabFocus);
    b->setFont(ui::cairo(13, 700));
    QString fg;
    // Defaults for the looks without fill or outline; each case below sets the text colour and
    // overrides only what differs.
    QString bg = QStringLiteral("transparent");
    QString border = QStringLiteral("none");
    switch (look) {
    case ButtonLook::Gold:
        fg = ui::css(kit::kOnGoldButton);
        bg = ui::css(kit::kGoldButton);
        break;
    case ButtonLook::Danger:
        fg = ui::css(kit::kWhite);
        bg = ui::css(kit::kRed);
        break;
    case ButtonLook::Outlined:
        // The default argument is an invalid QColor, which selects gold here and in the Text look.
        fg = ui::css(color.isValid() ? color : ui::argb(kit::kGold));
        border = QStringLiteral("1px solid ") + fg;
        break;
    case ButtonLook::DangerOutline:
        fg = ui::css(kit::kRed);
        border = QStringLiteral("1px solid ") + fg;
        break;
    case ButtonLook::Text:
        fg = ui::css(color.isValid() ? color : ui::argb(kit::kGold));
        break;
    }
    // The filled looks keep their fill under the mouse, because the faint white hover would
    // replace it, and get a pale fill when disabled. All values go in with one arg call, so a
    // percent sign in an inserted value is not taken for a placeholder.
    b->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:%2;border:%3;"
                                    "border-radius:12px;padding:8px 14px;text-align:center;}"
                                    "QPushButton:hover{background:%4;}"
                                    "QPushButton:disabled{color:rgba(255,255,255,70);%5}")
                         .arg(fg, bg, border,
                              look == ButtonLook::Gold || look == ButtonLook::Danger
                                  ? bg
                                  : QStringLiteral("rgba(255,255,255,20)"),
                              look == ButtonLook::Gold || look == ButtonLook::Danger
                                  ? QStringLiteral("background:rgba(255,255,255,30);")
                                  : QString()));
    return b;
}

void setButtonIcon(QPushButton *button, const QString &iconName, const QColor &color, int size)
{
    // The pixmaps are drawn for the screen scale the button has at this moment, which keeps the
    // glyph sharp on dense displays.
    const qreal dpr = button->devicePixelRatioF();
    QIcon icon(ui::iconPixmap(iconName, size, color, dpr));
    // An explicit disabled pixmap, the same colour at 0.3 alpha, is used instead of the greyed one
    // Qt would derive.
    icon.addPixmap(ui::iconPixmap(iconName, size, ui::withAlpha(color, 0.3), dpr), QIcon::Disabled);
    button->setIcon(icon);
    button->setIconSize(QSize(size, size));
}

QPushButton *adminIconButton(const QString &iconName, const QColor &color, const QString &tooltip,
                             QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::TabFocus);
    b->setToolTip(tooltip);
    // The button has no text, so the tool tip also serves as its name for screen readers.
    b->setAccessibleName(tooltip);
    b->setFixedSize(kIconButton, kIconButton);
    b->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;"
                                    "border-radius:%1px;}"
                                    "QPushButton:hover{background:rgba(255,255,255,24);}")
                         .arg(kIconButton / 2));
    // The radius above is half the fixed side, 34 / 2 = 17, which makes the hover background a
    // circle.
    setButtonIcon(b, iconName, color, 20);
    return b;
}

} // namespace tilmo::admin
