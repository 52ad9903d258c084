/*
 * Reads the mount table once into two lists of mount points relative to the walk's start, split by
 * whether each is a pseudo file system, and answers the walk's questions about them by linear
 * search over both lists.
 */
#include "mount_points.h"

#include "mount_table.h"

#include <QFile>

MountPoints::MountPoints(QList<QByteArray> pseudo, QList<QByteArray> other)
    : pseudo(std::move(pseudo)), other(std::move(other)) {}

MountPoints MountPoints::Read(const QString& mountInfoPath, const QByteArray& realStart) {
    QFile file(mountInfoPath);
    // An empty start or an unreadable table gives the default, empty set.
    if (realStart.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
    const QByteArray table = file.readAll();
    return MountPoints(MountTable::PseudoMountsBelow(table, realStart),
                       MountTable::OtherMountsBelow(table, realStart));
}

bool MountPoints::OnTheWay(const QByteArray& relative) const {
    // The added '/' keeps "a" from being on the way to "ab"; e.g. relative "a" matches mount "a/b"
    // but not "ab".
    const QByteArray below = relative + '/';
    for (const QList<QByteArray>* list : {&pseudo, &other})
        for (const QByteArray& mount : *list)
            if (mount == relative || mount.startsWith(below)) return true;
    return false;
}
