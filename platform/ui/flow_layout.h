#pragma once

#include <QLayout>
#include <QList>
#include <QWidget>

namespace tilmo::ui {

// Items in lines that wrap, in reading order from the reading edge (the right in right to
// left), each line at that edge or centred. The box is as tall as its lines at the width it
// gets (height for width), so a column grows by the lines a narrow window needs instead of
// scrolling sideways.
class FlowLayout : public QLayout
{
public:
    enum class Lines { FromReadingEdge, Centred };

    FlowLayout(int hSpacing, int vSpacing, Lines lines = Lines::FromReadingEdge,
               QWidget *parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem *itemAt(int index) const override { return items_.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // Everything on one line.
    QSize sizeHint() const override;
    // The widest item: narrower than that, an item is given the whole line.
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> items_;
    int hSpacing_;
    int vSpacing_;
    Lines lines_;
};

// A widget whose children flow in wrapping lines from the reading edge, `gap` apart both ways.
class FlowBox : public QWidget
{
    Q_OBJECT
public:
    explicit FlowBox(int gap, QWidget *parent = nullptr);
    void addItem(QWidget *item);
    FlowLayout *flow() const { return flow_; }

private:
    FlowLayout *flow_;
};

} // namespace tilmo::ui
