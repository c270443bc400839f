#pragma once

#include "platform/ui/dialog_frame.h"
#include "platform/ui/flow_layout.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <algorithm>

class QLabel;
class QTextLayout;
class QLineEdit;
class QPlainTextEdit;

// Small pieces the profile screen and its dialogs share: a wrapping row, the glowing gradient
// button, the filled text field and the switch.
namespace tilmo::vipprofile {

// The profile's wrapping rows (badges, chips, uploads): the app's flow layout, each line centred
// or at the reading edge.
class FlowRow : public ui::FlowLayout
{
public:
    FlowRow(int hSpacing, int vSpacing, bool centred, QWidget *parent = nullptr)
        : ui::FlowLayout(hSpacing, vSpacing, centred ? Lines::Centred : Lines::FromReadingEdge,
                         parent)
    {
    }
};

// A widget's painting kept as a pixmap while its size and `key` stay: what sits under the
// profile's effect layer is drawn again at every tick of it.
class PaintCache
{
public:
    void draw(QWidget *widget, const QString &key, const std::function<void(QPainter &)> &paint);
    void invalidate() { pixmap_ = QPixmap(); }

private:
    QPixmap pixmap_;
    QString key_;
};

struct ButtonLook
{
    QList<QColor> gradient; // painted along the reading direction
    QColor text = Qt::black;
    QColor glow = Qt::transparent;   // alpha 0: none
    QColor border = Qt::transparent; // alpha 0: none
    qreal radius = 14;
    qreal fontSize = 13;
    int padX = 14;
    int padY = 8;
};

// An icon and a text on a gradient with a glow; the glow is drawn inside the widget's margin.
class GlowButton : public QAbstractButton
{
    Q_OBJECT
public:
    GlowButton(QString icon, QString text, ButtonLook look, QWidget *parent = nullptr);
    void setLook(const ButtonLook &look);
    void setIconName(const QString &icon);
    QString iconName() const { return icon_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    static constexpr int kGlowMargin = 6;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString icon_;
    ButtonLook look_;
    PaintCache cache_;
};

// A filled field with its label above: one line, or `lines` high and wrapping.
class EditField : public QWidget
{
    Q_OBJECT
public:
    EditField(const QString &label, bool isNumber = false, int lines = 1,
              QWidget *parent = nullptr);
    QString text() const;
    void setText(const QString &text);
    QString label() const;
    QWidget *editor() const;

private:
    QLabel *label_;
    QLineEdit *line_ = nullptr;
    QPlainTextEdit *box_ = nullptr;
};

// A two-state switch whose track shows `onColor` when on.
class Switch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit Switch(QColor onColor, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {44, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor on_;
};

// A dialog frame that asks for `preferred` and takes what the window leaves.
class SizedDialogFrame : public ui::DialogFrame
{
public:
    SizedDialogFrame(const ui::PanelStyle &style, QSize preferred)
        : ui::DialogFrame(style)
        , preferred_(preferred)
    {
    }
    QSize sizeHint() const override
    {
        QSize s = preferred_;
        if (layout())
            s.setHeight(std::max(s.height(), layout()->sizeHint().height()));
        return s;
    }
    QSize minimumSizeHint() const override { return {0, 0}; }
    // Its content scrolls: the height is the one asked for, not the wrapped content's.
    bool hasHeightForWidth() const override { return false; }

private:
    QSize preferred_;
};

// A slim scroll bar for the profile's scrolling areas, as a style sheet rule.
QString slimScrollBarRules();

// Plain text in one colour that wraps between words, and anywhere inside a word longer than
// the line, so no word makes what holds it wider; with `box`, on a rounded panel. Its
// painting is kept while its size stays.
class WrappedText : public QWidget
{
public:
    struct Box
    {
        QColor fill;
        QColor border;
        qreal radius = 0;
        int pad = 0; // inside the border
    };
    WrappedText(QString text, const QFont &font, const QColor &color, QWidget *parent,
                std::optional<Box> box = std::nullopt);
    ~WrappedText() override;
    QString text() const { return text_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int inset() const { return box_ ? box_->pad + 1 : 0; }
    // The text laid out in `width` (the text's own width, inside the panel); the last one kept.
    const QTextLayout &layoutFor(qreal width) const;

    QString text_;
    QColor color_;
    std::optional<Box> box_;
    mutable std::unique_ptr<QTextLayout> layout_;
    mutable qreal layoutWidth_ = -1;
    mutable qreal layoutHeight_ = 0;
    PaintCache cache_;
};

// Lays `layout` out in lines of `width` that break between words, and anywhere inside a word
// longer than the line, each line placed by `align`; returns the height.
qreal layOutWrapped(QTextLayout &layout, qreal width, Qt::Alignment align,
                    Qt::LayoutDirection direction);

// A plain-text label in one colour.
QLabel *textLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent,
                  bool wrap = true, Qt::Alignment align = Qt::AlignCenter);

// A notice at the bottom of the window that holds `widget`, for four seconds.
void showNotice(QWidget *widget, const QString &text);

} // namespace tilmo::vipprofile
