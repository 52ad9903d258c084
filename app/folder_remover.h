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
#include <QString>

#include <atomic>

class FolderRemover {
public:
    // Removes the folder `name` of the open folder `parentFd` (not owned) with
    // all its content; reach it with FolderReach, never through a path. True
    // when everything went. Otherwise FailedPath() and Error() say what could
    // not be removed and why, or Stopped() that it was asked to stop. When
    // `name` is not a real folder (missing, a file, or a symbolic link),
    // nothing is removed and the failure names the folder itself.
    bool Remove(int parentFd, const QByteArray& name);

    // After a failed Remove: the entry that could not be removed, as a path
    // of names from the chosen folder's own name down (so "chosen" itself, or
    // "chosen/sub/file"), in the file system's bytes; empty otherwise.
    QByteArray FailedPath() const { return failedPath; }
    // Its last component, as text.
    QString FailedName() const;
    // The system's error number for it.
    int Error() const { return error; }
    // Why it could not be removed, as a sentence's end: the system's text, or
    // the walk's own refusal (another file system inside; an entry swapped
    // while it went).
    QString Reason() const;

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
    QByteArray failedPath;
    int error = 0;
    const std::atomic<bool>* stopFlag = nullptr;
    std::atomic<quint64> removed{0};
    bool stopped = false;
};
