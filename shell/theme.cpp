/*
 * Builds the application's look and lays it over the whole process: the start-up call sets
 * language, direction and font, then hands over to the palette and style sheet step, which can be
 * run again by itself. The sheet is a template filled with the theme's constants, followed by the
 * rules of the separate screens, and is compacted before Qt gets it. Its rules find widgets
 * largely by dynamic properties, and the helpers for button shadows and top bars read or set those
 * same properties.
 */
#include "shell/theme.h"

#include "platform/ui/overlay.h"
#include "platform/ui/reading_edge.h"
#include "platform/ui/style_rules.h"
#include "shell/about_dialog.h"
#include "shell/identity_login.h"
#include "shell/lobby.h"
#include "shell/saved_names_menu.h"
#include "shell/splash.h"
#include "shell/update_check.h"

#include <QApplication>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QTranslator>

#include <algorithm>

namespace tilmo::theme {

// One pass that holds back each whitespace run until the next character shows whether it matters.
// "QFrame  QLabel { color : red ; }" becomes "QFrame QLabel{color:red;}". Whitespace at the very
// start or end is dropped, because nothing stands on one side of it.
QString compactCss(const QString &css)
{
    // Whitespace runs become one space, and none is kept beside a brace, a semicolon or a
    // comma, or beside a colon inside a block: there it never changes what a rule means (a
    // space between selectors, or before a pseudo-state's colon, does). Quoted texts stay.
    QString out;
    out.reserve(css.size());
    QChar quote;
    int depth = 0;
    bool space = false;
    auto tight = [&](QChar c) {
        return c == u'{' || c == u'}' || c == u';' || c == u',' || (depth > 0 && c == u':');
    };
    for (const QChar c : css) {
        // Inside quotes everything is copied, spaces included, until the same quote character
        // returns; the other kind of quote does not end the text.
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c.isSpace()) {
            space = true;
            continue;
        }
        // Decided before the current character changes the quote or depth state, so a space ahead
        // of an opening quote is still kept, as between a property's values.
        if (space && !out.isEmpty() && !tight(out.back()) && !tight(c))
            out += u' ';
        space = false;
        if (c == u'"' || c == u'\'')
            quote = c;
        else if (c == u'{')
            ++depth;
        else if (c == u'}')
            depth = std::max(0, depth - 1);
        out += c;
    }
    return out;
}

QString styleSheet()
{
    return compactCss(styleSheetAsWritten());
}

QString styleSheetAsWritten()
{
    // Each arg() call fills the lowest place numbers still open, so the argument order must follow
    // %1 to %26 wherever they stand in the text: the first call takes %1 to %9, the second %10 to
    // %17. The numbers get calls of their own because the many-argument form takes strings alone.
    // The screens' rules are joined after the last arg(), so a percent sign in them is left
    // untouched. On focus the input's border grows from 1 to 2 px while its padding shrinks from
    // 12 to 11, which keeps the text in place.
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
QFrame[tilmoBar="top"] { background: %15; color: white; border: none; }
QFrame[tilmoBar="top"] QLabel { color: white; font-size: 20px; font-weight: 700; }
QFrame[tilmoSurface="card"] {
    background: %16; border: 1px solid %17; border-radius: %18px; margin: %19px %20px;
}
QPushButton[tilmoButton="chip"] {
    background: %21; color: white; border: 1px solid %22; border-radius: %23px; padding: 4px 12px;
}
QPushButton[tilmoButton="chip"]:checked { background: %24; }
QPushButton[tilmoButton="chip"]:disabled { color: rgba(255,255,255,110); }
QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }
QScrollBar::handle:vertical { background: rgba(255,255,255,50); border-radius: 4px; min-height: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }
QAbstractScrollArea[tilmoSurface="clear"] { background: transparent; }
QPushButton[tilmoButton="danger"] {
    background: %25; color: white; border: 1px solid %26; border-radius: 14px;
    padding: 10px 18px; font-size: 16px; font-weight: 800;
}
QScrollBar:horizontal { background: transparent; height: 8px; margin: 0; }
QScrollBar::handle:horizontal { background: rgba(255,255,255,50); border-radius: 4px; min-width: 24px; }
QToolTip { background: %14; color: white; border: 1px solid %2; border-radius: 8px; padding: 6px; }
QCheckBox { spacing: 8px; }
)")
               .arg(css(kInputFill), css(kInputBorderEnabled), css(kInputBorderFocused),
                    css(kInputBorder), css(kFilledButtonBg), css(kFilledButtonBorder),
                    css(kPrimary), css(kTextButtonBg), css(kTextButtonFg))
               .arg(css(kTextButtonBorder), css(kIconButtonBg), css(kIconButtonFg),
                    css(kIconButtonBorder), css(kSurface), css(kTopBarBg), css(kCardFill),
                    css(kCardBorder))
               .arg(kCardRadius)
               .arg(kCardMarginV)
               .arg(kCardMarginH)
               .arg(css(kChipBg), css(kChipBorder))
               .arg(kChipRadius)
               .arg(css(kChipSelectedBg), css(kDangerButtonBg), css(kDangerButtonBorder)) +
           // Each screen's own rules, after the standard controls'.
           ui::Overlay::styleRules() + Splash::styleRules() + Lobby::styleRules() +
           VeloraAboutPanel::styleRules() + UpdateDialog::styleRules() +
           IdentityLogin::styleRules() + SavedNamesMenu::styleRules() +
           // The rules the room's and other upper layers' screens entered.
           ui::StyleRules::all();
}

