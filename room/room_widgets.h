#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

class QLabel;
class QVBoxLayout;

// Small painted pieces the standard room layout shares: round icon buttons with a count
// badge, the layer under the room's content where glows and speaking effects spill past
// their widgets, and the bottom sheets of the room.
namespace tilmo {

// The start side of a right-to-left or left-to-right row as an absolute side: without it Qt
// places each text by its own direction, so an English name would sit at the other end.
inline Qt::Alignment startAlignment(bool rtl)
{
    return (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
}

// A count on a red pill; `corner` is the pill's top corner on the icon's end side.
void paintCountBadge(QPainter &p, QPointF corner, int count, bool rtl, qreal fontSize = 8.5);

// One round icon control. Glass: a translucent disc with a faint ring (header, strip);
// Flat: the icon alone (inside the composer box).
class RoomIconButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Look { Glass, Flat };
    RoomIconButton(QString icon, Look look, int diameter, int iconSize, QWidget *parent = nullptr);

    void setIconName(const QString &name);
    QString iconName() const { return icon_; }
    void setColor(const QColor &color);
    QColor color() const { return color_; }
    void setBadge(int count);
    int badge() const { return badge_; }
    void setDiameter(int diameter, int iconSize);
    // Directional icons (send) point the other way in right-to-left screens.
    void setMirroredInRtl(bool mirrored);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString icon_;
    Look look_;
    int diameter_;
    int iconSize_;
    QColor color_;
    int badge_ = 0;
    bool hover_ = false;
    bool mirrored_ = false;
};

// The layer under the room's content (above its background). Widgets whose paint reaches
// past their own box paint that part here, so neither a scroll area nor a neighbour cuts it.
class RoomUnderlay : public QWidget
{
    Q_OBJECT
public:
    // `dirty` and the painter are in the source's coordinates.
    using Painter = std::function<void(QPainter &p, const QRect &dirty)>;

    explicit RoomUnderlay(QWidget *host);
    // Sources paint in the order they were added. A source's own move, resize, show or hide
    // repaints the layer.
    void addSource(QWidget *source, Painter painter);
    // A part of a source's underlay changed.
    void updateFrom(QWidget *source, const QRect &rectInSource);
    // What of `source` is not cut off by its ancestors below the host, in its coordinates.
    QRect unclippedRect(const QWidget *source) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Source
    {
        QPointer<QWidget> widget;
        Painter painter;
    };
    QPoint offsetOf(const QWidget *source) const;
    std::vector<Source> sources_;
};

// The frame of the room's centred dialogs: dark violet, rounded, a thin gold edge.
class RoomDialogFrame : public QFrame
{
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The dark violet bottom sheet of the room: top corners rounded, a thin gold edge, a title
// and a scrolling column of rows.
class RoomSheet : public QWidget
{
    Q_OBJECT
public:
    explicit RoomSheet(const QString &title, QWidget *parent = nullptr);
    void addRow(QWidget *row);
    void addDivider();
    // A sheet of a fixed height (the people sheet); 0 follows the rows.
    void setFixedContentHeight(int height);
    // One widget that fills the sheet under the title, in place of the scrolling rows.
    void setBody(QWidget *body);
    QSize sizeHint() const override;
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
QCoro::Task<QVariant> showRoomSheet(QWidget *context, RoomSheet *sheet);

// One row of a room sheet: an icon, a title, an optional subtitle and an optional mark at
// the end. A click closes the sheet first, then runs the action.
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

private:
    QString icon_;
    QColor iconColor_;
    QString title_;
    QString subtitle_;
    QString trailing_;
    QColor trailingColor_;
    std::function<void()> action_;
    bool hover_ = false;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
};

// A label that keeps to one line and cuts its text with an ellipsis.
class ElidedLabel : public QWidget
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return text_; }
    void setLook(const QFont &font, const QColor &color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
    QFont font_;
    QColor color_ = Qt::white;
};

} // namespace tilmo
