// Disk usage as du counts it, against coreutils du as the oracle: allocated
// blocks, sparse files, hard links once (charged to the first of their
// folders), folders' own blocks, links and special files; and a walk that
// stays on one file system, over a tmpfs mounted in a private mount namespace.
#include "build_status.h"
#include "file_system_entry.h"
#include "fixture_tree.h"
#include "native_scanner.h"

#include <QDirIterator>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kNamespaceChild[] = "--in-mount-namespace";

struct Threads {
    explicit Threads(int n) { qputenv("VENDRIAL_SCAN_THREADS", QByteArray::number(n)); }
    ~Threads() { qunsetenv("VENDRIAL_SCAN_THREADS"); }
};

std::unique_ptr<FileSystemEntry> scan(const QString& root, bool oneFileSystem = false) {
    static NativeScanner native;
    auto tree = std::make_unique<FileSystemEntry>(QDir(root), &native, nullptr);
    tree->SetOneFileSystem(oneFileSystem);
    BuildStatus status;
    unsigned files = 0, dirs = 0;
    tree->BuildFileSystem(&status, files, dirs);
    return tree;
}

// du's figure for one folder, in bytes of allocated blocks.
qint64 du(const QString& path, const QStringList& options = {}) {
    QProcess p;
    p.start(QStringLiteral("du"), options + QStringList{QStringLiteral("-sB1"), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return -1;
    return p.readAllStandardOutput().split('\t').value(0).toLongLong();
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Builds a fixture. Besides fixture::make's forms (sparse files of any size,
// folders, symbolic links):
//   "data:p=N"   a file of N bytes really written (its blocks allocated)
//   "hard:p->q"  p, a hard link to q (relative to the fixture)
//   "fifo:p"     a named pipe
//   "many:p/N"   N empty files in folder p
void build(const QString& root, const QStringList& entries) {
    for (const QString& e : entries) {
        const QString kind = e.section(QLatin1Char(':'), 0, 0);
        const QString rest = e.section(QLatin1Char(':'), 1);
        if (kind == QLatin1String("data")) {
            const QString path = root + QLatin1Char('/') + rest.section(QLatin1Char('='), 0, 0);
            QDir().mkpath(QFileInfo(path).path());
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(rest.section(QLatin1Char('='), 1).toInt(), 'x'));
        } else if (kind == QLatin1String("hard")) {
            const QString link = root + QLatin1Char('/') + rest.section(QLatin1String("->"), 0, 0);
            QDir().mkpath(QFileInfo(link).path());
            const QString target = root + QLatin1Char('/') + rest.section(QLatin1String("->"), 1);
            QCOMPARE(
                linkat(AT_FDCWD, native(target).constData(), AT_FDCWD, native(link).constData(), 0),
                0);
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(mkfifo(native(root + QLatin1Char('/') + rest).constData(), 0644), 0);
        } else if (kind == QLatin1String("many")) {
            const QString folder = root + QLatin1Char('/') + rest.section(QLatin1Char('/'), 0, -2);
            QDir().mkpath(folder);
            const int count = rest.section(QLatin1Char('/'), -1).toInt();
            for (int i = 0; i < count; ++i) {
                QFile f(folder + QStringLiteral("/entry-with-a-longish-name-%1").arg(i));
                QVERIFY(f.open(QIODevice::WriteOnly));
            }
        } else {
            fixture::make(root, {e.toUtf8().constData()});
        }
    }
}

// Every folder of the tree, by its path relative to the root ("" for the root).
void collect(FileSystemEntry* e, const QString& path, QMap<QString, FileSystemEntry*>& out) {
    out.insert(path, e);
    const QList<FolderInfo> rows = e->GetEntrysList();
    for (qsizetype i = 1; i < rows.size(); ++i)
        collect(e->GetSubFolder(rows[i].name),
                path.isEmpty() ? rows[i].name : path + '/' + rows[i].name, out);
}

struct Inode {
    qint64 blocks = 0;
    QStringList paths; // relative to the fixture
};

// Every entry with more than one link, by inode, as lstat sees it.
QMap<ino_t, Inode> linkedInodes(const QString& root) {
    QMap<ino_t, Inode> out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st;
        if (lstat(native(path).constData(), &st) != 0 || S_ISDIR(st.st_mode) || st.st_nlink < 2)
            continue;
        Inode& inode = out[st.st_ino];
        inode.blocks = qint64(st.st_blocks) * 512;
        inode.paths << QDir(root).relativeFilePath(path);
    }
    return out;
}

bool isBelow(const QString& path, const QString& folder) {
    return folder.isEmpty() || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

class TestScanDiskUsage : public QObject {
    Q_OBJECT
private slots:
    void matchesDu_data();
    void matchesDu();
    void modesShareOneTree();
    void oneFileSystem();
};

void TestScanDiskUsage::matchesDu_data() {
    QTest::addColumn<QStringList>("entries");
    // For inodes linked from several folders: the link whose folder is charged.
    QTest::addColumn<QStringList>("charged");

    QTest::newRow("sparse files") << QStringList{"big=5000000000", "data:part=10000",
                                                 "sub/holey=1000000", "data:sub/x=1", "empty/"}
                                  << QStringList{};
    QTest::newRow("hard links in one folder")
        << QStringList{"data:a/f=9000", "hard:a/g->a/f", "hard:a/h->a/f", "data:b=100"}
        << QStringList{};
    QTest::newRow("hard links across folders")
        << QStringList{"data:z/f=20000",    "hard:a/deep/x/g->z/f", "data:m/f=5000",
                       "hard:m/sub/g->m/f", "hard:m/sub/h->m/f",    "data:top=70000",
                       "hard:q/top->top"}
        << QStringList{"a/deep/x/g", "m/f", "top"};
    QTest::newRow("links, pipes, linked links")
        << QStringList{"data:t=5000",
                       "s/short->t",
                       QStringLiteral("s/long->%1").arg(QString(300, 'y')).toUtf8().constData(),
                       "fifo:s/pipe",
                       "hard:r/long2->s/long",
                       "d/"}
        << QStringList{"r/long2"};
    QTest::newRow("a folder of 10,000 entries")
        << QStringList{"many:wide/10000", "data:wide/f=3000", "data:other/g=1"} << QStringList{};
}

void TestScanDiskUsage::matchesDu() {
    QFETCH(QStringList, entries);
    QFETCH(QStringList, charged);
    QTemporaryDir tmp; // on the disk: tmpfs folders own no blocks
    build(tmp.path(), entries);

    // What du says of each folder alone, less the inodes whose charge lies elsewhere.
    const QMap<ino_t, Inode> linked = linkedInodes(tmp.path());
    QMap<QString, qint64> expected;
    {
        std::unique_ptr<FileSystemEntry> shape = scan(tmp.path());
        QMap<QString, FileSystemEntry*> folders;
        collect(shape.get(), QString(), folders);
        for (const QString& folder : folders.keys()) {
            qint64 bytes = du(folder.isEmpty() ? tmp.path() : tmp.path() + '/' + folder);
            QVERIFY(bytes > 0);
            for (const Inode& inode : linked) {
                QString chargedTo = inode.paths.first();
                for (const QString& p : inode.paths)
                    if (charged.contains(p)) chargedTo = p;
                const bool inside =
                    std::any_of(inode.paths.begin(), inode.paths.end(),
                                [&](const QString& p) { return isBelow(p, folder); });
                if (inside && !isBelow(chargedTo, folder)) bytes -= inode.blocks;
            }
            expected.insert(folder, bytes);
        }
    }
    QVERIFY(expected.value(QString()) > 0);

    for (int threads : {1, 2, 3}) {
        Threads n(threads);
        std::unique_ptr<FileSystemEntry> tree = scan(tmp.path());
        QMap<QString, FileSystemEntry*> folders;
        collect(tree.get(), QString(), folders);
        QCOMPARE(folders.keys(), expected.keys());
        for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
            QCOMPARE(it.value()->GetTotalSize(SizeMode::Allocated), expected.value(it.key()));
            // The files row holds what the sub-folders leave over.
            const QList<FolderInfo> rows = it.value()->GetEntrysList(SizeMode::Allocated);
            qint64 sum = 0;
            for (const FolderInfo& row : rows)
                sum += row.size;
            QCOMPARE(sum, expected.value(it.key()));
            QVERIFY(rows[0].size >= 0);
        }
    }
}

void TestScanDiskUsage::modesShareOneTree() {
    // Apparent sizes and counts stay as they were: each link counts, links and
    // pipes are no files, the chosen folder's own blocks go in its files row.
    QTemporaryDir tmp;
    build(tmp.path(), {"data:a/f=9000", "hard:a/g->a/f", "hard:b/h->a/f", "sparse=7000000",
                       "l->sparse", "fifo:p", "c/"});
    std::unique_ptr<FileSystemEntry> tree = scan(tmp.path());
    struct stat st;
    QCOMPARE(stat(native(tmp.path() + "/a/f").constData(), &st), 0);
    const qint64 fileBlocks = qint64(st.st_blocks) * 512;
    QCOMPARE(stat(native(tmp.path()).constData(), &st), 0);
    const qint64 rootBlocks = qint64(st.st_blocks) * 512;
    QVERIFY(fileBlocks > 0 && rootBlocks > 0);

    QCOMPARE(tree->GetTotalSize(), 3 * 9000 + 7000000);
    QCOMPARE(tree->GetTotalSize(SizeMode::Apparent), tree->GetTotalSize());
    QCOMPARE(tree->GetTotalFiles(), 4u);
    QCOMPARE(tree->GetTotalDirs(), 3u);
    QCOMPARE(tree->GetTotalSize(SizeMode::Allocated), du(tmp.path()));

    const QList<FolderInfo> apparent = tree->GetEntrysList();
    const QList<FolderInfo> allocated = tree->GetEntrysList(SizeMode::Allocated);
    QCOMPARE(apparent.size(), 4);
    QCOMPARE(allocated.size(), 4);
    QCOMPARE(apparent[0].size, 7000000);
    QCOMPARE(allocated[0].size, rootBlocks); // the sparse file and the pipe own no blocks
    QCOMPARE(apparent[1].name, QStringLiteral("a"));
    QCOMPARE(apparent[1].size, 2 * 9000);
    QCOMPARE(apparent[2].size, 9000);
    QCOMPARE(allocated[1].name, QStringLiteral("a"));
    QCOMPARE(allocated[1].size, du(tmp.path() + "/a"));
    QCOMPARE(allocated[2].size, du(tmp.path() + "/b") - fileBlocks);
    QCOMPARE(allocated[3].size, du(tmp.path() + "/c"));
}

// ---- one file system: a tmpfs mounted inside the fixture, in a mount
// namespace of the test's own, so nothing stays mounted.

namespace {

// The child's side, run under unshare: mounts, scans both ways, asks du, reports.
int namespaceChild(const QString& t) {
    QTextStream out(stdout);
    if (mount("vendrial-test", native(t + "/mnt").constData(), "tmpfs", 0, "size=16m") != 0) {
        out << "S:mount refused: " << strerror(errno);
        return 0;
    }
    build(t, {"data:mnt/inside=40000", "data:mnt/deep/more=9000", "data:mnt/src=30000"});
    // A file mounted over one of the fixture's: it stays a file, and counts
    // nothing when the walk stays on one file system.
    if (mount(native(t + "/mnt/src").constData(), native(t + "/slot").constData(), nullptr, MS_BIND,
              nullptr) != 0) {
        out << "S:bind mount refused: " << strerror(errno);
        return 0;
    }
    for (bool one : {true, false}) {
        std::unique_ptr<FileSystemEntry> tree = scan(t, one);
        FileSystemEntry* mnt = tree->GetSubFolder(QStringLiteral("mnt"));
        out << (one ? "x" : "all") << " allocated=" << tree->GetTotalSize(SizeMode::Allocated)
            << " du=" << du(t, one ? QStringList{QStringLiteral("-x")} : QStringList{})
            << " apparent=" << tree->GetTotalSize() << " files=" << tree->GetTotalFiles()
            << " dirs=" << tree->GetTotalDirs() << " mnt=" << mnt->GetTotalSize() << '/'
            << mnt->GetTotalDirs() << '/' << (mnt->IsOtherFileSystem() ? "other" : "same")
            << (mnt->IsUnreadable() ? "/unreadable" : "") << '\n';
    }
    return 0;
}

} // namespace

void TestScanDiskUsage::oneFileSystem() {
    QTemporaryDir tmp;
    build(tmp.path(), {"data:outside=5000", "data:keep/f=3000", "mnt/", "slot=0"});
    QProcess child;
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                 QStringLiteral("private"), QCoreApplication::applicationFilePath(),
                 QString::fromLatin1(kNamespaceChild), tmp.path()});
    if (!child.waitForStarted()) QSKIP("unshare is not there");
    QVERIFY(child.waitForFinished(60000));
    const QByteArray report = child.readAllStandardOutput();
    if (child.exitCode() != 0 && report.isEmpty())
        QSKIP(qPrintable("unshare refused: " + child.readAllStandardError()));
    if (report.startsWith("S:")) QSKIP(report.mid(2).constData());

    QMap<QByteArray, QMap<QByteArray, QByteArray>> runs;
    for (const QByteArray& line : report.trimmed().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        for (qsizetype i = 1; i < fields.size(); ++i) {
            const qsizetype eq = fields[i].indexOf('=');
            runs[fields[0]].insert(fields[i].left(eq), fields[i].mid(eq + 1));
        }
    }
    QCOMPARE(runs.size(), 2);
    for (const QByteArray& run : {QByteArray("x"), QByteArray("all")}) {
        const auto& r = runs[run];
        QVERIFY2(r.value("du").toLongLong() > 0, run);
        QCOMPARE(r.value("allocated"), r.value("du"));
    }
    // The mount point stays, empty and flagged; nothing below it counts, nor
    // does the file mounted from it.
    QCOMPARE(runs["x"].value("apparent"), QByteArray("8000"));
    QCOMPARE(runs["x"].value("files"), QByteArray("3"));
    QCOMPARE(runs["x"].value("dirs"), QByteArray("2"));
    QCOMPARE(runs["x"].value("mnt"), QByteArray("0/0/other"));
    QCOMPARE(runs["all"].value("apparent"), QByteArray("117000"));
    QCOMPARE(runs["all"].value("files"), QByteArray("6"));
    QCOMPARE(runs["all"].value("dirs"), QByteArray("3"));
    QCOMPARE(runs["all"].value("mnt"), QByteArray("79000/1/same"));
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String(kNamespaceChild)) return namespaceChild(args.value(2));
    TestScanDiskUsage test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_scan_disk_usage.moc"
