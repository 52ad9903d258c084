#pragma once

// Finds a folder of a scanned tree on disk again, for an action that changes
// or opens it, without trusting any path.
//
// The root is opened by the path resolved when its scan started and must
// still be the folder found then (device and inode). Every folder below it is
// opened from its parent by name, never through a symbolic link, and must lie
// on its parent's device unless the scan found a mount point there. Anything
// that has changed since the scan (a link in the place of a folder, another
// file system mounted over one, a folder gone) refuses the action before
// anything is touched, and says where and why.
//
// A tree read from a file (FileSystemEntry::Origin::Imported) is never
// reached: its folders need not be this disk's.
//
// QtCore only; any thread. POSIX systems; elsewhere every reach is refused.

#include <QByteArray>
#include <QString>

class FileSystemEntry;

class FolderReach {
public:
    enum class Problem {
        None,
        Imported,    // the tree was read from a file
        RootChanged, // the root is no longer the folder that was scanned
        Link,        // a symbolic link has taken a folder's place
        NotFolder,   // something else has taken a folder's place
        OtherDevice, // a folder is no longer on the device the scan saw
        Gone,        // a folder no longer exists
        Unreachable, // it could not be opened (Error() says why)
    };

    // Opens the parent of `folder` (a folder below the root) and checks that
    // `folder` is still there as the scan saw it: ParentFd(), Name().
    static FolderReach Parent(const FileSystemEntry* folder);
    // Opens `folder` itself (the root too): FolderFd().
    static FolderReach Folder(const FileSystemEntry* folder);

    FolderReach() = default;
    FolderReach(FolderReach&& other) noexcept;
    FolderReach& operator=(FolderReach&& other) noexcept;
    FolderReach(const FolderReach&) = delete;
    FolderReach& operator=(const FolderReach&) = delete;
    ~FolderReach();

    bool Ok() const { return problem == Problem::None; }
    Problem GetProblem() const { return problem; }
    // The folder's full path below the resolved root, in the file system's
    // own bytes, also after a refusal: what the action names to the user and
    // (once reached) to the desktop.
    QByteArray Path() const { return path; }
    // The folder's name in its parent (empty for the root).
    QByteArray Name() const { return name; }
    // After a refused reach: a sentence naming the path that was not as the
    // scan saw it, and why (the system's error where there was one).
    QString Reason() const;

    // The descriptor opened (Parent: the parent's; Folder: the folder's), or
    // -1; owned by this object until taken.
    int Fd() const { return fd; }
    int TakeFd();

private:
    bool refuse(Problem why, const QByteArray& where, int errorNumber = 0);
    void close();

    Problem problem = Problem::Unreachable;
    QByteArray path;
    QByteArray name;
    QByteArray failedPath;
    int error = 0;
    int fd = -1;
};
