#include "tree_walk.h"

#include "build_status.h"
#include "file_system_entry.h"
#include "file_system_scanner.h"
#include "name_codec.h"
#include "name_sort.h"
#include "tree_storage.h"
#include "tree_writer.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>

#ifdef VENDRIAL_NATIVE_SCAN
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using Writer = FileSystemEntry::Writer;

// Defined beside the walk it runs, so that the tree knows nothing of the walk.
qint64 FileSystemEntry::BuildFileSystem(BuildStatus* status, unsigned& files, unsigned& dirs) {
    if (!parent) {
        TreeWalk walk(this, scannerOf(), status, TreeWalk::ThreadCount(),
                      TreeWalk::ThreadCountIsDefault());
        if (walk.Run(rootStorage()))
            setUnreadableCount(walk.UnreadableCount());
        else
            setFailure(walk.Failure());
    }
    files = totalFiles;
    dirs = totalDirs;
    return totalSize;
}

namespace {

constexpr qint64 kPublishEveryMs = 10; // the window reads the text every 100 ms
constexpr qint64 kGrowCheckEveryMs = 20;
// Blocks (512 bytes) read from the disk within one check that mean the walk
// waits for it; a warm walk reads none, or a stray few.
constexpr qint64 kGrowReadBlocks = 64;
// Out of descriptors: tries for about a second before the walk gives up.
constexpr int kOpenRetries = 500;
// The listing buffer of a thread started while the walk waits for the disk.
// Such a thread spends its time waiting, not listing, and dozens of them must
// not weigh more than the tree: one page still holds a hundred entries, and a
// bigger folder takes a few more reads.
constexpr std::size_t kGrownListingBytes = 4096;

qint64 nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

struct TreeWalk::Handle {
    int fd;
    std::atomic<int> refs; // pending jobs that open relative to it
    const FileSystemEntry* node;
};

struct TreeWalk::Worker {
    explicit Worker(TreeWalk* walk) : walk(walk) {}
    TreeWalk* walk;
    FileSystemEntry* current = nullptr; // the folder being listed
    std::vector<Job> stack;
    TreeStorage storage;
    FolderListing listing;
    std::vector<quint32> order;      // sorted position -> listing index
    std::vector<quint32> scratch;    // the sort's second buffer
    std::vector<quint32> position;   // listing index -> sorted position
    std::vector<ChargedLink> links;  // hard-linked entries met so far
    FileSystemEntry* last = nullptr; // folder entered last, and when
    qint64 lastMs = -1;
    unsigned unreadable = 0;     // folders this thread could not read completely
    quint64 excludedFolders = 0; // left out by the user's rules
    quint64 excludedFiles = 0;
    BuildStatus::Counts unpublished; // not yet added to the status's live counts
};

TreeWalk::TreeWalk(FileSystemEntry* root, IStrategyScanner* scanner, BuildStatus* status,
                   int threads, bool mayGrow)
    : root(root), scanner(scanner), status(status), requestedThreads(std::max(1, threads)),
      mayGrow(mayGrow) {}

TreeWalk::~TreeWalk() = default;

int TreeWalk::ThreadCount() {
    bool ok = false;
    const int fromEnv = qEnvironmentVariableIntValue("VENDRIAL_SCAN_THREADS", &ok);
    if (ok && fromEnv >= 1) return std::min(fromEnv, 256);
    return std::max(1, QThread::idealThreadCount());
}

bool TreeWalk::ThreadCountIsDefault() {
    bool ok = false;
    return !(qEnvironmentVariableIntValue("VENDRIAL_SCAN_THREADS", &ok) >= 1 && ok);
}

int TreeWalk::DescriptorsToSpare() {
#ifdef VENDRIAL_NATIVE_SCAN
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return INT_MAX;
    // Descriptors open now; the listing itself takes one more.
    int open = 1;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(fds))
            if (e->d_name[0] != '.') ++open;
        closedir(fds);
        --open; // the listing's own, counted among them
    } else {
        open = int(std::min<rlim_t>(limit.rlim_cur / 2, INT_MAX));
    }
    const rlim_t cur = std::min<rlim_t>(limit.rlim_cur, INT_MAX);
    return std::max(0, int(cur) - open - kReservedDescriptors);
#else
    return INT_MAX;
#endif
}

