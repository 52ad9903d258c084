#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The mount points below a walk's start that the walk's rules are about,
// relative to the start: kernel pseudo file systems, which are not entered
// (they hold no disk space), and the other mount points, the only places
// where a bind mount can show one of a folder's ancestors again. The folders
// on the way to either need their paths; no other folder does.
//
// A value; any thread may ask it at once.
class MountPoints {
public:
    MountPoints() = default;
    MountPoints(QList<QByteArray> pseudo, QList<QByteArray> other);
    // From the mount table at `mountInfoPath` (the format of
    // /proc/self/mountinfo), for the canonical path `realStart`; none when it
    // cannot be read.
    static MountPoints Read(const QString& mountInfoPath, const QByteArray& realStart);

    bool IsEmpty() const { return pseudo.isEmpty() && other.isEmpty(); }
    // A pseudo file system is mounted at `relative`: not to be entered.
    bool IsPseudo(const QByteArray& relative) const { return pseudo.contains(relative); }
    // Another file system is mounted at `relative`: to be checked for a loop.
    bool IsOther(const QByteArray& relative) const { return other.contains(relative); }
    // `relative` is a mount point, or a folder on the way to one.
    bool OnTheWay(const QByteArray& relative) const;

private:
    QList<QByteArray> pseudo;
    QList<QByteArray> other;
};
