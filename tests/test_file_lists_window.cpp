// Largest Files and File Types in the window: exact rows for a scan and for
// an import, the options of the shown scan, the files row, and removal that
// reaches only the file the list shows and keeps the chart's numbers exact.
#include "export_walk.h"
#include "file_types_dialog.h"
#include "fixture_tree.h"
#include "largest_files_dialog.h"
#include "main_window_probe.h"
#include "ncdu_writer.h"

#include <QAction>
#include <QMessageBox>
#include <QTreeWidget>

#include <fcntl.h>
#include <unistd.h>

using namespace window_test;

namespace {

// The fixture's files, largest first; equal sizes in the order of their paths.
const std::initializer_list<const char*> kFixture = {"big.iso=5000",        "notes.txt=100",
                                                     "sub/mid.mp4=3000",    "sub/tie-b=100",
                                                     "sub/deep/small.c=10", "sub/deep/.bashrc=7"};

// Returns the only open dialog of this type once its list is finished, waiting up to 30 seconds;
// null when none or more than one is open, or when the list does not finish in time, so each
// caller checks the result with QVERIFY.
template <class Dialog> Dialog* openedDialog(MainWindow& window) {
    const QList<Dialog*> open = window.findChildren<Dialog*>();
    if (open.size() != 1) return nullptr;
    Dialog* dialog = open.first();
    if (!QTest::qWaitFor([dialog] { return dialog->Finished(); }, 30000)) return nullptr;
    return dialog;
}

// View → Largest Files on the shown folder, once its list is complete.
LargestFilesDialog* largestFiles(MainWindow& window, MainWindowProbe& probe) {
    // Triggering the action opens the dialog for the shown folder; the wait for its finished list
    // happens in openedDialog.
    probe.ui().actionLargestFiles->trigger();
    return openedDialog<LargestFilesDialog>(window);
}

// Each row as "size|name|folder", or "size|type|files".
QStringList rowsOf(const QTreeWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        // Columns 0, 1 and 2 are joined with '|'; a Largest Files row gives "5,000|big.iso|." and
        // a File Types row gives ".iso|5,000|1".
        rows << item->text(0) + QLatin1Char('|') + item->text(1) + QLatin1Char('|') + item->text(2);
    }
    return rows;
}

// Matches column 1 (the name or type) exactly and returns the first match; null when no row has
// that name.
QTreeWidgetItem* rowNamed(const QTreeWidget* list, const QString& name) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(1) == name) return list->topLevelItem(i);
    return nullptr;
}

// The list's action bound to `key`, as the keys reach it.
QAction* actionFor(const QTreeWidget* list, const QKeySequence& key) {
    // Only the action's primary shortcut is compared, so an action reached by a second shortcut
    // alone is not found and the result is null.
    for (QAction* action : list->actions())
        if (action->shortcut() == key) return action;
    return nullptr;
}

// Only labels that are visible within the dialog count, and their text must match exactly, not
// just contain the text.
bool shows(const QWidget* dialog, const QString& text) {
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        if (label->isVisibleTo(dialog) && label->text() == text) return true;
    return false;
}

// Writes an ncdu export of `folder` into `file` with default ExportWalk options; false if the file
// cannot be opened, the walk fails or Finish fails. Finish runs only after a successful walk, and
// the descriptor is closed on every path after the open succeeds.
bool writeExport(const QString& folder, const QString& file) {
    const int fd = open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    NcduWriter writer(fd);
    writer.Begin("vendrial", "test", 1700000000);
    ExportWalk walk(writer, {});
    QString error;
    const bool done = walk.Run(QFile::encodeName(folder), error) && writer.Finish();
    close(fd);
    return done;
}

} // namespace

