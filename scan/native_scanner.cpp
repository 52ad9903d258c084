/*
 * Lists one folder per call: opens it relative to a held ancestor's descriptor (or by path when
 * none is held), records its device, inode and own blocks, returns early at another file system
 * when the walk keeps to one, then reads its entries through folder_reader, which applies the
 * entry and exclude rules and calls back here for each kept or excluded entry. On Done the open
 * descriptor is handed over in visit.fd; on OtherFileSystem or Stopped it is closed here. The
 * mount lists come from reading the mount table file again on each call.
 */
#include "native_scanner.h"

#include "entry_rules.h"
#include "exclude_rules.h"
#include "file_system_entry.h"
#include "folder_info.h"
#include "folder_reader.h"
#include "mount_table.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

NativeScanner::NativeScanner(QString mountInfoPath) : mountInfoPath(std::move(mountInfoPath)) {}

IStrategyScanner::Listed NativeScanner::ListFolder(FolderVisit& visit, FolderListing& out) {
    // Cleared first, so nothing from the previous folder carries over.
    out.Clear();
    const int fd = Open(visit);
    struct stat st;
    if (fd < 0) {
        // Taken before the stat below can change errno.
        visit.error = errno;
        // du counts the blocks of a folder it cannot read; so do we, where
        // they can be seen without opening it.
        if (StatUnopened(visit, st) == 0) {
            // A mount point that cannot be opened is still reported as another file system, not as
            // unreadable.
            if (LeavesDevice(visit, st)) return Listed::OtherFileSystem;
            visit.ownAllocated = AllocatedBytes(st);
        }
        return Listed::NotOpened;
    }
    // If fstat fails the folder is still read; its device, inode and own blocks are left as the
    // visit had them.
    if (fstat(fd, &st) == 0) {
        visit.folderDevice = quint64(st.st_dev);
        visit.folderInode = quint64(st.st_ino);
        if (LeavesDevice(visit, st)) {
            close(fd);
            return Listed::OtherFileSystem;
        }
        visit.ownAllocated = AllocatedBytes(st);
    }
    // Called only for a folder that is open and not left out as another device, before its entries
    // are read.
    if (visit.entered) visit.entered(visit.context);
    // A stopped read closes the descriptor; an incomplete one still ends Done, with out.incomplete
    // set.
    if (!Read(fd, visit, out)) {
        close(fd);
        return Listed::Stopped;
    }
    visit.fd = fd;
    return Listed::Done;
}

int NativeScanner::Open(const FolderVisit& visit) const {
    const FileSystemEntry* node = visit.node;
    // With no held ancestor the whole native path is opened, and links along it are followed.
    if (visit.baseFd < 0)
        return open(node->GetNativePath().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (node->GetParent() == visit.baseNode) return OpenAt(visit.baseFd, node->RawName());
    // Name by name down from the held ancestor.
    std::vector<const FileSystemEntry*> chain;
    // Ancestors from node up to, not including, baseNode, leaf first; baseNode must be an ancestor
    // of node or this walks past the root.
    for (const FileSystemEntry* e = node; e != visit.baseNode; e = e->GetParent())
        chain.push_back(e);
    int fd = visit.baseFd;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const int next = OpenAt(fd, (*it)->RawName());
        // close may change errno, so the failing openat's error is put back for the caller; each
        // step's parent descriptor is closed once its child is tried, but baseFd is never closed
        // here.
        const int saved = errno;
        if (fd != visit.baseFd) close(fd);
        errno = saved;
        if (next < 0) return -1;
        fd = next;
    }
    return fd;
}

int NativeScanner::StatUnopened(const FolderVisit& visit, struct stat& st) const {
    const FileSystemEntry* node = visit.node;
    if (visit.baseFd >= 0 && node->GetParent() == visit.baseNode)
        return StatAt(visit.baseFd, node->RawName(), st);
    // The start folder (no parent) is stat'd following links, as Open may have reached it by path;
    // below it lstat does not follow a link.
    if (!node->GetParent()) return stat(node->GetNativePath().constData(), &st);
    return lstat(node->GetNativePath().constData(), &st);
}

bool NativeScanner::LeavesDevice(const FolderVisit& visit, const struct stat& st) {
    // A mount point: it stays in the tree as an empty folder, as du -x leaves it out.
    return visit.oneFileSystem && visit.node->GetParent() && quint64(st.st_dev) != visit.device;
}

bool NativeScanner::Read(int fd, const FolderVisit& visit, FolderListing& out) const {
    const entry_rules::Device rule{visit.oneFileSystem, visit.device};
    const folder_reader::Result read = folder_reader::ReadKept(
        fd, out.buffer, rule, visit.excludes, visit.checkPaths ? &visit.relative : nullptr,
        [&out](const folder_reader::Entry& e) { AddEntry(e, out); },
        [&out](const folder_reader::Entry& e) {
            // Excluded entries are only counted, as folders or as files by their kind.
            ++(e.count.kind == entry_rules::Kind::Folder ? out.excludedFolders : out.excludedFiles);
        },
        [this](int dirFd, const char* name, struct stat& st) { return StatAt(dirFd, name, st); },
        [&visit] { return visit.stop && visit.stop(visit.context); });
    // What was read counts; the rest as empty.
    if (read == folder_reader::Result::Incomplete) out.incomplete = true;
    return read != folder_reader::Result::Stopped;
}

void NativeScanner::AddEntry(const folder_reader::Entry& entry, FolderListing& out) {
    const entry_rules::Count& count = entry.count;
    // An entry whose status could not be read marks the listing incomplete, yet is still handled
    // by its kind below.
    if (count.unreadable) out.incomplete = true;
    switch (count.kind) {
    case entry_rules::Kind::Gone:
        return;
    case entry_rules::Kind::Folder:
        // A folder adds no size here: only the name of one to be entered is kept, for its own
        // later visit.
        if (folder_reader::Enters(entry)) out.AddName(entry.name, entry.size);
        return;
    case entry_rules::Kind::File:
        ++out.files;
        out.bytes = AddSizes(out.bytes, count.apparent);
        break;
    // Other entries (links, special files) are not files, but their blocks still count below.
    case entry_rules::Kind::Other:
        break;
    }
    // A hard-linked entry with a status goes to `links` with its device, inode and blocks instead
    // of adding its blocks to `allocated`.
    if (count.hardLinked && entry.status)
        out.links.push_back(
            {quint64(entry.status->st_dev), quint64(entry.status->st_ino), count.allocated});
    else
        out.allocated += count.allocated;
}

qint64 NativeScanner::AllocatedBytes(const struct stat& st) {
    return entry_rules::AllocatedBytes(st);
}

int NativeScanner::OpenAt(int dirFd, const char* name) const {
    // O_NOFOLLOW makes a link in a folder's place fail instead of being entered; O_DIRECTORY fails
    // on anything but a folder.
    return openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int NativeScanner::StatAt(int dirFd, const char* name, struct stat& st) const {
    return fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW);
}

QList<QByteArray> NativeScanner::SkippedMountsBelow(const QByteArray& realRoot) const {
    QFile file(mountInfoPath);
    // An unreadable table gives no mounts.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return MountTable::PseudoMountsBelow(file.readAll(), realRoot);
}

QList<QByteArray> NativeScanner::OtherMountsBelow(const QByteArray& realRoot) const {
    QFile file(mountInfoPath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return MountTable::OtherMountsBelow(file.readAll(), realRoot);
}
