#include "native_scanner.h"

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
    if (fd < 0) {
        visit.error = errno;
        return Listed::NotOpened;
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

bool NativeScanner::Read(int fd, const FolderVisit& visit, FolderListing& out) const {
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
            unsigned char type = e->d_type;
            struct stat st;
            bool haveStat = false;
            if (type == DT_UNKNOWN) {
                if (StatAt(fd, name, st) != 0) {
                    if (errno != ENOENT) out.incomplete = true; // gone meanwhile is no fault
                    continue;
                }
                haveStat = true;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
            }
            if (type == DT_REG) {
                if (!haveStat && StatAt(fd, name, st) != 0) {
                    // Vanished since the listing, or out of reach (a folder
                    // without search permission): an empty file.
                    if (errno != ENOENT) out.incomplete = true;
                    ++out.files;
                    continue;
                }
                if (!S_ISREG(st.st_mode)) continue; // replaced meanwhile by something else
                ++out.files;
                out.bytes = AddSizes(out.bytes, st.st_size);
            } else if (type == DT_DIR) {
                out.AddName(name, std::strlen(name));
            }
        }
    }
    return true;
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
