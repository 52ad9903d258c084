#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <sys/stat.h>

// What says a file is still the one that was read: the same file (device and
// inode), with the same size and modification time. A file saved again in
// place or replaced by a rename differs in one of them.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1; // -1: no file was stamped
    qint64 modifiedNs = 0;

    static FileStamp Of(const struct stat& st) {
        return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
                qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
    // The stamp of the open file `fd`; invalid when it cannot be read.
    static FileStamp OfOpen(int fd) {
        struct stat st;
        return fstat(fd, &st) == 0 ? Of(st) : FileStamp();
    }
    // The stamp of the file at `path` now, links followed; invalid when it is gone.
    static FileStamp OfPath(const QByteArray& path) {
        struct stat st;
        return stat(path.constData(), &st) == 0 ? Of(st) : FileStamp();
    }
    bool IsValid() const { return size >= 0; }
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
