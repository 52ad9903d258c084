#pragma once

#include "ncdu_item.h"

#include <QSharedPointer>
#include <QString>

#include <functional>
#include <vector>

class FileSystemEntry;
class QIODevice;
class TreeStorage;

// Builds the tree of an ncdu export with the counting rules of a scan:
// regular files count with their apparent size (or their allocated bytes),
// links and special entries (`notreg`) count as nothing, and the root is not
// among its own folders. A folder excluded as another or a kernel file system
// becomes an empty folder; anything else excluded is left out. `read_error`
// marks a folder as unreadable (on a file: its folder).
class NcduTreeBuilder : public NcduSink {
public:
    enum class Measure { Apparent, Allocated };

    // What reading one export gave.
    struct Result {
        QSharedPointer<FileSystemEntry> tree; // null on an error or a stop
        QString error;                        // "byte N: what" when there is no tree
        bool cancelled = false;
        qint64 timestamp = -1; // of the scan, seconds since 1970; -1 when the file has none
    };

    explicit NcduTreeBuilder(Measure measure = Measure::Apparent);
    ~NcduTreeBuilder() override;

    // Parses `input` and builds its tree. `stop` is asked between blocks of
    // input; `progress` is told the bytes read so far.
    static Result Read(QIODevice& input, Measure measure, const std::function<bool()>& stop = {},
                       const std::function<void(qint64)>& progress = {});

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

    qint64 sizeOf(const NcduItem& item) const;
    const char* keepName(QByteArrayView name);
    void place(Frame& frame);

    Measure measure;
    QSharedPointer<FileSystemEntry> root;
    TreeStorage* storage = nullptr; // the root's
    std::vector<Frame> frames;      // the open folders; kept for their capacity
    std::size_t depth = 0;
    unsigned unreadable = 0;
    qint64 timestamp = -1;
    bool done = false;
};
