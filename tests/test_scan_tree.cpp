// The tree a walk builds: exact totals on small real folders and on listings
// a real disk cannot give.
#include "build_status.h"
#include "fake_scanner.h"
#include "file_system_entry.h"
#include "file_system_scanner.h"
#include "fixture_tree.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

struct Totals {
    qint64 files; // bytes of the folder's own files
    qint64 total; // bytes of the subtree
    unsigned nfiles;
    unsigned ndirs;
    bool operator==(const Totals&) const = default;
};

Totals totalsOf(FileSystemEntry* e) {
    return {e->GetEntrysList().first().size, e->GetTotalSize(), e->GetTotalFiles(),
            e->GetTotalDirs()};
}

FileSystemEntry* find(FileSystemEntry* root, const QString& path) {
    FileSystemEntry* e = root;
    if (path.isEmpty()) return e;
    for (const QString& name : path.split(QLatin1Char('/'))) {
        if (!e) return nullptr;
        e = e->GetSubFolder(name);
    }
    return e;
}

QStringList childNames(const FileSystemEntry* e) {
    QStringList names;
    const QList<FolderInfo> rows = e->GetEntrysList();
    for (qsizetype i = 1; i < rows.size(); ++i)
        names << rows[i].name;
    return names;
}

// What the top call of a walk hands back through its result and arguments.
Totals returned;

std::unique_ptr<FileSystemEntry> scan(const QString& root, IStrategyScanner* scanner,
                                      BuildStatus& status) {
    auto tree = std::make_unique<FileSystemEntry>(QDir(root), scanner, nullptr);
    unsigned files = 99, dirs = 99;
    const qint64 bytes = tree->BuildFileSystem(&status, files, dirs);
    returned = {0, bytes, files, dirs};
    return tree;
}

} // namespace

struct BuildStatusProbe {
    static QMutex& mutex(BuildStatus& s) { return s.mutex; }
};

class TestScanTree : public QObject {
    Q_OBJECT
private slots:
    void totals_data();
    void totals();
    void entrysList();
    void unreadableFolderCountsAsEmpty();
    void statusShowsLastFolderEntered();
    void statusNeverWaits();
    void stopRequestEndsWalkWithDestructibleTree();
};

using Expect = QMap<QString, Totals>; // node path -> totals

void TestScanTree::totals_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<Expect>("expect");
    QTest::addColumn<QStringList>("rootChildren");

    auto rows = [](std::initializer_list<const char*> l) {
        QStringList s;
        for (const char* e : l)
            s << QString::fromUtf8(e);
        return s;
    };
    QTest::newRow("empty folder") << QStringList() << Expect{{"", {0, 0, 0, 0}}} << QStringList();
    QTest::newRow("files and one sub-folder")
        << rows({"a=10", "b=20", "sub/c=5"}) << Expect{{"", {30, 35, 3, 1}}, {"sub", {5, 5, 1, 0}}}
        << QStringList{"sub"};
    QTest::newRow("only sub-folders") << rows({"x/f=7", "y/z/g=3", "y/z/h=0"})
                                      << Expect{{"", {0, 10, 3, 3}},
                                                {"x", {7, 7, 1, 0}},
                                                {"y", {0, 3, 2, 1}},
                                                {"y/z", {3, 3, 2, 0}}}
                                      << QStringList{"x", "y"};
    QTest::newRow("hidden entries count")
        << rows({".h=4", ".hd/f=6", ".hd/.g=1"})
        << Expect{{"", {4, 11, 3, 1}}, {".hd", {7, 7, 2, 0}}} << QStringList{".hd"};
    QTest::newRow("links are neither counted nor entered")
        << rows({"real/f=100", "tofile->real/f", "todir->real", "dangling->nowhere"})
        << Expect{{"", {0, 100, 1, 1}}, {"real", {100, 100, 1, 0}}} << QStringList{"real"};
    QTest::newRow("three dots is a folder, empty folders count")
        << rows({".../f=2", "empty/", "Empty/"})
        << Expect{{"", {0, 2, 1, 3}}, {"...", {2, 2, 1, 0}}, {"empty", {0, 0, 0, 0}}}
        << QStringList{"...", "Empty", "empty"};
}

void TestScanTree::totals() {
    QFETCH(QStringList, entries);
    QFETCH(Expect, expect);
    QFETCH(QStringList, rootChildren);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    for (const QString& e : entries)
        fixture::make(tmp.path(), {e.toUtf8().constData()});

    AllFileScanner scanner;
    BuildStatus status;
    auto tree = scan(tmp.path(), &scanner, status);
    for (auto it = expect.cbegin(); it != expect.cend(); ++it) {
        FileSystemEntry* node = find(tree.get(), it.key());
        QVERIFY2(node, qPrintable(it.key()));
        QCOMPARE(totalsOf(node).files, it.value().files);
        QCOMPARE(totalsOf(node).total, it.value().total);
        QCOMPARE(totalsOf(node).nfiles, it.value().nfiles);
        QCOMPARE(totalsOf(node).ndirs, it.value().ndirs);
    }
    QCOMPARE(childNames(tree.get()), rootChildren);
    QCOMPARE(returned.total, tree->GetTotalSize());
    QCOMPARE(returned.nfiles, tree->GetTotalFiles());
    QCOMPARE(returned.ndirs, tree->GetTotalDirs());
    QCOMPARE(tree->GetDir().path(), QDir(tmp.path()).path());
}

