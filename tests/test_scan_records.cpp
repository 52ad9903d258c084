// The remembered scans: a record read back gives the tree's folders node by
// node, a damaged one is refused, the store keeps its limits and never shows
// a half-written record, and a record made from an export equals the one made
// from the scan it was written from.
#include "build_status.h"
#include "export_walk.h"
#include "file_system_entry.h"
#include "fixture_tree.h"
#include "native_scanner.h"
#include "ncdu_writer.h"
#include "record_from_export.h"
#include "record_store.h"
#include "scan_record.h"
#include "tree_writer.h"

#include <QBuffer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Writer = FileSystemEntry::Writer;

namespace {

// Builds and returns the tree of root through the native listing. The status and counters are
// dropped.
std::unique_ptr<FileSystemEntry> scan(const QString& root, NativeScanner& native) {
    auto tree = std::make_unique<FileSystemEntry>(QDir(root), &native, nullptr);
    BuildStatus status;
    unsigned files = 0, dirs = 0;
    tree->BuildFileSystem(&status, files, dirs);
    return tree;
}

// A tree made in memory: `width` folders, each with `width` more, their
// files' bytes from `bytes(i)` (i counts the folders in order).
std::unique_ptr<FileSystemEntry> synthetic(const QString& path, quint32 width,
                                           const std::function<qint64(quint32)>& bytes) {
    // The root has no scanner, so nothing is read from disk and every number comes from the Writer
    // calls below. The children live in the root's TreeStorage.
    auto root = std::make_unique<FileSystemEntry>(QDir(path), nullptr, nullptr);
    TreeStorage& storage = Writer::Storage(root.get());
    // Gives index 7 the name d000007; the zero padding makes byte order match number order. The
    // returned pointer points into a thread_local buffer that the next call overwrites, so this
    // relies on PlaceChildren copying each name before it asks for another.
    auto nameOf = [](quint32 i) {
        static thread_local QByteArray name;
        name = "d" + QByteArray::number(i).rightJustified(6, '0');
        return std::pair<const char*, std::size_t>(name.constData(), std::size_t(name.size()));
    };
    // n numbers the folders in the order they are made: root 0, top[0] 1, its children 2 to width
    // + 1, then top[1]. That is depth-first order. With width 5 there are 1 + 5 + 25 = 31 folders.
    quint32 n = 0;
    Writer::SetOwn(root.get(), bytes(n++), 4096, 1);
    FileSystemEntry* top = Writer::PlaceChildren(root.get(), storage, width, nameOf);
    for (quint32 i = 0; i < width; ++i) {
        Writer::SetOwn(&top[i], bytes(n++), 4096, 2);
        FileSystemEntry* below = Writer::PlaceChildren(&top[i], storage, width, nameOf);
        for (quint32 j = 0; j < width; ++j)
            Writer::SetOwn(&below[j], bytes(n++), 8192, 3);
    }
    // Totals are summed once, after every folder's own numbers are set.
    Writer::SumTotals(root.get());
    return root;
}

// Empty when the record holds the tree's folders, in depth-first order, with
// their exact names, paths and numbers; else the first difference.
QString differenceFromTree(const ScanRecord& record, const FileSystemEntry& root) {
    // Children are pushed from last to first so they pop in index order, which matches the
    // depth-first order of the record's indexes. The path in messages is percent-encoded, keeping
    // "/", so names that are not UTF-8 still print.
    std::vector<const FileSystemEntry*> stack{&root};
    quint32 i = 0;
    while (!stack.empty()) {
        const FileSystemEntry* node = stack.back();
        stack.pop_back();
        if (i >= record.Count()) return QStringLiteral("too few folders");
        const QString at = QString::fromLatin1(node->GetNativePath().toPercentEncoding("/"));
        if (record.Name(i) != node->NameBytes()) return at + QStringLiteral(": name");
        if (record.Path(i) != node->GetNativePath()) return at + QStringLiteral(": path");
        for (SizeMode mode : {SizeMode::Apparent, SizeMode::Allocated})
            if (record.Size(i, mode) != node->GetTotalSize(mode))
                return at + QStringLiteral(": %1 bytes, not %2")
                                .arg(record.Size(i, mode))
                                .arg(node->GetTotalSize(mode));
        if (record.Files(i) != node->GetTotalFiles() || record.Folders(i) != node->GetTotalDirs())
            return at + QStringLiteral(": counts");
        // c-- > 0 tests before it decrements, so an unsigned count of zero pushes nothing.
        for (quint32 c = node->SubFolderCount(); c-- > 0;)
            stack.push_back(&node->SubFolderAt(c));
        ++i;
    }
    // Folders left in the record beyond the tree are reported too.
    return i == record.Count() ? QString() : QStringLiteral("too many folders");
}

// Returns an empty array when the temporary file cannot be opened or Write fails. Callers check
// for that or for the magic prefix.
QByteArray written(const FileSystemEntry& root, const ScanRecord::Header& header) {
    QTemporaryFile file;
    if (!file.open() || !ScanRecord::Write(root, header, file.handle())) return {};
    file.seek(0);
    return file.readAll();
}

// Reads from memory through a QBuffer, so cut or altered bytes can be fed in directly.
bool readBytes(const QByteArray& bytes, ScanRecord& record, QString* error = nullptr) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return record.Read(buffer, error);
}

