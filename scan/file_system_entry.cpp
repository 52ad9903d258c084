#include "file_system_entry.h"

#include "build_status.h"
#include "file_system_scanner.h"

#include <QObject>
#include <QThread>

namespace {
bool stopRequested() { return QThread::currentThread()->isInterruptionRequested(); }
} // namespace

FileSystemEntry::FileSystemEntry(const QDir& dir, IStrategyScanner* scanner,
                                 const FileSystemEntry* parent)
    : parent(parent), dir(dir), scanner(scanner) {}

FileSystemEntry::~FileSystemEntry() { qDeleteAll(children); }

qint64 FileSystemEntry::BuildFileSystem(BuildStatus* status, unsigned& files, unsigned& dirs) {
    const QList<QFileInfo> fileList = scanner->GetFiles(dir, QString());
    status->SetStatusText(dir.path());
    for (const QFileInfo& info : fileList) {
        ++totalFiles;
        filesSize += info.size();
        totalSize += info.size();
    }
    const QStringList dirList = scanner->GetDirs(dir, QString());
    for (const QString& name : dirList) {
        if (stopRequested()) break;
        if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
        auto* child = new FileSystemEntry(QDir(dir.absoluteFilePath(name)), scanner, this);
        children.insert(name, child);
        ++totalDirs;
        totalSize += child->BuildFileSystem(status, files, dirs);
        totalFiles += files;
        totalDirs += dirs;
    }
    files = totalFiles;
    dirs = totalDirs;
    return totalSize;
}

QList<FolderInfo> FileSystemEntry::GetEntrysList() const {
    QList<FolderInfo> rows;
    rows.reserve(children.size() + 1);
    rows.append(FolderInfo(QObject::tr("[[Files]]"), filesSize, true));
    for (auto it = children.cbegin(); it != children.cend(); ++it)
        rows.append(FolderInfo(it.key(), it.value()->GetTotalSize(), it.value()->isValid()));
    return rows;
}

FileSystemEntry* FileSystemEntry::GetSubFolder(QString name) { return children.value(name, nullptr); }
