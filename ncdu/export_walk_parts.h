#pragma once

// The export walk's own records of folders and their listings, shared by the
// walk and the helpers that list ahead of it.
#include "export_walk.h"
#include "ncdu_item.h"

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

// Every folder of an export is opened so: never through a link.
inline constexpr int kExportOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A sub-folder as its parent's listing named it.
struct ExportWalk::SubFolder {
    quint32 nameStart;
    quint32 nameSize;
};

// A file, link, special entry or excluded folder of a listed folder.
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

    // As a sink takes it, with its name (the item keeps only where it lies).
    NcduItem ToNcdu(QByteArrayView name) const {
        NcduItem out;
        out.name = name;
        out.asize = asize;
        out.dsize = dsize;
        out.ino = ino;
        out.nlink = nlink;
        out.notreg = notreg;
        out.readError = readError;
        if (excluded) out.excluded = QByteArrayView(excluded);
        return out;
    }
};

// What one listing of a folder found.
struct ExportWalk::Listing {
    std::vector<Item> items;     // files, links, special entries, excluded folders
    std::vector<char> itemNames; // their names, each followed by a NUL
    // Or, when the sink is a writer, those entries as it writes them.
    std::unique_ptr<char[]> text;
    std::size_t textSize = 0;
    std::size_t textCapacity = 0;
    std::vector<char> names; // the sub-folders' names, each followed by a NUL
    std::vector<SubFolder> subs;
    bool incomplete = false;
    quint64 files = 0;
    quint64 folders = 0; // excluded ones

    // Empty, with the memory kept for the next listing.
    void Clear() {
        items.clear();
        itemNames.clear();
        textSize = 0;
        names.clear();
        subs.clear();
        incomplete = false;
        files = folders = 0;
    }
    // Room for `size` more bytes of text.
    char* TextRoom(std::size_t size) {
        if (textSize + size > textCapacity) {
            const std::size_t bigger = std::max({textSize + size, 2 * textCapacity, kTextStart});
            std::unique_ptr<char[]> moved(new char[bigger]);
            if (textSize > 0) std::memcpy(moved.get(), text.get(), textSize);
            text = std::move(moved);
            textCapacity = bigger;
        }
        return text.get() + textSize;
    }

private:
    static constexpr std::size_t kTextStart = 4096;
};

// A sub-folder, listed by whoever comes to it first: a helper ahead of the
// walk, or the walk itself.
struct ExportWalk::Node {
    enum State : int {
        Waiting, // for anyone
        Busy,    // a helper lists it
        Ready,   // listed by a helper, for the walk to take
        Walk,    // the walk's own
        Dropped, // no longer wanted
    };
    std::atomic<int> state{Waiting};
    // Written by whoever lists it, read by the walk once Ready:
    bool opened = false; // else the walk opens it itself
    qint64 asize = -1;
    qint64 dsize = -1;
    dev_t dev = 0;
    quint64 ino = 0;
    Place place;
    // Made when it is listed: a folder of a million sub-folders holds a node
    // for each while it is written, and most of them are not listed yet.
    std::unique_ptr<Listing> listing;
    std::shared_ptr<Siblings> children; // its sub-folders; null when none
};

// The sub-folders of one folder, with that folder's descriptor kept for
// their opening: it is closed when the last of them has been opened, or
// will not be.
struct ExportWalk::Siblings {
    explicit Siblings(std::size_t count)
        : nodes(new Node[count]), count(count), unopened(int(count)) {}
    ~Siblings() {
        if (parentFd >= 0 && unopened.load(std::memory_order_acquire) > 0) closeParent();
    }
    Siblings(const Siblings&) = delete;
    Siblings& operator=(const Siblings&) = delete;

    // Once for every node, after whoever took it tried to open it (or when
    // it is dropped): the last one lets go of the parent.
    void Opened() {
        if (unopened.fetch_sub(1, std::memory_order_acq_rel) == 1 && parentFd >= 0) closeParent();
    }
    const char* Name(std::size_t i) const { return names.data() + subs[i].nameStart; }

    std::unique_ptr<Node[]> nodes;
    const std::size_t count;
    std::vector<char> names; // each followed by a NUL
    std::vector<SubFolder> subs;
    std::size_t depth = 0; // theirs
    bool parentOnMountPath = false;
    QByteArray parentRelative; // where paths are needed
    dev_t parentDev = 0;
    // Set before anyone else sees them; -1 when no descriptor could be kept.
    int parentFd = -1;
    std::atomic<int>* kept = nullptr; // the tally `parentFd` counts in; null for none. Not owned

private:
    void closeParent() {
        close(parentFd);
        if (kept) kept->fetch_sub(1, std::memory_order_relaxed);
    }
    std::atomic<int> unopened;
};

// A folder on the way down from the root.
struct ExportWalk::Folder {
    const char* name = nullptr; // in its parent's Siblings (alive meanwhile), or the root's path
    std::size_t nameSize = 0;
    int fd = -1; // the walk's own; -1 when not held
    dev_t dev = 0;
    quint64 ino = 0;
    bool onMountPath = false;
    QByteArray relative;                // below the root, where needed
    std::shared_ptr<Siblings> children; // null when none
    std::size_t next = 0;               // the next sub-folder to write
};
