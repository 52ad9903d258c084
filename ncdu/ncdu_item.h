#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// One entry of ncdu's JSON export format, as it is read and written.
struct NcduItem {
    QByteArrayView name; // exact bytes; the root's is its path
    qint64 asize = -1;   // absent when negative
    qint64 dsize = -1;   // absent when negative
    quint64 dev = 0;
    bool hasDev = false; // ncdu inherits dev from the parent; written where it changes
    quint64 ino = 0;
    quint64 nlink = 0; // a hard-linked file when above 1 (ino, hlnkc and nlink)
    bool notreg = false;
    bool readError = false;
    QByteArrayView excluded; // "otherfs", "kernfs", "pattern", ... or empty
    // Members no field above stands for (ncdu's uid, gid, mode, mtime, or any
    // other), as the JSON text read, each preceded by ','; written back as they are.
    QByteArrayView extra;
};

// Takes an export entry by entry, in the file's order: Begin, then the root
// folder's OpenFolder, its entries (Item, or OpenFolder ... CloseFolder for a
// folder), and its CloseFolder.
class NcduSink {
public:
    virtual ~NcduSink() = default;
    virtual void Begin(QByteArrayView progname, QByteArrayView progver, qint64 timestamp) = 0;
    virtual void OpenFolder(const NcduItem& info) = 0;
    virtual void Item(const NcduItem& item) = 0;
    virtual void CloseFolder() = 0;
    // Whether the sink can take no more (a write error): the producer stops.
    virtual bool Failed() const { return false; }
};
