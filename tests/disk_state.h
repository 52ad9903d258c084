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

} // namespace disk
