/*
 * Implements the tree writer's out-of-line steps: turning each folder's own numbers into subtree
 * totals, taking a removed file's bytes and count out of its folder chain, placing imported nodes
 * and SetRoot into tree memory, keeping names in the tree's storage, and making disk usage equal
 * apparent size. SumTotals drives AddChildren once per folder, after all of that folder's children
 * are done. placeOne and SetRoot share takeWhole for the four numbers, and both repoint the
 * adopted children's parent links at the node that now owns them.
 */
#include "tree_writer.h"

void FileSystemEntry::Writer::SumTotals(FileSystemEntry* root) {
    // Post-order without recursion: a node is summed once all its children are.
    struct Frame {
        FileSystemEntry* node;
        quint32 next;
    };
    std::vector<Frame> stack{{root, 0}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < f.node->childCount) {
            FileSystemEntry* child = &f.node->children[f.next++];
            // A childless child is not pushed: its own numbers already are its totals. For root →
            // A → B, B is summed into A first, then A into root.
            if (child->childCount > 0) stack.push_back({child, 0});
            continue;
        }
        // Every child is finished here, so their totals are final. The frame is popped only after
        // summing, so its parent reaches it next.
        AddChildren(f.node);
        stack.pop_back();
    }
}

void FileSystemEntry::Writer::AddChildren(FileSystemEntry* n) {
    for (quint32 i = 0; i < n->childCount; ++i) {
        const FileSystemEntry& c = n->children[i];
        n->totalSize = AddSizes(n->totalSize, c.totalSize);
        n->allocatedSize = AddSizes(n->allocatedSize, c.allocatedSize);
        n->totalFiles += c.totalFiles;
        n->totalDirs += c.totalDirs;
        // Only the unreadable-below mark travels up; the children's other marks stay on them.
        n->flags |= c.flags & kUnreadableBelow;
    }
}

void FileSystemEntry::Writer::TakeFile(FileSystemEntry* node, qint64 apparent, qint64 allocated) {
    // The folder's own bytes have just dropped, so they no longer stand at qint64's maximum.
    node->ownBytesFull = false;
    // Ancestors are the tree's own nodes; only the const of the parent link is in the way.
    for (auto* n = node; n; n = const_cast<FileSystemEntry*>(n->parent)) {
        // Clamped at zero: totalSize 100 less an apparent 150 gives 0, not -50. The file count
        // likewise never goes below zero.
        n->totalSize = std::max<qint64>(0, n->totalSize - apparent);
        n->allocatedSize = std::max<qint64>(0, n->allocatedSize - allocated);
        if (n->totalFiles > 0) --n->totalFiles;
    }
}

namespace {

void takeWhole(FileSystemEntry::Writer::Complete const& whole, qint64& totalSize,
               qint64& allocatedSize, unsigned& totalFiles, unsigned& totalDirs) {
    totalSize = whole.totalSize;
    allocatedSize = whole.allocatedSize;
    totalFiles = whole.totalFiles;
    totalDirs = whole.totalDirs;
}

} // namespace

void FileSystemEntry::Writer::placeOne(FileSystemEntry* at, const Complete& whole) {
    // The memory comes from TreeStorage uninitialised, so each node is constructed in place before
    // its fields are set.
    FileSystemEntry* c = new (at) FileSystemEntry();
    takeWhole(whole, c->totalSize, c->allocatedSize, c->totalFiles, c->totalDirs);
    c->children = whole.children;
    c->childCount = whole.childCount;
    c->name = whole.name;
    c->nameSize = whole.nameSize;
    c->flags = whole.flags;
    c->ownBytesFull = whole.ownBytesFull;
    // The grandchildren were placed while this child was still pending.
    for (quint32 k = 0; k < c->childCount; ++k)
        c->children[k].parent = c;
}

void FileSystemEntry::Writer::SetRoot(FileSystemEntry* root, const Complete& whole) {
    // The root already exists and keeps its own name and parent; only numbers, marks and children
    // are taken.
    takeWhole(whole, root->totalSize, root->allocatedSize, root->totalFiles, root->totalDirs);
    root->children = whole.children;
    root->childCount = whole.childCount;
    root->flags = whole.flags;
    root->ownBytesFull = whole.ownBytesFull;
    for (quint32 k = 0; k < root->childCount; ++k)
        root->children[k].parent = root;
}

const char* FileSystemEntry::Writer::KeepName(TreeStorage& storage, QByteArrayView name) {
    // Longer names are cut to 65,535 bytes so the length fits a quint16. One extra byte holds the
    // terminating zero. Unlike SetName, this returns null on failure.
    const auto size = std::size_t(std::min<qsizetype>(name.size(), USHRT_MAX));
    auto* kept = static_cast<char*>(storage.Allocate(size + 1, 1));
    if (!kept) return nullptr;
    std::memcpy(kept, name.data(), size);
    kept[size] = 0;
    return kept;
}

void FileSystemEntry::Writer::ShowSizesAsDiskUsage(FileSystemEntry* root) {
    std::vector<FileSystemEntry*> stack{root};
    while (!stack.empty()) {
        FileSystemEntry* e = stack.back();
        stack.pop_back();
        // Every node is set, not only the root. No sums are involved, so the visiting order does
        // not matter.
        e->allocatedSize = e->totalSize;
        for (quint32 i = 0; i < e->childCount; ++i)
            stack.push_back(&e->children[i]);
    }
}
