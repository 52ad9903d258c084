#include "export_walk.h"

#include "entry_rules.h"
#include "export_read_ahead.h"
#include "export_walk_parts.h"
#include "folder_reader.h"
#include "ncdu_item.h"
#include "ncdu_writer.h"
#include "tree_walk.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Descriptors held for the folders on the way down; deeper ones are reopened
// name by name from the nearest held ancestor when they are needed again.
constexpr std::size_t kHeldDescriptors = 64;
constexpr quint64 kReportEvery = 256;     // folders
constexpr std::size_t kKeptItems = 1024;  // at most, in a listing kept for the next one
constexpr std::size_t kRecycleBatch = 32; // listings the walk hands back to the helpers at once
// Out of descriptors: tries for about a second, as the scan does, before giving up.
constexpr int kOpenRetries = 500;
// The root's descriptor and the two a reopening holds at once.
constexpr int kWalkDescriptors = 3;

bool outOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

qint64 allocated(const struct stat& st) {
    return qint64(st.st_blocks) * 512;
}

} // namespace

ExportWalk::ExportWalk(NcduSink& sink, Options options)
    : sink(sink), direct(dynamic_cast<NcduWriter*>(&sink)), options(std::move(options)) {}

ExportWalk::~ExportWalk() {
    for (Folder& f : path)
        if (f.fd >= 0) close(f.fd);
}

bool ExportWalk::Run(const QByteArray& folderPath, QString& error) {
    const bool ok = walk(folderPath, error);
    if (sink.Failed()) {
        error.clear();
        return false;
    }
    return ok;
}

