#include "native_scanner.h"

#include "entry_rules.h"
#include "file_system_entry.h"
#include "folder_info.h"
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
    out.Clear();
    const int fd = Open(visit);
    struct stat st;
    if (fd < 0) {
        visit.error = errno;
        // du counts the blocks of a folder it cannot read; so do we, where
        // they can be seen without opening it.
        if (StatUnopened(visit, st) == 0) {
            if (LeavesDevice(visit, st)) return Listed::OtherFileSystem;
            visit.ownAllocated = AllocatedBytes(st);
        }
        return Listed::NotOpened;
    }
    if (fstat(fd, &st) == 0) {
        visit.folderDevice = quint64(st.st_dev);
        visit.folderInode = quint64(st.st_ino);
        if (LeavesDevice(visit, st)) {
            close(fd);
            return Listed::OtherFileSystem;
        }
        visit.ownAllocated = AllocatedBytes(st);
    }
    if (visit.entered) visit.entered(visit.context);
    if (!Read(fd, visit, out)) {
        close(fd);
        return Listed::Stopped;
    }
    visit.fd = fd;
    return Listed::Done;
}

int NativeScanner::Open(const FolderVisit& visit) const {
    const FileSystemEntry* node = visit.node;
    if (visit.baseFd < 0)
        return open(node->GetNativePath().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (node->GetParent() == visit.baseNode) return OpenAt(visit.baseFd, node->RawName());
    // Name by name down from the held ancestor.
    std::vector<const FileSystemEntry*> chain;
    for (const FileSystemEntry* e = node; e != visit.baseNode; e = e->GetParent())
        chain.push_back(e);
    int fd = visit.baseFd;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const int next = OpenAt(fd, (*it)->RawName());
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
    if (!node->GetParent()) return stat(node->GetNativePath().constData(), &st);
    return lstat(node->GetNativePath().constData(), &st);
}

bool NativeScanner::LeavesDevice(const FolderVisit& visit, const struct stat& st) {
    // A mount point: it stays in the tree as an empty folder, as du -x leaves it out.
    return visit.oneFileSystem && visit.node->GetParent() && quint64(st.st_dev) != visit.device;
}

bool NativeScanner::Read(int fd, const FolderVisit& visit, FolderListing& out) const {
    const entry_rules::Device rule{visit.oneFileSystem, visit.device};
    if (out.buffer.empty()) out.buffer.resize(64 * 1024);
    char* buffer = out.buffer.data();
    unsigned sinceCheck = 0;
    for (;;) {
        const long n = syscall(SYS_getdents64, fd, buffer, out.buffer.size());
        if (n < 0) out.incomplete = true; // what was read counts; the rest as empty
        if (n <= 0) break;
        for (long off = 0; off < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer + off);
            off += e->d_reclen;
            if (++sinceCheck == 64) {
                sinceCheck = 0;
                if (visit.stop && visit.stop(visit.context)) return false;
            }
            const char* name = e->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            if (entry_rules::ListedAsFolder(e->d_type)) {
                out.AddName(name, std::strlen(name));
                continue;
            }
            struct stat st;
            const bool stated = StatAt(fd, name, st) == 0;
            const entry_rules::Count count =
                entry_rules::Classify(e->d_type, stated ? &st : nullptr, stated ? 0 : errno, rule);
            AddEntry(count, e->d_type, name, stated ? &st : nullptr, out);
        }
    }
    return true;
}

void NativeScanner::AddEntry(const entry_rules::Count& count, unsigned char type, const char* name,
                             const struct stat* st, FolderListing& out) {
    if (count.unreadable) out.incomplete = true;
    switch (count.kind) {
    case entry_rules::Kind::Gone:
        return;
    case entry_rules::Kind::Folder:
        // Only a file system without entry types says so here; one that said
        // otherwise had it replaced meanwhile.
        if (type == DT_UNKNOWN) out.AddName(name, std::strlen(name));
        return;
    case entry_rules::Kind::File:
        ++out.files;
        out.bytes = AddSizes(out.bytes, count.apparent);
        break;
    case entry_rules::Kind::Other:
        break;
    }
    if (count.hardLinked && st)
        out.links.push_back({quint64(st->st_dev), quint64(st->st_ino), count.allocated});
    else
        out.allocated += count.allocated;
}

qint64 NativeScanner::AllocatedBytes(const struct stat& st) {
    return entry_rules::AllocatedBytes(st);
}

int NativeScanner::OpenAt(int dirFd, const char* name) const {
    return openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int NativeScanner::StatAt(int dirFd, const char* name, struct stat& st) const {
    return fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW);
}

QList<QByteArray> NativeScanner::SkippedMountsBelow(const QByteArray& realRoot) const {
    QFile file(mountInfoPath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return MountTable::PseudoMountsBelow(file.readAll(), realRoot);
}

QList<QByteArray> NativeScanner::OtherMountsBelow(const QByteArray& realRoot) const {
    QFile file(mountInfoPath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return MountTable::OtherMountsBelow(file.readAll(), realRoot);
}