bool TreeWalk::Run(TreeStorage& storage) {
    controller = QThread::currentThread();
    // From the fixed path, not the root's QDir, whose caches the GUI thread shares.
    const QString real = QFileInfo(root->PathText()).canonicalFilePath();
    if (!real.isEmpty())
        mounts = MountPoints(scanner->SkippedMountsBelow(QFile::encodeName(real)),
                             scanner->OtherMountsBelow(QFile::encodeName(real)));
    if (!mounts.IsEmpty()) Writer::Mark(root, FileSystemEntry::kOnMountPath);
#ifdef VENDRIAL_NATIVE_SCAN
    struct stat st;
    if (!root->Excludes().IsEmpty()) excludes = &root->Excludes();
    oneFileSystem = root->IsOneFileSystem() && stat(root->GetNativePath().constData(), &st) == 0;
    if (oneFileSystem) rootDevice = quint64(st.st_dev);
#endif
    // Each thread may hold two descriptors at once (a folder being listed,
    // and one step of a reopening); what is left is for pending sub-folders.
    const int spare = DescriptorsToSpare();
    if (spare < 3) {
        Fail(EMFILE);
        return false;
    }
    maxThreads =
        std::max(1, std::min(mayGrow ? std::max(requestedThreads, kColdThreads) : requestedThreads,
                             spare / 4));
    heldLimit = std::max(1, std::min(HeldDescriptorLimit(maxThreads), spare - 2 * maxThreads));
    for (int i = 0; i < maxThreads; ++i)
        workers.push_back(std::make_unique<Worker>(this));
    workers[0]->stack.push_back({root, nullptr, 0});
    running = 1;
    StartHelpers(std::min(requestedThreads, maxThreads));
    WorkLoop(0);
    for (std::thread& t : helpers)
        t.join();
    helpers.clear();
    for (auto& w : workers) {
        PublishCounts(*w);
        storage.Adopt(w->storage);
        unreadable += w->unreadable;
        excludedFolders += w->excludedFolders;
        excludedFiles += w->excludedFiles;
    }
    const bool complete = !stopped.load();
    if (complete) {
        ChargeLinks();
        Writer::SumTotals(root);
        Writer::SetExcludedCounts(root, excludedFolders, excludedFiles);
        PublishLast();
    }
    workers.clear();
    return complete;
}

void TreeWalk::StartHelpers(int total) {
    // Plain threads: they need no event dispatcher, hence no descriptor of
    // their own. One that cannot start leaves the walk to those that did.
    while (int(helpers.size()) + 1 < total) {
        const int index = int(helpers.size()) + 1;
        {
            std::lock_guard lock(mutex);
            if (done) return;
            ++running; // counted before it runs, so the walk cannot end without it
        }
        try {
            helpers.emplace_back([this, index] { WorkLoop(index); });
        } catch (const std::system_error&) {
            std::lock_guard lock(mutex);
            --running;
            wake.notify_all();
            return;
        }
    }
}

void TreeWalk::GrowIfWaiting() {
    // Only the walk's own thread starts helpers; it looks every few milliseconds.
    const qint64 now = nowMs();
    if (now < nextGrowCheckMs) return;
    nextGrowCheckMs = now + kGrowCheckEveryMs;
#ifdef VENDRIAL_NATIVE_SCAN
    rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0) return;
    const qint64 cpuUs = qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000 +
                         usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    const qint64 reads = usage.ru_inblock;
    if (lastGrowCheckMs >= 0) {
        // The threads wait for the disk: it has read blocks for us, and the
        // CPUs did not have work for the time they could have.
        const qint64 wallUs = (now - lastGrowCheckMs) * 1000;
        const int cores = std::max(1, QThread::idealThreadCount());
        const bool diskRead = reads - lastReads >= kGrowReadBlocks;
        const bool cpuIdle =
            (cpuUs - lastCpuUs) * 2 < wallUs * std::min(cores, int(helpers.size()) + 1);
        if (diskRead && cpuIdle && int(helpers.size()) + 1 < maxThreads)
            StartHelpers(std::min(maxThreads, 2 * (int(helpers.size()) + 1)));
    }
    lastGrowCheckMs = now;
    lastCpuUs = cpuUs;
    lastReads = reads;
#endif
}

