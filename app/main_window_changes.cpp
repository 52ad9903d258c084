// The window's comparison with an earlier scan: the remembered scans, the
// changes in the chart, the status line and the Total line's tooltip, View →
// Changes and File → Compare With Scan.

#include "main_window.h"

#include "baseline_reader.h"
#include "changes_dialog.h"
#include "chart_texts.h"
#include "core.h"
#include "file_system_entry.h"
#include "pie_view.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>

#include <climits>

namespace {

const QString rememberScansKey = QStringLiteral("rememberScans");

} // namespace

// The stored choice defaults to on when the setting was never written; the menu check and the
// records' remember flag are both set from it, so they start out in agreement.
void MainWindow::applyStoredRememberScans() {
    const bool on = settings.value(rememberScansKey, true).toBool();
    ui.actionRememberScans->setChecked(on);
    Core::Instance()->Records().SetRemember(on);
}

// Unlike the command-line overrides, a change made from the menu is stored, so the next run starts
// with it.
void MainWindow::slotRememberScans(bool checked) {
    Core::Instance()->Records().SetRemember(checked);
    settings.setValue(rememberScansKey, checked);
}

// Empty when there is no comparison; otherwise the baseline header's date, turned to local time
// and written in the default locale's short format.
QString MainWindow::comparedDate() const {
    const auto comparison = Core::Instance()->Records().Comparison();
    if (!comparison) return QString();
    return QLocale().toString(comparison->Baseline().GetHeader().date.toLocalTime(),
                              QLocale::ShortFormat);
}

void MainWindow::slotComparisonChanged() {
    // The dialog must close before anything else, because its rows point into the tree that was
    // compared before.
    if (changesDialog) changesDialog->close(); // its rows point into the tree compared before
    pieView->SetComparedDate(comparedDate());
    // Re-applying the same activity only refreshes which controls are on, so Changes... follows
    // whether a comparison now exists.
    setActivity(activity); // Changes... follows whether there is a comparison
    if (const FileSystemEntry* entry = Core::Instance()->GetEntry(history)) ReloadChart(entry);
    pieView->SetTotalToolTip(measureText());
    // Only when idle: while something runs, the status line belongs to that activity and must not
    // be overwritten.
    if (activity == Activity::Idle) showFolderStatus();
}

QString MainWindow::changeNote() const {
    const auto comparison = Core::Instance()->Records().Comparison();
    const FileSystemEntry* entry = Core::Instance()->GetEntry(history);
    // No note inside "[[Other]]" (otherDepth above 0) or without a shown folder, because the
    // comparison matches real folders only.
    if (!comparison || !entry || otherDepth > 0 || currentFolder.isEmpty()) return QString();
    const auto before = comparison->BeforeOf(*entry);
    // A folder with no earlier match counts as new from 0; when the change text comes back empty,
    // "±0" is shown instead of nothing.
    QString change = ChartTexts::ChangeText(entry->GetTotalSize(sizeMode),
                                            before ? before->Size(sizeMode) : 0, !before);
    if (change.isEmpty()) change = QStringLiteral("\u00b10");
    return tr("(since %1: %2)").arg(comparedDate(), change);
}

QString MainWindow::otherOptionsWarning() const {
    const auto comparison = Core::Instance()->Records().Comparison();
    if (!comparison || !comparison->OtherOptions()) return QString();
    return tr("The earlier scan was made with other options (one file system or excluded "
              "folders): the changes may count other entries.");
}

QString MainWindow::goneText() const {
    const auto comparison = Core::Instance()->Records().Comparison();
    const FileSystemEntry* entry = Core::Instance()->GetEntry(history);
    if (!comparison || !entry) return QString();
    const quint32 gone = comparison->GoneBelow(*entry);
    if (gone == 0) return QString();
    // tr's %n takes an int, so a count above INT_MAX is clamped; a count of 3 gives "3 folders
    // gone since" and the date.
    return tr("%n folders gone since %1", nullptr, int(std::min<quint32>(gone, INT_MAX)))
        .arg(comparedDate());
}

void MainWindow::slotChanges() {
    const auto comparison = Core::Instance()->Records().Comparison();
    const FileSystemEntry* entry = Core::Instance()->GetEntry(history);
    // The dialog opens only while idle, and at most one is open at a time, because the old one is
    // closed first.
    if (!comparison || !entry || activity != Activity::Idle) return;
    if (changesDialog) changesDialog->close();
    auto* dialog = new ChangesDialog(*comparison, *entry, sizeMode, comparedDate(), this);
    connect(dialog, &ChangesDialog::GoTo, this, &MainWindow::goToFolder);
    changesDialog = dialog;
    dialog->show();
}

