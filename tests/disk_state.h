#pragma once

// What a test can ask the disk directly, without Qt's view of it: whether an
// entry exists (links not followed), a snapshot of a tree, the kernel's
// listing order, and the immutable flag that even root cannot get past.

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace disk {

bool exists(const QString& path);

// Every entry below `root` (links not followed) with its size: what must stay
// exactly as it was.
QStringList snapshot(const QString& root);

// The folder's (or non-folder) names in the order the kernel lists them,
// which is the order a removal meets them.
QStringList listingOrder(const QString& path, bool folders);

bool setImmutable(const QString& path, bool on);

// Makes the folder at `path` (the file system's own bytes) holding one file
// "f" of `size` bytes.
bool makeFolder(const QByteArray& path, int size);

// Calls `act(parentFd, name)` with the parent of the absolute `path` opened as
// a caller that trusts the path would (links in it followed), and returns
// what it returns: how the tests hand a plain folder to the removal code,
// which takes a reached parent and a name.
template <typename Act> auto atParentOf(const QByteArray& path, Act act) {
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray parent = slash <= 0 ? QByteArray("/") : path.left(slash);
    const int fd = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    auto result = act(fd, path.mid(slash + 1));
    if (fd >= 0) ::close(fd);
    return result;
}

} // namespace disk
