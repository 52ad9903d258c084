// Scans at the edge of the process's limits: few descriptors, many threads,
// opens that fail for want of descriptors, threads that cannot start. The
// totals are exact, or the scan ends as failed; never a short total.
#include "core.h"
#include "fixture_tree.h"
#include "native_scanner.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// AddressSanitizer maps its shadow memory and fake stacks on demand: a cap on
// the address space makes it abort before the code under test can fail.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceCapWorks = false;
#else
constexpr bool kAddressSpaceCapWorks = true;
#endif

struct Threads {
    explicit Threads(int n) { qputenv("VENDRIAL_SCAN_THREADS", QByteArray::number(n)); }
    ~Threads() { qunsetenv("VENDRIAL_SCAN_THREADS"); }
};

int openFds() {
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                   .size());
}

// Sets one soft resource limit for one scope.
class Limit {
public:
    Limit(int resource, rlim_t value) : resource(resource) {
        getrlimit(resource, &saved);
        rlimit tight = saved;
        tight.rlim_cur = value;
        ok = setrlimit(resource, &tight) == 0;
    }
    ~Limit() { setrlimit(resource, &saved); }
    bool ok = false;

private:
    int resource;
    rlimit saved;
};

struct Ending {
    QStringList events;
    QString reason;
};

// Runs one scan through a controller and records how it ended.
Ending scanWith(Core& core, const QString& root) {
    Ending e;
    QObject ctx;
    QObject::connect(&core, &Core::signalReloadTree, &ctx, [&] { e.events << "reload"; });
    QObject::connect(&core, &Core::signalEmptyFolder, &ctx, [&] { e.events << "empty"; });
    QObject::connect(&core, &Core::signalScanFailed, &ctx, [&](const QString& r) {
        e.events << "failed";
        e.reason = r;
    });
    QObject::connect(&core, &Core::signalTerminateThread, &ctx, [&] { e.events << "terminate"; });
    if (!core.SetMainDir(QDir(root))) return e;
    const auto ended = [&] {
        return e.events.contains("reload") || e.events.contains("terminate");
    };
    if (!QTest::qWaitFor(ended, 30000)) e.events << "no end";
    return e;
}

// Deep, with siblings pending at every level (each one a held descriptor if
// the walk may), and one wide folder.
QString makeTree(const QString& root) {
    QString path = root;
    for (int i = 0; i < 40; ++i) {
        fixture::make(path, {"l1/f=1", "l2/f=2"});
        path += QStringLiteral("/n");
    }
    QStringList wide;
    for (int i = 0; i < 300; ++i)
        fixture::make(root, {QStringLiteral("wide/w%1/g=3").arg(i).toUtf8().constData()});
    return root;
}
constexpr unsigned kDirs = 3 * 40 - 1 + 1 + 300; // no "n" below the last level
constexpr unsigned kFiles = 2 * 40 + 300;
constexpr qint64 kBytes = 3 * 40 + 3 * 300;

// Opens fail with EMFILE as long as `failing` is set, or for the first `failFirst` opens.
class ShortOfDescriptors : public NativeScanner {
public:
    mutable std::atomic<int> failFirst{0};
    std::atomic<bool> failing{false};
    mutable std::atomic<int> refused{0};
    int OpenAt(int dirFd, const char* name) const override {
        if (failing || failFirst.fetch_sub(1) > 0) {
            ++refused;
            errno = EMFILE;
            return -1;
        }
        return NativeScanner::OpenAt(dirFd, name);
    }
};

// The process's address space now, in bytes.
rlim_t addressSpace() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return rlim_t(line.mid(7).trimmed().split(' ')[0].toLongLong()) * 1024;
    return 0;
}

} // namespace

class TestScanLimits : public QObject {
    Q_OBJECT
private slots:
    void fewDescriptorsManyThreads_data();
    void fewDescriptorsManyThreads();
    void openShortOfDescriptorsIsRetried();
    void noDescriptorsFailsTheScan();
    void noDescriptorsToStartFailsTheScan();
    void threadsThatCannotStart();
    void workerThatCannotStart();
};

void TestScanLimits::fewDescriptorsManyThreads_data() {
    QTest::addColumn<int>("nofile");
    QTest::addColumn<int>("threads");
    for (int nofile : {32, 40, 64, 256})
        for (int threads : {1, 2, 8, 64, 256})
            QTest::addRow("nofile %d, %d threads", nofile, threads) << nofile << threads;
}

void TestScanLimits::fewDescriptorsManyThreads() {
    QFETCH(int, nofile);
    QFETCH(int, threads);
    QTemporaryDir tmp;
    makeTree(tmp.path());
    Core core;
    Threads n(threads);
    const int before = openFds();
    QVERIFY2(before + 10 < nofile, "the test process holds too many descriptors already");
    Ending e;
    {
        Limit limit(RLIMIT_NOFILE, rlim_t(nofile));
        QVERIFY(limit.ok);
        e = scanWith(core, tmp.path());
    }
    QCOMPARE(e.events, QStringList{"reload"});
    QCOMPARE(core.GetTree()->GetTotalDirs(), kDirs);
    QCOMPARE(core.GetTree()->GetTotalFiles(), kFiles);
    QCOMPARE(core.GetTree()->GetTotalSize(), kBytes);
    QCOMPARE(core.GetTree()->GetUnreadableDirs(), 0u);
    QCOMPARE(openFds(), before);
}

