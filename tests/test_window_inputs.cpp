// The main window's input-facing helpers at their limits: status paths of any
// length and shape, and charts of folders with no, one or 100,000 sub-folders,
// empty ones and ones whose sizes reach the top of qint64.
#include "core.h"
#include "file_system_entry.h"
#include "main_window.h"
#include "main_window_probe.h"
#include "pie_view.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <memory>

namespace {

const QString kDots = QStringLiteral("/.../");

// A path of `length` characters made of random folder names (empty ones too,
// so "//" occurs), sometimes with a drive or network start, sometimes with an
// abbreviation already in it, and with characters outside Latin-1.
QString randomPath(QRandomGenerator& rng, int length) {
    static const QString letters = QStringLiteral("abcXYZ019 ._-~éжд€");
    QString path;
    switch (rng.bounded(4)) {
    case 0:
        path = QStringLiteral("C:");
        break;
    case 1:
        path = QStringLiteral("//server");
        break;
    default:
        break;
    }
    while (path.size() < length) {
        const int roll = rng.bounded(20);
        if (roll == 0)
            path += kDots;
        else if (roll < 6)
            path += QLatin1Char('/');
        else
            path += letters.at(rng.bounded(int(letters.size())));
    }
    return path.left(length);
}

// What shortening may do: nothing to a path of at most 70 characters; else
// replace the text from the first "/" through a later "/" by "/.../", until
// the path fits or no later "/" is left. So the result is the path itself, or
// its text before the first "/", then "/.../", then a tail of the path that
// starts right after one of its "/"; it is longer than the path only when the
// replaced text was shorter than "/.../" itself.
QString checkShortened(const QString& path, const QString& shown) {
    if (path.size() <= 70)
        return shown == path ? QString() : QStringLiteral("changed a short path");
    if (shown == path) {
        // Unchanged: fewer than two "/" after the start, or an abbreviation
        // with nothing after it to swallow.
        const qsizetype first = path.indexOf(QLatin1Char('/'));
        const qsizetype second = first < 0 ? -1 : path.indexOf(QLatin1Char('/'), first + 1);
        const bool stuck = second < 0 || (path.mid(first, second - first + 1) == kDots &&
                                          path.indexOf(QLatin1Char('/'), second + 1) < 0);
        return stuck ? QString() : QStringLiteral("left a path it could shorten");
    }
    const qsizetype first = path.indexOf(QLatin1Char('/'));
    if (first < 0 || !shown.startsWith(path.left(first) + kDots))
        return QStringLiteral("changed text before the first folder");
    const QString tail = shown.mid(first + kDots.size());
    const qsizetype cut = path.size() - tail.size() - 1; // where the kept tail's "/" stands
    if (cut <= first || path.at(cut) != QLatin1Char('/') || path.mid(cut + 1) != tail)
        return QStringLiteral("did not keep a tail after a \"/\"");
    if (shown.size() > path.size() + 3)
        return QStringLiteral("grew by more than \"//\" to \"/.../\"");
    if (shown.size() > 70) {
        // Still long: only when nothing is left to swallow.
        if (tail.contains(QLatin1Char('/'))) return QStringLiteral("stopped while still too long");
    }
    return QString();
}

struct Fixture {
    QString name;
    qint64 bytes;
    unsigned subFolders;
};

} // namespace

class TestWindowInputs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void truncatePathExamples_data();
    void truncatePathExamples();
    void truncatePathRandom();
    void sizesPastTheLargestStopThere();
    void reloadChart_data();
    void reloadChart();

private:
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<QTemporaryDir> root;
    QTemporaryDir config;
    QSharedPointer<FileSystemEntry> tree;
    QSharedPointer<FileSystemEntry> hugeTree;
    QSharedPointer<FileSystemEntry> pastTree;
    bool hugeFiles = false;
};

