// files_bench [--repeat N] [--threads N] [--limit N] [--disk-usage]
//             [--what largest|types|both] DIR
// Walks DIR for Largest Files (the N largest, default 100) and File Types,
// as the window's dialogs do, N times, and prints the files and bytes found,
// the largest file, the median wall time and the peak resident set size.
// bench/files_compare.sh sets it against floorwalk on the same tree.
#include "file_types.h"
#include "file_walk.h"
#include "largest_files.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Returns 2, the exit status for bad arguments, so callers can write `return usage();`.
int usage() {
    std::fprintf(stderr,
                 "usage: files_bench [--repeat N] [--threads N] [--limit N] [--disk-usage]\n"
                 "                   [--what largest|types|both] DIR\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    int repeat = 5, threads = 0, limit = 100;
    bool largestOn = true, typesOn = true;
    SizeMode mode = SizeMode::Apparent;
    QByteArray dir;
    // Options that take a value match only when another argument follows; otherwise they fall
    // through and, since they start with '-', end in usage. A non-numeric value gives 0 from atoi,
    // which repeat and limit raise to 1, while threads keeps it.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--repeat" && hasValue)
            repeat = std::max(1, atoi(argv[++i]));
        else if (arg == "--threads" && hasValue)
            threads = atoi(argv[++i]);
        else if (arg == "--limit" && hasValue)
            limit = std::max(1, atoi(argv[++i]));
        else if (arg == "--disk-usage")
            mode = SizeMode::Allocated;
        else if (arg == "--what" && hasValue) {
            // An unknown word clears both flags and is refused, so at least one of the two
            // collectors always runs.
            const QByteArray what = argv[++i];
            largestOn = what == "largest" || what == "both";
            typesOn = what == "types" || what == "both";
            if (!largestOn && !typesOn) return usage();
        } else if (!arg.startsWith('-') && dir.isEmpty())
            dir = arg;
        else
            return usage();
    }
    // A second folder argument was already refused above; here none was given.
    if (dir.isEmpty()) return usage();
    std::vector<double> times;
    quint64 files = 0;
    qint64 bytes = 0;
    QByteArray largestName;
    qint64 largestSize = 0;
    for (int r = 0; r < repeat; ++r) {
        QElapsedTimer clock;
        clock.start();
        // The folder is opened inside the timed span, so each run's time includes the open;
        // O_DIRECTORY makes a plain file fail here with perror and exit 1.
        const int fd = open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            std::perror(dir.constData());
            return 1;
        }
        FileWalk::Options options;
        options.threads = threads;
        FileWalk walk(options);
        std::unique_ptr<LargestFiles> largest;
        std::unique_ptr<FileTypes> types;
        if (largestOn) largest = std::make_unique<LargestFiles>(limit, mode);
        if (typesOn) types = std::make_unique<FileTypes>(mode);
        // Nothing sets this flag, so each walk runs to its end.
        std::atomic<bool> stop{false};
        QString error;
        if (!walk.Run(fd, dir, largest.get(), types.get(), stop, error)) {
            std::fprintf(stderr, "files_bench: %s\n", qPrintable(error));
            return 1;
        }
        close(fd);
        // Every run overwrites the counts, so the printed numbers come from the last run.
        files = walk.FilesSeen();
        if (types) {
            const FileTypes::Table table = types->Result();
            // Total bytes are the leftover row plus every extension row of the table.
            bytes = table.rest.bytes;
            for (const FileTypes::Row& row : table.extensions)
                bytes += row.bytes;
        }
        if (largest) {
            const std::vector<LargestFiles::File> sorted = largest->Sorted();
            // With no files found, the largest name and size stay as earlier runs left them, empty
            // and 0 at first.
            if (!sorted.empty()) {
                largestName = sorted.front().RelativePath();
                largestSize =
                    mode == SizeMode::Apparent ? sorted.front().apparent : sorted.front().allocated;
            }
        }
        // The time covers the open, building the collectors, the walk and reading their results.
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("files=%llu bytes=%lld largest=%lld %s\n", static_cast<unsigned long long>(files),
                static_cast<long long>(bytes), static_cast<long long>(largestSize),
                largestName.constData());
    // Repeat is at least 1, so the list is not empty; with 4 runs the sorted index 2, the upper
    // middle, is printed. ru_maxrss is the whole process's peak across all runs.
    std::printf("median_ms=%.1f peak_rss_kb=%ld runs=%d\n", times[times.size() / 2],
                usage.ru_maxrss, repeat);
    return 0;
}
