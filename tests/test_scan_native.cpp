// The native listing and the parallel walk: the same trees as the portable
// listing for every thread count, and the inputs that broke the plain walk
// (depth past PATH_MAX, huge folders, names that are not UTF-8, entries that
// vanish, descriptor exhaustion, kernel pseudo file systems).
#include "build_status.h"
#include "file_system_entry.h"
#include "file_system_scanner.h"
#include "fixture_tree.h"
#include "name_codec.h"
#include "native_scanner.h"
#include "tree_walk.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets the walk's thread count for one scope.
struct Threads {
    // Every test keeps this object alive until scan returns. The destructor unsets the variable
    // rather than restoring an earlier value, so two Threads objects must not overlap;
    // sameTreeAsPortable closes its one-thread scope before it opens the next.
    explicit Threads(int n) { qputenv("VENDRIAL_SCAN_THREADS", QByteArray::number(n)); }
    ~Threads() { qunsetenv("VENDRIAL_SCAN_THREADS"); }
};

// Builds the tree under root through the given scanner and returns it. The status and the file and
// folder counters go to BuildFileSystem but are dropped here, so callers read every number from
// the tree's own totals.
std::unique_ptr<FileSystemEntry> scan(const QString& root, IStrategyScanner* scanner) {
    auto tree = std::make_unique<FileSystemEntry>(QDir(root), scanner, nullptr);
    BuildStatus status;
    unsigned files = 0, dirs = 0;
    tree->BuildFileSystem(&status, files, dirs);
    return tree;
}

// Compares two trees node by node: names in order, own bytes, totals.
QString difference(FileSystemEntry* a, FileSystemEntry* b, const QString& path = QString()) {
    // Row 0 of GetEntrysList holds the folder's own bytes and the rows from 1 hold its subfolders.
    // The child count is compared first, which also keeps rb[i] in range in the loop below. Only
    // the first difference is reported, with the slash-joined path that leads to it.
    const QList<FolderInfo> ra = a->GetEntrysList(), rb = b->GetEntrysList();
    if (ra.size() != rb.size()) return path + QStringLiteral(": child count");
    if (a->GetTotalSize() != b->GetTotalSize() || a->GetTotalFiles() != b->GetTotalFiles() ||
        a->GetTotalDirs() != b->GetTotalDirs() || ra[0].size != rb[0].size)
        return path + QStringLiteral(": totals");
    for (qsizetype i = 1; i < ra.size(); ++i) {
        if (ra[i].name != rb[i].name) return path + QStringLiteral(": names ") + ra[i].name;
        // Only a's order is checked, because its names already match b's one by one. The
        // comparison is strict, so two equal names side by side also count as out of order.
        if (i > 1 && !(ra[i - 1].name < ra[i].name)) return path + QStringLiteral(": order");
        // Recurses depth first, looking each subtree up by the row's name in both trees.
        const QString d = difference(a->GetSubFolder(ra[i].name), b->GetSubFolder(rb[i].name),
                                     path + QLatin1Char('/') + ra[i].name);
        if (!d.isEmpty()) return d;
    }
    return QString();
}

