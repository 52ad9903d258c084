// Largest files and file types: the walk of a folder on disk (FileWalk) and
// of an export of it (ExportFileWalk) against a small fixture with exact
// rows, and against the scan's totals for the same folder and options.
#include "build_status.h"
#include "exclude_rules.h"
#include "export_file_walk.h"
#include "export_walk.h"
#include "file_system_entry.h"
#include "file_types.h"
#include "file_walk.h"
#include "fixture_tree.h"
#include "largest_files.h"
#include "native_scanner.h"
#include "ncdu_writer.h"

#include <QBuffer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Category = FileTypes::Category;

// Why this process may not mount; empty when it may (root, in a mount
// namespace of its own made by main()).
QString noMountReason;

// Files of known sizes, written (not sparse), so that they have blocks too.
// Equal sizes show the order by path; the symbolic link to the biggest file
// is no file; code.h is a hard link to sub/deep/code.cpp; cache/, *.tmp and
// sub/deep/*.log are what the rules below leave out.
void makeFixture(const QByteArray& root) {
    // With the rules below, notes.tmp, cache/huge.iso and sub/deep/skip.log are left out. That
    // leaves 12 counted files: nine regular files in the root and sub, the name that is not UTF-8,
    // code.cpp, and code.h through its hard link.
    const struct {
        const char* path;
        int size;
    } files[] = {
        {"big.bin", 5000},
        {"same_b.dat", 300},
        {"same_a.dat", 300},
        {"README", 100},
        {".bashrc", 40},
        {"a.", 7},
        {"Photo.JPG", 2000},
        {"notes.tmp", 8000},
        {"sub/same.dat", 300},
        {"sub/movie.mkv", 3000},
        {"sub/\xff\xfe.txt", 50},
        {"sub/deep/code.cpp", 20},
        {"sub/deep/skip.log", 700},
        {"cache/huge.iso", 9000},
    };
    // The root itself (empty suffix) is made first so that its sub-folders can be made; the
    // results of mkdir are not checked here.
    for (const char* folder : {"", "/sub", "/sub/deep", "/cache"})
        mkdir((root + folder).constData(), 0755);
    for (const auto& f : files) {
        const int fd = open((root + '/' + f.path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        // Every byte is written, so the file takes real blocks and its allocated size is not zero.
        const QByteArray data(f.size, 'v');
        QCOMPARE(write(fd, data.constData(), std::size_t(f.size)), ssize_t(f.size));
        close(fd);
    }
    // The link to big.bin must not be counted as a file.
    QCOMPARE(symlink("big.bin", (root + "/link").constData()), 0);
    // sub/up points at "/", so a walk that followed links would leave the fixture.
    QCOMPARE(symlink("/", (root + "/sub/up").constData()), 0);
    // code.h and sub/deep/code.cpp share one inode, which hardLinkCountsOnceInAllocated relies on.
    QCOMPARE(link((root + "/sub/deep/code.cpp").constData(), (root + "/sub/code.h").constData()),
             0);
}

// The fixture in a temporary folder, taken away again (Qt's removal cannot
// name a file that is not UTF-8).
struct Fixture {
    QTemporaryDir tmp;
    QByteArray root = QFile::encodeName(tmp.path()) + "/root";
    Fixture() { makeFixture(root); }
    // The destructor body runs before tmp is destroyed, so the file that is not UTF-8 is gone by
    // the time QTemporaryDir removes the rest.
    ~Fixture() { unlink((root + "/sub/\xff\xfe.txt").constData()); }
};

ExcludeRules fixtureRules(const QByteArray& base = QByteArray()) {
    ExcludeRules rules({"cache", "*.tmp", "sub/deep/*.log"}, false);
    rules.SetBase(base);
    return rules;
}

struct Walked {
    bool ok = false;
    QString error;
    std::vector<LargestFiles::File> largest;
    FileTypes::Table types;
};

// Runs one FileWalk that fills both a LargestFiles list and a FileTypes table. The results are
// copied out even when Run fails, so callers check ok and error first.
Walked walk(const QByteArray& folder, const QByteArray& base, SizeMode mode, int limit,
            bool ownFilesOnly = false, int threads = 1, const QString& mountInfo = QString()) {
    FileWalk::Options options;
    options.excludes = fixtureRules(base);
    options.ownFilesOnly = ownFilesOnly;
    options.threads = threads;
    if (!mountInfo.isEmpty()) options.mountInfoPath = mountInfo;
    FileWalk files(options);
    LargestFiles largest(limit, mode);
    FileTypes types(mode);
    std::atomic<bool> stop{false};
    Walked w;
    const int fd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    w.ok = files.Run(fd, folder, &largest, &types, stop, w.error);
    close(fd);
    w.largest = largest.Sorted();
    w.types = types.Result();
    return w;
}

// Exports the whole fixture with the fixture rules and no base, so the reader picks the folder by
// path. The writer writes through the file's handle, so the file is sought back to 0 before
// reading. An empty result means failure.
QByteArray exportOf(const QByteArray& root) {
    QTemporaryFile file;
    if (!file.open()) return QByteArray();
    NcduWriter writer(file.handle());
    writer.Begin("vendrial", "test", 1700000000);
    ExportWalk::Options options;
    options.excludes = fixtureRules();
    ExportWalk exporter(writer, options);
    QString error;
    if (!exporter.Run(root, error) || !writer.Finish()) return QByteArray();
    file.seek(0);
    return file.readAll();
}

// Takes the text by value so that the QBuffer reads a local copy. `folder` names the path
// components below the export's root, and an empty list means the root itself.
Walked walkExport(QByteArray text, const QList<QByteArray>& folder, SizeMode mode, int limit,
                  bool ownFilesOnly = false) {
    QBuffer input(&text);
    input.open(QIODevice::ReadOnly);
    LargestFiles largest(limit, mode);
    FileTypes types(mode);
    std::atomic<bool> stop{false};
    Walked w;
    w.ok = ExportFileWalk().Run(input, folder, ownFilesOnly, &largest, &types, stop, w.error);
    w.largest = largest.Sorted();
    w.types = types.Result();
    return w;
}

// "size path" per file, largest first.
QStringList largestRows(const std::vector<LargestFiles::File>& files, SizeMode mode) {
    // Only '/' and '.' are kept as they are; bytes that are not ASCII are percent-encoded, so the
    // fixture's name that is not UTF-8 shows as "%FF%FE.txt".
    QStringList rows;
    for (const LargestFiles::File& f : files)
        rows << QStringLiteral("%1 %2")
                    .arg(mode == SizeMode::Apparent ? f.apparent : f.allocated)
                    .arg(QString::fromLatin1(f.RelativePath().toPercentEncoding("/.")));
    return rows;
}

// "bytes files ext" per extension row, then "rest: ..." and "category ...".
QStringList typeRows(const FileTypes::Table& t) {
    // A file with no extension prints as ".", so "147 3 ." is the no-extension row. Each category
    // prints as "c" followed by its enum value.
    QStringList rows;
    for (const FileTypes::Row& r : t.extensions)
        rows << QStringLiteral("%1 %2 .%3")
                    .arg(r.bytes)
                    .arg(r.files)
                    .arg(QString::fromLatin1(r.extension));
    rows << QStringLiteral("rest %1 %2").arg(t.rest.bytes).arg(t.rest.files);
    for (const auto& [category, r] : t.categories)
        rows << QStringLiteral("%1 %2 c%3").arg(r.bytes).arg(r.files).arg(int(category));
    return rows;
}

qint64 allocatedOf(const QByteArray& path) {
    struct stat st;
    // lstat does not follow a link. Blocks count in 512-byte units whatever the file system's
    // block size, and -1 is returned when the path cannot be read.
    return lstat(path.constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

} // namespace

class TestFileWalk : public QObject {
    Q_OBJECT
private slots:
    void extensions_data();
    void extensions();
    void restAndCategories();
    void fixtureRows_data();
    void fixtureRows();
    void hardLinkCountsOnceInAllocated();
    void agreesWithScanAndExport_data();
    void agreesWithScanAndExport();
    void pseudoFileSystemNotEntered();
    void deepTreeUnderFewDescriptors();
    void mounts_data();
    void mounts();
    void exportsOfOtherPrograms();
    void stopsAndFails();
};

// Only what follows the last dot counts, and it is lowercased for ASCII letters only: "\xc3\x89T"
// gives "\xc3\x89t". A name that is only a leading dot plus text, or that ends in a dot, has no
// extension, but "..x" does.
void TestFileWalk::extensions_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("extension");
    QTest::addColumn<int>("category");
    QTest::newRow("plain") << QByteArray("a.mkv") << QByteArray("mkv") << int(Category::Video);
    QTest::newRow("upper case") << QByteArray("IMG.JPEG") << QByteArray("jpeg")
                                << int(Category::Images);
    QTest::newRow("last dot only")
        << QByteArray("x.tar.GZ") << QByteArray("gz") << int(Category::Archives);
    QTest::newRow("disk image") << QByteArray("vm.qcow2") << QByteArray("qcow2")
                                << int(Category::Archives);
    QTest::newRow("leading dot only")
        << QByteArray(".bashrc") << QByteArray() << int(Category::Other);
    QTest::newRow("trailing dot") << QByteArray("a.") << QByteArray() << int(Category::Other);
    QTest::newRow("none") << QByteArray("Makefile") << QByteArray() << int(Category::Other);
    QTest::newRow("hidden with one")
        << QByteArray(".config.json") << QByteArray("json") << int(Category::Code);
    QTest::newRow("two dots") << QByteArray("..x") << QByteArray("x") << int(Category::Other);
    QTest::newRow("bytes past ASCII kept")
        << QByteArray("a.\xc3\x89T") << QByteArray("\xc3\x89t") << int(Category::Other);
    QTest::newRow("document") << QByteArray("r.PDF") << QByteArray("pdf")
                              << int(Category::Documents);
    QTest::newRow("audio") << QByteArray("s.flac") << QByteArray("flac") << int(Category::Audio);
}

void TestFileWalk::extensions() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, extension);
    QFETCH(int, category);
    // The name is passed as a pointer and a length, not as a terminated string.
    const QByteArray found = FileTypes::Extension(name.constData(), std::size_t(name.size()));
    QCOMPARE(found, extension);
    QCOMPARE(int(FileTypes::CategoryOf(found)), category);
}