// Each slot builds its own fixture and MainWindow, so the tests share no state apart from the
// XDG_DATA_HOME variable, which they set and then unset.
class TestFileListsWindow : public QObject {
    Q_OBJECT
private slots:
    void largestFilesOfAScan();
    void filesRowListsTheFolderOwnFiles();
    void removalKeepsTheChartExact_data();
    void removalKeepsTheChartExact();
    void swappedFolderRefuses();
    void swappedFileRefuses();
    void importReadsTheFileAgain();
    void fileTypesOfAScan();
};

// The expected rows for kFixture: sizes with thousands separators, "." for the scanned folder
// itself, and the two 100-byte files ordered by path, so notes.txt comes before sub/tie-b.
const QStringList kLargest = {"5,000|big.iso|.", "3,000|mid.mp4|sub",   "100|notes.txt|.",
                              "100|tie-b|sub",   "10|small.c|sub/deep", "7|.bashrc|sub/deep"};

// The shown scan's options hold: what it left out stays out, whatever the settings now.
void TestFileListsWindow::largestFilesOfAScan() {
    QTemporaryDir dir;
    fixture::make(dir.path(), kFixture);
    fixture::make(dir.path(), {"left/out.bin=90000"});
    MainWindow window;
    // The scan runs while "left" is excluded. The excludes are cleared before the dialog opens, so
    // left/out.bin (90,000, which would head the list) must stay absent because it was not in the
    // scan.
    window.OverrideExcludes({"left"}, false);
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(dir.path()));
    window.OverrideExcludes({}, false);
    auto* dialog = largestFiles(window, probe);
    QVERIFY(dialog);
    QCOMPARE(rowsOf(dialog->List()), kLargest);
    // The menu action is also bound to Ctrl+L.
    QCOMPARE(probe.ui().actionLargestFiles->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
}

void TestFileListsWindow::filesRowListsTheFolderOwnFiles() {
    QTemporaryDir dir;
    fixture::make(dir.path(), kFixture);
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(dir.path()));
    // Entering sub and then its files row opens Largest Files for sub's own files only: sub/deep
    // is left out, and the folder column is "." relative to sub.
    emit probe.view()->EnterInFolder(QStringLiteral("sub"));
    emit probe.view()->EnterFiles();
    auto* dialog = openedDialog<LargestFilesDialog>(window);
    QVERIFY(dialog);
    QCOMPARE(rowsOf(dialog->List()), QStringList({"3,000|mid.mp4|.", "100|tie-b|."}));
}

// Trash is reached with Delete and permanent deletion with Shift+Delete. The rows cover a deep
// file, the file in the top row, and trash.
void TestFileListsWindow::removalKeepsTheChartExact_data() {
    QTest::addColumn<bool>("trash");
    QTest::addColumn<QString>("name");
    QTest::newRow("delete, below") << false << "small.c";
    QTest::newRow("delete, at the top") << false << "big.iso";
    QTest::newRow("trash, below") << true << "mid.mp4";
}

void TestFileListsWindow::removalKeepsTheChartExact() {
    QFETCH(bool, trash);
    QFETCH(QString, name);
    QTemporaryDir dir, data;
    fixture::make(dir.path(), kFixture);
    // The trash goes under this temporary data folder, so the check at the Trash/files path below
    // looks there and not in the user's real trash.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(dir.path()));
    auto* dialog = largestFiles(window, probe);
    QVERIFY(dialog);
    QTreeWidgetItem* row = rowNamed(dialog->List(), name);
    QVERIFY(row);
    dialog->List()->setCurrentItem(row);
    // The disk path is rebuilt from the folder column, where "." means the scanned folder. For
    // small.c, whose folder is sub/deep, this gives dir/sub/deep/small.c.
    const QString path = dir.path() + QLatin1Char('/') +
                         (row->text(2) == QLatin1String(".") ? QString() : row->text(2) + '/') +
                         name;

    QStringList asked;
    // Each modal box opened by the action is recorded and answered with Yes, or with Ok when it
    // has no Yes button.
    ModalDriver boxes([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        asked << box->text();
        box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes)->click()
                                      : box->button(QMessageBox::Ok)->click();
    });
    QAction* act = actionFor(dialog->List(), trash ? QKeySequence(Qt::Key_Delete)
                                                   : QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    QVERIFY(act);
    act->trigger();
    // Only permanent deletion asks for confirmation, and it asks exactly once with the file's
    // name; trash asks nothing.
    QCOMPARE(asked,
             trash
                 ? QStringList()
                 : QStringList{
                       QStringLiteral("Are you sure you want to delete the file '%1'?").arg(name)});
    QVERIFY(!QFile::exists(path));
    if (trash) QVERIFY(QFile::exists(data.path() + QStringLiteral("/Trash/files/") + name));
    // An empty difference means the tree, patched after the removal, matches a fresh scan of the
    // folder, so the chart's numbers stay exact.
    QCOMPARE(probe.differenceFromFreshScan(), QString());
    QVERIFY(row->data(0, LargestFilesDialog::RemovedRole).toBool());
    // The row is marked in RemovedRole rather than taken out, and its action is then disabled.
    QVERIFY(!act->isEnabled()); // a removed file acts no more
    qunsetenv("XDG_DATA_HOME");
}

