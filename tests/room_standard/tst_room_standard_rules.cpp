// The standard layout's size rules: compact and keyboard switches, seat cell and picture
// sizes, gaps, and the stage's height cap, around the 650 and 900 widths.

#include "room/standard/standard_layout_rules.h"

#include <QTest>

using namespace tilmo::standardroom;

// Each check calls the layout functions with plain numbers and builds no widget. Qt Test runs a
// slot once per row of the slot with the same name plus _data, so a new size goes in as one more
// row.
class TstRoomStandardRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void compactAndKeyboard_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("inset");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("keyboardUp");
        QTest::newRow("400, no keyboard") << 400.0 << 0 << true << false;
        // The keyboard counts as up only in a compact window and only above an inset of 80: 649
        // with 80 is still down, 649 with 81 is up, and 650 with 300 stays down because that width
        // is no longer compact.
        QTest::newRow("649, inset 80") << 649.0 << 80 << true << false;
        QTest::newRow("649, inset 81") << 649.0 << 81 << true << true;
        QTest::newRow("650, inset 300") << 650.0 << 300 << false << false;
        QTest::newRow("899, inset 81") << 899.0 << 81 << false << false;
    }

    void compactAndKeyboard()
    {
        QFETCH(qreal, width);
        QFETCH(int, inset);
        QFETCH(bool, compact);
        QFETCH(bool, keyboardUp);
        QCOMPARE(isCompact(width), compact);
        QCOMPARE(isKeyboardUp(width, inset), keyboardUp);
    }

    void cells_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("seats");
        QTest::addColumn<int>("perLine");
        QTest::addColumn<qreal>("cell");
        QTest::addColumn<qreal>("gap");
        QTest::addColumn<qreal>("lineGap");
        QTest::addColumn<qreal>("picture");
        QTest::addColumn<qreal>("plate");
        // (W − 24) ÷ 4 = 94 → 82; 0.64 × 82 = 52.48; plate 0.94 × 82 = 77.08.
        QTest::newRow("400, 8 seats") << 400.0 << 8 << 4 << 82.0 << 4.0 << 2.0 << 52.48 << 77.08;
        // (400 − 24) ÷ 6 = 62.67; the picture at its floor 44 (0.64 × 62.67 = 40.1).
        QTest::newRow("400, 12 seats")
            << 400.0 << 12 << 6 << 376.0 / 6 << 2.0 << 4.0 << 44.0 << 58.9067;
        // Compact cells are capped at 82: (649 − 24) ÷ 4 = 156.25 → 82. The ninth seat in the next
        // row moves the grid to six a line, where the picture stops at 48 instead of 0.64 × 82 =
        // 52.48.
        QTest::newRow("649, 8 seats") << 649.0 << 8 << 4 << 82.0 << 4.0 << 2.0 << 52.48 << 77.08;
        QTest::newRow("649, 9 seats") << 649.0 << 9 << 6 << 82.0 << 2.0 << 4.0 << 48.0 << 77.08;
        // Standard from 650: (650 − 64) ÷ 4 = 146.5 → 145; the picture capped at 56.
        QTest::newRow("650, 8 seats") << 650.0 << 8 << 4 << 145.0 << 8.0 << 6.0 << 56.0 << 88.0;
        // With six a line the cell is (W − 64) ÷ 6: 586 ÷ 6 = 97.67 here and 636 ÷ 6 = 106 at 700,
        // both under the cap of 145.
        QTest::newRow("650, 12 seats")
            << 650.0 << 12 << 6 << 586.0 / 6 << 2.0 << 4.0 << 48.0 << 88.0;
        QTest::newRow("700, 12 seats") << 700.0 << 12 << 6 << 106.0 << 2.0 << 4.0 << 48.0 << 88.0;
        QTest::newRow("800, 12 seats")
            << 800.0 << 12 << 6 << 736.0 / 6 << 2.0 << 4.0 << 48.0 << 88.0;
        QTest::newRow("899, 4 seats") << 899.0 << 4 << 4 << 145.0 << 8.0 << 6.0 << 56.0 << 88.0;
        QTest::newRow("899, 12 seats")
            << 899.0 << 12 << 6 << 835.0 / 6 << 2.0 << 4.0 << 48.0 << 88.0;
        // Never narrower than 48, never a picture under 44.
        QTest::newRow("200, 8 seats") << 200.0 << 8 << 4 << 48.0 << 4.0 << 2.0 << 44.0 << 48.0;
    }

    void cells()
    {
        QFETCH(qreal, width);
        QFETCH(int, seats);
        QFETCH(int, perLine);
        QFETCH(qreal, cell);
        QFETCH(qreal, gap);
        QFETCH(qreal, lineGap);
        QFETCH(qreal, picture);
        QFETCH(qreal, plate);
        const SeatGridMetrics m = seatGridMetrics(width, seats);
        QCOMPARE(m.perLine, perLine);
        QVERIFY2(qAbs(m.cellWidth - cell) < 1e-6, qPrintable(QString::number(m.cellWidth)));
        QCOMPARE(m.gap, gap);
        QCOMPARE(m.lineGap, lineGap);
        QVERIFY2(qAbs(m.picture - picture) < 1e-3, qPrintable(QString::number(m.picture)));
        // The tolerance is wider than the cell's because the table holds a rounded value: 0.94 ×
        // 376 ÷ 6 is entered as 58.9067.
        QVERIFY2(qAbs(m.plateMaxWidth - plate) < 1e-3,
                 qPrintable(QString::number(m.plateMaxWidth)));
        QCOMPARE(m.square, m.picture + 12);
        QCOMPARE(m.vipAvatar, m.picture + 14);
    }

    void aFullLineFitsAtEveryWidth()
    {
        // The compact column keeps 4 on each side; a line of cells and its gaps must fit in
        // what is left, or the grid wraps one cell early.
        for (const int seats : {4, 8, 9, 12, 16}) {
            for (int width = 200; width < 900; ++width) {
                const SeatGridMetrics m = seatGridMetrics(width, seats);
                const qreal side = m.compact ? 8 : 16;
                // A line of n cells has n − 1 gaps. For 12 seats at 400 that is 6 × 62.67 + 5 × 2
                // = 386, within 400 − 8 = 392.
                const qreal line = m.perLine * m.cellWidth + (m.perLine - 1) * m.gap;
                // With 8 seats at 200 the line is 4 × 48 + 3 × 4 = 204, more than the 192 left.
                if (m.cellWidth <= kCellMin)
                    continue; // at the floor the line may run wider than the window
                QVERIFY2(line <= width - side + 1e-6,
                         qPrintable(
                             QStringLiteral("%1 seats at %2: %3").arg(seats).arg(width).arg(line)));
            }
        }
    }

    void stageCap_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("height");
        QTest::addColumn<int>("seats");
        QTest::addColumn<qreal>("cap"); // < 0: none
        // The expected caps are a share of the height: 0.20 × 800 = 160 for four seats, 0.29 × 800
        // = 232 for five and 0.29 × 900 = 261 for twelve.
        QTest::newRow("400, 4 seats") << 400.0 << 800.0 << 4 << 160.0;
        QTest::newRow("400, 5 seats") << 400.0 << 800.0 << 5 << 232.0;
        QTest::newRow("649, 12 seats") << 649.0 << 900.0 << 12 << 261.0;
        QTest::newRow("650 has none") << 650.0 << 800.0 << 4 << -1.0;
        QTest::newRow("899 has none") << 899.0 << 700.0 << 12 << -1.0;
    }

    void stageCap()
    {
        QFETCH(qreal, width);
        QFETCH(qreal, height);
        QFETCH(int, seats);
        QFETCH(qreal, cap);
        const auto got = stageHeightCap(width, height, seats);
        if (cap < 0) {
            // A standard window must give an empty result, and the return keeps the code below
            // from reading a value that is not there.
            QVERIFY(!got);
            return;
        }
        QVERIFY(got);
        QVERIFY2(qAbs(*got - cap) < 1e-6, qPrintable(QString::number(*got)));
    }
};

// The guiless main starts only a core application, which is enough for arithmetic on sizes.
QTEST_GUILESS_MAIN(TstRoomStandardRules)
#include "tst_room_standard_rules.moc"
