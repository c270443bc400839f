#include "shell/theme.h"

#include <QApplication>
#include <QLocale>
#include <QPalette>

namespace tilmo::theme {

namespace {
const QStringList &cairoFamilies()
{
    static const QStringList families{QStringLiteral("Cairo"), QStringLiteral("Segoe UI"),
                                      QStringLiteral("Noto Sans Arabic"), QStringLiteral("Arial"),
                                      QStringLiteral("Noto Color Emoji")};
    return families;
}
} // namespace

void setPixelSizeF(QFont &font, qreal pixelSize)
{
    // Fractional pixel sizes (13.5 px) go in as points at the logical 96 DPI.
    if (pixelSize == qRound(pixelSize))
        font.setPixelSize(qMax(1, qRound(pixelSize)));
    else
        font.setPointSizeF(pixelSize * 72.0 / 96.0);
}

QFont cairo(qreal pixelSize, int weight)
{
    QFont f;
    f.setFamilies(cairoFamilies());
    setPixelSizeF(f, pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QFont orbitron(qreal pixelSize, int weight)
{
    QFont f;
    f.setFamilies({QStringLiteral("Orbitron"), QStringLiteral("Cairo"), QStringLiteral("Arial")});
    setPixelSizeF(f, pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

bool isAsciiText(const QString &text, bool allowSpaces)
{
    for (QChar ch : text) {
        if (ch.unicode() > 0x7F)
            return false;
        if (!allowSpaces && ch.isSpace())
            return false;
    }
    return true;
}

QFont fontFor(const QString &text, qreal pixelSize, int weight, bool allowSpaces)
{
    return isAsciiText(text, allowSpaces) ? orbitron(pixelSize, weight) : cairo(pixelSize, weight);
}

QString css(quint32 argb)
{
    return css(QColor::fromRgba(argb));
}

QString css(const QColor &color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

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
QScrollBar:horizontal { background: transparent; height: 8px; margin: 0; }
QScrollBar::handle:horizontal { background: rgba(255,255,255,50); border-radius: 4px; min-width: 24px; }
QToolTip { background: %14; color: white; border: 1px solid %2; border-radius: 8px; padding: 6px; }
QCheckBox { spacing: 8px; }
)")
        .arg(css(kInputFill), css(kInputBorderEnabled), css(kInputBorderFocused), css(kInputBorder),
             css(kFilledButtonBg), css(kFilledButtonBorder), css(kPrimary), css(kTextButtonBg),
             css(kTextButtonFg))
        .arg(css(kTextButtonBorder), css(kIconButtonBg), css(kIconButtonFg), css(kIconButtonBorder),
             css(kSurface));
}

void apply(QApplication &app)
{
    QLocale::setDefault(QLocale(QLocale::Arabic));
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    app.setFont(cairo(14, 400));
    QPalette pal = app.palette();
    pal.setColor(QPalette::Window, c(kScaffold));
    pal.setColor(QPalette::Base, c(kInputFill));
    pal.setColor(QPalette::AlternateBase, c(kSurface));
    pal.setColor(QPalette::Text, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::ButtonText, Qt::white);
    pal.setColor(QPalette::Button, c(kSurface));
    pal.setColor(QPalette::Highlight, c(kPrimary));
    pal.setColor(QPalette::HighlightedText, Qt::black);
    pal.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 110));
    pal.setColor(QPalette::ToolTipBase, c(kSurface));
    pal.setColor(QPalette::ToolTipText, Qt::white);
    app.setPalette(pal);
    app.setStyleSheet(styleSheet());
}

} // namespace tilmo::theme
