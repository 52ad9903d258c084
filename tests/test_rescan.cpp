// Scanning one folder of the current tree again: its subtree is replaced and
// every ancestor's numbers follow, so the whole tree reads exactly like a new
// scan of the disk; a cancelled rescan keeps the old subtree.
#include "core.h"
#include "fake_scanner.h"
#include "fixture_tree.h"
#include "tree_difference.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <unistd.h>

namespace {

// Every node's numbers and rows, depth first in name order: what two trees
// of the same disk must share.
QStringList describe(FileSystemEntry* node, const QString& at = QStringLiteral("/")) {
    QStringList out;
    // One summary line per node; the allocated size uses SizeMode::Allocated, so differences in
    // block charging between two trees show up even when byte sizes agree.
    out << at + QStringLiteral(" size=%1 alloc=%2 files=%3 dirs=%4 unreadable=%5")
                    .arg(node->GetTotalSize())
                    .arg(node->GetTotalSize(SizeMode::Allocated))
                    .arg(node->GetTotalFiles())
                    .arg(node->GetTotalDirs())
                    .arg(node->GetUnreadableDirs());
    // Every row of the node is listed, and only rows that name a real subfolder recurse, with the
    // path extended by the row name and a slash, e.g. "/a/b/".
    for (const FolderInfo& row : node->GetEntrysList()) {
        out << at + QStringLiteral(" row %1 %2 %3").arg(row.name).arg(row.size).arg(row.valid);
        if (FileSystemEntry* child = node->GetSubFolder(row.name))
            out << describe(child, at + row.name + QLatin1Char('/'));
    }
    return out;
}

// Scans `folder` with a controller of its own and waits for the tree.
bool scan(Core& core, const QString& folder) {
    // The spy exists before SetMainDir, so a reload emitted at any point during the call is still
    // caught; a false return from SetMainDir skips the 10 second wait.
    QSignalSpy done(&core, &Core::signalReloadTree);
    return core.SetMainDir(QDir(folder)) && done.wait(10000);
}

// A separate Core scans the disk as it is now, leaving the controller under test untouched; a
// failed scan yields {"no tree"}, which cannot match a real description.
QStringList freshScan(const QString& folder) {
    Core core;
    if (!scan(core, folder)) return {QStringLiteral("no tree")};
    return describe(core.GetTree().data());
}

// Each entry is "path=bytes"; the sizes are powers of ten so a total shows which files were
// counted, e.g. folder a holds 100+10+1+2+5+7 = 125 bytes, including the hidden file.
const char* const kTree[] = {"f=1000",  "a/f=100",         "a/b/f=10", "a/b/c/f=1", "a/b/c/g=2",
                             "a/d/f=5", "a/d/e/.hidden=7", "z/f=300",  "z/y/x=30"};

} // namespace

class TestRescan : public QObject {
    Q_OBJECT
private slots:
    void rescanReadsLikeANewScan_data();
    void rescanReadsLikeANewScan();
    void rescanningTwiceGivesTheSameTree();
    void severalRescansInARow_data();
    void severalRescansInARow();
    void hardLinksAcrossTheRescannedFolder_data();
    void hardLinksAcrossTheRescannedFolder();
    void cancelKeepsTheOldSubtree();
    void foldersThatCannotBeRescanned_data();
    void foldersThatCannotBeRescanned();
    void rootRescanIsANewScan();
};

