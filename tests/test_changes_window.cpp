// What grew since the last scan, in the window: the remembered scan is the
// baseline of the next one of the same folder, and the chart's rows, the
// status line, the Total line's tooltip and the Changes list say what changed;
// an export chosen with Compare With Scan serves as well; Remember Scans off
// keeps nothing.
#include "changes_dialog.h"
#include "chart_roles.h"
#include "export_walk.h"
#include "fixture_tree.h"
#include "folder_reach.h"
#include "main_window_probe.h"
#include "ncdu_writer.h"
#include "record_store.h"

#include <QFileDialog>
#include <QTreeWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace window_test;

namespace {

const QByteArray kOdd = "bin\xff"; // a name that is not UTF-8

void sized(const QString& root, const QByteArray& name, off_t size) {
    const int fd = open((QFile::encodeName(root) + '/' + name).constData(),
                        O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(ftruncate(fd, size), 0);
    close(fd);
}

void makeBefore(const QString& root) {
    fixture::make(root, {"top=1000", "grow/f=100", "shrink/f=500", "gone/f=30", "gone/sub/f=5",
                         "old-name/f=70", "same/f=10"});
    QCOMPARE(mkdir((QFile::encodeName(root) + '/' + kOdd).constData(), 0755), 0);
    sized(root, kOdd + "/f", 40);
}

// A folder grown, one shrunk, one new, one gone, one renamed, one whose name is not UTF-8.
void change(const QString& root) {
    fixture::make(root, {"grow/g=150", "new/f=20"});
    sized(root, "shrink/f", 200);
    QVERIFY(QDir(root).rename(QStringLiteral("old-name"), QStringLiteral("new-name")));
    QVERIFY(QDir(root + QStringLiteral("/gone")).removeRecursively());
    sized(root, kOdd + "/f", 60);
}

// Each row as "name|size|before" ("new" for a folder that was not there).
QStringList changeRows(QStandardItemModel* model) {
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex label = model->index(r, 0);
        rows << label.data().toString() + QLatin1Char('|') + model->index(r, 1).data().toString() +
                    QLatin1Char('|') +
                    (label.data(ChartRoles::New).toBool()
                         ? QStringLiteral("new")
                         : label.data(ChartRoles::Before).toString());
    }
    return rows;
}

QStringList listRows(const QTreeWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << list->topLevelItem(i)->text(c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

bool waitForComparison() {
    return QTest::qWaitFor([] { return !Core::Instance()->Records().Comparison().isNull(); },
                           30000);
}

const QString kOddShown = QStringLiteral("bin") + QChar(0xDCFF);

// Scans `root` (made as before) until its record is kept, then shows another
// folder, so that the next scan of `root` opens on that record.
bool rememberThenLeave(MainWindowProbe& probe, const QString& root, const QString& other) {
    makeBefore(root);
    fixture::make(other, {"x/f=5"});
    if (!probe.scan(root)) return false;
    Core::Instance()->Records().Wait();
    return probe.scan(other);
}

} // namespace

class TestChangesWindow : public QObject {
    Q_OBJECT
private slots:
    void init() { QSettings().setValue(QStringLiteral("rememberScans"), true); }
    void cleanup() { QSettings().setValue(QStringLiteral("rememberScans"), false); }
    void secondScanShowsWhatChanged();
    void compareWithAnExport();
    void rememberScansOffKeepsNothing();
    void rememberedScanShowsAtOnce();
    void cancelledWalkKeepsTheRecord();
};

void TestChangesWindow::secondScanShowsWhatChanged() {
    QTemporaryDir dir;
    makeBefore(dir.path());
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(dir.path()));
    Core::Instance()->Records().Wait(); // its record is written
    QVERIFY(Core::Instance()->Records().Comparison().isNull());
    QVERIFY(!probe.ui().actionChanges->isEnabled());

    change(dir.path());
    QVERIFY(probe.scan(dir.path()));
    QVERIFY(waitForComparison());
    QCOMPARE(changeRows(probe.model()),
             QStringList({"[[Files]]|1000|1000", "grow|250|100", "shrink|200|500",
                          "new-name|70|new", kOddShown + "|60|40", "new|20|new", "same|10|10"}));
    const QString status = probe.ui().currentPath->text();
    QVERIFY2(status.startsWith(probe.truncated(QDir(dir.path()).absolutePath()) +
                               QStringLiteral(" (since ")) &&
                 status.endsWith(QStringLiteral(": ") + QChar(0x2212) + QStringLiteral("145B)")),
             qPrintable(status));
    QVERIFY2(probe.view()->TotalToolTip().contains(QStringLiteral("3 folders gone since ")),
             qPrintable(probe.view()->TotalToolTip()));

    QVERIFY(probe.ui().actionChanges->isEnabled());
    probe.ui().actionChanges->trigger();
    const QList<ChangesDialog*> open = window.findChildren<ChangesDialog*>();
    QCOMPARE(open.size(), 1);
    const QString minus(QChar(0x2212));
    QCOMPARE(
        listRows(open.first()->List()),
        QStringList({minus + "300|500|200|shrink", "+150|100|250|grow", "+70|new|70|new-name",
                     minus + "70|70|gone|old-name", minus + "35|35|gone|gone",
                     "+20|40|60|" + kOddShown, "+20|new|20|new", minus + "5|5|gone|gone/sub"}));
    // A row leads to its folder; a gone one to the nearest folder still there.
    emit open.first()->List()->itemActivated(open.first()->List()->topLevelItem(1), 0);
    QCOMPARE(probe.history(), QVector<QString>{QStringLiteral("grow")});
    QCOMPARE(changeRows(probe.model()), QStringList({"[[Files]]|250|100"}));
    emit open.first()->List()->itemActivated(open.first()->List()->topLevelItem(7), 0);
    QCOMPARE(probe.history(), QVector<QString>());
}

// An export of the folder as it was, chosen as the baseline.
void TestChangesWindow::compareWithAnExport() {
    QSettings().setValue(QStringLiteral("rememberScans"), false);
    QTemporaryDir dir, saved;
    makeBefore(dir.path());
    const QString file = saved.filePath(QStringLiteral("before.json"));
    {
        const int fd = open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        NcduWriter writer(fd);
        writer.Begin("ncdu", "1.19", 1700000000);
        ExportWalk walk(writer, {});
        QString error;
        QVERIFY(walk.Run(QFile::encodeName(QDir(dir.path()).absolutePath()), error));
        QVERIFY(writer.Finish());
        close(fd);
    }
    change(dir.path());
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(dir.path()));
    Core::Instance()->Records().Wait();
    QVERIFY(Core::Instance()->Records().Comparison().isNull());

