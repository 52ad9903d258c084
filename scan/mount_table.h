#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Reads the kernel's mount table (the format of /proc/self/mountinfo) to find
// kernel pseudo file systems: they hold no disk space, and their files report
// sizes that are not disk usage (/proc/kcore reports the address space).
class MountTable {
public:
    static bool IsPseudoType(QByteArrayView type);
    // Mount points of pseudo file systems strictly below `realRoot` (canonical,
    // no trailing slash but for "/"), relative to it. A later mount on the same
    // point hides an earlier one, as it does on the system.
    static QList<QByteArray> PseudoMountsBelow(const QByteArray& mountInfo,
                                               const QByteArray& realRoot);
    // The other mount points strictly below `realRoot`, the same way: where a
    // bind mount may show a folder of the tree a second time.
    static QList<QByteArray> OtherMountsBelow(const QByteArray& mountInfo,
                                              const QByteArray& realRoot);

private:
    static QList<QByteArray> mountsBelow(const QByteArray& mountInfo, const QByteArray& realRoot,
                                         bool pseudo);

public:
    // Undoes the octal escapes (\040 for a space...) of a mount point.
    static QByteArray Unescape(QByteArrayView field);
};
