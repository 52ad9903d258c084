#pragma once

#include "exclude_rules.h"
#include "mount_points.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <sys/types.h>
#include <vector>

class NcduSink;

// Walks a folder and gives every entry to a sink as it goes: one folder
// listed, written, then its sub-folders, depth first. It keeps only the
// folders on the way down and their pending sub-folders, so an export of any
// size runs in little memory. No recursion: any depth works.
//
// Threads: with `readAhead`, a helper thread walks while the calling thread
// writes, through a short queue of entries (a few thousand at most), and as
// many helpers as a scan's threads (TreeWalk::ThreadCount, when two or more)
// list the folders the walk comes to next, depth first, a few hundred
// folders ahead at most; the walk takes their listings in its own order.
// The sink and `progress` are only ever called on the calling thread, in the
// very order the walk on one thread gives. A helper opens a folder from its
// parent, when a helper keeps that open, or else from the root by its path
// with no link followed, checking that it is the folder its parent listed;
// when it cannot (a path too long, no descriptor to spare), the walk lists
// the folder itself.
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
        // Lists on a helper thread while the calling thread writes.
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
    struct Folder;
    struct SubFolder;
    struct Item;
    struct Listing;
    struct Ahead;
    class HeldFolder;
    class Pipe;
    class ReadAhead;

    // The walk itself, giving its entries to `out`.
    bool walk(const QByteArray& path, QString& error);
    // Lists `folder`, or takes what a helper listed of it (`listed`, with
    // the sub-folders it lists ahead).
    void list(Folder& folder, Listing* listed, std::vector<std::shared_ptr<Ahead>>& listedAhead);
    // Lists the open folder `fd` on device `dev` at `depth`, `relative` below
    // the root (with `onMountPath` as Folder's), by the walk's rules, into
    // `out`. Reads only what stays fixed during the walk: safe on any thread.
    void listInto(int fd, dev_t dev, std::size_t depth, bool onMountPath,
                  const QByteArray& relative, Listing& out, std::vector<char>& buffer) const;
    // Hands the sub-folders of `folder` to the read-ahead, if any.
    void schedule(Folder& folder);
    // One Ahead for each of the sub-folders of a folder listed `relative`
    // below the root at `depth`, at `order` in the walk.
    void makeAheads(const QByteArray& relative, const std::vector<quint32>& order,
                    std::size_t depth, bool onMountPath, const std::vector<char>& names,
                    const std::vector<SubFolder>& subs,
                    std::vector<std::shared_ptr<Ahead>>& out) const;
    void writeItems();
    // The folder's path below the root, for exclude patterns that need it.
    QByteArray relativeOf(const Folder& folder) const;
    int openFolder(std::size_t index);
    int openSubFolder(std::size_t depth, const char* name);
    void closeSpareDescriptors(std::size_t depth);
    void report();

    NcduSink& sink;
    NcduSink* writer = nullptr; // where the walk gives its entries: the sink or the pipe to it
    Pipe* pipe = nullptr;       // the pipe, during a walk that reads ahead; not owned
    Options options;
    MountPoints mounts;                   // below the root
    QSet<QPair<quint64, quint64>> onPath; // device and inode of the folders in `path`
    std::vector<Folder> path;             // the folders from the root down to the one being written
    std::vector<char> entries;            // getdents64 buffer
    std::vector<Item> items;              // the listed folder's files, links and special entries
    std::vector<char> itemNames;          // their names, each followed by a NUL
    quint64 files = 0;
    quint64 folders = 0;
    quint64 sinceReport = 0;
    std::size_t heldLimit = 0; // descriptors held below the root, at most
    dev_t rootDev = 0;
    ReadAhead* readAhead = nullptr; // during a walk with helpers listing ahead; not owned
};