// ftruncate gives the file its size without writing any data. On failure QVERIFY and QCOMPARE
// return only from this helper, so the caller keeps running while the test is already marked
// failed. O_TRUNC lets the same name be written again.
void writeFile(int dirFd, const char* name, qint64 size) {
    const int fd = openat(dirFd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(ftruncate(fd, size), 0);
    close(fd);
}

// Returns -1 when the name cannot be opened as a folder; callers check the result where it
// matters.
int openDir(int dirFd, const char* name) {
    return openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Works on Linux only: each entry under /proc/self/fd is one open descriptor. QDir::System is
// needed because those entries are symbolic links, and the ones for pipes, sockets and similar
// objects resolve to no file and would otherwise be left out.
int openFds() {
    int n = 0;
    QDir fds(QStringLiteral("/proc/self/fd"));
    n = int(fds.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
    return n;
}

// Deletes a folder tree of any depth (QDir's removal needs paths below PATH_MAX).
void removeTree(const QString& path) {
    // rm walks the tree itself, so depth beyond PATH_MAX does not matter to it. The path goes
    // through the shell inside single quotes, and the exit status must be 0.
    const QByteArray cmd = "rm -rf '" + QFile::encodeName(path) + "'";
    QCOMPARE(std::system(cmd.constData()), 0);
}

// Removes `victim` (a folder or file name) just before the walk opens or stats it.
class VanishingScanner : public NativeScanner {
public:
    // These are raw byte names, matched against the name the walk passes in. The flags are mutable
    // because the overrides are const, and they make each removal happen at most once. They are
    // plain bools, so this scanner is used with one thread only.
    QByteArray folder, file;
    mutable bool folderGone = false, fileGone = false;
    // On the first open of `folder`, empties the folder and removes it, so the base OpenAt that
    // follows finds nothing there.
    int OpenAt(int dirFd, const char* name) const override {
        if (!folderGone && folder == name) {
            folderGone = true;
            removeFolder(dirFd, name);
        }
        return NativeScanner::OpenAt(dirFd, name);
    }
    // On the first stat of `file`, unlinks it, so the base StatAt that follows runs on a name that
    // is already gone.
    int StatAt(int dirFd, const char* name, struct stat& st) const override {
        if (!fileGone && file == name) {
            fileGone = true;
            unlinkat(dirFd, name, 0);
        }
        return NativeScanner::StatAt(dirFd, name, st);
    }

private:
    // Removes only regular files, judged by d_type, and then the folder itself. AT_REMOVEDIR fails
    // if anything else is left, so the folder must hold only plain files, as "going" does.
    // fdopendir takes over fd, and closedir closes it.
    static void removeFolder(int dirFd, const char* name) {
        const int fd = openDir(dirFd, name);
        if (fd < 0) return;
        DIR* d = fdopendir(fd);
        while (dirent* e = readdir(d))
            if (e->d_type == DT_REG) unlinkat(fd, e->d_name, 0);
        closedir(d);
        unlinkat(dirFd, name, AT_REMOVEDIR);
    }
};

// Asks the walk's thread to stop after a number of files, in the middle of a listing.
class StoppingScanner : public NativeScanner {
public:
    // Must be set before the walk starts. It is the thread that runs BuildFileSystem, and
    // requestInterruption is sent to it.
    QThread* walker = nullptr;
    int stopAfter = 0;
    // Atomic because, with several threads, StatAt runs on more than one of them at once. Each
    // pre-increment gives a distinct value, so exactly one call equals stopAfter and the stop is
    // requested once.
    mutable std::atomic<int> stats{0};
    int StatAt(int dirFd, const char* name, struct stat& st) const override {
        if (++stats == stopAfter) walker->requestInterruption();
        return NativeScanner::StatAt(dirFd, name, st);
    }
};

} // namespace

class TestScanNative : public QObject {
    Q_OBJECT
private slots:
    void sameTreeAsPortable_data();
    void sameTreeAsPortable();
    void oneThreadWalksDepthFirstInListingOrder();
    void deepChainBeyondPathMax();
    void hundredThousandEntries();
    void namesThatAreNotUtf8();
    void nameCodec_data();
    void nameCodec();
    void vanishingEntriesCountAsEmpty();
    void descriptorsStayBounded();
    void pseudoFileSystemsNotEntered();
    void stopMidListingLeavesNoDescriptorOpen();
};

void TestScanNative::sameTreeAsPortable_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("threads");
    // Each string goes to fixture::make as it is. basic covers hidden files and folders, links to
    // a file, to a folder and to nothing, a folder named "...", two empty folders whose names
    // differ only in case, and a zero-byte file.
    const QStringList basic{
        "a=10",     "b=20",       "sub/c=5",        ".h=4",        ".hd/f=6",
        ".hd/.g=1", "real/f=100", "tofile->real/f", "todir->real", "dangling->nowhere",
        ".../f=2",  "empty/",     "Empty/",         "Z/y/x/w=3",   "Z/y/v=0"};
    // Wider and deeper, with names whose UTF-16 and UTF-8 orders differ.
    QStringList mixed;
    // Forty rounds of two entries each. Because of i % 9, the second line reuses folders d0 to d8,
    // so those hold both e and g children. Example: i = 10 gives d10/e3/f=130 and d1/g/h10/k=11.
    for (int i = 0; i < 40; ++i) {
        mixed << QStringLiteral("d%1/e%2/f=%3").arg(i).arg(i % 7).arg(i * 13);
        mixed << QStringLiteral("d%1/g/h%2/k=%3").arg(i % 9).arg(i).arg(i + 1);
    }
    // U+1F600 is a surrogate pair in UTF-16, and its first unit 0xD83D sorts below U+FF21. In
    // UTF-8 and code point order it sorts above U+FF21. The other two names sort below both in
    // either order.
    mixed << QStringLiteral("\u00e9t\u00e9/f=7") << QStringLiteral("\U0001F600/f=9")
          << QStringLiteral("\uFF21/f=11") << QStringLiteral("\u0416/f=1");
    // Each fixture runs with 1, 2 and 3 threads, giving six rows.
    for (int threads : {1, 2, 3}) {
        QTest::addRow("basic, %d threads", threads) << basic << threads;
        QTest::addRow("mixed, %d threads", threads) << mixed << threads;
    }
}

void TestScanNative::sameTreeAsPortable() {
    QFETCH(QStringList, entries);
    QFETCH(int, threads);
    QTemporaryDir tmp;
    for (const QString& e : entries)
        fixture::make(tmp.path(), {e.toUtf8().constData()});
    // A named pipe at the top is neither a file nor a folder. Both scanners must account for it
    // the same way, or the comparison fails.
    QCOMPARE(mkfifo(QFile::encodeName(tmp.path() + "/fifo").constData(), 0644), 0);

    // The portable listing with one thread is the reference. Its Threads object goes out of scope
    // before the native run sets its own count, because Threads unsets rather than restores.
    AllFileScanner portable;
    std::unique_ptr<FileSystemEntry> expected;
    {
        Threads one(1);
        expected = scan(tmp.path(), &portable);
    }
    // Keeps the comparison from passing on two empty trees.
    QVERIFY(expected->GetTotalSize() > 0);
    NativeScanner native;
    Threads n(threads);
    auto actual = scan(tmp.path(), &native);
    // Also fails if the native tree's names are not in strictly increasing order.
    QCOMPARE(difference(actual.get(), expected.get()), QString());
    // UTF-8 names, non-ASCII ones too: Qt's paths lead to the folders themselves.
    const QList<FolderInfo> rows = actual->GetEntrysList();
    // Subfolders start at row 1. Each one must have a QDir that reaches it and exists on disk.
    for (qsizetype i = 1; i < rows.size(); ++i) {
        FileSystemEntry* child = actual->GetSubFolder(rows[i].name);
        QVERIFY2(child->HasExactDir() && child->GetDir().exists(), qPrintable(rows[i].name));
    }
}

void TestScanNative::oneThreadWalksDepthFirstInListingOrder() {
    // Records the folders in the order the walk lists them.
    struct Recorder : AllFileScanner {
        QStringList order;
        // Called once for each folder the walk lists; records its path, then lists it as usual.
        QList<QFileInfo> GetFiles(const QDir& dir, const QString& text) override {
            order << dir.path();
            return AllFileScanner::GetFiles(dir, text);
        }
    };
    QTemporaryDir tmp;
    fixture::make(tmp.path(), {"b/x/f=1", "b/y/", "a/z/q/", "c/", "a/w/f=2"});
    // The recursive walk over the same (unsorted) listings.
    AllFileScanner lister;
    QStringList expected;
    // The reference is the plain recursive preorder: a folder first, then each name from GetDirs
    // in the order given, unsorted, after dropping . and .. from the list.
    std::function<void(const QDir&)> walk = [&](const QDir& dir) {
        expected << dir.path();
        for (const QString& name : lister.GetDirs(dir, QString()))
            if (name != QLatin1String(".") && name != QLatin1String(".."))
                walk(QDir(dir.absoluteFilePath(name)));
    };
    walk(QDir(tmp.path()));

    Recorder recorder;
    Threads one(1);
    auto tree = scan(tmp.path(), &recorder);
    // The scan's listing order must match this preorder exactly, with no sorting in between.
    QCOMPARE(recorder.order, expected);
}

void TestScanNative::deepChainBeyondPathMax() {
    QTemporaryDir tmp(fixture::scratchTemplate());
    // Each level adds nine bytes ("abcdefgh" and a slash), so the deepest path runs past 27,000
    // bytes, far beyond PATH_MAX. The chain is built with openat from the parent's descriptor
    // because a full path would be too long.
    const int depth = 3000;
    int fd = open(QFile::encodeName(tmp.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < depth; ++i) {
        writeFile(fd, "f", 1);
        QCOMPARE(mkdirat(fd, "abcdefgh", 0755), 0);
        const int next = openDir(fd, "abcdefgh");
        close(fd);
        QVERIFY(next >= 0);
        fd = next;
    }
    writeFile(fd, "last", 1000);
    close(fd);

    NativeScanner native;
    for (int threads : {1, 2}) {
        Threads n(threads);
        auto tree = scan(tmp.path(), &native);
        // Every level holds a 1-byte file f and the next folder, and the last folder holds only
        // "last". That gives 3000 folders, 3001 files and 3000 + 1000 bytes.
        QCOMPARE(tree->GetTotalDirs(), unsigned(depth));
        QCOMPARE(tree->GetTotalFiles(), unsigned(depth + 1));
        QCOMPARE(tree->GetTotalSize(), qint64(depth + 1000));
        FileSystemEntry* e = tree.get();
        // After 2999 steps, e is the next-to-last folder, whose one subfolder holds only "last".
        for (int i = 0; i < depth - 1; ++i)
            e = e->GetSubFolder(QStringLiteral("abcdefgh"));
        QVERIFY(e);
        QCOMPARE(e->GetTotalDirs(), 1u);
        QCOMPARE(e->GetSubFolder(QStringLiteral("abcdefgh"))->GetTotalSize(), 1000);
        // Its native path is about 2999 × 9 bytes plus the root, so GetNativePath must not be
        // limited to PATH_MAX.
        QVERIFY(e->GetNativePath().size() > PATH_MAX);
    }
    removeTree(tmp.path());
}

void TestScanNative::hundredThousandEntries() {
    QTemporaryDir tmp(fixture::scratchTemplate());
    const int fd = open(QFile::encodeName(tmp.path()).constData(), O_RDONLY | O_DIRECTORY);
    // Hard links: 99,000 files that are cheap to make, each counted with its size.
    const int folders = 1000, files = 99000, perSource = 33000;
    for (int s = 0; s < files / perSource; ++s) {
        const QByteArray source = "src" + QByteArray::number(s);
        writeFile(fd, source.constData(), 3);
        for (int i = 1; i < perSource; ++i)
            QCOMPARE(linkat(fd, source.constData(), fd,
                            QByteArray("f" + QByteArray::number(s * perSource + i)).constData(), 0),
                     0);
    }
    // Creates 1000 empty folders, d0 to d999. d999 then gets one 5-byte file through a relative
    // path with a slash, which openat accepts.
    for (int i = 0; i < folders; ++i)
        QCOMPARE(mkdirat(fd, QByteArray("d" + QByteArray::number(i)).constData(), 0755), 0);
    writeFile(fd, "d999/inner", 5);
    close(fd);

    NativeScanner native;
    Threads two(2);
    auto tree = scan(tmp.path(), &native);
    QVERIFY(tree->HasExactDir());
    QVERIFY(tree->GetSubFolder(QStringLiteral("d1"))->HasExactDir());
    // Hard links are not merged, so the totals are 1000 folders, 99,001 files and 297,000 + 5
    // bytes.
    QCOMPARE(tree->GetTotalDirs(), unsigned(folders));
    QCOMPARE(tree->GetTotalFiles(), unsigned(files + 1));
    QCOMPARE(tree->GetTotalSize(), qint64(files) * 3 + 5);
    const QList<FolderInfo> rows = tree->GetEntrysList();
    // One row for the root's own files plus one per folder. Names compare as strings, so d10 sorts
    // before d2.
    QCOMPARE(rows.size(), folders + 1);
    QCOMPARE(rows[0].size, qint64(files) * 3);
    for (qsizetype i = 2; i < rows.size(); ++i)
        QVERIFY(rows[i - 1].name < rows[i].name);
    QCOMPARE(tree->GetSubFolder(QStringLiteral("d999"))->GetTotalSize(), 5);
    QCOMPARE(tree->GetSubFolder(QStringLiteral("d0"))->GetTotalSize(), 0);
    // The folders stop at d999.
    QVERIFY(tree->GetSubFolder(QStringLiteral("d1000")) == nullptr);
}

void TestScanNative::namesThatAreNotUtf8() {
    QTemporaryDir tmp;
    const int fd = open(QFile::encodeName(tmp.path()).constData(), O_RDONLY | O_DIRECTORY);
    // Two folders that a lossy decoding would merge into one name "a\uFFFD".
    const char* const names[] = {"a\xff", "a\xfe"};
    // Each folder holds a file with a name that is not UTF-8, of 100 or 200 bytes, and a subfolder
    // whose name is also not UTF-8, holding a 7-byte file g.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(mkdirat(fd, names[i], 0755), 0);
        const int sub = openDir(fd, names[i]);
        writeFile(sub, "f\x80", 100 * (i + 1));
        QCOMPARE(mkdirat(sub, "deep\xc3", 0755), 0);
        const int deep = openDir(sub, "deep\xc3");
        writeFile(deep, "g", 7);
        close(deep);
        close(sub);
    }
    writeFile(fd, "top\xe2\x82", 3); // a truncated sequence
    close(fd);

    NativeScanner native;
    for (int threads : {1, 2}) {
        Threads n(threads);
        auto tree = scan(tmp.path(), &native);
        // The sum is 3 at the top, 100 and 200 in the two folders, and 7 in each deep folder. The
        // files are the top one, two f and two g. The folders are the two plus their two deep
        // ones.
        QCOMPARE(tree->GetTotalSize(), 3 + 100 + 200 + 7 + 7);
        QCOMPARE(tree->GetTotalFiles(), 5u);
        QCOMPARE(tree->GetTotalDirs(), 4u);
        const QList<FolderInfo> rows = tree->GetEntrysList();
        QCOMPARE(rows.size(), 3);
        QVERIFY(rows[1].name != rows[2].name);
        for (int i = 0; i < 2; ++i) {
            // Decode with the byte length 2 gives the key the tree stores the name under. The two
            // raw names must give two different keys.
            const QString key = name_codec::Decode(names[i], 2);
            FileSystemEntry* e = tree->GetSubFolder(key);
            QVERIFY(e);
            QCOMPARE(e->GetTotalSize(), 100 * (i + 1) + 7);
            QCOMPARE(e->GetTotalDirs(), 1u);
            // The rebuilt path leads to this very folder on disk.
            const QByteArray native = e->GetNativePath();
            QCOMPARE(native, QFile::encodeName(tmp.path()) + '/' + names[i]);
            // Encoding the QDir path gives back the raw bytes, so the QString form loses nothing
            // even though Qt cannot open it directly.
            QCOMPARE(name_codec::Encode(e->GetDir().path()), native);
            QVERIFY(!e->HasExactDir()); // Qt would reach "a\uFFFD" instead
            struct stat st;
            QCOMPARE(lstat(native.constData(), &st), 0);
            QVERIFY(S_ISDIR(st.st_mode));
            FileSystemEntry* deep = e->GetSubFolder(name_codec::Decode("deep\xc3", 5));
            QVERIFY(deep);
            QCOMPARE(lstat(deep->GetNativePath().constData(), &st), 0);
            QCOMPARE(deep->GetTotalSize(), 7);
        }
        QCOMPARE(tree->GetUnreadableDirs(), 0u);
    }
}

void TestScanNative::nameCodec_data() {
    // The valid rows cover one to four bytes per character and a leading byte order mark. The
    // invalid rows cover the common ways bytes fail to be UTF-8.
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("valid");
    QTest::newRow("ascii") << QByteArray("plain.txt") << true;
    QTest::newRow("two-byte") << QByteArray("\xc3\xa9t\xc3\xa9") << true;
    QTest::newRow("three-byte") << QByteArray("\xe2\x82\xac") << true;
    QTest::newRow("four-byte") << QByteArray("\xf0\x9f\x98\x80x") << true;
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf"
                                                   "a")
                                     << true;
    QTest::newRow("lone continuation") << QByteArray("a\x80") << false;
    QTest::newRow("truncated") << QByteArray("\xe2\x82") << false;
    QTest::newRow("overlong") << QByteArray("\xc0\xaf") << false;
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << false;
    QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
    QTest::newRow("latin-1") << QByteArray("caf\xe9") << false;
}

