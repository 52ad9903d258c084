// The chart view's layout, totals, painting and size texts.
#include "pie_view_fixture.h"
#include "q_progress_indicator.h"

#include <QImage>
#include <QMenu>
#include <QTest>

// Lets QTest data columns carry lists of chart rows, which isBack_data and
// emptyChartShowsOnlyBackground_data hand to their tests through QFETCH.
Q_DECLARE_METATYPE(QList<chart::Row>)

namespace {

// Renders the viewport widget, not the whole view, so image coordinates are viewport coordinates
// and the scroll bars are left out.
QImage grabViewport(PieView& view) {
    return view.viewport()->grab().toImage();
}

QColor pixel(const QImage& image, QPoint p) {
    return image.pixelColor(p);
}

// How many pixels of a square around p have exactly the given colour.
int countColour(const QImage& image, QPoint p, int half, QColor colour) {
    // Compares through rgb(), which ignores alpha. The square is 2*half+1 pixels wide, so half 10
    // checks 21*21 = 441 pixels.
    int n = 0;
    for (int y = p.y() - half; y <= p.y() + half; ++y)
        for (int x = p.x() - half; x <= p.x() + half; ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb()) ++n;
    return n;
}

// Maps an angle, counterclockwise from the positive x axis, and a radius to a viewport point
// around the pie centre (175, 175). The sine is subtracted because screen y grows downwards, so 90
// degrees at radius 100 gives (175, 75).
QPoint onCircle(double degrees, double radius) {
    const double a = qDegreesToRadians(degrees);
    return QPoint(qRound(175 + radius * std::cos(a)), qRound(175 - radius * std::sin(a)));
}

// The rows of pixels in which two images of the same size differ, within `area`.
QList<int> changedLines(const QImage& a, const QImage& b, const QRect& area) {
    // The break ends a row's scan at its first difference, so each differing row is listed once
    // and in increasing y. That lets tests compare first() and last().
    QList<int> lines;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                lines << y;
                break;
            }
    return lines;
}

} // namespace

// Each data-driven slot pairs with a _data slot of the same name: QTest runs the data slot first,
// then calls the test once per newRow.
class TestPieView : public QObject {
    Q_OBJECT
private slots:
    void fileSize_data();
    void fileSize();
    void construction();
    void legendHeightFollowsFont();

    void totalsFollowModelNotifications();
    void rowsWithoutPositiveValueAreSkipped_data();
    void rowsWithoutPositiveValueAreSkipped();

    void indexAt_data();
    void indexAt();
    void itemRect();
    void itemRegionIsTheSlice();
    void scrolledGeometry();
    void isBack_data();
    void isBack();
    void scrollRangesFollowViewport();
    void scrollingRepaintsWholeViewport();
    void scrollToBringsLegendRowIn();

    void emptyChartShowsOnlyBackground_data();
    void emptyChartShowsOnlyBackground();
    void singleRowFillsCircle();
    void sliceAndLegendColours();
    void selectedSliceIsDense();
    void warningMarkBeforeMarkedLabels();
    void busyIndicator();
    void totalsBlockAndBackImage();
    void legendSizeTexts();
    void translationContexts();
};

// Units step by 1024 and the quotient is truncated. 1536/1024 = 1.5 gives 1K, 1048575/1024 =
// 1023.99 gives 1023K, and 10^12/1024^3 = 931.3 gives 931G. T is the largest unit, so 2^50 shows
// as 1024T. Negative sizes are never scaled, so -5000 stays in bytes.
void TestPieView::fileSize_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0B";
    QTest::newRow("17") << qint64(17) << "17B";
    QTest::newRow("1023") << qint64(1023) << "1023B";
    QTest::newRow("1024") << qint64(1024) << "1K";
    QTest::newRow("1536 truncates") << qint64(1536) << "1K";
    QTest::newRow("1048575") << qint64(1048575) << "1023K";
    QTest::newRow("1048576") << qint64(1048576) << "1M";
    QTest::newRow("10^12") << qint64(1000000000000) << "931G";
    QTest::newRow("5T") << (qint64(5) << 40) << "5T";
    QTest::newRow("2^50 stays in T") << (qint64(1) << 50) << "1024T";
    QTest::newRow("negative") << qint64(-5) << "-5B";
    QTest::newRow("large negative") << qint64(-5000) << "-5000B";
}

void TestPieView::fileSize() {
    QFETCH(qint64, size);
    QFETCH(QString, text);
    // A view without a parent or model is enough, since the expected texts depend only on the
    // number.
    PieView view(nullptr);
    QCOMPARE(view.fileSize(size), text);
}