void TestWindowInputs::initTestCase() {
    QVERIFY(config.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    QSettings().setValue(QStringLiteral("language"), QStringLiteral("eng"));
    window = std::make_unique<MainWindow>(nullptr);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    // One scanned tree holds every folder the chart cases show. In memory
    // where possible: 100,000 folders are slow to remove from some disks.
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    root = shm.isDir() && shm.isWritable()
               ? std::make_unique<QTemporaryDir>(shm.filePath() + "/vendrial-inputs-XXXXXX")
               : std::make_unique<QTemporaryDir>();
    QVERIFY(root->isValid());
    auto file = [](const QString& path, qint64 size) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.resize(size);
    };
    const QString r = root->path() + "/main";
    QVERIFY(file(r + "/none/a", 10) && file(r + "/none/b", 0));
    QVERIFY(file(r + "/one/sub/a", 5) && file(r + "/one/b", 1));
    for (int i = 0; i < 100000; ++i)
        QVERIFY(QDir().mkpath(QStringLiteral("%1/many/d%2").arg(r).arg(i)));
    for (int i = 0; i < 100; ++i)
        QVERIFY(file(QStringLiteral("%1/many/d%2/f").arg(r).arg(i * 997), 1 + i));
    QVERIFY(QDir().mkpath(r + "/zeros/empty/deeper") && file(r + "/zeros/z", 0) &&
            file(r + "/zeros/empty/z", 0));
    // A tree of its own whose sparse files add up to exactly the largest
    // qint64, 2^62 + 2^61 + (2^61 - 1), where the file system allows files
    // this big (tmpfs does, ext4 does not).
    const QString h = root->path() + "/huge";
    hugeFiles = file(h + "/a/f", qint64(1) << 62) && file(h + "/b/f", qint64(1) << 61) &&
                file(h + "/c/f", (qint64(1) << 61) - 1);
    // And one whose sizes add up far past it: the totals stop at the largest qint64.
    const qint64 top = std::numeric_limits<qint64>::max();
    const QString p = root->path() + "/past";
    hugeFiles = hugeFiles && file(p + "/f1", top) && file(p + "/f2", top) &&
                file(p + "/sub/f", top) && file(p + "/sub/g", 1);

    Core core;
    QSignalSpy done(&core, &Core::signalReloadTree);
    if (hugeFiles) {
        QVERIFY(core.SetMainDir(QDir(h)));
        QVERIFY(done.wait(60000));
        hugeTree = core.GetTree();
        QCOMPARE(hugeTree->GetTotalSize(), top);
        QVERIFY(core.SetMainDir(QDir(p)));
        QVERIFY(done.wait(60000));
        pastTree = core.GetTree();
    }
    QVERIFY(core.SetMainDir(QDir(r)));
    QVERIFY(done.wait(120000));
    tree = core.GetTree();
    QVERIFY(tree);
}

// The scan's sums stop at the largest qint64 instead of wrapping around.
void TestWindowInputs::sizesPastTheLargestStopThere() {
    if (!hugeFiles) QSKIP("no sparse files this big here");
    const qint64 top = std::numeric_limits<qint64>::max();
    QCOMPARE(pastTree->GetTotalSize(), top);
    QCOMPARE(pastTree->GetTotalFiles(), 4u);
    QCOMPARE(pastTree->GetEntrysList().first().size, top); // the files row
    QCOMPARE(pastTree->GetSubFolder(QStringLiteral("sub"))->GetTotalSize(), top);
}

void TestWindowInputs::truncatePathExamples_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    const QString seventy(70, QLatin1Char('x'));
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("70 characters stay") << "/" + seventy.mid(1) << "/" + seventy.mid(1);
    QTest::newRow("only slashes") << QString(200, QLatin1Char('/'))
                                  << kDots + QString(65, QLatin1Char('/'));
    QTest::newRow("no slash") << QString(5000, QLatin1Char('y')) << QString(5000, QLatin1Char('y'));
    QTest::newRow("one slash") << "C:/" + seventy << "C:/" + seventy;
    QTest::newRow("abbreviation then one long name") << "C:/.../" + seventy << "C:/.../" + seventy;
    QTest::newRow("grows from //") << "//" + seventy << kDots + seventy;
    QTest::newRow("network path loses its server") << "//server/" + seventy << "/.../" + seventy;
}

