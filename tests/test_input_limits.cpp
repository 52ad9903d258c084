// Inputs at the edges of their types: nothing may crash, hang or overflow, and
// the results keep their rules. Run under the sanitizers by ./dev test.
#include "pie_view_fixture.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <limits>

Q_DECLARE_METATYPE(QList<chart::Row>)

namespace {

constexpr qint64 kMin = std::numeric_limits<qint64>::min();
constexpr qint64 kMax = std::numeric_limits<qint64>::max();

// Sizes across the whole qint64 range: every power of two, its neighbours and
// their negatives, both ends, and values spread over the orders of magnitude.
QList<qint64> sizesAcrossRange() {
    QList<qint64> sizes{0, kMin, kMin + 1, kMax, kMax - 1};
    for (int bit = 0; bit < 63; ++bit) {
        const qint64 p = qint64(1) << bit;
        for (qint64 v : {p - 1, p, p + 1})
            sizes << v << -v;
    }
    QRandomGenerator rng(20261212); // fixed: a failure names its value anyway
    for (int i = 0; i < 5000; ++i) {
        const qint64 v = qint64(rng.generate64() >> rng.bounded(64));
        sizes << v;
    }
    return sizes;
}

// A point at `degrees` (counter-clockwise from three o'clock) and `radius` from
// the pie's centre, in the viewport of a ShownChart.
QPoint onCircle(double degrees, double radius) {
    const double a = qDegreesToRadians(degrees);
    return QPoint(qRound(175 + radius * std::cos(a)), qRound(175 - radius * std::sin(a)));
}

} // namespace

class TestInputLimits : public QObject {
    Q_OBJECT
private slots:
    void fileSizeEnds_data();
    void fileSizeEnds();
    void fileSizeWholeRange();
    void chartWithExtremeValues_data();
    void chartWithExtremeValues();
};

void TestInputLimits::fileSizeEnds_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("largest") << kMax << "8388607T";
    QTest::newRow("smallest") << kMin << "-9223372036854775808B";
    QTest::newRow("smallest + 1") << kMin + 1 << "-9223372036854775807B";
    QTest::newRow("2^50 - 1") << (qint64(1) << 50) - 1 << "1023T";
    QTest::newRow("1 T - 1") << (qint64(1) << 40) - 1 << "1023G";
    QTest::newRow("-1") << qint64(-1) << "-1B";
    QTest::newRow("-1024 stays in B") << qint64(-1024) << "-1024B";
}

void TestInputLimits::fileSizeEnds() {
    QFETCH(qint64, size);
    QFETCH(QString, text);
    PieView view(nullptr);
    QCOMPARE(view.fileSize(size), text);
}

// The text "N<unit>" with unit i of "BKMGT" must say: N whole units of 1024^i
// bytes, the unit as large as the size allows, at most T; sizes below 1 K,
// zero and negative ones in plain bytes.
void TestInputLimits::fileSizeWholeRange() {
    PieView view(nullptr);
    const QString units = QStringLiteral("BKMGT");
    for (qint64 size : sizesAcrossRange()) {
        const QString text = view.fileSize(size);
        const QString where = QStringLiteral("%1 -> %2").arg(size).arg(text);
        QVERIFY2(!text.isEmpty(), qPrintable(where));
        const int unit = units.indexOf(text.back());
        QVERIFY2(unit >= 0, qPrintable(where));
        bool ok = false;
        const qint64 n = text.chopped(1).toLongLong(&ok);
        QVERIFY2(ok, qPrintable(where));
        if (size < 1024) {
            QVERIFY2(unit == 0 && n == size, qPrintable(where));
            continue;
        }
        const __int128 scale = __int128(1) << (10 * unit);
        QVERIFY2(n >= 1, qPrintable(where));
        QVERIFY2(scale * n <= size && size < scale * (n + 1), qPrintable(where));
        if (unit < 4) QVERIFY2(n <= 1023, qPrintable(where));
    }
}

void TestInputLimits::chartWithExtremeValues_data() {
    QTest::addColumn<QList<chart::Row>>("rows");
    using chart::row;
    QTest::newRow("no rows") << QList<chart::Row>{};
    QTest::newRow("one row") << QList<chart::Row>{row("only", 1)};
    QTest::newRow("only zero rows") << QList<chart::Row>{row("a", 0), row("b", 0)};
    QTest::newRow("negative rows") << QList<chart::Row>{row("a", -5), row("b", 7), row("c", kMin)};
    QTest::newRow("largest size") << QList<chart::Row>{row("a", kMax), row("b", 1)};
    QTest::newRow("two near-largest sizes")
        << QList<chart::Row>{row("a", kMax / 2 + 1), row("b", kMax / 2 + 1)};
    QTest::newRow("one byte beside a huge row")
        << QList<chart::Row>{row("huge", qint64(1) << 60), row("tiny", 1)};
}

// The chart view counts, paints and hit-tests whatever the model holds
// without crashing or overflowing (the sanitizer build checks the float to
// integer conversions it makes): only positive rows are slices.
void TestInputLimits::chartWithExtremeValues() {
    QFETCH(QList<chart::Row>, rows);
    int positive = 0;
    double total = 0.0;
    for (const chart::Row& r : rows) {
        if (r.size.toLongLong() > 0) {
            ++positive;
            total += r.size.toDouble();
        }
    }
    ShownChart chart(rows);
    QCOMPARE(PieViewProbe::sliceCount(chart.view), positive);
    QCOMPARE(PieViewProbe::totalValue(chart.view), total);
    QVERIFY(!chart.view.viewport()->grab().toImage().isNull());

    // Hit testing agrees with the rows: a row without a slice has no legend line;
    // the centre of every legend line is that row's label; the middle of every
    // slice wide enough to aim at is that row's size cell.
    long double before = 0; // sum of the slices ahead of this one
    for (int r = 0; r < rows.size(); ++r) {
        const qint64 value = rows[r].size.toLongLong();
        const QRect line = chart.view.visualRect(chart.cell(r, 0));
        QCOMPARE(line.isValid(), value > 0);
        if (value <= 0) continue;
        QCOMPARE(chart.view.indexAt(line.center()), chart.cell(r, 0));
        if (360.0L * value / total >= 2.0L) {
            const double middle = double(360.0L * (before + value / 2.0L) / total);
            QCOMPARE(chart.view.indexAt(onCircle(middle, 100)), chart.cell(r, 1));
        }
        before += value;
    }

    // A diagonal sweep over the view: inside the circle a slice's size cell,
    // right of the pie nothing or a legend label, and only ever rows with a slice.
    for (int x = 0; x < 720; x += 7) {
        const QPoint p(x, x * 440 / 720);
        const QModelIndex hit = chart.view.indexAt(p);
        const QString where = QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y());
        const double fromCentre = std::hypot(p.x() - 175, p.y() - 175);
        if (hit.isValid()) QVERIFY2(rows[hit.row()].size.toLongLong() > 0, qPrintable(where));
        if (positive > 0 && fromCentre > 2 && fromCentre < 166)
            QVERIFY2(hit.isValid() && hit.column() == 1, qPrintable(where));
        else if (fromCentre > 169 && x < 350)
            QVERIFY2(!hit.isValid(), qPrintable(where));
        else if (fromCentre > 169)
            QVERIFY2(!hit.isValid() || hit.column() == 0, qPrintable(where));
    }
}

QTEST_MAIN(TestInputLimits)
#include "test_input_limits.moc"
