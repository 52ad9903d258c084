// The controller under many scans that are cancelled, finished or abandoned
// at random moments: every round must end in exactly one of the documented
// ways, with exact totals, and nothing of an old scan may leak into a new one.
//
// The seed is printed; set VENDRIAL_STRESS_SEED to replay a run.
#include "core.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>
#include <limits>
#include <memory>

namespace {

struct Totals {
    qint64 bytes = 0;
    unsigned files = 0;
    unsigned dirs = 0;
};

// Records the end-of-scan signals of one controller, in order.
struct Recorder {
    QStringList events;
    void attach(Core* core) {
        QObject::connect(core, &Core::signalReloadTree, core, [this] { events << "reload"; });
        QObject::connect(core, &Core::signalEmptyFolder, core, [this] { events << "empty"; });
        QObject::connect(core, &Core::signalTerminateThread, core,
                         [this] { events << "terminate"; });
    }
};

const QStringList kReload{"reload"};
const QStringList kEmpty{"empty", "terminate"};
const QStringList kCancelled{"terminate"};

bool ended(const QStringList& events) {
    return events == kReload || events == kEmpty;
}

} // namespace

class TestCoreStress : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void randomStartCancelAndDestroy();

private:
    void makeTree();
    void checkTree(const QSharedPointer<FileSystemEntry>& tree, const QString& where);

    std::unique_ptr<QTemporaryDir> tmp;
    QString big;   // about 20,000 folders
    QString part;  // one branch of big
    QString empty; // folders and empty files only
    QHash<QString, Totals> expected;
    qint64 fullScanMs = 0;
};

// root/big/dI/eJ/fK: 20 x 50 x 20 folders, one sparse file in every eJ.
void TestCoreStress::makeTree() {
    // In memory where the machine offers it: removing 20,000 folders from a
    // disk mounted with discard takes half a minute.
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    tmp = shm.isDir() && shm.isWritable()
              ? std::make_unique<QTemporaryDir>(shm.filePath() + "/vendrial-stress-XXXXXX")
              : std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    const QString root = tmp->path();
    big = root + "/big";
    part = big + "/d3";
    empty = root + "/empty";
    Totals all, branch;
    for (int i = 0; i < 20; ++i) {
        Totals& mine = i == 3 ? branch : all;
        const QString d = QStringLiteral("%1/d%2").arg(big).arg(i);
        for (int j = 0; j < 50; ++j) {
            const QString e = QStringLiteral("%1/e%2").arg(d).arg(j);
            for (int k = 0; k < 20; ++k)
                QVERIFY(QDir().mkpath(QStringLiteral("%1/f%2").arg(e).arg(k)));
            QFile f(e + "/data");
            QVERIFY(f.open(QIODevice::WriteOnly));
            const qint64 size = 1 + (i * 50 + j) * 7919 % 100000;
            QVERIFY(f.resize(size));
            mine.bytes += size;
            mine.files += 1;
            mine.dirs += 1 + 20;
        }
    }
    expected[part] = branch;
    all.bytes += branch.bytes;
    all.files += branch.files;
    all.dirs += branch.dirs + 20; // the dI folders
    QFile hidden(big + "/.hidden");
    QVERIFY(hidden.open(QIODevice::WriteOnly));
    QVERIFY(hidden.resize(3));
    all.bytes += 3;
    all.files += 1;
    expected[big] = all;

    QVERIFY(QDir().mkpath(empty + "/a/b"));
    QVERIFY(QDir().mkpath(empty + "/c"));
    QFile zero(empty + "/a/zero");
    QVERIFY(zero.open(QIODevice::WriteOnly));
}

// A current tree is always a complete scan of one of the fixture folders.
void TestCoreStress::checkTree(const QSharedPointer<FileSystemEntry>& tree, const QString& where) {
    QVERIFY2(tree, qPrintable(where));
    const QString dir = tree->GetDir().path();
    QVERIFY2(expected.contains(dir), qPrintable(where + ": tree of " + dir));
    const Totals want = expected.value(dir);
    QCOMPARE(tree->GetTotalSize(), want.bytes);
    QCOMPARE(tree->GetTotalFiles(), want.files);
    QCOMPARE(tree->GetTotalDirs(), want.dirs);
}

void TestCoreStress::initTestCase() {
    QElapsedTimer made;
    made.start();
    makeTree();
    qInfo("fixture: %u folders made in %lld ms", expected[big].dirs, made.elapsed());

    // One uninterrupted scan sets the time scale of the random moments.
    Core core;
    Recorder rec;
    rec.attach(&core);
    QElapsedTimer t;
    t.start();
    QVERIFY(core.SetMainDir(QDir(big)));
    QTRY_VERIFY_WITH_TIMEOUT(!rec.events.isEmpty(), 120000);
    fullScanMs = qMax<qint64>(t.elapsed(), 1);
    QCOMPARE(rec.events, kReload);
    checkTree(core.GetTree(), QStringLiteral("full scan"));
    qInfo("full scan of the fixture: %lld ms", fullScanMs);
}