void TestRescan::rescanReadsLikeANewScan_data() {
    QTest::addColumn<QStringList>("path"); // the folder scanned again
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QStringList>("added");
    // When true, the removed folders are marked invalid before the baseline, so the rescan must
    // also drop their grey rows.
    QTest::addColumn<bool>("markGrey"); // the removed folder was marked deleted
    QTest::newRow("folder removed two levels down")
        << QStringList{"a"} << QStringList{"a/b/c"} << QStringList{} << false;
    QTest::newRow("deleted folder's grey row goes")
        << QStringList{"a"} << QStringList{"a/d"} << QStringList{} << true;
    // Rescans a/b while adding a file, a chain of three new folders and a file in the existing
    // a/b/c.
    QTest::newRow("files and folders added")
        << QStringList{"a", "b"} << QStringList{}
        << QStringList{"a/b/new=4000", "a/b/n1/n2/n3=1", "a/b/c/h=8"} << false;
    // a/d loses both its file and its only subfolder, leaving an empty folder.
    QTest::newRow("folder now empty")
        << QStringList{"a", "d"} << QStringList{"a/d/f", "a/d/e"} << QStringList{} << false;
    // z/y has no subfolders, so only its files change.
    QTest::newRow("leaf folder") << QStringList{"z", "y"} << QStringList{"z/y/x"}
                                 << QStringList{"z/y/w=9"} << false;
}

// Each row first builds the fixture and scans it, optionally greys the folders it is about to
// remove, and records the tree as the baseline; only then does it change the disk and rescan
// `path`.
void TestRescan::rescanReadsLikeANewScan() {
    QFETCH(QStringList, path);
    QFETCH(QStringList, removed);
    QFETCH(QStringList, added);
    QFETCH(bool, markGrey);
    QTemporaryDir dir;
    for (const char* e : kTree)
        fixture::make(dir.path(), {e});
    Core core;
    QVERIFY(scan(core, dir.path()));
    // Paths are split on '/' into the vector form GetEntry takes.
    if (markGrey)
        for (const QString& r : removed)
            core.GetEntry(r.split(QLatin1Char('/')).toVector())->setValid(false);
    const QStringList before = describe(core.GetTree().data());

    for (const QString& r : removed) {
        const QString p = dir.path() + QLatin1Char('/') + r;
        QVERIFY(QFileInfo(p).isDir() ? QDir(p).removeRecursively() : QFile::remove(p));
    }
    for (const QString& a : added)
        fixture::make(dir.path(), {qPrintable(a)});
    // Disk changes alone must not alter the scanned tree; only the rescan below may.
    QCOMPARE(describe(core.GetTree().data()), before); // nothing changes on its own

    QSignalSpy replaced(&core, &Core::signalSubtreeReplaced);
    QSignalSpy reloaded(&core, &Core::signalReloadTree);
    const QSharedPointer<FileSystemEntry> root = core.GetTree();
    QVERIFY(core.RescanFolder(path.toVector()));
    QVERIFY(replaced.wait(10000));
    // A subfolder rescan reports through signalSubtreeReplaced, never a whole reload, and keeps
    // the same root object.
    QCOMPARE(reloaded.count(), 0);
    QCOMPARE(core.GetTree(), root); // the same tree, changed in place
    QCOMPARE(core.RescannedPath(), path.toVector());
    // The whole tree is compared, not just the subtree, so every ancestor's totals must have been
    // updated too.
    QCOMPARE(describe(core.GetTree().data()), freshScan(dir.path()));
}

// Steps on the fixture: "p=N" a file, "p>>q" a hard link q to p, "-p" removal
// (of a file or a folder).
static void apply(const QString& root, const QStringList& steps) {
    for (const QString& step : steps) {
        // Encoded root with a trailing slash, used to build the byte paths that link() takes.
        const QByteArray r = QFile::encodeName(root) + '/';
        if (step.startsWith(QLatin1Char('-'))) {
            const QString p = root + '/' + step.mid(1);
            QVERIFY(QFileInfo(p).isDir() ? QDir(p).removeRecursively() : QFile::remove(p));
        } else if (step.contains(QLatin1String(">>"))) {
            // link(existing, new) returns 0 on success; the new name's folder must already exist,
            // which is why links come after the files they share.
            const QStringList ends = step.split(QStringLiteral(">>"));
            QCOMPARE(link((r + QFile::encodeName(ends[0])).constData(),
                          (r + QFile::encodeName(ends[1])).constData()),
                     0);
        } else {
            // Written, not sized: the blocks are what the links share.
            const QStringList parts = step.split(QLatin1Char('='));
            // Making the file at size 0 creates its folders, then the bytes are written so it has
            // real data blocks shared by its links.
            fixture::make(root, {qPrintable(parts[0] + QStringLiteral("=0"))});
            QFile file(root + '/' + parts[0]);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(parts[1].toInt(), 'x'));
        }
    }
}

