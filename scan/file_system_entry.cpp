#include "file_system_entry.h"

#include "name_codec.h"
#include "tree_storage.h"
#include "tree_writer.h"

#include <QFile>

#include <QObject>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

struct FileSystemEntry::RootData {
    QDir dir;
    // The root's absolute path, fixed at construction so that the walk's
    // threads read plain data instead of asking the QDir (which caches lazily).
    QString path;
    QByteArray nativePath;
    IStrategyScanner* scanner; // not owned; shared by the whole tree
    TreeStorage storage;       // every node below the root, and their names
    unsigned unreadable = 0;   // the walk's count of unreadable folders
    bool oneFileSystem = false;
    QString failure; // why the walk could not go on, or empty
    Origin origin = Origin::Scanned;
    Identity identity;
    std::vector<HardLink> links; // every hard-linked entry of the tree, where it lies
    ExcludeRules excludes;
    quint64 excludedFolders = 0;
    quint64 excludedFiles = 0;
};

// How a rescan moves the charges of hard-linked inodes. Each inode is charged
// once, to the first of its folders; after `node`'s subtree is replaced by a
// walk of its own (which charged its inodes inside it, not knowing the rest),
// every inode that has a link inside is charged again where a whole new walk
// would: the old charge outside and the walk's inside are taken back, and
// the first of its folders in the new tree gets it. Folders outside the
// subtree keep their place; everything it learns of the old subtree it
// learns before that is given back.
class FileSystemEntry::LinkCharges {
public:
    // `links` are the root's: the ones inside the old subtree leave them here,
    // and Settle() adds the walk's. Only the inodes with a link inside, before
    // or after, are looked at, so that a rescan's bookkeeping grows with the
    // links of its folder, not with those of the whole tree.
    LinkCharges(const FileSystemEntry* node, std::vector<HardLink>& links,
                const std::vector<HardLink>& walked)
        : links(links), walked(walked) {
        std::vector<bool> inside(links.size());
        std::size_t insideCount = 0;
        for (std::size_t i = 0; i < links.size(); ++i)
            if ((inside[i] = holds(node, links[i].folder))) ++insideCount;
        keys.reserve(insideCount + walked.size());
        moved.reserve(walked.size());
        for (std::size_t i = 0; i < links.size(); ++i)
            if (inside[i]) keys.push_back({links[i].device, links[i].inode});
        for (const HardLink& h : walked) {
            keys.push_back({h.device, h.inode});
            moved.push_back({h.folder, nullptr});
        }
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        std::sort(moved.begin(), moved.end(), [](const Move& a, const Move& b) {
            return std::less<const FileSystemEntry*>()(a.first, b.first);
        });
        moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
        charges.resize(keys.size());
        for (std::size_t i = 0; i < links.size(); ++i) {
            Charge* c = chargeOf(links[i]);
            if (!c) continue;
            const HardLink& h = links[i];
            if (!c->oldFirst || ComesBefore(h.folder, c->oldFirst)) {
                c->oldFirst = h.folder;
                c->oldFirstOutside = !inside[i];
            }
            c->oldAllocated = h.allocated;
        }
        for (const HardLink& h : walked) {
            Charge* c = chargeOf(h);
            if (!c->walkedFirst || ComesBefore(h.folder, c->walkedFirst)) c->walkedFirst = h.folder;
            c->walkedAllocated = h.allocated;
        }
        // What lay inside goes with the old subtree.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < links.size(); ++i)
            if (!inside[i]) links[kept++] = links[i];
        links.resize(kept);
    }

    // The node that `from`, a node of the walk's tree, became.
    void Moved(const FileSystemEntry* from, FileSystemEntry* to) {
        if (auto it = movedOf(from); it != moved.end()) it->second = to;
    }

