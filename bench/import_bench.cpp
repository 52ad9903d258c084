// import_bench [--repeat N] FILE
// Reads an ncdu JSON export into the program's tree N times (as the window's
// Open Scan does, without the window) and prints the root's totals, the
// median wall time and the peak resident set size.
#include "file_system_entry.h"
#include "ncdu_tree_builder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int repeat = 1;
    if (args.size() == 3 && args[0] == QLatin1String("--repeat")) {
        repeat = std::max(1, args[1].toInt());
        args = args.mid(2);
    }
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: import_bench [--repeat N] FILE\n");
        return 2;
    }
    std::vector<qint64> times;
    NcduTreeBuilder::Result last;
    for (int i = 0; i < repeat; ++i) {
        last = {}; // the previous tree goes first, as the window lets it go
        QElapsedTimer timer;
        timer.start();
        QFile file(args[0]);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "import_bench: cannot read %s\n", qPrintable(args[0]));
            return 1;
        }
        last = NcduTreeBuilder::Read(file);
        times.push_back(timer.elapsed());
        if (!last.tree) {
            std::fprintf(stderr, "import_bench: %s\n", qPrintable(last.error));
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("bytes=%lld files=%u dirs=%u median_ms=%lld peak_rss_kb=%ld\n",
                static_cast<long long>(last.tree->GetTotalSize()), last.tree->GetTotalFiles(),
                last.tree->GetTotalDirs(), static_cast<long long>(times[times.size() / 2]),
                usage.ru_maxrss);
    return 0;
}
