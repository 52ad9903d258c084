// A scan compared with a record of an earlier one of the same folder: a
// folder grown, one shrunk, one new, one gone, one renamed (gone + new) and
// one whose name is not UTF-8, with the exact rows and lookups they give.
#include "build_status.h"
#include "file_system_entry.h"
#include "fixture_tree.h"
#include "native_scanner.h"
#include "scan_record.h"
#include "tree_comparison.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

std::unique_ptr<FileSystemEntry> scan(const QString& root, NativeScanner& native) {
    auto tree = std::make_unique<FileSystemEntry>(QDir(root), &native, nullptr);
    BuildStatus status;
    unsigned files = 0, dirs = 0;
    tree->BuildFileSystem(&status, files, dirs);
    return tree;
}

void sized(const QByteArray& path, qint64 bytes) {
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(ftruncate(fd, bytes), 0);
    close(fd);
}

const FileSystemEntry* at(const FileSystemEntry& root, QByteArrayView path) {
    const FileSystemEntry* node = &root;
    for (const QByteArray& name : path.toByteArray().split('/')) {
        const FileSystemEntry* next = nullptr;
        for (quint32 i = 0; i < node->SubFolderCount() && !next; ++i)
            if (node->SubFolderAt(i).NameBytes() == name) next = &node->SubFolderAt(i);
        if (!next) return nullptr;
        node = next;
    }
    return node;
}

// change, old, new, path: as the command line prints them.
QByteArray rows(const QList<TreeComparison::Change>& changes) {
    QByteArray out;
    for (const TreeComparison::Change& c : changes)
        out += (c.change > 0 ? "+" : "") + QByteArray::number(c.change) + ' ' +
               QByteArray::number(c.oldSize) + ' ' + QByteArray::number(c.newSize) + ' ' + c.path +
               '\n';
    return out;
}

} // namespace

class TestTreeComparison : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QByteArray root;
    NativeScanner native;
    std::unique_ptr<FileSystemEntry> earlier;
    std::unique_ptr<FileSystemEntry> now;
    QSharedPointer<const ScanRecord> baseline;

