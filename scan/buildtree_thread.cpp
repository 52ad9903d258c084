#include "buildtree_thread.h"

#include "file_system_entry.h"

BuildTreeThread::BuildTreeThread(QSharedPointer<FileSystemEntry> root, BuildStatus* status)
    : root(std::move(root)), status(status) {}

BuildTreeThread::~BuildTreeThread() {
    // Never leave a walk running on a tree and record that are about to go.
    requestInterruption();
    WaitForWalk();
}

void BuildTreeThread::WaitForWalk() {
    wait();
    const bool ended = walkEnded.load(std::memory_order_acquire);
    Q_ASSERT(ended);
    Q_UNUSED(ended);
}

bool BuildTreeThread::StartWalk() {
    // Flagged from inside Qt's finished() emission, after the controller's
    // connection (made before this) has been served, so the flag also covers
    // what Qt's emission reads of this object on this thread.
    connect(
        this, &QThread::finished, this,
        [this] { walkEnded.store(true, std::memory_order_release); }, Qt::DirectConnection);
    walkEnded.store(false, std::memory_order_release);
    start(QThread::InheritPriority);
    if (isRunning() || isFinished()) return true;
    walkEnded.store(true, std::memory_order_release); // nothing will run
    return false;
}

void BuildTreeThread::run() {
    if (!root.isNull()) {
        unsigned files = 0;
        unsigned dirs = 0;
        root->BuildFileSystem(status, files, dirs);
    }
}

#include "moc_buildtree_thread.cpp"
