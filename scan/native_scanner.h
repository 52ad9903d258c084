#pragma once

#include "entry_rules.h"
#include "file_system_scanner.h"
#include "folder_listing.h"
#include "folder_reader.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <sys/stat.h>

// Lists folders with POSIX calls on descriptors, relative to an open
// ancestor's descriptor, so neither path length nor Qt's name decoding limits
// the walk. Counts exactly what AllFileScanner counts: regular files (hidden
// too) by their no-follow size; folders are entered; links and special files
// are no files. Beside that it sums the blocks allocated to every entry but
// the sub-folders, and the folder's own, as du does. GetFiles/GetDirs stay the
// portable QDir listing.
class NativeScanner : public AllFileScanner {
public:
    // The mount table to read; tests hand in one of their own.
    explicit NativeScanner(QString mountInfoPath = QStringLiteral("/proc/self/mountinfo"));

    Listed ListFolder(FolderVisit& visit, FolderListing& out) override;
    // Kernel pseudo file systems (proc, sysfs and the like): no disk space.
    QList<QByteArray> SkippedMountsBelow(const QByteArray& realRoot) const override;
    QList<QByteArray> OtherMountsBelow(const QByteArray& realRoot) const override;
    // Bytes of the blocks allocated to an entry.
    static qint64 AllocatedBytes(const struct stat& st);

    // One folder below `dirFd`, without following a link: a descriptor or -1.
    virtual int OpenAt(int dirFd, const char* name) const;
    // lstat of one entry of `dirFd`: 0 on success, as fstatat.
    virtual int StatAt(int dirFd, const char* name, struct stat& st) const;

private:
    int Open(const FolderVisit& visit) const;
    int StatUnopened(const FolderVisit& visit, struct stat& st) const;
    static bool LeavesDevice(const FolderVisit& visit, const struct stat& st);
    // Reads the open folder `fd`; false as soon as `visit.stop` says yes.
    bool Read(int fd, const FolderVisit& visit, FolderListing& out) const;
    static void AddEntry(const folder_reader::Entry& entry, FolderListing& out);

    QString mountInfoPath;
};
