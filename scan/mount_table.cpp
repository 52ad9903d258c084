/*
 * Parses mountinfo text line by line, unescapes each mount point, keeps those strictly below a
 * canonical root as paths relative to it, and splits them by whether their file system type is in
 * a fixed list of kernel pseudo types. Both public queries run the same full pass and keep one
 * side of the split.
 */
#include "mount_table.h"

#include <QMap>

bool MountTable::IsPseudoType(QByteArrayView type) {
    static const char* const kTypes[] = {
        "proc",     "sysfs",     "cgroup",    "cgroup2",    "debugfs", "tracefs", "securityfs",
        "pstore",   "bpf",       "configfs",  "devpts",     "mqueue",  "fusectl", "binfmt_misc",
        "efivarfs", "selinuxfs", "hugetlbfs", "rpc_pipefs", "nsfs",    "nfsd",    "xenfs",
    };
    // Exact, case-sensitive match: any type not in the list counts as another file system.
    for (const char* t : kTypes)
        if (type == QByteArrayView(t)) return true;
    return false;
}

QByteArray MountTable::Unescape(QByteArrayView field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        // Only a backslash followed by three octal digits, the first 0..3 so the value fits a
        // byte, is decoded; e.g. "\040" gives 0*64+4*8+0 = 32, a space. A backslash without three
        // such digits after it is kept as it stands.
        if (c == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' &&
            field[i + 3] <= '7') {
            out.append(
                char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        } else {
            out.append(c);
        }
    }
    return out;
}

QList<QByteArray> MountTable::PseudoMountsBelow(const QByteArray& mountInfo,
                                                const QByteArray& realRoot) {
    return mountsBelow(mountInfo, realRoot, true);
}

QList<QByteArray> MountTable::OtherMountsBelow(const QByteArray& mountInfo,
                                               const QByteArray& realRoot) {
    return mountsBelow(mountInfo, realRoot, false);
}

QList<QByteArray> MountTable::mountsBelow(const QByteArray& mountInfo, const QByteArray& realRoot,
                                          bool pseudo) {
    // One trailing slash, so root "/home" does not match "/homework/x"; root "/" is used
    // unchanged.
    const QByteArray prefix = realRoot.endsWith('/') ? realRoot : realRoot + '/';
    // Keyed by relative point, so a later line for the same point overwrites the earlier one's
    // type, and the results come out in key order.
    QMap<QByteArray, bool> pseudoAt; // mount point below the root -> pseudo?
    for (const QByteArray& line : mountInfo.split('\n')) {
        // id parent major:minor root mountpoint options [optional...] - fstype source super
        const QList<QByteArray> f = line.split(' ');
        // The first lone "-" field ends the optional fields; lines too short for the fixed fields,
        // or with nothing after the dash, are skipped, which also drops the empty piece after the
        // final newline.
        const qsizetype dash = f.indexOf(QByteArray("-"));
        if (f.size() < 5 || dash < 5 || dash + 1 >= f.size()) continue;
        const QByteArray point = Unescape(f[4]);
        // The root's own mount is not below itself.
        if (!point.startsWith(prefix) || point.size() == prefix.size()) continue;
        QByteArray rel = point.mid(prefix.size());
        while (rel.endsWith('/'))
            rel.chop(1);
        pseudoAt.insert(rel, IsPseudoType(f[dash + 1]));
    }
    QList<QByteArray> result;
    for (auto it = pseudoAt.cbegin(); it != pseudoAt.cend(); ++it)
        if (it.value() == pseudo) result.append(it.key());
    return result;
}
