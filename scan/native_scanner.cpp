#include "native_scanner.h"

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

NativeScanner::NativeScanner(QString mountInfoPath) : mountInfoPath(std::move(mountInfoPath)) {}

bool NativeScanner::ListFolder(int fd, FolderListing& out, bool (*stop)(void*), void* context,
                               std::optional<dev_t> onlyDevice) const {
    out.Clear();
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
                if (stop(context)) return false;
            }
            const char* name = e->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            if (e->d_type == DT_DIR) {
                out.AddName(name, std::strlen(name));
                continue;
            }
            struct stat st;
            if (StatAt(fd, name, st) != 0) {
                // Vanished since the listing (no fault), or out of reach (a
                // folder without search permission): an empty entry.
                if (errno != ENOENT) out.incomplete = true;
                if (e->d_type == DT_REG) ++out.files;
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                // Only a file system without entry types says so here; one
                // that said otherwise had it replaced meanwhile.
                if (e->d_type == DT_UNKNOWN) out.AddName(name, std::strlen(name));
                continue;
            }
            AddEntry(st, out, onlyDevice);
        }
    }
    return true;
}

void NativeScanner::AddEntry(const struct stat& st, FolderListing& out,
                             std::optional<dev_t> onlyDevice) {
    // Links, pipes, sockets and devices are no files, but their blocks are
    // disk usage all the same.
    const bool regular = S_ISREG(st.st_mode);
    if (regular) ++out.files;
    if (onlyDevice && st.st_dev != *onlyDevice) return; // a file mounted from elsewhere
    if (regular) out.bytes = AddSizes(out.bytes, st.st_size);
    const qint64 allocated = AllocatedBytes(st);
    if (st.st_nlink > 1)
        out.links.push_back({quint64(st.st_dev), quint64(st.st_ino), allocated});
    else
        out.allocated += allocated;
}

qint64 NativeScanner::AllocatedBytes(const struct stat& st) {
    // st_blocks counts 512-byte units whatever the file system's block size.
    return qint64(st.st_blocks) * 512;
}

int NativeScanner::OpenAt(int dirFd, const char* name) const {
    return openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int NativeScanner::StatAt(int dirFd, const char* name, struct stat& st) const {
    return fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW);
}

QList<QByteArray> NativeScanner::PseudoMountsBelow(const QByteArray& realRoot) const {
    QFile file(mountInfoPath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return MountTable::PseudoMountsBelow(file.readAll(), realRoot);
}
