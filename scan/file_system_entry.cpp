#include "file_system_entry.h"

#include "name_codec.h"
#include "tree_storage.h"
#include "tree_walk.h"

#include <QFile>
#include <QObject>

#include <algorithm>
#include <vector>

struct FileSystemEntry::RootData {
    QDir dir;
    IStrategyScanner* scanner; // not owned; shared by the whole tree
    TreeStorage storage;       // every node below the root, and their names
    unsigned unreadable = 0;   // the walk's count of unreadable folders
    bool oneFileSystem = false;
};

FileSystemEntry::FileSystemEntry(const QDir& dir, IStrategyScanner* scanner,
                                 const FileSystemEntry* parent)
    : parent(parent), rootData(new RootData{dir, scanner, {}, 0, false}) {}

// The children live in rootData->storage and hold nothing that needs a destructor.
FileSystemEntry::~FileSystemEntry() {
    delete rootData;
}

qint64 FileSystemEntry::BuildFileSystem(BuildStatus* status, unsigned& files, unsigned& dirs) {
    if (rootData) {
        TreeWalk walk(this, rootData->scanner, status, TreeWalk::ThreadCount());
        if (walk.Run(rootData->storage)) rootData->unreadable = walk.UnreadableCount();
    }
    files = totalFiles;
    dirs = totalDirs;
    return totalSize;
}

const FileSystemEntry* FileSystemEntry::root() const {
    const FileSystemEntry* e = this;
    while (!e->rootData)
        e = e->parent;
    return e;
}

TreeStorage& FileSystemEntry::rootStorage() {
    return rootData->storage;
}

void FileSystemEntry::setUnreadableCount(unsigned count) {
    rootData->unreadable = count;
}

QString FileSystemEntry::GetName() const {
    return rootData ? QString() : name_codec::Decode(name, nameSize);
}

QDir FileSystemEntry::GetDir() {
    if (rootData) return rootData->dir;
    std::vector<const FileSystemEntry*> chain;
    for (const FileSystemEntry* e = this; !e->rootData; e = e->parent)
        chain.push_back(e);
    QString path = root()->rootData->dir.absolutePath();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
        path += (*it)->GetName();
    }
    return QDir(path);
}

QByteArray FileSystemEntry::GetNativePath() const {
    // Iterative: trees may be thousands of folders deep.
    std::vector<const FileSystemEntry*> chain;
    for (const FileSystemEntry* e = this; !e->rootData; e = e->parent)
        chain.push_back(e);
    QByteArray path = QFile::encodeName(root()->rootData->dir.absolutePath());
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
    qint64 own = allocatedSize;
    for (quint32 i = 0; i < childCount; ++i) {
        FileSystemEntry& child = children[i];
        rows.append(FolderInfo(child.GetName(), child.GetTotalSize(mode), child.isValid(),
                               child.HoldsUnreadable()));
        own -= child.allocatedSize;
    }
    // Allocated sums are real disk blocks, far from overflowing, so the
    // difference is exact.
    if (mode == SizeMode::Allocated) rows[0].size = own;
    return rows;
}

void FileSystemEntry::SetOneFileSystem(bool value) {
    if (rootData) rootData->oneFileSystem = value;
}

bool FileSystemEntry::IsOneFileSystem() const {
    return root()->rootData->oneFileSystem;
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
    if (rootData) return rootData->unreadable;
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
