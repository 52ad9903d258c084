// The controller: how each scan ends, in which signal order, and that stopping
// or destroying it mid-walk is safe.
#include "core.h"
#include "fake_scanner.h"
#include "fixture_tree.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Records every end-of-scan signal of a controller, in order.
struct Recorder {
    QStringList events;
    explicit Recorder(Core* core) {
        QObject::connect(core, &Core::signalReloadTree, [this] { events << "reload"; });
        QObject::connect(core, &Core::signalEmptyFolder, [this] { events << "empty"; });
        QObject::connect(core, &Core::signalTerminateThread, [this] { events << "terminate"; });
    }
};

} // namespace

class TestScanCore : public QObject {
    Q_OBJECT
private slots:
    void endings_data();
    void endings();
    void missingFolderChangesNothing();
    void statusTicksWhileScanning();
    void liveCountsGrowToTheTotals();
    void cancelKeepsPreviousTreeThenNewScanFinishes();
    void staleFinishNotTakenForLaterScan();
    void cancelWithoutScanDoesNothing();
    void getEntry();
    void destroyWhileScanning();
    void recordsKeptBesideTheTree();
};

void TestScanCore::endings_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("signalsExpected");
    QTest::addColumn<bool>("newTree");
    QTest::newRow("bytes found") << QStringList{"a/f=3"} << QStringList{"reload"} << true;
    QTest::newRow("empty folder") << QStringList{} << QStringList{"empty", "terminate"} << false;
    QTest::newRow("only empty files and folders")
        << QStringList{"a/f=0", "b/", ".h=0"} << QStringList{"empty", "terminate"} << false;
}

void TestScanCore::endings() {
    QFETCH(QStringList, entries);
    QFETCH(QStringList, signalsExpected);
    QFETCH(bool, newTree);

    QTemporaryDir before, tmp;
    fixture::make(before.path(), {"x=1"});
    for (const QString& e : entries)
        fixture::make(tmp.path(), {e.toUtf8().constData()});

    Core core;
    QSignalSpy reload(&core, &Core::signalReloadTree);
    QVERIFY(core.SetMainDir(QDir(before.path())));
    QVERIFY(reload.wait());
    const auto previous = core.GetTree();

    Recorder rec(&core);
    QSignalSpy terminate(&core, &Core::signalTerminateThread);
    QVERIFY(core.SetMainDir(QDir(tmp.path())));
    QTRY_VERIFY(!rec.events.isEmpty());
    QTest::qWait(50);
    QCOMPARE(rec.events, signalsExpected);
    if (newTree) {
        QVERIFY(core.GetTree() != previous);
        QCOMPARE(core.GetTree()->GetDir().path(), QDir(tmp.path()).path());
        QCOMPARE(core.GetEntry({}), core.GetTree().data());
    } else {
        QCOMPARE(core.GetTree(), previous);
    }
}

void TestScanCore::missingFolderChangesNothing() {
    Core core;
    Recorder rec(&core);
    QSignalSpy status(&core, &Core::signalUpdateStatus);
    QVERIFY(!core.SetMainDir(QDir(QStringLiteral("/no/such/folder/here"))));
    QTest::qWait(250);
    QVERIFY(rec.events.isEmpty());
    QCOMPARE(status.count(), 0);
    QVERIFY(core.GetTree().isNull());
}

void TestScanCore::statusTicksWhileScanning() {
    QTemporaryDir tmp;
    fixture::make(tmp.path(), {"g=1", "held/f=2"});
    auto* scanner = new FakeScanner;
    scanner->gatePath = QDir(tmp.path()).absoluteFilePath(QStringLiteral("held"));
    Core core(scanner);
    QSignalSpy status(&core, &Core::signalUpdateStatus);
    QSignalSpy reload(&core, &Core::signalReloadTree);

    QVERIFY(core.SetMainDir(QDir(tmp.path())));
    QVERIFY(scanner->waitUntilHeld());
    QTest::qWait(450);
    QVERIFY2(status.count() >= 2, "ticks every 100 ms while the walk runs");
    // The gate holds the walk before it enters "held"; the text shows the folder entered last.
    QCOMPARE(core.GetStatus()->GetStatusText(), QDir(tmp.path()).path());

    scanner->release();
    QVERIFY(reload.wait());
    const int ticks = status.count();
    QTest::qWait(300);
    QCOMPARE(status.count(), ticks); // the timer stops with the scan
}