ScanRecord::Header headerFor(const FileSystemEntry& root, qint64 msecs) {
    ScanRecord::Header header;
    header.rootPath = root.GetNativePath();
    header.date = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    return header;
}

// QDir::Hidden is needed for the .tmp- files, whose names start with a dot.
QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// QTemporaryDir cannot remove names that are not UTF-8.
auto removedAtEnd(const QTemporaryDir& dir) {
    // Captures dir by reference, so the guard must be declared after dir to be destroyed before
    // it.
    return qScopeGuard([&dir] { QProcess::execute(QStringLiteral("rm"), {"-rf", dir.path()}); });
}

// Adds two folders whose names are not UTF-8 beside valid UTF-8 ones. One holds a 77-byte file;
// the other holds a hard link to a/c, so the same 5 bytes count in two folders.
void makeNotUtf8(const QString& root) {
    fixture::make(root, {"a/b/f=10", "a/c=5", "z/y/x/w=3", "empty/", "\xc3\xa9t\xc3\xa9/f=7"});
    const QByteArray bytes = QFile::encodeName(root);
    QCOMPARE(mkdir((bytes + "/bad\xff").constData(), 0755), 0);
    QCOMPARE(mkdir((bytes + "/bad\xfe").constData(), 0755), 0);
    const int fd = open((bytes + "/bad\xff/f").constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(ftruncate(fd, 77), 0);
    close(fd);
    QCOMPARE(link((bytes + "/a/c").constData(), (bytes + "/bad\xfe/c-again").constData()), 0);
}

} // namespace

