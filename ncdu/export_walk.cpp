#include "export_walk.h"

#include "entry_rules.h"
#include "folder_reader.h"
#include "ncdu_item.h"
#include "tree_walk.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

// Descriptors held for the folders on the way down; deeper ones are reopened
// name by name from the nearest held ancestor when they are needed again.
constexpr std::size_t kHeldDescriptors = 64;
constexpr quint64 kReportEvery = 256; // folders
// Out of descriptors: tries for about a second, as the scan does, before giving up.
constexpr int kOpenRetries = 500;
// The root's descriptor and the two a reopening holds at once.
constexpr int kWalkDescriptors = 3;
constexpr int kOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool outOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

qint64 allocated(const struct stat& st) {
    return qint64(st.st_blocks) * 512;
}

} // namespace

// A sub-folder still to be written, as its parent's listing saw it.
struct ExportWalk::SubFolder {
    quint32 nameStart;
    quint32 nameSize;
    qint64 asize;
    qint64 dsize;
    dev_t dev;
    quint64 ino; // 0 when it could not be read
};

// A file, link, special entry or excluded folder of the folder being listed.
struct ExportWalk::Item {
    quint32 nameStart;
    quint32 nameSize;
    qint64 asize;
    qint64 dsize;
    quint64 ino;
    quint64 nlink;
    bool notreg;
    bool readError;
    const char* excluded;
};

// A folder on the way down from the root.
struct ExportWalk::Folder {
    QByteArray name; // in its parent; the root's is its absolute path
    int fd = -1;     // -1 when not held
    dev_t dev = 0;
    quint64 ino = 0;
    bool incomplete = false;
    // On the way to a mount point (MountPoints::OnTheWay): then `relative`
    // holds its path below the root.
    bool onMountPath = false;
    QByteArray relative;
    std::vector<char> names; // the sub-folders' names, each followed by a NUL
    std::vector<SubFolder> subs;
    std::size_t next = 0; // the next sub-folder to write

    void Reset(const char* newName, std::size_t size, int newFd, dev_t newDev) {
        name = QByteArray(newName, qsizetype(size));
        fd = newFd;
        dev = newDev;
        incomplete = false;
        onMountPath = false;
        relative.clear();
        names.clear();
        subs.clear();
        next = 0;
    }
    const char* Name(const SubFolder& s) const { return names.data() + s.nameStart; }
};

ExportWalk::ExportWalk(NcduSink& writer, Options options)
    : writer(writer), options(std::move(options)) {}

ExportWalk::~ExportWalk() {
    for (Folder& f : path)
        if (f.fd >= 0) close(f.fd);
}

