#include "export_walk.h"

#include "entry_rules.h"
#include "folder_reader.h"
#include "ncdu_item.h"
#include "tree_walk.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <system_error>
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

// What one listing of a folder found.
struct ExportWalk::Listing {
    std::vector<Item> items;     // files, links, special entries, excluded folders
    std::vector<char> itemNames; // their names, each followed by a NUL
    std::vector<char> names;     // the sub-folders' names, each followed by a NUL
    std::vector<SubFolder> subs;
    bool incomplete = false;
    quint64 files = 0;
    quint64 folders = 0; // excluded ones
};

// A folder a helper listed, held open for its sub-folders' listings ahead:
// closed when the last of them is opened or no longer wanted.
class ExportWalk::HeldFolder {
public:
    HeldFolder(int fd, std::atomic<int>& held) : fd(fd), held(held) { ++held; }
    ~HeldFolder() {
        close(fd);
        --held;
    }
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    const int fd;

private:
    std::atomic<int>& held;
};

// A sub-folder the walk comes to later, for a helper to list ahead.
struct ExportWalk::Ahead {
    enum class State : quint8 {
        Waiting, // for a helper
        Listing, // by a helper
        Listed,  // for the walk to take
        Gone,    // the walk's, or no longer wanted
    };
    QByteArray relative;        // below the root
    std::vector<quint32> order; // its place in the walk: the index of each folder on the way
    std::size_t depth = 0;
    bool onMountPath = false;
    dev_t dev = 0; // as its parent's listing saw it
    quint64 ino = 0;
    // Its parent, when a helper listed it and could keep it open; then the
    // folder is opened from there, else from the root.
    std::shared_ptr<HeldFolder> parent;
    // Guarded by ReadAhead's mutex:
    State state = State::Waiting;
    bool dropped = false; // while a helper lists it
    bool ok = false;      // listed; otherwise the walk lists it itself
    Listing listing;
    std::vector<std::shared_ptr<Ahead>> subs; // one per sub-folder of the listing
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
    std::vector<std::shared_ptr<Ahead>> ahead; // beside `subs`, when read ahead
    std::size_t next = 0;                      // the next sub-folder to write

    void Reset(const char* newName, std::size_t size, int newFd, dev_t newDev) {
        name = QByteArray(newName, qsizetype(size));
        fd = newFd;
        dev = newDev;
        incomplete = false;
        onMountPath = false;
        relative.clear();
        names.clear();
        subs.clear();
        ahead.clear();
        next = 0;
    }
    const char* Name(const SubFolder& s) const { return names.data() + s.nameStart; }
};

// The walk's entries on their way from its thread to the sink's, in order,
// in batches, so that the two threads meet once every few hundred entries.
// At most kQueued batches wait: the walk waits when the writing lags.
class ExportWalk::Pipe final : public NcduSink {
public:
    Pipe(NcduSink& sink, const std::function<void(quint64, quint64)>& progress)
        : sink(sink), progress(progress) {}

    // The walk's side.
    void Begin(QByteArrayView, QByteArrayView, qint64) override {}
    void OpenFolder(const NcduItem& info) override { add(Kind::Open, info); }
    void Item(const NcduItem& item) override { add(Kind::Item, item); }
    void CloseFolder() override { add(Kind::Close, NcduItem()); }
    bool Failed() const override { return stopped.load(std::memory_order_relaxed); }
    void Progress(quint64 files, quint64 folders) {
        NcduItem counts;
        counts.asize = qint64(files);
        counts.dsize = qint64(folders);
        add(Kind::Progress, counts);
        send(); // the window hears of it now, not a batch later
    }
    // No more entries.
    void End() {
        send();
        std::lock_guard lock(mutex);
        ended = true;
        changed.notify_all();
    }