// The application owns every translator that gets installed. A catalogue that can't be found is no
// error and merely lowers the count. Each call installs new translators, so repeating it stacks
// them.
int loadToolkitTranslations(QCoreApplication &app, const QLocale &locale)
{
    // The toolkit's own texts (text field menus, standard buttons) in the root's language.
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    int loaded = 0;
    for (const char *catalogue : {"qtbase", "qtmultimedia"}) {
        auto *translator = new QTranslator(&app);
        // The order matters: a translator is installed only once it has loaded.
        if (translator->load(locale, QString::fromLatin1(catalogue), QStringLiteral("_"), dir) &&
            app.installTranslator(translator)) {
            ++loaded;
        } else {
            delete translator;
        }
    }
    return loaded;
}

void apply(QApplication &app)
{
    QLocale::setDefault(QLocale(QLocale::Arabic));
    loadToolkitTranslations(app, QLocale(QLocale::Arabic));
    // Left alone, Qt takes the direction from a text in its own catalogue; set here, it stays
    // right-to-left even if that catalogue did not load.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    ui::installReadingEdgeInputs(app);
    app.setFont(cairo(14, 400));
    applyLook(app);
}

void applyLook(QApplication &app)
{
    // Starts from the current palette, so roles not named below keep their values. setColor()
    // without a group sets the active, inactive and disabled colours alike, so a disabled
    // control's dimmer look has to come from the sheet's :disabled rules.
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
    // Makes Qt restyle the existing widgets too, so this is costly with many of them open.
    app.setStyleSheet(styleSheet());
}

Elevation elevationFor(const QString &kind)
{
    if (kind == QLatin1String("text"))
        return kTextButtonElevation;
    if (kind == QLatin1String("filled"))
        return kFilledButtonElevation;
    // Height 0, which elevate() takes as no shadow; danger, chip, flat and icon buttons end here.
    return {};
}

void elevate(QWidget *button)
{
    // The property must be set before this call; without it the kind is empty and the button stays
    // flat.
    const Elevation e = elevationFor(button->property("tilmoButton").toString());
    // A widget holds one effect and setting another deletes the first, so an existing one is kept.
    // This also makes a second call do nothing.
    if (e.height <= 0 || button->graphicsEffect())
        return;
    // A raised surface's spot shadow: a quarter of its colour, blurred twice the height and
    // dropped by half of it, as the toolkit's elevation draws it.
    constexpr qreal kSpotAlpha = 0.25;
    auto *shadow = new QGraphicsDropShadowEffect(button);
    QColor colour = ui::argb(e.shadow);
    colour.setAlphaF(float(colour.alphaF() * kSpotAlpha));
    shadow->setColor(colour);
    // A filled button at height 6 gets a blur of 12 and a drop of 3; a text button at height 3
    // gets 6 and 1.5.
    shadow->setBlurRadius(2 * e.height);
    shadow->setOffset(0, e.height / 2);
    // The button takes ownership of the effect.
    button->setGraphicsEffect(shadow);
}

QFrame *topBar(const QString &title, QWidget *parent)
{
    auto *bar = new QFrame(parent);
    // The sheet's bar colours and title font hang on this property. Qt matches it when the widget
    // is first styled, so it is set right at creation.
    bar->setProperty("tilmoBar", QStringLiteral("top"));
    bar->setFixedHeight(kTopBarHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 16, 0);
    auto *label = new QLabel(title, bar);
    label->setObjectName(QStringLiteral("topBarTitle"));
    // Shows a title holding markup characters literally instead of as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    // The label takes all the width between equal side margins, which is what puts the title in
    // the middle of the bar. Another widget added to this row would shift it.
    row->addWidget(label, 1);
    return bar;
}

} // namespace tilmo::theme
