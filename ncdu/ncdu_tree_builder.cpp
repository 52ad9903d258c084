#include "ncdu_tree_builder.h"

#include "file_system_entry.h"
#include "name_codec.h"
#include "ncdu_parser.h"
#include "tree_storage.h"
#include "tree_writer.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

// A folder whose node is not placed yet: its children are placed when it closes.
struct NcduTreeBuilder::Pending : FileSystemEntry::Writer::Complete {
    qint64 allocated = 0; // own blocks and those of its files, links and special entries
    quint32 files = 0;
};

struct NcduTreeBuilder::Frame {
    enum Mode { Counted, Empty, Hidden };
    Pending self;
    std::vector<Pending> folders;
    Mode mode = Counted;
    quint64 dev = 0; // inherited from the parent where the entry names none
};

namespace {

bool showsAsEmptyFolder(QByteArrayView excluded) {
    return excluded == "otherfs" || excluded == "othfs" || excluded == "kernfs";
}

} // namespace

NcduTreeBuilder::NcduTreeBuilder() = default;

NcduTreeBuilder::~NcduTreeBuilder() = default;

NcduTreeBuilder::Result NcduTreeBuilder::Read(QIODevice& input, const std::function<bool()>& stop,
                                              const std::function<void(qint64)>& progress,
                                              BuildStatus* live) {
    NcduTreeBuilder builder;
    builder.live = live;
    NcduParser parser(builder);
    parser.SetStopCheck(stop);
    parser.SetProgress(progress);
    Result result;
    try {
        if (parser.Read(input) && builder.Tree()) {
            result.tree = builder.Tree();
            result.timestamp = builder.Timestamp();
            result.excluded = builder.excluded;
            if (builder.withDiskUsage == 0 && builder.entries > 0) {
                FileSystemEntry::Writer::ShowSizesAsDiskUsage(builder.root.data());
                result.withoutDiskUsage = builder.entries;
            }
        } else {
            result.cancelled = parser.Cancelled();
            result.error = parser.Error();
        }
        builder.countLive(0, 0, 0); // what is still in the batch
        if (live && builder.unpublished.folders + builder.unpublished.files > 0)
            live->AddCounts(builder.unpublished.files, builder.unpublished.folders,
                            builder.unpublished.bytes);
    } catch (const std::bad_alloc&) {
        // A hostile or huge file: the partial tree goes with the builder.
        result = Result();
        result.outOfMemory = true;
        result.error = QCoreApplication::translate("NcduTreeBuilder", "not enough memory");
    }
    return result;
}

// ncdu leaves out a dsize of 0; an export with none at all (an old or a
// foreign one) is shown by its sizes instead (see Read), so that the
// disk-usage chart is never empty.
qint64 NcduTreeBuilder::allocatedOf(const NcduItem& item) {
    ++entries;
    if (item.dsize < 0) return 0;
    ++withDiskUsage;
    return item.dsize;
}

// The running counts, in batches, as the scan's walk gives them.
void NcduTreeBuilder::countLive(quint64 files, quint64 folders, qint64 bytes) {
    if (!live) return;
    unpublished.files += files;
    unpublished.folders += folders;
    unpublished.bytes = AddSizes(unpublished.bytes, bytes);
    if (unpublished.files + unpublished.folders >= 256) {
        live->AddCounts(unpublished.files, unpublished.folders, unpublished.bytes);
        unpublished = BuildStatus::Counts();
    }
}

void NcduTreeBuilder::Begin(QByteArrayView, QByteArrayView, qint64 time) {
    timestamp = time;
}

bool NcduTreeBuilder::firstLink(quint64 dev, quint64 ino) {
    const QPair<quint64, quint64> key(dev, ino);
    if (linkedInodes.contains(key)) return false;
    linkedInodes.insert(key);
    return true;
}

const char* NcduTreeBuilder::keepName(QByteArrayView name) {
    const char* kept = FileSystemEntry::Writer::KeepName(*storage, name);
    if (!kept) throw std::bad_alloc();
    return kept;
}