bool ExportWalk::Run(const QByteArray& folderPath, QString& error) {
    const int spare = TreeWalk::DescriptorsToSpare();
    if (spare < kWalkDescriptors) {
        error = QString::fromLocal8Bit(std::strerror(EMFILE));
        return false;
    }
    heldLimit = std::min<std::size_t>(kHeldDescriptors, std::size_t(spare - kWalkDescriptors));
    const int fd = open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0) close(fd);
        return false;
    }
    QByteArray absolute = folderPath;
    if (char* real = realpath(folderPath.constData(), nullptr)) {
        absolute = real;
        std::free(real);
    }
    mounts = MountPoints::Read(options.mountInfoPath, absolute);
    onPath.insert({quint64(st.st_dev), quint64(st.st_ino)});

    path.resize(1);
    path[0].Reset(absolute.constData(), std::size_t(absolute.size()), fd, st.st_dev);
    path[0].ino = st.st_ino;
    path[0].onMountPath = !mounts.IsEmpty();
    list(path[0]);
    NcduItem info;
    info.name = path[0].name;
    info.asize = st.st_size;
    info.dsize = allocated(st);
    info.dev = st.st_dev;
    info.hasDev = true;
    info.readError = path[0].incomplete;
    writer.OpenFolder(info);
    writeItems();

    std::size_t depth = 0;
    for (;;) {
        if (writer.Failed()) return false;
        Folder& f = path[depth];
        if (f.next == f.subs.size()) {
            if (f.fd >= 0) close(f.fd);
            f.fd = -1;
            onPath.remove({quint64(f.dev), f.ino});
            writer.CloseFolder();
            if (depth == 0) break;
            --depth;
            continue;
        }
        const SubFolder s = f.subs[f.next++];
        const char* name = path[depth].Name(s);
        const int childFd = openSubFolder(depth, name);
        if (childFd < 0 && errno == ENOENT) continue; // gone since the listing
        if (childFd < 0 && outOfDescriptors(errno)) {
            error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        NcduItem sub;
        sub.name = QByteArrayView(name, s.nameSize);
        sub.asize = s.asize;
        sub.dsize = s.dsize;
        sub.dev = s.dev;
        sub.hasDev = s.dev != path[depth].dev;
        ++folders;
        if (childFd >= 0 && onPath.contains({quint64(s.dev), s.ino})) {
            // An ancestor shown again by a bind mount: once is enough, as du counts.
            close(childFd);
            sub.asize = sub.dsize = -1;
            sub.readError = true;
            writer.OpenFolder(sub);
            writer.CloseFolder();
            continue;
        }
        if (childFd < 0) {
            sub.readError = true;
            writer.OpenFolder(sub);
            writer.CloseFolder();
            continue;
        }
        if (path.size() == depth + 1) path.emplace_back();
        ++depth;
        Folder& child = path[depth];
        child.Reset(name, s.nameSize, childFd, s.dev);
        child.ino = s.ino;
        onPath.insert({quint64(child.dev), child.ino});
        if (path[depth - 1].onMountPath) {
            child.relative = (depth == 1 ? QByteArray() : path[depth - 1].relative + '/') +
                             QByteArray(name, s.nameSize);
            child.onMountPath = mounts.OnTheWay(child.relative);
        }
        list(child);
        sub.name = child.name;
        sub.readError = child.incomplete;
        writer.OpenFolder(sub);
        writeItems();
        if (child.subs.empty()) {
            close(child.fd);
            child.fd = -1;
        }
        closeSpareDescriptors(depth);
    }
    report();
    return true;
}

void ExportWalk::list(Folder& folder) {
    const entry_rules::Device rule{options.oneFileSystem, quint64(path[0].dev)};
    static const struct stat unknown {};
    items.clear();
    itemNames.clear();
    // Its path below the root, where a path pattern may match its entries.
    std::optional<QByteArray> folderPath;
    if (options.excludes.NeedsPathAt(int(&folder - path.data()))) folderPath = relativeOf(folder);
    const folder_reader::Result read = folder_reader::Read(
        folder.fd, entries, rule, true,
        [&](const folder_reader::Entry& e) {
            const char* name = e.name;
            const std::size_t size = e.size;
            const bool stated = e.status != nullptr;
            const struct stat& st = stated ? *e.status : unknown;
            const entry_rules::Count& count = e.count;
            if (count.kind == entry_rules::Kind::Gone) return; // gone since the listing
            const bool isDir = count.kind == entry_rules::Kind::Folder;
            const char* excluded = nullptr;
            if (!options.excludes.IsEmpty() &&
                options.excludes.Excludes(name, size, folderPath ? &*folderPath : nullptr, isDir,
                                          folder.fd))
                excluded = "pattern";
            else if (isDir && folder.onMountPath &&
                     mounts.IsPseudo(folder.relative.isEmpty()
                                         ? QByteArray(name)
                                         : folder.relative + '/' + QByteArray(name)))
                excluded = "kernfs";
            else if (isDir && stated && options.oneFileSystem && st.st_dev != path[0].dev)
                excluded = "otherfs";
            if (isDir && !excluded) {
                // A folder out of reach is marked when it is opened, as in a scan.
                const auto start = quint32(folder.names.size());
                folder.names.insert(folder.names.end(), name, name + size + 1);
                folder.subs.push_back({start, quint32(size), stated ? qint64(st.st_size) : -1,
                                       stated ? allocated(st) : -1, stated ? st.st_dev : folder.dev,
                                       stated ? quint64(st.st_ino) : 0});
                return;
            }
            Item item{
                quint32(itemNames.size()), quint32(size), -1, -1, 0, 0, false, false, excluded};
            itemNames.insert(itemNames.end(), name, name + size + 1);
            if (excluded) {
                ++folders;
                items.push_back(item);
                return;
            }
            item.notreg = count.kind == entry_rules::Kind::Other;
            if (count.kind == entry_rules::Kind::File) ++files;
            if (count.unreadable) {
                item.readError = true;
                folder.incomplete = true;
            } else {
                // A link's own size, as ncdu writes it; only a file's counts when read back.
                item.asize = item.notreg ? qint64(st.st_size) : count.apparent;
                item.dsize = count.allocated;
                if (count.hardLinked) {
                    item.ino = st.st_ino;
                    item.nlink = st.st_nlink;
                }
            }
            items.push_back(item);
        },
        [](int dirFd, const char* name, struct stat& st) {
            return fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW);
        },
        [] { return false; });
    if (read == folder_reader::Result::Incomplete)
        folder.incomplete = true; // what was read is written
    if (++sinceReport >= kReportEvery) report();
}

