/*
 * Lets tests inspect and shape a real directory tree. They can check existence, take a sorted
 * snapshot, read raw listing order, toggle the immutable flag and make a folder holding one sized
 * file.
 */
#include "disk_state.h"

#include <QDirIterator>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace disk {

bool exists(const QString& path) {
    struct stat st;
    // lstat does not follow links, so a dangling symlink still counts as existing.
    return lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QStringList snapshot(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Each entry becomes its path below root plus its size, with -1 for folders. For root
        // "/tmp/x", a 5-byte "/tmp/x/a/f" gives "/a/f:5".
        out << info.filePath().mid(root.size()) + QLatin1Char(':') +
                   QString::number(info.isDir() ? -1 : info.size());
    }
    // Sorting makes two snapshots comparable whatever order the iterator visits entries in.
    out.sort();
    return out;
}

QStringList listingOrder(const QString& path, bool folders) {
    QStringList out;
    DIR* d = opendir(QFile::encodeName(path).constData());
    if (!d) return out;
    while (const dirent* e = readdir(d)) {
        const QString name = QFile::decodeName(e->d_name);
        if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
        // Kept in readdir's own order. An entry whose d_type is DT_UNKNOWN counts as a non-folder.
        if ((e->d_type == DT_DIR) == folders) out << name;
    }
    closedir(d);
    return out;
}

bool setImmutable(const QString& path, bool on) {
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    // The current flags are read first, so only the immutable bit changes. A failure at open, get
    // or set returns false.
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return ok;
}

bool makeFolder(const QByteArray& path, int size) {
    if (mkdir(path.constData(), 0755) != 0) return false;
    const int fd = open((path + "/f").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // A failed open leaves the new folder behind without its file "f".
    if (fd < 0) return false;
    const bool sized = ftruncate(fd, size) == 0;
    close(fd);
    return sized;
}

} // namespace disk
