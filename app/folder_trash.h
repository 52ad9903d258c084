#pragma once

// Moves a folder (or a file) into the desktop's trash, following the freedesktop.org
// trash layout, so that the user can put it back.
//
// Works on the file system's own bytes throughout: a name that is not valid
// UTF-8 reaches exactly its folder (a QString path would turn its bytes into
// U+FFFD and could meet a sibling really named so), and the .trashinfo file
// records those bytes percent-encoded.
//
// The trash is the home trash ($XDG_DATA_HOME/Trash, by default
// ~/.local/share/Trash) for a folder on the same file system, otherwise the
// trash at the top of the folder's own file system: $top/.Trash/$uid when an
// administrator has made $top/.Trash (a real, sticky folder), else
// $top/.Trash-$uid. The folder is only ever renamed, never copied: a folder
// whose file system offers no usable trash is not moved at all.
//
// The info file is written first, created exclusively, and the folder is then
// renamed without replacing anything; when the rename fails the info file is
// taken back. A folder that is no longer a real folder (a symbolic link has
// taken its place) is not moved.
//
// QtCore only; synchronous. POSIX systems.

#include <QByteArray>
#include <QDateTime>
#include <QString>

class FolderTrash {
public:
    // Moves the folder `name` of the open folder `parentFd` (not owned; reach
    // it with FolderReach, never through a path) into the trash; `nativePath`
    // is its absolute path (the file system's own bytes), which the trash
    // records to put it back. True on success; otherwise nothing was moved
    // and Reason() says why.
    bool Move(int parentFd, const QByteArray& name, const QByteArray& nativePath);
    // The same for a regular file `name` of the open folder `parentFd`.
    bool MoveFile(int parentFd, const QByteArray& name, const QByteArray& nativePath);

    // After a successful Move: the trash folder used, and the name the folder
    // got in its files/ (differs from its own name when that was taken).
    QByteArray TrashDir() const { return trashDir; }
    QByteArray TrashedName() const { return trashedName; }
    // After a failed Move: the system's description of the error.
    QString Reason() const { return reason; }

    // The time recorded as the deletion date; the current local time unless set.
    void SetDeletionTime(const QDateTime& time) { deletionTime = time; }

private:
    bool move(int parentFd, const QByteArray& name, const QByteArray& nativePath, bool folder);
    bool fail(int error);

    QByteArray trashDir;
    QByteArray trashedName;
    QString reason;
    QDateTime deletionTime;
};
