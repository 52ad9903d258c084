#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>

class FileTypes;
class LargestFiles;
class QIODevice;

// What FileWalk gives for a folder on disk, for a folder of an imported scan:
// reads the export file again through NcduParser, as a stream, keeping no
// tree, and gives every regular file below the folder to the sinks. Counts
// as NcduTreeBuilder reads the same file: entries marked `notreg`, excluded
// ones and folders are no files; a file's size is its `asize`, its allocated
// bytes its `dsize` (0 where it has none), a hard-linked inode's once; an
// export without any `dsize` stands its sizes in for it. Reading ends once
// the folder has been read, when nothing later can change the result.
class ExportFileWalk {
public:
    // Reads the export in `input`: the files below the folder at `folder`
    // (names below the export's root; empty: the root itself), or with
    // `ownFilesOnly` only the folder's own files. Either sink may be null
    // (not owned). False when stopped (`stop` became true) or on an error
    // (`error`: the export is malformed, or holds no such folder).
    bool Run(QIODevice& input, const QList<QByteArray>& folder, bool ownFilesOnly,
             LargestFiles* largest, FileTypes* types, const std::atomic<bool>& stop,
             QString& error);

    // The export's root folder as the file names it (its path when scanned), after Run.
    QByteArray RootName() const { return rootName; }

private:
    QByteArray rootName;
};
