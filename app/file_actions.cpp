/*
 * Carries out the Largest Files list's actions on one file. Move to Trash and Delete reach the
 * file's folder through Core from its list of names and act relative to that folder's descriptor.
 * A failure is shown in a warning box over the window. On success they call taken, which has Core
 * subtract the file and then emits FileRemoved. CopyPath instead builds the path from the folder's
 * entry and puts it on the clipboard as a file URI and as shell-quoted text.
 */
#include "file_actions.h"

#include "core.h"
#include "file_system_entry.h"
#include "folder_trash.h"
#include "removal_question.h"
#include "shell_quote.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString text(const char* source) {
    return QCoreApplication::translate("FileActions", source);
}

// Looked up under the MainWindow context, so these titles and messages take that context's
// translations.
QString windowText(const char* source) {
    return QCoreApplication::translate("MainWindow", source);
}

} // namespace

FileActions::FileActions(QWidget* window, QObject* parent) : QObject(parent), window(window) {}

bool FileActions::MoveToTrash(const File& file) {
    const FolderReach reach = Core::Instance()->ReachFolder(file.folder);
    const QByteArray path = reach.Path() + '/' + file.name;
    struct stat st;
    // The link count is read before the move, while the name still leads to the file; if that stat
    // fails, 1 is assumed and all allocated bytes are given back.
    if (reach.Ok() && fstatat(reach.Fd(), file.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        st.st_nlink = 1;
    FolderTrash trash;
    // The message gives the trash's reason when the folder was reached, else the reason it could
    // not be reached.
    if (!reach.Ok() || !trash.MoveFile(reach.Fd(), file.name, path)) {
        showError(windowText("Error Moving to Trash"),
                  text("The file '%1' was not moved to the trash.").arg(QFile::decodeName(path)) +
                      QLatin1Char('\n') + (reach.Ok() ? trash.Reason() : reach.Reason()));
        return false;
    }
    taken(file, st.st_nlink);
    return true;
}

bool FileActions::Delete(const File& file) {
    if (!AskBeforeDelete(window, text("Confirm File Delete"),
                         text("Are you sure you want to delete the file '%1'?")
                             .arg(QFile::decodeName(file.name))))
        return false;

    // Reached after the question, so that nothing changed while it was asked goes unseen.
    const FolderReach reach = Core::Instance()->ReachFolder(file.folder);
    const QByteArray path = reach.Path() + '/' + file.name;
    QString why;
    struct stat st;
    if (!reach.Ok())
        why = reach.Reason();
    else if (fstatat(reach.Fd(), file.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        why = QString::fromLocal8Bit(std::strerror(errno));
    else if (!S_ISREG(st.st_mode)) // only the file the list showed, not what took its place
        why = QString::fromLocal8Bit(std::strerror(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
    else if (unlinkat(reach.Fd(), file.name.constData(), 0) != 0)
        why = QString::fromLocal8Bit(std::strerror(errno));
    if (!why.isEmpty()) {
        showError(windowText("Error Deleting File or Folder"),
                  windowText("Could not delete %1: %2").arg(QFile::decodeName(path), why));
        return false;
    }
    // `st` is filled here: an empty `why` means every check above, the fstatat included, passed.
    taken(file, st.st_nlink);
    return true;
}

void FileActions::CopyPath(const File& file) {
    FileSystemEntry* folder = Core::Instance()->GetEntry(file.folder);
    if (!folder) return;
    const QByteArray path = folder->GetNativePath() + '/' + file.name;
    auto* data = new QMimeData; // owned by the clipboard once set
    data->setData(QStringLiteral("text/uri-list"),
                  "file://" + path.toPercentEncoding("/") + "\r\n");
    data->setText(ShellQuoted(path));
    QGuiApplication::clipboard()->setMimeData(data);
}

// Blocks shared with another link stay taken: only the last link frees them.
void FileActions::taken(const File& file, quint64 links) {
    Core::Instance()->TakeFile(file.folder, file.apparent, links > 1 ? 0 : file.allocated);
    emit FileRemoved();
}

void FileActions::showError(const QString& title, const QString& message) {
    QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::Ok, window);
    // Plain text, so a file name with angle brackets shows as it is instead of as rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

#include "moc_file_actions.cpp"
