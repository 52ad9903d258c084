#pragma once

// Removes a folder and everything below it from disk.
//
// Order: in each folder its non-folder entries first (files, links, and the
// like, in listing order), then each sub-folder, emptied and removed before
// the next one is started, and the folder itself last. The first entry that
// cannot be removed stops the whole removal; what was removed before it stays
// removed.
//
// Hidden entries are removed like any other. A symbolic link is never
// followed: it is removed as a link and its target stays. The walk works
// through open folder descriptors, never through paths below the chosen
// folder, so a sub-folder swapped for a link while the removal runs cannot
// lead it outside the chosen folder; nor does it descend into another file
// system mounted below it. The walk keeps its own stack (no recursion) and a
// bounded number of folders open, so trees of any depth are removed.
//
// QtCore only; runs synchronously on the calling thread, which may be any
// thread: another one can ask it to stop, and read how far it got, through
// atomics. POSIX systems (Linux, macOS, BSD); Windows needs its own walk.

#include <QByteArray>
#include <QDir>
#include <QString>

#include <atomic>

class FolderRemover {
public:
    // Removes `dir` with all its content. Returns true when it failed: then
    // FailedName() names the first entry that could not be removed, or
    // Stopped() says that it was asked to stop. When
    // `dir` is not a real folder (missing, a file, or a symbolic link),
    // nothing is removed and the failure names `dir` itself.
    bool Remove(const QDir& dir);
    // The same for a clean absolute path in the file system's own bytes:
    // reaches folders whose names are not valid UTF-8, which no QDir can.
    bool Remove(const QByteArray& nativePath);

    // After a failed Remove: the name of the entry that could not be
    // removed, a file's name or a folder's dirName(). Empty otherwise.
    QString FailedName() const { return failedName; }

    // Once `flag` (owned by the caller, outliving Remove) turns true, Remove
    // stops before the next entry: what was removed stays removed, what is
    // left is whole, and the chosen folder is still there.
    void SetStopFlag(const std::atomic<bool>* flag) { stopFlag = flag; }
    // After Remove: whether it ended on the stop flag.
    bool Stopped() const { return stopped; }
    // Non-folder entries (files, links, ...) removed so far, by every Remove
    // of this object; any thread may read it while Remove runs.
    quint64 Removed() const { return removed.load(std::memory_order_relaxed); }

private:
    QString failedName;
    const std::atomic<bool>* stopFlag = nullptr;
    std::atomic<quint64> removed{0};
    bool stopped = false;
};