void TestScanNative::nameCodec() {
    QFETCH(QByteArray, raw);
    QFETCH(bool, valid);
    const QString decoded = name_codec::Decode(raw.constData(), raw.size());
    // Decode followed by Encode must give back the exact bytes for every row, valid or not.
    QCOMPARE(name_codec::Encode(decoded), raw);
    if (valid) {
        // Valid input decodes just as plain UTF-8 decoding would.
        QCOMPARE(decoded.toUtf8(), raw);
    } else {
        // Invalid input must decode differently from Qt's lossy decoding, and at least one code
        // unit must lie in U+DC80 to U+DCFF. The test does not check which unit.
        QVERIFY(decoded != QString::fromUtf8(raw));
        bool escaped = false;
        for (QChar c : decoded)
            escaped |= c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF;
        QVERIFY(escaped);
    }
}

void TestScanNative::vanishingEntriesCountAsEmpty() {
    QTemporaryDir tmp;
    // Before the walk, keep holds 5 bytes, going 57, gone 40 and stay 1.
    fixture::make(tmp.path(), {"keep/f=5", "going/f=50", "going/g=7", "gone=40", "stay=1"});
    VanishingScanner scanner;
    scanner.folder = "going";
    scanner.file = "gone";
    Threads one(1);
    // "going" is emptied and removed as the walk opens it, and "gone" is unlinked as the walk
    // stats it.
    auto tree = scan(tmp.path(), &scanner);
    QVERIFY(scanner.folderGone && scanner.fileGone);
    FileSystemEntry* going = tree->GetSubFolder(QStringLiteral("going"));
    QVERIFY(going);
    // The folder stays in the tree with nothing counted, so its 50 and 7 bytes are lost, as are
    // gone's 40, leaving 5 + 1. Both keep and going still count as folders.
    QCOMPARE(going->GetTotalSize(), 0);
    QCOMPARE(going->GetTotalFiles(), 0u);
    QCOMPARE(tree->GetTotalDirs(), 2u);
    QCOMPARE(tree->GetTotalSize(), 5 + 1);
    QCOMPARE(tree->GetTotalFiles(), 2u); // keep/f and stay: a vanished file counts nothing
    // The vanished folder could not be read; a file gone before its size was
    // read is no fault of the folder.
    QVERIFY(going->IsUnreadable());
    // The mark spreads upward as HoldsUnreadable without making the root itself unreadable. The
    // sibling keep is untouched, and the root counts one unreadable folder.
    QVERIFY(!tree->IsUnreadable() && tree->HoldsUnreadable());
    QVERIFY(!tree->GetSubFolder(QStringLiteral("keep"))->HoldsUnreadable());
    QCOMPARE(tree->GetUnreadableDirs(), 1u);
}