// Only a path that still resolves in the tree is shown; the chart leaves "[[Other]]" and puts the
// current row on its first row.
void MainWindow::goToFolder(const QVector<QString>& path) {
    if (activity != Activity::Idle) return;
    FileSystemEntry* entry = Core::Instance()->GetEntry(path);
    if (!entry) return;
    history = path;
    otherDepth = 0;
    showEntry(entry, QString());
}

void MainWindow::slotCompareWithScan() {
    // A tree must exist, because a baseline is only ever compared against the tree that is shown.
    if (activity != Activity::Idle || Core::Instance()->GetTree().isNull()) return;
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Compare With Scan"), QFileInfo(chosenFolder).absolutePath(),
        tr("ncdu JSON export (*.json);;All files (*)"));
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty()) return;
    baselineReader = new BaselineReader(path, this);
    connect(baselineReader, &QThread::finished, this, &MainWindow::slotBaselineRead);
    setActivity(Activity::Comparing);
    // The first status is shown at once; the import ticker, at 100 ms, then repeats it while the
    // reader runs.
    slotBaselineProgress();
    importTicker->start(100);
    baselineReader->start();
}

void MainWindow::slotBaselineProgress() {
    if (!baselineReader) return;
    QString shown = baselineReader->Path();
    TruncatePath(shown);
    QString status = tr("Reading %1").arg(shown);
    SetLabel(ui.currentPath, status);
    pieView->SetLiveCounts(QString());
}

void MainWindow::slotBaselineRead() {
    if (!baselineReader) return;
    baselineReader->wait(); // finished() comes just before the thread's very end
    importTicker->stop();
    // The result and path are copied out before the reader is deleted.
    const RecordFromExport::Result result = baselineReader->Result();
    const QString path = baselineReader->Path();
    delete baselineReader;
    baselineReader = nullptr;
    slotTerminated(); // idle, with the chart it had
    const QSharedPointer<FileSystemEntry> tree = Core::Instance()->GetTree();
    // A cancelled read, or a tree that is gone, ends quietly without a notice.
    if (result.cancelled || tree.isNull()) return;
    if (!result.ok) {
        showNotice(tr("Could not read %1: %2").arg(path, result.error));
        return;
    }
    // Folders are matched by name from the root down: an export of another
    // folder compares, but is most likely not what was meant.
    const QByteArray scanned = result.record.GetHeader().rootPath;
    if (scanned != tree->GetNativePath()) {
        QMessageBox ask(QMessageBox::Question, tr("Compare With Scan"),
                        tr("The scan in %1 is of %2, not of %3. Compare all the same?")
                            .arg(QFileInfo(path).fileName(), QFile::decodeName(scanned),
                                 QFile::decodeName(tree->GetNativePath())),
                        QMessageBox::Yes | QMessageBox::No, this);
        // Plain text, so that folder names are shown as they are and never read as markup.
        ask.setTextFormat(Qt::PlainText);
        // No is the default, so pressing Enter declines a comparison against a different folder.
        ask.setDefaultButton(QMessageBox::No);
        if (ask.exec() != QMessageBox::Yes) return;
    }
    Core::Instance()->Records().CompareWith(
        tree, QSharedPointer<const ScanRecord>::create(result.record));
}

// The folder as it was, at once: looked through while the walk runs, with
// nothing on disk acted on until the fresh tree takes its place.
void MainWindow::slotRememberedShown() {
    const QSharedPointer<FileSystemEntry> tree = Core::Instance()->GetTree();
    if (tree.isNull()) return;
    // Any open file lists are closed, and the imported file is cleared, so treeIsImported() is
    // false for the remembered tree.
    closeFileDialogs();
    importedFile.clear();
    placeFromRecord = true;
    // The chart offers no disk actions while it shows a remembered scan.
    pieView->SetDiskActionsEnabled(false);
    currentFolder = tree->GetDir().absolutePath();
    history.clear();
    otherDepth = 0;
    ReloadChart(tree.data());
    pieView->SetShownFolder(currentFolder);
    pieView->SetTotalToolTip(measureText());
    setActivity(activity);
}

void MainWindow::keepPlaceFromRecord() {
    if (!placeFromRecord || Core::Instance()->RememberedDate().isValid()) return;
    placeFromRecord = false;
    QVector<QString> place = placeInRecord;
    // Trims the path from its end until it resolves: if {"a","b","c"} has lost "c", the chart goes
    // to {"a","b"}. If nothing resolves, the chart is left as it is.
    while (!place.isEmpty() && !Core::Instance()->GetEntry(place))
        place.removeLast();
    if (!place.isEmpty()) goToFolder(place);
}