void TestPieView::construction() {
    PieView view(nullptr);
    // With no model set there is nothing to scroll, so both ranges are empty.
    QCOMPARE(view.horizontalScrollBar()->maximum(), 0);
    QCOMPARE(view.verticalScrollBar()->maximum(), 0);
    // findChild returns the first QMenu child, here the context menu. Its expected order is Show,
    // Open, separator, Trash, Delete, separator, Copy Path; the ampersands mark keyboard
    // mnemonics.
    const auto actions = view.findChild<QMenu*>()->actions();
    QCOMPARE(actions.size(), 7);
    QCOMPARE(actions[0]->objectName(), QString("actionShow"));
    QCOMPARE(actions[0]->text(), QString("&Show"));
    QCOMPARE(actions[1]->objectName(), QString("actionOpen"));
    QCOMPARE(actions[1]->text(), QString("&Open"));
    QVERIFY(actions[2]->isSeparator());
    QCOMPARE(actions[3]->objectName(), QString("actionTrash"));
    QCOMPARE(actions[3]->text(), QString("Move to &Trash"));
    QCOMPARE(actions[4]->objectName(), QString("actionDelete"));
    QCOMPARE(actions[4]->text(), QString("&Delete"));
    QVERIFY(actions[5]->isSeparator());
    QCOMPARE(actions[6]->objectName(), QString("actionCopyPath"));
    QCOMPARE(actions[6]->text(), QString("Copy &Path"));
    // Every real action must be owned by the view itself, not by the menu; separators are exempt.
    for (QAction* a : actions)
        if (!a->isSeparator()) QCOMPARE(a->parent(), &view);
}

void TestPieView::legendHeightFollowsFont() {
    PieView view(nullptr);
    QFont font = view.font();
    font.setPixelSize(31);
    view.setFont(font);
    // The legend square side is the full line height of the view's font, which includes ascent and
    // descent and so is at least the 31-pixel size.
    QCOMPARE(view.SquareSize(), double(QFontMetrics(font).height()));
    QVERIFY(view.SquareSize() >= 31);
}

void TestPieView::totalsFollowModelNotifications() {
    // Two columns: column 0 holds the name, column 1 the size that makes a row a slice.
    QStandardItemModel model(0, 2);
    PieView view(nullptr);
    view.setModel(&model);
    // Reads the view's slice count and total through the fixture's probe after each model change.
    auto check = [&](int slices, double total) {
        QCOMPARE(PieViewProbe::sliceCount(view), slices);
        QCOMPARE(PieViewProbe::totalValue(view), total);
    };

    model.insertRows(0, 3); // empty rows add nothing
    check(0, 0);
    // setData without a role writes EditRole; a positive size turns row 0 into a slice.
    model.setData(model.index(0, 1), qlonglong(100));
    check(1, 100);
    model.setData(model.index(1, 1), qlonglong(50));
    check(2, 150);
    model.setData(model.index(1, 1), qlonglong(0)); // a recount, not an increment
    check(1, 100);
    // Changing only the name column leaves the totals alone, because row 2 still has no size.
    model.setData(model.index(2, 0), "name only");
    check(1, 100);

    // A row that arrives filled counts on insertion.
    auto* size = new QStandardItem;
    size->setData(qlonglong(30), Qt::EditRole);
    model.appendRow({new QStandardItem("filled"), size});
    check(2, 130);

    // Removing row 0 drops its 100, leaving only the appended 30.
    model.removeRows(0, 1);
    check(1, 30);
    model.removeRows(0, model.rowCount());
    check(0, 0);

    // The feeding order of the window ends at the model's content.
    chart::fill(model, threeSlices());
    // threeSlices sums to 4000 over three slices; its zero-valued row adds nothing.
    check(3, 4000);
}

void TestPieView::rowsWithoutPositiveValueAreSkipped_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("isSlice");
    // Values that convert to a positive number make a slice, including the text "300". Zero,
    // negatives, non-numeric text and an empty QVariant do not.
    QTest::newRow("zero") << QVariant::fromValue<qlonglong>(0) << false;
    QTest::newRow("negative") << QVariant::fromValue<qlonglong>(-40) << false;
    QTest::newRow("not a number") << QVariant("abc") << false;
    QTest::newRow("no value") << QVariant() << false;
    QTest::newRow("numeric text") << QVariant("300") << true;
    QTest::newRow("positive") << QVariant::fromValue<qlonglong>(300) << true;
}