void TestFileWalk::restAndCategories() {
    // 32 extensions of growing size and two more: the four smallest go to the rest; equal
    // bytes order extensions by their bytes, categories by their order.
    FileTypes types(SizeMode::Apparent);
    // Extensions 100 to 131 with 10 to 41 bytes, plus mp3 with 41 and mkv with 41+0 over two
    // files: 34 extensions in all. The top 30 are kept, and 100 to 103 go to the rest.
    for (int i = 0; i < 32; ++i) {
        const QByteArray name = "f." + QByteArray::number(100 + i);
        types.Add(name.constData(), std::size_t(name.size()), 10 + i, 0);
    }
    types.Add("a.mp3", 5, 41, 0);
    types.Add("b.mkv", 5, 41, 0);
    types.Add("c.MKV", 5, 0, 0);
    const FileTypes::Table t = types.Result();
    QCOMPARE(t.extensions.size(), std::size_t(30));
    // The three extensions with 41 bytes come out as 131, mkv, mp3, then 130 with 40; the last
    // kept row is 104 with 14.
    QCOMPARE(t.extensions[0].extension, QByteArray("131"));
    QCOMPARE(t.extensions[1].extension, QByteArray("mkv"));
    QCOMPARE(t.extensions[1].files, quint64(2));
    QCOMPARE(t.extensions[2].extension, QByteArray("mp3"));
    QCOMPARE(t.extensions[3].extension, QByteArray("130"));
    QCOMPARE(t.extensions[29].extension, QByteArray("104"));
    // The rest sums the four smallest extensions, 10+11+12+13 = 46 bytes, and holds no extension
    // name.
    QCOMPARE(t.rest.bytes, qint64(10 + 11 + 12 + 13));
    QCOMPARE(t.rest.files, quint64(4));
    QVERIFY(t.rest.extension.isEmpty());
    QCOMPARE(t.categories.size(), std::size_t(3));
    // Other holds all 32 numbered extensions, 816 bytes, so it comes first; Video and Audio both
    // have 41 bytes, and Video comes before Audio.
    QCOMPARE(int(t.categories[0].first), int(Category::Other));
    QCOMPARE(t.categories[0].second.files, quint64(32));
    QCOMPARE(int(t.categories[1].first), int(Category::Video));
    QCOMPARE(int(t.categories[2].first), int(Category::Audio));
    QCOMPARE(t.categories[2].second.bytes, qint64(41));
}

