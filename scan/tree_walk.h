#pragma once

#include "file_system_scanner.h"
#include "folder_listing.h"
#include "mount_points.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class BuildStatus;
class ExcludeRules;
class FileSystemEntry;
class IStrategyScanner;
class QThread;
class TreeStorage;

// One walk of a tree, spread over N threads that share a stack of folders
// still to list. No recursion: any depth works. Each thread keeps its own
// stack and hands its oldest folders (the biggest subtrees) to the shared one
// while another thread waits for work; with one thread the walk is the plain
// depth-first walk in listing order. A folder's numbers are its own during the
// walk and become subtree totals in one pass at the end, so they do not depend
// on N.
//
// Every folder is listed through the scanner's ListFolder. A scanner that
// works on descriptors (NativeScanner) hands back each folder's descriptor,
// and its sub-folders are opened relative to it. At most
// HeldDescriptorLimit(N) descriptors are held for pending sub-folders; past
// that, a folder is reopened name by name from the nearest held ancestor, so
// every depth and width stays within the bound.
//
// Beside the apparent sizes it sums the blocks allocated (as du does): each
// folder's own blocks from an fstat of the descriptor it is listed through,
// and every hard-linked inode once, charged after the walk to whichever of its
// folders comes first in name order, so the charge does not depend on N
// either. Walks that stay on one file system (the root's IsOneFileSystem)
// leave folders of other devices empty and unentered.
//
// Stops when the QThread that calls Run is asked to (requestInterruption):
// checked between folders, every few entries inside a folder and every few
// thousand names of a sort; the helper threads see the same request.
//
// Descriptors: the budget comes from RLIMIT_NOFILE less what the process holds
// when the walk starts; threads and held descriptors fit in it. An open that
// still fails for want of descriptors (EMFILE, ENFILE) is retried after the
// walk stops holding any; if that does not help, the walk fails (Failure()),
// rather than take the folder for an unreadable one.
class TreeWalk {
public:
    // With `mayGrow`, the walk starts more threads (up to kColdThreads) while
    // it waits for the disk.
    TreeWalk(FileSystemEntry* root, IStrategyScanner* scanner, BuildStatus* status, int threads,
             bool mayGrow = false);
    ~TreeWalk();
    TreeWalk(const TreeWalk&) = delete;
    TreeWalk& operator=(const TreeWalk&) = delete;

    // Fills the tree; its nodes go into `storage`. False if stopped early, or
    // if the walk could not go on (Failure()).
    bool Run(TreeStorage& storage);
    // Why the walk could not go on (it ran out of descriptors), or empty.
    QString Failure() const { return failure; }

    // The VENDRIAL_SCAN_THREADS environment variable, else the hardware threads.
    static int ThreadCount();
    // Whether ThreadCount() is the machine's default rather than asked for.
    static bool ThreadCountIsDefault();
    // Descriptors this process may still open, less a few for the rest of the program.
    static int DescriptorsToSpare();
    static constexpr int kReservedDescriptors = 8;
    // Threads a walk grows to while it waits for the disk.
    static constexpr int kColdThreads = 64;
    static int HeldDescriptorLimit(int threads) { return 8 * threads + 8; }
    // Folders that could not be read completely, after a complete Run.
    unsigned UnreadableCount() const { return unreadable; }

private:
    struct Handle;
    struct Job {
        FileSystemEntry* node;
        Handle* base;         // a held ancestor (or the parent); null for the root
        quint64 parentDevice; // the parent's device, where known (0: not known)
    };
    struct Worker;
    struct ChargedLink {
        LinkedInode inode;
        FileSystemEntry* folder; // where the walk met this link
    };

    void WorkLoop(int index);
    void StartHelpers(int total);
    void GrowIfWaiting();
    int HeldLimitNow() const;
    void Fail(int error);
    bool TakeShared(Job& job);
    void Share(Worker& w);
    bool StopRequested();
    static bool StopCallback(void* walk);
    void Release(Handle* h);
    void Process(Worker& w, const Job& job);
    static void CloseDescriptor(int fd);
    static void EnteredCallback(void* worker);
    quint32 MakeChildren(Worker& w, FileSystemEntry* node, const FolderListing& listing);
    void PushChildren(Worker& w, FileSystemEntry* node, Handle* base, quint64 device);
    void MarkPseudoMounts(FileSystemEntry* node);
    bool LoopsBack(const FileSystemEntry* node, const FolderVisit& visit) const;
    QByteArray RelativePath(const FileSystemEntry* node) const;
    void Enter(Worker& w, FileSystemEntry* node);
    static void MarkUnreadable(Worker& w, FileSystemEntry* node);
    void CountLive(Worker& w, quint64 files, qint64 bytes);
    void PublishCounts(Worker& w);
    void PublishLast();
    void ChargeLinks();

    FileSystemEntry* root;     // not owned
    IStrategyScanner* scanner; // not owned
    BuildStatus* status;       // not owned
    const int requestedThreads;
    const bool mayGrow;
    int maxThreads = 1;            // Worker slots; set by Run before any helper starts
    int heldLimit = 1;             // descriptors held for pending sub-folders, at most
    QThread* controller = nullptr; // the thread that runs Run; its stop request ends the walk
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<std::thread> helpers; // started and joined by Run's thread alone
    // Growth checks, on Run's thread alone.
    qint64 nextGrowCheckMs = 0;
    qint64 lastGrowCheckMs = -1;
    qint64 lastCpuUs = 0;
    qint64 lastReads = 0;
    MountPoints mounts; // below the root
    bool oneFileSystem = false;
    quint64 rootDevice = 0; // set before the workers start when oneFileSystem

    std::mutex mutex; // guards shared, idle, running, done, failure
    std::condition_variable wake;
    std::vector<Job> shared;
    int idle = 0;
    int running = 0; // threads started (or being started) that take part
    bool done = false;
    QString failure;
    std::atomic<int> waiting{0}; // threads looking for work; read without the lock
    std::atomic<bool> stopped{false};
    std::atomic<int> held{0};
    std::atomic<qint64> nextPublishMs{0};
    std::atomic<bool> squeezed{false}; // out of descriptors once: hold none for sub-folders
    unsigned unreadable = 0;           // the workers' counts, summed once they have all ended
    quint64 excludedFolders = 0;
    quint64 excludedFiles = 0;
    const ExcludeRules* excludes = nullptr; // the root's, when it leaves anything out
};