void TestPieView::rowsWithoutPositiveValueAreSkipped() {
    QFETCH(QVariant, value);
    QFETCH(bool, isSlice);
    // Only the middle row's value varies. As a slice it makes the total 100 + 300 + 100 = 500,
    // otherwise the total is 200.
    ShownChart c({chart::row("first", 100, Qt::red),
                  {"odd", value, Qt::yellow, ChartRowKind::Folder, {}},
                  chart::row("last", 100, Qt::blue)});

    QCOMPARE(PieViewProbe::sliceCount(c.view), isSlice ? 3 : 2);
    QCOMPARE(PieViewProbe::totalValue(c.view), isSlice ? 500.0 : 200.0);
    // A skipped row gets neither a legend line nor a slice region.
    QCOMPARE(c.view.itemRect(c.cell(1, 0)).isEmpty(), !isSlice);
    QCOMPARE(c.view.itemRegion(c.cell(1, 1)).isEmpty(), !isSlice);
    // The last row's legend line comes right after the previous slice row's.
    QCOMPARE(c.view.itemRect(c.cell(2, 0)).top(), 8 + (isSlice ? 2 : 1) * c.h);
    // One pixel into the second legend line: this is the middle row when it has a line, otherwise
    // the last row, whose line moves up.
    QCOMPARE(c.view.indexAt(QPoint(400, 8 + c.h + 1)), isSlice ? c.cell(1, 0) : c.cell(2, 0));
    // 315 degrees is in the last slice either way; 135 degrees lies in the
    // middle row (72-288) only when it is a slice, else in the first (0-180).
    QCOMPARE(c.view.indexAt(onCircle(315, 100)), c.cell(2, 1));
    QCOMPARE(c.view.indexAt(onCircle(135, 100)), isSlice ? c.cell(1, 1) : c.cell(0, 1));
}

void TestPieView::indexAt_data() {
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("row"); // -1: nothing
    QTest::addColumn<int>("column");
    // Expected row and column of the hit for threeSlices, whose slices are rows 0 (0-180 degrees),
    // 2 (180-270) and 3 (270-360). The circle reaches 167 pixels from the centre but not 168, and
    // the centre itself hits nothing.
    QTest::newRow("centre") << QPoint(175, 175) << -1 << -1;
    QTest::newRow("straight up") << QPoint(175, 75) << 0 << 1;
    QTest::newRow("distance 167 at 0 degrees") << QPoint(342, 175) << 0 << 1;
    QTest::newRow("distance 168") << QPoint(175, 7) << -1 << -1;
    // (20, 20) is about 219 pixels from the centre: inside the pie's square but outside the
    // circle.
    QTest::newRow("pie corner outside circle") << QPoint(20, 20) << -1 << -1;
    QTest::newRow("boundary at 180 belongs to later") << QPoint(75, 175) << 2 << 1;
    // (100, 250) lies at 225 degrees and (250, 250) at 315, taking screen y as pointing down.
    QTest::newRow("lower left") << QPoint(100, 250) << 2 << 1;
    QTest::newRow("lower right") << QPoint(250, 250) << 3 << 1;
    QTest::newRow("first legend row") << QPoint(400, 8) << 0 << 0;
    // x 349 is one pixel left of the legend, whose lines start at x 350.
    QTest::newRow("pie side just left of legend") << QPoint(349, 8) << -1 << -1;
    // A point less than one line height above the legend still maps to its first line, while y = 8
    // - h - 1 does not.
    QTest::newRow("just above first legend row") << QPoint(400, 7) << 0 << 0;
    QTest::newRow("far above the legend") << QPoint(360, -1000) << -1 << -1;
}

void TestPieView::indexAt() {
    QFETCH(QPoint, point);
    QFETCH(int, row);
    QFETCH(int, column);
    ShownChart c(threeSlices());
    const QModelIndex hit = c.view.indexAt(point);
    QCOMPARE(hit.isValid(), row >= 0);
    if (row >= 0) QCOMPARE(hit, c.cell(row, column));

    // Legend rows by their height, whatever the x right of the pie.
    QCOMPARE(c.view.indexAt(QPoint(360, 8 + c.h)), c.cell(2, 0));
    // 8 + 3h - 1 is the bottom pixel row of the third line, and x 690 is near the right end of
    // lines that run from 350 to 691.
    QCOMPARE(c.view.indexAt(QPoint(690, 8 + 2 * c.h + c.h - 1)), c.cell(3, 0));
    // The pixel row just below the last line hits nothing.
    QVERIFY(!c.view.indexAt(QPoint(400, 8 + 3 * c.h)).isValid());
    QVERIFY(!c.view.indexAt(QPoint(400, 8 - c.h - 1)).isValid());
}

