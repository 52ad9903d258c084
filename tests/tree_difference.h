#pragma once

// Compares two scanned or imported trees node by node.

#include "file_system_entry.h"

#include <QString>

#include <vector>

namespace tree_difference {

// Empty when the trees match: the same folder names in the same order, and
// for every folder the same own bytes, totals, unreadable flags and (with
// `allocated`) allocated bytes. Otherwise the path of the first folder that
// differs, and how.
inline QString of(FileSystemEntry* a, FileSystemEntry* b, bool allocated = true) {
    struct Pair {
        FileSystemEntry* a;
        FileSystemEntry* b;
        QString path;
    };
    std::vector<Pair> stack{{a, b, QStringLiteral(".")}}; // trees may be thousands deep
    while (!stack.empty()) {
        const Pair p = stack.back();
        stack.pop_back();
        const QList<FolderInfo> ra = p.a->GetEntrysList(), rb = p.b->GetEntrysList();
        if (ra.size() != rb.size())
            return p.path +
                   QStringLiteral(": %1 folders, not %2").arg(ra.size() - 1).arg(rb.size() - 1);
        if (p.a->GetTotalSize() != p.b->GetTotalSize())
            return p.path + QStringLiteral(": %1 bytes, not %2")
                                .arg(p.a->GetTotalSize())
                                .arg(p.b->GetTotalSize());
        if (p.a->GetTotalFiles() != p.b->GetTotalFiles() ||
            p.a->GetTotalDirs() != p.b->GetTotalDirs() || ra[0].size != rb[0].size)
            return p.path + QStringLiteral(": totals");
        if (p.a->IsUnreadable() != p.b->IsUnreadable() ||
            p.a->HoldsUnreadable() != p.b->HoldsUnreadable())
            return p.path + QStringLiteral(": unreadable flags");
        if (allocated &&
            p.a->GetTotalSize(SizeMode::Allocated) != p.b->GetTotalSize(SizeMode::Allocated))
            return p.path + QStringLiteral(": %1 bytes allocated, not %2")
                                .arg(p.a->GetTotalSize(SizeMode::Allocated))
                                .arg(p.b->GetTotalSize(SizeMode::Allocated));
        for (qsizetype i = 1; i < ra.size(); ++i) {
            if (ra[i].name != rb[i].name) return p.path + QStringLiteral(": name ") + ra[i].name;
            stack.push_back({p.a->GetSubFolder(ra[i].name), p.b->GetSubFolder(rb[i].name),
                             p.path + QLatin1Char('/') + ra[i].name});
        }
    }
    return QString();
}

} // namespace tree_difference