// A folder on the way replaced by a link since the scan: nothing is removed,
// here or where the link leads.
void TestFileListsWindow::swappedFolderRefuses() {
    QTemporaryDir dir, elsewhere;
    fixture::make(dir.path(), kFixture);
    fixture::make(elsewhere.path(), {"mid.mp4=3000"});
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(dir.path()));
    auto* dialog = largestFiles(window, probe);
    QVERIFY(dialog);
    dialog->List()->setCurrentItem(rowNamed(dialog->List(), QStringLiteral("mid.mp4")));
    // After the list is made, sub is moved aside and replaced by a link to a folder holding a
    // mid.mp4 of the same size, so following the path would reach the file elsewhere.
    QVERIFY(QDir().rename(dir.filePath("sub"), dir.filePath("sub.real")));
    QVERIFY(QFile::link(elsewhere.path(), dir.filePath("sub")));

    QStringList errors;
    ModalDriver boxes([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        // The confirmation is accepted so that the removal is really tried; every other box is an
        // error, which must be plain text.
        if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
            yes->click();
            return;
        }
        QCOMPARE(box->textFormat(), Qt::PlainText);
        errors << box->text();
        box->button(QMessageBox::Ok)->click();
    });
    actionFor(dialog->List(), QKeySequence(Qt::SHIFT | Qt::Key_Delete))->trigger();
    // Exactly one refusal; both the original file (now under sub.real) and the file behind the
    // link survive, and the row is not marked removed.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains(QStringLiteral("has been replaced by a symbolic link")),
             qPrintable(errors[0]));
    QVERIFY(QFile::exists(elsewhere.filePath("mid.mp4")));
    QVERIFY(QFile::exists(dir.filePath("sub.real/mid.mp4")));
    QVERIFY(!rowNamed(dialog->List(), QStringLiteral("mid.mp4"))
                 ->data(0, LargestFilesDialog::RemovedRole)
                 .toBool());
}

// The file itself replaced by a link since the list was made: neither Trash
// nor Delete takes the link or what it leads to.
void TestFileListsWindow::swappedFileRefuses() {
    QTemporaryDir dir, elsewhere, data;
    fixture::make(dir.path(), kFixture);
    fixture::make(elsewhere.path(), {"precious=3000"});
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(dir.path()));
    auto* dialog = largestFiles(window, probe);
    QVERIFY(dialog);
    dialog->List()->setCurrentItem(rowNamed(dialog->List(), QStringLiteral("mid.mp4")));
    // The listed file itself becomes a link to a file outside the scanned tree.
    QVERIFY(QFile::remove(dir.filePath("sub/mid.mp4")));
    QVERIFY(QFile::link(elsewhere.filePath("precious"), dir.filePath("sub/mid.mp4")));

    int refusals = 0;
    ModalDriver boxes([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
            yes->click();
            return;
        }
        ++refusals;
        box->button(QMessageBox::Ok)->click();
    });
    // Delete (trash) and Shift+Delete (delete) are both tried, and each must end in one refusal
    // box, so 2 in total.
    for (const QKeySequence& key :
         {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::SHIFT | Qt::Key_Delete)})
        actionFor(dialog->List(), key)->trigger();
    QCOMPARE(refusals, 2);
    QVERIFY(QFileInfo(dir.filePath("sub/mid.mp4")).isSymLink());
    QVERIFY(QFile::exists(elsewhere.filePath("precious")));
    // Nothing reached the trash: the link stays a link, and its target is untouched.
    QVERIFY(!QDir(data.path() + QStringLiteral("/Trash/files")).exists(QStringLiteral("mid.mp4")));
    qunsetenv("XDG_DATA_HOME");
}