private slots:
    void initTestCase() {
        root = QFile::encodeName(dir.path());
        fixture::make(dir.path(), {"grow/f=100", "shrink/f=500", "gone/f=30", "gone/sub/f=5",
                                   "old-name/f=70", "same/f=10", "same/deep/f=1"});
        QCOMPARE(mkdir((root + "/bin\xff").constData(), 0755), 0);
        sized(root + "/bin\xff/f", 40);
        earlier = scan(dir.path(), native);
        ScanRecord::Header header;
        header.rootPath = earlier->GetNativePath();
        header.options.excludes = {"*.tmp"};
        baseline = QSharedPointer<const ScanRecord>::create(ScanRecord::FromTree(*earlier, header));

        fixture::make(dir.path(), {"grow/g=150", "shrink/f=200", "new/f=20"});
        QVERIFY(QDir(dir.path()).rename(QStringLiteral("old-name"), QStringLiteral("new-name")));
        QVERIFY(QDir(dir.filePath(QStringLiteral("gone"))).removeRecursively());
        sized(root + "/bin\xff/f", 60);
        now = scan(dir.path(), native);
    }

    void changedFoldersInOrder() {
        ScanOptions options;
        options.excludes = {"*.tmp"};
        const TreeComparison comparison(*now, options, baseline);
        QVERIFY(!comparison.OtherOptions());
        QCOMPARE(rows(comparison.Largest(*now, SizeMode::Apparent, 100, true)),
                 QByteArray("-300 500 200 shrink\n"
                            "+150 100 250 grow\n"
                            "-145 756 611 \n"
                            "+70 0 70 new-name\n"
                            "-70 70 0 old-name\n"
                            "-35 35 0 gone\n"
                            "+20 40 60 bin\xff\n"
                            "+20 0 20 new\n"
                            "-5 5 0 gone/sub\n"));
        // Below the root only, cut at the limit: equal changes by path.
        QCOMPARE(rows(comparison.Largest(*now, SizeMode::Apparent, 4)),
                 QByteArray("-300 500 200 shrink\n"
                            "+150 100 250 grow\n"
                            "+70 0 70 new-name\n"
                            "-70 70 0 old-name\n"));
        QCOMPARE(rows(comparison.Largest(*now, SizeMode::Apparent, 7)).count('\n'), 7);
        QVERIFY(comparison.Largest(*at(*now, "same"), SizeMode::Apparent, 100).isEmpty());

        const QList<TreeComparison::Change> top = comparison.Largest(*now, SizeMode::Apparent, 1);
        QCOMPARE(top.first().folder, at(*now, "shrink"));
        QCOMPARE(top.first().shownAt, at(*now, "shrink"));
        // A gone folder is shown where the nearest folder above it still is.
        for (const TreeComparison::Change& c :
             comparison.Largest(*now, SizeMode::Apparent, 100, true)) {
            if (c.path.startsWith("gone") || c.path == "old-name") {
                QVERIFY(!c.folder);
                QCOMPARE(c.shownAt, now.get());
            } else {
                QCOMPARE(c.shownAt, c.folder);
            }
        }
        QCOMPARE(baseline->Path(top.first().baseline), root + "/shrink");
    }

    void foldersLookUpTheirBaseline() {
        const TreeComparison comparison(*now, {}, baseline);
        const auto grow = comparison.BeforeOf(*at(*now, "grow"));
        QVERIFY(grow);
        QCOMPARE(grow->apparent, qint64(100));
        QCOMPARE(grow->files, 1u);
        QCOMPARE(grow->allocated, at(*earlier, "grow")->GetTotalSize(SizeMode::Allocated));
        const auto whole = comparison.BeforeOf(*now);
        QVERIFY(whole);
        QCOMPARE(whole->apparent, qint64(756));
        QCOMPARE(whole->folders, 8u);
        QCOMPARE(comparison.BeforeOf(*at(*now, "bin\xff"))->apparent, qint64(40));
        for (const char* fresh : {"new", "new-name"}) {
            QVERIFY(!comparison.BeforeOf(*at(*now, fresh)));
            QVERIFY(comparison.IsNew(*at(*now, fresh)));
        }
        QVERIFY(!comparison.IsNew(*at(*now, "same/deep")));
        QCOMPARE(comparison.GoneBelow(*now), 3u); // gone, gone/sub, old-name
        QCOMPARE(comparison.GoneBelow(*at(*now, "same")), 0u);
        // A folder of another tree is none of this comparison's.
        QVERIFY(!comparison.BeforeOf(*at(*earlier, "grow")));
        QVERIFY(!comparison.IsNew(*at(*earlier, "grow")));
    }

    // In allocated bytes each row holds both trees' sums for its folder, and
    // every folder whose sum differs has a row.
    void allocatedRowsHoldBothSums() {
        const TreeComparison comparison(*now, {}, baseline);
        const QList<TreeComparison::Change> changes =
            comparison.Largest(*now, SizeMode::Allocated, 1000, true);
        QVERIFY(!changes.isEmpty());
        int differing = 0;
        for (const char* path : {"", "grow", "shrink", "new", "new-name", "old-name", "gone",
                                 "gone/sub", "same", "same/deep", "bin\xff"}) {
            const FileSystemEntry* before = *path ? at(*earlier, path) : earlier.get();
            const FileSystemEntry* after = *path ? at(*now, path) : now.get();
            const qint64 oldSize = before ? before->GetTotalSize(SizeMode::Allocated) : 0;
            const qint64 newSize = after ? after->GetTotalSize(SizeMode::Allocated) : 0;
            if (oldSize == newSize) continue;
            ++differing;
            bool found = false;
            for (const TreeComparison::Change& c : changes)
                if (c.path == path) {
                    QCOMPARE(c.oldSize, oldSize);
                    QCOMPARE(c.newSize, newSize);
                    QCOMPARE(c.change, newSize - oldSize);
                    found = true;
                }
            QVERIFY2(found, path);
        }
        QCOMPARE(changes.size(), differing);
        for (qsizetype i = 1; i < changes.size(); ++i)
            QVERIFY(qAbs(changes[i - 1].change) >= qAbs(changes[i].change));
    }

    // QTemporaryDir cannot remove names that are not UTF-8.
    void cleanupTestCase() { QProcess::execute(QStringLiteral("rm"), {"-rf", dir.path()}); }

    void otherOptionsAreTold() {
        ScanOptions oneFileSystem;
        oneFileSystem.oneFileSystem = true;
        oneFileSystem.excludes = {"*.tmp"};
        QVERIFY(TreeComparison(*now, oneFileSystem, baseline).OtherOptions());
        ScanOptions otherMeasure;
        otherMeasure.excludes = {"*.tmp"};
        otherMeasure.sizeMode = SizeMode::Allocated;
        QVERIFY(!TreeComparison(*now, otherMeasure, baseline).OtherOptions());
        // An export's options are unknown: never taken for other ones.
        ScanRecord::Header header = baseline->GetHeader();
        header.source = ScanRecord::Source::Export;
        const auto fromExport =
            QSharedPointer<const ScanRecord>::create(ScanRecord::FromTree(*earlier, header));
        QVERIFY(!TreeComparison(*now, oneFileSystem, fromExport).OtherOptions());
    }
};

QTEST_GUILESS_MAIN(TestTreeComparison)
#include "test_tree_comparison.moc"