void TestScanNative::descriptorsStayBounded() {
    // Deep, and at every level sibling folders still waiting: a walk that kept
    // every pending parent open would hold one descriptor per level.
    QTemporaryDir tmp(fixture::scratchTemplate());
    // Each of the 400 levels holds two leaves, each with a 1-byte file, plus the next level n.
    // That gives 1200 folders, 800 files and 800 bytes.
    const int depth = 400;
    int fd = open(QFile::encodeName(tmp.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < depth; ++i) {
        for (const char* leaf : {"l1", "l2"}) {
            QCOMPARE(mkdirat(fd, leaf, 0755), 0);
            const int l = openDir(fd, leaf);
            writeFile(l, "f", 1);
            close(l);
        }
        QCOMPARE(mkdirat(fd, "n", 0755), 0);
        const int next = openDir(fd, "n");
        close(fd);
        fd = next;
    }
    close(fd);

    NativeScanner native;
    for (int threads : {1, 2}) {
        // Room for what is open now, the walk's bound, and one folder per thread being read.
        rlimit saved;
        // Sets the soft limit just above what is open now plus the walk's stated bound. If the
        // walk held more, openat would fail with EMFILE. Example: with 20 descriptors open, two
        // threads and a bound B, the limit is 20 + B + 4 + 4.
        getrlimit(RLIMIT_NOFILE, &saved);
        rlimit tight = saved;
        tight.rlim_cur =
            rlim_t(openFds() + TreeWalk::HeldDescriptorLimit(threads) + 2 * threads + 4);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &tight), 0);
        std::unique_ptr<FileSystemEntry> tree;
        {
            Threads n(threads);
            tree = scan(tmp.path(), &native);
        }
        // The limit is restored before any check, so a failing QCOMPARE does not leave the next
        // rows with the tight limit. The Threads scope has already closed.
        setrlimit(RLIMIT_NOFILE, &saved);
        QCOMPARE(tree->GetTotalDirs(), unsigned(3 * depth));
        QCOMPARE(tree->GetTotalFiles(), unsigned(2 * depth));
        QCOMPARE(tree->GetTotalSize(), qint64(2 * depth));
    }
}

