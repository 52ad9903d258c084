// compare_bench [--repeat N] [--disk-usage] OLD_DIR NEW_DIR
// Scans OLD_DIR and remembers it (a record written to a temporary file, as
// the window does after a scan), scans NEW_DIR, then compares: the record
// read back, the comparison made, the 100 largest changes below the root
// taken. Prints the record's size on disk, the median times of each step
// (the comparison's total is what a user waits beyond the scan), and the
// memory each part takes (resident, after the heap gives back what it can):
// the new tree, the record read back, the comparison.
#include "build_status.h"
#include "file_system_entry.h"
#include "native_scanner.h"
#include "scan_record.h"
#include "tree_comparison.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

int usage() {
    std::fprintf(stderr, "usage: compare_bench [--repeat N] [--disk-usage] OLD_DIR NEW_DIR\n");
    return 2;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Bytes the process holds in memory now, after the heap gave back what it
// could (the walk's threads allocate from arenas of their own, which the
// heap's statistics do not all see).
qint64 residentBytes() {
    malloc_trim(0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

std::unique_ptr<FileSystemEntry> scan(const QString& dir, NativeScanner& native) {
    auto tree = std::make_unique<FileSystemEntry>(QDir(dir), &native, nullptr);
    BuildStatus status;
    unsigned files = 0, dirs = 0;
    tree->BuildFileSystem(&status, files, dirs);
    return tree;
}

double msSince(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    int repeat = 5;
    SizeMode mode = SizeMode::Apparent;
    QStringList dirs;
    for (int i = 0; i < args.size(); ++i) {
        bool ok = true;
        if (args[i] == QLatin1String("--repeat") && i + 1 < args.size()) {
            repeat = args[++i].toInt(&ok);
            ok = ok && repeat >= 1;
        } else if (args[i] == QLatin1String("--disk-usage")) {
            mode = SizeMode::Allocated;
        } else {
            dirs.append(args[i]);
        }
        if (!ok) return usage();
    }
    if (dirs.size() != 2) return usage();

    NativeScanner native;
    QElapsedTimer t;
    t.start();
    auto old = scan(dirs[0], native);
    const double oldScanMs = msSince(t);
    ScanRecord::Header header;
    header.rootPath = old->GetNativePath();
    header.date = QDateTime::currentDateTimeUtc();
    QTemporaryFile recordFile;
    if (!recordFile.open()) return 1;
    std::vector<double> writeMs;
    for (int i = 0; i < repeat; ++i) {
        recordFile.resize(0);
        recordFile.seek(0);
        t.restart();
        if (!ScanRecord::Write(*old, header, recordFile.handle())) {
            std::fprintf(stderr, "compare_bench: cannot write the record\n");
            return 1;
        }
        writeMs.push_back(msSince(t));
    }
    const qint64 recordBytes = recordFile.size();
    const unsigned oldFolders = old->GetTotalDirs();
    old.reset();

    const qint64 heapBefore = residentBytes();
    t.restart();
    auto now = scan(dirs[1], native);
    const double newScanMs = msSince(t);
    const qint64 treeHeap = residentBytes() - heapBefore;

    std::vector<double> readMs, buildMs, largestMs, totalMs;
    qint64 recordHeap = 0, comparisonHeap = 0;
    std::size_t changed = 0;
    quint32 gone = 0;
    for (int i = 0; i < repeat; ++i) {
        const qint64 start = residentBytes();
        QElapsedTimer total;
        total.start();
        t.restart();
        auto record = QSharedPointer<ScanRecord>::create();
        recordFile.seek(0);
        QString error;
        if (!record->Read(recordFile, &error)) {
            std::fprintf(stderr, "compare_bench: %s\n", qPrintable(error));
            return 1;
        }
        readMs.push_back(msSince(t));
        const qint64 afterRecord = residentBytes();
        t.restart();
        auto comparison = std::make_unique<TreeComparison>(*now, header.options, record);
        buildMs.push_back(msSince(t));
        t.restart();
        const QList<TreeComparison::Change> largest = comparison->Largest(*now, mode, 100);
        largestMs.push_back(msSince(t));
        totalMs.push_back(msSince(total));
        changed = std::size_t(largest.size());
        gone = comparison->GoneBelow(*now);
        const qint64 afterComparison = residentBytes();
        recordHeap = afterRecord - start;
        comparisonHeap = afterComparison - afterRecord;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("old_folders=%u new_folders=%u record_bytes=%lld record_write_ms=%.1f\n"
                "old_scan_ms=%.0f new_scan_ms=%.0f\n"
                "compare_ms=%.1f (read_record_ms=%.1f build_ms=%.1f largest100_ms=%.1f) "
                "rows=%zu gone=%u\n"
                "tree_mb=%.1f record_mb=%.1f comparison_mb=%.1f "
                "compare_over_tree=%.2f peak_rss_mb=%.1f\n",
                oldFolders, now->GetTotalDirs(), static_cast<long long>(recordBytes),
                median(writeMs), oldScanMs, newScanMs, median(totalMs), median(readMs),
                median(buildMs), median(largestMs), changed, gone, treeHeap / 1048576.0,
                recordHeap / 1048576.0, comparisonHeap / 1048576.0,
                double(recordHeap + comparisonHeap) / double(treeHeap), usage.ru_maxrss / 1024.0);
    return 0;
}
