#pragma once

#include <QString>

// One row of a folder's chart: a sub-folder, or a pseudo row.
struct FolderInfo {
    FolderInfo(QString name, qint64 size, bool valid)
        : name(std::move(name)), size(size), valid(valid) {}

    // Size alone: rows of equal size compare equal.
    bool operator<(const FolderInfo& other) const { return size < other.size; }

    QString name;
    qint64 size;
    bool valid; // false once the user has deleted the folder
};
