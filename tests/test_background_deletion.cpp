// Deleting a large folder from the window: the removal runs beside the event
// loop, shows its progress after half a second, stops on Cancel or Exit
// between two entries, and greys the slice only once it has finished.

#include "background_removal.h"
#include "file_system_entry.h"
#include "fixture_tree.h"
#include "main_window_probe.h"

#include <QAbstractButton>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace window_test;

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 1000;
constexpr int kFiles = kFolders * kFilesPerFolder;
// Enough that its removal outlasts the half second before the progress shows,
// on a tmpfs too.
constexpr int kLargeFolders = 300;
constexpr int kLargeFiles = kLargeFolders * kFilesPerFolder;
const QColor grey(120, 120, 120, 255);

// `root`/big holds files of one byte, kFilesPerFolder in each of `folders` sub-folders,
// made with plain system calls (Qt's file classes would take far longer);
// `root`/keep holds one file.
bool makeBigTree(const QString& root, int folders = kFolders) {
    const QByteArray big = QFile::encodeName(root) + "/big";
    if (mkdir(big.constData(), 0755) != 0) return false;
    for (int d = 0; d < folders; ++d) {
        const QByteArray folder = big + "/d" + QByteArray::number(d);
        if (mkdir(folder.constData(), 0755) != 0) return false;
        const int dirFd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0) return false;
        for (int f = 0; f < kFilesPerFolder; ++f) {
            const int fd = openat(dirFd, QByteArray::number(f).constData(),
                                  O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0 || write(fd, "x", 1) != 1) return false;
            close(fd);
        }
        close(dirFd);
    }
    QDir().mkpath(root + QStringLiteral("/keep"));
    QFile keep(root + QStringLiteral("/keep/f"));
    return keep.open(QIODevice::WriteOnly) && keep.write("0123456789") == 10;
}

// Regular files left below `path`.
int filesLeft(const QString& path) {
    int n = 0;
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

QColor colourOf(MainWindowProbe& probe, const QString& name) {
    const QList<Row> rows = rowsOf(probe.model()); // findRow points into it
    const Row* row = findRow(rows, name);
    return row ? row->color : QColor();
}

} // namespace

class TestBackgroundDeletion : public QObject {
    Q_OBJECT

private slots:
    void largeFolderGoesWhileTheWindowKeepsWorking();
    void cancelStopsBetweenEntries();
    void secondRemovalWaitsForTheFirst();
    void closingTheWindowStopsTheRemoval();
    // Last: File -> Exit asks every event loop to end, later ones included.
    void exitDuringTheRemovalStopsIt();
};

void TestBackgroundDeletion::largeFolderGoesWhileTheWindowKeepsWorking() {
    QTemporaryDir dir(fixture::scratchTemplate());
    QVERIFY(makeBigTree(dir.path(), kLargeFolders));
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(dir.path()));
    const QColor colour = colourOf(probe, QStringLiteral("big"));
    QVERIFY(colour.isValid() && colour != grey);

    // A timer of the GUI thread, and what the window shows while it ticks.
    int ticks = 0;
    bool greyWhileRunning = false, controlsWhileRunning = false;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] {
        if (!probe.removalRunning()) return;
        ++ticks;
        greyWhileRunning |= colourOf(probe, QStringLiteral("big")) == grey;
        controlsWhileRunning |= probe.ui().StartButton->isEnabled() || probe.view()->isEnabled();
    });
    ticker.start(10);

    QString title, label;
    int maximum = -1, shownValue = -1;
    QElapsedTimer sinceYes;
    qint64 shownAt = -1;
    ModalDriver boxes([&](QWidget* modal) {
        qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click();
        sinceYes.start();
    });
    // The progress dialog, looked at as soon as it shows and once more a
    // little later, when its counts have moved.
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, [&] {
        auto* progress = window.findChild<QProgressDialog*>();
        if (!progress || !progress->isVisible()) return;
        if (shownAt < 0) {
            shownAt = sinceYes.elapsed();
            title = progress->windowTitle();
            maximum = progress->maximum();
        } else if (sinceYes.elapsed() > shownAt + 150 && label.isEmpty()) {
            label = progress->labelText();
            shownValue = progress->value();
        }
    });
    watcher.start(5);
    emit probe.view()->DeleteFolder(QStringLiteral("big"));
    QVERIFY(probe.waitForRemoval());
    const qint64 took = sinceYes.elapsed();

    QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/big")));
    QCOMPARE(QFileInfo(dir.path() + QStringLiteral("/keep/f")).size(), 10);
    QCOMPARE(colourOf(probe, QStringLiteral("big")), grey);
    QVERIFY(!Core::Instance()->GetEntry({QStringLiteral("big")})->isValid());
    QVERIFY(probe.ui().StartButton->isEnabled() && probe.view()->isEnabled());
    QVERIFY(!greyWhileRunning);
    QVERIFY(!controlsWhileRunning);
    // The event loop ran all along: a removal on the GUI thread lets no tick through.
    qInfo("removal of %d files took %lld ms, %d ticks of 10 ms", kLargeFiles, took, ticks);
    QVERIFY2(ticks >= took / 10 / 4, qPrintable(QString::number(ticks)));
    // The progress shows after half a second, and only then.
    if (took > 800) QVERIFY(shownAt >= 0);
    if (shownAt >= 0) {
        QVERIFY2(shownAt >= 450, qPrintable(QString::number(shownAt)));
        QCOMPARE(title, QStringLiteral("Deleting"));
        QCOMPARE(maximum, kLargeFiles);
        if (!label.isEmpty()) {
            QVERIFY2(label.startsWith(QStringLiteral("big\nFiles removed: ")), qPrintable(label));
            QVERIFY2(label.endsWith(QStringLiteral(" of 300,000")), qPrintable(label));
            QVERIFY(shownValue > 0);
        }
    }
    QCOMPARE(boxes.seen, 1); // no error box
}

