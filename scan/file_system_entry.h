#pragma once

#include "exclude_rules.h"
#include "folder_info.h"
#include "size_mode.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDir>
#include <QList>
#include <QString>

#include <vector>

class BuildStatus;
class IStrategyScanner;
class TreeStorage;
class TreeWalk;

// One folder of a scanned tree. Filled once by BuildFileSystem on the worker
// threads, read-only afterwards (but for the valid flag) on the GUI thread.
//
// Kept small, since a tree holds one per folder: a node stores its on-disk
// name as raw bytes and no path; GetDir() rebuilds the path from the names up
// to the root. Only the root is made with the constructor; the walk places
// every other node, sorted by name, in the root's storage.
class FileSystemEntry {
public:
    FileSystemEntry(const QDir& dir, IStrategyScanner* scanner, const FileSystemEntry* parent);
    ~FileSystemEntry();
    FileSystemEntry(const FileSystemEntry&) = delete;
    FileSystemEntry& operator=(const FileSystemEntry&) = delete;

    // Walks the subtree; returns totalSize, leaves totalFiles/totalDirs in files/dirs.
    // Stops early, leaving a destructible partial tree, when the calling
    // QThread has been asked to stop.
    qint64 BuildFileSystem(BuildStatus* status, unsigned& files, unsigned& dirs);

    qint64 GetTotalSize() { return totalSize; }
    // The subtree's bytes in either measure (Apparent: GetTotalSize()).
    qint64 GetTotalSize(SizeMode mode) const;
    unsigned GetTotalFiles() const { return totalFiles; }
    unsigned GetTotalDirs() const { return totalDirs; }
    QList<FolderInfo> GetEntrysList() const { return GetEntrysList(SizeMode::Apparent); }
    // The same rows, sized in `mode`. In Allocated, the files row also holds
    // the folder's own blocks and those of its links and special files.
    QList<FolderInfo> GetEntrysList(SizeMode mode) const;
    FileSystemEntry* GetSubFolder(QString name);
    const FileSystemEntry* GetSubFolder(QString name) const {
        return const_cast<FileSystemEntry*>(this)->GetSubFolder(std::move(name));
    }
    // The sub-folders in the tree's name order (name_codec::Compare), for
    // read-only walks that need no text.
    quint32 SubFolderCount() const { return childCount; }
    const FileSystemEntry& SubFolderAt(quint32 i) const { return children[i]; }
    // The name's exact bytes; empty for the root.
    QByteArrayView NameBytes() const {
        return parent && name ? QByteArrayView(name, nameSize) : QByteArrayView();
    }
    QDir GetDir();
    const FileSystemEntry* GetParent() const { return parent; }
    bool isValid() { return flags & kValid; }
    void setValid(bool value) { flags = value ? (flags | kValid) : (flags & ~kValid); }

    // The name under which the parent lists this folder (empty for the root).
    // Bytes that are not UTF-8 show as U+DC80..U+DCFF (see name_codec.h).
    QString GetName() const;
    // The name's bytes as the file system spells them, NUL-terminated; empty for the root.
    const char* RawName() const { return parent && name ? name : ""; }
    // The folder's path exactly as the file system spells it. Differs from
    // GetDir() only for names that are not valid UTF-8, which no QString path
    // can reach: Qt would turn the escaped bytes into U+FFFD and could meet a
    // different folder that is really named so. Give this one to POSIX calls
    // whenever HasExactDir() is false.
    QByteArray GetNativePath() const;
    // Whether Qt's file functions, given GetDir(), reach this very folder.
    bool HasExactDir();

    // Where the tree came from. A tree read from a file (an export of some
    // scan) names folders that need not be the ones on this disk: nothing
    // that changes or opens them may act on it.
    enum class Origin { Scanned, Imported };
    Origin GetOrigin() const;
    // On a root.
    void SetOrigin(Origin origin);

    // The root as it was when its scan started: its path with every link
    // resolved, and the device and inode found there. Folders of the tree are
    // reached again from it one name at a time (FolderReach). Set on the root
    // by RecordIdentity(); empty until then, and for imported trees.
    struct Identity {
        QByteArray resolvedPath;
        quint64 device = 0;
        quint64 inode = 0;
    };
    // Resolves and stats the root's path now. False when it cannot be reached.
    bool RecordIdentity();
    const Identity& GetIdentity() const;
    // A folder that the scan found on another device than its parent: a
    // mount point, entered or not. Its device differing is expected.
    bool IsMountPoint() const { return flags & (kMountPoint | kNotEntered); }

    // The folder's path as text for display, built from the names alone:
    // safe on the walk's threads (it touches no object the GUI thread shares).
    QString PathText() const;

    // Why the walk below this root could not go on (it ran out of
    // descriptors), or empty: such a tree is incomplete and must not be shown.
    QString ScanFailure() const;