// A file's blocks count once, in the first of its folders, also after one
// of them is scanned again: the rescan knows what is charged outside it.
void TestRescan::hardLinksAcrossTheRescannedFolder_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QStringList>("change");
    // The first link is in k, outside the rescanned z; rescanning z must not charge the blocks a
    // second time.
    QTest::newRow("charged outside, rescanned inside")
        << QStringList{"k/big=100000", "z/y/x=30", "k/big>>z/y/big2"} << QStringList{"z"}
        << QStringList{};
    QTest::newRow("charged inside, rescanned")
        << QStringList{"a/big=100000", "z/f=1", "a/big>>z/big2"} << QStringList{"a"}
        << QStringList{};
    // After a/big is removed, z/big2 is the only link left, so matching a fresh scan means z must
    // carry the blocks.
    QTest::newRow("the charged link removed inside")
        << QStringList{"a/big=100000", "z/f=1", "a/big>>z/big2"} << QStringList{"a"}
        << QStringList{"-a/big"};
    // A new link appears inside the rescanned folder while the existing links stay in z.
    QTest::newRow("a first link added inside")
        << QStringList{"a/f=1", "z/big=100000", "z/big>>z/big3"} << QStringList{"a"}
        << QStringList{"z/big>>a/big2"};
    // Both links start inside a; the rescan of a/b removes one, so the remaining one in a must
    // carry the blocks.
    QTest::newRow("the only links inside, one removed")
        << QStringList{"a/big=100000", "a/b/f=1", "a/big>>a/b/big2", "z/f=1"}
        << QStringList{"a", "b"} << QStringList{"-a/b/big2"};
}

void TestRescan::hardLinksAcrossTheRescannedFolder() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, path);
    QFETCH(QStringList, change);
    QTemporaryDir dir;
    apply(dir.path(), before);
    // QVERIFY inside apply() only leaves apply(), so the test stops here itself.
    if (QTest::currentTestFailed()) return;
    Core core;
    QVERIFY(scan(core, dir.path()));
    apply(dir.path(), change);
    if (QTest::currentTestFailed()) return;
    QSignalSpy replaced(&core, &Core::signalSubtreeReplaced);
    QVERIFY(core.RescanFolder(path.toVector()));
    QVERIFY(replaced.wait(10000));
    QCOMPARE(describe(core.GetTree().data()), freshScan(dir.path()));
    // And once more, from the corrected tree.
    QVERIFY(core.RescanFolder(path.toVector()));
    QVERIFY(replaced.wait(10000));
    QCOMPARE(describe(core.GetTree().data()), freshScan(dir.path()));
}

// With no disk changes, repeated and nested rescans must reproduce the first scan exactly.
void TestRescan::rescanningTwiceGivesTheSameTree() {
    QTemporaryDir dir;
    for (const char* e : kTree)
        fixture::make(dir.path(), {e});
    Core core;
    QVERIFY(scan(core, dir.path()));
    const QStringList fresh = describe(core.GetTree().data());
    QSignalSpy replaced(&core, &Core::signalSubtreeReplaced);
    for (const QVector<QString>& path :
         QList<QVector<QString>>{{"a"}, {"a"}, {"a", "b", "c"}, {"z"}}) {
        QVERIFY(core.RescanFolder(path));
        QVERIFY(replaced.wait(10000));
        QCOMPARE(describe(core.GetTree().data()), fresh);
    }
}

