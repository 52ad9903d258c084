#pragma once

#include "exclude_rules.h"
#include "file_stamp.h"
#include "file_types.h"
#include "largest_files.h"
#include "size_mode.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

class FileWalk;

// Looks through the files below one folder of the shown scan on a thread of
// its own: the largest files and the bytes by type. A scan of this machine is
// walked again on disk with the options it was made with, from the folder
// reached without following links; an imported scan is read again from its
// export file, provided that is still the file that was read.
//
// Made, started and read on the GUI thread; Stop() and the counts from any
// thread; the results once finished() has come.
class FileSearch : public QThread {
    Q_OBJECT
public:
    struct Request {
        SizeMode mode = SizeMode::Apparent;
        bool ownFilesOnly = false; // the folder's own files: no sub-folder entered
        int limit = 100;           // largest files kept
        // A scan of this machine: the folder, opened (the search owns it from
        // now on), its absolute path, and the scan's options (the excludes'
        // base already set to the folder).
        int folderFd = -1;
        QByteArray folderPath;
        bool oneFileSystem = false;
        ExcludeRules excludes;
        // An imported scan: its file, as it was when read, and the folder's
        // names below the export's root.
        QByteArray exportFile;
        FileStamp stamp;
        QList<QByteArray> folderNames;
    };

    FileSearch(Request request, QObject* parent);
    ~FileSearch() override;

    void Stop() { stop.store(true); }
    // Counted by a disk walk as it goes; an export read again counts nothing until its end.
    quint64 Files() const;
    quint64 Folders() const;

    // After the end.
    bool Stopped() const { return stop.load(); }
    // Why it could not look through the files; empty when it did or was stopped.
    QString Error() const { return error; }
    // Whether an export file was not read because it changed since it was opened.
    bool FileChanged() const { return changed; }
    SizeMode Mode() const { return request.mode; }
    const std::vector<LargestFiles::File>& Largest() const { return largest; }
    const FileTypes::Table& Types() const { return types; }

protected:
    void run() override;

private:
    void walkDisk(LargestFiles& found, FileTypes& typed);
    void readExport(LargestFiles& found, FileTypes& typed);

    Request request;
    std::atomic<bool> stop{false};
    std::unique_ptr<FileWalk> walk; // the disk walk, while it runs
    std::atomic<FileWalk*> running{nullptr};
    QString error;
    bool changed = false;
    std::vector<LargestFiles::File> largest;
    FileTypes::Table types;
};
