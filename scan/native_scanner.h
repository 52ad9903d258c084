#pragma once

#include "file_system_scanner.h"
#include "folder_listing.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <sys/stat.h>

// Lists folders with POSIX calls on descriptors, relative to the parent's
// descriptor, so neither path length nor Qt's name decoding limits the walk.
// Counts exactly what AllFileScanner counts: regular files (hidden too) by
// their no-follow size; folders are entered; links and special files are no
// files. Beside that it sums the blocks allocated to every entry but the
// sub-folders, as du does. GetFiles/GetDirs stay the portable QDir listing.
class NativeScanner : public AllFileScanner {
public:
    // The mount table to read; tests hand in one of their own.
    explicit NativeScanner(QString mountInfoPath = QStringLiteral("/proc/self/mountinfo"));

    // Fills `out` from the open folder `fd`. Asks `stop(context)` every few
    // entries and returns false as soon as it says yes. With `onlyDevice`,
    // entries on another device (files mounted over) add no bytes.
    bool ListFolder(int fd, FolderListing& out, bool (*stop)(void*), void* context,
                    std::optional<dev_t> onlyDevice = std::nullopt) const;
    // Bytes of the blocks allocated to an entry.
    static qint64 AllocatedBytes(const struct stat& st);

    // One folder below `dirFd`, without following a link: a descriptor or -1.
    virtual int OpenAt(int dirFd, const char* name) const;
    // lstat of one entry of `dirFd`: 0 on success, as fstatat.
    virtual int StatAt(int dirFd, const char* name, struct stat& st) const;

    // Mount points of kernel pseudo file systems strictly below `realRoot`
    // (a canonical path), relative to it, as raw bytes.
    QList<QByteArray> PseudoMountsBelow(const QByteArray& realRoot) const;

private:
    static void AddEntry(const struct stat& st, FolderListing& out,
                         std::optional<dev_t> onlyDevice);

    QString mountInfoPath;
};