bool ExportWalk::walk(const QByteArray& folderPath, QString& error) {
    const int spare = TreeWalk::DescriptorsToSpare();
    if (spare < kWalkDescriptors) {
        error = QString::fromLocal8Bit(std::strerror(EMFILE));
        return false;
    }
    // The walk lists folders too, when the one it needs is not taken yet or
    // while a helper lists it: one helper fewer than a scan's threads keeps
    // as many busy. Each helper holds up to two descriptors (a folder, and a
    // file an exclude rule reads in it), and the root's sub-folders have a
    // copy of the root's.
    const int threads = TreeWalk::ThreadCount();
    int helpers = options.readAhead ? threads - 1 : 0;
    while (helpers > 0 && spare - kWalkDescriptors - 1 - 2 * helpers < 1)
        --helpers;
    // And some folders are kept open for their sub-folders, as many as the
    // walk may hold at most, or half of what is left.
    const int keep = helpers > 0 ? std::min<int>(kHeldDescriptors,
                                                 (spare - kWalkDescriptors - 1 - 2 * helpers) / 2)
                                 : 0;
    keepLimit.store(keep, std::memory_order_relaxed);
    const int forHelpers = helpers > 0 ? 1 + 2 * helpers + keep : 0;
    heldLimit =
        std::min<std::size_t>(kHeldDescriptors, std::size_t(spare - kWalkDescriptors - forHelpers));
    const int fd = open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0) close(fd);
        return false;
    }
    rootDev = st.st_dev;
    rootName = folderPath;
    if (char* real = realpath(folderPath.constData(), nullptr)) {
        rootName = real;
        std::free(real);
    }
    mounts = MountPoints::Read(options.mountInfoPath, rootName);
    pathsNeeded = options.excludes.HasPathPatterns();
    onPath.insert({quint64(st.st_dev), quint64(st.st_ino)});

    path.resize(1);
    path[0] = Folder();
    path[0].name = rootName.constData();
    path[0].nameSize = std::size_t(rootName.size());
    path[0].fd = fd;
    path[0].dev = st.st_dev;
    path[0].ino = st.st_ino;
    path[0].onMountPath = !mounts.IsEmpty();

    // The helpers stop first, then the folders still on the way let go of
    // what they hold, on every way out of the walk.
    std::unique_ptr<ReadAhead> helping;
    struct Forget {
        ExportWalk& walk;
        std::unique_ptr<ReadAhead>& helping;
        ~Forget() {
            helping.reset();
            walk.readAhead = nullptr;
            for (Folder& f : walk.path)
                f.children.reset();
        }
    } forget{*this, helping};
    if (helpers > 0) {
        helping = std::make_unique<ReadAhead>(*this);
        if (helping->Start(helpers))
            readAhead = helping.get();
        else
            helping.reset();
    }

    Node root;
    root.place.onMountPath = path[0].onMountPath;
    root.place.parentDev = st.st_dev;
    listOpened(fd, root.place, root, entries);
    if (root.children && readAhead) {
        // The helpers get a copy of the root's descriptor, which the walk keeps.
        root.children->parentFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (root.children->parentFd >= 0) readAhead->Push(root.children);
    }
    path[0].children = std::move(root.children);
    files += root.listing->files;
    folders += root.listing->folders;
    ++sinceReport;
    NcduItem info;
    info.name = QByteArrayView(rootName);
    info.asize = st.st_size;
    info.dsize = allocated(st);
    info.dev = st.st_dev;
    info.hasDev = true;
    info.readError = root.listing->incomplete;
    sink.OpenFolder(info);
    if (!writeItems(*root.listing)) return false;

    // Listings written, kept for the next ones: the walk's own, and the
    // helpers' in batches.
    std::vector<std::unique_ptr<Listing>> spent;
    std::size_t depth = 0;
    for (;;) {
        if (sink.Failed()) return false;
        Folder& f = path[depth];
        if (!f.children || f.next == f.children->count) {
            if (f.fd >= 0) close(f.fd);
            f.fd = -1;
            f.children.reset();
            onPath.remove({quint64(f.dev), f.ino});
            sink.CloseFolder();
            if (depth == 0) break;
            --depth;
            continue;
        }
        Siblings& siblings = *f.children;
        const std::size_t index = f.next++;
        Node& node = siblings.nodes[index];
        const char* name = siblings.Name(index);
        const std::size_t nameSize = siblings.subs[index].nameSize;

        // The listing of the folder: a helper's, or else the walk's own.
        bool mine = false;
        for (;;) {
            int state = node.state.load(std::memory_order_acquire);
            if (state == Node::Waiting &&
                node.state.compare_exchange_strong(state, Node::Walk, std::memory_order_acq_rel)) {
                mine = true;
                break;
            }
            if (state == Node::Ready) {
                readAhead->Taken();
                break;
            }
            // A helper lists it: the walk lists the next one meanwhile, or waits.
            if (state == Node::Busy && !readAhead->ListOne(entries))
                node.state.wait(Node::Busy, std::memory_order_acquire);
        }
        int childFd = -1;
        struct stat failed;
        bool stated = false;
        if (mine || !node.opened) {
            childFd = openChild(depth, mine ? siblings.parentFd : -1, name, failed, stated);
            const int openError = errno;
            if (mine) siblings.Opened();
            if (childFd < 0 && openError == ENOENT) continue; // gone since the listing
            if (childFd < 0 && outOfDescriptors(openError)) {
                error = QString::fromLocal8Bit(std::strerror(openError));
                return false;
            }
            if (childFd >= 0) {
                node.place = placeOf(siblings, index);
                if (!spent.empty()) {
                    node.listing = std::move(spent.back());
                    spent.pop_back();
                }
                listOpened(childFd, node.place, node, entries);
                node.opened = true;
            }
        }
        NcduItem sub;
        sub.name = QByteArrayView(name, qsizetype(nameSize));
        ++folders;
        if (!node.opened) {
            sub.asize = stated ? qint64(failed.st_size) : -1;
            sub.dsize = stated ? allocated(failed) : -1;
            sub.dev = stated ? failed.st_dev : path[depth].dev;
            sub.hasDev = sub.dev != path[depth].dev;
            sub.readError = true;
            sink.OpenFolder(sub);
            if (sink.Failed()) return false;
            sink.CloseFolder();
            continue;
        }
        sub.dev = node.dev;
        sub.hasDev = node.dev != path[depth].dev;
        if (onPath.contains({quint64(node.dev), node.ino})) {
            // An ancestor shown again by a bind mount: once is enough, as du counts.
            if (childFd >= 0) close(childFd);
            drop(node.children);
            node.children.reset();
            sub.readError = true;
            sink.OpenFolder(sub);
            if (sink.Failed()) return false;
            sink.CloseFolder();
            continue;
        }
        if (childFd >= 0 && handOver(node, childFd)) {
            readAhead->Push(node.children);
            childFd = -1;
        }
        if (path.size() == depth + 1) path.emplace_back();
        ++depth;
        Folder& child = path[depth];
        child.name = name;
        child.nameSize = nameSize;
        child.fd = childFd;
        child.dev = node.dev;
        child.ino = node.ino;
        child.onMountPath = node.place.onMountPath;
        child.relative = std::move(node.place.relative);
        child.children = std::move(node.children);
        child.next = 0;
        onPath.insert({quint64(child.dev), child.ino});
        files += node.listing->files;
        folders += node.listing->folders;
        if (++sinceReport >= kReportEvery) report();
        sub.asize = node.asize;
        sub.dsize = node.dsize;
        sub.readError = node.listing->incomplete;
        sink.OpenFolder(sub);
        const bool written = writeItems(*node.listing);
        // A big folder's listing gives its memory back rather than keep it.
        if (node.listing->items.capacity() <= kKeptItems &&
            node.listing->itemNames.capacity() <= kKeptItems * 64 &&
            node.listing->textCapacity <= kKeptItems * 256) {
            node.listing->Clear();
            spent.push_back(std::move(node.listing));
        } else {
            node.listing.reset();
        }
        if (readAhead && spent.size() >= 2 * kRecycleBatch) {
            std::vector<std::unique_ptr<Listing>> batch(
                std::make_move_iterator(spent.end() - kRecycleBatch),
                std::make_move_iterator(spent.end()));
            spent.resize(spent.size() - kRecycleBatch);
            readAhead->Recycle(batch);
        }
        if (!written) return false;
        closeSpareDescriptors(depth);
    }
    report();
    return true;
}

