// scan_bench [--repeat N] [--threads N] [--cancel-after MS] [--disk-usage]
//            [--one-file-system | -x] DIR
// Runs the program's own scan (through Core) N times and prints the root's
// totals, how many folders it could not read, the median wall time and the peak resident set size.
// With
// --cancel-after, each run is cancelled MS milliseconds after its start and
// the time CancelScan takes to return is printed instead. --disk-usage prints
// the allocated bytes (as du -sB1) instead of the apparent ones;
// --one-file-system stays on DIR's file system (as du -x).
#include "core.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: scan_bench [--repeat N] [--threads N] [--cancel-after MS] [--disk-usage]\n"
                 "                  [--one-file-system | -x] [--exclude PATTERN]... DIR\n");
    return 2;
}

template <typename T> T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Starts a scan, cancels it after `afterMs`, returns how long CancelScan took
// in milliseconds, or -1 if the scan had ended before.
double cancelOnce(Core& core, const QDir& dir, int afterMs) {
    QEventLoop loop;
    bool ended = false;
    double cancelMs = -1;
    auto finished = QObject::connect(&core, &Core::signalReloadTree, &loop, [&] {
        ended = true;
        loop.quit();
    });
    if (!core.SetMainDir(dir)) return -1;
    QTimer::singleShot(afterMs, &loop, [&] {
        if (!ended) {
            QElapsedTimer t;
            t.start();
            core.CancelScan();
            cancelMs = t.nsecsElapsed() / 1e6;
        }
        loop.quit();
    });
    loop.exec();
    QObject::disconnect(finished);
    return cancelMs;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int repeat = 5;
    int cancelAfter = -1;
    SizeMode mode = SizeMode::Apparent;
    bool oneFileSystem = false;
    QList<QByteArray> excludes;
    QString dirPath;
    for (int i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        bool ok = true;
        if (args[i] == QLatin1String("--repeat") && hasValue) {
            repeat = args[++i].toInt(&ok);
            ok = ok && repeat >= 1;
        } else if (args[i] == QLatin1String("--threads") && hasValue) {
            const int threads = args[++i].toInt(&ok);
            ok = ok && threads >= 1;
            qputenv("VENDRIAL_SCAN_THREADS", QByteArray::number(threads));
        } else if (args[i] == QLatin1String("--cancel-after") && hasValue) {
            cancelAfter = args[++i].toInt(&ok);
            ok = ok && cancelAfter >= 0;
        } else if (args[i] == QLatin1String("--disk-usage")) {
            mode = SizeMode::Allocated;
        } else if (args[i] == QLatin1String("--exclude") && hasValue) {
            excludes.append(QFile::encodeName(args[++i]));
        } else if (args[i] == QLatin1String("--one-file-system") ||
                   args[i] == QLatin1String("-x")) {
            oneFileSystem = true;
        } else if (dirPath.isEmpty()) {
            dirPath = args[i];
        } else {
            ok = false;
        }
        if (!ok) return usage();
    }
    if (dirPath.isEmpty()) return usage();
    if (!QDir(dirPath).exists()) {
        std::fprintf(stderr, "scan_bench: no such folder: %s\n", qPrintable(dirPath));
        return 1;
    }

    Core core;
    core.SetOneFileSystem(oneFileSystem);
    core.SetExcludes(ExcludeRules(excludes, false));
    if (cancelAfter >= 0) {
        std::vector<double> times;
        for (int i = 0; i < repeat; ++i) {
            const double ms = cancelOnce(core, QDir(dirPath), cancelAfter);
            if (ms < 0) {
                std::fprintf(stderr, "scan_bench: the scan ended before %d ms\n", cancelAfter);
                return 1;
            }
            times.push_back(ms);
            std::fprintf(stderr, "run %d: CancelScan took %.2f ms\n", i + 1, ms);
        }
        std::printf("cancel_after_ms=%d cancel_median_ms=%.2f cancel_max_ms=%.2f\n", cancelAfter,
                    median(times), *std::max_element(times.begin(), times.end()));
        return 0;
    }

    QEventLoop loop;
    QString failure; // a scan that could not go on is no result: never printed as zeros
    QObject::connect(&core, &Core::signalScanFailed,
                     [&](const QString& reason) { failure = reason; });
    QObject::connect(&core, &Core::signalReloadTree, &loop, &QEventLoop::quit);
    QObject::connect(&core, &Core::signalTerminateThread, &loop, &QEventLoop::quit);
    std::vector<qint64> times;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer timer;
        timer.start();
        core.SetMainDir(QDir(dirPath));
        loop.exec();
        times.push_back(timer.elapsed());
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "scan_bench: the scan failed: %s\n", qPrintable(failure));
            return 1;
        }
        std::fprintf(stderr, "run %d: %lld ms\n", i + 1, static_cast<long long>(times.back()));
    }

    qint64 bytes = 0;
    unsigned files = 0, dirs = 0, unreadable = 0;
    quint64 excludedFolders = 0, excludedFiles = 0;
    if (auto root = core.GetTree()) {
        bytes = root->GetTotalSize(mode);
        files = root->GetTotalFiles();
        dirs = root->GetTotalDirs();
        unreadable = root->GetUnreadableDirs();
        excludedFolders = root->ExcludedFolders();
        excludedFiles = root->ExcludedFiles();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("bytes=%lld files=%u dirs=%u unreadable=%u excluded_folders=%llu "
                "excluded_files=%llu median_ms=%lld peak_rss_kb=%ld\n",
                static_cast<long long>(bytes), files, dirs, unreadable,
                static_cast<unsigned long long>(excludedFolders),
                static_cast<unsigned long long>(excludedFiles),
                static_cast<long long>(median(times)), usage.ru_maxrss);
    return 0;
}