void TestFileWalk::fixtureRows_data() {
    QTest::addColumn<QByteArray>("folder"); // below the fixture
    QTest::addColumn<bool>("ownFilesOnly");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("largest");
    QTest::addColumn<QStringList>("types");
    const QString other = QString::number(int(Category::Other));
    // With a limit of 5, the equal 300-byte files show as same_a.dat and same_b.dat by path, and
    // sub/same.dat is cut. In apparent bytes both hard links count 20, so Code is 40 over 2 files.
    // Other is .bin 5000 + .dat 900 + no extension 147 = 6047 over 7 files.
    QTest::newRow("the whole tree")
        << QByteArray() << false << 5
        << QStringList{"5000 big.bin", "3000 sub/movie.mkv", "2000 Photo.JPG", "300 same_a.dat",
                       "300 same_b.dat"}
        << QStringList{"5000 1 .bin",
                       "3000 1 .mkv",
                       "2000 1 .jpg",
                       "900 3 .dat",
                       "147 3 .",
                       "50 1 .txt",
                       "20 1 .cpp",
                       "20 1 .h",
                       "rest 0 0",
                       "6047 7 c" + other,
                       "3000 1 c" + QString::number(int(Category::Video)),
                       "2000 1 c" + QString::number(int(Category::Images)),
                       "50 1 c" + QString::number(int(Category::Documents)),
                       "40 2 c" + QString::number(int(Category::Code))};
    // Only the root's own files: two .dat files (600), and Other is 5000+600+147 = 5747 over 6
    // files; the limit of 3 cuts the list after same_a.dat.
    QTest::newRow("its own files")
        << QByteArray() << true << 3
        << QStringList{"5000 big.bin", "2000 Photo.JPG", "300 same_a.dat"}
        << QStringList{"5000 1 .bin",
                       "2000 1 .jpg",
                       "600 2 .dat",
                       "147 3 .",
                       "rest 0 0",
                       "5747 6 c" + other,
                       "2000 1 c" + QString::number(int(Category::Images))};
    // With base "sub", the path pattern still drops deep/skip.log. The equal 20-byte files are
    // ordered by path, code.h before deep/code.cpp, and the limit of 10 exceeds the 5 files.
    QTest::newRow("a sub-folder, path patterns below it, names not UTF-8")
        << QByteArray("sub") << false << 10
        << QStringList{"3000 movie.mkv", "300 same.dat", "50 %FF%FE.txt", "20 code.h",
                       "20 deep/code.cpp"}
        << QStringList{"3000 1 .mkv",
                       "300 1 .dat",
                       "50 1 .txt",
                       "20 1 .cpp",
                       "20 1 .h",
                       "rest 0 0",
                       "3000 1 c" + QString::number(int(Category::Video)),
                       "300 1 c" + other,
                       "50 1 c" + QString::number(int(Category::Documents)),
                       "40 2 c" + QString::number(int(Category::Code))};
}

