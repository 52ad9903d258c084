#include "core.h"

#include "file_system_scanner.h"
#include "name_codec.h"
#include "tree_walk.h"
#include "tree_writer.h"

#include <QFileInfo>

#include <cerrno>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef VENDRIAL_NATIVE_SCAN
#include "native_scanner.h"

#include <sys/stat.h>
#endif

namespace {

// A walk frees what it held (its threads' listing buffers, a rescan's tree
// of the folder once it is in place) in the arenas of threads that have
// ended, where no later allocation of the GUI thread may take it again; the
// allocator keeps it resident unless asked. Handing it back keeps the next
// rescan's peak at the tree plus that rescan's own walk.
void giveBackFreed() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

Core* Core::Instance() {
    static Core instance;
    return &instance;
}

#ifdef VENDRIAL_NATIVE_SCAN
Core::Core() : Core(new NativeScanner) {}
#else
Core::Core() : Core(new AllFileScanner) {}
#endif

Core::Core(IStrategyScanner* ownedScanner)
    : currentDir(QString()), statusTimer(this), scanner(ownedScanner), scanDir(QString()) {
    connect(&statusTimer, &QTimer::timeout, this, &Core::slotUpdateStatus);
}

Core::~Core() {
    // The window may close during a scan: the worker must end before the
    // scanner and the record it uses go.
    statusTimer.stop();
    endWorker();
    delete scanner;
}

// The one way a worker ends, whether its walk is done or still running: it is
// asked to stop, waited for, and deleted, which also releases its hold on the
// tree it built. Its finished() can no longer reach slotFinished after this.
void Core::endWorker() {
    if (thread.isNull()) return;
    thread->requestInterruption();
    thread->WaitForWalk();
    delete thread.data();
}

bool Core::SetMainDir(const QDir& dir) {
#ifdef VENDRIAL_NATIVE_SCAN
    // By the exact bytes: a path that is not UTF-8 comes escaped (name_codec).
    struct stat info {};
    if (::stat(name_codec::Encode(dir.absolutePath()).constData(), &info) != 0 ||
        !S_ISDIR(info.st_mode))
        return false;
#else
    if (!dir.exists()) return false;
#endif
    cancelled = false;
    rescanning = false;
    scanDir = dir;
    statusTimer.start(100);
    status.ResetCounts();
    scanTree.clear();
    scanTree = QSharedPointer<FileSystemEntry>(new FileSystemEntry(scanDir, scanner, nullptr));
    scanTree->SetOneFileSystem(oneFileSystem);
    scanTree->SetExcludes(excludes);
    scanOptions = recordOptions;
    scanOptions.oneFileSystem = oneFileSystem;
    // Removal and Open find their folders again from this, never from a path.
    scanTree->RecordIdentity();
    const QByteArray root = scanTree->GetNativePath(); // before the walk writes the tree
    startWorker(scanTree);
    showRemembered(root);
    return true;
}

// The folder as its last record has it, at once, while the walk runs; not
// when the chart shows a scan of the same folder already.
void Core::showRemembered(const QByteArray& root) {
    rememberedDate = QDateTime();
    if (!currentTree.isNull() && currentTree->GetOrigin() == FileSystemEntry::Origin::Scanned &&
        currentTree->GetNativePath() == root)
        return;
    QDateTime date;
    QSharedPointer<FileSystemEntry> remembered = records.RememberedTree(root, scanOptions, date);
    if (remembered.isNull()) return;
    records.Clear();
    currentTree = remembered;
    currentDir = scanDir;
    rememberedDate = date;
    emit signalRememberedShown();
}

bool Core::RescanFolder(const QVector<QString>& path) {
    if (currentTree.isNull() || currentTree->GetOrigin() != FileSystemEntry::Origin::Scanned)
        return false;
    if (path.isEmpty()) return SetMainDir(currentTree->GetDir());
    if (!thread.isNull() && thread->isRunning()) return false;
    FileSystemEntry* folder = GetEntry(path);
    if (!folder) return false;
    // Only the very folder the scan saw, reached from the root: not one that
    // a link or another file system has replaced, nor a name that no QDir
    // can reach.
    if (!FolderReach::Folder(folder).Ok() || !folder->HasExactDir()) return false;
    const QDir dir = folder->GetDir();
    cancelled = false;
    rescanning = true;
    rescanPath = path;
    scanDir = currentDir; // the current tree's folder stays
    statusTimer.start(100);
    status.ResetCounts();
    scanTree.clear();
    scanTree = QSharedPointer<FileSystemEntry>(new FileSystemEntry(dir, scanner, nullptr));
    scanTree->SetOneFileSystem(currentTree->IsOneFileSystem());
    // The rules the tree was made with, anchored where the folder lies.
    ExcludeRules rules = currentTree->Excludes();
    QByteArray relative;
    for (const FileSystemEntry* e = folder; e->GetParent(); e = e->GetParent())
        relative.prepend(QByteArray("/") + e->RawName());
    rules.SetBase(relative.mid(1));
    scanTree->SetExcludes(rules);
    startWorker(scanTree);
    return true;
}

void Core::startWorker(const QSharedPointer<FileSystemEntry>& root) {
    endWorker();
    thread = new BuildTreeThread(root, &status);
    const quint64 tag = ++generation;
    connect(thread.data(), &QThread::finished, this, [this, tag] {
        if (tag == generation) slotFinished();
    });
    // The worker's event dispatcher needs a descriptor, and the walk a few
    // more: without them the scan ends as failed instead of crashing.
    int error = 0;
    if (TreeWalk::DescriptorsToSpare() < 3)
        error = EMFILE;
    else if (!thread->StartWalk())
        error = EAGAIN;
    if (error != 0) {
        // The window takes the scan as started: it learns of the end afterwards.
        const QString reason = qt_error_string(error);
        QMetaObject::invokeMethod(
            this,
            [this, tag, reason] {
                if (tag == generation && !thread.isNull()) failScan(reason);
            },
            Qt::QueuedConnection);
    }
}

void Core::failScan(const QString& reason) {
    statusTimer.stop();
    rescanning = false;
    scanDir = currentDir;
    endWorker();
    scanTree.clear();
    giveBackFreed();
    emit signalScanFailed(reason);
    emit signalTerminateThread();
}

FolderReach Core::ReachForRemoval(const QVector<QString>& path) {
    if (path.isEmpty()) return FolderReach::Parent(nullptr);
    if (!thread.isNull() && thread->isRunning()) return FolderReach();
    return FolderReach::Parent(GetEntry(path));
}

FolderReach Core::ReachFolder(const QVector<QString>& path) {
    if (!thread.isNull() && thread->isRunning()) return FolderReach();
    return FolderReach::Folder(GetEntry(path));
}

void Core::TakeFile(const QVector<QString>& path, qint64 apparent, qint64 allocated) {
    if (!thread.isNull() && thread->isRunning()) return;
    records.Wait(); // the record being written reads the numbers
    if (FileSystemEntry* folder = GetEntry(path))
        FileSystemEntry::Writer::TakeFile(folder, apparent, allocated);
}

void Core::CancelScan() {
    if (thread.isNull() || !thread->isRunning()) return;
    statusTimer.stop();
    cancelled = true;
    rescanning = false;
    endWorker();
    scanDir = currentDir;
    scanTree.clear();
    giveBackFreed();
    emit signalTerminateThread();
}

void Core::ShowTree(QSharedPointer<FileSystemEntry> tree) {
    if (tree.isNull()) return;
    CancelScan();
    currentTree = std::move(tree);
    rememberedDate = QDateTime();
    records.Clear();
    currentDir = currentTree->GetDir();
    scanDir = currentDir;
    emit signalReloadTree();
}

QSharedPointer<FileSystemEntry> Core::GetTree() {
    return currentTree;
}

BuildStatus* Core::GetStatus() {
    return &status;
}

FileSystemEntry* Core::GetEntry(QVector<QString> path) {
    FileSystemEntry* entry = currentTree.data();
    for (const QString& name : path) {
        if (!entry) break;
        entry = entry->GetSubFolder(name);
    }
    return entry;
}

void Core::slotUpdateStatus() {
    emit signalUpdateStatus();
}

// A folder that is empty now is a result too: its subtree is replaced all
// the same.
void Core::finishRescan() {
    rescanning = false;
    records.Wait(); // the record being written reads the tree
    if (FileSystemEntry* folder = GetEntry(rescanPath); folder && !scanTree.isNull())
        currentTree->ReplaceSubtree(folder, *scanTree);
    endWorker();
    scanTree.clear();
    giveBackFreed();
    records.TreeChanged(currentTree);
    emit signalSubtreeReplaced();
}

void Core::slotFinished() {
    if (!thread.isNull() && !cancelled) {
        thread->WaitForWalk(); // finished() comes while the thread still winds down
        statusTimer.stop();
        if (!scanTree.isNull() && !scanTree->ScanFailure().isEmpty()) {
            failScan(scanTree->ScanFailure()); // never a short total, nor a partial subtree
        } else if (rescanning) {
            finishRescan();
        } else if (!scanTree.isNull() && scanTree->GetTotalSize() != 0) {
            currentTree.clear();
            currentDir = scanDir;
            currentTree = scanTree;
            rememberedDate = QDateTime();
            endWorker();
            giveBackFreed();
            emit signalReloadTree();
            // Behind the chart: the comparison with the last record, then this one's.
            records.Finished(currentTree, scanOptions);
        } else {
            emptyScanUnreadable = !scanTree.isNull() && scanTree->IsUnreadable();
            scanDir = currentDir;
            scanTree.clear();
            endWorker();
            giveBackFreed();
            emit signalEmptyFolder();
            emit signalTerminateThread();
        }
    }
    cancelled = false;
}

#include "moc_core.cpp"