void TestPieView::itemRect() {
    ShownChart c(threeSlices());
    // Legend rects start at (350, 8), are 342 wide and one line tall, and stack with no gap; the
    // zero row gets none. A slice's rect is the whole viewport rect rather than the bounds of its
    // wedge.
    QCOMPARE(c.view.itemRect(c.cell(0, 0)), QRect(350, 8, 342, c.h));
    QCOMPARE(c.view.itemRect(c.cell(1, 0)), QRect());
    QCOMPARE(c.view.itemRect(c.cell(2, 0)), QRect(350, 8 + c.h, 342, c.h));
    QCOMPARE(c.view.itemRect(c.cell(3, 0)), QRect(350, 8 + 2 * c.h, 342, c.h));
    QCOMPARE(c.view.itemRect(c.cell(2, 1)), c.view.viewport()->rect());
    QCOMPARE(c.view.itemRect(c.cell(1, 1)), QRect());
    QCOMPARE(c.view.itemRect(QModelIndex()), QRect());
    // Without scrolling, visualRect equals the contents-space itemRect.
    QCOMPARE(c.view.visualRect(c.cell(2, 0)), QRect(350, 8 + c.h, 342, c.h));
    QCOMPARE(c.view.visualRect(c.cell(1, 0)), QRect());
}

void TestPieView::itemRegionIsTheSlice() {
    ShownChart c(threeSlices());
    // Row 2 covers 180-270 degrees, the lower-left quadrant. Its region therefore ends near the
    // centre's x on the right and near the centre's y on top, with one pixel allowed for rounding.
    const QRegion beta = c.view.itemRegion(c.cell(2, 1));
    QVERIFY(beta.contains(QPoint(100, 250)));
    QVERIFY(!beta.contains(QPoint(250, 250)));
    QVERIFY(!beta.contains(QPoint(175, 75)));
    QVERIFY(beta.boundingRect().right() <= 176);
    QVERIFY(beta.boundingRect().top() >= 174);
    // A legend cell's region is just its rect.
    QCOMPARE(c.view.itemRegion(c.cell(0, 0)), QRegion(QRect(350, 8, 342, c.h)));
    QVERIFY(c.view.itemRegion(c.cell(1, 1)).isEmpty());
    QVERIFY(c.view.itemRegion(QModelIndex()).isEmpty());
}

void TestPieView::scrolledGeometry() {
    // A 400x250 view is smaller than the 700x350 contents, so both bars can move.
    ShownChart c(threeSlices(), QSize(400, 250));
    c.scroll(50, 20);
    QCOMPARE(c.view.horizontalScrollBar()->value(), 50);
    QCOMPARE(c.view.verticalScrollBar()->value(), 20);
    // Contents geometry does not move; viewport geometry does.
    QCOMPARE(c.view.itemRect(c.cell(2, 0)), QRect(350, 8 + c.h, 342, c.h));
    // visualRect subtracts the scroll offset: x becomes 350 - 50 = 300 and y becomes 8 + h - 20.
    QCOMPARE(c.view.visualRect(c.cell(2, 0)), QRect(300, 8 + c.h - 20, 342, c.h));
    QCOMPARE(c.view.visualRect(c.cell(0, 1)), QRect(QPoint(-50, -20), c.view.viewport()->size()));
    QCOMPARE(c.view.indexAt(QPoint(125, 55)), c.cell(0, 1)); // (175, 75) in contents
    QCOMPARE(c.view.indexAt(QPoint(300, 8 + c.h - 20)), c.cell(2, 0));
    // isBack also takes viewport points. 560 + 50 = 610 and 355 + 20 = 375 is the contents corner
    // where the Back area begins.
    QVERIFY(c.view.isBack(QPoint(560, 355)));
    QVERIFY(!c.view.isBack(QPoint(559, 355)));
    QVERIFY(!c.view.isBack(QPoint(560, 354)));
}

void TestPieView::isBack_data() {
    QTest::addColumn<QList<chart::Row>>("rows");
    QTest::newRow("with slices") << threeSlices();
    QTest::newRow("no slices") << QList<chart::Row>{};
}

void TestPieView::isBack() {
    QFETCH(QList<chart::Row>, rows);
    ShownChart c(rows);
    // The Back area starts at contents (610, 375) and reaches without limit to the right and down,
    // whether or not there are slices.
    QVERIFY(c.view.isBack(QPoint(610, 375)));
    QVERIFY(c.view.isBack(QPoint(5000, 5000)));
    QVERIFY(!c.view.isBack(QPoint(609, 375)));
    QVERIFY(!c.view.isBack(QPoint(610, 374)));
}

