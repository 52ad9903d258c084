#pragma once

#include <QString>
#include <QtNumeric>

#include <limits>

// Byte counts add up without overflowing: apparent sizes of sparse files can
// reach the largest qint64, so a sum past either end stays at that end.
inline qint64 AddSizes(qint64 a, qint64 b) {
    qint64 sum = 0;
    if (!qAddOverflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

// One row of a folder's chart: a sub-folder, or a pseudo row.
struct FolderInfo {
    FolderInfo(QString name, qint64 size, bool valid, bool holdsUnreadable = false)
        : name(std::move(name)), size(size), valid(valid), holdsUnreadable(holdsUnreadable) {}

    // Size alone: rows of equal size compare equal.
    bool operator<(const FolderInfo& other) const { return size < other.size; }

    QString name;
    qint64 size;
    bool valid;              // false once the user has deleted the folder
    bool holdsUnreadable;    // what the row stands for holds a folder the scan could not read
    unsigned files = 0;      // files the row stands for, at any depth
    unsigned folders = 0;    // folders below the row's folder (not counting itself)
    unsigned unreadable = 0; // folders the row stands for that the scan could not read
    // Compared with an earlier scan: the row's size then (-1: not compared),
    // and whether its folder was not there at all.
    qint64 before = -1;
    bool isNew = false;
};