void TestScanNative::pseudoFileSystemsNotEntered() {
    QTemporaryDir tmp;
    fixture::make(tmp.path(), {"proc/kcore=1000", "proc/1/status=10", "with space/f=20",
                               "a/b/sys/f=30", "a/b/plain=4", "disk/f=5", "shadowed/f=6"});
    // mountinfo lists resolved paths, so the fixture lines use the temporary folder's canonical
    // path.
    const QByteArray root = QFile::encodeName(QDir(tmp.path()).canonicalPath());
    QTemporaryDir tables;
    QFile mountInfo(tables.path() + QStringLiteral("/mountinfo"));
    QVERIFY(mountInfo.open(QIODevice::WriteOnly));
    // Writes one line in the kernel's mountinfo layout: id, parent id, device, root, mount point,
    // options, an optional field, the "-" separator, then type, source and super options.
    auto line = [&](const QByteArray& point, const char* type) {
        mountInfo.write("22 1 0:21 / " + point + " rw,nosuid shared:5 - " + type + " none rw\n");
    };
    line("/", "ext4");
    line(root + "/proc", "proc");
    // A space in a mount point is written as the octal escape \040, as the kernel writes it. The
    // scanner must undo the escape to match "with space".
    line(root + "/with\\040space", "sysfs");
    line(root + "/a/b/sys", "sysfs");
    line(root + "/disk", "ext4");
    line(root + "/shadowed", "debugfs");
    line(root + "/shadowed", "tmpfs"); // mounted over it: the tmpfs is what is seen
    line(root, "proc");                // the chosen folder itself is always entered
    mountInfo.close();

    // The scanner is given this table in place of the default one.
    NativeScanner native(mountInfo.fileName());
    for (int threads : {1, 2}) {
        Threads n(threads);
        auto tree = scan(tmp.path(), &native);
        // Each skipped mount point stays in the tree as a folder with only its own row and nothing
        // counted.
        for (const char* path : {"proc", "with space", "a/b/sys"}) {
            FileSystemEntry* e = tree.get();
            for (const QString& part : QString::fromUtf8(path).split(QLatin1Char('/')))
                e = e->GetSubFolder(part);
            QVERIFY2(e, path);
            QCOMPARE(e->GetTotalSize(), 0);
            QCOMPARE(e->GetTotalDirs(), 0u);
            QCOMPARE(e->GetEntrysList().size(), 1);
        }
        // Counted are a/b/plain 4, disk/f 5 and shadowed/f 6, the last because the later tmpfs
        // line for shadowed wins. Not counted are proc's 1010 bytes, with space's 20 and a/b/sys's
        // 30.
        QCOMPARE(tree->GetTotalSize(), 4 + 5 + 6);
        // proc, with space, a, a/b, a/b/sys, disk, shadowed; nothing below proc
        QCOMPARE(tree->GetTotalDirs(), 7u);
    }
}