void TestPieView::scrollRangesFollowViewport() {
    ShownChart c(threeSlices(), QSize(400, 250));
    const QSize vp = c.view.viewport()->size();
    // Each range is the contents size (700x350) minus the viewport, never below zero, and a page
    // is one viewport.
    QCOMPARE(c.view.horizontalScrollBar()->maximum(), qMax(0, 700 - vp.width()));
    QCOMPARE(c.view.verticalScrollBar()->maximum(), qMax(0, 350 - vp.height()));
    QCOMPARE(c.view.horizontalScrollBar()->pageStep(), vp.width());
    QCOMPARE(c.view.verticalScrollBar()->pageStep(), vp.height());
    QVERIFY(c.view.horizontalScrollBar()->maximum() > 0);

    c.view.resize(900, 600);
    // QTRY_COMPARE processes events until the comparison holds or times out, giving the resize's
    // events time to update the ranges.
    QTRY_COMPARE(c.view.horizontalScrollBar()->maximum(), 0);
    QCOMPARE(c.view.verticalScrollBar()->maximum(), 0);
}

// The totals and the Back image sit at fixed viewport positions: moving the
// old pixels along with the pie would smear them, so every scroll repaints all.
void TestPieView::scrollingRepaintsWholeViewport() {
    // Records each paint event's region on the viewport; returning false lets the paint still
    // reach the viewport.
    struct PaintRegions : QObject {
        QList<QRegion> seen;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) seen << static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } paints;
    ShownChart c(threeSlices(), QSize(400, 250));
    // Lets the first paints after showing pass before recording starts, so they are not counted.
    QTest::qWait(20);
    c.view.viewport()->installEventFilter(&paints);
    for (QPoint by : {QPoint(30, 0), QPoint(30, 25), QPoint(0, 0)}) {
        paints.seen.clear();
        c.scroll(by.x(), by.y());
        QTRY_VERIFY(!paints.seen.isEmpty());
        QRegion painted;
        for (const QRegion& r : paints.seen)
            painted += r;
        // The union of all paints after the scroll must be exactly the viewport rect, not just a
        // scrolled-in strip.
        QCOMPARE(painted, QRegion(c.view.viewport()->rect()));
    }
}

void TestPieView::scrollToBringsLegendRowIn() {
    ShownChart c(threeSlices(), QSize(400, 250));
    const QRect area = c.view.viewport()->rect();
    c.view.scrollTo(c.cell(3, 0));
    // The row sticks out on the right: scroll by the smaller of the two overhangs.
    const QRect r(350, 8 + 2 * c.h, 342, c.h);
    // This is the row's overhang past each viewport edge. A 400-wide area, for example, gives
    // min(350 - 0, 691 - 399) = 292, which the scroll bar's maximum can cap.
    const int expected = qMin(r.left() - area.left(), r.right() - area.right());
    QCOMPARE(c.view.horizontalScrollBar()->value(),
             qMin(expected, c.view.horizontalScrollBar()->maximum()));
    // The row already fits vertically, so the vertical bar stays at 0.
    QCOMPARE(c.view.verticalScrollBar()->value(), 0);

    c.view.verticalScrollBar()->setValue(100); // the first row is now above the viewport
    c.view.scrollTo(c.cell(0, 0));
    // Scrolling up aligns the row's top, contents y 8, with the viewport's top.
    QCOMPARE(c.view.verticalScrollBar()->value(), 8);
}

void TestPieView::emptyChartShowsOnlyBackground_data() {
    QTest::addColumn<QList<chart::Row>>("rows");
    QTest::newRow("no rows") << QList<chart::Row>{};
    QTest::newRow("zero and negative rows")
        << QList<chart::Row>{chart::row("a", 0, Qt::red), chart::row("b", -10, Qt::blue)};
}

void TestPieView::emptyChartShowsOnlyBackground() {
    QFETCH(QList<chart::Row>, rows);
    ShownChart c(rows);
    // The statistics are set but must not show: with no slice nothing at all is painted over the
    // Base colour, neither totals nor Back image.
    c.view.AddStatistics(3, 4);
    const QImage image = grabViewport(c.view);
    const QColor base = c.view.palette().color(QPalette::Base);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(image.pixelColor(x, y).rgb(), base.rgb());
    // With no slice and no legend line, nothing can be hit.
    QVERIFY(!c.view.indexAt(QPoint(175, 75)).isValid());
    QVERIFY(!c.view.indexAt(QPoint(400, 8)).isValid());
}

