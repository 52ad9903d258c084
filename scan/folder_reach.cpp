/*
 * Folder opens the scanned root by its resolved path, checks its device and inode, then opens each
 * folder of the chain from its parent by name without following links, checking each against the
 * mount sides the scan saw. Parent reaches the parent through Folder and then lstats the child by
 * name inside it. Every failure goes through refuse, which closes any descriptor and records the
 * problem, the path that failed and errno, from which Reason builds the user's sentence. The
 * object owns at most one descriptor, moved between objects and closed on destruction unless
 * TakeFd hands it out.
 */
#include "folder_reach.h"

#include "file_system_entry.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// The moved-from object is left with -1, so only one object ever closes the descriptor.
FolderReach::FolderReach(FolderReach&& other) noexcept
    : problem(other.problem), path(std::move(other.path)), name(std::move(other.name)),
      failedPath(std::move(other.failedPath)), error(other.error), fd(std::exchange(other.fd, -1)) {
}

// This object's own descriptor is closed before the other's is taken, so none leaks;
// self-assignment is skipped because closing first would lose the descriptor.
FolderReach& FolderReach::operator=(FolderReach&& other) noexcept {
    if (this != &other) {
        close();
        problem = other.problem;
        path = std::move(other.path);
        name = std::move(other.name);
        failedPath = std::move(other.failedPath);
        error = other.error;
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

FolderReach::~FolderReach() {
    close();
}

// The caller then owns the descriptor; this object's destructor no longer closes it.
int FolderReach::TakeFd() {
    return std::exchange(fd, -1);
}

void FolderReach::close() {
#ifdef Q_OS_UNIX
    if (fd >= 0) ::close(fd);
#endif
    fd = -1;
}

// Drops any descriptor already opened, so a refused reach holds none; `errorNumber` stays 0 where
// the refusal has no system error.
bool FolderReach::refuse(Problem why, const QByteArray& where, int errorNumber) {
    close();
    problem = why;
    failedPath = where;
    error = errorNumber;
    return false;
}

QString FolderReach::Reason() const {
    const QString where = QFile::decodeName(failedPath);
    switch (problem) {
    case Problem::None:
        return QString();
    case Problem::Imported:
        return QCoreApplication::translate(
                   "FolderReach", "%1 belongs to a scan read from a file, not to this disk")
            .arg(where);
    case Problem::RootChanged:
        return QCoreApplication::translate("FolderReach",
                                           "%1 is no longer the folder that was scanned")
            .arg(where);
    case Problem::Link:
        return QCoreApplication::translate("FolderReach", "%1 has been replaced by a symbolic link")
            .arg(where);
    case Problem::NotFolder:
        return QCoreApplication::translate("FolderReach", "%1 is no longer a folder").arg(where);
    case Problem::OtherDevice:
        return QCoreApplication::translate("FolderReach",
                                           "%1 is no longer on the file system that was scanned")
            .arg(where);
    case Problem::Gone:
        return QCoreApplication::translate("FolderReach", "%1 no longer exists").arg(where);
    // Only Unreachable reaches the system text built from `error` below.
    case Problem::Unreachable:
        break;
    }
    // The system's own text, as it gives it.
    return QStringLiteral("%1: %2").arg(where, QString::fromLocal8Bit(std::strerror(error)));
}

#ifdef Q_OS_UNIX
namespace {

// O_NOFOLLOW makes opening a symbolic link fail and O_DIRECTORY makes opening anything but a
// folder fail.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Why `name` in the open folder `dirFd` could not be opened as a folder.
FolderReach::Problem openProblem(int dirFd, const char* name, int error) {
    if (error == ENOENT) return FolderReach::Problem::Gone;
    if (error == ELOOP) return FolderReach::Problem::Link;
    // With O_DIRECTORY a link in the folder's place can fail as ENOTDIR rather than ELOOP, so an
    // lstat tells a link from another kind of file.
    if (error == ENOTDIR) {
        struct stat st;
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            return FolderReach::Problem::Link;
        return FolderReach::Problem::NotFolder;
    }
    // Other errors, such as EACCES, leave the explanation to strerror in Reason.
    return FolderReach::Problem::Unreachable;
}

// Whether a folder found on `device`, below a parent on `parentDevice`, is on
// the side of a mount the scan saw it on.
bool sameSideOfMount(const FileSystemEntry* node, dev_t device, dev_t parentDevice) {
    // A mount point must now be on a device other than its parent's, and any other folder on the
    // same one: a plain folder found on another device is refused.
    return node->IsMountPoint() == (device != parentDevice);
}

} // namespace
#endif

FolderReach FolderReach::Parent(const FileSystemEntry* folder) {
    FolderReach reach;
    // The root has no parent, so it is refused as NotFolder with EINVAL.
    if (!folder || !folder->GetParent()) {
        reach.refuse(Problem::NotFolder, folder ? folder->GetNativePath() : QByteArray(), EINVAL);
        return reach;
    }
    // The parent is reached and checked first; path and name are then extended by the child even
    // when that failed, so Path() names the child either way.
    reach = Folder(folder->GetParent());
    reach.name = QByteArray(folder->RawName());
    if (!reach.path.endsWith('/')) reach.path += '/';
    reach.path += reach.name;
    if (!reach.Ok()) return reach;
    // Reset to not-ok until every check on the child below has passed.
    reach.problem = Problem::Unreachable;
#ifdef Q_OS_UNIX
    struct stat parent, st;
    // The parent's device is needed to tell whether the child sits on a mount.
    if (fstat(reach.fd, &parent) != 0) {
        reach.refuse(Problem::Unreachable, reach.path, errno);
        return reach;
    }
    // Not following links, so a link in the child's place is seen as a link, not as its target.
    if (fstatat(reach.fd, reach.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        reach.refuse(errno == ENOENT ? Problem::Gone : Problem::Unreachable, reach.path, errno);
        return reach;
    }
    if (S_ISLNK(st.st_mode)) {
        reach.refuse(Problem::Link, reach.path);
        return reach;
    }
    if (!S_ISDIR(st.st_mode)) {
        reach.refuse(Problem::NotFolder, reach.path);
        return reach;
    }
    if (!sameSideOfMount(folder, st.st_dev, parent.st_dev)) {
        reach.refuse(Problem::OtherDevice, reach.path);
        return reach;
    }
    reach.problem = Problem::None;
#endif
    return reach;
}

FolderReach FolderReach::Folder(const FileSystemEntry* folder) {
    FolderReach reach;
    if (!folder) {
        reach.refuse(Problem::Gone, QByteArray(), ENOENT);
        return reach;
    }
    reach.path = folder->GetNativePath();
    if (folder->GetOrigin() == FileSystemEntry::Origin::Imported) {
        reach.refuse(Problem::Imported, reach.path);
        return reach;
    }
    const FileSystemEntry::Identity& root = folder->GetIdentity();
    // Without a resolved path there is nothing to check the root against, so it is refused as
    // changed.
    if (root.resolvedPath.isEmpty()) {
        reach.refuse(Problem::RootChanged, reach.path);
        return reach;
    }
#ifdef Q_OS_UNIX
    // Holds the entries from `folder` up to the root's child, root excluded, so walked in reverse
    // it runs downward from the root.
    std::vector<const FileSystemEntry*> chain;
    for (const FileSystemEntry* e = folder; e->GetParent(); e = e->GetParent())
        chain.push_back(e);

    // The resolved path holds no link of its own; one made since changes
    // the device or inode found, which is checked.
    QByteArray walked = root.resolvedPath; // as far as the folders are checked
    // Path() gets the full target path at once, so a refusal midway still names the target, while
    // `walked` grows only as far as checked and names where it failed.
    reach.path = walked;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!reach.path.endsWith('/')) reach.path += '/';
        reach.path += (*it)->RawName();
    }
    // The root is opened following any links in its resolved path; the device and inode check
    // below is what ties it to the scanned folder.
    reach.fd = ::open(walked.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (reach.fd < 0) {
        reach.refuse(errno == ENOENT ? Problem::Gone : Problem::Unreachable, walked, errno);
        return reach;
    }
    struct stat st;
    if (fstat(reach.fd, &st) != 0) {
        reach.refuse(Problem::Unreachable, walked, errno);
        return reach;
    }
    if (quint64(st.st_dev) != root.device || quint64(st.st_ino) != root.inode) {
        reach.refuse(Problem::RootChanged, walked);
        return reach;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const char* name = (*it)->RawName();
        if (!walked.endsWith('/')) walked += '/';
        walked += name;
        // Saved before `st` is overwritten by the child's fstat.
        const dev_t parentDevice = st.st_dev;
        const int next = ::openat(reach.fd, name, kFolderFlags);
        if (next < 0) {
            // Saved before openProblem's fstatat can change errno.
            const int saved = errno;
            reach.refuse(openProblem(reach.fd, name, saved), walked, saved);
            return reach;
        }
        // The parent's descriptor is closed only after the child is open, since openat and
        // openProblem both need it.
        reach.close();
        reach.fd = next;
        if (fstat(reach.fd, &st) != 0) {
            reach.refuse(Problem::Unreachable, walked, errno);
            return reach;
        }
        if (!sameSideOfMount(*it, st.st_dev, parentDevice)) {
            reach.refuse(Problem::OtherDevice, walked);
            return reach;
        }
    }
    reach.name = QByteArray(folder->RawName());
    reach.problem = Problem::None;
#else
    // Without POSIX calls every reach is refused with ENOSYS.
    reach.refuse(Problem::Unreachable, folder->GetNativePath(), ENOSYS);
#endif
    return reach;
}
