/*
 * Reads an export off the GUI thread: run opens the file, stamps it through its open handle, then
 * builds the tree with a stop check and a byte counter.
 */
#include "import_thread.h"

#include <QFile>

ImportThread::ImportThread(QString path, QObject* parent)
    : QThread(parent), path(std::move(path)) {}

// Asks run to stop and waits for it, so the thread never touches members of a destroyed object.
ImportThread::~ImportThread() {
    requestInterruption();
    wait();
}

void ImportThread::run() {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return;
    }
    stamp = FileStamp::OfOpen(file.handle());
    result = NcduTreeBuilder::Read(
        file, [this] { return isInterruptionRequested(); },
        [this](qint64 bytes) { bytesRead.store(bytes, std::memory_order_relaxed); }, &counts);
}

#include "moc_import_thread.cpp"
