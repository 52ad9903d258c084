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

bool NativeScanner::ListFolder(int fd, FolderListing& out, bool (*stop)(void*),
                               void* context) const {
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

QList<QByteArray> NativeScanner::PseudoMountsBelow(const QByteArray& realRoot) const {
    QFile file(mountInfoPath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return MountTable::PseudoMountsBelow(file.readAll(), realRoot);
}