void TestPieView::singleRowFillsCircle() {
    ShownChart c({chart::row("only", 5, Qt::red)});
    const QImage image = grabViewport(c.view);
    // Off the radius at 0 degrees, where the single slice's outline runs.
    for (int degrees = 5; degrees < 360; degrees += 15)
        QVERIFY2(pixel(image, onCircle(degrees, 150)) == QColor(Qt::red),
                 qPrintable(QString::number(degrees)));
    // The corner at (20, 20) lies outside the circle and stays Base.
    QCOMPARE(pixel(image, QPoint(20, 20)), c.view.palette().color(QPalette::Base));
}

void TestPieView::sliceAndLegendColours() {
    ShownChart c(threeSlices());
    const QImage image = grabViewport(c.view);
    // Row 0 (red) spans 0-180 degrees, row 2 (green) 180-270 and row 3 (blue) 270-360. Samples sit
    // 10 degrees inside each boundary.
    QCOMPARE(pixel(image, onCircle(90, 100)), QColor(Qt::red));
    QCOMPARE(pixel(image, onCircle(10, 100)), QColor(Qt::red));
    QCOMPARE(pixel(image, onCircle(170, 100)), QColor(Qt::red));
    QCOMPARE(pixel(image, onCircle(190, 100)), QColor(Qt::green));
    QCOMPARE(pixel(image, onCircle(260, 100)), QColor(Qt::green));
    QCOMPARE(pixel(image, onCircle(280, 100)), QColor(Qt::blue));
    QCOMPARE(pixel(image, onCircle(350, 100)), QColor(Qt::blue));
    // A 61x61 square around 135 degrees, well inside the red half, has no yellow: the zero row is
    // not drawn.
    QCOMPARE(countColour(image, onCircle(135, 100), 30, Qt::yellow), 0); // the zero row

    // Each legend row's swatch, drawn by the delegate right of the size text.
    const QList<QPair<int, QColor>> legend{{0, Qt::red}, {1, Qt::green}, {2, Qt::blue}};
    for (const auto& [k, colour] : legend) {
        int found = 0;
        for (int y = 8 + k * c.h; y < 8 + (k + 1) * c.h; ++y)
            for (int x = 390; x < 440; ++x)
                if (image.pixelColor(x, y) == colour) ++found;
        QVERIFY2(found > 20, qPrintable(QString("legend row %1: %2").arg(k).arg(found)));
    }
    // Nothing of any slice colour on the size text strip or left of the legend rows.
    for (int y = 8; y < 8 + 3 * c.h; ++y)
        for (int x = 350; x < 390; ++x) {
            const QColor p = image.pixelColor(x, y);
            QVERIFY(p != QColor(Qt::red) && p != QColor(Qt::green) && p != QColor(Qt::blue));
        }
}

void TestPieView::selectedSliceIsDense() {
    ShownChart c(threeSlices());
    // Selecting row 2's legend cell is enough to change how its slice is drawn.
    c.view.selectionModel()->select(c.cell(2, 0), QItemSelectionModel::Select);
    const QImage image = grabViewport(c.view);
    const int area = 21 * 21;
    const int beta = countColour(image, onCircle(225, 100), 10, Qt::green);
    // The selected slice is only partly green, between 10% and 90% of the 441 pixels, while
    // unselected slices stay fully coloured.
    QVERIFY2(beta > area / 10 && beta < area * 9 / 10, qPrintable(QString::number(beta)));
    QCOMPARE(countColour(image, onCircle(315, 100), 10, Qt::blue), area);
    QCOMPARE(countColour(image, onCircle(90, 100), 10, Qt::red), area);
}