    // The calling thread's side: gives everything to the sink until the walk
    // ends or the sink fails, which stops the walk.
    void Drain() {
        for (;;) {
            Batch batch;
            {
                std::unique_lock lock(mutex);
                while (queued.empty() && !ended) {
                    // A sink may fail while nothing comes (a cancelled save).
                    changed.wait_for(lock, std::chrono::milliseconds(50));
                    if (sink.Failed()) return stop(lock);
                }
                if (queued.empty()) return;
                batch = std::move(queued.front());
                queued.pop_front();
                changed.notify_all();
            }
            for (const Event& e : batch.events) {
                if (sink.Failed()) {
                    std::unique_lock lock(mutex);
                    return stop(lock);
                }
                NcduItem item = e.item;
                item.name = QByteArrayView(batch.names.data() + e.nameStart, e.nameSize);
                switch (e.kind) {
                case Kind::Open:
                    sink.OpenFolder(item);
                    break;
                case Kind::Item:
                    sink.Item(item);
                    break;
                case Kind::Close:
                    sink.CloseFolder();
                    break;
                case Kind::Progress:
                    if (progress) progress(quint64(item.asize), quint64(item.dsize));
                    break;
                }
            }
            batch.events.clear();
            batch.names.clear();
            std::lock_guard lock(mutex);
            spare = std::move(batch); // its memory serves the next one
        }
    }

private:
    enum class Kind : quint8 { Open, Item, Close, Progress };
    struct Event {
        Kind kind;
        quint32 nameStart;
        quint32 nameSize;
        NcduItem item; // its name in the batch's names; `excluded` is a literal
    };
    struct Batch {
        std::vector<Event> events;
        std::vector<char> names;
    };
    static constexpr std::size_t kBatchEvents = 512;
    static constexpr std::size_t kQueued = 8;

    void add(Kind kind, const NcduItem& item) {
        Event e{kind, quint32(filling.names.size()), quint32(item.name.size()), item};
        e.item.name = QByteArrayView();
        filling.names.insert(filling.names.end(), item.name.data(),
                             item.name.data() + item.name.size());
        filling.events.push_back(e);
        if (filling.events.size() >= kBatchEvents) send();
    }
    void send() {
        if (filling.events.empty()) return;
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return queued.size() < kQueued || Failed(); });
        if (Failed()) {
            filling.events.clear();
            filling.names.clear();
            return;
        }
        queued.push_back(std::move(filling));
        filling = std::move(spare);
        spare = Batch();
        changed.notify_all();
    }
    void stop(std::unique_lock<std::mutex>&) {
        stopped = true;
        changed.notify_all();
    }

    NcduSink& sink;
    const std::function<void(quint64, quint64)>& progress;
    Batch filling; // the walk's
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Batch> queued; // guarded by mutex
    Batch spare;              // guarded by mutex
    bool ended = false;       // guarded by mutex
    std::atomic<bool> stopped{false};
};

