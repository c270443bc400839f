#include "shell/theme.h"

#include "platform/ui/overlay.h"
#include "shell/about_dialog.h"
#include "shell/identity_login.h"
#include "shell/lobby.h"
#include "shell/saved_names_menu.h"
#include "shell/splash.h"
#include "shell/update_check.h"

#include <QApplication>
#include <QLocale>
#include <QPalette>

namespace tilmo::theme {

QString styleSheet()
{
    return QStringLiteral(R"(
QWidget { color: white; }
QLineEdit, QTextEdit, QPlainTextEdit {
    background: %1; border: 1px solid %2; border-radius: 14px; padding: 12px 16px;
    selection-background-color: %7; font-size: 15px;
}
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus { border: 2px solid %3; padding: 11px 15px; }
QLineEdit:disabled { border: 1px solid %4; color: rgba(255,255,255,120); }
QPushButton[tilmoButton="filled"] {
    background: %5; color: white; border: 1px solid %6; border-radius: 14px;
    padding: 12px 18px; font-size: 17px; font-weight: 700;
}
QPushButton[tilmoButton="filled"]:disabled { background: rgba(112,57,220,110); color: rgba(255,255,255,140); }
QPushButton[tilmoButton="text"] {
    background: %8; color: %9; border: 1px solid %10; border-radius: 12px;
    padding: 12px 16px; font-size: 16px; font-weight: 700;
}
QPushButton[tilmoButton="text"]:disabled { color: rgba(141,234,255,110); }
QPushButton[tilmoButton="flat"] { background: transparent; border: none; color: %9; font-weight: 700; }
QToolButton[tilmoButton="icon"] {
    background: %11; color: %12; border: 1px solid %13; border-radius: 12px; padding: 6px;
}
QToolButton[tilmoButton="icon"]:hover { border-color: %12; }
QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }
QScrollBar::handle:vertical { background: rgba(255,255,255,50); border-radius: 4px; min-height: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }
QScrollArea[tilmoSurface="clear"] { background: transparent; }
QScrollBar:horizontal { background: transparent; height: 8px; margin: 0; }
QScrollBar::handle:horizontal { background: rgba(255,255,255,50); border-radius: 4px; min-width: 24px; }
QToolTip { background: %14; color: white; border: 1px solid %2; border-radius: 8px; padding: 6px; }
QCheckBox { spacing: 8px; }
)")
        .arg(css(kInputFill), css(kInputBorderEnabled), css(kInputBorderFocused), css(kInputBorder),
             css(kFilledButtonBg), css(kFilledButtonBorder), css(kPrimary), css(kTextButtonBg),
             css(kTextButtonFg))
        .arg(css(kTextButtonBorder), css(kIconButtonBg), css(kIconButtonFg), css(kIconButtonBorder),
             css(kSurface)) +
           // Each screen's own rules, after the standard controls'.
           ui::Overlay::styleRules() + Splash::styleRules() + Lobby::styleRules() +
           VeloraAboutPanel::styleRules() + UpdateDialog::styleRules() +
           IdentityLogin::styleRules() + SavedNamesMenu::styleRules();
}

void apply(QApplication &app)
{
    QLocale::setDefault(QLocale(QLocale::Arabic));
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    app.setFont(cairo(14, 400));
    QPalette pal = app.palette();
    pal.setColor(QPalette::Window, ui::argb(kScaffold));
    pal.setColor(QPalette::Base, ui::argb(kInputFill));
    pal.setColor(QPalette::AlternateBase, ui::argb(kSurface));
    pal.setColor(QPalette::Text, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::ButtonText, Qt::white);
    pal.setColor(QPalette::Button, ui::argb(kSurface));
    pal.setColor(QPalette::Highlight, ui::argb(kPrimary));
    pal.setColor(QPalette::HighlightedText, Qt::black);
    pal.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 110));
    pal.setColor(QPalette::ToolTipBase, ui::argb(kSurface));
    pal.setColor(QPalette::ToolTipText, Qt::white);
    app.setPalette(pal);
    app.setStyleSheet(styleSheet());
}

} // namespace tilmo::theme
