#pragma once

#include "exclude_rules.h"
#include "mount_points.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <functional>
#include <sys/types.h>
#include <vector>

class NcduSink;

// Walks a folder on the calling thread and gives every entry to a sink as
// it goes: one folder listed, written, then its sub-folders, depth first. It
// keeps only the folders on the way down and their pending sub-folders, so an
// export of any size runs in little memory. No recursion: any depth works.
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

    void list(Folder& folder);
    void writeItems();
    // The folder's path below the root, for exclude patterns that need it.
    QByteArray relativeOf(const Folder& folder) const;
    int openFolder(std::size_t index);
    int openSubFolder(std::size_t depth, const char* name);
    void closeSpareDescriptors(std::size_t depth);
    void report();

    NcduSink& writer;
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
};
