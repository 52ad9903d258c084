#include "folder_actions.h"

#include "background_removal.h"
#include "core.h"
#include "file_system_entry.h"
#include "folder_trash.h"
#include "removal_question.h"
#include "shell_quote.h"
#include "tool_tip_text.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <climits>

// The catalogues keep these texts under the window's name, where they were
// first written: translate() names that context.

FolderActions::FolderActions(QWidget* window) : QObject(window), window(window) {
    removal = new BackgroundRemoval(this);
    connect(removal, &BackgroundRemoval::Finished, this, &FolderActions::slotRemovalFinished);
    removalTicker = new QTimer(this);
    removalTicker->setInterval(100);
    connect(removalTicker, &QTimer::timeout, this, &FolderActions::slotRemovalProgress);
}

bool FolderActions::IsRemoving() const {
    return removal->IsRunning();
}

void FolderActions::StopAndWait() {
    removal->StopAndWait();
}

void FolderActions::Open(const QVector<QString>& path) {
    FileSystemEntry* entry = Core::Instance()->GetEntry(path);
    if (!entry || !entry->isValid()) return; // a removed folder acts no more
#ifdef Q_OS_WIN
    const QString folder = entry->GetDir().absolutePath();
    // A network folder (//server/share/...) goes to the desktop as a plain UNC path.
    if (folder.startsWith(QLatin1String("//"))) {
        QString unc = folder;
        unc.replace(QLatin1Char('/'), QLatin1Char('\\'), Qt::CaseSensitive);
        QDesktopServices::openUrl(QUrl(unc));
        return;
    }
    QDesktopServices::openUrl(QUrl(QStringLiteral("file:///") + QDir::toNativeSeparators(folder)));
#else
    // The launcher takes a path: it is checked just before, from the scanned
    // root down (no link, no other file system in its chain), and handed over
    // as the exact bytes, escaped ('#', '%' and bytes that are not UTF-8).
    const FolderReach reach = Core::Instance()->ReachFolder(path);
    if (!reach.Ok()) {
        showError(QCoreApplication::translate("MainWindow", "Error Opening Folder"),
                  QCoreApplication::translate("MainWindow", "Could not open %1: %2")
                      .arg(QFile::decodeName(reach.Path()), reach.Reason()));
        return;
    }
    if (!QDesktopServices::openUrl(
            QUrl::fromEncoded("file://" + reach.Path().toPercentEncoding("/"))))
        showError(QCoreApplication::translate("MainWindow", "Error Opening Folder"),
                  QCoreApplication::translate("MainWindow", "No program is set to open %1.")
                      .arg(QFile::decodeName(reach.Path())));
#endif
}

// Both spellings of the folder's full path: the exact bytes as a file URL
// for programs that take files, and as text the path a shell reads back to
// the same bytes.
void FolderActions::CopyPath(const QVector<QString>& path) {
    FileSystemEntry* entry = Core::Instance()->GetEntry(path);
    if (!entry) return;
    auto* data = new QMimeData; // owned by the clipboard once set
    const QByteArray url = "file://" + entry->GetNativePath().toPercentEncoding("/");
    data->setData(QStringLiteral("text/uri-list"), url + "\r\n");
#ifdef Q_OS_WIN
    data->setText(QDir::toNativeSeparators(entry->GetDir().absolutePath()));
#else
    data->setText(ShellQuoted(entry->GetNativePath()));
#endif
    QGuiApplication::clipboard()->setMimeData(data);
}

// Nothing is marked until the folder has really gone to the trash.
void FolderActions::MoveToTrash(const QVector<QString>& path) {
    if (removal->IsRunning()) return;
    FileSystemEntry* entry = Core::Instance()->GetEntry(path);
    if (!entry || !entry->isValid()) return;

    FolderReach reach = Core::Instance()->ReachForRemoval(path);
    FolderTrash trash;
    if (!reach.Ok() || !trash.Move(reach.Fd(), reach.Name(), reach.Path())) {
        const QString folder = QFile::decodeName(reach.Path());
        showError(
            QCoreApplication::translate("MainWindow", "Error Moving to Trash"),
            QCoreApplication::translate("MainWindow", "The folder '%1' was not moved to the trash.")
                    .arg(folder) +
                QLatin1Char('\n') + (reach.Ok() ? trash.Reason() : reach.Reason()));
        return;
    }
    entry->setValid(false);
    emit FolderRemoved();
}