void TestFileWalk::fixtureRows() {
    QFETCH(QByteArray, folder);
    QFETCH(bool, ownFilesOnly);
    QFETCH(int, limit);
    QFETCH(QStringList, largest);
    QFETCH(QStringList, types);
    const Fixture fixture;
    const QByteArray& root = fixture.root;
    const QByteArray start = folder.isEmpty() ? root : root + '/' + folder;
    // One thread and four threads must give identical rows, so the result may not depend on the
    // order in which folders are visited.
    for (int threads : {1, 4}) {
        const Walked w = walk(start, folder, SizeMode::Apparent, limit, ownFilesOnly, threads);
        QVERIFY2(w.ok, qPrintable(w.error));
        QCOMPARE(largestRows(w.largest, SizeMode::Apparent), largest);
        QCOMPARE(typeRows(w.types), types);
    }
    // An export of the fixture read again gives the same rows.
    const QByteArray text = exportOf(root);
    QVERIFY(!text.isEmpty());
    QList<QByteArray> path;
    if (!folder.isEmpty()) path << folder;
    const Walked e = walkExport(text, path, SizeMode::Apparent, limit, ownFilesOnly);
    QVERIFY2(e.ok, qPrintable(e.error));
    QCOMPARE(largestRows(e.largest, SizeMode::Apparent), largest);
    QCOMPARE(typeRows(e.types), types);
}