// What the window shows under the spinner: counts that only grow, held at a
// gate below the totals, and equal to them when the walk ends.
void TestScanCore::liveCountsGrowToTheTotals() {
    QTemporaryDir tmp;
    for (int i = 0; i < 300; ++i)
        fixture::make(tmp.path(), {qPrintable(QStringLiteral("d%1/f=%2").arg(i).arg(i + 1))});
    fixture::make(tmp.path(), {"zz/held/f=7"});
    auto* scanner = new FakeScanner;
    scanner->gatePath = QDir(tmp.path()).absoluteFilePath(QStringLiteral("zz/held"));
    Core core(scanner);
    QSignalSpy reload(&core, &Core::signalReloadTree);
    QVERIFY(core.SetMainDir(QDir(tmp.path())));
    QVERIFY(scanner->waitUntilHeld());
    const BuildStatus::Counts held = core.GetStatus()->GetCounts();
    QVERIFY(held.files < 301 && held.folders < 303);
    scanner->release();
    BuildStatus::Counts last = held;
    QVERIFY(QTest::qWaitFor(
        [&] {
            const BuildStatus::Counts now = core.GetStatus()->GetCounts();
            if (now.files < last.files || now.folders < last.folders || now.bytes < last.bytes)
                qFatal("the live counts went down");
            last = now;
            return reload.count() > 0;
        },
        10000));
    const BuildStatus::Counts end = core.GetStatus()->GetCounts();
    QSharedPointer<FileSystemEntry> tree = core.GetTree();
    QCOMPARE(end.files, quint64(tree->GetTotalFiles()));
    QCOMPARE(end.folders, quint64(tree->GetTotalDirs()) + 1); // the chosen folder too
    QCOMPARE(end.bytes, tree->GetTotalSize());
}

void TestScanCore::cancelKeepsPreviousTreeThenNewScanFinishes() {
    QTemporaryDir first, second;
    fixture::make(first.path(), {"a=10"});
    fixture::make(second.path(), {"held/f=5", "g=2"});
    auto* scanner = new FakeScanner;
    scanner->gatePath = QDir(second.path()).absoluteFilePath(QStringLiteral("held"));
    Core core(scanner);
    QSignalSpy reload(&core, &Core::signalReloadTree);
    QVERIFY(core.SetMainDir(QDir(first.path())));
    QVERIFY(reload.wait());
    const auto previous = core.GetTree();

    Recorder rec(&core);
    QSignalSpy status(&core, &Core::signalUpdateStatus);
    QVERIFY(core.SetMainDir(QDir(second.path())));
    QVERIFY(scanner->waitUntilHeld());
    QCOMPARE(core.GetTree(), previous); // the GUI keeps the old tree during a scan
    QElapsedTimer t;
    t.start();
    core.CancelScan();
    QVERIFY(t.elapsed() < 2000);
    QCOMPARE(rec.events, QStringList{"terminate"}); // emitted before CancelScan returns
    QTest::qWait(250);
    QCOMPARE(rec.events, QStringList{"terminate"});
    QCOMPARE(core.GetTree(), previous);
    const int ticks = status.count();
    QTest::qWait(200);
    QCOMPARE(status.count(), ticks);

    // The same controller and record serve the next scan normally.
    scanner->release();
    QVERIFY(core.SetMainDir(QDir(second.path())));
    QVERIFY(reload.wait());
    QCOMPARE(rec.events, (QStringList{"terminate", "reload"}));
    QCOMPARE(core.GetTree()->GetTotalSize(), 7);
    QCOMPARE(core.GetTree()->GetTotalFiles(), 2u);
}

void TestScanCore::staleFinishNotTakenForLaterScan() {
    QTemporaryDir tmp;
    fixture::make(tmp.path(), {"held/f=5"});
    auto* scanner = new FakeScanner;
    scanner->gatePath = QDir(tmp.path()).absoluteFilePath(QStringLiteral("held"));
    Core core(scanner);
    Recorder rec(&core);

    QVERIFY(core.SetMainDir(QDir(tmp.path())));
    QVERIFY(scanner->waitUntilHeld());
    core.CancelScan();
    // No event processed in between: the cancelled worker's finish is still queued.
    QVERIFY(core.SetMainDir(QDir(tmp.path())));
    QVERIFY(scanner->waitUntilHeld());
    QTest::qWait(300);
    QCOMPARE(rec.events, QStringList{"terminate"});
    QVERIFY(core.GetTree().isNull());

    scanner->release();
    QTRY_COMPARE(rec.events, (QStringList{"terminate", "reload"}));
    QCOMPARE(core.GetTree()->GetTotalSize(), 5);
}

void TestScanCore::cancelWithoutScanDoesNothing() {
    QTemporaryDir tmp;
    fixture::make(tmp.path(), {"f=4"});
    Core core;
    Recorder rec(&core);
    core.CancelScan();
    QVERIFY(rec.events.isEmpty());

    // Worker already ended, finish not yet handled: the result still arrives.
    QVERIFY(core.SetMainDir(QDir(tmp.path())));
    QTest::qSleep(300); // the walk ends; no events are processed
    core.CancelScan();
    QVERIFY(rec.events.isEmpty());
    QTRY_COMPARE(rec.events, QStringList{"reload"});
    QCOMPARE(core.GetTree()->GetTotalSize(), 4);
}