ExportWalk::Place ExportWalk::placeOf(const Siblings& siblings, std::size_t index) const {
    Place place;
    place.depth = siblings.depth;
    place.parentDev = siblings.parentDev;
    if (pathsNeeded || siblings.parentOnMountPath) {
        const QByteArray name(siblings.Name(index), qsizetype(siblings.subs[index].nameSize));
        place.relative = siblings.depth == 1 ? name : siblings.parentRelative + '/' + name;
        place.onMountPath = siblings.parentOnMountPath && mounts.OnTheWay(place.relative);
    }
    return place;
}

void ExportWalk::listOpened(int fd, const Place& place, Node& node,
                            std::vector<char>& buffer) const {
    struct stat st;
    if (fstat(fd, &st) == 0) {
        node.asize = st.st_size;
        node.dsize = allocated(st);
        node.dev = st.st_dev;
        node.ino = st.st_ino;
    } else {
        node.dev = place.parentDev;
    }
    if (!node.listing) node.listing = std::make_unique<Listing>();
    listInto(fd, place, *node.listing, buffer);
    if (node.listing->subs.empty()) return;
    auto children = std::make_shared<Siblings>(node.listing->subs.size());
    children->names.swap(node.listing->names);
    children->subs.swap(node.listing->subs);
    children->depth = place.depth + 1;
    children->parentOnMountPath = place.onMountPath;
    if (pathsNeeded || place.onMountPath) children->parentRelative = place.relative;
    children->parentDev = node.dev;
    node.children = std::move(children);
}

bool ExportWalk::handOver(Node& node, int fd) {
    if (!readAhead || !node.children) return false;
    int now = kept.load(std::memory_order_relaxed);
    do {
        if (now >= keepLimit.load(std::memory_order_relaxed)) return false;
    } while (!kept.compare_exchange_weak(now, now + 1, std::memory_order_relaxed));
    node.children->parentFd = fd;
    node.children->kept = &kept;
    return true;
}

void ExportWalk::drop(const std::shared_ptr<Siblings>& children) {
    if (!children) return;
    std::vector<std::shared_ptr<Siblings>> stack{children};
    while (!stack.empty()) {
        const std::shared_ptr<Siblings> s = std::move(stack.back());
        stack.pop_back();
        for (std::size_t i = 0; i < s->count; ++i) {
            Node& n = s->nodes[i];
            for (;;) {
                int state = n.state.load(std::memory_order_acquire);
                if (state == Node::Waiting || state == Node::Busy) {
                    if (!n.state.compare_exchange_strong(state, Node::Dropped,
                                                         std::memory_order_acq_rel))
                        continue;
                    // A helper that lists it finds it dropped and lets go itself.
                    if (state == Node::Waiting) s->Opened();
                } else if (state == Node::Ready) {
                    n.state.store(Node::Dropped, std::memory_order_relaxed);
                    readAhead->Taken();
                    if (n.children) stack.push_back(std::move(n.children));
                    n.listing.reset();
                }
                break;
            }
        }
    }
}

