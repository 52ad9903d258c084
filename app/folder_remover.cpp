#include "folder_remover.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>

#include <atomic>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// O_NOFOLLOW with O_DIRECTORY: opening a name that has become a symbolic
// link fails (ELOOP) instead of entering its target.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// How many levels of the walk keep their folder open. Deeper ancestors are
// closed and opened again through ".." of their child when the walk climbs
// back, so the descriptors in use stay bounded whatever the depth.
constexpr std::size_t kOpenLevels = 16;

// Refusals of the walk's own, kept in the error number's place: no system
// call returns these for an unlink.
constexpr int kOtherFileSystem = EXDEV;
constexpr int kChanged = ESTALE;

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd = std::exchange(other.fd, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd; }
    bool isOpen() const { return fd >= 0; }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

private:
    int fd = -1;
};

// What the walk shares with the thread that watches it, and how it ended.
struct Control {
    const std::atomic<bool>* stop; // may be null
    std::atomic<quint64>& removed;
    bool stopped = false;
    QByteArray failedPath; // names from the chosen folder down
    int error = 0;
    // Checked between two entries: nothing is ever left half-removed.
    bool stopNow() {
        if (stop && stop->load(std::memory_order_relaxed)) stopped = true;
        return stopped;
    }
};

// One folder on the walk's stack.
struct Level {
    Level(UniqueFd openFd, const struct stat& st, QByteArray nameInParent)
        : fd(std::move(openFd)), dev(st.st_dev), ino(st.st_ino), name(std::move(nameInParent)) {}

    UniqueFd fd; // closed while the level is more than kOpenLevels above the top
    dev_t dev = 0;
    ino_t ino = 0;
    QByteArray name; // its name in its parent
    bool emptiedOfFiles = false;
    std::vector<QByteArray> subfolders; // listed once, removed in this order
    std::size_t next = 0;
};