void TestScanNative::stopMidListingLeavesNoDescriptorOpen() {
    QTemporaryDir tmp(fixture::scratchTemplate());
    // Many folders pending at many levels when the stop comes.
    QStringList entries;
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 30; ++j)
            entries << QStringLiteral("a%1/b%2/c/f=1").arg(i).arg(j);
    for (int i = 0; i < 200; ++i)
        entries << QStringLiteral("a29/b29/c/g%1=1").arg(i);
    for (const QString& e : entries)
        fixture::make(tmp.path(), {e.toUtf8().constData()});

    for (int threads : {1, 2}) {
        // Stops at the first file, near the middle and near the end.
        for (int stopAfter : {1, 450, 1000}) {
            StoppingScanner scanner;
            scanner.stopAfter = stopAfter;
            BuildStatus status;
            auto tree = std::make_unique<FileSystemEntry>(QDir(tmp.path()), &scanner, nullptr);
            // Counted after the tree exists but before the walk, so only descriptors the walk
            // leaves open change the count.
            const int before = openFds();
            Threads n(threads);
            std::atomic<bool> ended{false}; // orders the walk's writes before our reads
            // The walk runs on a QThread of its own, because requestInterruption needs the thread
            // it is meant to stop.
            QThread* worker = QThread::create([&] {
                unsigned f = 0, d = 0;
                tree->BuildFileSystem(&status, f, d);
                ended.store(true, std::memory_order_release);
            });
            scanner.walker = worker;
            worker->start();
            // Waits up to ten seconds for the stopped walk to return.
            QVERIFY(worker->wait(10000));
            QVERIFY(ended.load(std::memory_order_acquire));
            delete worker;
            // Compared after the thread object is deleted: every descriptor the walk opened must
            // be closed again after a stop.
            QCOMPARE(openFds(), before);
            QVERIFY(scanner.stats < 1100); // stopped well before the 1,100 files
            tree.reset();
        }
    }
}

// Runs the slots without a GUI application object.
QTEST_GUILESS_MAIN(TestScanNative)
#include "test_scan_native.moc"
