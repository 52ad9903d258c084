#include "file_system_entry.h"

#include "name_codec.h"
#include "tree_storage.h"
#include "tree_walk.h"

#include <QFile>

#include <QObject>

#include <algorithm>
#include <cstdlib>
#include <cstring>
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
};

FileSystemEntry::FileSystemEntry(const QDir& dir, IStrategyScanner* scanner,
                                 const FileSystemEntry* parent)
    : parent(parent),
      rootPart(new RootData{
          dir, dir.absolutePath(), {}, scanner, {}, 0, false, {}, Origin::Scanned, {}}) {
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

qint64 FileSystemEntry::BuildFileSystem(BuildStatus* status, unsigned& files, unsigned& dirs) {
    if (rootData()) {
        TreeWalk walk(this, rootData()->scanner, status, TreeWalk::ThreadCount(),
                      TreeWalk::ThreadCountIsDefault());
        if (walk.Run(rootData()->storage))
            rootData()->unreadable = walk.UnreadableCount();
        else
            rootData()->failure = walk.Failure();
    }
    files = totalFiles;
    dirs = totalDirs;
    return totalSize;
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
    rows.append(FolderInfo(QObject::tr("[[Files]]"), filesSize, true, IsUnreadable()));
    unsigned filesBelow = 0; // in the sub-folders' subtrees
    rows[0].unreadable = IsUnreadable() ? 1 : 0;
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
        own -= child.allocatedSize;
    }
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
    filesSize = numbers.filesSize;
    totalSize = numbers.totalSize;
    allocatedSize = numbers.allocatedSize;
    totalFiles = numbers.totalFiles;
    totalDirs = numbers.totalDirs;
    flags = numbers.flags;
}

void FileSystemEntry::ReplaceSubtree(FileSystemEntry* node, const FileSystemEntry& scanned) {
    if (!rootData() || !node || node == this) return;

    // What each ancestor holds beside its children, which stays as it was.
    struct Own {
        qint64 allocated;
        unsigned files;
    };
    std::vector<Own> ancestors;
    for (auto* a = const_cast<FileSystemEntry*>(node->parent); a;
         a = const_cast<FileSystemEntry*>(a->parent)) {
        Own own{a->allocatedSize, a->totalFiles};
        for (quint32 i = 0; i < a->childCount; ++i) {
            own.allocated -= a->children[i].allocatedSize;
            own.files -= a->children[i].totalFiles;
        }
        ancestors.push_back(own);
    }
    const unsigned unreadableBefore = node->GetUnreadableDirs();
    const unsigned unreadableAfter = scanned.GetUnreadableDirs();

    // Copy the tree into fresh storage, taking the new subtree where the old
    // one was: a node whose source is `node` takes its numbers and children
    // from `scanned`. Iterative: trees may be thousands of folders deep.
    TreeStorage fresh;
    struct Pending {
        const FileSystemEntry* from; // whose children to copy
        FileSystemEntry* to;
    };
    std::vector<Pending> stack{{this, this}};
    FileSystemEntry* placed = nullptr;
    while (!stack.empty()) {
        const Pending p = stack.back();
        stack.pop_back();
        // Read first: for the root, `from` and `to` are the same node.
        const FileSystemEntry* sources = p.from->children;
        const quint32 count = p.from->childCount;
        p.to->children = nullptr;
        p.to->childCount = 0;
        if (count == 0) continue;
        auto* copies = static_cast<FileSystemEntry*>(
            fresh.Allocate(count * sizeof(FileSystemEntry), alignof(FileSystemEntry)));
        if (!copies) continue; // out of memory: the folder is left without sub-folders
        for (quint32 i = 0; i < count; ++i) {
            const FileSystemEntry& source = sources[i];
            const bool replaced = &source == node;
            FileSystemEntry* copy = new (&copies[i]) FileSystemEntry();
            copy->takeNumbers(replaced ? scanned : source);
            if (replaced) {
                // The folder is there again, whatever was marked before.
                // Whether it is a mount point is its parent's business, which
                // the walk of the folder alone cannot see.
                copy->flags = ((copy->flags | kValid) & (kValid | kUnreadable | kUnreadableBelow)) |
                              (source.flags & kMountPoint);
                placed = copy;
            }
            copy->parent = p.to;
            auto* name = static_cast<char*>(fresh.Allocate(source.nameSize + 1u, 1));
            if (name) {
                std::memcpy(name, source.name, source.nameSize);
                name[source.nameSize] = 0;
                copy->name = name;
                copy->nameSize = source.nameSize;
            } else {
                copy->name = "";
            }
            stack.push_back({replaced ? &scanned : &source, copy});
        }
        p.to->children = copies;
        p.to->childCount = count;
    }
    rootData()->storage.Swap(fresh); // the old nodes go with `fresh`
    if (!placed) return;

    // The ancestors' totals, from the bottom up, with the new subtree in them.
    FileSystemEntry* below = placed;
    for (std::size_t level = 0; level < ancestors.size(); ++level) {
        FileSystemEntry* a = const_cast<FileSystemEntry*>(below->parent);
        const Own& own = ancestors[level];
        a->totalSize = a->filesSize;
        a->allocatedSize = own.allocated;
        a->totalFiles = own.files;
        a->totalDirs = a->childCount;
        a->flags &= quint8(~kUnreadableBelow);
        if (a->flags & kUnreadable) a->flags |= kUnreadableBelow;
        for (quint32 i = 0; i < a->childCount; ++i) {
            const FileSystemEntry& c = a->children[i];
            a->totalSize = AddSizes(a->totalSize, c.totalSize);
            a->allocatedSize = AddSizes(a->allocatedSize, c.allocatedSize);
            a->totalFiles += c.totalFiles;
            a->totalDirs += c.totalDirs;
            a->flags |= c.flags & kUnreadableBelow;
        }
        below = a;
    }
    rootData()->unreadable = rootData()->unreadable - unreadableBefore + unreadableAfter;
}