class TestScanRecords : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("scan with names that are not UTF-8") << "scan";
        QTest::newRow("sums at the ends of their range") << "extremes";
    }
    void roundTrip() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const auto cleanup = removedAtEnd(dir);
        NativeScanner native;
        std::unique_ptr<FileSystemEntry> tree;
        if (kind == QLatin1String("scan")) {
            makeNotUtf8(dir.path());
            tree = scan(dir.path(), native);
        } else {
            constexpr qint64 most = std::numeric_limits<qint64>::max();
            // Most folders get a value just under the qint64 maximum (i = 1 gives max - 1), and
            // every third gets i itself (i = 3 gives 3), so the sums reach the ends of their
            // range. The record must repeat whatever the tree holds.
            tree = synthetic(dir.path(), 5, [](quint32 i) { return i % 3 ? most - i : qint64(i); });
        }
        // Every option is set away from its default, and one exclude holds a byte that is not
        // UTF-8, so the header's round trip covers all of them.
        ScanRecord::Header header = headerFor(*tree, 1700000000123);
        header.options.sizeMode = SizeMode::Allocated;
        header.options.oneFileSystem = true;
        header.options.excludes = {"node_modules", "*.tm\xffp"};
        header.options.excludeCaches = true;

        // Three forms must agree: the record built in memory, the bytes written, and those bytes
        // read back. Each is checked against the tree and against the others.
        const ScanRecord inMemory = ScanRecord::FromTree(*tree, header);
        QCOMPARE(differenceFromTree(inMemory, *tree), QString());
        const QByteArray bytes = written(*tree, header);
        QVERIFY(bytes.startsWith(ScanRecord::kMagic));
        ScanRecord read;
        QString error;
        QVERIFY2(readBytes(bytes, read, &error), qPrintable(error));
        QCOMPARE(differenceFromTree(read, *tree), QString());
        QCOMPARE(read.GetHeader(), header);
        QVERIFY(read == inMemory);

        // ReadHeader reads only the header from the same bytes and must give the same header.
        ScanRecord::Header onlyHeader;
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QVERIFY(ScanRecord::ReadHeader(buffer, onlyHeader));
        QCOMPARE(onlyHeader, header);
    }

    // Every shortened or altered copy of a record is refused with a reason,
    // and leaves the record read into as it was.
    void damagedRecordsAreRefused() {
        QTemporaryDir dir;
        const auto cleanup = removedAtEnd(dir);
        NativeScanner native;
        makeNotUtf8(dir.path());
        const auto tree = scan(dir.path(), native);
        const QByteArray bytes = written(*tree, headerFor(*tree, 0));
        QVERIFY(!bytes.isEmpty());
        const ScanRecord before = ScanRecord::FromTree(*tree, headerFor(*tree, 0));
        // Starts from a copy of before, so a refused read that still changed the record shows up.
        // Returns an empty string only when the bytes are refused with a reason and the record is
        // unchanged.
        auto refused = [&](const QByteArray& damaged, const QString& what) {
            ScanRecord record = before;
            QString error;
            if (readBytes(damaged, record, &error)) return what + QStringLiteral(": taken");
            if (error.isEmpty()) return what + QStringLiteral(": no reason");
            if (!(record == before)) return what + QStringLiteral(": record changed");
            return QString();
        };
        // Every prefix, from zero bytes to one byte short of the whole, must be refused.
        for (qsizetype size = 0; size < bytes.size(); ++size)
            QCOMPARE(refused(bytes.left(size), QStringLiteral("cut at %1").arg(size)), QString());
        // XOR with 0x21 changes every byte it touches, so every single-byte change must be caught.
        for (qsizetype at = 0; at < bytes.size(); ++at) {
            QByteArray damaged = bytes;
            damaged[at] = char(damaged[at] ^ 0x21);
            QCOMPARE(refused(damaged, QStringLiteral("byte %1 altered").arg(at)), QString());
        }
        QCOMPARE(refused(bytes + "x", QStringLiteral("trailing byte")), QString());
        QByteArray otherVersion = bytes;
        // Offset 8 is treated as the version field here. One past kVersion must give the version
        // message, not a generic one.
        otherVersion[8] = char(ScanRecord::kVersion + 1);
        ScanRecord record;
        QString error;
        QVERIFY(!readBytes(otherVersion, record, &error));
        QCOMPARE(error, QStringLiteral("a scan record of another version"));
        // One byte short must give the truncated message.
        QVERIFY(!readBytes(bytes.left(bytes.size() - 1), record, &error));
        QCOMPARE(error, QStringLiteral("a truncated scan record"));
    }

    // Our export of a folder, read as a baseline, gives the record of its scan.
    void exportGivesTheScansRecord() {
        QTemporaryDir dir;
        const auto cleanup = removedAtEnd(dir);
        makeNotUtf8(dir.path());
        // Adds a symbolic link, a 1000-byte file deeper in a, and a hidden folder to the fixture
        // whose names are not UTF-8.
        fixture::make(dir.path(), {"l->a", "a/b/g=1000", ".hidden/f=9"});
        NativeScanner native;
        const auto tree = scan(dir.path(), native);

        QTemporaryFile file;
        QVERIFY(file.open());
        // Writes the folder's export through ExportWalk with no options, stamped at 1700000000
        // seconds. The export is then read back as a record from the start of the file.
        NcduWriter writer(file.handle());
        writer.Begin("vendrial", "test", 1700000000);
        ExportWalk walk(writer, {});
        QString error;
        QVERIFY(walk.Run(QFile::encodeName(dir.path()), error));
        QVERIFY(writer.Finish());
        file.seek(0);
        const RecordFromExport::Result fromExport = RecordFromExport::Read(file);
        QVERIFY2(fromExport.ok, qPrintable(fromExport.error));
        const ScanRecord::Header& header = fromExport.record.GetHeader();
        QCOMPARE(header.source, ScanRecord::Source::Export);
        QCOMPARE(header.rootPath, tree->GetNativePath());
        QCOMPARE(header.date, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
        QCOMPARE(differenceFromTree(fromExport.record, *tree), QString());
        // The record from the export must equal the record made directly from the tree under the
        // same header.
        QVERIFY(fromExport.record == ScanRecord::FromTree(*tree, header));

        QBuffer bad;
        // The input is 34 bytes long and ends inside an object, so the error names offset 34, just
        // past its last byte.
        bad.setData("[1,2,{},[{\"name\":\"/r\"},{\"name\":\"a\"");
        bad.open(QIODevice::ReadOnly);
        const RecordFromExport::Result truncated = RecordFromExport::Read(bad);
        QVERIFY(!truncated.ok);
        QCOMPARE(truncated.error, QStringLiteral("byte 34: the file ends too early"));
    }

    void storeKeepsTheLastPerFolder() {
        QTemporaryDir dir;
        const QString store = dir.filePath(QStringLiteral("scans"));
        const auto a = synthetic(QStringLiteral("/data/a"), 3, [](quint32 i) { return i; });
        const auto b = synthetic(QStringLiteral("/data/b"), 3, [](quint32 i) { return 2 * i; });
        // The store is built with 3, and five records for a leave three below.
        RecordStore records(store, 3);
        // Nothing has been remembered yet, so Latest gives nothing.
        QVERIFY(!records.Latest(a->GetNativePath()));
        ScanOptions options;
        options.oneFileSystem = true;
        for (qint64 t = 1; t <= 5; ++t) {
            QString error;
            QVERIFY2(records.Remember(*a, options,
                                      QDateTime::fromMSecsSinceEpoch(t * 1000, Qt::UTC), &error),
                     qPrintable(error));
        }
        // b's record is dated 500 ms, older than all of a's, yet it stays: the limit counts per
        // folder.
        QVERIFY(records.Remember(*b, {}, QDateTime::fromMSecsSinceEpoch(500, Qt::UTC)));

        const QList<RecordStore::Entry> ofA = records.Records(a->GetNativePath());
        QCOMPARE(ofA.size(), 3);
        QList<qint64> dates;
        for (const RecordStore::Entry& e : ofA)
            dates.append(e.header.date.toMSecsSinceEpoch());
        // The records are listed newest first.
        QCOMPARE(dates, (QList<qint64>{5000, 4000, 3000}));
        QCOMPARE(ofA[0].header.options, options);
        QCOMPARE(records.Records(b->GetNativePath()).size(), 1);
        // Three files belong to a and one to b.
        QCOMPARE(filesIn(store).size(), 4);

        ScanRecord loaded;
        QString error;
        QVERIFY2(records.Load(*records.Latest(a->GetNativePath()), loaded, &error),
                 qPrintable(error));
        QCOMPARE(differenceFromTree(loaded, *a), QString());
        QCOMPARE(loaded.GetHeader().source, ScanRecord::Source::Scan);

        // A damaged file named as a record is passed over, never read as one.
        const QString damaged = ofA[0].file;
        // Cut to 12 bytes, the newest file drops out of the listing, and Load refuses it.
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.resize(12);
        file.close();
        QCOMPARE(records.Records(a->GetNativePath()).size(), 2);
        QVERIFY(!records.Load(ofA[0], loaded, &error));
    }

    void storeKeepsItsTotalSize() {
        QTemporaryDir dir;
        const QString store = dir.filePath(QStringLiteral("scans"));
        std::vector<std::unique_ptr<FileSystemEntry>> trees;
        for (int i = 0; i < 4; ++i)
            trees.push_back(synthetic(QStringLiteral("/data/%1").arg(i), 20,
                                      [i](quint32 n) { return qint64(n) * 7919 + i; }));
        // Measures the size of one record file with a default store, then empties the store.
        QVERIFY(RecordStore(store).Remember(*trees[0], {}, QDateTime::currentDateTimeUtc()));
        const qint64 one = QFileInfo(store + QLatin1Char('/') + filesIn(store).first()).size();
        QVERIFY(one > 0);
        QDir(store).removeRecursively();

        // Room for two and a half: each new one drops the oldest of all.
        RecordStore records(store, 3, one * 5 / 2);
        // Trees 0 to 3 are remembered in date order, each with 421 folders and a path of the same
        // length. The third write would exceed 2.5 sizes and drops tree 0, and the fourth drops
        // tree 1.
        for (int i = 0; i < 4; ++i)
            QVERIFY(records.Remember(*trees[std::size_t(i)], {},
                                     QDateTime::fromMSecsSinceEpoch(1000 * (i + 1), Qt::UTC)));
        QCOMPARE(filesIn(store).size(), 2);
        // Only trees 2 and 3 keep a record.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(records.Records(trees[std::size_t(i)]->GetNativePath()).size(),
                     i >= 2 ? 1 : 0);
    }

    // The window writes the record on a thread of its own while it reads the
    // same tree for the chart (this runs under ThreadSanitizer too).
    void rememberedBesideTheChart() {
        QTemporaryDir dir;
        const auto tree =
            synthetic(QStringLiteral("/data"), 60, [](quint32 i) { return qint64(i) * 31; });
        RecordStore records(dir.filePath(QStringLiteral("scans")));
        bool remembered = false;
        // remembered is a plain bool written on the other thread; join orders that write before
        // the read.
        std::thread writer(
            [&] { remembered = records.Remember(*tree, {}, QDateTime::currentDateTimeUtc()); });
        qint64 shown = 0;
        // Meanwhile the chart side reads the same tree: the allocated sizes of the root's rows and
        // the path text of subfolders 0 to 19, all below the width of 60.
        for (int round = 0; round < 20; ++round) {
            for (const FolderInfo& row : tree->GetEntrysList(SizeMode::Allocated))
                shown += row.size;
            shown += tree->SubFolderAt(quint32(round)).PathText().size();
        }
        writer.join();
        QVERIFY(remembered);
        QVERIFY(shown > 0);
        ScanRecord loaded;
        QVERIFY(records.Load(*records.Latest(tree->GetNativePath()), loaded));
        QCOMPARE(differenceFromTree(loaded, *tree), QString());
    }

    // A write that stops or fails before its rename leaves no file; one that
    // is killed leaves a temporary that no listing reads and that a later
    // write removes once it is old. The earlier record stays readable.
    void interruptedWritesLoseNothing() {
        QTemporaryDir dir;
        const QString store = dir.filePath(QStringLiteral("scans"));
        // big has 1 + 300 + 90,000 folders. The child's stop function below expects at least 20
        // calls during its write.
        const auto small = synthetic(QStringLiteral("/data"), 3, [](quint32 i) { return i; });
        const auto big =
            synthetic(QStringLiteral("/data"), 300, [](quint32 i) { return qint64(i) * 104729; });
        RecordStore records(store);
        QVERIFY(records.Remember(*small, {}, QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC)));
        const QStringList before = filesIn(store);

        QString error;
        // A stop function that always answers true stops the write. It fails with "stopped", and
        // the listing, hidden files included, is unchanged.
        QVERIFY(!records.Remember(*big, {}, QDateTime::fromMSecsSinceEpoch(2000, Qt::UTC), &error,
                                  [] { return true; }));
        QCOMPARE(error, QStringLiteral("stopped"));
        QCOMPARE(filesIn(store), before);

        // The child stops in the middle of the write and waits there to be killed.
        int ready[2];
        QCOMPARE(pipe(ready), 0);
        // Each side closes the end of the pipe it does not use, so the parent's read gets end of
        // file instead of hanging if the child dies before writing.
        const pid_t child = fork();
        if (child == 0) {
            close(ready[0]);
            int asked = 0;
            // On the 20th call the child signals the parent and pauses forever, in the middle of
            // its write. _exit keeps the copied process from running the parent's exit handlers
            // and destructors.
            records.Remember(*big, {}, QDateTime::fromMSecsSinceEpoch(3000, Qt::UTC), nullptr,
                             [&asked, &ready] {
                                 if (++asked == 20) {
                                     if (write(ready[1], "x", 1) != 1) _exit(3);
                                     for (;;)
                                         pause();
                                 }
                                 return false;
                             });
            _exit(2); // never here: killed first
        }
        close(ready[1]);
        char byte = 0;
        QCOMPARE(read(ready[0], &byte, 1), ssize_t(1));
        close(ready[0]);
        // SIGKILL gives the child no chance to clean up, so its temporary file stays behind.
        QCOMPARE(kill(child, SIGKILL), 0);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));

        // Exactly one new name appears: the child's temporary, with some bytes already written.
        const QStringList after = filesIn(store);
        QCOMPARE(after.size(), before.size() + 1);
        QString temporary;
        for (const QString& name : after)
            if (!before.contains(name)) temporary = name;
        QVERIFY2(temporary.startsWith(QLatin1String(".tmp-")), qPrintable(temporary));
        QVERIFY(QFileInfo(store + QLatin1Char('/') + temporary).size() > 0);
        // The listing ignores the temporary, and the earlier record still loads whole.
        const QList<RecordStore::Entry> listed = records.Records(small->GetNativePath());
        QCOMPARE(listed.size(), 1);
        ScanRecord loaded;
        QVERIFY(records.Load(listed.first(), loaded));
        QCOMPARE(differenceFromTree(loaded, *small), QString());

        // Once it is old, the next write takes it away; a fresh one stays.
        const QByteArray path = QFile::encodeName(store + QLatin1Char('/') + temporary);
        // Sets both the access and modification times to 1000 seconds after the epoch, so the
        // temporary looks old. .tmp-fresh keeps the current time.
        const struct timeval old[2] = {{1000, 0}, {1000, 0}};
        QCOMPARE(utimes(path.constData(), old), 0);
        QFile fresh(store + QStringLiteral("/.tmp-fresh"));
        QVERIFY(fresh.open(QIODevice::WriteOnly));
        fresh.close();
        // This write removes the old temporary, keeps the fresh one, and adds a second record for
        // small.
        QVERIFY(records.Remember(*small, {}, QDateTime::fromMSecsSinceEpoch(4000, Qt::UTC)));
        QVERIFY(!QFile::exists(QFile::decodeName(path)));
        QVERIFY(fresh.exists());
        QCOMPARE(records.Records(small->GetNativePath()).size(), 2);
    }
};

// Runs the slots without a GUI application object.
QTEST_GUILESS_MAIN(TestScanRecords)
#include "test_scan_records.moc"
