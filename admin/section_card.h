#pragma once

#include <QFrame>
#include <QScrollArea>
#include <QString>

class QLabel;
class QScrollBar;
class QTimer;
class QVBoxLayout;

// What a tab of the panel is made of: titled cards in a scrolling page.
namespace tilmo::admin {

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

// A tab's scrolling list: padding 14, cards 12 apart, top-aligned. Its scroll bar takes no
// room and is not always there: it shows over the page's padding at the trailing edge while
// the page scrolls, while the pointer is on it or drags it, and goes a moment after.
class TabPage : public QScrollArea
{
    Q_OBJECT
public:
    explicit TabPage(QWidget *parent = nullptr);
    void addCard(QWidget *card);
    QVBoxLayout *column() const { return column_; }
    // The bar a user drags; shown only as said above.
    QScrollBar *shownBar() const { return bar_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeBar();
    void showBarAWhile();
    void hideBarUnlessHeld();

    QVBoxLayout *column_;
    QScrollBar *bar_;
    QTimer *hideBar_;
};

} // namespace tilmo::admin
