#pragma once

#include "exclude_rules.h"
#include "mount_points.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <vector>

class NcduSink;
class NcduWriter;

// Walks a folder and gives every entry to a sink as it goes: one folder
// listed, written, then its sub-folders, depth first. It keeps only the
// folders on the way down and their pending sub-folders, so an export of any
// size runs in little memory. No recursion: any depth works.
//
// Threads: with `readAhead`, helpers, one fewer than a scan's threads
// (TreeWalk::ThreadCount, when two or more), list the folders the walk comes
// to next, depth first, a few hundred folders ahead at most, while the
// calling thread takes their listings in its own order and writes them. The
// calling thread lists too: the folder it needs when no helper has taken it
// yet, and another one while a helper lists the one it needs. The sink and
// `progress` are only ever called on the calling thread, in the very order
// the walk on one thread gives. A helper opens a folder from its parent,
// which whoever listed the parent keeps open for its sub-folders (as many as
// descriptors allow); when it cannot, the walk opens and lists the folder
// itself. A folder's own sizes come from its descriptor once it is open (an
// unreadable one's from its entry in the parent), so a folder costs the same
// system calls as in a scan.
//
// Counts as a scan does (regular files with their size, links and special
// files as `notreg`, unreadable folders with `read_error`), and also writes
// what ncdu's readers need: each entry's allocated bytes (blocks × 512), the
// folders' own sizes, hard-link inodes, and the device where it changes.
// Kernel pseudo file systems mounted below the folder are written as
// `excluded` "kernfs" and not entered (the folder itself is walked when it is
// one), as the scan finds them: by the mount table's mount points; other file
// systems as "otherfs" when one file system is asked for. A folder that is
// one of its own ancestors again (a bind mount) is written unreadable, empty.
//
// Descriptors: as the scan, it holds no more than the process may still open
// (TreeWalk::DescriptorsToSpare) and reopens deeper folders from the nearest
// held ancestor. An open that fails for want of descriptors gives the held
// ones back and is tried again; a folder is never marked unreadable for it.
class ExportWalk {
public:
    struct Options {
        bool oneFileSystem = false;
        // What to leave out: written as ncdu does, `excluded` "pattern".
        ExcludeRules excludes;
        // The mount table that says where pseudo file systems are mounted.
        QString mountInfoPath = QStringLiteral("/proc/self/mountinfo");
        // Called now and then with the files and folders written so far.
        std::function<void(quint64 files, quint64 folders)> progress;
        // Lists on helper threads while the calling thread writes.
        bool readAhead = true;
    };

    ExportWalk(NcduSink& sink, Options options); // sink not owned
    ~ExportWalk();
    ExportWalk(const ExportWalk&) = delete;
    ExportWalk& operator=(const ExportWalk&) = delete;

    // Writes the folder at `path` (its name in the export is this path made
    // absolute). False, with `error` set, when the folder cannot be opened or
    // the walk runs out of descriptors; false with `error` empty when the
    // sink failed (Failed()), which ends the walk at once.
    bool Run(const QByteArray& path, QString& error);

private:
    struct Item;
    struct SubFolder;
    struct Listing;
    struct Node;
    struct Siblings;
    struct Folder;
    class ReadAhead;

    // Where a folder is: its depth below the root, its path below it (where
    // an exclude pattern or a mount point needs it), whether a mount point
    // lies below it (MountPoints::OnTheWay), and its parent's device.
    struct Place {
        std::size_t depth = 0;
        bool onMountPath = false;
        QByteArray relative;
        dev_t parentDev = 0;
    };

    bool walk(const QByteArray& path, QString& error);
    // Where the sub-folder `index` of `siblings` is.
    Place placeOf(const Siblings& siblings, std::size_t index) const;
    // Lists the open folder `fd` at `place` into `node`: its own status, its
    // entries, and its sub-folders (node.children, not yet handed to
    // anyone). The descriptor stays the caller's. Reads only what stays fixed
    // during the walk: safe on any thread.
    void listOpened(int fd, const Place& place, Node& node, std::vector<char>& buffer) const;
    // Lists the open folder `fd` at `place` by the walk's rules, into `out`.
    void listInto(int fd, const Place& place, Listing& out, std::vector<char>& buffer) const;
    // Gives `node`'s sub-folders the descriptor `fd` and the helpers, when a
    // descriptor may be kept for them; false when `fd` stays the caller's.
    bool handOver(Node& node, int fd);
    // The walk lets go of the sub-folders of a folder it does not enter.
    void drop(const std::shared_ptr<Siblings>& children);
    // Opens the sub-folder `name` of path[depth], from `parentFd` when it is
    // held for it, else from the walk's own descriptors. On failure, errno
    // is kept and `failed` holds the entry's lstat when `stated`.
    int openChild(std::size_t depth, int parentFd, const char* name, struct stat& failed,
                  bool& stated);
    bool writeItems(const Listing& listing);
    int openFolder(std::size_t index);
    int openSubFolder(std::size_t depth, const char* name);
    void closeSpareDescriptors(std::size_t depth);
    void report();

    NcduSink& sink;
    NcduWriter*
        direct; // the sink, when it is a writer: entries are formatted where they are listed
    Options options;
    MountPoints mounts;                   // below the root
    QSet<QPair<quint64, quint64>> onPath; // device and inode of the folders in `path`
    std::vector<Folder> path;             // the folders from the root down to the one being written
    std::vector<char> entries;            // getdents64 buffer of the walk's own listings
    QByteArray rootName;                  // the root's absolute path
    bool pathsNeeded = false;             // exclude patterns match paths below the root
    quint64 files = 0;
    quint64 folders = 0;
    quint64 sinceReport = 0;
    std::size_t heldLimit = 0; // descriptors the walk itself holds below the root, at most
    dev_t rootDev = 0;
    ReadAhead* readAhead = nullptr; // during a walk with helpers listing ahead; not owned
    // Descriptors kept for sub-folders' listings: at most, and now. On a
    // cache line of their own: every thread changes them.
    alignas(64) std::atomic<int> keepLimit{0};
    std::atomic<int> kept{0};
};