// Records the entry `last` below the levels on `stack` as the one that could
// not be removed; always false, so that callers can return it.
bool fail(Control& control, const std::vector<Level>& stack, const QByteArray& last, int error) {
    QByteArray path;
    for (const Level& level : stack)
        path += level.name + '/';
    control.failedPath = path + last;
    control.error = error;
    return false;
}

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Reads all entries of an open folder, hidden ones included, sorting them
// into sub-folders and everything else. False when the folder cannot be read.
bool listFolder(int fd, std::vector<QByteArray>& others, std::vector<QByteArray>& folders) {
    // The stream gets a descriptor of its own; `fd` stays with the level.
    const int streamFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (streamFd < 0) return false;
    DIR* stream = fdopendir(streamFd);
    if (!stream) {
        ::close(streamFd);
        return false;
    }
    errno = 0;
    while (const dirent* entry = readdir(stream)) {
        if (!isDotOrDotDot(entry->d_name)) {
            bool folder = entry->d_type == DT_DIR;
            struct stat st;
            if (entry->d_type == DT_UNKNOWN &&
                fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                folder = S_ISDIR(st.st_mode);
            (folder ? folders : others).emplace_back(entry->d_name);
        }
        errno = 0;
    }
    const bool complete = errno == 0;
    closedir(stream);
    return complete;
}

// Lists the top level and removes every entry that is not a folder. False
// when something could not be removed (recorded in `control`).
bool removeNonFolders(std::vector<Level>& stack, Control& control) {
    Level& level = stack.back();
    std::vector<QByteArray> others;
    if (!listFolder(level.fd.get(), others, level.subfolders)) {
        const int error = errno;
        const QByteArray name = level.name;
        stack.pop_back();
        return fail(control, stack, name, error);
    }
    for (const QByteArray& name : others) {
        if (control.stopNow()) return true;
        if (unlinkat(level.fd.get(), name.constData(), 0) != 0 && errno != ENOENT)
            return fail(control, stack, name, errno);
        control.removed.fetch_add(1, std::memory_order_relaxed);
    }
    level.emptiedOfFiles = true;
    return true;
}

// Opens `up` again through ".." of its open child, accepting only the very
// folder that was entered before (a moved child would lead elsewhere).
bool reopenFromChild(int childFd, Level& up) {
    UniqueFd fd(openat(childFd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (!fd.isOpen() || fstat(fd.get(), &st) != 0) return false;
    if (st.st_dev != up.dev || st.st_ino != up.ino) {
        errno = kChanged;
        return false;
    }
    up.fd = std::move(fd);
    return true;
}

// Removes the emptied folder `done` from the open folder `parentFd`, provided
// the name still denotes that folder.
bool removeEmptied(int parentFd, Level& done) {
    struct stat st;
    if (fstatat(parentFd, done.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (st.st_dev != done.dev || st.st_ino != done.ino) {
        errno = kChanged;
        return false;
    }
    done.fd.reset();
    return unlinkat(parentFd, done.name.constData(), AT_REMOVEDIR) == 0;
}

// Enters the sub-folder `name` of the top level, or removes the entry when
// it is no longer a folder. False when it could not be handled.
bool enterOrRemove(std::vector<Level>& stack, const QByteArray& name, dev_t device,
                   Control& control) {
    const int parentFd = stack.back().fd.get();
    UniqueFd child(openat(parentFd, name.constData(), kFolderFlags));
    if (!child.isOpen()) {
        if (errno == ENOENT) return true; // gone already
        if (errno != ELOOP && errno != ENOTDIR) return fail(control, stack, name, errno);
        // Replaced by a link or a file since it was listed: remove the entry itself.
        if (unlinkat(parentFd, name.constData(), 0) != 0 && errno != ENOENT)
            return fail(control, stack, name, errno);
        return true;
    }
    struct stat st;
    if (fstat(child.get(), &st) != 0) return fail(control, stack, name, errno);
    // Another file system mounted here is not part of the folder's content.
    if (st.st_dev != device) return fail(control, stack, name, kOtherFileSystem);

    stack.emplace_back(std::move(child), st, name);
    if (stack.size() > kOpenLevels) stack[stack.size() - 1 - kOpenLevels].fd.reset();
    return true;
}

// Removes the folder `base` of the open folder `parentFd` with its content.
// False when something could not be removed (recorded in `control`).
bool removeTree(int parentFd, const QByteArray& base, Control& control) {
    std::vector<Level> stack;
    if (base.isEmpty() || base == "." || base == ".." || base.contains('/'))
        return fail(control, stack, base, EINVAL);
    UniqueFd rootFd(openat(parentFd, base.constData(), kFolderFlags));
    struct stat st;
    if (!rootFd.isOpen() || fstat(rootFd.get(), &st) != 0) return fail(control, stack, base, errno);
    const dev_t device = st.st_dev;
    stack.emplace_back(std::move(rootFd), st, base);

    while (!stack.empty()) {
        if (control.stopNow()) return true;
        Level& top = stack.back();
        if (!top.emptiedOfFiles) {
            if (!removeNonFolders(stack, control)) return false;
            continue;
        }
        if (top.next < top.subfolders.size()) {
            const QByteArray name = top.subfolders[top.next++];
            if (!enterOrRemove(stack, name, device, control)) return false;
            continue;
        }
        Level done = std::move(top);
        stack.pop_back();
        if (!stack.empty() && !stack.back().fd.isOpen() &&
            !reopenFromChild(done.fd.get(), stack.back()))
            return fail(control, stack, done.name, errno);
        const int upFd = stack.empty() ? parentFd : stack.back().fd.get();
        if (!removeEmptied(upFd, done)) return fail(control, stack, done.name, errno);
    }
    return true;
}

} // namespace

bool FolderRemover::Remove(int parentFd, const QByteArray& name) {
    failedPath.clear();
    error = 0;
    Control control{stopFlag, removed, false, {}, 0};
    const bool done = removeTree(parentFd, name, control);
    stopped = control.stopped;
    if (stopped) return false;
    failedPath = control.failedPath;
    error = control.error;
    return done;
}

QString FolderRemover::FailedName() const {
    return QFile::decodeName(failedPath.mid(failedPath.lastIndexOf('/') + 1));
}

QString FolderRemover::Reason() const {
    if (error == kOtherFileSystem)
        return QCoreApplication::translate("FolderRemover", "another file system is mounted there");
    if (error == kChanged)
        return QCoreApplication::translate("FolderRemover",
                                           "it was replaced while it was being removed");
    return QString::fromLocal8Bit(std::strerror(error));
}