    // Moves the charges in the new tree and completes its links.
    void Settle() {
        links.reserve(links.size() + walked.size());
        for (HardLink h : walked) {
            h.folder = movedTo(h.folder);
            if (h.folder) links.push_back(h);
        }
        std::vector<FileSystemEntry*> first(keys.size(), nullptr);
        for (const HardLink& h : links) {
            const Charge* c = chargeOf(h);
            if (!c) continue;
            FileSystemEntry*& f = first[std::size_t(c - charges.data())];
            if (!f || ComesBefore(h.folder, f)) f = const_cast<FileSystemEntry*>(h.folder);
        }
        for (std::size_t i = 0; i < charges.size(); ++i) {
            const Charge& c = charges[i];
            // The old charge stayed where it was unless it went with the old subtree.
            if (c.oldFirst && c.oldFirstOutside)
                const_cast<FileSystemEntry*>(c.oldFirst)->addAllocatedUp(-c.oldAllocated);
            if (c.walkedFirst)
                if (FileSystemEntry* at = movedTo(c.walkedFirst))
                    at->addAllocatedUp(-c.walkedAllocated);
            if (first[i])
                first[i]->addAllocatedUp(c.walkedFirst ? c.walkedAllocated : c.oldAllocated);
        }
    }

private:
    struct Charge {
        const FileSystemEntry* oldFirst = nullptr;    // in the old tree
        const FileSystemEntry* walkedFirst = nullptr; // in the walk's tree
        qint64 oldAllocated = 0;
        qint64 walkedAllocated = 0;
        bool oldFirstOutside = false; // oldFirst stays in the tree
    };
    using Key = std::pair<quint64, quint64>; // device, inode
    using Move = std::pair<const FileSystemEntry*, FileSystemEntry*>;

    static bool holds(const FileSystemEntry* node, const FileSystemEntry* folder) {
        for (; folder; folder = folder->parent)
            if (folder == node) return true;
        return false;
    }
    // The charge of the link's inode, if it has a link inside.
    Charge* chargeOf(const HardLink& h) {
        const Key key{h.device, h.inode};
        auto it = std::lower_bound(keys.begin(), keys.end(), key);
        return it != keys.end() && *it == key ? &charges[std::size_t(it - keys.begin())] : nullptr;
    }
    std::vector<Move>::iterator movedOf(const FileSystemEntry* from) {
        auto it = std::lower_bound(moved.begin(), moved.end(), from,
                                   [](const Move& m, const FileSystemEntry* f) {
                                       return std::less<const FileSystemEntry*>()(m.first, f);
                                   });
        return it != moved.end() && it->first == from ? it : moved.end();
    }
    FileSystemEntry* movedTo(const FileSystemEntry* from) {
        auto it = movedOf(from);
        return it != moved.end() ? it->second : nullptr;
    }

    std::vector<HardLink>& links;        // the root's; not owned
    const std::vector<HardLink>& walked; // the walk's, on its own nodes; not owned
    std::vector<Key> keys;               // sorted: the inodes with a link inside
    std::vector<Charge> charges;         // one per key
    std::vector<Move> moved;             // sorted by the walk's node
};

FileSystemEntry::FileSystemEntry(const QDir& dir, IStrategyScanner* scanner,
                                 const FileSystemEntry* parent)
    : parent(parent), rootPart(new RootData{dir,
                                            dir.absolutePath(),
                                            {},
                                            scanner,
                                            {},
                                            0,
                                            false,
                                            {},
                                            Origin::Scanned,
                                            {},
                                            {},
                                            {},
                                            0,
                                            0}) {
    // A chosen folder whose path is not UTF-8 comes with its bytes escaped as
    // the tree's names are; plain paths encode as QFile does.
    rootPart->nativePath = name_codec::Encode(rootPart->path);
}

FileSystemEntry::Origin FileSystemEntry::GetOrigin() const {
    return root()->rootData()->origin;
}

void FileSystemEntry::SetOrigin(Origin origin) {
    if (rootData()) rootData()->origin = origin;
}

