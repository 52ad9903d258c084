#include "file_walk.h"

#include "entry_rules.h"
#include "file_types.h"
#include "folder_reader.h"
#include "largest_files.h"
#include "tree_walk.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Out of descriptors: tries for about a second, as the scan does, before giving up.
constexpr int kOpenRetries = 500;
constexpr unsigned kMaxThreads = 256;

bool outOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

} // namespace

// A folder still to be listed, or one whose sub-folders are still pending.
// Each sub-folder keeps its parent alive: the way to reopen it, and the
// ancestors a bind mount may show again.
struct FileWalk::Folder {
    Folder* parent;      // holds a reference on it; null for the start
    QByteArray relative; // below the start; "" for the start itself
    int depth;
    bool onMountPath; // a mount point or on the way to one
    // Held while its sub-folders are pending, when the budget allows; -1 otherwise.
    int fd = -1;
    quint64 device = 0;
    quint64 inode = 0;
    std::atomic<int> refs{1}; // its own job, then one per sub-folder alive

    // Its name in its parent: the end of its path, NUL-terminated with it.
    const char* Name() const {
        return relative.constData() +
               (parent->relative.isEmpty() ? 0 : parent->relative.size() + 1);
    }
};

struct FileWalk::Worker {
    std::vector<Folder*> stack;
    std::unique_ptr<LargestFiles> largest; // this thread's share, merged at the end
    std::unique_ptr<FileTypes> types;
    std::vector<char> buffer; // raw entries, reused from folder to folder
    std::vector<char> names;  // the listed folder's sub-folders, each followed by a NUL
    std::vector<quint32> starts;
    quint64 unreadable = 0;
};

FileWalk::FileWalk(Options options) : options(std::move(options)) {}

FileWalk::~FileWalk() = default;

bool FileWalk::Run(int folderFd, const QByteArray& startPath, LargestFiles* largest,
                   FileTypes* types, const std::atomic<bool>& stop, QString& error) {
    // A fresh start, should the object walk again.
    stopFlag = &stop;
    stopped = false;
    squeezed = false;
    held = 0;
    filesSeen = 0;
    foldersSeen = 0;
    unreadable = 0;
    shared.clear();
    idle = running = 0;
    done = false;
    failure.clear();
    mounts = MountPoints();
    // The start's own files alone are one folder's work.
    const int requested =
        options.ownFilesOnly
            ? 1
            : std::clamp(options.threads > 0 ? options.threads : TreeWalk::ThreadCount(), 1,
                         int(kMaxThreads));
    // Each thread may hold two descriptors at once (a folder being listed, and
    // one step of a reopening); the start keeps one; the rest is for pending
    // sub-folders.
    const int spare = TreeWalk::DescriptorsToSpare();
    if (spare < 4) {
        error = qt_error_string(EMFILE);
        return false;
    }
    const int threads = std::max(1, std::min(requested, (spare - 1) / 4));
    heldLimit =
        std::max(1, std::min(TreeWalk::HeldDescriptorLimit(threads), spare - 1 - 2 * threads));
    struct stat st;
    const int fd = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0 || fstat(fd, &st) != 0) {
        error = qt_error_string(errno);
        if (fd >= 0) close(fd);
        return false;
    }
    rootDevice = quint64(st.st_dev);
    if (!options.ownFilesOnly) {
        QByteArray real;
        if (char* resolved = realpath(startPath.constData(), nullptr)) {
            real = resolved;
            std::free(resolved);
        }
        mounts = MountPoints::Read(options.mountInfoPath, real);
    }

    auto* root = new Folder{nullptr, QByteArray(), 0, !mounts.IsEmpty()};
    root->fd = fd;
    root->device = quint64(st.st_dev);
    root->inode = quint64(st.st_ino);
    for (int i = 0; i < threads; ++i) {
        auto w = std::make_unique<Worker>();
        if (largest) w->largest = std::make_unique<LargestFiles>(largest->Limit(), largest->Mode());
        if (types) w->types = std::make_unique<FileTypes>(types->Mode());
        workers.push_back(std::move(w));
    }
    // The start is listed first, alone: a start that cannot be listed at all is an error.
    if (const int listError = process(*workers[0], root, true)) {
        error = qt_error_string(listError);
        stopFlag = nullptr;
        workers.clear();
        return false;
    }
    running = 1;
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i) {
        {
            std::lock_guard lock(mutex);
            ++running;
        }
        try {
            helpers.emplace_back([this, i] { workLoop(*workers[i]); });
        } catch (const std::system_error&) {
            std::lock_guard lock(mutex);
            --running;
            break;
        }
    }
    workLoop(*workers[0]);
    for (std::thread& t : helpers)
        t.join();
    for (auto& w : workers) {
        unreadable.fetch_add(w->unreadable, std::memory_order_relaxed);
        if (largest) largest->Merge(*w->largest);
        if (types) types->Merge(*w->types);
    }
    workers.clear();
    stopFlag = nullptr;
    if (!failure.isEmpty()) {
        error = failure;
        return false;
    }
    return !stopped.load() && !stop.load();
}

