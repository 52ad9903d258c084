// Export walks and round trips: our export read back gives the tree our scan
// gives, node by node, and the real ncdu and gdu agree with us both ways.
#include "build_status.h"
#include "export_walk.h"
#include "file_system_entry.h"
#include "fixture_tree.h"
#include "native_scanner.h"
#include "ncdu_tree_builder.h"
#include "ncdu_writer.h"
#include "tree_difference.h"

#include <QBuffer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <climits>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

std::unique_ptr<FileSystemEntry> scan(const QString& root) {
    NativeScanner native;
    auto tree = std::make_unique<FileSystemEntry>(QDir(root), &native, nullptr);
    BuildStatus status;
    unsigned files = 0, dirs = 0;
    tree->BuildFileSystem(&status, files, dirs);
    return tree;
}

int openFds() {
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                   .size());
}

// With `descriptorsLeft`, the walk may open only that many more descriptors.
QByteArray exportOf(const QString& root, ExportWalk::Options options = {},
                    int descriptorsLeft = -1) {
    QTemporaryFile file;
    if (!file.open()) return QByteArray();
    NcduWriter writer(file.handle());
    writer.Begin("vendrial", "test", 1700000000);
    ExportWalk walk(writer, options);
    QString error;
    rlimit saved;
    getrlimit(RLIMIT_NOFILE, &saved);
    if (descriptorsLeft >= 0) {
        rlimit tight = saved;
        tight.rlim_cur = rlim_t(openFds() + descriptorsLeft);
        if (setrlimit(RLIMIT_NOFILE, &tight) != 0) return QByteArray();
    }
    const bool ran = walk.Run(QFile::encodeName(root), error);
    setrlimit(RLIMIT_NOFILE, &saved);
    if (!ran || !writer.Finish()) return QByteArray();
    file.seek(0);
    return file.readAll();
}

NcduTreeBuilder::Result importOf(const QByteArray& text) {
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    return NcduTreeBuilder::Read(buffer);
}

NcduTreeBuilder::Result importFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return NcduTreeBuilder::Read(file);
}