void TestFileWalk::hardLinkCountsOnceInAllocated() {
    const Fixture fixture;
    const QByteArray& root = fixture.root;
    // Because code.h and code.cpp are one inode, this is the allocated size of both.
    const qint64 linked = allocatedOf(root + "/sub/code.h");
    QVERIFY(linked > 0);
    const QByteArray text = exportOf(root);
    // The same check runs for a disk walk of sub and for a walk of sub inside the export.
    for (const Walked& w : {walk(root + "/sub", "sub", SizeMode::Allocated, 10),
                            walkExport(text, {"sub"}, SizeMode::Allocated, 10)}) {
        QVERIFY2(w.ok, qPrintable(w.error));
        qint64 cpp = -1, h = -1;
        quint64 hFiles = 0;
        for (const FileTypes::Row& r : w.types.extensions) {
            if (r.extension == "cpp") cpp = r.bytes;
            if (r.extension == "h") {
                h = r.bytes;
                hFiles = r.files;
            }
        }
        // Charged once, to the lesser extension; the other link is still a file.
        QCOMPARE(cpp, linked);
        QCOMPARE(h, qint64(0));
        QCOMPARE(hFiles, quint64(1));
        // Each link is a file of the list, with its blocks.
        int links = 0;
        for (const LargestFiles::File& f : w.largest)
            if (f.name.startsWith("code.")) {
                QCOMPARE(f.allocated, linked);
                ++links;
            }
        QCOMPARE(links, 2);
    }
}

// The last row walks a folder of the host system with no rules, so its numbers depend on the
// machine.
void TestFileWalk::agreesWithScanAndExport_data() {
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<int>("mode");
    QTest::newRow("root, apparent") << QByteArray() << int(SizeMode::Apparent);
    QTest::newRow("root, allocated") << QByteArray() << int(SizeMode::Allocated);
    QTest::newRow("sub, allocated") << QByteArray("sub") << int(SizeMode::Allocated);
    QTest::newRow("a real tree") << QByteArray("/usr/share/doc") << int(SizeMode::Apparent);
}