void FolderActions::Delete(const QVector<QString>& path) {
    if (removal->IsRunning() || path.isEmpty()) return; // never two at once
    FileSystemEntry* entry = Core::Instance()->GetEntry(path);
    if (!entry || !entry->isValid()) return;

    if (!AskBeforeDelete(
            window, QCoreApplication::translate("MainWindow", "Confirm Directory Delete"),
            QCoreApplication::translate("MainWindow",
                                        "Are you sure you want to delete the folder '") +
                path.last() + QCoreApplication::translate("MainWindow", "' and all its contents?")))
        return;

    // Found again only now: the question may have stood open for long.
    FolderReach reach = Core::Instance()->ReachForRemoval(path);
    if (!reach.Ok()) {
        showError(QCoreApplication::translate("MainWindow", "Error Deleting File or Folder"),
                  QCoreApplication::translate("MainWindow", "Could not delete %1: %2")
                      .arg(QFile::decodeName(reach.Path()), reach.Reason()));
        return;
    }
    startRemoval(path, entry->GetTotalFiles(), std::move(reach));
}

void FolderActions::startRemoval(const QVector<QString>& path, unsigned files, FolderReach reach) {
    // The reached parent's descriptor, never a path: nothing swapped in since
    // can redirect the removal.
    const QByteArray folderPath = reach.Path();
    if (!removal->Start(reach.TakeFd(), reach.Name())) return;
    removalPath = path;
    removalName = path.last();
    removalParentPath = folderPath.left(folderPath.lastIndexOf('/'));
    removalTotal = files;
    emit RemovalStarted();

    // Shown only when the removal takes longer than half a second. Not modal:
    // File → Exit and the window's close button stay at hand, and stop it.
    removalProgress = new QProgressDialog(window);
    auto* label = new QLabel(removalProgress);
    label->setTextFormat(Qt::PlainText);
    removalProgress->setLabel(label);
    removalProgress->setWindowTitle(QCoreApplication::translate("MainWindow", "Deleting"));
    removalProgress->setWindowModality(Qt::NonModal);
    removalProgress->setAutoClose(false);
    removalProgress->setAutoReset(false);
    removalProgress->setRange(0, int(std::min<unsigned>(removalTotal, INT_MAX)));
    // Shown by slotRemovalProgress, never by the dialog's own guess of the time left.
    removalProgress->setMinimumDuration(INT_MAX);
    removalProgress->hide();
    connect(removalProgress, &QProgressDialog::canceled, removal, &BackgroundRemoval::RequestStop);
    removalClock.start();
    slotRemovalProgress();
    removalTicker->start();
}

void FolderActions::slotRemovalProgress() {
    if (!removalProgress) return;
    const quint64 removed = removal->Removed();
    removalProgress->setLabelText(
        removalName + QLatin1Char('\n') +
        QCoreApplication::translate("MainWindow", "Files removed: %1 of %2")
            .arg(QLocale().toString(removed), QLocale().toString(removalTotal)));
    removalProgress->setValue(int(std::min<quint64>(removed, quint64(removalProgress->maximum()))));
    if (removalClock.elapsed() >= 500 && !removalProgress->wasCanceled() &&
        removalProgress->isHidden())
        removalProgress->show();
}

void FolderActions::slotRemovalFinished() {
    removalTicker->stop();
    delete removalProgress;
    removalProgress = nullptr;
    emit RemovalEnded();
    Core* core = Core::Instance();
    FileSystemEntry* entry = core->GetEntry(removalPath);
    // Grey, with the size the scan found, only when the folder has wholly gone.
    if (removal->Completed()) {
        if (entry) entry->setValid(false);
        emit FolderRemoved();
        return;
    }
    // Stopped or failed half-way: what is left is counted again, so that the
    // chart shows it, while the user stays where they are.
    if (core->RescanFolder(removalPath)) {
        emit RemainderRescanStarted();
    } else if (entry &&
               core->ReachForRemoval(removalPath).GetProblem() == FolderReach::Problem::Gone) {
        entry->setValid(false); // it has gone all the same
        emit FolderRemoved();
    }
    if (removal->Stopped()) return;
    const QByteArray failed = removalParentPath + '/' + removal->FailedPath();
    showError(QCoreApplication::translate("MainWindow", "Error Deleting File or Folder"),
              QCoreApplication::translate("MainWindow", "Could not delete %1: %2")
                  .arg(QFile::decodeName(failed), removal->Reason()));
}

// A long path or name is broken into lines that stay on the screen; the box
// itself wraps only between words.
void FolderActions::showError(const QString& title, const QString& text) {
    QMessageBox error(QMessageBox::Critical, title,
                      BreakLongWords(text, window->fontMetrics(),
                                     window->screen()->availableGeometry().width() * 2 / 3),
                      QMessageBox::Ok, window);
    error.setTextFormat(Qt::PlainText);
    error.exec();
}
