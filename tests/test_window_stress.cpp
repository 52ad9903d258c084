// The program's window under abrupt ends: each round is a child process that
// opens the main window, starts a scan and, at a random moment, closes the
// window or chooses File -> Exit. The process must end by itself with exit
// code 0 (the sanitizer builds turn any report into another code).
//
// The seed is printed; set VENDRIAL_STRESS_SEED to replay a run.
#include "core.h"
#include "main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

const char* const kChild = "VENDRIAL_WINDOW_STRESS_CHILD";

// How a round ends the program.
enum class Ending {
    CloseWindow, // the event loop ends with the last window; start-up code runs on
    FileExit,    // File -> Exit: cancels the scan, then quits
    CloseBare,   // as CloseWindow, but main returns without cancelling: the
                 // controller's own teardown at exit must stop the walk
};

// What the child is told, through its environment.
struct Round {
    QString folder;
    int delayMs = 0; // after Start; negative: in the same event as Start
    Ending ending = Ending::CloseWindow;
};

// Exit is the File menu's last item.
QAction* exitAction(QMenu* fileMenu) {
    const QList<QAction*> actions = fileMenu->actions();
    for (auto it = actions.rbegin(); it != actions.rend(); ++it)
        if (!(*it)->isSeparator() && !(*it)->menu()) return *it;
    return nullptr;
}

// The child: the program's own start-up, then the round's ending. Exit codes
// other than the event loop's say which step went wrong: 101 a control is
// missing, 102 Start did not start a scan, 103 File -> Exit did not quit.
int runChild(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vendrial"));
    QCoreApplication::setOrganizationName(QStringLiteral("Morvane-Software"));
    const QString folder = qEnvironmentVariable("VENDRIAL_STRESS_FOLDER");
    const int delayMs = qEnvironmentVariableIntValue("VENDRIAL_STRESS_DELAY_MS");
    const auto ending = Ending(qEnvironmentVariableIntValue("VENDRIAL_STRESS_ENDING"));

    int code = 0;
    {
        MainWindow window(nullptr);
        window.show();
        auto* folderButton =
            window.findChild<QAbstractButton*>(QStringLiteral("DirectoryLinkButton"));
        auto* start = window.findChild<QAbstractButton*>(QStringLiteral("StartButton"));
        auto* fileMenu = window.findChild<QMenu*>(QStringLiteral("menuFile"));
        QAction* exit = fileMenu ? exitAction(fileMenu) : nullptr;
        if (!folderButton || !start || !exit) return 101;
        window.ChooseFolder(folder);

        auto end = [&] {
            if (ending != Ending::FileExit) {
                window.close();
                return;
            }
            exit->trigger();
            // The loop should be ending now; if it still runs after this, Exit did not quit.
            QTimer::singleShot(20000, &window, [] { QCoreApplication::exit(103); });
        };
        bool started = false;
        QTimer::singleShot(0, &window, [&] {
            start->click();
            started = !start->isEnabled(); // the window went into its scanning state
            if (delayMs < 0)
                end();
            else
                QTimer::singleShot(delayMs, Qt::PreciseTimer, &window, end);
        });
        code = app.exec();
        if (!started) return 102;
    }
    // As the program's main does after its event loop.
    if (ending != Ending::CloseBare) Core::Instance()->CancelScan();
    return code;
}

} // namespace

class TestWindowStress : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startThenCloseOrExitAtRandom();

private:
    std::unique_ptr<QTemporaryDir> tree;
    QTemporaryDir config;
    qint64 scanMs = 0;
};

void TestWindowStress::initTestCase() {
    // In memory where possible: a big tree is slow to remove from some disks.
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    tree = shm.isDir() && shm.isWritable()
               ? std::make_unique<QTemporaryDir>(shm.filePath() + "/vendrial-window-XXXXXX")
               : std::make_unique<QTemporaryDir>();
    QVERIFY(tree->isValid() && config.isValid());
    for (int i = 0; i < 40; ++i) {
        for (int j = 0; j < 100; ++j) {
            const QString dir = QStringLiteral("%1/d%2/e%3").arg(tree->path()).arg(i).arg(j);
            QVERIFY(QDir().mkpath(dir));
            if (j % 10 == 0) {
                QFile f(dir + "/data");
                QVERIFY(f.open(QIODevice::WriteOnly));
                QVERIFY(f.resize(1 + i * 100 + j));
            }
        }
    }
    // The random moments spread over one scan of this tree.
    Core core;
    QSignalSpy done(&core, &Core::signalReloadTree);
    QElapsedTimer t;
    t.start();
    QVERIFY(core.SetMainDir(QDir(tree->path())));
    QVERIFY(done.wait(60000));
    scanMs = qMax<qint64>(t.elapsed(), 1);
    qInfo("one scan of the %u-folder tree: %lld ms", core.GetTree()->GetTotalDirs(), scanMs);
}

void TestWindowStress::startThenCloseOrExitAtRandom() {
    bool ok = false;
    const quint32 envSeed = qEnvironmentVariableIntValue("VENDRIAL_STRESS_SEED", &ok);
    const quint32 seed = ok ? envSeed : QRandomGenerator::global()->generate();
    qInfo("seed %u (replay with VENDRIAL_STRESS_SEED=%u)", seed, seed);
    QRandomGenerator rng(seed);

    for (int round = 0; round < 20; ++round) {
        Round r;
        r.folder = tree->path();
        r.ending = Ending(rng.bounded(3));
        // A quarter in the very event that starts the scan, the others spread
        // over the orders of magnitude up to past the end of the scan.
        r.delayMs = rng.bounded(4) == 0
                        ? -1
                        : int(std::exp(rng.generateDouble() * std::log(2.0 * scanMs + 1)));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChild, QStringLiteral("1"));
        env.insert(QStringLiteral("VENDRIAL_STRESS_FOLDER"), r.folder);
        env.insert(QStringLiteral("VENDRIAL_STRESS_DELAY_MS"), QString::number(r.delayMs));
        env.insert(QStringLiteral("VENDRIAL_STRESS_ENDING"), QString::number(int(r.ending)));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path()); // not the user's settings
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), config.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        const QString where = QStringLiteral("round %1 (seed %2): ending %3 after %4 ms")
                                  .arg(round)
                                  .arg(seed)
                                  .arg(int(r.ending))
                                  .arg(r.delayMs);
        QVERIFY2(child.waitForStarted(), qPrintable(where));
        const bool ended = child.waitForFinished(60000);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        const QString err = QString::fromLocal8Bit(child.readAllStandardError());
        QVERIFY2(ended, qPrintable(where + ": still running\n" + err));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit,
                 qPrintable(where + ": crashed\n" + err));
        QVERIFY2(
            child.exitCode() == 0,
            qPrintable(where + QStringLiteral(": exit code %1\n").arg(child.exitCode()) + err));
    }
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(kChild)) return runChild(argc, argv);
    QApplication app(argc, argv);
    TestWindowStress test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_stress.moc"