void TestFileWalk::agreesWithScanAndExport() {
    QFETCH(QByteArray, folder);
    QFETCH(int, mode);
    const auto m = SizeMode(mode);
    const Fixture fixture;
    QByteArray root = fixture.root;
    QByteArray start = root;
    ExcludeRules rules = fixtureRules(folder);
    // An absolute folder replaces the fixture as root and drops the fixture's rules; a relative
    // one is walked below the fixture with rules based there.
    if (folder.startsWith('/')) {
        start = root = folder;
        rules = ExcludeRules();
    } else if (!folder.isEmpty()) {
        start = root + '/' + folder;
    }
    // The scan's totals for the same folder and rules.
    NativeScanner native;
    FileSystemEntry tree(QDir(QFile::decodeName(start)), &native, nullptr);
    tree.SetExcludes(rules);
    BuildStatus status;
    unsigned files = 0, dirs = 0;
    tree.BuildFileSystem(&status, files, dirs);

    FileWalk::Options options;
    options.excludes = rules;
    options.threads = 3;
    FileWalk fileWalk(options);
    FileTypes types(m);
    // A limit far above the file count keeps every file, so the list's length must equal the
    // scan's file count.
    LargestFiles largest(1000000, m);
    std::atomic<bool> stop{false};
    QString error;
    const int fd = open(start.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(fileWalk.Run(fd, start, &largest, &types, stop, error));
    close(fd);
    const FileTypes::Table t = types.Result();
    // Every file is either in an extension row or in the rest, so their sum must equal the scan's
    // total file count.
    quint64 typedFiles = t.rest.files;
    qint64 typedBytes = t.rest.bytes;
    for (const FileTypes::Row& r : t.extensions) {
        typedFiles += r.files;
        typedBytes += r.bytes;
    }
    QCOMPARE(typedFiles, quint64(tree.GetTotalFiles()));
    QCOMPARE(fileWalk.FilesSeen(), quint64(tree.GetTotalFiles()));
    QCOMPARE(fileWalk.FoldersSeen(), quint64(tree.GetTotalDirs()));
    QCOMPARE(largest.Sorted().size(), std::size_t(tree.GetTotalFiles()));
    qint64 categoryBytes = 0;
    for (const auto& c : t.categories)
        categoryBytes += c.second.bytes;
    QCOMPARE(categoryBytes, typedBytes);
    // Bytes are compared to the scan only in apparent mode; the category sums are still checked in
    // both modes.
    if (m == SizeMode::Apparent) QCOMPARE(typedBytes, tree.GetTotalSize(SizeMode::Apparent));
    // The host folder has no export of its own, so only fixture folders go on to the export check.
    if (folder.startsWith('/')) return;

    // The export of the fixture, read again for the same folder: the same rows.
    const QByteArray text = exportOf(root);
    QList<QByteArray> path;
    if (!folder.isEmpty()) path << folder;
    const Walked e = walkExport(text, path, m, 1000000);
    QVERIFY2(e.ok, qPrintable(e.error));
    QCOMPARE(largestRows(e.largest, m), largestRows(largest.Sorted(), m));
    QCOMPARE(typeRows(e.types), typeRows(t));
}

void TestFileWalk::pseudoFileSystemNotEntered() {
    const Fixture fixture;
    const QByteArray& root = fixture.root;
    // The real path is used because the mount table names mount points by their resolved paths,
    // which a temporary path need not be.
    char* real = realpath(root.constData(), nullptr);
    QVERIFY(real);
    const QByteArray realRoot(real);
    free(real);
    QFile table(fixture.tmp.path() + QStringLiteral("/mountinfo"));
    QVERIFY(table.open(QIODevice::WriteOnly));
    // A mountinfo table in the kernel's format: an ext4 root, and a proc file system mounted at
    // sub/deep of the fixture.
    table.write("22 1 0:5 / / rw - ext4 /dev/sda1 rw\n");
    table.write("40 22 0:4 / " + realRoot + "/sub/deep rw - proc proc rw\n");
    table.close();
    const Walked w = walk(root, QByteArray(), SizeMode::Apparent, 100, false, 2, table.fileName());
    QVERIFY2(w.ok, qPrintable(w.error));
    for (const LargestFiles::File& f : w.largest)
        QVERIFY2(!f.folder.startsWith("sub/deep"), f.RelativePath().constData());
    QCOMPARE(w.largest.size(), std::size_t(11)); // the 12 files counted but code.cpp
}

void TestFileWalk::deepTreeUnderFewDescriptors() {
    // 100 levels, each with a file and a few empty side folders: far more
    // pending folders than descriptors, so folders are reopened from held ancestors.
    QTemporaryDir tmp;
    QByteArray path = QFile::encodeName(tmp.path()) + "/deep";
    const QByteArray start = path;
    for (int level = 0; level < 100; ++level) {
        QCOMPARE(mkdir(path.constData(), 0755), 0);
        for (const char* side : {"/s1", "/s2", "/s3"})
            QCOMPARE(mkdir((path + side).constData(), 0755), 0);
        const int fd = open((path + "/f.dat").constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(write(fd, "0123456789", std::size_t(level % 10 + 1)), ssize_t(level % 10 + 1));
        close(fd);
        path += "/d";
    }
    const Walked free = walk(start, QByteArray(), SizeMode::Apparent, 20, false, 4);
    QVERIFY2(free.ok, qPrintable(free.error));
    // Every file is f.dat, so a single extension row holds all 100 files.
    QCOMPARE(free.types.extensions.at(0).files, quint64(100));
    // Ten files of 10 bytes; by path, the deepest comes first ('d' < 'f').
    QCOMPARE(free.largest.front().RelativePath(), QByteArray("d/").repeated(99) + "f.dat");

    // Counts the descriptors open now by listing /proc/self/fd, skipping dot entries. The count
    // includes the one opendir holds, which is closed before the walk.
    int open = 0;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(fds))
            open += e->d_name[0] != '.';
        closedir(fds);
    }
    rlimit before;
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit few = before;
    // A few to spare beyond the walk's reserve: two threads, five held folders.
    few.rlim_cur = rlim_t(open + 8 + 10);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &few), 0);
    const Walked tight = walk(start, QByteArray(), SizeMode::Apparent, 20, false, 4);
    // The limit is restored before any check, so a failed check does not leave the process short
    // of descriptors.
    setrlimit(RLIMIT_NOFILE, &before);
    QVERIFY2(tight.ok, qPrintable(tight.error));
    // Under the tight limit the walk must still succeed with exactly the rows of the unlimited
    // walk.
    QCOMPARE(largestRows(tight.largest, SizeMode::Apparent),
             largestRows(free.largest, SizeMode::Apparent));
    QCOMPARE(typeRows(tight.types), typeRows(free.types));
}