// The helpers that list folders ahead of the walk. They take the most
// imminent folder first (the stack's top: the walk goes depth first, and so
// do they) and stop while kAhead folders are listed or being listed and not
// yet taken, which bounds the memory.
class ExportWalk::ReadAhead {
public:
    // `rootFd` is the root's, owned; the helpers keep up to `spareFds` more
    // folders open for their sub-folders.
    ReadAhead(const ExportWalk& walk, int rootFd, int spareFds)
        : walk(walk), rootFd(rootFd), spareFds(spareFds) {}
    ~ReadAhead() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            forHelpers.notify_all();
        }
        for (std::thread& t : helpers)
            t.join();
        close(rootFd);
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Starts up to `count` helpers; false when none could start.
    bool Start(int count) {
        for (int i = 0; i < count; ++i) {
            try {
                helpers.emplace_back([this] { run(); });
            } catch (const std::system_error&) {
                break;
            }
        }
        std::lock_guard lock(mutex);
        count = int(helpers.size());
        return count > 0;
    }

    // Sub-folders the walk comes to, in its order.
    void Push(const std::vector<std::shared_ptr<Ahead>>& subs) {
        std::lock_guard lock(mutex);
        for (const std::shared_ptr<Ahead>& a : subs)
            wait(a);
        if (idle > 0) forHelpers.notify_all();
    }

    // The listing of `a` and its sub-folders', when a helper has it (waits
    // until one has); false when the walk must list it itself.
    bool Take(Ahead& a, Listing& out, std::vector<std::shared_ptr<Ahead>>& subs) {
        std::unique_lock lock(mutex);
        // A helper takes it next (it is the first in the walk's order), unless
        // they all wait for the walk: then the walk lists it itself.
        awaited = &a;
        forWalk.wait(lock, [this] { return walkMayGoOn(); });
        awaited = nullptr;
        if (a.state == Ahead::State::Waiting) {
            a.state = Ahead::State::Gone;
            a.parent.reset();
            return false;
        }
        if (a.state != Ahead::State::Listed) return false;
        a.state = Ahead::State::Gone;
        --listed;
        taken();
        out = std::move(a.listing);
        subs = std::move(a.subs);
        return a.ok;
    }

    // The walk does not enter `a`: neither it nor anything below it is wanted.
    void Drop(const std::shared_ptr<Ahead>& a) {
        std::lock_guard lock(mutex);
        std::vector<std::shared_ptr<Ahead>> stack{a};
        while (!stack.empty()) {
            const std::shared_ptr<Ahead> d = std::move(stack.back());
            stack.pop_back();
            switch (d->state) {
            case Ahead::State::Waiting:
                d->state = Ahead::State::Gone;
                d->parent.reset();
                break;
            case Ahead::State::Listing:
                d->dropped = true;
                break;
            case Ahead::State::Listed:
                d->state = Ahead::State::Gone;
                --listed;
                taken();
                stack.insert(stack.end(), d->subs.begin(), d->subs.end());
                d->subs.clear();
                d->listing = Listing();
                break;
            case Ahead::State::Gone:
                break;
            }
        }
    }

