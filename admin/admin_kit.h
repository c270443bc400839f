#pragma once

#include "platform/ui/dialog_frame.h"

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QHBoxLayout;
class QVBoxLayout;

// The pieces every tab of the administration panel is made of: its role colours and titles,
// the titled card, the scrolling tab page, the switch, the buttons and the panel's dialogs.
namespace tilmo::admin {

class AdminPanelState;

// What a tab needs besides the state.
struct AdminPanelContext
{
    // The panel itself; dialogs open on the overlay it stands in.
    QPointer<QWidget> host;
};

namespace kit {
inline constexpr quint32 kGold = 0xFFFFD56B;
inline constexpr quint32 kGoldPale = 0xFFFFE28A;
inline constexpr quint32 kGoldButton = 0xFFFFB800;
inline constexpr quint32 kOnGoldButton = 0xFF16082C;
inline constexpr quint32 kRed = 0xFFFF4D6D;
inline constexpr quint32 kGreen = 0xFF32FF7E;
inline constexpr quint32 kDim = 0x8AFFFFFF; // white at 54 %
inline constexpr quint32 kDialogFill = 0xFF14092B;
inline constexpr quint32 kDialogGoldEdge = 0x88FFD56B;
inline constexpr quint32 kDialogRedEdge = 0x88FF4D6D;
inline constexpr quint32 kFieldFill = 0xFF0B041C;
inline constexpr int kTabPadding = 14;
inline constexpr int kCardGap = 12;
inline constexpr const char *kCancel = "إلغاء";
inline constexpr const char *kConfirm = "تأكيد";
inline constexpr const char *kSave = "حفظ";
} // namespace kit

// ---- roles ----------------------------------------------------------------------------------

// The panel's colour of a role; none for a code without a row.
std::optional<QColor> adminRoleColors(const QString &roleCode);
QColor adminRoleColor(const QString &roleCode, const QColor &fallback);
// The English rank title, or the raw code for a code without one.
QString adminRoleTitle(const QString &roleCode);
// Who may act on whom: owner 60 down to visitor 10; 0 for a code without a row.
int adminRoleWeight(const QString &roleCode);

// ---- layout ---------------------------------------------------------------------------------

// The titled card a tab is made of: gold title, optional dim subtitle, then the child.
class SectionCard : public QFrame
{
    Q_OBJECT
public:
    SectionCard(QWidget *child, const QString &title, const QString &subtitle = {},
                QWidget *parent = nullptr);
    void setTitle(const QString &title);
    QString title() const;
    void setSubtitle(const QString &subtitle);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *title_;
    QLabel *subtitle_;
};
SectionCard *sectionCard(QWidget *child, const QString &title, const QString &subtitle = {});

// A dialog's column of fields that asks for their whole height, so the dialog is as tall as
// they are and scrolls only when the window is shorter; transparent over the dialog's fill.
class FitScroll : public QScrollArea
{
public:
    // `followWidth`: the height asked for is the fields' height at the width given (wrapped
    // texts), not their preferred size.
    explicit FitScroll(QWidget *parent = nullptr, bool followWidth = false);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool viewportEvent(QEvent *event) override;

private:
    bool followWidth_;
};

// A tab's scrolling list: padding 14, cards 12 apart, top-aligned.
class TabPage : public QScrollArea
{
    Q_OBJECT
public:
    explicit TabPage(QWidget *parent = nullptr);
    void addCard(QWidget *card);
    QVBoxLayout *column() const { return column_; }

private:
    QVBoxLayout *column_;
};

// Items laid out in rows that wrap, `gap` apart both ways, from the reading edge.
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(int gap, QWidget *parent = nullptr);
    ~FlowLayout() override;
    void addItem(QLayoutItem *item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem *itemAt(int index) const override { return items_.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    int place(const QRect &rect, bool apply) const;
    int gap_;
    QList<QLayoutItem *> items_;
};

// A widget whose children flow in wrapping rows.
class FlowBox : public QWidget
{
    Q_OBJECT
public:
    explicit FlowBox(int gap, QWidget *parent = nullptr);
    void addItem(QWidget *item);
    void clear();

private:
    FlowLayout *flow_;
};

// Removes every item of a layout and deletes its widgets once control returns to the event
// loop (rows rebuilt from a click on one of them).
void clearLayout(QLayout *layout);

// ---- controls -------------------------------------------------------------------------------

// A switch with a gold thumb that does not move on its own: a click asks for the other
// value, and the switch shows a value only when told (after the server took it).
class AdminSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit AdminSwitch(QWidget *parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return on_; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void changeRequested(bool value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override {}

private:
    bool on_ = false;
};

enum class ButtonLook {
    Gold,         // filled 0xFFFFB800, dark text
    Danger,       // filled red, white text
    Outlined,     // an outline in the given colour
    Text,         // the label alone in the given colour
    DangerOutline // an outline in red
};
// A push button of the panel; `color` sets Outlined and Text.
QPushButton *adminButton(const QString &text, ButtonLook look, const QColor &color = {},
                         QWidget *parent = nullptr);
// Adds a rounded icon to a button (drawn from the icon font).
void setButtonIcon(QPushButton *button, const QString &iconName, const QColor &color,
                   int size = 18);

// A round icon button with a tool tip.
QPushButton *adminIconButton(const QString &iconName, const QColor &color, const QString &tooltip,
                             QWidget *parent = nullptr);

// A filled field with its label above: one line, several lines, or hidden text.
class AdminTextField : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QString initial;
        int maxLines = 1;
        bool obscure = false;
        bool digitsOnly = false;
        QString hint;
    };
    AdminTextField(const QString &label, Options options, QWidget *parent = nullptr);
    ~AdminTextField() override;
    QString text() const;
    void setText(const QString &text);
    QLineEdit *lineEdit() const { return line_; }
    QPlainTextEdit *textEdit() const { return multi_; }
    QWidget *editor() const;

Q_SIGNALS:
    void textEdited(const QString &text);

private:
    QLineEdit *line_ = nullptr;
    QPlainTextEdit *multi_ = nullptr;
};

// ---- dialogs --------------------------------------------------------------------------------

// The panel's alert dialog: dark violet, corner radius 20, an edge and a title in `accent`,
// right to left; content above a row of actions. Showing it waits until it closes.
class AdminDialog : public ui::DialogFrame
{
    Q_OBJECT
public:
    AdminDialog(const QString &title, quint32 edge, quint32 titleColor, int width = 420,
                QWidget *parent = nullptr);
    QVBoxLayout *content() const { return content_; }
    void setTitle(const QString &title);
    // "إلغاء": closes without acting.
    QPushButton *addCancel(const QString &text = QString::fromUtf8(kit::kCancel));
    QPushButton *addAction(const QString &text, ButtonLook look);
    // Shows it on the overlay of `context`; completes when it has closed.
    QCoro::Task<> showOver(QWidget *context);
    void close();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // After fields were shown or hidden: the height its content needs now, about the same
    // centre (the overlay sizes an entry only when it opens and when the window resizes).
    void refit();

private:
    int wantedWidth_;
    QLabel *title_;
    FitScroll *scroll_;
    QVBoxLayout *content_;
    QHBoxLayout *actions_;
};

// The confirmation dialog: "تأكيد" closes it, then calls `onConfirm` without waiting;
// "إلغاء" or a tap outside closes it without acting.
QCoro::Task<> confirmAction(QWidget *context, QString title, QString message,
                            std::function<void()> onConfirm);

struct TextEditOptions
{
    QString initial;
    int maxLines = 1;
    bool obscure = false;
};
// One text field: "حفظ" closes it, then hands the text as typed (untrimmed) to `onSave`.
// The text is gone with the dialog.
QCoro::Task<> openTextEditDialog(QWidget *context, QString fieldLabel,
                                 std::function<void(const QString &)> onSave, QString title,
                                 TextEditOptions options = {});

// Dialogs of the panel that tests can find: the entry on top of the overlay of `context`.
QWidget *topDialog(QWidget *context);

} // namespace tilmo::admin
