// The chart's rows as they are built from one folder's entries, without a
// window: which rows get a slice of their own, what the gathered row counts,
// their order and their colours, and how they land in the chart model.
#include "chart_rows.h"

#include <QStandardItemModel>
#include <QTest>

namespace {

// "name=size" per entry, the folder's own files first; a leading '!' marks a
// removed folder.
QList<FolderInfo> entriesOf(const QStringList& specs) {
    QList<FolderInfo> entries;
    for (QString spec : specs) {
        const bool removed = spec.startsWith(QLatin1Char('!'));
        if (removed) spec.remove(0, 1);
        const qsizetype at = spec.lastIndexOf(QLatin1Char('='));
        entries.append(FolderInfo(spec.left(at), spec.mid(at + 1).toLongLong(), !removed));
    }
    return entries;
}

QStringList numbered(const QString& prefix, int count, qint64 size) {
    QStringList specs;
    for (int i = 0; i < count; ++i)
        specs << prefix + QStringLiteral("%1=%2").arg(i, 2, 10, QLatin1Char('0')).arg(size);
    return specs;
}

// A row's hue, or -1 for the grey of a removed folder.
int hueOf(const QColor& colour) {
    if (colour == QColor(120, 120, 120)) return -1;
    return colour.hslHue();
}

} // namespace

class TestChartRows : public QObject {
    Q_OBJECT
private slots:
    void rows_data();
    void rows();
    void gatheredRowCountsWhatItGathers();
    void modelCarriesKindsKeysAndRemoval();
};

void TestChartRows::rows_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<double>("legendLines");
    QTest::addColumn<QStringList>("names"); // "=" stands for the gathered row
    QTest::addColumn<QList<qint64>>("sizes");
    QTest::addColumn<QList<int>>("hues");

    QTest::newRow("no sub-folder, no files")
        << QStringList{"files=0"} << 29.0 << QStringList{"files"} << QList<qint64>{0}
        << QList<int>{0};
    // 8 rows taken cover 8000 > 0.75 × 9000: the ninth and the empty files row
    // are gathered.
    QTest::newRow("three quarters covered")
        << (QStringList{"files=0"} + numbered("d", 9, 1000)) << 29.0
        << QStringList{"d00", "d01", "d02", "d03", "d04", "d05", "d06", "d07", "="}
        << QList<qint64>(9, 1000) << QList<int>{0, 25, 50, 75, 100, 125, 150, 175, 200};
    // 290 / 13 lines: the 24th row would not fit; the gathered row is the
    // largest and comes first.
    QTest::newRow("legend full") << (QStringList{"files=0"} + numbered("d", 40, 10)) << 290.0 / 13
                                 << (QStringList{"="} +
                                     numbered("d", 23, 10).replaceInStrings("=10", ""))
                                 << (QList<qint64>{170} + QList<qint64>(23, 10))
                                 << QList<int>{0,   8,   17,  26,  34,  43,  52,  60,
                                               69,  78,  86,  95,  104, 113, 121, 130,
                                               139, 147, 156, 165, 173, 182, 191, 200};
    QTest::newRow("removed folder keeps its place and step")
        << QStringList{"files=0", "a=300", "!b=200", "c=100"} << 29.0
        << QStringList{"a", "b", "c", "files"} << QList<qint64>{300, 200, 100, 0}
        << QList<int>{0, -1, 133, 200};
    QTest::newRow("equal sizes: folders by name, then the files")
        << QStringList{"files=100", "b=100", "a=100"} << 29.0 << QStringList{"a", "b", "files"}
        << QList<qint64>{100, 100, 100} << QList<int>{0, 100, 200};
    QTest::newRow("negative size left out")
        << QStringList{"files=5", "a=-3", "b=10"} << 29.0 << QStringList{"b", "files"}
        << QList<qint64>{10, 5} << QList<int>{0, 200};
}

void TestChartRows::rows() {
    QFETCH(QStringList, entries);
    QFETCH(double, legendLines);
    QFETCH(QStringList, names);
    QFETCH(QList<qint64>, sizes);
    QFETCH(QList<int>, hues);

    const QList<ChartRow> rows = BuildChartRows(entriesOf(entries), legendLines);
    QStringList gotNames;
    QList<qint64> gotSizes;
    QList<int> gotHues;
    for (const ChartRow& row : rows) {
        const bool gathered = row.kind == ChartRowKind::GatheredFolders;
        QCOMPARE(gathered, row.info.name == QLatin1String("[[Other]]"));
        QCOMPARE(row.kind == ChartRowKind::FilesInFolder, row.info.name == QLatin1String("files"));
        gotNames << (gathered ? QStringLiteral("=") : row.info.name);
        gotSizes << row.info.size;
        gotHues << hueOf(row.colour);
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotSizes, sizes);
    QCOMPARE(gotHues, hues);
}

void TestChartRows::gatheredRowCountsWhatItGathers() {
    QList<FolderInfo> entries;
    entries.append(FolderInfo("files", 0, true));
    entries.last().files = 3;
    for (int i = 0; i < 10; ++i) {
        entries.append(FolderInfo(QStringLiteral("d%1").arg(i), 1000 - i, true, i == 9));
        entries.last().files = 10;
        entries.last().folders = 2;
        entries.last().unreadable = i == 9 ? 1 : 0;
    }
    const QList<ChartRow> rows = BuildChartRows(entries, 29.0);
    QCOMPARE(rows.size(), 9);
    const ChartRow& other = rows.first(); // 1983 bytes: the largest row
    QCOMPARE(other.kind, ChartRowKind::GatheredFolders);
    QCOMPARE(other.info.size, qint64(992 + 991));
    QCOMPARE(other.info.files, 10u + 10u + 3u); // d8, d9 and the folder's own files
    QCOMPARE(other.info.folders, 3u + 3u);      // each gathered folder and the two below it
    QCOMPARE(other.info.unreadable, 1u);
    QVERIFY(other.info.holdsUnreadable);
    QVERIFY(!rows.last().info.holdsUnreadable);
}

void TestChartRows::modelCarriesKindsKeysAndRemoval() {
    QStandardItemModel model(8, 2); // the window's first shape
    FillChartModel(model, BuildChartRows(entriesOf({"files=10", "!gone=50", "kept=30"}), 29.0));
    QCOMPARE(model.rowCount(), 3);
    struct Expected {
        const char* label;
        ChartRowKind kind;
        QVariant key;
        bool removed;
    };
    const Expected expected[] = {{"gone", ChartRowKind::Folder, QStringLiteral("gone"), true},
                                 {"kept", ChartRowKind::Folder, QStringLiteral("kept"), false},
                                 {"files", ChartRowKind::FilesInFolder, QVariant(), false}};
    for (int r = 0; r < 3; ++r) {
        const QModelIndex label = model.index(r, 0);
        QCOMPARE(label.data().toString(), QString::fromUtf8(expected[r].label));
        QCOMPARE(chartRowKind(label), expected[r].kind);
        QCOMPARE(label.data(ChartRoles::Key), expected[r].key);
        QCOMPARE(chartRowRemoved(label), expected[r].removed);
        QCOMPARE(model.index(r, 1).data().userType(), QMetaType::LongLong);
    }
    QCOMPARE(model.index(0, 1).data().toLongLong(), 50);
    QCOMPARE(model.index(0, 0).data(Qt::DecorationRole).value<QColor>(), QColor(120, 120, 120));
}

QTEST_GUILESS_MAIN(TestChartRows)
#include "test_chart_rows.moc"