// The mark sits where the label began, and the label moves right past it.
void TestPieView::warningMarkBeforeMarkedLabels() {
    ShownChart c(threeSlices()); // legend lines: alpha, beta, gamma
    c.model.setData(c.cell(2, 0), true, PieView::HoldsUnreadableRole);
    c.model.setData(c.cell(0, 0), false, PieView::HoldsUnreadableRole);
    const QImage image = grabViewport(c.view);
    const QColor amber(250, 190, 20);
    auto count = [&](int line, int from, int to, QColor colour) {
        int n = 0;
        for (int y = 8 + line * c.h; y < 8 + (line + 1) * c.h; ++y)
            for (int x = from; x < to; ++x)
                if (image.pixelColor(x, y).rgb() == colour.rgb()) ++n;
        return n;
    };
    // Legend lines start at 350 and their first 40 pixels hold the size text, so labels begin at
    // 390.
    const int left = 350 + 40;
    QCOMPARE(count(0, left, left + c.h, amber), 0);
    QVERIFY(count(1, left, left + c.h, amber) > c.h);
    QCOMPARE(count(2, left, left + c.h, amber), 0);
    // Each label's colour square: at the label's start, beta's one mark later.
    QVERIFY(count(0, left, left + c.h, QColor(Qt::red)) > 0);
    QVERIFY(count(2, left, left + c.h, QColor(Qt::blue)) > 0);
    QCOMPARE(count(1, left, left + c.h, QColor(Qt::green)), 0);
    // Beta's colour square appears only after the mark's h pixels, within the next 2h.
    QVERIFY(count(1, left + c.h, left + 3 * c.h, QColor(Qt::green)) > 0);

    // Selected, the marked line's highlight ends where the others' does: at
    // the legend line's own edge (a viewport wide enough to show any overrun).
    ShownChart wide(threeSlices(), QSize(900, 440));
    // Only beta is marked; alpha is selected as the unmarked reference line.
    wide.model.setData(wide.cell(2, 0), true, PieView::HoldsUnreadableRole);
    wide.view.selectionModel()->select(wide.cell(0, 0), QItemSelectionModel::Select);
    wide.view.selectionModel()->select(wide.cell(2, 0), QItemSelectionModel::Select);
    const QImage selected = grabViewport(wide.view);
    const QColor highlight = wide.view.palette().color(QPalette::Highlight);
    auto lastHighlighted = [&](int line) {
        // Returns the rightmost highlighted x on a legend line, or -1 if there is none. It scans
        // the whole 900-pixel width so that an overrun past the line would be found.
        int last = -1;
        for (int y = 8 + line * c.h; y < 8 + (line + 1) * c.h; ++y)
            for (int x = 0; x < selected.width(); ++x)
                if (selected.pixelColor(x, y).rgb() == highlight.rgb()) last = std::max(last, x);
        return last;
    };
    const int edge = wide.view.visualRect(wide.cell(0, 0)).right();
    // Alpha's highlight must reach past the label area, so the following comparison is not between
    // two empty highlights.
    QVERIFY(lastHighlighted(0) > left + 3 * c.h);
    QVERIFY2(std::abs(lastHighlighted(1) - lastHighlighted(0)) <= 1, // the style's rounding
             qPrintable(QString("%1 %2").arg(lastHighlighted(1)).arg(lastHighlighted(0))));
    QVERIFY2(lastHighlighted(1) <= edge, qPrintable(QString::number(lastHighlighted(1))));
}

void TestPieView::busyIndicator() {
    PieView view(nullptr);
    // The spinner is a child of the view and starts hidden at a fixed position, stepping every 50
    // ms.
    auto* spinner = view.findChild<QProgressIndicator*>();
    QVERIFY(spinner);
    QCOMPARE(spinner->geometry(), QRect(345, 180, 50, 50));
    QCOMPARE(spinner->animationDelay(), 50);
    QVERIFY(spinner->isHidden());
    // setDisable(true) shows the spinner and starts it; false hides and stops it.
    view.setDisable(true);
    QVERIFY(!spinner->isHidden());
    QVERIFY(spinner->isAnimated());
    view.setDisable(false);
    QVERIFY(spinner->isHidden());
    QVERIFY(!spinner->isAnimated());
}

void TestPieView::translationContexts() {
    TableTranslator translator;
    // Keys are context|source text; only the four menu texts under the PieView context are
    // translated.
    translator.table = {{"PieView|&Show", "&Zeigen"},
                        {"PieView|&Open", "&Öffnen"},
                        {"PieView|Move to &Trash", "In den &Papierkorb"},
                        {"PieView|&Delete", "&Löschen"}};
    QVERIFY(QCoreApplication::installTranslator(&translator));
    ShownChart c(threeSlices());
    // retranslateUi is called explicitly after installing, and the menu texts must pick up the
    // table.
    c.view.retranslateUi();
    // Indexes 2 and 5 are separators, which have no text to translate.
    const auto actions = c.view.findChild<QMenu*>()->actions();
    QCOMPARE(actions[0]->text(), QString("&Zeigen"));
    QCOMPARE(actions[1]->text(), QString("&Öffnen"));
    QCOMPARE(actions[3]->text(), QString("In den &Papierkorb"));
    QCOMPARE(actions[4]->text(), QString("&Löschen"));

    // Clears the record so only lookups made while painting are checked.
    translator.lookups.clear();
    grabViewport(c.view);
    for (const char* text :
         {"QObject|Total: ", "QObject|Files: ", "QObject|Directories: ", "QObject|Back"})
        QVERIFY2(translator.lookups.contains(text), text);
    // No text with a colon may be looked up under the PieView context, so the totals labels come
    // only from the QObject context.
    for (const QString& key : translator.lookups)
        QVERIFY2(!key.startsWith("PieView|") || !key.contains(':'), qPrintable(key));
    // Uninstalls the translator so later tests see untranslated texts.
    QCoreApplication::removeTranslator(&translator);
}

