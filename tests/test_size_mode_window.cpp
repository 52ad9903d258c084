// The window's two measures and one file system: the View menu's check items,
// what they store, the command line's override that stores nothing, the chart
// redrawn without a new scan, the rescan on a change of file system rule, and
// the "Total:" line's tooltip in both languages.
#include "fixture_tree.h"
#include "main_window_probe.h"

#include <QHelpEvent>
#include <QProcess>
#include <QTest>
#include <QToolTip>

using namespace window_test;

namespace {

const QString sizeModeKey = QStringLiteral("sizeMode");
const QString oneFileSystemKey = QStringLiteral("oneFileSystem");

qint64 du(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("du"), {QStringLiteral("-sB1"), path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return -1;
    return p.readAllStandardOutput().split('\t').value(0).toLongLong();
}

// Chart rows as "name=size", largest first.
QStringList sized(QStandardItemModel* model) {
    QStringList out;
    for (const Row& row : rowsOf(model))
        out << row.name + '=' + QString::number(row.size);
    return out;
}

// The tooltip the chart shows for a hover at `point` (viewport coordinates).
QString toolTipAt(PieView* view, const QPoint& point) {
    QToolTip::hideText();
    for (int i = 0; i < 100 && QToolTip::isVisible(); ++i) // it fades out
        QTest::qWait(20);
    QHelpEvent help(QEvent::ToolTip, point, view->viewport()->mapToGlobal(point));
    QCoreApplication::sendEvent(view->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

class TestSizeModeWindow : public QObject {
    Q_OBJECT
    QTemporaryDir tree;
    QString previousDir;

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void startsFromSettingsAndCommandLine_data();
    void startsFromSettingsAndCommandLine();
    // First to scan: the controller keeps its tree from window to window.
    void oneFileSystemRescansTheChosenFolder();
    void diskUsageRedrawsWithoutScanning();
    void totalToolTipNamesTheMeasure();
};

void TestSizeModeWindow::initTestCase() {
    // On the disk: a sparse file that takes almost nothing, a dense one that takes its size.
    fixture::make(tree.path(), {"sparse/big=100000000", "dense/"});
    for (const auto& [name, size] : {std::pair{"dense/f", 50000}, std::pair{"f", 10}}) {
        QFile file(tree.path() + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }
    previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QStringLiteral(VENDRIAL_BUILD_DIR))); // the catalogues
}

void TestSizeModeWindow::init() {
    QSettings settings;
    settings.remove(sizeModeKey);
    settings.remove(oneFileSystemKey);
    settings.setValue(QStringLiteral("language"), QStringLiteral("eng"));
    Core::Instance()->SetOneFileSystem(false);
}

void TestSizeModeWindow::cleanupTestCase() {
    QDir::setCurrent(previousDir);
}

void TestSizeModeWindow::startsFromSettingsAndCommandLine_data() {
    QTest::addColumn<QVariant>("storedMode"); // invalid: nothing stored
    QTest::addColumn<QVariant>("storedOne");
    QTest::addColumn<bool>("flagDiskUsage");
    QTest::addColumn<bool>("flagOne");
    QTest::addColumn<bool>("diskUsage");
    QTest::addColumn<bool>("one");

    const QVariant none;
    const QVariant apparent(QStringLiteral("apparent")), allocated(QStringLiteral("allocated"));
    QTest::newRow("nothing stored") << none << none << false << false << false << false;
    QTest::newRow("stored on") << allocated << QVariant(true) << false << false << true << true;
    QTest::newRow("stored off") << apparent << QVariant(false) << false << false << false << false;
    QTest::newRow("unknown mode") << QVariant(QStringLiteral("blocks")) << none << false << false
                                  << false << false;
    QTest::newRow("flags over stored off")
        << apparent << QVariant(false) << true << true << true << true;
    QTest::newRow("flags over nothing") << none << none << true << true << true << true;
    QTest::newRow("one flag") << apparent << none << false << true << false << true;
    QTest::newRow("a flag leaves stored on")
        << allocated << QVariant(true) << true << false << true << true;
}

void TestSizeModeWindow::startsFromSettingsAndCommandLine() {
    QFETCH(QVariant, storedMode);
    QFETCH(QVariant, storedOne);
    QFETCH(bool, flagDiskUsage);
    QFETCH(bool, flagOne);
    QFETCH(bool, diskUsage);
    QFETCH(bool, one);
    QSettings settings;
    if (storedMode.isValid()) settings.setValue(sizeModeKey, storedMode);
    if (storedOne.isValid()) settings.setValue(oneFileSystemKey, storedOne);

    MainWindow window;
    window.OverrideViewSettings(flagDiskUsage, flagOne);
    MainWindowProbe probe(window);
    QCOMPARE(probe.ui().actionDiskUsage->isChecked(), diskUsage);
    QCOMPARE(probe.ui().actionOneFileSystem->isChecked(), one);
    QCOMPARE(Core::Instance()->OneFileSystem(), one);
    // The flags hold for this run only: the store keeps what it had.
    QCOMPARE(settings.value(sizeModeKey), storedMode);
    QCOMPARE(settings.value(oneFileSystemKey), storedOne);
}

void TestSizeModeWindow::diskUsageRedrawsWithoutScanning() {
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(tree.path()));
    const QStringList apparent{QStringLiteral("sparse=100000000"), QStringLiteral("dense=50000"),
                               QStringLiteral("[[Files]]=10")};
    QCOMPARE(sized(probe.model()), apparent);
    const QSharedPointer<FileSystemEntry> scanned = Core::Instance()->GetTree();

    // du as the measure: the chosen folder's own blocks go in its files row.
    const qint64 dense = du(tree.path() + QStringLiteral("/dense"));
    const qint64 sparse = du(tree.path() + QStringLiteral("/sparse"));
    const qint64 files = du(tree.path()) - dense - sparse;
    QVERIFY(dense > 50000 && sparse < 50000 && files > 0);
    QStringList allocated{QStringLiteral("dense=%1").arg(dense),
                          QStringLiteral("sparse=%1").arg(sparse),
                          QStringLiteral("[[Files]]=%1").arg(files)};
    std::sort(allocated.begin(), allocated.end(), [](const QString& a, const QString& b) {
        return a.section('=', 1).toLongLong() > b.section('=', 1).toLongLong();
    });

    QSignalSpy reloads(Core::Instance(), &Core::signalReloadTree);
    probe.ui().actionDiskUsage->trigger();
    QCOMPARE(sized(probe.model()), allocated);
    QCOMPARE(QSettings().value(sizeModeKey).toString(), QStringLiteral("allocated"));
    // Also one level down, and the way back.
    emit probe.view()->EnterInFolder(QStringLiteral("dense"));
    QCOMPARE(sized(probe.model()), QStringList{QStringLiteral("[[Files]]=%1").arg(dense)});
    probe.ui().actionDiskUsage->trigger();
    QCOMPARE(sized(probe.model()), QStringList{QStringLiteral("[[Files]]=50000")});
    QCOMPARE(QSettings().value(sizeModeKey).toString(), QStringLiteral("apparent"));
    emit probe.view()->Back();
    QCOMPARE(sized(probe.model()), apparent);

    QTest::qWait(50);
    QCOMPARE(reloads.count(), 0);
    QCOMPARE(Core::Instance()->GetTree(), scanned);
    QVERIFY(probe.ui().StartButton->isEnabled());
}

void TestSizeModeWindow::oneFileSystemRescansTheChosenFolder() {
    MainWindow window;
    MainWindowProbe probe(window);
    QSignalSpy reloads(Core::Instance(), &Core::signalReloadTree);
    // Nothing scanned yet: the choice waits for the next Start.
    probe.ui().actionOneFileSystem->trigger();
    QVERIFY(probe.ui().StartButton->isEnabled());
    QVERIFY(Core::Instance()->OneFileSystem());
    QCOMPARE(QSettings().value(oneFileSystemKey).toBool(), true);

    QVERIFY(probe.scan(tree.path()));
    QVERIFY(Core::Instance()->GetTree()->IsOneFileSystem());
    reloads.clear();
    emit probe.view()->EnterInFolder(QStringLiteral("dense"));
    probe.ui().actionOneFileSystem->trigger();
    QVERIFY(!probe.ui().StartButton->isEnabled()); // scanning again
    QVERIFY(reloads.wait(10000));
    QCOMPARE(reloads.count(), 1);
    QVERIFY(!Core::Instance()->GetTree()->IsOneFileSystem());
    QCOMPARE(QSettings().value(oneFileSystemKey).toBool(), false);
    QCOMPARE(probe.currentFolder(), QDir(tree.path()).absolutePath());
    QCOMPARE(probe.model()->rowCount(), 3);
}

void TestSizeModeWindow::totalToolTipNamesTheMeasure() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(tree.path()));
    PieView* view = probe.view();
    const QPoint onTotal = view->TotalLineRect().center();
    const QPoint belowTotal = onTotal + QPoint(0, view->TotalLineRect().height() + 20);

    struct Case {
        bool diskUsage;
        bool russian;
        const char* text;
    };
    const Case cases[] = {
        {false, false, "Apparent size: the bytes the files hold, every hard link counted"},
        {true, false, "Disk usage: the space the files take on disk, each hard-linked file once"},
        {true, true,
         "Занятое место: сколько места файлы занимают на диске, файл с жёсткими ссылками — один "
         "раз"},
        {false, true, "Видимый размер: сколько байт содержат файлы, каждая жёсткая ссылка учтена"},
    };
    for (const Case& c : cases) {
        if (probe.ui().actionDiskUsage->isChecked() != c.diskUsage)
            probe.ui().actionDiskUsage->trigger();
        if (c.russian) probe.ui().actionRussian->trigger();
        QCoreApplication::processEvents(); // the language change
        QCOMPARE(toolTipAt(view, onTotal), QString::fromUtf8(c.text));
        QCOMPARE(toolTipAt(view, belowTotal), QString());
    }
    probe.ui().actionEnglish->trigger();
}

int main(int argc, char** argv) {
    return runIsolated<TestSizeModeWindow>(argc, argv);
}

#include "test_size_mode_window.moc"
