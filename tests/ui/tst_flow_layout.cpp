// The wrapping rows of chips, tiles and badges: items keep their reading order from the
// reading edge, a line takes what fits and the next item starts a new one, and the height the
// box asks for at a width is the height its lines take there, so a column gives it exactly
// that and nothing is cut or left hanging.

#include "platform/ui/flow_layout.h"
#include "tests/support/test_env.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace tilmo;
using Lines = ui::FlowLayout::Lines;

namespace {

constexpr int kHGap = 6;
constexpr int kVGap = 9;

// A chip of a fixed size.
class Chip : public QWidget
{
public:
    Chip(QSize size, QWidget *parent)
        : QWidget(parent)
        , size_(size)
    {
    }
    QSize sizeHint() const override { return size_; }
    QSize minimumSizeHint() const override { return size_; }

private:
    QSize size_;
};

// Chips of mixed widths and heights, as the panel's and the profile's rows hold.
QSize chipSize(int i)
{
    static const int widths[] = {64, 110, 38, 150, 82};
    static const int heights[] = {30, 30, 36, 30, 24};
    return {widths[i % 5], heights[i % 5]};
}

// A screen's column `width` wide: `row` on top of a stretch, as the panel's cards and the
// profile's header hold their rows.
void showInColumn(QWidget &window, QWidget *row, int width, Qt::LayoutDirection direction)
{
    window.setLayoutDirection(direction);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(row);
    column->addStretch(1);
    window.resize(width, 2000);
    window.show();
    column->activate();
}

// A screen's column at `width` holding one flow row of `count` chips.
struct Column
{
    Column(int width, int count, Qt::LayoutDirection direction, Lines lines)
    {
        box = new QWidget(&window);
        flow = new ui::FlowLayout(kHGap, kVGap, lines, box);
        for (int i = 0; i < count; ++i) {
            auto *chip = new Chip(chipSize(i), box);
            flow->addWidget(chip);
            chips.append(chip);
        }
        showInColumn(window, box, width, direction);
    }
    QWidget window;
    QWidget *box;
    ui::FlowLayout *flow;
    QList<QWidget *> chips;
};

// The chips by line, in the order they were added.
QList<QList<QWidget *>> linesOf(const QList<QWidget *> &chips)
{
    QList<QList<QWidget *>> lines;
    for (QWidget *c : chips) {
        if (lines.isEmpty() || c->geometry().top() > lines.last().first()->geometry().bottom())
            lines.append(QList<QWidget *>());
        lines.last().append(c);
    }
    return lines;
}

} // namespace

class TstFlowLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::initAppEnvironment(); }

    void linesWrapInReadingOrder_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("lines");
        for (const int width : {150, 280, 420, 1280})
            for (const int count : {0, 1, 4, 13})
                for (const auto direction : {Qt::RightToLeft, Qt::LeftToRight})
                    for (const Lines lines : {Lines::FromReadingEdge, Lines::Centred})
                        QTest::addRow("%d wide, %d items, %s, %s", width, count,
                                      direction == Qt::RightToLeft ? "rtl" : "ltr",
                                      lines == Lines::Centred ? "centred" : "from the edge")
                            << width << count << int(direction) << int(lines);
    }

    void linesWrapInReadingOrder()
    {
        QFETCH(int, width);
        QFETCH(int, count);
        QFETCH(int, direction);
        QFETCH(int, lines);
        const bool rtl = Qt::LayoutDirection(direction) == Qt::RightToLeft;
        const bool centred = Lines(lines) == Lines::Centred;
        Column c(width, count, Qt::LayoutDirection(direction), Lines(lines));
        QCOMPARE(c.box->width(), width);

        // How far an item stands from the reading edge, and where it ends.
        const auto start = [&](const QWidget *w) {
            return rtl ? width - 1 - w->geometry().right() : w->geometry().left();
        };
        const auto end = [&](QWidget *w) {
            return start(w) + w->width();
        };

        const QList<QList<QWidget *>> rows = linesOf(c.chips);
        int top = 0;
        for (qsizetype l = 0; l < rows.size(); ++l) {
            const QList<QWidget *> &row = rows[l];
            int lineHeight = 0;
            for (QWidget *w : row)
                lineHeight = std::max(lineHeight, w->height());
            // Lines follow each other `kVGap` apart; items share their line's middle.
            for (QWidget *w : row) {
                QCOMPARE(w->size(), chipSize(int(c.chips.indexOf(w))));
                QCOMPARE(w->y(), top + (lineHeight - w->height()) / 2);
                QVERIFY2(start(w) >= 0 && end(w) <= width, "inside the box");
            }
            // In reading order, `kHGap` apart.
            for (qsizetype i = 1; i < row.size(); ++i)
                QCOMPARE(start(row[i]), end(row[i - 1]) + kHGap);
            // From the reading edge, or with the line's room shared on both sides.
            const int room = width - end(row.last());
            if (centred)
                QVERIFY2(std::abs(start(row.first()) - room) <= 1, "centred");
            else
                QCOMPARE(start(row.first()), 0);
            // A line holds what fits: the next line's first item did not.
            if (l + 1 < rows.size())
                QVERIFY(end(row.last()) - start(row.first()) + kHGap +
                            rows[l + 1].first()->width() >
                        width);
            top += lineHeight + kVGap;
        }
        const int laidOut = rows.isEmpty() ? 0 : top - kVGap;
        // The height asked for at this width is what the lines take, and the column gives it.
        QCOMPARE(c.flow->heightForWidth(width), laidOut);
        QCOMPARE(c.box->height(), laidOut);
        // Added order is reading order across lines too.
        for (qsizetype i = 1; i < c.chips.size(); ++i) {
            const QWidget *a = c.chips[i - 1];
            const QWidget *b = c.chips[i];
            QVERIFY(b->y() > a->geometry().bottom() || start(b) > start(a));
        }
    }

    // A hidden item takes no place; an item wider than the line gets the line, and a wrapping
    // text the height it needs there.
    void hiddenAndOversizedItems()
    {
        QWidget window;
        auto *box = new QWidget(&window);
        auto *flow = new ui::FlowLayout(kHGap, kVGap, Lines::FromReadingEdge, box);
        auto *first = new Chip({60, 30}, box);
        auto *hidden = new Chip({60, 30}, box);
        auto *text = new QLabel(QStringLiteral("نص طويل ").repeated(30), box);
        text->setWordWrap(true);
        flow->addWidget(first);
        flow->addWidget(hidden);
        flow->addWidget(text);
        hidden->hide();
        showInColumn(window, box, 200, Qt::RightToLeft);
        QCOMPARE(first->geometry(), QRect(140, 0, 60, 30));
        QCOMPARE(text->geometry().topLeft(), QPoint(0, 30 + kVGap));
        QCOMPARE(text->width(), 200);
        QCOMPARE(text->height(), text->heightForWidth(200));
        QVERIFY(text->height() > 3 * text->fontMetrics().height());
        QCOMPARE(box->height(), 30 + kVGap + text->height());
        QCOMPARE(flow->heightForWidth(200), box->height());
        // It asks for one line of everything and can narrow down to its widest item.
        QCOMPARE(flow->sizeHint().width(), 60 + kHGap + text->sizeHint().width());
        QCOMPARE(flow->minimumSize().width(), std::max(60, text->minimumSizeHint().width()));
    }

    // The box of chips in a column: a narrower window gives it more lines and more height,
    // never a width beyond the column's.
    void aFlowBoxFollowsItsColumn_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("420") << 420;
        QTest::newRow("1280") << 1280;
        QTest::newRow("300") << 300;
    }

    void aFlowBoxFollowsItsColumn()
    {
        QFETCH(int, width);
        QWidget window;
        auto *box = new ui::FlowBox(kHGap, &window);
        for (int i = 0; i < 9; ++i)
            box->addItem(new Chip(chipSize(i), box));
        showInColumn(window, box, width, Qt::RightToLeft);
        QCOMPARE(box->width(), width);
        QCOMPARE(box->height(), box->flow()->heightForWidth(width));
        const int oneLine = box->flow()->sizeHint().width();
        QCOMPARE(box->height() > 36, oneLine > width);
        window.resize(width / 2, 1000);
        window.layout()->activate();
        QVERIFY(box->height() >= box->flow()->heightForWidth(width));
        QCOMPARE(box->height(), box->flow()->heightForWidth(width / 2));
    }
};

QTEST_MAIN(TstFlowLayout)
#include "tst_flow_layout.moc"