// Below the pie, top to bottom: the total of the slices, the number of files,
// the number of folders; right of them the Back image.
void TestPieView::totalsBlockAndBackImage() {
    ShownChart c(threeSlices());
    // chartSize is read from the view, so the positions below follow it.
    const int chart = PieViewProbe::chartSize(c.view);
    // Sets the file and folder counts and grabs; each shot replaces the counts of the one before.
    const auto shot = [&](unsigned files, unsigned dirs) {
        c.view.AddStatistics(files, dirs);
        return grabViewport(c.view);
    };
    const QImage base = shot(1, 1);
    const QImage moreFiles = shot(22, 1);
    const QImage moreDirs = shot(1, 22);
    // Row 2's size becomes 1000000, so only the total line differs between base and moreBytes.
    c.model.setData(c.cell(2, 1), QVariant::fromValue<qlonglong>(1000000));
    const QImage moreBytes = shot(1, 1);

    // Left of the Back image and below the legend's three lines.
    const QRect totals(chart, 8 + 3 * c.h, 250, base.height() - 8 - 3 * c.h);
    // Each list holds the pixel rows where one text line changed; comparing the lists' ends orders
    // the three lines.
    const QList<int> total = changedLines(base, moreBytes, totals);
    const QList<int> files = changedLines(base, moreFiles, totals);
    const QList<int> dirs = changedLines(base, moreDirs, totals);
    QVERIFY(!total.isEmpty() && !files.isEmpty() && !dirs.isEmpty());
    QVERIFY2(total.last() < files.first(), "the total is not above the files");
    QVERIFY2(files.last() < dirs.first(), "the files are not above the folders");

    const QImage back(QStringLiteral(":/images/back3.png"));
    QCOMPARE(back.size(), QSize(32, 32));
    // With a chart size of 350 this is (610, 375), the same corner from which isBack reports true.
    const QPoint at(chart + 260, chart + 25);
    int opaque = 0;
    for (int y = 0; y < back.height(); ++y)
        for (int x = 0; x < 28; ++x) { // the word Back may touch the last columns
            // Only fully opaque pixels are compared, because blended ones depend on the
            // background.
            if (back.pixelColor(x, y).alpha() != 255) continue;
            ++opaque;
            QCOMPARE(base.pixelColor(at + QPoint(x, y)).rgb(), back.pixelColor(x, y).rgb());
        }
    // Makes sure enough pixels were compared for the match to mean anything.
    QVERIFY(opaque > 100);
}

// The first 40 pixels of a legend line show that row's size.
void TestPieView::legendSizeTexts() {
    // fileSize gives 2K, 1K and 1K for these rows. The same text in the same font renders the same
    // pixels, so the crops can be compared directly.
    ShownChart c({chart::row("a", 2048), chart::row("b", 1024), chart::row("c", 1024)});
    const auto sizeText = [&](const QImage& image, int row) {
        QRect line = c.view.visualRect(c.cell(row, 0));
        line.setWidth(40);
        return image.copy(line);
    };
    const QImage before = grabViewport(c.view);
    QCOMPARE(sizeText(before, 1), sizeText(before, 2));  // "1K" twice
    QVERIFY(sizeText(before, 0) != sizeText(before, 1)); // "2K", "1K"

    // Changing row 1's size must repaint its legend text with the new value.
    c.model.setData(c.cell(1, 1), QVariant::fromValue<qlonglong>(2048));
    const QImage after = grabViewport(c.view);
    QCOMPARE(sizeText(after, 1), sizeText(before, 0)); // now "2K"
    QCOMPARE(sizeText(after, 0), sizeText(before, 0));
    // The other lines must not change, since their sizes did not.
    QCOMPARE(sizeText(after, 2), sizeText(before, 2));
}

QTEST_MAIN(TestPieView)
#include "test_pie_view.moc"