    ModalDriver boxes([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        dialog->selectFile(file);
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog checks the choice
    });
    probe.ui().actionCompareWithScan->trigger();
    QVERIFY(waitForComparison());
    QVERIFY(probe.waitForIdle());
    QCOMPARE(changeRows(probe.model()),
             QStringList({"[[Files]]|1000|1000", "grow|250|100", "shrink|200|500",
                          "new-name|70|new", kOddShown + "|60|40", "new|20|new", "same|10|10"}));
}

void TestChangesWindow::rememberScansOffKeepsNothing() {
    QTemporaryDir dir;
    makeBefore(dir.path());
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.ui().actionRememberScans->isChecked());
    probe.ui().actionRememberScans->trigger();
    QVERIFY(!QSettings().value(QStringLiteral("rememberScans")).toBool());
    QVERIFY(probe.scan(dir.path()));
    QVERIFY(probe.scan(dir.path()));
    Core::Instance()->Records().Wait();
    const RecordStore store(Core::Instance()->Records().Folder());
    QCOMPARE(store.Records(Core::Instance()->GetTree()->GetNativePath()).size(), 0);
    QVERIFY(Core::Instance()->Records().Comparison().isNull());
}

// A scan of a folder with a record starts on the record's chart: it can be
// looked through, nothing on disk is acted on, and when the walk ends the fresh
// tree takes its place where the user was.
void TestChangesWindow::rememberedScanShowsAtOnce() {
    QTemporaryDir dir, other;
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(rememberThenLeave(probe, dir.path(), other.path()));
    change(dir.path());

    window.ChooseFolder(dir.path());
    probe.ui().StartButton->click(); // the walk's end comes through the event loop
    QVERIFY(Core::Instance()->RememberedDate().isValid());
    QCOMPARE(namesOf(probe.model()),
             QStringList({"[[Files]]", "shrink", "grow", "old-name", kOddShown, "gone", "same"}));
    QVERIFY(probe.view()->isEnabled());
    QVERIFY(!probe.ui().actionRescan->isEnabled());
    QVERIFY(probe.ui().CancelButton->isVisible() || !window.isVisible());
    emit probe.view()->EnterInFolder(QStringLiteral("grow"));
    QCOMPARE(probe.history(), QVector<QString>{QStringLiteral("grow")});
    // Trash and Delete reach nothing: the record's folders are not the disk's.
    const FolderReach reach = Core::Instance()->ReachForRemoval({QStringLiteral("grow")});
    QVERIFY(!reach.Ok());

    QVERIFY(probe.waitForIdle());
    QVERIFY(!Core::Instance()->RememberedDate().isValid());
    QCOMPARE(probe.history(), QVector<QString>{QStringLiteral("grow")});
    QCOMPARE(namesOf(probe.model()), QStringList({"[[Files]]"}));
    QCOMPARE(probe.model()->index(0, 1).data().toLongLong(), 250);
    QCOMPARE(probe.differenceFromFreshScan(), QString());
}

void TestChangesWindow::cancelledWalkKeepsTheRecord() {
    QTemporaryDir dir, other;
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(rememberThenLeave(probe, dir.path(), other.path()));
    // Enough folders that the walk still runs when Cancel comes, however fast the disk.
    const QByteArray bulk = QFile::encodeName(dir.path()) + "/bulk";
    QCOMPARE(mkdir(bulk.constData(), 0755), 0);
    for (int i = 0; i < 5000; ++i)
        QCOMPARE(mkdir((bulk + '/' + QByteArray::number(i)).constData(), 0755), 0);
    window.ChooseFolder(dir.path());
    probe.ui().StartButton->click();
    QVERIFY(Core::Instance()->RememberedDate().isValid());
    probe.ui().CancelButton->click();
    QVERIFY(probe.waitForIdle());
    QVERIFY(Core::Instance()->RememberedDate().isValid());
    QCOMPARE(namesOf(probe.model()),
             QStringList({"[[Files]]", "shrink", "grow", "old-name", kOddShown, "gone", "same"}));
    const QString status = probe.ui().currentPath->text();
    QVERIFY2(status.contains(QStringLiteral(" (as of ")) &&
                 !status.contains(QStringLiteral("scanning")),
             qPrintable(status));
    QVERIFY(!probe.ui().actionRescan->isEnabled());
    QVERIFY(!probe.ui().actionLargestFiles->isEnabled());
}

int main(int argc, char** argv) {
    return window_test::runIsolated<TestChangesWindow>(argc, argv);
}

#include "test_changes_window.moc"
