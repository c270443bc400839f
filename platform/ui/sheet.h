#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace tilmo::ui {

// The dark violet bottom sheet: top corners rounded, a thin gold edge, a title and a
// scrolling column of rows.
class Sheet : public QWidget
{
    Q_OBJECT
public:
    explicit Sheet(const QString &title, QWidget *parent = nullptr);
    void addRow(QWidget *row);
    void addDivider();
    // A sheet of a fixed height (a list that scrolls inside); 0 follows the rows.
    void setFixedContentHeight(int height);
    // One widget that fills the sheet under the title, in place of the scrolling rows.
    void setBody(QWidget *body);
    QSize sizeHint() const override;
    // A fixed content height holds whatever the rows would wrap to.
    int heightForWidth(int width) const override;
    QVBoxLayout *rows() const { return rows_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *title_;
    QWidget *scroll_;
    QWidget *column_;
    QVBoxLayout *rows_;
    int fixedHeight_ = 0;
};

// Opens `sheet` at the bottom of the window that holds `context`; completes when it closes.
QCoro::Task<QVariant> showSheet(QWidget *context, Sheet *sheet);

// One row of a sheet: an icon, a title, an optional subtitle and an optional mark at the end.
// A click closes the sheet first, then runs the action.
class SheetRow : public QAbstractButton
{
    Q_OBJECT
public:
    SheetRow(QString icon, QColor iconColor, QString title, QString subtitle = {},
             QWidget *parent = nullptr);
    void setTrailing(const QString &icon, const QColor &color);
    void setAction(std::function<void()> action);
    QString title() const { return title_; }
    QString subtitle() const { return subtitle_; }
    QString iconName() const { return icon_; }
    QColor iconColor() const { return iconColor_; }
    QString trailingIcon() const { return trailing_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString icon_;
    QColor iconColor_;
    QString title_;
    QString subtitle_;
    QString trailing_;
    QColor trailingColor_;
    std::function<void()> action_;
    bool hover_ = false;
};

} // namespace tilmo::ui
