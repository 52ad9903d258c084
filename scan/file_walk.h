#pragma once

#include "exclude_rules.h"
#include "mount_points.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class FileTypes;
class LargestFiles;

// Walks one folder's subtree and gives every regular file to a LargestFiles
// and a FileTypes, keeping no tree: only the folders whose sub-folders are
// still pending. It counts as a scan with the same options counts: every
// folder read through the one folder reader (folder_reader.h) and every
// entry counted by its rules (entry_rules.h), the user's exclude rules,
// one file system, kernel pseudo file systems and bind-mount loops not
// entered (mount_points.h). Folders that cannot be read are passed over.
//
// Threads, descriptors and stopping as in TreeWalk: N threads share a stack
// of pending folders, no recursion (any depth); sub-folders are opened
// relative to their parent's descriptor without following links; at most
// TreeWalk::HeldDescriptorLimit(N) descriptors are held for pending
// sub-folders (within TreeWalk::DescriptorsToSpare()), and past that a
// folder is reopened name by name from its nearest held ancestor. Each thread
// fills its own copies of the sinks; they are merged at the end, so the
// result does not depend on the number of threads.
class FileWalk {
public:
    struct Options {
        bool oneFileSystem = false;
        // Their base already set to the start folder's path below the scanned root.
        ExcludeRules excludes;
        QString mountInfoPath = QStringLiteral("/proc/self/mountinfo");
        // Only the start folder's own files: no sub-folder is entered.
        bool ownFilesOnly = false;
        int threads = 0; // 0: TreeWalk::ThreadCount()
    };

    explicit FileWalk(Options options);
    ~FileWalk();
    FileWalk(const FileWalk&) = delete;
    FileWalk& operator=(const FileWalk&) = delete;

    // Walks the folder open at `folderFd` (borrowed; the walk dups what it
    // keeps). `startPath` is the folder's absolute path as raw bytes (for the
    // mount table). Either sink may be null (not owned). False when stopped
    // (`stop` became true) or when the walk could not go on (`error` set:
    // out of descriptors, or the folder cannot be listed).
    bool Run(int folderFd, const QByteArray& startPath, LargestFiles* largest, FileTypes* types,
             const std::atomic<bool>& stop, QString& error);

    // Live counters, readable from any thread while the walk runs: regular
    // files met, and folders listed below the start.
    quint64 FilesSeen() const { return filesSeen.load(std::memory_order_relaxed); }
    quint64 FoldersSeen() const { return foldersSeen.load(std::memory_order_relaxed); }
    // Folders that could not be read completely, after Run.
    quint64 UnreadableCount() const { return unreadable.load(std::memory_order_relaxed); }

private:
    struct Folder;
    struct Worker;

    void workLoop(Worker& w);
    bool takeShared(Folder*& job);
    void share(Worker& w);
    bool stopRequested() const;
    void fail(int error);
    // Lists one folder and pushes its sub-folders; for the start, the errno
    // when it cannot be listed at all, else 0.
    int process(Worker& w, Folder* folder, bool start);
    int openFolder(const Folder* folder) const;
    bool loopsBack(const Folder* folder) const;
    void release(Folder* folder);

    Options options;
    const std::atomic<bool>* stopFlag = nullptr; // the caller's, during Run
    std::vector<std::unique_ptr<Worker>> workers;
    quint64 rootDevice = 0;
    int heldLimit = 1;
    std::atomic<int> held{0};
    std::atomic<bool> squeezed{false}; // out of descriptors once: hold none for sub-folders
    std::atomic<bool> stopped{false};
    std::atomic<quint64> filesSeen{0};
    std::atomic<quint64> foldersSeen{0};
    std::atomic<quint64> unreadable{0};
    MountPoints mounts; // below the start

    std::mutex mutex; // guards shared, idle, running, done, failure
    std::condition_variable wake;
    std::vector<Folder*> shared;
    int idle = 0;
    int running = 0;
    bool done = false;
    QString failure;
    std::atomic<int> waiting{0}; // threads looking for work; read without the lock
};
