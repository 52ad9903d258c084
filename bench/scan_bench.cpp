// scan_bench [--repeat N] DIR
// Runs the program's own scan (through Core) N times and prints the root's
// totals, the median wall time and the peak resident set size.
#include "core.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {
int usage() {
    std::fprintf(stderr, "usage: scan_bench [--repeat N] DIR\n");
    return 2;
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int repeat = 5;
    QString dirPath;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--repeat") && i + 1 < args.size()) {
            bool ok = false;
            repeat = args[++i].toInt(&ok);
            if (!ok || repeat < 1) return usage();
        } else if (dirPath.isEmpty()) {
            dirPath = args[i];
        } else {
            return usage();
        }
    }
    if (dirPath.isEmpty()) return usage();

    Core core;
    QEventLoop loop;
    QObject::connect(&core, &Core::signalReloadTree, &loop, &QEventLoop::quit);
    QObject::connect(&core, &Core::signalTerminateThread, &loop, &QEventLoop::quit);

    std::vector<qint64> times;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!core.SetMainDir(QDir(dirPath))) {
            std::fprintf(stderr, "scan_bench: no such folder: %s\n", qPrintable(dirPath));
            return 1;
        }
        loop.exec();
        times.push_back(timer.elapsed());
        std::fprintf(stderr, "run %d: %lld ms\n", i + 1, static_cast<long long>(times.back()));
    }
    std::sort(times.begin(), times.end());
    const qint64 median = times[times.size() / 2];

    qint64 bytes = 0;
    unsigned files = 0, dirs = 0;
    if (auto root = core.GetTree()) {
        bytes = root->GetTotalSize();
        files = root->GetTotalFiles();
        dirs = root->GetTotalDirs();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("bytes=%lld files=%u dirs=%u median_ms=%lld peak_rss_kb=%ld\n",
                static_cast<long long>(bytes), files, dirs, static_cast<long long>(median),
                usage.ru_maxrss);
    return 0;
}