const FileSystemEntry::Identity& FileSystemEntry::GetIdentity() const {
    return root()->rootData()->identity;
}

// The children live in rootData()->storage and hold nothing that needs a destructor.
FileSystemEntry::~FileSystemEntry() {
    if (!parent) delete rootPart;
}

IStrategyScanner* FileSystemEntry::scannerOf() const {
    return rootData() ? rootData()->scanner : nullptr;
}

void FileSystemEntry::setFailure(const QString& reason) {
    if (rootData()) rootData()->failure = reason;
}

QString FileSystemEntry::ScanFailure() const {
    return rootData() ? rootData()->failure : QString();
}

const FileSystemEntry* FileSystemEntry::root() const {
    const FileSystemEntry* e = this;
    while (!e->rootData())
        e = e->parent;
    return e;
}

TreeStorage& FileSystemEntry::rootStorage() {
    return rootData()->storage;
}

void FileSystemEntry::setUnreadableCount(unsigned count) {
    rootData()->unreadable = count;
}

QString FileSystemEntry::GetName() const {
    return rootData() ? QString() : name_codec::Decode(name, nameSize);
}

QDir FileSystemEntry::GetDir() {
    if (rootData()) return rootData()->dir;
    std::vector<const FileSystemEntry*> chain;
    for (const FileSystemEntry* e = this; !e->rootData(); e = e->parent)
        chain.push_back(e);
    QString path = root()->rootData()->path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
        path += (*it)->GetName();
    }
    return QDir(path);
}

QString FileSystemEntry::PathText() const {
    std::vector<const FileSystemEntry*> chain;
    for (const FileSystemEntry* e = this; !e->rootData(); e = e->parent)
        chain.push_back(e);
    // A deep copy: no reference count shared with the GUI thread's copies.
    const QString& rootPath = root()->rootData()->path;
    QString path(rootPath.constData(), rootPath.size());
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
        path += (*it)->GetName();
    }
    return path;
}

bool FileSystemEntry::RecordIdentity() {
    if (!rootData()) return false;
    Identity& identity = rootData()->identity;
    identity = Identity();
#ifdef Q_OS_UNIX
    char* resolved = ::realpath(rootData()->nativePath.constData(), nullptr);
    if (!resolved) return false;
    identity.resolvedPath = QByteArray(resolved);
    std::free(resolved);
    struct stat st;
    if (::stat(identity.resolvedPath.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        identity = Identity();
        return false;
    }
    identity.device = quint64(st.st_dev);
    identity.inode = quint64(st.st_ino);
    return true;
#else
    return false;
#endif
}

QByteArray FileSystemEntry::GetNativePath() const {
    // Iterative: trees may be thousands of folders deep.
    std::vector<const FileSystemEntry*> chain;
    for (const FileSystemEntry* e = this; !e->rootData(); e = e->parent)
        chain.push_back(e);
    // A deep copy, as for PathText().
    const QByteArray& rootPath = root()->rootData()->nativePath;
    QByteArray path(rootPath.constData(), rootPath.size());
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.endsWith('/')) path += '/';
        path.append((*it)->name, (*it)->nameSize);
    }
    return path;
}

bool FileSystemEntry::HasExactDir() {
    return QFile::encodeName(GetDir().path()) == GetNativePath();
}

qint64 FileSystemEntry::GetTotalSize(SizeMode mode) const {
    return mode == SizeMode::Allocated ? allocatedSize : totalSize;
}