void TestScanLimits::openShortOfDescriptorsIsRetried() {
    QTemporaryDir tmp;
    makeTree(tmp.path());
    for (int threads : {1, 2, 16}) {
        auto* scanner = new ShortOfDescriptors;
        scanner->failFirst = 40;
        Core core(scanner);
        Threads n(threads);
        const Ending e = scanWith(core, tmp.path());
        QCOMPARE(e.events, QStringList{"reload"});
        QVERIFY(scanner->refused >= 40);
        // No folder was taken for an unreadable one.
        QCOMPARE(core.GetTree()->GetUnreadableDirs(), 0u);
        QCOMPARE(core.GetTree()->GetTotalDirs(), kDirs);
        QCOMPARE(core.GetTree()->GetTotalSize(), kBytes);
    }
}

void TestScanLimits::noDescriptorsFailsTheScan() {
    QTemporaryDir first, second;
    fixture::make(first.path(), {"a/f=10"});
    makeTree(second.path());
    auto* scanner = new ShortOfDescriptors;
    Core core(scanner);
    QCOMPARE(scanWith(core, first.path()).events, QStringList{"reload"});
    const auto previous = core.GetTree();

    scanner->failing = true; // every open of a sub-folder, for good
    const Ending e = scanWith(core, second.path());
    QCOMPARE(e.events, (QStringList{"failed", "terminate"}));
    QCOMPARE(e.reason, qt_error_string(EMFILE));
    QCOMPARE(core.GetTree(), previous);
    QCOMPARE(core.GetTree()->GetTotalSize(), 10);

    // The controller goes on normally afterwards.
    scanner->failing = false;
    QCOMPARE(scanWith(core, second.path()).events, QStringList{"reload"});
    QCOMPARE(core.GetTree()->GetTotalSize(), kBytes);
}

void TestScanLimits::noDescriptorsToStartFailsTheScan() {
    QTemporaryDir tmp;
    fixture::make(tmp.path(), {"a/f=10"});
    Core core;
    Ending e;
    {
        // Room for nothing beyond what is open: the worker could not even
        // make its event dispatcher.
        Limit limit(RLIMIT_NOFILE, rlim_t(openFds() + 2));
        QVERIFY(limit.ok);
        e = scanWith(core, tmp.path());
    }
    QCOMPARE(e.events, (QStringList{"failed", "terminate"}));
    QCOMPARE(e.reason, qt_error_string(EMFILE));
    QVERIFY(core.GetTree().isNull());
    QCOMPARE(scanWith(core, tmp.path()).events, QStringList{"reload"});
}

void TestScanLimits::threadsThatCannotStart() {
    if (!kAddressSpaceCapWorks) QSKIP("an address-space cap aborts AddressSanitizer itself");
    QTemporaryDir tmp;
    makeTree(tmp.path());
    // Address space for the worker's stack and a few more: the other helpers
    // of the 64 cannot start, and the walk goes on without them.
    rlimit stack;
    getrlimit(RLIMIT_STACK, &stack);
    const rlim_t stackBytes = stack.rlim_cur == RLIM_INFINITY ? (8u << 20) : stack.rlim_cur;
    Core core;
    Threads n(64);
    QCOMPARE(scanWith(core, tmp.path()).events, QStringList{"reload"}); // warms up allocations
    Ending some;
    {
        Limit limit(RLIMIT_AS, addressSpace() + 3 * stackBytes + (16u << 20));
        QVERIFY(limit.ok);
        some = scanWith(core, tmp.path());
    }
    QCOMPARE(some.events, QStringList{"reload"});
    QCOMPARE(core.GetTree()->GetTotalDirs(), kDirs);
    QCOMPARE(core.GetTree()->GetTotalSize(), kBytes);
}

// Run in a process of its own, where no thread has ended yet: the C library
// keeps the stacks of ended threads for new ones, which would start anyway.
int workerCannotStart(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    fixture::make(tmp.path(), {"a/f=10"});
    Core core;
    Ending e;
    {
        Limit limit(RLIMIT_AS, addressSpace() + (2u << 20));
        e = scanWith(core, tmp.path());
    }
    std::printf("%s|%d\n", qPrintable(e.events.join(' ')), int(core.GetTree().isNull()));
    return 0;
}

void TestScanLimits::workerThatCannotStart() {
    if (!kAddressSpaceCapWorks) QSKIP("an address-space cap aborts AddressSanitizer itself");
    // Not even the worker: the scan ends as failed, and the controller stays usable.
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--worker-cannot-start")});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.readAllStandardOutput(), QByteArray("failed terminate|1\n"));
}

int main(int argc, char** argv) {
    if (argc == 2 && qstrcmp(argv[1], "--worker-cannot-start") == 0)
        return workerCannotStart(argc, argv);
    QCoreApplication app(argc, argv);
    TestScanLimits test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_scan_limits.moc"