void NcduTreeBuilder::OpenFolder(const NcduItem& info) {
    if (depth == 0) {
        root = QSharedPointer<FileSystemEntry>(new FileSystemEntry(
            QDir(QFile::decodeName(info.name.toByteArray())), nullptr, nullptr));
        root->SetOrigin(FileSystemEntry::Origin::Imported);
        storage = &FileSystemEntry::Writer::Storage(root.data());
        unreadable = 0;
        done = false;
        linkedInodes.clear();
    }
    if (frames.size() == depth) frames.emplace_back();
    Frame& frame = frames[depth];
    frame.self = Pending();
    frame.folders.clear();
    frame.mode = Frame::Counted;
    frame.dev = info.hasDev || depth == 0 ? info.dev : frames[depth - 1].dev;
    if (depth > 0) {
        const Frame& parent = frames[depth - 1];
        if (parent.mode != Frame::Counted)
            frame.mode = Frame::Hidden;
        else if (!info.excluded.isEmpty()) {
            frame.mode = showsAsEmptyFolder(info.excluded) ? Frame::Empty : Frame::Hidden;
            if (frame.mode == Frame::Hidden) ++excluded; // left out by the scan's rules
        }
        if (frame.mode != Frame::Hidden) {
            frame.self.name = keepName(info.name);
            frame.self.nameSize = quint16(std::min<qsizetype>(info.name.size(), USHRT_MAX));
        }
    }
    if (frame.mode == Frame::Empty) {
        frame.self.flags |= FileSystemEntry::kNotEntered;
        if (info.excluded != "kernfs") frame.self.flags |= FileSystemEntry::kOtherFileSystem;
    }
    if (frame.mode == Frame::Counted) {
        if (depth > 0) countLive(0, 1, 0);
        frame.self.allocated = allocatedOf(info);
        if (info.readError)
            frame.self.flags |= FileSystemEntry::kUnreadable | FileSystemEntry::kUnreadableBelow;
    }
    ++depth;
}

void NcduTreeBuilder::Item(const NcduItem& item) {
    Frame& frame = frames[depth - 1];
    if (frame.mode != Frame::Counted) return;
    if (!item.excluded.isEmpty()) {
        if (!showsAsEmptyFolder(item.excluded)) {
            ++excluded; // left out by the scan's rules
            return;
        }
        // Not entered, as a scan leaves another or a kernel file system.
        Pending empty;
        empty.name = keepName(item.name);
        empty.nameSize = quint16(std::min<qsizetype>(item.name.size(), USHRT_MAX));
        empty.flags |= FileSystemEntry::kNotEntered;
        if (item.excluded != "kernfs") empty.flags |= FileSystemEntry::kOtherFileSystem;
        frame.folders.push_back(empty);
        return;
    }
    const quint64 dev = item.hasDev ? item.dev : frame.dev;
    if (item.nlink < 2 || firstLink(dev, item.ino))
        frame.self.allocated = AddSizes(frame.self.allocated, allocatedOf(item));
    if (item.notreg) return;
    countLive(1, 0, std::max<qint64>(0, item.asize));
    ++frame.self.files;
    frame.self.totalSize = AddSizes(frame.self.totalSize, std::max<qint64>(0, item.asize));
    // A file that could not be read leaves its folder incomplete, as in a scan.
    if (item.readError)
        frame.self.flags |= FileSystemEntry::kUnreadable | FileSystemEntry::kUnreadableBelow;
}

void NcduTreeBuilder::CloseFolder() {
    Frame& frame = frames[--depth];
    if (frame.mode == Frame::Hidden) return;
    place(frame);
    if (frame.self.flags & FileSystemEntry::kUnreadable) ++unreadable;
    if (depth > 0) {
        frames[depth - 1].folders.push_back(frame.self);
        return;
    }
    FileSystemEntry::Writer::SetRoot(root.data(), frame.self);
    FileSystemEntry::Writer::SetUnreadableCount(root.data(), unreadable);
    done = true;
}

// Gives the closed folder's sub-folders their final places, sorted by name as
// a scan sorts them, and sums the folder's totals.
void NcduTreeBuilder::place(Frame& frame) {
    Pending& self = frame.self;
    std::vector<Pending>& subs = frame.folders;
    self.ownBytesFull = self.totalSize == std::numeric_limits<qint64>::max();
    self.allocatedSize = self.allocated;
    self.totalFiles = self.files;
    self.totalDirs = quint32(subs.size());
    if (subs.empty()) return;
    std::sort(subs.begin(), subs.end(), [](const Pending& a, const Pending& b) {
        return name_codec::Compare(a.name, a.nameSize, b.name, b.nameSize) < 0;
    });
    FileSystemEntry* children = FileSystemEntry::Writer::PlaceComplete(*storage, subs);
    if (!children) throw std::bad_alloc();
    for (const Pending& p : subs) {
        self.totalSize = AddSizes(self.totalSize, p.totalSize);
        self.allocatedSize = AddSizes(self.allocatedSize, p.allocatedSize);
        self.totalFiles += p.totalFiles;
        self.totalDirs += p.totalDirs;
        self.flags |= p.flags & FileSystemEntry::kUnreadableBelow;
    }
    self.children = children;
    self.childCount = quint32(subs.size());
}
