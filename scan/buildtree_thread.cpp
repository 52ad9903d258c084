#include "buildtree_thread.h"

#include "file_system_entry.h"

BuildTreeThread::BuildTreeThread(QSharedPointer<FileSystemEntry> root, BuildStatus* status)
    : root(std::move(root)), status(status) {}

BuildTreeThread::~BuildTreeThread() {
    // Never leave a walk running on a tree and record that are about to go.
    requestInterruption();
    wait();
}

void BuildTreeThread::run() {
    if (root.isNull()) return;
    unsigned files = 0;
    unsigned dirs = 0;
    root->BuildFileSystem(status, files, dirs);
}
