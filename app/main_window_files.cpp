// The window's file tools: Largest Files, File Types and Save Scan As.

#include "main_window.h"

#include "core.h"
#include "file_system_entry.h"
#include "file_types_dialog.h"
#include "folder_actions.h"
#include "largest_files_dialog.h"
#include "name_codec.h"
#include "pie_view.h"
#include "scan_saver.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>

// Fills request for a search over the folder now shown, and returns false, opening nothing, when
// there is no tree or the window is busy. An imported tree is searched in its export file, checked
// by its stamp and located by the encoded names of history. A scan of this machine is searched on
// disk from the reached folder, with the tree's own options.
bool MainWindow::fileSearchRequest(bool ownFilesOnly, FileSearch::Request& request) {
    const QSharedPointer<FileSystemEntry> tree = Core::Instance()->GetTree();
    if (tree.isNull() || activity != Activity::Idle) return false;
    request.mode = sizeMode;
    request.ownFilesOnly = ownFilesOnly;
    QList<QByteArray> names;
    for (const QString& name : history)
        names.append(name_codec::Encode(name));
    if (treeIsImported()) {
        request.exportFile = QFile::encodeName(importedFile);
        request.stamp = importedStamp;
        request.folderNames = names;
        return true;
    }
    // When the folder can't be reached, the user is shown the reason and no dialog opens.
    FolderReach reach = Core::Instance()->ReachFolder(history);
    if (!reach.Ok()) {
        showNotice(reach.Reason());
        return false;
    }
    // The options the shown scan was made with, not the settings of now.
    request.folderPath = reach.Path();
    request.folderFd = reach.TakeFd();
    request.oneFileSystem = tree->IsOneFileSystem();
    request.excludes = tree->Excludes();
    // Exclusions are made relative to the shown folder: the base is the encoded names joined by
    // '/', so a history of two names a and b gives the base a/b.
    request.excludes.SetBase(names.join('/'));
    return true;
}

void MainWindow::openLargestFiles(bool ownFilesOnly) {
    FileSearch::Request request;
    if (!fileSearchRequest(ownFilesOnly, request)) return;
    auto* dialog =
        new LargestFilesDialog(std::move(request), history, currentFolder, !treeIsImported(), this);
    connect(dialog, &LargestFilesDialog::OpenFolder, folderActions, &FolderActions::Open);
    connect(dialog, &LargestFilesDialog::FileRemoved, this, &MainWindow::slotFolderRemoved);
    // Kept so that closeFileDialogs can close every open list when the tree changes.
    fileDialogs.append(dialog);
    dialog->show();
}

void MainWindow::slotLargestFiles() {
    openLargestFiles(false);
}

void MainWindow::slotFolderFiles() {
    openLargestFiles(true);
}

void MainWindow::slotFileTypes() {
    FileSearch::Request request;
    if (!fileSearchRequest(false, request)) return;
    auto* dialog = new FileTypesDialog(std::move(request), currentFolder, this);
    fileDialogs.append(dialog);
    dialog->show();
}

// The lists name files of the tree they were made from: another tree must
// not be acted on through them.
void MainWindow::closeFileDialogs() {
    // A QPointer reads null once its dialog has been deleted, so such dialogs are skipped.
    for (const QPointer<QDialog>& dialog : std::as_const(fileDialogs))
        if (dialog) dialog->close();
    fileDialogs.clear();
}

void MainWindow::slotSaveScan() {
    const QSharedPointer<FileSystemEntry> tree = Core::Instance()->GetTree();
    if (tree.isNull() || activity != Activity::Idle) return;
    // Offered beside the scanned folder, under its name.
    const QDir scanned = tree->GetDir();
    // The root has no folder name, so it is offered as scan.json. Any other folder is offered in
    // its parent under its own name, so /data/photos gives /data/photos.json.
    const QString name = scanned.isRoot() ? QStringLiteral("scan") : scanned.dirName();
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Save Scan As"),
                                     QFileInfo(scanned.absolutePath()).absolutePath() +
                                         QLatin1Char('/') + name + QStringLiteral(".json"),
                                     tr("ncdu JSON export (*.json);;All files (*)"));
    // An empty path means the dialog was cancelled, and nothing starts.
    if (path.isEmpty()) return;
    const QByteArray target = QFile::encodeName(path);
    if (treeIsImported()) {
        saver = ScanSaver::FromExport(QFile::encodeName(importedFile), importedStamp, target, this);
    } else {
        ExportWalk::Options options;
        options.oneFileSystem = tree->IsOneFileSystem();
        options.excludes = tree->Excludes();
        saver = ScanSaver::FromFolder(tree->GetNativePath(), options, target, this);
    }
    // Connected before start(), so the end of even a very short save reaches slotSaveFinished.
    connect(saver, &QThread::finished, this, &MainWindow::slotSaveFinished);
    setActivity(Activity::Saving);
    // Called once now, so the status line reads Saving from the start.
    slotSaveProgress();
    importTicker->start(100);
    saver->start();
}

void MainWindow::slotSaveProgress() {
    if (!saver) return;
    // A scan is saved as its folder is on disk now: the status line says so.
    QString shown = currentFolder;
    TruncatePath(shown);
    QString status = treeIsImported() ? tr("Saving %1").arg(shown)
                                      : tr("Saving %1 as it is on disk now").arg(shown);
    SetLabel(ui.currentPath, status);
    // The default locale, so the counts are grouped the user's way, as 12,345 in English.
    const QLocale numbers;
    pieView->SetLiveCounts(
        tr("%1 files, %2 folders")
            .arg(numbers.toString(saver->Files()), numbers.toString(saver->Folders())));
}

void MainWindow::slotSaveFinished() {
    if (!saver) return;
    saver->wait(); // finished() comes just before the thread's very end
    importTicker->stop();
    // The results are read before the saver is deleted, and its Target bytes are turned back into
    // a path for the message.
    const bool saved = saver->Saved();
    const QString error = saver->Error();
    const QString target = QFile::decodeName(saver->Target());
    delete saver;
    saver = nullptr;
    slotTerminated(); // idle, with the chart it had
    // A stop leaves the error empty, so only a failure is reported.
    if (!saved && !error.isEmpty())
        showNotice(tr("Could not save the scan to %1: %2").arg(target, error));
}
