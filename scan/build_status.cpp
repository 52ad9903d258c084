/*
 * Keeps the walk's status text behind a mutex that is only ever try-locked, and the file, folder
 * and byte counts in relaxed atomics.
 */
#include "build_status.h"

void BuildStatus::SetStatusText(QString text) {
    // When the lock is held, the new text is dropped rather than waited for.
    if (!mutex.tryLock()) return;
    statusText = std::move(text);
    mutex.unlock();
}

QString BuildStatus::GetStatusText() {
    QString result;
    if (!mutex.tryLock()) return result;
    result = statusText;
    mutex.unlock();
    return result;
}

void BuildStatus::AddCounts(quint64 moreFiles, quint64 moreFolders, qint64 moreBytes) {
    files.fetch_add(moreFiles, std::memory_order_relaxed);
    folders.fetch_add(moreFolders, std::memory_order_relaxed);
    bytes.fetch_add(moreBytes, std::memory_order_relaxed);
}

// With relaxed loads the three counts need not be from one moment: since AddCounts adds files
// before bytes, a read can see a file counted whose bytes are not yet in.
BuildStatus::Counts BuildStatus::GetCounts() const {
    return {files.load(std::memory_order_relaxed), folders.load(std::memory_order_relaxed),
            bytes.load(std::memory_order_relaxed)};
}

void BuildStatus::ResetCounts() {
    files.store(0, std::memory_order_relaxed);
    folders.store(0, std::memory_order_relaxed);
    bytes.store(0, std::memory_order_relaxed);
}
