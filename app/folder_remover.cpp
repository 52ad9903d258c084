#include "folder_remover.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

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

// What the walk shares with the thread that watches it.
struct Control {
    const std::atomic<bool>* stop; // may be null
    std::atomic<quint64>& removed;
    bool stopped = false;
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

// Lists the level and removes every entry that is not a folder. Returns the
// name that could not be removed, if any.
std::optional<QByteArray> removeNonFolders(Level& level, Control& control) {
    std::vector<QByteArray> others;
    if (!listFolder(level.fd.get(), others, level.subfolders)) return level.name;
    for (const QByteArray& name : others) {
        if (control.stopNow()) return std::nullopt;
        if (unlinkat(level.fd.get(), name.constData(), 0) != 0 && errno != ENOENT) return name;
        control.removed.fetch_add(1, std::memory_order_relaxed);
    }
    level.emptiedOfFiles = true;
    return std::nullopt;
}

// Opens `up` again through ".." of its open child, accepting only the very
// folder that was entered before (a moved child would lead elsewhere).
bool reopenFromChild(int childFd, Level& up) {
    UniqueFd fd(openat(childFd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (!fd.isOpen() || fstat(fd.get(), &st) != 0) return false;
    if (st.st_dev != up.dev || st.st_ino != up.ino) return false;
    up.fd = std::move(fd);
    return true;
}

// Removes the emptied folder `done` from the open folder `parentFd`, provided
// the name still denotes that folder.
bool removeEmptied(int parentFd, Level& done) {
    struct stat st;
    if (fstatat(parentFd, done.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (st.st_dev != done.dev || st.st_ino != done.ino) return false;
    done.fd.reset();
    return unlinkat(parentFd, done.name.constData(), AT_REMOVEDIR) == 0;
}

// Enters the sub-folder `name` of the top level, or removes the entry when
// it is no longer a folder. Returns the name that could not be handled.
std::optional<QByteArray> enterOrRemove(std::vector<Level>& stack, const QByteArray& name,
                                        dev_t device) {
    const int parentFd = stack.back().fd.get();
    UniqueFd child(openat(parentFd, name.constData(), kFolderFlags));
    if (!child.isOpen()) {
        if (errno == ENOENT) return std::nullopt; // gone already
        if (errno != ELOOP && errno != ENOTDIR) return name;
        // Replaced by a link or a file since it was listed: remove the entry itself.
        if (unlinkat(parentFd, name.constData(), 0) != 0 && errno != ENOENT) return name;
        return std::nullopt;
    }
    struct stat st;
    if (fstat(child.get(), &st) != 0) return name;
    // Another file system mounted here is not part of the folder's content.
    if (st.st_dev != device) return name;

    stack.emplace_back(std::move(child), st, name);
    if (stack.size() > kOpenLevels) stack[stack.size() - 1 - kOpenLevels].fd.reset();
    return std::nullopt;
}

// Removes the folder at `path` (absolute, clean) with its content. Returns
// the raw name of the first entry that could not be removed.
std::optional<QByteArray> removeTree(const QByteArray& path, Control& control) {
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray base = path.mid(slash + 1);
    if (slash < 0 || base.isEmpty() || base == "." || base == "..") return base;
    const QByteArray parentPath = slash == 0 ? QByteArray("/") : path.left(slash);

    UniqueFd parent(open(parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isOpen()) return base;
    UniqueFd rootFd(openat(parent.get(), base.constData(), kFolderFlags));
    struct stat st;
    if (!rootFd.isOpen() || fstat(rootFd.get(), &st) != 0) return base;
    const dev_t device = st.st_dev;

    std::vector<Level> stack;
    stack.emplace_back(std::move(rootFd), st, base);

    while (!stack.empty()) {
        if (control.stopNow()) return std::nullopt;
        Level& top = stack.back();
        if (!top.emptiedOfFiles) {
            if (auto failed = removeNonFolders(top, control)) return failed;
            continue;
        }
        if (top.next < top.subfolders.size()) {
            const QByteArray name = top.subfolders[top.next++];
            if (auto failed = enterOrRemove(stack, name, device)) return failed;
            continue;
        }
        Level done = std::move(top);
        stack.pop_back();
        if (!stack.empty() && !stack.back().fd.isOpen() &&
            !reopenFromChild(done.fd.get(), stack.back()))
            return done.name;
        const int parentFd = stack.empty() ? parent.get() : stack.back().fd.get();
        if (!removeEmptied(parentFd, done)) return done.name;
    }
    return std::nullopt;
}

} // namespace

bool FolderRemover::Remove(const QDir& dir) {
    return Remove(QFile::encodeName(QDir::cleanPath(dir.absolutePath())));
}

bool FolderRemover::Remove(const QByteArray& nativePath) {
    failedName.clear();
    Control control{stopFlag, removed};
    const std::optional<QByteArray> failed = removeTree(nativePath, control);
    stopped = control.stopped;
    if (stopped) return true;
    if (!failed) return false;
    failedName = QFile::decodeName(*failed);
    if (failedName.isEmpty()) failedName = QFileInfo(QFile::decodeName(nativePath)).fileName();
    return true;
}