void ExportWalk::listInto(int fd, const Place& place, Listing& out,
                          std::vector<char>& buffer) const {
    const entry_rules::Device rule{options.oneFileSystem, quint64(rootDev)};
    static const struct stat unknown {};
    const QByteArray& relative = place.relative;
    const bool onMountPath = place.onMountPath;
    // Its path below the root, where a path pattern may match its entries.
    const QByteArray* folderPath =
        options.excludes.NeedsPathAt(int(place.depth)) ? &relative : nullptr;
    // A folder's own status is read when it is opened; only a walk that stays
    // on one file system needs it before, to leave out the others.
    const folder_reader::Result read = folder_reader::Read(
        fd, buffer, rule, options.oneFileSystem,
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
                options.excludes.Excludes(name, size, folderPath, isDir, fd))
                excluded = "pattern";
            else if (isDir && onMountPath &&
                     mounts.IsPseudo(relative.isEmpty() ? QByteArray(name)
                                                        : relative + '/' + QByteArray(name)))
                excluded = "kernfs";
            else if (isDir && stated && options.oneFileSystem && st.st_dev != rootDev)
                excluded = "otherfs";
            if (isDir && !excluded) {
                // A folder out of reach is marked when it is opened, as in a scan.
                if (out.subs.empty()) {
                    out.subs.reserve(8);
                    out.names.reserve(256);
                }
                const auto start = quint32(out.names.size());
                out.names.resize(start + size + 1);
                std::memcpy(out.names.data() + start, name, size + 1);
                out.subs.push_back({start, quint32(size)});
                return;
            }
            Item item{0, quint32(size), -1, -1, 0, 0, false, false, excluded};
            // Given to the sink as it is, or formatted for it here.
            const auto keep = [&] {
                if (direct) {
                    const NcduItem entry = item.ToNcdu(QByteArrayView(name, qsizetype(size)));
                    char* at = out.TextRoom(NcduWriter::ItemRoom(entry));
                    out.textSize = std::size_t(NcduWriter::FormatItem(at, entry) - out.text.get());
                    return;
                }
                if (out.items.empty()) {
                    out.items.reserve(16);
                    out.itemNames.reserve(512);
                }
                item.nameStart = quint32(out.itemNames.size());
                out.itemNames.resize(item.nameStart + size + 1);
                std::memcpy(out.itemNames.data() + item.nameStart, name, size + 1);
                out.items.push_back(item);
            };
            if (excluded) {
                ++out.folders;
                keep();
                return;
            }
            item.notreg = count.kind == entry_rules::Kind::Other;
            if (count.kind == entry_rules::Kind::File) ++out.files;
            if (count.unreadable) {
                item.readError = true;
                out.incomplete = true;
            } else {
                // A link's own size, as ncdu writes it; only a file's counts when read back.
                item.asize = item.notreg ? qint64(st.st_size) : count.apparent;
                item.dsize = count.allocated;
                if (count.hardLinked) {
                    item.ino = st.st_ino;
                    item.nlink = st.st_nlink;
                }
            }
            keep();
        },
        [](int dirFd, const char* name, struct stat& st) {
            return fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW);
        },
        [] { return false; });
    if (read == folder_reader::Result::Incomplete)
        out.incomplete = true; // what was read is written
}

bool ExportWalk::writeItems(const Listing& listing) {
    if (direct) {
        if (sink.Failed()) return false;
        direct->Items(listing.text.get(), listing.textSize);
        return true;
    }
    for (const Item& i : listing.items) {
        if (sink.Failed()) return false;
        sink.Item(i.ToNcdu(QByteArrayView(listing.itemNames.data() + i.nameStart, i.nameSize)));
    }
    return true;
}

int ExportWalk::openChild(std::size_t depth, int parentFd, const char* name, struct stat& failed,
                          bool& stated) {
    int fd = -1;
    int dirFd = parentFd;
    if (parentFd >= 0) fd = openat(parentFd, name, kExportOpenFlags);
    if (parentFd < 0 || (fd < 0 && outOfDescriptors(errno))) {
        fd = openSubFolder(depth, name);
        dirFd = path[depth].fd;
    }
    if (fd < 0) {
        // An unreadable folder is written with its size, as its parent lists it.
        const int openError = errno;
        stated = !outOfDescriptors(openError) && dirFd >= 0 &&
                 fstatat(dirFd, name, &failed, AT_SYMLINK_NOFOLLOW) == 0;
        errno = openError;
    }
    return fd;
}

int ExportWalk::openFolder(std::size_t index) {
    if (path[index].fd >= 0) return path[index].fd;
    std::size_t held = index;
    while (path[held].fd < 0) // the root is always held
        --held;
    int fd = path[held].fd;
    for (std::size_t i = held + 1; i <= index; ++i) {
        const int next = openat(fd, path[i].name, kExportOpenFlags);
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
        const int fd = parentFd < 0 ? -1 : openat(parentFd, name, kExportOpenFlags);
        if (fd >= 0 || !outOfDescriptors(errno) || attempt == kOpenRetries) return fd;
        // No fault of the folder: hold nothing but the root and the parent
        // from now on, give the rest back, keep none for the helpers, and try again.
        heldLimit = std::min<std::size_t>(heldLimit, 1);
        keepLimit.store(0, std::memory_order_relaxed);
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