QByteArray ExportWalk::relativeOf(const Folder& folder) const {
    QByteArray relative;
    for (const Folder& f : path) {
        if (&f == &path[0]) continue;
        if (!relative.isEmpty()) relative += '/';
        relative += f.name;
        if (&f == &folder) break;
    }
    return relative;
}

void ExportWalk::writeItems() {
    for (const Item& i : items) {
        if (writer.Failed()) return;
        NcduItem out;
        out.name = QByteArrayView(itemNames.data() + i.nameStart, i.nameSize);
        out.asize = i.asize;
        out.dsize = i.dsize;
        out.ino = i.ino;
        out.nlink = i.nlink;
        out.notreg = i.notreg;
        out.readError = i.readError;
        if (i.excluded) out.excluded = QByteArrayView(i.excluded);
        writer.Item(out);
    }
}

int ExportWalk::openFolder(std::size_t index) {
    if (path[index].fd >= 0) return path[index].fd;
    std::size_t held = index;
    while (path[held].fd < 0) // the root is always held
        --held;
    int fd = path[held].fd;
    for (std::size_t i = held + 1; i <= index; ++i) {
        const int next = openat(fd, path[i].name.constData(), kOpenFlags);
        const int openError = errno;
        if (fd != path[held].fd) close(fd);
        if (next < 0) {
            errno = openError;
            return -1;
        }
        fd = next;
    }
    path[index].fd = fd;
    return fd;
}

int ExportWalk::openSubFolder(std::size_t depth, const char* name) {
    for (int attempt = 0;; ++attempt) {
        const int parentFd = openFolder(depth);
        const int fd = parentFd < 0 ? -1 : openat(parentFd, name, kOpenFlags);
        if (fd >= 0 || !outOfDescriptors(errno) || attempt == kOpenRetries) return fd;
        // No fault of the folder: hold nothing but the root and the parent
        // from now on, give the rest back, and try again.
        heldLimit = std::min<std::size_t>(heldLimit, 1);
        closeSpareDescriptors(depth);
        if (attempt > 0) {
            if (path[depth].fd >= 0 && depth > 0) {
                close(path[depth].fd);
                path[depth].fd = -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

void ExportWalk::closeSpareDescriptors(std::size_t depth) {
    std::size_t open = 0;
    for (std::size_t i = 1; i <= depth; ++i)
        open += path[i].fd >= 0;
    for (std::size_t i = 1; open > heldLimit && i <= depth; ++i) {
        if (path[i].fd < 0) continue;
        close(path[i].fd);
        path[i].fd = -1;
        --open;
    }
}

void ExportWalk::report() {
    sinceReport = 0;
    if (options.progress) options.progress(files, folders);
}
