#pragma once

#include "build_status.h"
#include "ncdu_item.h"

#include <QPair>
#include <QSet>
#include <QSharedPointer>
#include <QString>

#include <functional>
#include <vector>

class FileSystemEntry;
class QIODevice;
class TreeStorage;

// Builds the tree of an ncdu export with the counting rules of a scan. In
// apparent sizes, regular files count with `asize`, every hard link again,
// and links and special entries (`notreg`) count as nothing. In allocated
// bytes, every entry counts its `dsize`, folders and `notreg` ones too, and a
// hard-linked inode (dev and ino) only once, where the file first names it.
// The root is not among its own folders. A folder excluded as another or a
// kernel file system becomes an empty folder; anything else excluded is left
// out. `read_error` marks a folder as unreadable (on a file: its folder).
class NcduTreeBuilder : public NcduSink {
public:
    // What reading one export gave.
    struct Result {
        QSharedPointer<FileSystemEntry> tree; // null on an error or a stop
        QString error;                        // "byte N: what" when there is no tree
        bool cancelled = false;
        bool outOfMemory = false; // the tree did not fit: error says so
        qint64 timestamp = -1;    // of the scan, seconds since 1970; -1 when the file has none
        // When the file gives no disk usage (dsize) at all: its entries, whose
        // apparent sizes stand in for it.
        quint64 withoutDiskUsage = 0;
        // Entries the export says its scan left out ("excluded": "pattern"
        // and the like); ncdu's format does not tell folders from files.
        quint64 excluded = 0;
    };

    NcduTreeBuilder();
    ~NcduTreeBuilder() override;

    // Parses `input` and builds its tree. `stop` is asked between blocks of
    // input; `progress` is told the bytes read so far. A tree too big for the
    // memory is an error (outOfMemory), never an exception.
    static Result Read(QIODevice& input, const std::function<bool()>& stop = {},
                       const std::function<void(qint64)>& progress = {},
                       BuildStatus* live = nullptr);

    void Begin(QByteArrayView progname, QByteArrayView progver, qint64 timestamp) override;
    void OpenFolder(const NcduItem& info) override;
    void Item(const NcduItem& item) override;
    void CloseFolder() override;

    // The whole tree, once the root folder has been closed; null before.
    QSharedPointer<FileSystemEntry> Tree() const { return done ? root : nullptr; }
    qint64 Timestamp() const { return timestamp; }

private:
    struct Pending;
    struct Frame;

    const char* keepName(QByteArrayView name);
    void place(Frame& frame);
    bool firstLink(quint64 dev, quint64 ino);
    qint64 allocatedOf(const NcduItem& item);

    QSharedPointer<FileSystemEntry> root;
    TreeStorage* storage = nullptr; // the root's
    std::vector<Frame> frames;      // the open folders; kept for their capacity
    std::size_t depth = 0;
    unsigned unreadable = 0;
    qint64 timestamp = -1;
    bool done = false;
    quint64 excluded = 0;
    BuildStatus* live = nullptr; // not owned: where the running counts go, if anywhere
    BuildStatus::Counts unpublished;
    void countLive(quint64 files, quint64 folders, qint64 bytes);
    quint64 entries = 0;                        // folders and items read
    quint64 withDiskUsage = 0;                  // of them, with a dsize
    QSet<QPair<quint64, quint64>> linkedInodes; // dev and ino of the hard links met so far
};