// Each rescan writes the new subtree over the memory of the old one: after
// any run of them, with the rescanned folder changing in between (names
// longer and shorter, folders more and fewer, links moving), every node
// equals a fresh scan's, and every node's parent is the folder that holds it.
void TestRescan::severalRescansInARow_data() {
    QTest::addColumn<QStringList>("before");
    // A step "@path" rescans that folder; any other step changes the disk as in apply().
    QTest::addColumn<QStringList>("steps"); // "@a/b" rescans a/b; others as apply()
    // The long name sorts before every other entry of a, so rows shift as it comes and goes.
    QTest::newRow("folders come and go")
        << QStringList{kTree, kTree + std::size(kTree)}
        << QStringList{"@a",        "a/0-a-much-longer-name-first-in-order/f=3",
                       "@a",        "-a/b",
                       "@a",        "a/b/c/d/e=4",
                       "a/bb/f=5",  "@a",
                       "a/b/c/g=1", "@a/b",
                       "@a",        "-a/d/e",
                       "@a/d",      "-a/0-a-much-longer-name-first-in-order",
                       "@a",        "-a/b",
                       "-a/bb",     "-a/d",
                       "@a",        "a/x/y=6",
                       "@a",        "@z"};
    QTest::newRow("hard links across")
        << QStringList{"k/big=100000", "z/y/x=30", "k/big>>z/y/big2"}
        << QStringList{"@z",   "z/a/f=1", "k/big>>z/a/big3",   "@z", "-k/big",
                       "@k",   "@z",      "z/y/big2>>k/again", "@k", "@z",
                       "-z/y", "@z"};
}

void TestRescan::severalRescansInARow() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, steps);
    QTemporaryDir dir;
    // Files and folders are made before any link, since link() needs its target to exist.
    for (const QString& e : before)
        if (!e.contains(QLatin1String(">>"))) apply(dir.path(), {e});
    for (const QString& e : before)
        if (e.contains(QLatin1String(">>"))) apply(dir.path(), {e});
    if (QTest::currentTestFailed()) return;
    Core core;
    QVERIFY(scan(core, dir.path()));
    QSignalSpy replaced(&core, &Core::signalSubtreeReplaced);
    for (const QString& step : steps) {
        if (!step.startsWith(QLatin1Char('@'))) {
            apply(dir.path(), {step});
            if (QTest::currentTestFailed()) return;
            continue;
        }
        QVERIFY2(core.RescanFolder(step.mid(1).split(QLatin1Char('/')).toVector()),
                 qPrintable(step));
        QVERIFY(replaced.wait(10000));
        // A new Core per step gives the reference scan of the disk as it is after this step.
        Core fresh;
        QVERIFY(scan(fresh, dir.path()));
        const QString difference =
            tree_difference::of(core.GetTree().data(), fresh.GetTree().data());
        QVERIFY2(difference.isEmpty(), qPrintable(step + QStringLiteral(": ") + difference));
        // Depth-first walk over the rescanned tree: each subfolder's parent pointer must be the
        // node holding it, which catches stale parents after the subtree's memory is reused.
        std::vector<const FileSystemEntry*> stack{core.GetTree().data()};
        while (!stack.empty()) {
            const FileSystemEntry* e = stack.back();
            stack.pop_back();
            for (quint32 i = 0; i < e->SubFolderCount(); ++i) {
                QCOMPARE(e->SubFolderAt(i).GetParent(), e);
                stack.push_back(&e->SubFolderAt(i));
            }
        }
    }
}