void TestCoreStress::randomStartCancelAndDestroy() {
    bool ok = false;
    const quint32 envSeed = qEnvironmentVariableIntValue("VENDRIAL_STRESS_SEED", &ok);
    const quint32 seed = ok ? envSeed : QRandomGenerator::global()->generate();
    qInfo("seed %u (replay with VENDRIAL_STRESS_SEED=%u)", seed, seed);
    QRandomGenerator rng(seed);

    auto core = std::make_unique<Core>();
    auto rec = std::make_unique<Recorder>();
    rec->attach(core.get());
    QSharedPointer<FileSystemEntry> previous; // what the current controller shows
    int finished = 0, cancelled = 0, emptied = 0, destroyed = 0;

    for (int round = 0; round < 200; ++round) {
        const QString where = QStringLiteral("round %1 (seed %2)").arg(round).arg(seed);
        const int pick = rng.bounded(10);
        const QString target = pick < 4 ? big : pick < 8 ? part : empty;
        // From at once to past the end of a full scan of big: a third of the
        // rounds stop at once, where a walk is most fragile; one in ten only
        // once the end has been handled; the others spread evenly over the
        // orders of magnitude from 10 us up.
        const double longest = std::log(fullScanMs * 1200.0);
        const double lnDelay = std::log(10.0) + rng.generateDouble() * (longest - std::log(10.0));
        const int moment = rng.bounded(30);
        const bool afterEnd = moment < 3;
        const qint64 delayUs = afterEnd      ? std::numeric_limits<qint64>::max()
                               : moment < 13 ? 0
                                             : qint64(std::exp(lnDelay));
        // Else the finish stays queued while we wait.
        const bool pumpEvents = afterEnd || rng.bounded(2) == 0;
        const bool destroy = rng.bounded(10) == 0;

        rec->events.clear();
        QVERIFY2(core->SetMainDir(QDir(target)), qPrintable(where));
        QCOMPARE(core->GetTree(), previous); // the old tree stays during the walk

        QElapsedTimer waited;
        waited.start();
        if (afterEnd) {
            QTRY_VERIFY2_WITH_TIMEOUT(!rec->events.isEmpty(), qPrintable(where), 60000);
        } else if (pumpEvents) {
            while (waited.nsecsElapsed() / 1000 < delayUs && rec->events.isEmpty()) {
                QCoreApplication::processEvents();
                core->GetStatus()->GetStatusText(); // the GUI's poll, racing the walk
            }
        } else {
            QThread::usleep(delayUs);
        }
        const QStringList beforeStop = rec->events;

        if (destroy) {
            // The window closed mid-walk: no cancel, the controller just goes.
            QVERIFY2(beforeStop.isEmpty() || ended(beforeStop), qPrintable(where));
            const QSharedPointer<FileSystemEntry> kept = core->GetTree();
            core.reset();
            ++destroyed;
            QCoreApplication::processEvents(); // a queued finish must find nothing
            QCOMPARE(rec->events, beforeStop);
            // A tree someone still holds outlives its controller, complete.
            if (kept) checkTree(kept, where);
            core = std::make_unique<Core>();
            rec = std::make_unique<Recorder>();
            rec->attach(core.get());
            previous.clear();
            continue;
        }

        core->CancelScan();
        const QStringList afterCancel = rec->events;
        if (!beforeStop.isEmpty()) {
            // Handled before the cancel: the cancel finds nothing to stop.
            QVERIFY2(ended(beforeStop), qPrintable(where + ": " + beforeStop.join(',')));
            QCOMPARE(afterCancel, beforeStop);
        } else if (!afterCancel.isEmpty()) {
            QVERIFY2(afterCancel == kCancelled, qPrintable(where + ": " + afterCancel.join(',')));
        } else {
            // The walk had ended but its finish was still queued: it is delivered.
            QTRY_VERIFY2_WITH_TIMEOUT(!rec->events.isEmpty(), qPrintable(where), 60000);
            QVERIFY2(ended(rec->events), qPrintable(where + ": " + rec->events.join(',')));
        }
        const QStringList outcome = rec->events;

        if (outcome == kReload) {
            ++finished;
            QVERIFY2(core->GetTree() != previous, qPrintable(where));
            QCOMPARE(core->GetTree()->GetDir().path(), target);
            checkTree(core->GetTree(), where);
            QCOMPARE(core->GetEntry({}), core->GetTree().data());
            previous = core->GetTree();
        } else {
            outcome == kEmpty ? ++emptied : ++cancelled;
            QVERIFY2(outcome != kEmpty || target == empty, qPrintable(where));
            QCOMPARE(core->GetTree(), previous);
            if (previous) checkTree(previous, where);
        }

        // Some rounds let any stale finish arrive before the next scan, the
        // others leave it queued across the next SetMainDir.
        if (rng.bounded(2) == 0) {
            QCoreApplication::processEvents();
            QCOMPARE(rec->events, outcome);
        }
    }
    qInfo("finished %d, cancelled %d, empty %d, destroyed %d", finished, cancelled, emptied,
          destroyed);
    // A run that never reached one of the endings proves little; the time scale
    // comes from a measured scan, so each shows up for every seed in practice.
    QVERIFY(finished > 0);
    QVERIFY(cancelled > 0);
    QVERIFY(destroyed > 0);

    // Idle again: no status ticks and no late end signal.
    QSignalSpy ticks(core.get(), &Core::signalUpdateStatus);
    rec->events.clear();
    QTest::qWait(250);
    QCOMPARE(ticks.count(), 0);
    QVERIFY(rec->events.isEmpty());
}

QTEST_GUILESS_MAIN(TestCoreStress)
#include "test_core_stress.moc"