QList<FolderInfo> FileSystemEntry::GetEntrysList(SizeMode mode) const {
    QList<FolderInfo> rows;
    rows.reserve(childCount + 1);
    // The files row is incomplete exactly when this folder could not be read.
    rows.append(FolderInfo(QObject::tr("[[Files]]"), 0, true, IsUnreadable()));
    unsigned filesBelow = 0; // in the sub-folders' subtrees
    rows[0].unreadable = IsUnreadable() ? 1 : 0;
    qint64 ownBytes = totalSize;
    qint64 own = allocatedSize;
    for (quint32 i = 0; i < childCount; ++i) {
        FileSystemEntry& child = children[i];
        rows.append(FolderInfo(child.GetName(), child.GetTotalSize(mode), child.isValid(),
                               child.HoldsUnreadable()));
        FolderInfo& row = rows.last();
        row.files = child.totalFiles;
        row.folders = child.totalDirs;
        // Counting walks the subtree: only where there is something to find.
        if (child.HoldsUnreadable()) row.unreadable = child.GetUnreadableDirs();
        filesBelow += child.totalFiles;
        ownBytes -= child.totalSize;
        own -= child.allocatedSize;
    }
    // Sizes are never negative, so the difference cannot overflow. Only where
    // the sub-folders alone reach the largest size is it less than exact.
    rows[0].size =
        ownBytesFull ? std::numeric_limits<qint64>::max() : std::max<qint64>(0, ownBytes);
    // Never below zero, whatever counts the tree holds.
    rows[0].files = totalFiles > filesBelow ? totalFiles - filesBelow : 0;
    // Allocated sums are real disk blocks, far from overflowing, so the
    // difference is exact.
    if (mode == SizeMode::Allocated) rows[0].size = own;
    return rows;
}

void FileSystemEntry::SetOneFileSystem(bool value) {
    if (rootData()) rootData()->oneFileSystem = value;
}

bool FileSystemEntry::IsOneFileSystem() const {
    return root()->rootData()->oneFileSystem;
}

FileSystemEntry* FileSystemEntry::GetSubFolder(QString name) {
    FileSystemEntry* end = children + childCount;
    FileSystemEntry* it =
        std::lower_bound(children, end, name, [](const FileSystemEntry& child, const QString& key) {
            return child.GetName() < key;
        });
    return it != end && it->GetName() == name ? it : nullptr;
}

unsigned FileSystemEntry::GetUnreadableDirs() const {
    if (rootData()) return rootData()->unreadable;
    unsigned count = 0;
    // Iterative, and only into subtrees that hold one.
    std::vector<const FileSystemEntry*> stack{this};
    while (!stack.empty()) {
        const FileSystemEntry* e = stack.back();
        stack.pop_back();
        if (!e->HoldsUnreadable()) continue;
        if (e->IsUnreadable()) ++count;
        for (quint32 i = 0; i < e->childCount; ++i)
            stack.push_back(&e->children[i]);
    }
    return count;
}

QList<FileSystemEntry*> FileSystemEntry::UnreadableFolders(qsizetype limit) {
    QList<FileSystemEntry*> found;
    std::vector<FileSystemEntry*> stack{this};
    while (!stack.empty() && found.size() < limit) {
        FileSystemEntry* e = stack.back();
        stack.pop_back();
        if (!e->HoldsUnreadable()) continue;
        if (e->IsUnreadable()) found.append(e);
        for (quint32 i = e->childCount; i-- > 0;) // first name on top
            stack.push_back(&e->children[i]);
    }
    return found;
}

void FileSystemEntry::takeNumbers(const FileSystemEntry& numbers) {
    totalSize = numbers.totalSize;
    ownBytesFull = numbers.ownBytesFull;
    allocatedSize = numbers.allocatedSize;
    totalFiles = numbers.totalFiles;
    totalDirs = numbers.totalDirs;
    flags = numbers.flags;
}

