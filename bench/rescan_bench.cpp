// rescan_bench [--repeat N] DIR SUB[/SUB...] [SUB...]
// Scans DIR through Core, then scans its folder SUB again N times (default
// 20), each time replacing that subtree; several SUBs take turns. Prints the
// peak resident set size after the scan (its record step included), after
// the first rescan and after the last, their ratios to the scan's, and the
// median time of a rescan: repeated rescans must reuse the memory of the
// subtrees they replace.
#include "core.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

long peakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool wait(Core& core, bool rescan) {
    QEventLoop loop;
    bool ok = false;
    auto done = [&] {
        ok = true;
        loop.quit();
    };
    auto a = rescan ? QObject::connect(&core, &Core::signalSubtreeReplaced, &loop, done)
                    : QObject::connect(&core, &Core::signalReloadTree, &loop, done);
    auto b = QObject::connect(&core, &Core::signalTerminateThread, &loop, [&] { loop.quit(); });
    loop.exec();
    QObject::disconnect(a);
    QObject::disconnect(b);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int repeat = 20;
    if (args.size() >= 2 && args[0] == QLatin1String("--repeat")) {
        repeat = std::max(1, args[1].toInt());
        args = args.mid(2);
    }
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: rescan_bench [--repeat N] DIR SUB[/SUB...] [SUB...]\n");
        return 2;
    }
    QList<QVector<QString>> subs;
    for (const QString& arg : args.mid(1))
        subs.append(arg.split(QLatin1Char('/'), Qt::SkipEmptyParts).toVector());
    Core core;
    if (!core.SetMainDir(QDir(args[0])) || !wait(core, false)) {
        std::fprintf(stderr, "the scan of %s gave no tree\n", qPrintable(args[0]));
        return 1;
    }
    // A scan ends with its comparison with the last record, on a thread of
    // its own: part of the scan's peak, not of the first rescan's.
    core.Records().Wait();
    const long afterScan = peakKb();
    long afterFirst = 0;
    std::vector<double> times;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer t;
        t.start();
        const qsizetype turn = i % subs.size();
        if (!core.RescanFolder(subs[turn]) || !wait(core, true)) {
            std::fprintf(stderr, "cannot rescan %s\n", qPrintable(args[1 + turn]));
            return 1;
        }
        times.push_back(t.nsecsElapsed() / 1e6);
        if (i == 0) afterFirst = peakKb();
    }
    const long afterAll = peakKb();
    std::sort(times.begin(), times.end());
    FileSystemEntry* root = core.GetTree().data();
    std::printf("tree: %lld bytes, %u files, %u folders\n", root->GetTotalSize(),
                root->GetTotalFiles(), root->GetTotalDirs());
    std::printf(
        "peak RSS: after the scan %ld KiB, after 1 rescan %ld KiB, after %d rescans %ld KiB\n",
        afterScan, afterFirst, repeat, afterAll);
    std::printf("peak after 1 rescan / after the scan: %.3f\n", double(afterFirst) / afterScan);
    std::printf("peak after %d rescans / after the scan: %.3f\n", repeat,
                double(afterAll) / afterScan);
    std::printf("median rescan: %.1f ms\n", times[times.size() / 2]);
    return 0;
}