void TestFileWalk::mounts_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("oneFileSystem");
    QTest::addColumn<quint64>("files"); // a/f=5000, z=100, target=0 (empty), m/inside=777
    QTest::addColumn<qint64>("bytes");
    QTest::newRow("a folder mounted again below itself")
        << "loop" << false << quint64(3) << qint64(5100);
    // tmpfs with inside=777 appears at m: 4 files and 5877 bytes, unless one file system is asked
    // for.
    QTest::newRow("another file system") << "otherfs" << false << quint64(4) << qint64(5877);
    QTest::newRow("another file system, one asked for")
        << "otherfs" << true << quint64(3) << qint64(5100);
    // A file of another file system counts as a file with no bytes, as in a scan.
    QTest::newRow("a bind-mounted file, one file system asked for")
        << "file" << true << quint64(3) << qint64(5100);
}

void TestFileWalk::mounts() {
    QFETCH(QString, kind);
    QFETCH(bool, oneFileSystem);
    QFETCH(quint64, files);
    QFETCH(qint64, bytes);
    // Mounting needs root in a mount namespace of its own; otherwise the reason set in main() is
    // reported and the case is skipped.
    if (!noMountReason.isEmpty()) QSKIP(qPrintable(noMountReason));
    QTemporaryDir tmp;
    const QString root = tmp.path() + QStringLiteral("/root");
    const QByteArray r = QFile::encodeName(root);
    fixture::make(root, {"a/f=5000", "a/b/c/", "z=100", "m/", "target=0"});
    const QByteArray other = QFile::encodeName(tmp.path()) + "/other";
    QByteArray unmount;
    if (kind == QLatin1String("loop")) {
        unmount = r + "/a/b/c";
        QVERIFY2(mount((r + "/a").constData(), unmount.constData(), nullptr, MS_BIND, nullptr) == 0,
                 strerror(errno));
    } else {
        QCOMPARE(mkdir(other.constData(), 0755), 0);
        QVERIFY2(mount("tmpfs", other.constData(), "tmpfs", 0, nullptr) == 0, strerror(errno));
        fixture::make(QFile::decodeName(other), {"inside=777"});
        // otherfs binds the whole tmpfs onto the folder m; file binds only other/inside onto the
        // empty file target.
        unmount = kind == QLatin1String("otherfs") ? r + "/m" : r + "/target";
        const QByteArray from = kind == QLatin1String("otherfs") ? other : other + "/inside";
        QVERIFY2(mount(from.constData(), unmount.constData(), nullptr, MS_BIND, nullptr) == 0,
                 strerror(errno));
        umount2(other.constData(), MNT_DETACH); // the bind keeps it alive
    }
    // The bind is detached at the end of the test, including when a QVERIFY returns early.
    auto unmountAtEnd = qScopeGuard([&] { umount2(unmount.constData(), MNT_DETACH); });

    NativeScanner native;
    FileSystemEntry tree(QDir(root), &native, nullptr);
    tree.SetOneFileSystem(oneFileSystem);
    BuildStatus status;
    unsigned scannedFiles = 0, dirs = 0;
    tree.BuildFileSystem(&status, scannedFiles, dirs);

    FileWalk::Options options;
    options.oneFileSystem = oneFileSystem;
    options.threads = 2;
    FileWalk fileWalk(options);
    FileTypes types(SizeMode::Apparent);
    std::atomic<bool> stop{false};
    QString error;
    const int fd = open(r.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // No largest-files list is passed; only the types table is filled.
    QVERIFY(fileWalk.Run(fd, r, nullptr, &types, stop, error));
    close(fd);
    const FileTypes::Table t = types.Result();
    quint64 typedFiles = 0;
    qint64 typedBytes = 0;
    for (const auto& [category, row] : t.categories) {
        typedFiles += row.files;
        typedBytes += row.bytes;
    }
    QCOMPARE(typedFiles, files);
    QCOMPARE(typedBytes, bytes);
    // The walk's totals must equal those of a scan with the same one-file-system setting.
    QCOMPARE(typedFiles, quint64(tree.GetTotalFiles()));
    QCOMPARE(typedBytes, tree.GetTotalSize(SizeMode::Apparent));
}

void TestFileWalk::exportsOfOtherPrograms() {
    // A dsize missing beside others counts 0; the rows in allocated bytes.
    const QByteArray mixed = "[1,2,{},[{\"name\":\"/r\",\"dsize\":4096},"
                             "{\"name\":\"a.iso\",\"asize\":100,\"dsize\":8192},"
                             "{\"name\":\"b.iso\",\"asize\":50},"
                             "{\"name\":\"m\",\"excluded\":\"otherfs\"},"
                             "[{\"name\":\"s\"},{\"name\":\"l\",\"asize\":9,\"notreg\":true},"
                             "{\"name\":\"c.mp3\",\"asize\":7,\"dsize\":4096}]]]";
    Walked w = walkExport(mixed, {}, SizeMode::Allocated, 10);
    QVERIFY2(w.ok, qPrintable(w.error));
    QCOMPARE(largestRows(w.largest, SizeMode::Allocated),
             (QStringList{"8192 a.iso", "4096 s/c.mp3", "0 b.iso"}));
    QCOMPARE(typeRows(w.types), (QStringList{"8192 2 .iso", "4096 1 .mp3", "rest 0 0",
                                             "8192 2 c" + QString::number(int(Category::Archives)),
                                             "4096 1 c" + QString::number(int(Category::Audio))}));
    // An export without any dsize: the sizes stand in, as the importer shows it.
    QByteArray sizesOnly = mixed;
    // Both occurrences of dsize 4096 (the root's and c.mp3's) and the one of 8192 are removed, so
    // no entry has a dsize, and the allocated rows fall back to asize: 100, 50, 7.
    sizesOnly.replace(",\"dsize\":4096", "").replace(",\"dsize\":8192", "");
    w = walkExport(sizesOnly, {}, SizeMode::Allocated, 10);
    QVERIFY2(w.ok, qPrintable(w.error));
    QCOMPARE(largestRows(w.largest, SizeMode::Allocated),
             (QStringList{"100 a.iso", "50 b.iso", "7 s/c.mp3"}));
    // A folder left empty as another file system: found, without files.
    w = walkExport(mixed, {"m"}, SizeMode::Apparent, 10);
    QVERIFY2(w.ok, qPrintable(w.error));
    QVERIFY(w.largest.empty());
    // Its own files only.
    w = walkExport(mixed, {}, SizeMode::Apparent, 10, true);
    QCOMPARE(largestRows(w.largest, SizeMode::Apparent), (QStringList{"100 a.iso", "50 b.iso"}));
}

void TestFileWalk::stopsAndFails() {
    const Fixture fixture;
    const QByteArray& root = fixture.root;
    FileWalk stopped({});
    // Stop is set before the run starts: Run returns false, and an empty error means a stop is not
    // reported as an error.
    std::atomic<bool> stop{true};
    QString error;
    LargestFiles largest(10, SizeMode::Apparent);
    const int fd = open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(!stopped.Run(fd, root, &largest, nullptr, stop, error));
    QVERIFY(error.isEmpty());
    close(fd);
    // Not a folder: nothing can be listed.
    stop = false;
    // A descriptor of a regular file instead of a folder makes Run fail with a message.
    const int file = open((root + "/big.bin").constData(), O_RDONLY | O_CLOEXEC);
    FileWalk notFolder({});
    QVERIFY(!notFolder.Run(file, root + "/big.bin", &largest, nullptr, stop, error));
    QVERIFY(!error.isEmpty());
    close(file);
    // An export without the folder.
    const Walked e = walkExport(exportOf(root), {"nowhere"}, SizeMode::Apparent, 10);
    QVERIFY(!e.ok);
    QVERIFY(!e.error.isEmpty());
    // JSON cut off in the middle of an entry fails, with an error that mentions "byte".
    const Walked bad = walkExport("[1,2,{\"progname\":\"x\"},[{\"name\":\"/r\"},{\"name\":", {},
                                  SizeMode::Apparent, 10);
    QVERIFY(!bad.ok);
    QVERIFY(bad.error.contains(QLatin1String("byte")));
}

int main(int argc, char** argv) {
    // Still one thread: a mount namespace of this process's own, whose
    // mounts nobody else sees and which go with it.
    if (geteuid() != 0)
        noMountReason = QStringLiteral("mounting needs root");
    else if (unshare(CLONE_NEWNS) != 0 ||
             mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        noMountReason = QStringLiteral("no mount namespace here: ") + strerror(errno);
    // The mount namespace is set up before QCoreApplication is made.
    QCoreApplication app(argc, argv);
    TestFileWalk test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_file_walk.moc"
