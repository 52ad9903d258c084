#include "folder_trash.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes its descriptor when it goes.
struct Fd {
    explicit Fd(int fd) : fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    int fd;
};

constexpr int kTrashFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr std::size_t kNameMax = 255;
const QByteArray kInfoSuffix = ".trashinfo";

QByteArray parentOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// Makes the folder (mode 0700) unless it is there; a link or a file in its
// place does not count.
bool ensureFolder(const QByteArray& path) {
    if (::mkdir(path.constData(), 0700) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

// Like ensureFolder, with every missing parent made too (the data home may
// not exist yet on a fresh account).
bool ensurePath(const QByteArray& path) {
    struct stat st;
    if (::stat(path.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    if (errno != ENOENT || path == "/") return false;
    return ensurePath(parentOf(path)) && ensureFolder(path);
}

QByteArray dataHome() {
    const QByteArray xdg = qgetenv("XDG_DATA_HOME");
    if (xdg.startsWith('/')) return xdg;
    return qgetenv("HOME") + "/.local/share";
}

// The device of `path`, or of its nearest existing ancestor.
dev_t deviceOf(QByteArray path) {
    struct stat st;
    while (::stat(path.constData(), &st) != 0 && path != "/")
        path = parentOf(path);
    return st.st_dev;
}

// The highest ancestor of `path` that is still on `device`: where the file
// system is mounted.
QByteArray topOf(const QByteArray& path, dev_t device) {
    QByteArray top = path;
    while (top != "/") {
        const QByteArray up = parentOf(top);
        struct stat st;
        if (::stat(up.constData(), &st) != 0 || st.st_dev != device) break;
        top = up;
    }
    return top;
}

// A trash of the file system mounted at `top`: the administrator's shared
// .Trash/$uid if it is sound, else the user's own .Trash-$uid.
std::optional<QByteArray> volumeTrash(const QByteArray& top) {
    const QByteArray base = top == "/" ? QByteArray() : top;
    const QByteArray uid = QByteArray::number(qulonglong(::getuid()));
    const QByteArray shared = base + "/.Trash";
    struct stat st;
    if (::lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) &&
        ensureFolder(shared + '/' + uid))
        return shared + '/' + uid;
    const QByteArray own = base + "/.Trash-" + uid;
    if (!ensureFolder(own)) return std::nullopt;
    if (::lstat(own.constData(), &st) != 0) return std::nullopt;
    if (st.st_uid != ::getuid()) {
        errno = EACCES;
        return std::nullopt;
    }
    return own;
}

// The name the folder gets in files/, `attempt` counting from 1: its own
// name first, then with a number. Cut short where needed so that the info
// file's name fits, on a UTF-8 character boundary.
QByteArray candidateName(const QByteArray& name, int attempt) {
    const QByteArray suffix = attempt == 1 ? QByteArray() : "." + QByteArray::number(attempt);
    const std::size_t room =
        kNameMax - std::size_t(kInfoSuffix.size()) - std::size_t(suffix.size());
    QByteArray stem = name;
    if (std::size_t(stem.size()) > room) {
        qsizetype cut = qsizetype(room);
        while (cut > 0 && (uchar(stem[cut]) & 0xC0) == 0x80)
            --cut;
        stem.truncate(cut);
    }
    return stem + suffix;
}

QByteArray infoText(const QByteArray& recordedPath, const QDateTime& when) {
    return "[Trash Info]\nPath=" + recordedPath.toPercentEncoding("/") +
           "\nDeletionDate=" + when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() +
           "\n";
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += n;
    }
    return true;
}

// Renames without ever replacing an entry at the target (rename() would
// replace an empty folder).
int renameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
    // A file system without the flag: look, then rename.
    struct stat st;
    if (::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(fromDir, from, toDir, to);
}

} // namespace

bool FolderTrash::fail(int error) {
    reason = QString::fromLocal8Bit(std::strerror(error));
    return false;
}

bool FolderTrash::Move(int parentFd, const QByteArray& name, const QByteArray& nativePath) {
    return move(parentFd, name, nativePath, true);
}

bool FolderTrash::MoveFile(int parentFd, const QByteArray& name, const QByteArray& nativePath) {
    return move(parentFd, name, nativePath, false);
}

bool FolderTrash::move(int parentFd, const QByteArray& name, const QByteArray& nativePath,
                       bool folder) {
    trashDir.clear();
    trashedName.clear();
    reason.clear();

    if (name.isEmpty() || name == "." || name == ".." || name.contains('/') ||
        !nativePath.startsWith('/'))
        return fail(EINVAL);
    const Fd parent(::fcntl(parentFd, F_DUPFD_CLOEXEC, 0));
    if (parent.fd < 0) return fail(errno);
    // Only the very entry: a link that has taken its place is not moved.
    struct stat entry;
    if (::fstatat(parent.fd, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(errno);
    if (folder && !S_ISDIR(entry.st_mode)) return fail(ENOTDIR);
    if (!folder && !S_ISREG(entry.st_mode)) return fail(S_ISDIR(entry.st_mode) ? EISDIR : EINVAL);

    // The home trash for a folder on its file system, else the folder's own
    // file system's trash, where paths are recorded relative to its top.
    const QByteArray home = dataHome();
    QByteArray trash, recorded;
    if (deviceOf(home) == entry.st_dev) {
        trash = home + "/Trash";
        if (!ensurePath(home) || !ensureFolder(trash)) return fail(errno);
        recorded = nativePath;
    } else {
        const QByteArray top = topOf(parentOf(nativePath), entry.st_dev);
        const std::optional<QByteArray> found = volumeTrash(top);
        if (!found) return fail(errno);
        trash = *found;
        recorded = nativePath.mid(top == "/" ? 1 : top.size() + 1);
    }
    if (!ensureFolder(trash + "/files") || !ensureFolder(trash + "/info")) return fail(errno);
    Fd files(::open((trash + "/files").constData(), kTrashFolderFlags));
    Fd info(::open((trash + "/info").constData(), kTrashFolderFlags));
    if (files.fd < 0 || info.fd < 0) return fail(errno);

    const QDateTime when = deletionTime.isValid() ? deletionTime : QDateTime::currentDateTime();
    const QByteArray text = infoText(recorded, when);
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const QByteArray candidate = candidateName(name, attempt);
        const QByteArray infoName = candidate + kInfoSuffix;
        // The info file claims the name first; a trash reader never meets a
        // trashed folder without it.
        const int infoFd = ::openat(info.fd, infoName.constData(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (infoFd < 0) {
            if (errno == EEXIST) continue;
            return fail(errno);
        }
        const bool written = writeAll(infoFd, text);
        const int writeError = errno;
        ::close(infoFd);
        if (!written) {
            ::unlinkat(info.fd, infoName.constData(), 0);
            return fail(writeError);
        }
        if (renameNoReplace(parent.fd, name.constData(), files.fd, candidate.constData()) == 0) {
            trashDir = trash;
            trashedName = candidate;
            return true;
        }
        const int renameError = errno;
        ::unlinkat(info.fd, infoName.constData(), 0);
        if (renameError != EEXIST && renameError != ENOTEMPTY) return fail(renameError);
    }
    return fail(EEXIST);
}