void TestScanCore::getEntry() {
    Core core;
    QVERIFY(core.GetEntry({}) == nullptr);
    QVERIFY(core.GetEntry({QStringLiteral("a")}) == nullptr);

    QTemporaryDir tmp;
    fixture::make(tmp.path(), {"a/b/f=1", "A/f=2"});
    QSignalSpy reload(&core, &Core::signalReloadTree);
    QVERIFY(core.SetMainDir(QDir(tmp.path())));
    QVERIFY(reload.wait());

    struct Case {
        QVector<QString> path;
        QString expectDir; // relative to the root; null = no entry
    };
    const Case cases[] = {
        {{}, QStringLiteral(".")},
        {{"a"}, QStringLiteral("a")},
        {{"a", "b"}, QStringLiteral("a/b")},
        {{"A"}, QStringLiteral("A")},
        {{"a", "missing"}, QString()},
        {{"missing", "b"}, QString()},
        {{"a/b"}, QString()},
        {{""}, QString()},
        {{"[[Files]]"}, QString()},
        {{QString(5000, QLatin1Char('x'))}, QString()},
        {{QString()}, QString()},
        {{"[[Other]]"}, QString()},
        {{"."}, QString()}, // the walk keeps no self or parent links
        {{".."}, QString()},
        {{"a", ".."}, QString()},
        {{"a", QString(1, QChar(0))}, QString()},
        {QVector<QString>(10000, QStringLiteral("a")), QString()},
    };
    for (const Case& c : cases) {
        FileSystemEntry* e = core.GetEntry(c.path);
        if (c.expectDir.isNull()) {
            QVERIFY2(e == nullptr, qPrintable(c.path.join('/')));
        } else {
            QVERIFY2(e, qPrintable(c.path.join('/')));
            QCOMPARE(
                e->GetDir().absolutePath(),
                QDir(tmp.path()).absoluteFilePath(c.expectDir).remove(QRegularExpression("/\\.$")));
        }
    }
}

void TestScanCore::destroyWhileScanning() {
    QTemporaryDir tmp;
    fixture::make(tmp.path(), {"held/f=5"});
    // Held inside the walk by the gate.
    auto* scanner = new FakeScanner;
    scanner->gatePath = QDir(tmp.path()).absoluteFilePath(QStringLiteral("held"));
    auto core = std::make_unique<Core>(scanner);
    QVERIFY(core->SetMainDir(QDir(tmp.path())));
    QVERIFY(scanner->waitUntilHeld());
    core.reset(); // stops and waits for the worker before the scanner goes

    // A real walk of a wider tree, destroyed at once.
    for (int i = 0; i < 200; ++i)
        fixture::make(tmp.path(), {QStringLiteral("w%1/x/f=1").arg(i).toUtf8().constData()});
    auto real = std::make_unique<Core>();
    QVERIFY(real->SetMainDir(QDir(tmp.path())));
    real.reset();
    QTest::qWait(50); // any stale queued finish must find nothing to touch
}

// The record of a shown tree is written on a thread of its own while the
// tree is read and changed here: the next scan of the folder is compared with
// it, opens on it at once, and a removed file's numbers wait for the writer.
void TestScanCore::recordsKeptBesideTheTree() {
    QTemporaryDir dir, store;
    fixture::make(dir.path(), {"a/f=100", "b/g=50", "c/h=7"});
    Core core;
    core.Records().SetFolder(store.path());
    core.Records().SetRemember(true);
    QSignalSpy reload(&core, &Core::signalReloadTree);
    QSignalSpy remembered(&core, &Core::signalRememberedShown);
    QVERIFY(core.SetMainDir(QDir(dir.path())));
    QVERIFY(reload.wait(30000));
    QCOMPARE(remembered.count(), 0);
    core.TakeFile({QStringLiteral("c")}, 7, 0); // while the record may still be written
    QCOMPARE(core.GetTree()->GetTotalSize(), 150);

    fixture::make(dir.path(), {"a/f2=1000"});
    Core other; // a fresh controller shows nothing yet: the record opens at once
    other.Records().SetFolder(store.path());
    other.Records().SetRemember(true);
    QSignalSpy otherReload(&other, &Core::signalReloadTree);
    QSignalSpy otherRemembered(&other, &Core::signalRememberedShown);
    QSignalSpy compared(&other.Records(), &RecordKeeper::ComparisonChanged);
    QVERIFY(other.SetMainDir(QDir(dir.path())));
    QCOMPARE(otherRemembered.count(), 1);
    QVERIFY(other.RememberedDate().isValid());
    QCOMPARE(other.GetTree()->GetTotalSize(), 157); // the record was made before the removal
    QVERIFY(otherReload.wait(30000));
    QVERIFY(QTest::qWaitFor([&] { return !other.Records().Comparison().isNull(); }, 30000));
    const FileSystemEntry* a = other.GetEntry({QStringLiteral("a")});
    QVERIFY(a);
    QCOMPARE(other.Records().Comparison()->BeforeOf(*a)->apparent, 100);
    QCOMPARE(a->GetTotalSize(SizeMode::Apparent), 1100);
    other.Records().Wait();
    core.Records().Wait();
}

QTEST_GUILESS_MAIN(TestScanCore)
#include "test_scan_core.moc"