    // Whether the walk could not read this folder completely: it could not be
    // opened or listed to the end, or its entries' sizes could not be read.
    // Such a folder counts as empty, or with what could be read of it.
    bool IsUnreadable() const { return flags & kUnreadable; }
    // Whether the folder is one of its own ancestors, shown again by a bind
    // mount: then it is unreadable and empty, as du leaves it out.
    bool IsLoop() const { return flags & kLoop; }
    // Whether this folder or any folder below it could not be read.
    bool HoldsUnreadable() const { return flags & kUnreadableBelow; }
    // Unreadable folders in this subtree, itself included; the root keeps the
    // walk's count, other folders count theirs when asked.
    unsigned GetUnreadableDirs() const;
    // The first `limit` unreadable folders of this subtree, depth first in name order.
    QList<FileSystemEntry*> UnreadableFolders(qsizetype limit);

    // What the walk leaves out (patterns, cache folders). Set on the root
    // before BuildFileSystem; other nodes answer for their root.
    void SetExcludes(const ExcludeRules& rules);
    const ExcludeRules& Excludes() const;
    // Folders and files the walk left out, in the whole tree.
    quint64 ExcludedFolders() const;
    quint64 ExcludedFiles() const;

    // Whether the walk stays on the chosen folder's file system (as du -x).
    // Set on the root before BuildFileSystem; other nodes answer for their root.
    void SetOneFileSystem(bool value);
    bool IsOneFileSystem() const;
    // A folder on another file system than the chosen folder, in a walk that
    // stays on one: shown empty, not entered.
    bool IsOtherFileSystem() const { return flags & kOtherFileSystem; }

    // On a root: puts the tree of `scanned` (a root whose walk has just read
    // the folder of `node` again) in place of the subtree of `node`, a folder
    // below this root, and corrects every ancestor's numbers. The subtree is
    // copied in place of the old one, into the memory the old one gives back,
    // so that repeated rescans do not pile up memory. Afterwards `node`, its
    // ancestors and every node outside its subtree stay where they were
    // (pointers to them stay valid); pointers to nodes below `node` are stale.
    void ReplaceSubtree(FileSystemEntry* node, const FileSystemEntry& scanned);

    // A hard-linked entry the walk met, and the folder it lies in. A root
    // keeps them all, so that a rescan of one folder knows which inodes are
    // charged elsewhere in the tree.
    struct HardLink {
        quint64 device;
        quint64 inode;
        qint64 allocated;
        const FileSystemEntry* folder;
    };
    // Whether `a` comes before `b` in the walk's order (depth first, by
    // name): a hard-linked inode is charged to the first of its folders.
    static bool ComesBefore(const FileSystemEntry* a, const FileSystemEntry* b);

    // What a node is marked with, beside its numbers.
    enum Flag : quint8 {
        kValid = 1,
        kNotEntered = 2,
        kOnMountPath = 4,
        kUnreadable = 8,
        kUnreadableBelow = 16, // set with kUnreadable, and on every ancestor at the end
        kOtherFileSystem = 32, // set with kNotEntered
        kMountPoint = 64,      // entered, on another device than its parent
        kLoop = 128,           // shows an ancestor again: not entered; set with kUnreadable
    };

    // The one writer of nodes (scan/tree_writer.h), for the code that builds trees.
    class Writer;

private:
    struct RootData;

    FileSystemEntry() = default; // a child, placed by the Writer
    const FileSystemEntry* root() const;
    // The root's alone: where its tree's nodes live, and its unreadable count.
    TreeStorage& rootStorage();
    void setUnreadableCount(unsigned count);
    RootData* rootData() const { return parent ? nullptr : rootPart; }
    // The root's: the listing strategy its walk uses, and why the walk could
    // not go on.
    IStrategyScanner* scannerOf() const;
    void setFailure(const QString& reason);
    // Copies `numbers`' sizes, counts and flags into this node.
    void takeNumbers(const FileSystemEntry& numbers);
    // On a root: the walk's hard links, kept for later rescans.
    void keepHardLinks(std::vector<HardLink> links);
    // On a root: what its walk left out.
    void setExcludedCounts(quint64 folders, quint64 files);
    // Adds `bytes` (may be negative) to the allocated size of this folder and
    // every folder above it.
    void addAllocatedUp(qint64 bytes);
    class LinkCharges;

    // Bytes and blocks of the subtree. A folder's own share of either is what
    // its children's leave over, so it takes no field of its own: a node is
    // most of a tree's memory.
    qint64 totalSize = 0;
    qint64 allocatedSize = 0;
    unsigned totalFiles = 0;
    unsigned totalDirs = 0;
    const FileSystemEntry* parent = nullptr; // not owned; null for the root
    FileSystemEntry* children = nullptr;     // childCount nodes, in the root's storage
    // A root has no name and a child no RootData: one slot serves both, told
    // apart by the parent (a tree's root is made with none).
    union {
        const char* name = nullptr; // a child's: nameSize bytes + NUL, in the root's storage
        RootData* rootPart;         // the root's: owned
    };
    quint32 childCount = 0;
    quint16 nameSize = 0;
    quint8 flags = kValid;
    // The folder's own files alone reach the largest size, which its
    // saturated total can no longer tell apart from its children's.
    bool ownBytesFull = false;
};
