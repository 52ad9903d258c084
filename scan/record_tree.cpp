/*
 * Rebuilds a FileSystemEntry tree of folders from a ScanRecord, marked as imported, placing nodes
 * in the root's storage through the tree's Writer. It walks the folders from the last index to the
 * first, so each folder's Complete entry is filled before its parent copies its sub-folders into
 * one placed sibling block. The root, index 0, is set last.
 */
#include "record_tree.h"

#include "file_system_entry.h"
#include "scan_record.h"
#include "tree_writer.h"

#include <QDir>
#include <QFile>

#include <vector>

QSharedPointer<FileSystemEntry> TreeOfRecord(const ScanRecord& record) {
    using Writer = FileSystemEntry::Writer;
    const quint32 count = record.Count();
    // A record read through ScanRecord::Read always holds at least the root, so zero only comes
    // from a default-constructed record.
    if (count == 0) return nullptr;
    auto root = QSharedPointer<FileSystemEntry>(new FileSystemEntry(
        QDir(QFile::decodeName(record.GetHeader().rootPath)), nullptr, nullptr));
    root->SetOrigin(FileSystemEntry::Origin::Imported);
    TreeStorage& storage = Writer::Storage(root.data());

    // Children come after their parent in the record, so from the last folder
    // back every folder's sub-folders are placed before it is.
    std::vector<Writer::Complete> whole(count);
    std::vector<Writer::Complete> siblings;
    for (quint32 i = count; i-- > 0;) {
        Writer::Complete& self = whole[i];
        // The record's sizes and counts are already subtree sums, so they go into the node
        // unchanged.
        self.totalSize = record.Size(i, SizeMode::Apparent);
        self.allocatedSize = record.Size(i, SizeMode::Allocated);
        self.totalFiles = record.Files(i);
        self.totalDirs = record.Folders(i);
        if (i > 0) {
            const QByteArrayView name = record.Name(i);
            self.name = Writer::KeepName(storage, name);
            // A failed placement drops the whole tree; the partly filled storage goes with the
            // root pointer.
            if (!self.name) return nullptr;
            self.nameSize = quint16(name.size());
        }
        siblings.clear();
        // Steps from sibling to sibling through SubtreeEnd. With ends {4,3,3,4}, folder 0's
        // children are 1 and then 3.
        for (quint32 c = i + 1; c < record.SubtreeEnd(i); c = record.SubtreeEnd(c)) {
            siblings.push_back(whole[c]);
        }
        if (!siblings.empty()) {
            self.children = Writer::PlaceComplete(storage, siblings);
            if (!self.children) return nullptr;
            self.childCount = quint32(siblings.size());
        }
    }
    Writer::SetRoot(root.data(), whole[0]);
    return root;
}
