#include "core.h"

#include "file_system_scanner.h"
#ifdef VENDRIAL_NATIVE_SCAN
#include "native_scanner.h"
#endif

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
    stopWorker();
    delete thread.data();
    delete scanner;
}

void Core::stopWorker() {
    if (thread.isNull()) return;
    thread->requestInterruption();
    thread->WaitForWalk();
}

bool Core::SetMainDir(const QDir& dir) {
    if (!dir.exists()) return false;
    cancelled = false;
    scanDir = dir;
    statusTimer.start(100);
    scanTree.clear();
    scanTree = QSharedPointer<FileSystemEntry>(new FileSystemEntry(scanDir, scanner, nullptr));
    scanTree->SetOneFileSystem(oneFileSystem);
    if (!thread.isNull()) {
        stopWorker();
        delete thread.data();
    }
    thread = new BuildTreeThread(scanTree, &status);
    const quint64 tag = ++generation;
    connect(thread.data(), &QThread::finished, this, [this, tag] {
        if (tag == generation) slotFinished();
    });
    thread->start(QThread::InheritPriority);
    return true;
}

void Core::CancelScan() {
    if (thread.isNull() || !thread->isRunning()) return;
    statusTimer.stop();
    cancelled = true;
    stopWorker();
    scanDir = currentDir;
    delete thread.data();
    scanTree.clear();
    emit signalTerminateThread();
}

void Core::ShowTree(QSharedPointer<FileSystemEntry> tree) {
    if (tree.isNull()) return;
    CancelScan();
    currentTree = std::move(tree);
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

void Core::slotFinished() {
    if (!thread.isNull() && !cancelled) {
        thread->WaitForWalk(); // finished() comes while the thread still winds down
        statusTimer.stop();
        if (!scanTree.isNull() && scanTree->GetTotalSize() != 0) {
            currentTree.clear();
            currentDir = scanDir;
            currentTree = scanTree;
            delete thread.data();
            emit signalReloadTree();
        } else {
            emptyScanUnreadable = !scanTree.isNull() && scanTree->IsUnreadable();
            scanDir = currentDir;
            scanTree.clear();
            delete thread.data();
            emit signalEmptyFolder();
            emit signalTerminateThread();
        }
    }
    cancelled = false;
}