void FileSystemEntry::ReplaceSubtree(FileSystemEntry* node, const FileSystemEntry& scanned) {
    if (!rootData() || !node || node == this) return;

    // What each ancestor holds beside its children, which stays as it was.
    struct Own {
        qint64 bytes;
        qint64 allocated;
        unsigned files;
    };
    std::vector<Own> ancestors;
    for (auto* a = const_cast<FileSystemEntry*>(node->parent); a;
         a = const_cast<FileSystemEntry*>(a->parent)) {
        Own own{a->totalSize, a->allocatedSize, a->totalFiles};
        for (quint32 i = 0; i < a->childCount; ++i) {
            own.bytes -= a->children[i].totalSize;
            own.allocated -= a->children[i].allocatedSize;
            own.files -= a->children[i].totalFiles;
        }
        ancestors.push_back(own);
    }
    const unsigned unreadableBefore = node->GetUnreadableDirs();
    const unsigned unreadableAfter = scanned.GetUnreadableDirs();
    static const std::vector<HardLink> none;
    LinkCharges charges(node, rootData()->links,
                        scanned.rootData() ? scanned.rootData()->links : none);

    // The new subtree is written over the old one, folder by folder: an old
    // folder's array of children and its children's names take the new ones
    // where they fit (on a disk that changed little, nearly everywhere), and
    // what is left goes back to the storage for the rest. No second tree's
    // memory, and no bookkeeping for the common case.
    TreeStorage& storage = rootData()->storage;
    auto releaseName = [&storage](const char* name, quint16 size) {
        if (size > 0) storage.Release(const_cast<char*>(name), size + 1u);
    };
    auto releaseBelow = [&](FileSystemEntry* children, quint32 count) {
        std::vector<std::pair<FileSystemEntry*, quint32>> arrays{{children, count}};
        while (!arrays.empty()) {
            const auto [array, n] = arrays.back();
            arrays.pop_back();
            for (quint32 i = 0; i < n; ++i) {
                releaseName(array[i].name, array[i].nameSize);
                if (array[i].childCount > 0)
                    arrays.push_back({array[i].children, array[i].childCount});
            }
            if (n > 0) storage.Release(array, n * sizeof(FileSystemEntry));
        }
    };

    // The folder is there again, whatever was marked before. Whether it is a
    // mount point is its parent's business, which the walk of the folder
    // alone cannot see.
    const quint8 mountPoint = node->flags & kMountPoint;
    node->takeNumbers(scanned);
    node->flags = ((node->flags | kValid) & (kValid | kUnreadable | kUnreadableBelow)) | mountPoint;
    charges.Moved(&scanned, node);

    // Iterative: trees may be thousands of folders deep.
    struct Pending {
        const FileSystemEntry* from; // whose children to copy
        FileSystemEntry* to;
        FileSystemEntry* oldChildren; // what `to` held before, to be written over
        quint32 oldCount;
    };
    // An old child, kept aside while its slot is written over.
    struct OldChild {
        const char* name;
        quint16 nameSize;
        FileSystemEntry* children;
        quint32 childCount;
    };
    std::vector<Pending> stack{{&scanned, node, node->children, node->childCount}};
    std::vector<OldChild> olds;
    while (!stack.empty()) {
        const Pending p = stack.back();
        stack.pop_back();
        olds.clear();
        for (quint32 i = 0; i < p.oldCount; ++i) {
            const FileSystemEntry& o = p.oldChildren[i];
            olds.push_back({o.name, o.nameSize, o.children, o.childCount});
        }
        const quint32 count = p.from->childCount;
        FileSystemEntry* copies = nullptr;
        if (count > 0 && count <= p.oldCount) {
            copies = p.oldChildren;
            if (count < p.oldCount)
                storage.Release(copies + count, (p.oldCount - count) * sizeof(FileSystemEntry));
        } else {
            if (p.oldCount > 0)
                storage.Release(p.oldChildren, p.oldCount * sizeof(FileSystemEntry));
            if (count > 0)
                copies = static_cast<FileSystemEntry*>(
                    storage.Allocate(count * sizeof(FileSystemEntry), alignof(FileSystemEntry)));
        }
        // Out of memory: the folder is left without sub-folders.
        const quint32 placed = copies ? count : 0;
        p.to->children = copies;
        p.to->childCount = placed;
        for (quint32 i = 0; i < placed; ++i) {
            const FileSystemEntry& source = p.from->children[i];
            const OldChild* old = i < olds.size() ? &olds[i] : nullptr;
            FileSystemEntry* copy = new (&copies[i]) FileSystemEntry();
            copy->takeNumbers(source);
            copy->parent = p.to;
            if (old && old->nameSize > 0 && old->nameSize >= source.nameSize) {
                auto* kept = const_cast<char*>(old->name);
                std::memcpy(kept, source.name, source.nameSize);
                kept[source.nameSize] = 0;
                copy->name = kept;
                copy->nameSize = source.nameSize;
                if (old->nameSize > source.nameSize)
                    storage.Release(kept + source.nameSize + 1, old->nameSize - source.nameSize);
            } else {
                if (old) releaseName(old->name, old->nameSize);
                Writer::SetName(copy, storage, source.name, source.nameSize);
            }
            charges.Moved(&source, copy);
            stack.push_back(
                {&source, copy, old ? old->children : nullptr, old ? old->childCount : 0});
        }
        for (std::size_t i = placed; i < olds.size(); ++i) {
            releaseName(olds[i].name, olds[i].nameSize);
            releaseBelow(olds[i].children, olds[i].childCount);
        }
    }

    // The ancestors' totals, from the bottom up, with the new subtree in them.
    FileSystemEntry* below = node;
    for (std::size_t level = 0; level < ancestors.size(); ++level) {
        FileSystemEntry* a = const_cast<FileSystemEntry*>(below->parent);
        const Own& own = ancestors[level];
        a->totalSize =
            a->ownBytesFull ? std::numeric_limits<qint64>::max() : std::max<qint64>(0, own.bytes);
        a->allocatedSize = own.allocated;
        a->totalFiles = own.files;
        a->totalDirs = a->childCount;
        a->flags &= quint8(~kUnreadableBelow);
        if (a->flags & kUnreadable) a->flags |= kUnreadableBelow;
        Writer::AddChildren(a);
        below = a;
    }
    rootData()->unreadable = rootData()->unreadable - unreadableBefore + unreadableAfter;
    charges.Settle();
}