void TreeWalk::WorkLoop(int index) {
    Worker& w = *workers[index];
    if (index >= requestedThreads) w.listing.buffer.resize(kGrownListingBytes);
    for (;;) {
        Job job;
        if (!w.stack.empty()) {
            job = w.stack.back();
            w.stack.pop_back();
        } else if (!TakeShared(job)) {
            return;
        }
        if (StopRequested()) {
            Release(job.base); // drain: pending jobs only give back their descriptors
            continue;
        }
        Process(w, job);
        if (index == 0 && mayGrow) GrowIfWaiting();
        if (waiting.load(std::memory_order_relaxed) > 0 && w.stack.size() > 1) Share(w);
    }
}

bool TreeWalk::TakeShared(Job& job) {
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
        if (StopRequested() && shared.empty()) {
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

void TreeWalk::Share(Worker& w) {
    // The oldest jobs sit lowest in the stack: they are the biggest subtrees.
    const auto half = w.stack.begin() + qsizetype(w.stack.size() / 2);
    {
        std::lock_guard lock(mutex);
        shared.insert(shared.end(), w.stack.begin(), half);
    }
    w.stack.erase(w.stack.begin(), half);
    wake.notify_all();
}

bool TreeWalk::StopRequested() {
    if (stopped.load(std::memory_order_relaxed)) return true;
    if (!controller->isInterruptionRequested()) return false;
    if (!stopped.exchange(true)) wake.notify_all();
    return true;
}

bool TreeWalk::StopCallback(void* worker) {
    return static_cast<Worker*>(worker)->walk->StopRequested();
}

void TreeWalk::EnteredCallback(void* worker) {
    auto* w = static_cast<Worker*>(worker);
    w->walk->Enter(*w, w->current);
}

void TreeWalk::Release(Handle* h) {
    if (!h || h->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    CloseDescriptor(h->fd);
    held.fetch_sub(1, std::memory_order_relaxed);
    delete h;
}

void TreeWalk::Process(Worker& w, const Job& job) {
    FileSystemEntry* node = job.node;
    FolderVisit visit;
    visit.node = node;
    if (job.base) {
        visit.baseFd = job.base->fd;
        visit.baseNode = job.base->node;
    }
    visit.stop = &TreeWalk::StopCallback;
    visit.entered = &TreeWalk::EnteredCallback;
    visit.context = &w;
    visit.oneFileSystem = oneFileSystem;
    visit.device = rootDevice;
    if (excludes) {
        visit.excludes = excludes;
        if (excludes->HasPathPatterns()) {
            int depth = 0;
            for (const FileSystemEntry* e = node; e != root; e = e->GetParent())
                ++depth;
            if (excludes->NeedsPathAt(depth)) {
                visit.relative = RelativePath(node);
                visit.checkPaths = true;
            }
        }
    }
    w.current = node;
    IStrategyScanner::Listed listed;
    for (int attempt = 0;; ++attempt) {
        listed = scanner->ListFolder(visit, w.listing);
        if (listed != IStrategyScanner::Listed::NotOpened ||
            (visit.error != EMFILE && visit.error != ENFILE))
            break;
        // Out of descriptors is no fault of the folder: hold no more of them
        // for pending sub-folders, let the held ones drain, and try again.
        squeezed.store(true, std::memory_order_relaxed);
        if (StopRequested()) {
            listed = IStrategyScanner::Listed::Stopped;
            break;
        }
        if (attempt == kOpenRetries) {
            Fail(visit.error);
            listed = IStrategyScanner::Listed::Stopped;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        visit.error = 0;
        visit.ownAllocated = 0;
    }
    CountLive(w, listed == IStrategyScanner::Listed::Done ? w.listing.files : 0,
              listed == IStrategyScanner::Listed::Done ? w.listing.bytes : 0);
    if (listed != IStrategyScanner::Listed::Done) {
        if (listed == IStrategyScanner::Listed::OtherFileSystem) {
            Writer::Mark(node, FileSystemEntry::kNotEntered | FileSystemEntry::kOtherFileSystem);
        } else if (listed == IStrategyScanner::Listed::NotOpened) {
            // Vanished or unreadable: an empty folder, with its own blocks where seen.
            Writer::SetOwnAllocated(node, visit.ownAllocated);
            MarkUnreadable(w, node);
        }
        CloseDescriptor(visit.fd);
        Release(job.base);
        return;
    }
    // A bind mount that shows one of the folder's ancestors again: counted
    // once, as du does, and listed as unreadable rather than walked forever.
    if (Writer::Marked(node, FileSystemEntry::kOnMountPath) && LoopsBack(node, visit)) {
        Writer::Mark(node, FileSystemEntry::kLoop);
        MarkUnreadable(w, node);
        CloseDescriptor(visit.fd);
        Release(job.base);
        return;
    }
    // Removal and Open later check the chain of folders against this.
    if (job.parentDevice != 0 && visit.folderDevice != 0 && visit.folderDevice != job.parentDevice)
        Writer::Mark(node, FileSystemEntry::kMountPoint);
    w.excludedFolders += w.listing.excludedFolders;
    w.excludedFiles += w.listing.excludedFiles;
    if (w.listing.incomplete) MarkUnreadable(w, node);
    Writer::SetOwn(node, w.listing.bytes, AddSizes(visit.ownAllocated, w.listing.allocated),
                   w.listing.files);
    for (const LinkedInode& link : w.listing.links)
        w.links.push_back({link, node});
    const quint32 toEnter = MakeChildren(w, node, w.listing);
    if (toEnter == 0) {
        CloseDescriptor(visit.fd);
        Release(job.base);
        return;
    }
    Handle* base = nullptr;
    // The root has no base to fall back on; it is also the first to ask.
    if (visit.fd >= 0 &&
        (held.fetch_add(1, std::memory_order_relaxed) < HeldLimitNow() || !job.base)) {
        base = new Handle{visit.fd, toEnter, node};
        Release(job.base);
    } else if (job.base) {
        // No descriptor to spare: the children are reached from the job's own base.
        if (visit.fd >= 0) {
            held.fetch_sub(1, std::memory_order_relaxed);
            CloseDescriptor(visit.fd);
        }
        base = job.base;
        base->refs.fetch_add(int(toEnter) - 1, std::memory_order_relaxed);
    }
    PushChildren(w, node, base, visit.folderDevice);
}

int TreeWalk::HeldLimitNow() const {
    return squeezed.load(std::memory_order_relaxed) ? 0 : heldLimit;
}

void TreeWalk::Fail(int error) {
    {
        std::lock_guard lock(mutex);
        if (failure.isEmpty()) failure = qt_error_string(error);
    }
    stopped.store(true);
    wake.notify_all();
}

void TreeWalk::CloseDescriptor(int fd) {
#ifdef VENDRIAL_NATIVE_SCAN
    if (fd >= 0) close(fd);
#else
    Q_UNUSED(fd);
#endif
}

quint32 TreeWalk::MakeChildren(Worker& w, FileSystemEntry* node, const FolderListing& listing) {
    const quint32 count = listing.Count();
    if (count == 0) return 0;
    // Stopped while sorting: the folder keeps no children, which is a tree
    // its destructor can walk.
    if (!SortNames(listing, w.order, w.scratch, &TreeWalk::StopCallback, &w)) return 0;
    w.position.resize(count);
    FileSystemEntry* children = Writer::PlaceChildren(node, w.storage, count, [&](quint32 i) {
        const quint32 from = w.order[i];
        w.position[from] = i;
        return std::pair<const char*, std::size_t>(listing.Name(from), listing.NameSize(from));
    });
    if (!children) return 0;
    if (Writer::Marked(node, FileSystemEntry::kOnMountPath)) MarkPseudoMounts(node);
    quint32 toEnter = 0;
    for (quint32 i = 0; i < count; ++i)
        if (!Writer::Marked(&children[i], FileSystemEntry::kNotEntered)) ++toEnter;
    return toEnter;
}

void TreeWalk::PushChildren(Worker& w, FileSystemEntry* node, Handle* base, quint64 device) {
    // Reverse listing order, so the first listed sub-folder is entered first.
    for (quint32 j = Writer::ChildCount(node); j-- > 0;) {
        FileSystemEntry* child = Writer::Child(node, w.position[j]);
        if (!Writer::Marked(child, FileSystemEntry::kNotEntered))
            w.stack.push_back({child, base, device});
    }
}

QByteArray TreeWalk::RelativePath(const FileSystemEntry* node) const {
    QByteArray path;
    for (const FileSystemEntry* e = node; e != root; e = e->GetParent())
        path.prepend(Writer::Name(e).toByteArray()).prepend('/');
    return path.mid(1);
}

void TreeWalk::MarkPseudoMounts(FileSystemEntry* node) {
    const QByteArray base = RelativePath(node);
    for (quint32 i = 0; i < Writer::ChildCount(node); ++i) {
        FileSystemEntry* child = Writer::Child(node, i);
        QByteArray rel = base.isEmpty() ? QByteArray() : base + '/';
        rel.append(Writer::Name(child));
        if (mounts.IsPseudo(rel))
            Writer::Mark(child, FileSystemEntry::kNotEntered);
        else if (mounts.OnTheWay(rel)) // checked for loops when entered
            Writer::Mark(child, FileSystemEntry::kOnMountPath);
    }
}

bool TreeWalk::LoopsBack(const FileSystemEntry* node, const FolderVisit& visit) const {
    if (!node->GetParent() || visit.folderInode == 0 || !mounts.IsOther(RelativePath(node)))
        return false;
#ifdef VENDRIAL_NATIVE_SCAN
    // Rare (mount points only), so the ancestors are looked up by path.
    for (const FileSystemEntry* a = node->GetParent(); a; a = a->GetParent()) {
        struct stat st;
        if (stat(a->GetNativePath().constData(), &st) == 0 &&
            quint64(st.st_dev) == visit.folderDevice && quint64(st.st_ino) == visit.folderInode)
            return true;
    }
#endif
    return false;
}

void TreeWalk::Enter(Worker& w, FileSystemEntry* node) {
    const qint64 now = nowMs();
    w.last = node;
    w.lastMs = now;
    if (!status || now < nextPublishMs.load(std::memory_order_relaxed)) return;
    nextPublishMs.store(now + kPublishEveryMs, std::memory_order_relaxed);
    status->SetStatusText(node->PathText());
}

// Adds one folder to the live counts, in batches: the workers share the
// status's atomics, and a batch keeps them from contending for them.
void TreeWalk::CountLive(Worker& w, quint64 files, qint64 bytes) {
    w.unpublished.files += files;
    w.unpublished.bytes = AddSizes(w.unpublished.bytes, bytes);
    if (++w.unpublished.folders >= 64) PublishCounts(w);
}

void TreeWalk::PublishCounts(Worker& w) {
    if (status && w.unpublished.folders > 0)
        status->AddCounts(w.unpublished.files, w.unpublished.folders, w.unpublished.bytes);
    w.unpublished = BuildStatus::Counts();
}

void TreeWalk::MarkUnreadable(Worker& w, FileSystemEntry* node) {
    Writer::Mark(node, FileSystemEntry::kUnreadable | FileSystemEntry::kUnreadableBelow);
    ++w.unreadable;
}

void TreeWalk::PublishLast() {
    const Worker* latest = nullptr;
    for (const auto& w : workers)
        if (w->last && (!latest || w->lastMs > latest->lastMs)) latest = w.get();
    if (latest && status) status->SetStatusText(latest->last->PathText());
}

void TreeWalk::ChargeLinks() {
    // One list, the one the root keeps: a tree of many hard links would
    // otherwise hold them twice at the walk's peak.
    std::size_t count = 0;
    for (const auto& w : workers)
        count += w->links.size();
    std::vector<FileSystemEntry::HardLink> kept;
    kept.reserve(count);
    for (auto& w : workers) {
        for (const ChargedLink& l : w->links)
            kept.push_back({l.inode.device, l.inode.inode, l.inode.allocated, l.folder});
        std::vector<ChargedLink>().swap(w->links);
    }
    std::sort(kept.begin(), kept.end(),
              [](const FileSystemEntry::HardLink& a, const FileSystemEntry::HardLink& b) {
                  return std::tie(a.device, a.inode) < std::tie(b.device, b.inode);
              });
    // Each inode once, in the first of its folders: the same one at every thread count.
    for (std::size_t start = 0, end = 0; start < kept.size(); start = end) {
        std::size_t chosen = start;
        for (end = start + 1; end < kept.size() && kept[end].device == kept[start].device &&
                              kept[end].inode == kept[start].inode;
             ++end)
            if (FileSystemEntry::ComesBefore(kept[end].folder, kept[chosen].folder)) chosen = end;
        // The walk's own folder: only its const in the kept list is in the way.
        Writer::AddOwnAllocated(const_cast<FileSystemEntry*>(kept[chosen].folder),
                                kept[chosen].allocated);
    }
    // Kept on the root: a later rescan of one folder must know the others.
    Writer::KeepHardLinks(root, std::move(kept));
}