void TestWindowInputs::truncatePathExamples() {
    QFETCH(QString, path);
    QFETCH(QString, shown);
    QCOMPARE(MainWindowProbe(*window).truncated(path), shown);
    QVERIFY2(checkShortened(path, shown).isEmpty(), qPrintable(checkShortened(path, shown)));
}

void TestWindowInputs::truncatePathRandom() {
    bool ok = false;
    const quint32 envSeed = qEnvironmentVariableIntValue("VENDRIAL_STRESS_SEED", &ok);
    const quint32 seed = ok ? envSeed : QRandomGenerator::global()->generate();
    qInfo("seed %u (replay with VENDRIAL_STRESS_SEED=%u)", seed, seed);
    QRandomGenerator rng(seed);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 3000; ++i) {
        // Lengths spread over the orders of magnitude up to 5,000.
        const int length = i < 100 ? i : int(std::exp(rng.generateDouble() * std::log(5001.0)));
        const QString path = randomPath(rng, length);
        const QString shown = MainWindowProbe(*window).truncated(path);
        const QString fault = checkShortened(path, shown);
        QVERIFY2(
            fault.isEmpty(),
            qPrintable(
                QStringLiteral("%1\n  %2\n  -> %3 (seed %4)").arg(fault, path, shown).arg(seed)));
    }
    qInfo("3000 paths in %lld ms", t.elapsed());
}

void TestWindowInputs::reloadChart_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("otherRow");
    QTest::newRow("no sub-folders") << "none" << false;
    QTest::newRow("one sub-folder") << "one" << false;
    QTest::newRow("100,000 sub-folders") << "many" << true;
    QTest::newRow("only empty files and folders") << "zeros" << false;
    QTest::newRow("sizes up to the largest qint64") << "huge" << false;
    QTest::newRow("sizes past the largest qint64") << "past" << false;
}

// The rows add up to the folder, largest first, each name once, at most one
// "[[Other]]" row; and the view paints and answers over them.
void TestWindowInputs::reloadChart() {
    QFETCH(QString, folder);
    QFETCH(bool, otherRow);
    const bool huge = folder == QLatin1String("huge") || folder == QLatin1String("past");
    if (huge && !hugeFiles) QSKIP("no sparse files this big here");
    FileSystemEntry* entry = folder == QLatin1String("huge")   ? hugeTree.data()
                             : folder == QLatin1String("past") ? pastTree.data()
                                                               : tree->GetSubFolder(folder);
    QVERIFY(entry);
    QElapsedTimer t;
    t.start();
    MainWindowProbe(*window).reload(entry);
    qInfo("ReloadChart: %lld ms", t.elapsed());

    QStandardItemModel* model = MainWindowProbe(*window).model();
    QVERIFY(model->rowCount() >= 1);
    QVERIFY(model->rowCount() <= 40);
    QSet<QString> names;
    qint64 sum = 0;
    qint64 previous = std::numeric_limits<qint64>::max();
    for (int r = 0; r < model->rowCount(); ++r) {
        const QString name = model->index(r, 0).data().toString();
        const qint64 size = model->index(r, 1).data().toLongLong();
        QVERIFY2(!names.contains(name), qPrintable(name));
        names.insert(name);
        QVERIFY2(size >= 0 && size <= previous, qPrintable(name));
        previous = size;
        sum = AddSizes(sum, size); // past the largest qint64 the folder's total stops there too
        QVERIFY(model->index(r, 0).data(Qt::DecorationRole).value<QColor>().isValid());
    }
    QCOMPARE(sum, entry->GetTotalSize());
    QCOMPARE(names.contains(QStringLiteral("[[Other]]")), otherRow);

    PieView* view = MainWindowProbe(*window).view();
    QVERIFY(!view->viewport()->grab().toImage().isNull());
    for (int r = 0; r < model->rowCount(); ++r)
        view->indexAt(view->visualRect(model->index(r, 0)).center());
}

QTEST_MAIN(TestWindowInputs)
#include "test_window_inputs.moc"