private:
    static constexpr std::size_t kAhead = 512;    // folders
    static constexpr std::size_t kWakeBatch = 64; // folders

    // Whether the walk, waiting for `awaited`, goes on: once it is listed and
    // a batch after it, or the helpers have nothing more to do soon, so that
    // the walk and the helpers meet once a batch rather than once a folder;
    // or at once, to list it itself, when the helpers all wait for the walk.
    bool walkMayGoOn() const {
        switch (awaited->state) {
        case Ahead::State::Gone:
            return true;
        case Ahead::State::Waiting:
            return full;
        case Ahead::State::Listing:
            return false;
        case Ahead::State::Listed:
            return listed >= kWakeBatch || full || idle == count || waiting.empty();
        }
        return true;
    }
    void tellWalk() {
        if (awaited && walkMayGoOn()) forWalk.notify_one();
    }

    // The helpers take the folder the walk comes to first.
    static bool later(const std::shared_ptr<Ahead>& a, const std::shared_ptr<Ahead>& b) {
        return b->order < a->order;
    }
    void wait(const std::shared_ptr<Ahead>& a) {
        waiting.push_back(a);
        std::push_heap(waiting.begin(), waiting.end(), later);
    }

    // One listed folder fewer waits for the walk. The helpers that stopped
    // at kAhead go on at half of it: they wake in a batch, not per folder.
    void taken() {
        --held;
        if (full && held <= kAhead / 2) {
            full = false;
            forHelpers.notify_all();
        }
    }

    void run() {
        std::vector<char> buffer;
        for (;;) {
            std::shared_ptr<Ahead> a;
            {
                std::unique_lock lock(mutex);
                ++idle;
                tellWalk();
                forHelpers.wait(lock, [this] { return stopping || (!waiting.empty() && !full); });
                --idle;
                if (stopping) return;
                std::pop_heap(waiting.begin(), waiting.end(), later);
                a = std::move(waiting.back());
                waiting.pop_back();
                if (a->state != Ahead::State::Waiting) continue;
                a->state = Ahead::State::Listing;
                if (++held >= kAhead) {
                    full = true;
                    tellWalk();
                }
            }
            Listing listing;
            std::vector<std::shared_ptr<Ahead>> subs;
            const bool ok = list(*a, listing, subs, buffer);
            a->parent.reset(); // opened: its parent's descriptor is not needed for it
            std::lock_guard lock(mutex);
            if (a->dropped) {
                a->state = Ahead::State::Gone;
                taken();
            } else {
                a->listing = std::move(listing);
                a->subs = std::move(subs);
                a->ok = ok;
                a->state = Ahead::State::Listed;
                ++listed;
                for (const std::shared_ptr<Ahead>& sub : a->subs)
                    wait(sub);
                if (idle > 0 && !a->subs.empty()) forHelpers.notify_all();
            }
            tellWalk();
        }
    }

    // Opens `a` from the root by its path, following no link, and lists it
    // if it is still the folder its parent listed.
    bool list(const Ahead& a, Listing& out, std::vector<std::shared_ptr<Ahead>>& subs,
              std::vector<char>& buffer) {
        if (a.ino == 0) return false;
        int fd = -1;
        if (a.parent) {
            const qsizetype slash = a.relative.lastIndexOf('/');
            fd = openat(a.parent->fd, a.relative.constData() + slash + 1, kOpenFlags);
        } else {
            open_how how{};
            how.flags = kOpenFlags;
            how.resolve = RESOLVE_NO_SYMLINKS;
            fd = int(syscall(SYS_openat2, rootFd, a.relative.constData(), &how, sizeof how));
        }
        if (fd < 0) return false;
        // From the root, a folder renamed on the way would lead elsewhere;
        // from the parent, the name is all the walk itself goes by too.
        struct stat st;
        if (!a.parent &&
            (fstat(fd, &st) != 0 || st.st_dev != a.dev || quint64(st.st_ino) != a.ino)) {
            close(fd);
            return false;
        }
        walk.listInto(fd, a.dev, a.depth, a.onMountPath, a.relative, out, buffer);
        walk.makeAheads(a.relative, a.order, a.depth, a.onMountPath, out.names, out.subs, subs);
        if (!subs.empty() && heldFolders.load() < spareFds) {
            const auto kept = std::make_shared<HeldFolder>(fd, heldFolders);
            for (const std::shared_ptr<Ahead>& sub : subs)
                sub->parent = kept;
        } else {
            close(fd);
        }
        return true;
    }

    const ExportWalk& walk;
    const int rootFd;
    const int spareFds;
    std::atomic<int> heldFolders{0};
    std::mutex mutex;
    std::condition_variable forHelpers;
    std::condition_variable forWalk;
    // Guarded by mutex:
    std::vector<std::shared_ptr<Ahead>> waiting; // a heap, the first in the walk's order on top
    std::size_t held = 0;                        // listing or listed, not yet taken
    bool full = false;                           // held reached kAhead, not yet half of it
    int idle = 0;                                // helpers waiting
    int count = 0;                               // helpers
    std::size_t listed = 0;                      // listed, not yet taken
    const Ahead* awaited = nullptr;              // what the walk waits for
    bool stopping = false;
    std::vector<std::thread> helpers;
};

ExportWalk::ExportWalk(NcduSink& sink, Options options)
    : sink(sink), writer(&sink), options(std::move(options)) {}

ExportWalk::~ExportWalk() {
    for (Folder& f : path)
        if (f.fd >= 0) close(f.fd);
}