void TestScanTree::entrysList() {
    QTemporaryDir tmp;
    fixture::make(tmp.path(), {"f=1", "Big/f=30", "small/f=2"});
    AllFileScanner scanner;
    BuildStatus status;
    auto tree = scan(tmp.path(), &scanner, status);

    // Files row first, then children by name (case-sensitive, so "Big" < "small").
    QList<FolderInfo> rows = tree->GetEntrysList();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].name, QStringLiteral("[[Files]]"));
    QCOMPARE(rows[0].size, 1);
    QCOMPARE(rows[1].name, QStringLiteral("Big"));
    QCOMPARE(rows[1].size, 30);
    QCOMPARE(rows[2].name, QStringLiteral("small"));

    QVERIFY(tree->GetSubFolder(QStringLiteral("big")) == nullptr);
    QVERIFY(tree->GetSubFolder(QStringLiteral("Big/")) == nullptr);
    FileSystemEntry* big = tree->GetSubFolder(QStringLiteral("Big"));
    QVERIFY(big);
    QCOMPARE(big->GetParent(), tree.get());
    QCOMPARE(big->GetDir().absolutePath(),
             QDir(tmp.path()).absoluteFilePath(QStringLiteral("Big")));

    // A deleted folder stays listed with its size; nothing else changes.
    big->setValid(false);
    rows = tree->GetEntrysList();
    QCOMPARE(rows[1].size, 30);
    QCOMPARE(rows[1].valid, false);
    QCOMPARE(rows[2].valid, true);
    QCOMPARE(tree->GetTotalSize(), 33);

    // Rows order by size alone.
    QVERIFY(FolderInfo(QStringLiteral("a"), 1, true) < FolderInfo(QStringLiteral("b"), 2, false));
    QVERIFY(!(FolderInfo(QStringLiteral("a"), 2, true) < FolderInfo(QStringLiteral("b"), 2, true)));
}

void TestScanTree::unreadableFolderCountsAsEmpty() {
    QTemporaryDir tmp;
    fixture::make(tmp.path(), {"open/f=5", "locked/f=50", "locked/deep/g=7"});
    FakeScanner scanner;
    scanner.unreadable.insert(QDir(tmp.path()).absoluteFilePath(QStringLiteral("locked")));
    BuildStatus status;
    auto tree = scan(tmp.path(), &scanner, status);
    QCOMPARE(totalsOf(tree.get()), (Totals{0, 5, 1, 2}));
    FileSystemEntry* locked = tree->GetSubFolder(QStringLiteral("locked"));
    QVERIFY(locked);
    QCOMPARE(totalsOf(locked), (Totals{0, 0, 0, 0}));
    QVERIFY(locked->isValid());
    QVERIFY(locked->GetSubFolder(QStringLiteral("deep")) == nullptr);
}

void TestScanTree::statusShowsLastFolderEntered() {
    BuildStatus status;
    QCOMPARE(status.GetStatusText(), QString());
    QTemporaryDir tmp;
    fixture::make(tmp.path(), {"only/"});
    AllFileScanner scanner;
    auto tree = scan(tmp.path(), &scanner, status);
    QCOMPARE(status.GetStatusText(), QDir(tmp.path()).absoluteFilePath(QStringLiteral("only")));
}

void TestScanTree::statusNeverWaits() {
    BuildStatus status;
    status.SetStatusText(QStringLiteral("/first"));
    QMutex& lock = BuildStatusProbe::mutex(status);
    QString readWhileHeld = QStringLiteral("unset");
    std::atomic<bool> ended{false}; // orders the thread's writes before our reads
    QThread* other = QThread::create([&] {
        readWhileHeld = status.GetStatusText();
        status.SetStatusText(QStringLiteral("/lost"));
        ended.store(true, std::memory_order_release);
    });
    lock.lock(); // the other side holds the record
    other->start();
    QVERIFY(other->wait(5000)); // neither call waited for the lock
    QVERIFY(ended.load(std::memory_order_acquire));
    delete other;
    lock.unlock();
    QCOMPARE(readWhileHeld, QString());                         // a read meeting the lock: empty
    QCOMPARE(status.GetStatusText(), QStringLiteral("/first")); // a write meeting it: lost
}

void TestScanTree::stopRequestEndsWalkWithDestructibleTree() {
    QTemporaryDir tmp;
    for (int i = 0; i < 50; ++i)
        fixture::make(tmp.path(), {QStringLiteral("d%1/e/f=1").arg(i).toUtf8().constData()});
    FakeScanner scanner;
    scanner.gatePath = QDir(tmp.path()).absoluteFilePath(QStringLiteral("d0"));
    BuildStatus status;
    qputenv("VENDRIAL_SCAN_THREADS", "1"); // one thread: d0 is the first folder entered
    auto tree = std::make_shared<FileSystemEntry>(QDir(tmp.path()), &scanner, nullptr);
    std::atomic<bool> ended{false}; // orders the walk's writes before our reads
    QThread* worker = QThread::create([&] {
        unsigned f = 0, d = 0;
        tree->BuildFileSystem(&status, f, d);
        ended.store(true, std::memory_order_release);
    });
    worker->start();
    QVERIFY(scanner.waitUntilHeld());
    worker->requestInterruption();
    QVERIFY(worker->wait(5000));
    QVERIFY(ended.load(std::memory_order_acquire));
    delete worker;
    qunsetenv("VENDRIAL_SCAN_THREADS");
    // Stopped inside the first child: the rest was never entered, and the
    // totals were never completed (a full walk gives 100 folders, 50 files).
    QVERIFY(tree->GetTotalDirs() < 100);
    QCOMPARE(tree->GetTotalFiles(), 0u);
    FileSystemEntry* last = tree->GetSubFolder(QStringLiteral("d49"));
    QVERIFY(last == nullptr || last->GetSubFolder(QStringLiteral("e")) == nullptr);
    tree.reset(); // the partial tree is destructible
}

QTEST_GUILESS_MAIN(TestScanTree)
#include "test_scan_tree.moc"