void TestRescan::cancelKeepsTheOldSubtree() {
    QTemporaryDir dir;
    for (const char* e : kTree)
        fixture::make(dir.path(), {e});
    // The fake scanner lets the test hold a scan at a chosen folder.
    auto* scanner = new FakeScanner;
    Core core(scanner);
    QVERIFY(scan(core, dir.path()));
    const QStringList before = describe(core.GetTree().data());
    // a/b is removed on disk so a completed rescan would visibly differ from `before`.
    QVERIFY(QDir(dir.path() + QStringLiteral("/a/b")).removeRecursively());

    // The scanner holds once it reaches a/d; waitUntilHeld guarantees the cancel lands mid-rescan.
    scanner->gatePath = QDir(dir.path() + QStringLiteral("/a/d")).path();
    QSignalSpy replaced(&core, &Core::signalSubtreeReplaced);
    QSignalSpy terminated(&core, &Core::signalTerminateThread);
    QVERIFY(core.RescanFolder({QStringLiteral("a")}));
    QVERIFY(scanner->waitUntilHeld());
    core.CancelScan();
    // Cancelling emits signalTerminateThread exactly once.
    QCOMPARE(terminated.count(), 1);
    // The 50 ms wait gives a late signalSubtreeReplaced time to arrive before checking none did.
    QTest::qWait(50);
    QCOMPARE(replaced.count(), 0);
    QCOMPARE(describe(core.GetTree().data()), before);

    // The next rescan is not disturbed by the cancelled one.
    scanner->gatePath.clear();
    QVERIFY(core.RescanFolder({QStringLiteral("a")}));
    QVERIFY(replaced.wait(10000));
    QCOMPARE(describe(core.GetTree().data()), freshScan(dir.path()));
}

void TestRescan::foldersThatCannotBeRescanned_data() {
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("change"); // done to the disk after the scan
    QTest::newRow("not in the tree") << QStringList{"a", "nowhere"} << QString();
    // A pseudo row in the listing is not a folder and cannot be rescanned.
    QTest::newRow("pseudo row") << QStringList{"[[Files]]"} << QString();
    QTest::newRow("removed from disk") << QStringList{"a", "b"} << QStringLiteral("remove");
    QTest::newRow("replaced by a link") << QStringList{"a", "b"} << QStringLiteral("link");
}

void TestRescan::foldersThatCannotBeRescanned() {
    QFETCH(QStringList, path);
    QFETCH(QString, change);
    QTemporaryDir dir, outside;
    for (const char* e : kTree)
        fixture::make(dir.path(), {e});
    // The large file outside means following the link would visibly change the totals.
    fixture::make(outside.path(), {"big=99999"});
    Core core;
    QVERIFY(scan(core, dir.path()));
    const QStringList before = describe(core.GetTree().data());
    // Both disk changes first remove a/b; "link" then puts a symbolic link to `outside` in its
    // place.
    if (!change.isEmpty()) QVERIFY(QDir(dir.path() + QStringLiteral("/a/b")).removeRecursively());
    if (change == QLatin1String("link"))
        QVERIFY(QFile::link(outside.path(), dir.path() + QStringLiteral("/a/b")));

    QSignalSpy ended(&core, &Core::signalSubtreeReplaced);
    // Refusal is reported by a false return; no signal follows and the tree stays as scanned.
    QVERIFY(!core.RescanFolder(path.toVector()));
    QTest::qWait(50);
    QCOMPARE(ended.count(), 0);
    QCOMPARE(describe(core.GetTree().data()), before);
}

// An empty path rescans the root: a full reload with a new tree object instead of an in-place
// replacement.
void TestRescan::rootRescanIsANewScan() {
    QTemporaryDir dir;
    for (const char* e : kTree)
        fixture::make(dir.path(), {e});
    Core core;
    QVERIFY(scan(core, dir.path()));
    QVERIFY(QDir(dir.path() + QStringLiteral("/z")).removeRecursively());
    const QSharedPointer<FileSystemEntry> old = core.GetTree();
    QSignalSpy reloaded(&core, &Core::signalReloadTree);
    QVERIFY(core.RescanFolder({}));
    QVERIFY(reloaded.wait(10000));
    QVERIFY(core.GetTree() != old);
    QCOMPARE(describe(core.GetTree().data()), freshScan(dir.path()));
}

// The rescan tests need an event loop for the signal spies but no widgets.
QTEST_GUILESS_MAIN(TestRescan)
#include "test_rescan.moc"