void TestBackgroundDeletion::cancelStopsBetweenEntries() {
    QTemporaryDir dir(fixture::scratchTemplate());
    QVERIFY(makeBigTree(dir.path()));
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(dir.path()));

    // Cancel as soon as a few files have gone, whether or not the dialog
    // shows yet: its Cancel is what the user presses.
    bool cancelled = false;
    QTimer canceller;
    connect(&canceller, &QTimer::timeout, [&] {
        auto* progress = window.findChild<QProgressDialog*>();
        if (cancelled || !progress || progress->value() < 1000) return;
        cancelled = true;
        progress->findChild<QPushButton*>()->click();
    });
    canceller.start(5);
    ModalDriver boxes([](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) box->button(QMessageBox::Yes)->click();
    });
    emit probe.view()->DeleteFolder(QStringLiteral("big"));
    QVERIFY(probe.waitForRemoval());

    QVERIFY(cancelled);
    QVERIFY(!window.findChild<QProgressDialog*>());
    // What was removed stays removed; the rest is whole; the folder is still there.
    const int left = filesLeft(dir.path() + QStringLiteral("/big"));
    QVERIFY2(left > 0 && left < kFiles - 999, qPrintable(QString::number(left)));
    QVERIFY(QFileInfo(dir.path() + QStringLiteral("/big")).isDir());
    // It is counted again: the chart shows what is left, in colour, where the user was.
    QVERIFY(probe.waitForIdle());
    QCOMPARE(MainWindowProbe::differenceFromFreshScan(), QString());
    QCOMPARE(Core::Instance()->GetEntry({QStringLiteral("big")})->GetTotalFiles(), unsigned(left));
    QVERIFY(Core::Instance()->GetEntry({QStringLiteral("big")})->isValid());
    QVERIFY(colourOf(probe, QStringLiteral("big")) != grey);
    QVERIFY(probe.history().isEmpty());
    QTest::qWait(200);
    QCOMPARE(filesLeft(dir.path() + QStringLiteral("/big")), left); // it really stopped
}

void TestBackgroundDeletion::exitDuringTheRemovalStopsIt() {
    QTemporaryDir dir(fixture::scratchTemplate());
    QVERIFY(makeBigTree(dir.path(), 50));
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(dir.path()));
    ModalDriver boxes([](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) box->button(QMessageBox::Yes)->click();
    });
    emit probe.view()->DeleteFolder(QStringLiteral("big"));
    QVERIFY(probe.removalRunning());
    auto* removal = window.findChild<BackgroundRemoval*>();
    QTRY_VERIFY(removal->Removed() > 0);

    // The dialog leaves the window free: File → Exit and the close button work.
    auto* progress = window.findChild<QProgressDialog*>();
    QVERIFY(progress);
    QCOMPARE(progress->windowModality(), Qt::NonModal);
    probe.ui().actionExit_2->trigger();
    QVERIFY(!probe.removalRunning());
    const int left = filesLeft(dir.path() + QStringLiteral("/big"));
    QVERIFY(left > 0);
    QTest::qWait(200);
    QCOMPARE(filesLeft(dir.path() + QStringLiteral("/big")), left);
}

void TestBackgroundDeletion::secondRemovalWaitsForTheFirst() {
    QTemporaryDir dir(fixture::scratchTemplate());
    QVERIFY(makeBigTree(dir.path(), 50));
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(dir.path()));
    int questions = 0;
    ModalDriver boxes([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            ++questions;
            box->button(QMessageBox::Yes)->click();
        }
    });
    emit probe.view()->DeleteFolder(QStringLiteral("big"));
    QVERIFY(probe.removalRunning());
    emit probe.view()->DeleteFolder(QStringLiteral("keep"));
    emit probe.view()->TrashFolder(QStringLiteral("keep"));
    QVERIFY(probe.waitForRemoval());
    QCOMPARE(questions, 1);
    QVERIFY(QFileInfo::exists(dir.path() + QStringLiteral("/keep/f")));
}

void TestBackgroundDeletion::closingTheWindowStopsTheRemoval() {
    QTemporaryDir dir(fixture::scratchTemplate());
    QVERIFY(makeBigTree(dir.path(), 50));
    auto window = std::make_unique<MainWindow>();
    MainWindowProbe probe(*window);
    window->show();
    QVERIFY(probe.scan(dir.path()));
    ModalDriver boxes([](QWidget* modal) {
        qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click();
    });
    emit probe.view()->DeleteFolder(QStringLiteral("big"));
    auto* removal = window->findChild<BackgroundRemoval*>();
    QTRY_VERIFY(removal->Removed() > 0);
    // The window closes, and goes, as at the end of the program.
    QVERIFY(window->close());
    window.reset();
    const int left = filesLeft(dir.path() + QStringLiteral("/big"));
    QVERIFY(left > 0);
    QTest::qWait(200);
    QCOMPARE(filesLeft(dir.path() + QStringLiteral("/big")), left);
}

int main(int argc, char** argv) {
    return window_test::runIsolated<TestBackgroundDeletion>(argc, argv);
}

#include "test_background_deletion.moc"