void FileSystemEntry::SetExcludes(const ExcludeRules& rules) {
    if (rootData()) rootData()->excludes = rules;
}

const ExcludeRules& FileSystemEntry::Excludes() const {
    return root()->rootData()->excludes;
}

quint64 FileSystemEntry::ExcludedFolders() const {
    return root()->rootData()->excludedFolders;
}

quint64 FileSystemEntry::ExcludedFiles() const {
    return root()->rootData()->excludedFiles;
}

void FileSystemEntry::setExcludedCounts(quint64 folders, quint64 files) {
    if (!rootData()) return;
    rootData()->excludedFolders = folders;
    rootData()->excludedFiles = files;
}

void FileSystemEntry::keepHardLinks(std::vector<HardLink> links) {
    if (rootData()) rootData()->links = std::move(links);
}

void FileSystemEntry::addAllocatedUp(qint64 bytes) {
    for (FileSystemEntry* f = this; f; f = const_cast<FileSystemEntry*>(f->parent))
        f->allocatedSize = AddSizes(f->allocatedSize, bytes);
}

bool FileSystemEntry::ComesBefore(const FileSystemEntry* a, const FileSystemEntry* b) {
    if (a == b) return false;
    auto depthOf = [](const FileSystemEntry* e) {
        int depth = 0;
        for (; e->parent; e = e->parent)
            ++depth;
        return depth;
    };
    int da = depthOf(a), db = depthOf(b);
    const FileSystemEntry *x = a, *y = b;
    for (; da > db; --da)
        x = x->parent;
    for (; db > da; --db)
        y = y->parent;
    if (x == y) return x == a; // one holds the other: the holder comes first
    while (x->parent != y->parent) {
        x = x->parent;
        y = y->parent;
    }
    return x < y; // siblings lie in name order
}