void writeFile(int dirFd, const char* name, qint64 size) {
    const int fd = openat(dirFd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(ftruncate(fd, size), 0);
    close(fd);
}

// The fixtures of the round trips, by name.
void makeFixture(const QString& kind, const QString& root) {
    const QByteArray rootBytes = QFile::encodeName(root);
    if (kind == QLatin1String("basic")) {
        fixture::make(root, {"a=10", "b=20", "sub/c=5", ".h=4", ".hd/f=6", ".hd/.g=1", "real/f=100",
                             "tofile->real/f", "todir->real", "dangling->nowhere", ".../f=2",
                             "empty/", "Empty/", "Z/y/x/w=3", "Z/y/v=0"});
        QCOMPARE(mkfifo((rootBytes + "/fifo").constData(), 0644), 0);
        QCOMPARE(link((rootBytes + "/a").constData(), (rootBytes + "/sub/a-again").constData()), 0);
    } else if (kind == QLatin1String("mixed")) {
        for (int i = 0; i < 40; ++i) {
            fixture::make(root, {QStringLiteral("d%1/e%2/f=%3")
                                     .arg(i)
                                     .arg(i % 7)
                                     .arg(i * 13)
                                     .toUtf8()
                                     .constData()});
            fixture::make(root, {QStringLiteral("d%1/g/h%2/k=%3")
                                     .arg(i % 9)
                                     .arg(i)
                                     .arg(i + 1)
                                     .toUtf8()
                                     .constData()});
        }
        fixture::make(root, {"\xc3\xa9t\xc3\xa9/f=7", "\xf0\x9f\x98\x80/f=9", "\xef\xbc\xa1/f=11"});
    } else if (kind == QLatin1String("not UTF-8")) {
        const int fd = open(rootBytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (const char* name :
             {"a\xff", "a\xfe", "quote\"back\\slash", "new\nline", "tab\t\x01"}) {
            QCOMPARE(mkdirat(fd, name, 0755), 0);
            const int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            writeFile(sub, "f\x80", 100);
            QCOMPARE(mkdirat(sub, "deep\xc3", 0755), 0);
            close(sub);
        }
        writeFile(fd, "top\xe2\x82", 3);
        close(fd);
    } else if (kind == QLatin1String("wide")) {
        const int fd = open(rootBytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < 3000; ++i)
            writeFile(fd, QByteArray("file" + QByteArray::number(i)).constData(), i);
        for (int i = 0; i < 500; ++i)
            QCOMPARE(mkdirat(fd, QByteArray("dir" + QByteArray::number(i)).constData(), 0755), 0);
        close(fd);
    } else if (kind == QLatin1String("deep")) {
        // Past PATH_MAX and past the descriptors the walk holds.
        int fd = open(rootBytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < 1500; ++i) {
            writeFile(fd, "f", 1);
            if (i % 100 == 0) QCOMPARE(mkdirat(fd, "side", 0755), 0);
            QCOMPARE(mkdirat(fd, "abcdefgh", 0755), 0);
            const int next = openat(fd, "abcdefgh", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            close(fd);
            QVERIFY(next >= 0);
            fd = next;
        }
        writeFile(fd, "last", 1000);
        close(fd);
    }
}

bool havePeer(const char* name) {
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

// Runs a peer program; its exit code, -1 when it did not end normally.
int runPeer(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void removeTree(const QString& path) {
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), path});
}

} // namespace

class TestNcduExport : public QObject {
    Q_OBJECT
private slots:
    void roundTripGivesTheScannedTree_data();
    void roundTripGivesTheScannedTree();
    void kernelFileSystemsAreExcluded_data();
    void kernelFileSystemsAreExcluded();
    void readAheadWritesTheOneThreadExport_data();
    void readAheadWritesTheOneThreadExport();
    void failedSinkStopsTheWalk_data();
    void failedSinkStopsTheWalk();
    void peers_data();
    void peers();
};

void TestNcduExport::roundTripGivesTheScannedTree_data() {
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"basic", "mixed", "not UTF-8", "wide", "deep"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestNcduExport::roundTripGivesTheScannedTree() {
    QFETCH(QString, kind);
    QTemporaryDir tmp(fixture::scratchTemplate());
    makeFixture(kind, tmp.path());
    const auto scanned = scan(tmp.path());
    QVERIFY(scanned->GetTotalSize() > 0 || kind == QLatin1String("not UTF-8"));
    const QByteArray text = exportOf(tmp.path());
    QVERIFY(!text.isEmpty());
    const auto imported = importOf(text);
    QVERIFY2(imported.tree, qPrintable(imported.error));
    QCOMPARE(imported.timestamp, qint64(1700000000));
    QCOMPARE(imported.tree->GetNativePath(), scanned->GetNativePath());
    QCOMPARE(tree_difference::of(imported.tree.data(), scanned.get()), QString());
    removeTree(tmp.path()); // Qt cannot remove names that are not UTF-8, nor very deep trees
}

// One rule for the scan and the export: a pseudo file system mounted below
// the chosen folder is left out; the chosen folder itself is walked.
void TestNcduExport::kernelFileSystemsAreExcluded_data() {
    QTest::addColumn<QStringList>("mounts"); // proc file systems, relative to the folder
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<unsigned>("folders");
    QTest::newRow("below") << QStringList{"proc", "sys/x"} << qint64(5) << 3u;
    QTest::newRow("the folder itself") << QStringList{""} << qint64(5 + 1000 + 7) << 3u;
}

void TestNcduExport::kernelFileSystemsAreExcluded() {
    QFETCH(QStringList, mounts);
    QFETCH(qint64, bytes);
    QFETCH(unsigned, folders);
    QTemporaryDir tmp;
    fixture::make(tmp.path(), {"top=5", "proc/kcore=1000", "sys/x/y=7"});
    const QString root = QFileInfo(tmp.path()).canonicalFilePath();
    QTemporaryFile table;
    QVERIFY(table.open());
    int id = 30;
    for (const QString& mount : mounts)
        table.write(QStringLiteral("%1 1 0:%1 / %2 rw - proc proc rw\n")
                        .arg(id++)
                        .arg(mount.isEmpty() ? root : root + '/' + mount)
                        .toUtf8());
    table.flush();
    ExportWalk::Options options;
    options.mountInfoPath = table.fileName();
    const QByteArray text = exportOf(tmp.path(), options);
    const auto imported = importOf(text);
    QVERIFY2(imported.tree, qPrintable(imported.error));
    QCOMPARE(imported.tree->GetTotalSize(), bytes);
    QCOMPARE(imported.tree->GetTotalDirs(), folders);
    QCOMPARE(text.contains("{\"name\":\"proc\",\"excluded\":\"kernfs\"}"),
             mounts.contains(QStringLiteral("proc")));

    NativeScanner native(table.fileName());
    auto scanned = std::make_unique<FileSystemEntry>(QDir(tmp.path()), &native, nullptr);
    BuildStatus status;
    unsigned files = 0, dirs = 0;
    scanned->BuildFileSystem(&status, files, dirs);
    QCOMPARE(tree_difference::of(imported.tree.data(), scanned.get()), QString());
}

// The helpers that list ahead change nothing in the export: byte for byte
// the walk on one thread's, with excludes, pseudo file systems, hard links,
// paths past PATH_MAX (which the helpers cannot open: the walk lists those
// itself) and descriptors too few for any helper, or for little more.
void TestNcduExport::readAheadWritesTheOneThreadExport_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("excludes");
    QTest::addColumn<bool>("kernfs"); // a proc file system mounted at d3
    QTest::addColumn<int>("descriptorsLeft");
    for (const char* kind : {"basic", "mixed", "not UTF-8", "wide", "deep"})
        QTest::newRow(kind) << QString::fromLatin1(kind) << QStringList() << false << -1;
    QTest::newRow("excludes by name and path")
        << QStringLiteral("mixed") << QStringList{"e3", "d1/g", "*.tag"} << false << -1;
    QTest::newRow("kernel file system") << QStringLiteral("mixed") << QStringList() << true << -1;
    // TreeWalk keeps 8 in reserve; the walk needs 3, each helper 2 and one more.
    QTest::newRow("no descriptor for a helper")
        << QStringLiteral("mixed") << QStringList() << false << 8 + 3 + 1;
    QTest::newRow("descriptors for two helpers, deep")
        << QStringLiteral("deep") << QStringList() << false << 8 + 3 + 1 + 2 * 2 + 1;
}

void TestNcduExport::readAheadWritesTheOneThreadExport() {
    QFETCH(QString, kind);
    QFETCH(QStringList, excludes);
    QFETCH(bool, kernfs);
    QFETCH(int, descriptorsLeft);
    QTemporaryDir tmp(fixture::scratchTemplate());
    makeFixture(kind, tmp.path());
    fixture::make(tmp.path(), {"d2/cache/CACHEDIR.TAG=43", "d2/cache/f=9", "x.tag=1"});
    ExportWalk::Options options;
    QList<QByteArray> patterns;
    for (const QString& e : excludes)
        patterns.append(e.toUtf8());
    options.excludes = ExcludeRules(patterns, !excludes.isEmpty());
    QTemporaryFile table;
    QVERIFY(table.open());
    if (kernfs) {
        const QString root = QFileInfo(tmp.path()).canonicalFilePath();
        table.write(QStringLiteral("30 1 0:30 / %1/d3 rw - proc proc rw\n").arg(root).toUtf8());
        table.flush();
        options.mountInfoPath = table.fileName();
    }
    options.readAhead = false;
    const QByteArray alone = exportOf(tmp.path(), options);
    QVERIFY(!alone.isEmpty());
    QCOMPARE(alone.contains("\"excluded\":\"kernfs\""), kernfs);
    QCOMPARE(alone.contains("\"excluded\":\"pattern\""), !excludes.isEmpty());
    options.readAhead = true;
    const QByteArray ahead = exportOf(tmp.path(), options, descriptorsLeft);
    QVERIFY(ahead == alone); // not QCOMPARE: megabytes of text on failure
    removeTree(tmp.path());
}

// A sink that fails after a number of entries: the walk gives it nothing
// more and ends, reading ahead or not.
void TestNcduExport::failedSinkStopsTheWalk_data() {
    QTest::addColumn<bool>("readAhead");
    QTest::newRow("one thread") << false;
    QTest::newRow("read ahead") << true;
}

void TestNcduExport::failedSinkStopsTheWalk() {
    QFETCH(bool, readAhead);
    struct FailingSink final : NcduSink {
        int entries = 0;
        int failAt = 0;
        void Begin(QByteArrayView, QByteArrayView, qint64) override {}
        void OpenFolder(const NcduItem&) override { ++entries; }
        void Item(const NcduItem&) override { ++entries; }
        void CloseFolder() override { ++entries; }
        bool Failed() const override { return entries >= failAt; }
    };
    QTemporaryDir tmp(fixture::scratchTemplate());
    makeFixture(QStringLiteral("mixed"), tmp.path());
    ExportWalk::Options options;
    options.readAhead = readAhead;
    FailingSink whole;
    whole.failAt = INT_MAX;
    QString error;
    QVERIFY(ExportWalk(whole, options).Run(QFile::encodeName(tmp.path()), error));
    QVERIFY(whole.entries > 100);
    for (int failAt : {1, 50, whole.entries - 1}) {
        FailingSink sink;
        sink.failAt = failAt;
        QVERIFY(!ExportWalk(sink, options).Run(QFile::encodeName(tmp.path()), error));
        QCOMPARE(error, QString());
        QCOMPARE(sink.entries, failAt);
    }
}

void TestNcduExport::peers_data() {
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"basic", "mixed", "not UTF-8"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestNcduExport::peers() {
    QFETCH(QString, kind);
    if (!havePeer("ncdu") || !havePeer("gdu"))
        QSKIP("ncdu and gdu are not installed (./dev installs them)");
    QTemporaryDir tmp;
    QTemporaryDir out;
    makeFixture(kind, tmp.path());
    const auto scanned = scan(tmp.path());
    const QString ours = out.filePath(QStringLiteral("ours.json"));
    {
        QFile f(ours);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(exportOf(tmp.path()));
    }

    // ncdu reads our export, and what it writes back is the same tree.
    const QString again = out.filePath(QStringLiteral("ncdu-again.json"));
    QCOMPARE(
        runPeer(QStringLiteral("ncdu"), {QStringLiteral("-f"), ours, QStringLiteral("-o"), again}),
        0);
    const auto reread = importFile(again);
    QVERIFY2(reread.tree, qPrintable(reread.error));
    QCOMPARE(tree_difference::of(reread.tree.data(), scanned.get()), QString());

    // ncdu's own scan reads to our scan's numbers, folder by folder.
    const QString byNcdu = out.filePath(QStringLiteral("ncdu.json"));
    QCOMPARE(runPeer(QStringLiteral("ncdu"),
                     {QStringLiteral("-0"), QStringLiteral("-o"), byNcdu, tmp.path()}),
             0);
    const auto fromNcdu = importFile(byNcdu);
    QVERIFY2(fromNcdu.tree, qPrintable(fromNcdu.error));
    // ncdu lists files and folders mixed, so a hard link's blocks may fall to
    // another folder than in a scan: allocated bytes match in sum.
    QCOMPARE(tree_difference::of(fromNcdu.tree.data(), scanned.get(), false), QString());
    QCOMPARE(fromNcdu.tree->GetTotalSize(SizeMode::Allocated),
             scanned->GetTotalSize(SizeMode::Allocated));

    // gdu's to the same bytes (it writes no pipe as notreg). It writes U+FFFD
    // for every invalid byte, so "a\xff" and "a\xfe" come out as one name twice:
    // such a file is refused, never shown with one folder hiding the other.
    const QString byGdu = out.filePath(QStringLiteral("gdu.json"));
    QCOMPARE(runPeer(QStringLiteral("gdu"),
                     {QStringLiteral("-n"), QStringLiteral("-o"), byGdu, tmp.path()}),
             0);
    const auto fromGdu = importFile(byGdu);
    if (kind == QLatin1String("not UTF-8")) {
        QVERIFY(!fromGdu.tree);
        QVERIFY2(
            fromGdu.error.endsWith(QStringLiteral("a name that is already in the same folder")),
            qPrintable(fromGdu.error));
    } else {
        QVERIFY2(fromGdu.tree, qPrintable(fromGdu.error));
        QCOMPARE(fromGdu.tree->GetTotalSize(), scanned->GetTotalSize());
        QCOMPARE(fromGdu.tree->GetTotalDirs(), scanned->GetTotalDirs());
    }
    removeTree(tmp.path()); // Qt cannot remove names that are not UTF-8
}

QTEST_GUILESS_MAIN(TestNcduExport)
#include "test_ncdu_export.moc"
