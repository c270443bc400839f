#pragma once

#include <QLayout>
#include <QList>
#include <QWidget>

namespace tilmo::admin {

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

} // namespace tilmo::admin
