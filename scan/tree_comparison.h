#pragma once

// A finished tree against an earlier record of the same folder (a baseline).
// Folders are matched by their exact name bytes along the path: a folder
// whose name changed is one gone and one new.
//
// Made once (one walk over both, a few tens of bytes a folder), then asked
// cheaply: a folder's baseline numbers, the baseline folders gone below it,
// the folders below it whose size changed most.
//
// Threads: made on any thread; afterwards its const members may be called
// from any thread at once. It points into the tree: the tree must stay
// unchanged while it is in use (after a rescan put a subtree in place, make
// a new one; a deletion that only greys a folder changes nothing here).

#include "scan_record.h"
#include "size_mode.h"

#include <QByteArray>
#include <QList>
#include <QSharedPointer>

#include <optional>
#include <utility>
#include <vector>

class FileSystemEntry;

class TreeComparison {
public:
    // A folder's numbers in the baseline.
    struct Before {
        qint64 apparent = 0;
        qint64 allocated = 0;
        quint32 files = 0;
        quint32 folders = 0;
        qint64 Size(SizeMode mode) const {
            return mode == SizeMode::Allocated ? allocated : apparent;
        }
    };
    // A folder whose size changed: new ones have oldSize 0, gone ones newSize 0.
    struct Change {
        qint64 change = 0; // newSize - oldSize, kept within qint64
        qint64 oldSize = 0;
        qint64 newSize = 0;
        // Below the compared root, names joined by '/' ("" for the root);
        // prepend the root's path for a whole one.
        QByteArray path;
        const FileSystemEntry* folder = nullptr; // in the current tree; null when gone
        // The folder, or for a gone one the nearest folder above it that is
        // still there: where the chart can go to show it.
        const FileSystemEntry* shownAt = nullptr;
        quint32 baseline = ScanRecord::kNone; // in the baseline; kNone when new
    };

    // `current`'s scan was made with `currentOptions`; `baseline` is kept.
    TreeComparison(const FileSystemEntry& current, const ScanOptions& currentOptions,
                   QSharedPointer<const ScanRecord> baseline);

    const ScanRecord& Baseline() const { return *baseline; }
    QSharedPointer<const ScanRecord> BaselinePointer() const { return baseline; }
    // Whether the baseline counted other entries (one file system, excludes);
    // a baseline read from an export, whose options are unknown, never does.
    bool OtherOptions() const { return otherOptions; }

    // The folder's baseline numbers; none when it is new (or not of this tree).
    std::optional<Before> BeforeOf(const FileSystemEntry& folder) const;
    // The baseline's bytes of the folder's own files (its total less its
    // sub-folders' there, gone ones included); none when the folder is new.
    std::optional<qint64> OwnFilesBefore(const FileSystemEntry& folder, SizeMode mode) const;
    // Whether the folder is in this tree and was not in the baseline.
    bool IsNew(const FileSystemEntry& folder) const;
    // Baseline folders below `folder` (its own subtree, every level) that are
    // gone: a gone folder counts with every folder below it.
    quint32 GoneBelow(const FileSystemEntry& folder) const;

    // The `limit` folders below `folder` (itself too with `withFolder`),
    // current or gone, whose size in `mode` changed most: by absolute change,
    // largest first, equal changes by path (bytes). Unchanged ones never.
    QList<Change> Largest(const FileSystemEntry& folder, SizeMode mode, qsizetype limit,
                          bool withFolder = false) const;

    // Memory held, for the benchmark.
    std::size_t Bytes() const;

private:
    // One folder of either tree or both, depth first over their union.
    struct Row {
        const FileSystemEntry* folder; // null: gone
        quint32 baseline;              // kNone: new
        quint32 parent;                // row; kNone for the root
        quint32 end;                   // one past the subtree's last row
        quint32 gone;                  // gone rows below
    };
    quint32 rowOf(const FileSystemEntry& folder) const;
    QByteArray pathOf(quint32 row) const;

    QSharedPointer<const ScanRecord> baseline;
    bool otherOptions = false;
    std::vector<Row> rows;
    std::vector<std::pair<const FileSystemEntry*, quint32>> byFolder; // sorted by address
};