void FileWalk::workLoop(Worker& w) {
    for (;;) {
        Folder* job = nullptr;
        if (!w.stack.empty()) {
            job = w.stack.back();
            w.stack.pop_back();
        } else if (!takeShared(job)) {
            return;
        }
        if (stopRequested()) {
            release(job); // drain: pending folders only give back their descriptors
            continue;
        }
        process(w, job, false);
        if (waiting.load(std::memory_order_relaxed) > 0 && w.stack.size() > 1) share(w);
    }
}

bool FileWalk::takeShared(Folder*& job) {
    std::unique_lock lock(mutex);
    ++idle;
    waiting.store(idle, std::memory_order_relaxed);
    while (shared.empty()) {
        if (done || idle == running) {
            done = true; // nobody holds work and none is left: the walk is over
            wake.notify_all();
            --idle;
            waiting.store(idle, std::memory_order_relaxed);
            return false;
        }
        // Timed, so an idle thread notices a stop request by itself.
        wake.wait_for(lock, std::chrono::milliseconds(5));
        if (stopRequested() && shared.empty()) {
            --idle;
            waiting.store(idle, std::memory_order_relaxed);
            return false;
        }
    }
    job = shared.back();
    shared.pop_back();
    --idle;
    waiting.store(idle, std::memory_order_relaxed);
    return true;
}

void FileWalk::share(Worker& w) {
    // The oldest jobs sit lowest in the stack: they are the biggest subtrees.
    const auto half = w.stack.begin() + std::ptrdiff_t(w.stack.size() / 2);
    {
        std::lock_guard lock(mutex);
        shared.insert(shared.end(), w.stack.begin(), half);
    }
    w.stack.erase(w.stack.begin(), half);
    wake.notify_all();
}

bool FileWalk::stopRequested() const {
    return stopped.load(std::memory_order_relaxed) ||
           (stopFlag && stopFlag->load(std::memory_order_relaxed));
}

void FileWalk::fail(int error) {
    {
        std::lock_guard lock(mutex);
        if (failure.isEmpty()) failure = qt_error_string(error);
    }
    stopped.store(true);
    wake.notify_all();
}

