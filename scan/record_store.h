#pragma once

// The remembered scans: records (scan_record.h) of finished scans, kept as
// files in one folder, the last few per scanned folder and a bounded total,
// oldest dropped first.
//
// A record is written as a new temporary file (made with O_EXCL, in the same
// folder), synced, and renamed into place: a process killed midway leaves the
// earlier records as they were and at most a temporary behind, which no
// listing takes for a record and a later Remember removes once it is old.
// Records are named by a hash of the root's path bytes and the scan's date,
// so a folder's records are found without reading the others.
//
// Threads: every member may run on any thread, and several stores (in this
// process or others) may share a folder; each call works on the files alone.
// Remember reads the tree throughout: it must stay unchanged (no rescan
// putting a subtree in place, no deletion of the tree) until it returns. The
// window runs it on a background thread once the chart shows, holding a
// reference to the tree.

#include "scan_record.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class FileSystemEntry;

class RecordStore {
public:
    static constexpr int kPerFolder = 3;
    static constexpr qint64 kMaxBytes = 200LL * 1024 * 1024;
    // Temporaries older than this belong to no running write.
    static constexpr qint64 kStaleTemporarySecs = 3600;

    // One remembered scan.
    struct Entry {
        QString file; // its path
        ScanRecord::Header header;
        qint64 bytes = 0; // on disk
    };

    // `folder` is made when first written to.
    explicit RecordStore(QString folder, int perFolder = kPerFolder, qint64 maxBytes = kMaxBytes);
    // The user's: "scans" in the application's cache folder (name the
    // application first).
    static QString DefaultFolder();

    // Writes the record of a finished tree (root path: root.GetNativePath()),
    // then drops what is over the limits, oldest first, and stale
    // temporaries. `when` is the scan's date (now when invalid). `stop` is asked now and then; true
    // abandons the record. False, with `error` set, when nothing was remembered.
    bool Remember(const FileSystemEntry& root, const ScanOptions& options, const QDateTime& when,
                  QString* error = nullptr, const std::function<bool()>& stop = {});

    // The records of the folder at `rootPath` (exact bytes), newest first.
    // A file whose header cannot be read is passed over.
    QList<Entry> Records(const QByteArray& rootPath) const;
    std::optional<Entry> Latest(const QByteArray& rootPath) const;
    // Reads a listed record whole; false, with `error` set, when it is
    // damaged or gone.
    bool Load(const Entry& entry, ScanRecord& record, QString* error = nullptr) const;

    QString Folder() const { return folder; }

private:
    struct Named;
    QList<Named> named() const;
    void trim(const QString& key) const;

    QString folder;
    int perFolder;
    qint64 maxBytes;
};
