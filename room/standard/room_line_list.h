#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>

#include <vector>

namespace tilmo {

// Rows of wrapped text, each with an optional icon at its start, painted by one widget that
// lays out only the rows it is asked to paint (announcements, the room log, notifications).
// Put it in a scroll area; it answers heightForWidth.
class RoomLineList : public QWidget
{
    Q_OBJECT
public:
    struct Line
    {
        QString icon; // empty: no icon
        QColor iconColor;
        QString text;

        bool operator==(const Line &) const = default;
    };

    explicit RoomLineList(QWidget *parent = nullptr);
    void setLines(const QList<Line> &lines);
    const QList<Line> &lines() const { return lines_; }
    void setTextStyle(const QFont &font, const QColor &color);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    qreal textWidth(int width, const Line &line) const;
    qreal rowHeight(int width, const Line &line) const;
    void measure(int width) const;

    QList<Line> lines_;
    QFont font_;
    QColor color_ = Qt::white;
    // Row tops for the width they were measured at.
    mutable int measuredWidth_ = -1;
    mutable std::vector<qreal> tops_;
};

} // namespace tilmo