int FileWalk::process(Worker& w, Folder* folder, bool start) {
    int fd = folder->fd;
    if (!start) {
        int openError = 0;
        for (int attempt = 0;; ++attempt) {
            fd = openFolder(folder);
            openError = fd < 0 ? errno : 0;
            if (fd >= 0 || !outOfDescriptors(openError)) break;
            // Out of descriptors is no fault of the folder: hold no more of
            // them for pending sub-folders, let the held ones drain, try again.
            squeezed.store(true, std::memory_order_relaxed);
            if (stopRequested()) break;
            if (attempt == kOpenRetries) {
                fail(openError);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (fd < 0) {
            if (openError != ENOENT && !outOfDescriptors(openError) && !stopRequested())
                ++w.unreadable;
            release(folder); // vanished or unreadable: counts nothing
            return 0;
        }
        struct stat st;
        if (fstat(fd, &st) == 0) {
            folder->device = quint64(st.st_dev);
            folder->inode = quint64(st.st_ino);
        }
        // A mount point, with one file system asked for: not entered, as du -x.
        // An ancestor shown again by a bind mount: counted once, as du does.
        if ((options.oneFileSystem && folder->device != rootDevice) ||
            (folder->onMountPath && loopsBack(folder))) {
            close(fd);
            release(folder);
            return 0;
        }
    }
    const entry_rules::Device rule{options.oneFileSystem, rootDevice};
    const ExcludeRules* excludes = options.excludes.IsEmpty() ? nullptr : &options.excludes;
    const QByteArray* relative =
        excludes && excludes->NeedsPathAt(folder->depth) ? &folder->relative : nullptr;
    w.names.clear();
    w.starts.clear();
    quint64 files = 0;
    std::size_t entries = 0;
    bool incomplete = false;
    const folder_reader::Result read = folder_reader::ReadKept(
        fd, w.buffer, rule, excludes, relative,
        [&](const folder_reader::Entry& e) {
            ++entries;
            if (e.count.kind == entry_rules::Kind::File) {
                ++files;
                const entry_rules::Count& c = e.count;
                if (w.largest)
                    w.largest->Add(folder->relative, e.name, e.size, c.apparent, c.allocated);
                if (w.types) {
                    if (c.hardLinked && e.status)
                        w.types->AddLinked(e.name, e.size, c.apparent, c.allocated,
                                           quint64(e.status->st_dev), quint64(e.status->st_ino));
                    else
                        w.types->Add(e.name, e.size, c.apparent, c.allocated);
                }
            } else if (folder_reader::Enters(e) && !options.ownFilesOnly) {
                w.starts.push_back(quint32(w.names.size()));
                w.names.insert(w.names.end(), e.name, e.name + e.size + 1);
            }
            if (e.count.unreadable) incomplete = true;
        },
        [](const folder_reader::Entry&) {},
        [](int dirFd, const char* name, struct stat& st) {
            return fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW);
        },
        [this] { return stopRequested(); });
    const int listError = errno;
    filesSeen.fetch_add(files, std::memory_order_relaxed);
    if (!start) foldersSeen.fetch_add(1, std::memory_order_relaxed);
    if (read == folder_reader::Result::Incomplete) {
        // What was read counts, as in a scan; a start that gave nothing is an error.
        if (start && entries == 0) {
            release(folder);
            return listError ? listError : EIO;
        }
        incomplete = true;
    }
    if (incomplete) ++w.unreadable;
    if (read == folder_reader::Result::Stopped || w.starts.empty()) {
        if (!start) close(fd);
        release(folder);
        return 0;
    }
    // Keeps its descriptor for its sub-folders when the budget allows (the
    // start always does); they are reopened from an ancestor otherwise.
    if (!start) {
        if (held.fetch_add(1, std::memory_order_relaxed) <
            (squeezed.load(std::memory_order_relaxed) ? 0 : heldLimit)) {
            folder->fd = fd;
        } else {
            held.fetch_sub(1, std::memory_order_relaxed);
            close(fd);
        }
    }
    // Reverse listing order, so the first listed sub-folder is entered first.
    for (std::size_t i = w.starts.size(); i-- > 0;) {
        const char* name = w.names.data() + w.starts[i];
        QByteArray childRelative = folder->relative;
        if (!childRelative.isEmpty()) childRelative += '/';
        childRelative += name;
        bool onTheWay = false;
        if (folder->onMountPath) {
            if (mounts.IsPseudo(childRelative)) continue; // a kernel file system: no disk space
            onTheWay = mounts.OnTheWay(childRelative);
        }
        folder->refs.fetch_add(1, std::memory_order_relaxed);
        w.stack.push_back(
            new Folder{folder, std::move(childRelative), folder->depth + 1, onTheWay});
    }
    release(folder);
    return 0;
}

int FileWalk::openFolder(const Folder* folder) const {
    const Folder* base = folder->parent;
    while (base->fd < 0) // the start is always held
        base = base->parent;
    if (base == folder->parent) return openat(base->fd, folder->Name(), kOpenFlags);
    // Name by name down from the held ancestor.
    std::vector<const Folder*> chain;
    for (const Folder* f = folder; f != base; f = f->parent)
        chain.push_back(f);
    int fd = base->fd;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const int next = openat(fd, (*it)->Name(), kOpenFlags);
        const int saved = errno;
        if (fd != base->fd) close(fd);
        errno = saved;
        if (next < 0) return -1;
        fd = next;
    }
    return fd;
}

bool FileWalk::loopsBack(const Folder* folder) const {
    if (folder->inode == 0 || !mounts.IsOther(folder->relative)) return false;
    for (const Folder* a = folder->parent; a; a = a->parent)
        if (a->device == folder->device && a->inode == folder->inode) return true;
    return false;
}

void FileWalk::release(Folder* folder) {
    // A loop, not recursion: a chain of any depth may end here at once.
    while (folder && folder->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        Folder* parent = folder->parent;
        if (folder->fd >= 0) {
            close(folder->fd);
            if (parent) held.fetch_sub(1, std::memory_order_relaxed);
        }
        delete folder;
        folder = parent;
    }
}
