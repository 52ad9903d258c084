// The chart's one layout value, without a view: which row a point hits on
// the pie and in the legend, where Back takes presses and where it is drawn.
#include "chart_layout.h"

#include <QFont>
#include <QTest>

namespace {

// alpha 0-180 degrees, a zero row, beta 180-270, gamma 270-360; 20 px lines.
ChartLayout threeSlices() {
    // The Back word gets its own font with a fixed pixel size of 25, apart from the default QFont
    // given for the other text, so the Back rectangle checked below has a known size to work from.
    QFont back;
    back.setPixelSize(25);
    // Sizes 2000, 0, 1000 and 1000 out of a total of 4000 give sweeps of 2000/4000 × 360 = 180
    // degrees, none, 90 and 90; the 20 is the height of each legend line.
    return ChartLayout::Make({2000, 0, 1000, 1000}, 4000, {8, 350, 334}, 20,
                             {"Total: 4K", "Files: 3", "Directories: 1"}, QFont(), "Back", back);
}

} // namespace

class TestChartLayout : public QObject {
    Q_OBJECT
private slots:
    void slicesSkipEmptyRows();
    void hit_data();
    void hit();
    void backIsDefinedOnce();
    void totalsSpanTheirLines();
};

void TestChartLayout::slicesSkipEmptyRows() {
    const ChartLayout layout = threeSlices();
    QList<int> rows, lines;
    for (const ChartSlice& slice : layout.Slices()) {
        rows << slice.row;
        lines << slice.line;
    }
    QCOMPARE(rows, (QList<int>{0, 2, 3}));
    QCOMPARE(lines, (QList<int>{0, 1, 2}));
    // Row 3 starts where row 2 ends: 180 + 90 = 270 degrees.
    QCOMPARE(layout.SliceOfRow(3)->start, 270.0);
    QCOMPARE(layout.SliceOfRow(3)->sweep, 90.0);
    QVERIFY(!layout.SliceOfRow(1));
    QCOMPARE(layout.LegendLine(*layout.SliceOfRow(2)), QRect(350, 28, 342, 20));
}

// A row of -1 means the point hits nothing; a hit on the pie reports column 1 and a hit in the
// legend reports column 0.
void TestChartLayout::hit_data() {
    QTest::addColumn<QPoint>("contents");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::newRow("pie centre") << QPoint(175, 175) << -1 << -1;
    // From the centre at (175, 175), a point 167 pixels to the right still hits the pie and one
    // 168 pixels away does not.
    QTest::newRow("rim, three o'clock") << QPoint(175 + 167, 175) << 0 << 1;
    QTest::newRow("outside the rim") << QPoint(175 + 168, 175) << -1 << -1;
    QTest::newRow("top") << QPoint(175, 75) << 0 << 1;
    // A point that lies exactly on a boundary angle belongs to the slice that starts there.
    QTest::newRow("boundary at 180: the later slice") << QPoint(75, 175) << 2 << 1;
    QTest::newRow("bottom: 270, the later slice") << QPoint(175, 275) << 3 << 1;
    QTest::newRow("first legend line") << QPoint(400, 8) << 0 << 0;
    QTest::newRow("second line skips the zero row") << QPoint(400, 28) << 2 << 0;
    // Three 20-pixel lines that start at y 8 end at 8 + 3 × 20 − 1 = 67.
    QTest::newRow("last pixel of the last line") << QPoint(400, 67) << 3 << 0;
    QTest::newRow("below the legend") << QPoint(400, 68) << -1 << -1;
    QTest::newRow("just above the first line") << QPoint(400, 8 - 19) << 0 << 0;
    QTest::newRow("a line above it") << QPoint(400, 8 - 20) << -1 << -1;
}

void TestChartLayout::hit() {
    QFETCH(QPoint, contents);
    QFETCH(int, row);
    QFETCH(int, column);
    const ChartLayout::Hit hit = threeSlices().At(contents);
    QCOMPARE(hit.row, row);
    // On a miss the column must also be -1, whatever the data row gives for it.
    QCOMPARE(hit.column, row < 0 ? -1 : column);
}

// What is drawn, what screen readers are told and where presses go back all
// start at one corner; presses go back anywhere right of and below it.
void TestChartLayout::backIsDefinedOnce() {
    const ChartLayout layout = threeSlices();
    const QRect back = layout.BackRect();
    QCOMPARE(back.topLeft(), QPoint(610, 375));
    QCOMPARE(layout.BackImageAt(), back.topLeft());
    QVERIFY(back.contains(layout.BackWordBaseline()));
    QVERIFY(back.width() > 30 && back.height() >= 30);
    // OnBack tests the whole quadrant right of and below the top-left corner, so points far past
    // the rectangle still count.
    for (const QPoint& p : {back.topLeft(), back.bottomRight(), QPoint(5000, 5000)})
        QVERIFY(layout.OnBack(p));
    QVERIFY(!layout.OnBack(back.topLeft() - QPoint(1, 0)));
    QVERIFY(!layout.OnBack(back.topLeft() - QPoint(0, 1)));
}

void TestChartLayout::totalsSpanTheirLines() {
    const ChartLayout layout = threeSlices();
    const QRect totals = layout.TotalsRect();
    QCOMPARE(layout.TotalLine().topLeft(), totals.topLeft());
    QVERIFY(layout.TotalLine().width() <= totals.width());
    for (int i = 0; i < 3; ++i)
        QVERIFY(totals.contains(layout.TotalsBaseline(i)));
    QCOMPARE(layout.TotalsBaseline(0), QPoint(365, 355));
}

QTEST_MAIN(TestChartLayout)
#include "test_chart_layout.moc"
