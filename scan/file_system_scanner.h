#pragma once

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QStringList>

class ExcludeRules;
class FileSystemEntry;
struct FolderListing;

// One folder as the walk asks a strategy to list it.
struct FolderVisit {
    FileSystemEntry* node = nullptr; // the folder; GetDir() and GetNativePath() name it
    // An open ancestor's descriptor to reach the folder from, or -1: by path.
    int baseFd = -1;
    const FileSystemEntry* baseNode = nullptr; // the folder behind baseFd
    // The walk's hooks: whether to stop at once, and that the folder has been
    // entered (opened; its status text is due).
    bool (*stop)(void* context) = nullptr;
    void (*entered)(void* context) = nullptr;
    void* context = nullptr;
    // One file system: entries on other devices add no bytes, and a folder
    // on another device is not entered.
    bool oneFileSystem = false;
    quint64 device = 0;
    // Out: bytes of the blocks of the folder itself, where known.
    qint64 ownAllocated = 0;
    // Out: the folder's own open descriptor, which the walk then owns (it may
    // keep it to reach the sub-folders), or -1.
    int fd = -1;
    // Out: the errno of a failed open.
    int error = 0;
    // What to leave out, with the folder's path below the walk's start when
    // the rules need it; null when nothing is left out.
    const ExcludeRules* excludes = nullptr;
    QByteArray relative;
    bool checkPaths = false; // `relative` is set: path patterns may match here
    // Out: the device and inode of the folder, where known (0: not known).
    quint64 folderDevice = 0;
    quint64 folderInode = 0;
};

// How one folder is listed. Stateless, so one object serves every node and thread.
class IStrategyScanner {
public:
    enum class Listed { Done, NotOpened, OtherFileSystem, Stopped };

    virtual ~IStrategyScanner() = default;
    // The folder's files; the text is unused and always empty.
    virtual QList<QFileInfo> GetFiles(const QDir& dir, const QString& text) = 0;
    // Names of the entries that count as folders ("." and ".." included where listed).
    virtual QStringList GetDirs(const QDir& dir, const QString& text) = 0;

    // The one call the walk lists a folder with: fills `out` with the files'
    // count and bytes and the sub-folders' names ("." and ".." left out).
    // NotOpened: the folder could not be opened (visit.error says why).
    // OtherFileSystem: a mount point the walk must leave empty.
    // This one is portable: GetFiles and GetDirs on the folder's QDir.
    virtual Listed ListFolder(FolderVisit& visit, FolderListing& out);
    // Mount points strictly below `realRoot` (a canonical path) that the walk
    // must show as empty folders without entering, relative to it.
    virtual QList<QByteArray> SkippedMountsBelow(const QByteArray& realRoot) const;
    // The other mount points strictly below `realRoot`, relative to it: the
    // only places where a folder can show one of its ancestors again.
    virtual QList<QByteArray> OtherMountsBelow(const QByteArray& realRoot) const;
};

// Portable listing through QDir: hidden entries count, symbolic links never do.
class AllFileScanner : public IStrategyScanner {
public:
    QList<QFileInfo> GetFiles(const QDir& dir, const QString& text) override;
    QStringList GetDirs(const QDir& dir, const QString& text) override;
};
