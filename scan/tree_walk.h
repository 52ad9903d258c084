#pragma once

#include "folder_listing.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class BuildStatus;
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
// checked between folders and every few entries inside a folder; the request
// is passed on to the helper threads.
class TreeWalk {
public:
    TreeWalk(FileSystemEntry* root, IStrategyScanner* scanner, BuildStatus* status, int threads);
    ~TreeWalk();
    TreeWalk(const TreeWalk&) = delete;
    TreeWalk& operator=(const TreeWalk&) = delete;

    // Fills the tree; its nodes go into `storage`. False if stopped early.
    bool Run(TreeStorage& storage);

    // The VENDRIAL_SCAN_THREADS environment variable, else the hardware threads.
    static int ThreadCount();
    static int HeldDescriptorLimit(int threads) { return 8 * threads + 8; }
    // Folders that could not be read completely, after a complete Run.
    unsigned UnreadableCount() const { return unreadable; }

private:
    struct Handle;
    struct Job {
        FileSystemEntry* node;
        Handle* base; // a held ancestor (or the parent); null for the root
    };
    struct Worker;
    struct ChargedLink {
        LinkedInode inode;
        FileSystemEntry* folder; // where the walk met this link
    };

    void WorkLoop(int index);
    bool TakeShared(Job& job);
    void Share(Worker& w);
    bool StopRequested();
    static bool StopCallback(void* walk);
    void Release(Handle* h);
    void Process(Worker& w, const Job& job);
    static void CloseDescriptor(int fd);
    static void EnteredCallback(void* worker);
    quint32 MakeChildren(Worker& w, FileSystemEntry* node, const FolderListing& listing);
    void PushChildren(Worker& w, FileSystemEntry* node, Handle* base);
    void MarkPseudoMounts(FileSystemEntry* node);
    QByteArray RelativePath(const FileSystemEntry* node) const;
    void Enter(Worker& w, FileSystemEntry* node);
    static void MarkUnreadable(Worker& w, FileSystemEntry* node);
    void PublishLast();
    void ChargeLinks();
    void SumTotals();

    FileSystemEntry* root;     // not owned
    IStrategyScanner* scanner; // not owned
    BuildStatus* status;       // not owned
    const int threadCount;
    QThread* controller = nullptr; // the thread that runs Run; its stop request ends the walk
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<QThread*> helpers; // owned; joined and deleted by Run
    QList<QByteArray> pseudoMounts;
    bool oneFileSystem = false;
    quint64 rootDevice = 0; // set before the workers start when oneFileSystem

    std::mutex mutex; // guards shared, idle, done
    std::condition_variable wake;
    std::vector<Job> shared;
    int idle = 0;
    bool done = false;
    std::atomic<int> waiting{0}; // threads looking for work; read without the lock
    std::atomic<bool> stopped{false};
    std::atomic<int> held{0};
    std::atomic<qint64> nextPublishMs{0};
    std::atomic<int> helpersEnded{0};
    unsigned unreadable = 0; // the workers' counts, summed once they have all ended
};
