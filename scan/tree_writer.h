#pragma once

// The one writer of a tree's nodes. The walk, the importer and a rescan
// place children, copy names, set numbers and marks and sum totals through
// it alone; everything else reads a finished tree through FileSystemEntry's
// public, read-only face.

#include "file_system_entry.h"
#include "tree_storage.h"

#include <QByteArrayView>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

class FileSystemEntry::Writer {
public:
    using Marks = quint8; // FileSystemEntry::Flag values

    static void Mark(FileSystemEntry* node, Marks marks) { node->flags |= marks; }
    static bool Marked(const FileSystemEntry* node, Marks marks) { return node->flags & marks; }

    // The folder's own numbers, before SumTotals: its files' bytes and count,
    // and the blocks of the folder and its entries.
    static void SetOwn(FileSystemEntry* node, qint64 filesBytes, qint64 allocated, unsigned files) {
        node->totalSize = filesBytes;
        node->ownBytesFull = filesBytes == std::numeric_limits<qint64>::max();
        node->allocatedSize = allocated;
        node->totalFiles = files;
    }
    static void SetOwnAllocated(FileSystemEntry* node, qint64 allocated) {
        node->allocatedSize = allocated;
    }
    static void AddOwnAllocated(FileSystemEntry* node, qint64 bytes) {
        node->allocatedSize = AddSizes(node->allocatedSize, bytes);
    }

    // Places `count` children below `node` in `storage`, in the order given,
    // each named by nameAt(i) -> {bytes, size}; null, with no children, when
    // the memory runs out.
    template <class NameAt>
    static FileSystemEntry* PlaceChildren(FileSystemEntry* node, TreeStorage& storage,
                                          quint32 count, NameAt&& nameAt) {
        auto* children = static_cast<FileSystemEntry*>(
            storage.Allocate(count * sizeof(FileSystemEntry), alignof(FileSystemEntry)));
        if (!children) return nullptr;
        for (quint32 i = 0; i < count; ++i) {
            FileSystemEntry* child = new (&children[i]) FileSystemEntry();
            child->parent = node;
            const std::pair<const char*, std::size_t> name = nameAt(i);
            SetName(child, storage, name.first, name.second);
        }
        node->children = children;
        node->childCount = count;
        node->totalDirs = count;
        return children;
    }

    static quint32 ChildCount(const FileSystemEntry* node) { return node->childCount; }
    static FileSystemEntry* Child(FileSystemEntry* node, quint32 i) { return &node->children[i]; }
    static QByteArrayView Name(const FileSystemEntry* node) {
        return QByteArrayView(node->name, node->nameSize);
    }

    // A file of `node` has gone from the disk: its bytes (what it freed of its
    // blocks) and its count leave the folder and every folder above it.
    static void TakeFile(FileSystemEntry* node, qint64 apparent, qint64 allocated);
    // Turns every folder's own numbers into its subtree's, bottom up.
    static void SumTotals(FileSystemEntry* root);
    // Adds the children's subtree numbers (and unreadable marks) to `node`'s own.
    static void AddChildren(FileSystemEntry* node);

    // A node the importer has counted whole, with its children placed.
    struct Complete {
        const char* name = ""; // kept in the tree's storage
        quint16 nameSize = 0;
        Marks flags = kValid;
        qint64 totalSize = 0;      // the folder's own files' bytes until its children are added
        bool ownBytesFull = false; // as FileSystemEntry's
        qint64 allocatedSize = 0;
        unsigned totalFiles = 0;
        unsigned totalDirs = 0;
        FileSystemEntry* children = nullptr;
        quint32 childCount = 0;
    };
    // Places the nodes as one array of siblings (their children get them as
    // parent once the array's parent is known); null when the memory runs out.
    template <class Whole> // a Complete, or a record made from one
    static FileSystemEntry* PlaceComplete(TreeStorage& storage, const std::vector<Whole>& nodes) {
        auto* placed = static_cast<FileSystemEntry*>(
            storage.Allocate(nodes.size() * sizeof(FileSystemEntry), alignof(FileSystemEntry)));
        if (!placed) return nullptr;
        for (std::size_t i = 0; i < nodes.size(); ++i)
            placeOne(&placed[i], static_cast<const Complete&>(nodes[i]));
        return placed;
    }
    // Gives `root` the numbers of `whole` and adopts its children.
    static void SetRoot(FileSystemEntry* root, const Complete& whole);
    // A name's bytes kept in the tree's storage (at most 65,535 of them).
    static const char* KeepName(TreeStorage& storage, QByteArrayView name);

    // Copies the name's bytes (at most 65,535) into `storage` for `node`; an
    // empty name when the memory runs out.
    static void SetName(FileSystemEntry* node, TreeStorage& storage, const char* bytes,
                        std::size_t size) {
        size = std::min<std::size_t>(size, USHRT_MAX);
        auto* kept = static_cast<char*>(storage.Allocate(size + 1, 1));
        if (!kept) {
            node->name = "";
            return;
        }
        std::memcpy(kept, bytes, size);
        kept[size] = 0;
        node->name = kept;
        node->nameSize = quint16(size);
    }

    // The root's own records.
    static TreeStorage& Storage(FileSystemEntry* root) { return root->rootStorage(); }
    static void SetUnreadableCount(FileSystemEntry* root, unsigned count) {
        root->setUnreadableCount(count);
    }
    static void SetExcludedCounts(FileSystemEntry* root, quint64 folders, quint64 files) {
        root->setExcludedCounts(folders, files);
    }
    static void KeepHardLinks(FileSystemEntry* root, std::vector<HardLink> links) {
        root->keepHardLinks(std::move(links));
    }
    // Every folder's disk usage becomes its size: for an export that gives none.
    static void ShowSizesAsDiskUsage(FileSystemEntry* root);

private:
    static void placeOne(FileSystemEntry* at, const Complete& whole);
};
