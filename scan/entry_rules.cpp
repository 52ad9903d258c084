/*
 * Turns one listed entry, from its listing type and its lstat result or errno, into a Count of its
 * kind, unreadability and the bytes it adds.
 */
#include "entry_rules.h"

#include <cerrno>
#include <dirent.h>

// ListedAsFolder compares with the literal 4, and this keeps that in step with the platform's
// DT_DIR.
static_assert(DT_DIR == 4, "ListedAsFolder spells DT_DIR");

namespace entry_rules {

Count Classify(unsigned char type, const struct stat* st, int error, const Device& device) {
    Count count;
    if (!st) {
        if (error == ENOENT) return count; // gone: no fault of the folder
        count.unreadable = true;
        count.kind = type == DT_DIR ? Kind::Folder : type == DT_REG ? Kind::File : Kind::Other;
        return count;
    }
    if (S_ISDIR(st->st_mode)) {
        count.kind = Kind::Folder;
        return count;
    }
    count.kind = S_ISREG(st->st_mode) ? Kind::File : Kind::Other;
    // The entry keeps its kind, but no bytes and no hard-link flag.
    if (device.only && quint64(st->st_dev) != device.device) return count; // mounted from elsewhere
    if (count.kind == Kind::File) count.apparent = st->st_size;
    count.allocated = AllocatedBytes(*st);
    count.hardLinked = st->st_nlink > 1;
    return count;
}

} // namespace entry_rules