// An import lists what its file says, with nothing that needs the disk; a
// file changed since it was opened is not read.
void TestFileListsWindow::importReadsTheFileAgain() {
    QTemporaryDir dir, saved;
    fixture::make(dir.path(), kFixture);
    const QString file = saved.filePath("scan.json");
    QVERIFY(writeExport(dir.path(), file));
    MainWindow window;
    MainWindowProbe probe(window);
    // The import is loaded from the export file rather than scanned; waitForIdle waits for it, and
    // the tree must then be set.
    window.ImportScan(file);
    QVERIFY(probe.waitForIdle());
    QVERIFY(!Core::Instance()->GetTree().isNull());
    auto* dialog = largestFiles(window, probe);
    QVERIFY(dialog);
    // The import gives exactly the rows of a scan of the same folder.
    QCOMPARE(rowsOf(dialog->List()), kLargest);
    dialog->List()->setCurrentItem(dialog->List()->topLevelItem(0));
    // With an import, both removal actions are disabled even for a selected row, because nothing
    // on disk is touched; Copy stays enabled.
    QVERIFY(!actionFor(dialog->List(), QKeySequence(Qt::Key_Delete))->isEnabled());
    QVERIFY(!actionFor(dialog->List(), QKeySequence(Qt::SHIFT | Qt::Key_Delete))->isEnabled());
    QVERIFY(actionFor(dialog->List(), QKeySequence::Copy)->isEnabled());
    dialog->close();

    // Appending one byte changes the export after it was opened. File Types reads the file again
    // and must then show no rows and the message below.
    QFile grown(file);
    QVERIFY(grown.open(QIODevice::Append));
    grown.write("\n");
    grown.close();
    probe.ui().actionFileTypes->trigger();
    auto* types = openedDialog<FileTypesDialog>(window);
    QVERIFY(types);
    QCOMPARE(types->Extensions()->topLevelItemCount(), 0);
    QVERIFY(shows(types,
                  QStringLiteral("The file has changed since it was opened; nothing was read.")));
}

void TestFileListsWindow::fileTypesOfAScan() {
    QTemporaryDir dir;
    fixture::make(dir.path(), kFixture);
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(dir.path()));
    probe.ui().actionFileTypes->trigger();
    auto* dialog = openedDialog<FileTypesDialog>(window);
    QVERIFY(dialog);
    // Types are ordered by bytes. "(no extension)" adds tie-b (100) and .bashrc (7) for 107 bytes
    // and 2 files.
    QCOMPARE(rowsOf(dialog->Extensions()),
             QStringList({".iso|5,000|1", ".mp4|3,000|1", "(no extension)|107|2", ".txt|100|1",
                          ".c|10|1"}));
    QCOMPARE(rowsOf(dialog->Categories()),
             QStringList({"Archives and disk images|5,000|1", "Video|3,000|1", "Other|107|2",
                          "Documents|100|1", "Code|10|1"}));
}

int main(int argc, char** argv) {
    return window_test::runIsolated<TestFileListsWindow>(argc, argv);
}

#include "test_file_lists_window.moc"