bool ExportWalk::Run(const QByteArray& folderPath, QString& error) {
    if (!options.readAhead) return walk(folderPath, error);
    Pipe through(sink, options.progress);
    writer = &through;
    pipe = &through;
    bool ok = false;
    std::thread helper;
    try {
        helper = std::thread([&] {
            ok = walk(folderPath, error);
            through.End();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the walk runs here instead.
        writer = &sink;
        pipe = nullptr;
        return walk(folderPath, error);
    }
    through.Drain();
    helper.join();
    writer = &sink;
    pipe = nullptr;
    if (through.Failed() || sink.Failed()) {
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
    // Each helper listing ahead holds up to two descriptors (a folder, and a
    // file an exclude rule reads in it), and they share one of the root.
    // One helper alone would only pass each folder to the walk, which then
    // waits for it folder by folder: two or none.
    const int threads = TreeWalk::ThreadCount();
    int helpers = pipe && threads >= 2 ? threads : 0;
    while (helpers > 0 && spare - kWalkDescriptors - 1 - 2 * helpers < 1)
        --helpers;
    // And they keep some folders open for their sub-folders, as many as the
    // walk may hold at most, or half of what is left.
    const int keptOpen =
        helpers > 0
            ? std::min<int>(kHeldDescriptors, (spare - kWalkDescriptors - 1 - 2 * helpers) / 2)
            : 0;
    const int forHelpers = helpers > 0 ? 1 + 2 * helpers + keptOpen : 0;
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
    // Stopped, and the pointer cleared, on every way out of the walk; the
    // folders still waiting (when the walk ends early) go first, since the
    // folders kept open for them count in the helpers' tally.
    std::unique_ptr<ReadAhead> helping;
    struct Forget {
        ExportWalk& walk;
        ~Forget() {
            for (Folder& f : walk.path)
                f.ahead.clear();
            walk.readAhead = nullptr;
        }
    } forget{*this};
    if (helpers > 0) {
        const int rootCopy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (rootCopy >= 0) {
            helping = std::make_unique<ReadAhead>(*this, rootCopy, keptOpen);
            if (helping->Start(helpers))
                readAhead = helping.get();
            else
                helping.reset();
        }
    }
    std::vector<std::shared_ptr<Ahead>> none;
    list(path[0], nullptr, none);
    NcduItem info;
    info.name = path[0].name;
    info.asize = st.st_size;
    info.dsize = allocated(st);
    info.dev = st.st_dev;
    info.hasDev = true;
    info.readError = path[0].incomplete;
    writer->OpenFolder(info);
    writeItems();

    std::size_t depth = 0;
    for (;;) {
        if (writer->Failed()) return false;
        Folder& f = path[depth];
        if (f.next == f.subs.size()) {
            if (f.fd >= 0) close(f.fd);
            f.fd = -1;
            onPath.remove({quint64(f.dev), f.ino});
            writer->CloseFolder();
            if (depth == 0) break;
            --depth;
            continue;
        }
        const std::shared_ptr<Ahead> ahead = f.ahead.empty() ? nullptr : f.ahead[f.next];
        const SubFolder s = f.subs[f.next++];
        const char* name = path[depth].Name(s);
        // Listed ahead, the folder was opened then: the walk opens it only
        // when it needs it (a deeper folder not listed ahead).
        Listing listed;
        std::vector<std::shared_ptr<Ahead>> listedAhead;
        const bool ready = ahead && readAhead && readAhead->Take(*ahead, listed, listedAhead);
        auto drop = [&] {
            if (!readAhead) return;
            for (const std::shared_ptr<Ahead>& a : listedAhead)
                readAhead->Drop(a);
        };
        const int childFd = ready ? -1 : openSubFolder(depth, name);
        if (!ready && childFd < 0 && errno == ENOENT) continue; // gone since the listing
        if (!ready && childFd < 0 && outOfDescriptors(errno)) {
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
        if ((ready || childFd >= 0) && onPath.contains({quint64(s.dev), s.ino})) {
            // An ancestor shown again by a bind mount: once is enough, as du counts.
            if (childFd >= 0) close(childFd);
            drop();
            sub.asize = sub.dsize = -1;
            sub.readError = true;
            writer->OpenFolder(sub);
            writer->CloseFolder();
            continue;
        }
        if (!ready && childFd < 0) {
            sub.readError = true;
            writer->OpenFolder(sub);
            writer->CloseFolder();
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
        list(child, ready ? &listed : nullptr, listedAhead);
        sub.name = child.name;
        sub.readError = child.incomplete;
        writer->OpenFolder(sub);
        writeItems();
        if (child.subs.empty() && child.fd >= 0) {
            close(child.fd);
            child.fd = -1;
        }
        closeSpareDescriptors(depth);
    }
    report();
    return true;
}

void ExportWalk::list(Folder& folder, Listing* listed,
                      std::vector<std::shared_ptr<Ahead>>& listedAhead) {
    Listing listing;
    const bool taken = listed != nullptr;
    if (taken) {
        listing = std::move(*listed);
        folder.ahead = std::move(listedAhead);
    } else {
        const std::size_t depth = std::size_t(&folder - path.data());
        const bool needsPath = folder.onMountPath || options.excludes.NeedsPathAt(int(depth));
        listInto(folder.fd, folder.dev, depth, folder.onMountPath,
                 needsPath ? relativeOf(folder) : QByteArray(), listing, entries);
    }
    folder.names.swap(listing.names);
    folder.subs.swap(listing.subs);
    items.swap(listing.items);
    itemNames.swap(listing.itemNames);
    folder.incomplete = listing.incomplete;
    files += listing.files;
    folders += listing.folders;
    if (!taken) schedule(folder);
    if (++sinceReport >= kReportEvery) report();
}

void ExportWalk::schedule(Folder& folder) {
    folder.ahead.clear();
    if (!readAhead || folder.subs.empty()) return;
    const std::size_t depth = std::size_t(&folder - path.data());
    std::vector<quint32> order; // the sub-folder each folder above it is at
    for (std::size_t i = 0; i < depth; ++i)
        order.push_back(quint32(path[i].next - 1));
    makeAheads(depth == 0 ? QByteArray() : relativeOf(folder), order, depth, folder.onMountPath,
               folder.names, folder.subs, folder.ahead);
    readAhead->Push(folder.ahead);
}

void ExportWalk::makeAheads(const QByteArray& relative, const std::vector<quint32>& order,
                            std::size_t depth, bool onMountPath, const std::vector<char>& names,
                            const std::vector<SubFolder>& subs,
                            std::vector<std::shared_ptr<Ahead>>& out) const {
    out.clear();
    out.reserve(subs.size());
    for (const SubFolder& s : subs) {
        auto a = std::make_shared<Ahead>();
        a->order.reserve(order.size() + 1);
        a->order = order;
        a->order.push_back(quint32(out.size()));
        const QByteArray name(names.data() + s.nameStart, qsizetype(s.nameSize));
        a->relative = depth == 0 ? name : relative + '/' + name;
        a->depth = depth + 1;
        a->onMountPath = onMountPath && mounts.OnTheWay(a->relative);
        a->dev = s.dev;
        a->ino = s.ino;
        out.push_back(std::move(a));
    }
}

void ExportWalk::listInto(int fd, dev_t dev, std::size_t depth, bool onMountPath,
                          const QByteArray& relative, Listing& out,
                          std::vector<char>& buffer) const {
    const entry_rules::Device rule{options.oneFileSystem, quint64(rootDev)};
    static const struct stat unknown {};
    // Its path below the root, where a path pattern may match its entries.
    const QByteArray* folderPath = options.excludes.NeedsPathAt(int(depth)) ? &relative : nullptr;
    const folder_reader::Result read = folder_reader::Read(
        fd, buffer, rule, true,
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
                const auto start = quint32(out.names.size());
                out.names.insert(out.names.end(), name, name + size + 1);
                out.subs.push_back({start, quint32(size), stated ? qint64(st.st_size) : -1,
                                    stated ? allocated(st) : -1, stated ? st.st_dev : dev,
                                    stated ? quint64(st.st_ino) : 0});
                return;
            }
            Item item{
                quint32(out.itemNames.size()), quint32(size), -1, -1, 0, 0, false, false, excluded};
            out.itemNames.insert(out.itemNames.end(), name, name + size + 1);
            if (excluded) {
                ++out.folders;
                out.items.push_back(item);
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
            out.items.push_back(item);
        },
        [](int dirFd, const char* name, struct stat& st) {
            return fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW);
        },
        [] { return false; });
    if (read == folder_reader::Result::Incomplete)
        out.incomplete = true; // what was read is written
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
        if (writer->Failed()) return;
        NcduItem out;
        out.name = QByteArrayView(itemNames.data() + i.nameStart, i.nameSize);
        out.asize = i.asize;
        out.dsize = i.dsize;
        out.ino = i.ino;
        out.nlink = i.nlink;
        out.notreg = i.notreg;
        out.readError = i.readError;
        if (i.excluded) out.excluded = QByteArrayView(i.excluded);
        writer->Item(out);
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
    if (pipe)
        pipe->Progress(files, folders);
    else if (options.progress)
        options.progress(files, folders);
}
